// The language of the interface: Chinese, as the console was made, or
// English. Chosen once at start, before any window is made: the setting
// "Config/Language" ("zh" or "en") when it holds one of those, else the
// desktop's languages in order of preference (QLocale::system().uiLanguages()):
// the first Chinese or English one decides, the C and POSIX locales mean
// Chinese, and a desktop in neither language gets English.
//
// Texts of the window are translated where they are made (Qt Linguist, the
// English catalogue built into the program). What the console core says
// comes as messages, put into words where they reach the window (Said); the
// few fixed texts it puts in fields are looked up whole (MarkedText).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "tk52/i18n/Messages.h"
#include "tk52/loop/SettingsStore.h"

namespace tk52 {

using Language = i18n::Language;

Language ChooseLanguage(const std::optional<std::string>& setting, const QStringList& uiLanguages);

// The setting that names the interface's language, "zh" or "en".
inline constexpr const char* kKeyLanguage = "Config/Language";

// The language the console starts in: ChooseLanguage with the saved setting
// and the desktop's languages (QLocale::system().uiLanguages(), from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG).
Language SystemLanguage(const SettingsStore& settings);

// Puts the language into effect for the whole program: for English, loads
// the English catalogue (once). Chinese needs nothing. False when the
// catalogue cannot be loaded.
bool UseLanguage(Language language);
Language CurrentLanguage();

// A message of the core in the interface's language.
QString Said(const Message& message);

// A fixed text of the core (context "CoreText": what it puts in a field,
// "错误" or "请选择", or a text of calibration) in the interface's language,
// looked up whole; any other text (a number) as it is.
QString MarkedText(const std::string& text);

}  // namespace tk52
