// The console's messages in words: each kind of Message has one text in the
// English catalogue (ui/i18n/tk52_en.ts, context "Message"), whose source is
// the Chinese the console shows; its arguments fill the text's places.
#pragma once

#include <QString>
#include <cstdint>

#include "tk52/protocol/Messages.h"

namespace tk52::i18n {

enum class Language { Chinese, English };

// `message`, with its cause on a line of its own, in `language`. English
// comes from the catalogue; without it the Chinese is given.
QString Text(const Message& message, Language language);

// The name of the module's exception `code` (01 to 06); empty for a code the
// module does not document.
QString ExceptionName(std::uint8_t code, Language language);

// How a message box of `message` looks: the warning title ("警告") or the
// program's own, the information icon or none.
struct BoxLook {
    bool warningTitle = false;
    bool informationIcon = false;
};
BoxLook LookOf(MessageKind kind);
QString WarningTitle(Language language);

}  // namespace tk52::i18n
