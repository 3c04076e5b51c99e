// The console's English catalogue (compiled from ui/i18n/tk52_en.ts and built
// into this library, Qt Core only), for the window and for tk52ctl alike.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class QTranslator;

namespace tk52::i18n {

// The English catalogue, loaded once; nullptr when it cannot be loaded.
QTranslator* EnglishCatalogue();

// `text` from the catalogue's context `context` in English; unchanged when
// it has no translation there.
QString EnglishText(const char* context, const QString& text);

// Whether the console speaks Chinese: the setting ("zh" or "en") when it
// holds one of those, else the first Chinese or English one of the
// desktop's languages in order of preference; the C and POSIX locales mean
// Chinese, a desktop in neither language English, and no languages at all
// Chinese.
bool SpeaksChinese(const std::optional<std::string>& setting, const QStringList& uiLanguages);

}  // namespace tk52::i18n
