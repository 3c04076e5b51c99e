// A message box as the console shows it, in Chinese: its text, its title
// ("" for the program's own) and whether it has the information icon.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tk52/i18n/Messages.h"
#include "tk52/protocol/Messages.h"

namespace tk52::test {

struct Box {
    std::string text;
    std::string title;
    bool information = false;
    bool operator==(const Box&) const = default;
    friend void PrintTo(const Box& b, std::ostream* os) {
        *os << "[" << b.title << (b.information ? ", (i)" : "") << "] " << b.text;
    }
};

inline std::string ChineseText(const Message& m) {
    return i18n::Text(m, i18n::Language::Chinese).toStdString();
}

// A reason, as the console shows it; "" for none.
inline std::string Said(const std::optional<Message>& m) {
    return m ? ChineseText(*m) : std::string();
}

inline Box BoxOf(const Message& m) {
    const i18n::BoxLook look = i18n::LookOf(m.kind);
    return {ChineseText(m),
            look.warningTitle ? i18n::WarningTitle(i18n::Language::Chinese).toStdString() : "",
            look.informationIcon};
}

}  // namespace tk52::test

namespace tk52 {

// A message and the Chinese text the console shows for it.
inline bool operator==(const Message& m, std::string_view chinese) {
    return test::ChineseText(m) == chinese;
}
inline void PrintTo(const Message& m, std::ostream* os) {
    *os << test::ChineseText(m);
}

}  // namespace tk52
