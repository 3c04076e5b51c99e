// The console's English catalogue (compiled from ui/i18n/tk52_en.ts and built
// into this library, Qt Core only), for the window and for tk52ctl alike.
#pragma once

class QTranslator;

namespace tk52::i18n {

// The English catalogue, loaded once; nullptr when it cannot be loaded.
QTranslator* EnglishCatalogue();

}  // namespace tk52::i18n
