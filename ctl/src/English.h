// tk52ctl speaks English: what the console core said (a failed open's reason,
// a refusal, a confirmation) through the console's English catalogue, on one
// line.
#pragma once

#include <QString>

#include "tk52/i18n/Messages.h"

namespace tk52::ctl {

inline QString English(const Message& message) {
    QString en = i18n::Text(message, i18n::Language::English).trimmed();
    // The console breaks a long reason over two lines of its message box.
    en.replace(QStringLiteral("\r\n"), QStringLiteral(". "));
    return en;
}

}  // namespace tk52::ctl
