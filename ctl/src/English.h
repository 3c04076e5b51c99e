// tk52ctl speaks English: a text the console core composed (a failed open's
// reason, a refusal, a confirmation) through the console's English catalogue,
// on one line.
#pragma once

#include <QString>
#include <string>

#include "tk52/i18n/English.h"

namespace tk52::ctl {

inline QString English(const std::string& text) {
    QString en = i18n::EnglishCoreText(text).trimmed();
    // The console breaks a long reason over two lines of its message box.
    en.replace(QStringLiteral("\r\n"), QStringLiteral(". "));
    return en;
}

}  // namespace tk52::ctl
