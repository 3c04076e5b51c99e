// The language of the interface: Chinese, as the console was made, or
// English. Chosen once at start, before any window is made: the setting
// "Config/Language" ("zh" or "en") when it holds one of those, else the
// desktop's languages in order of preference (QLocale::system().uiLanguages()):
// the first Chinese or English one decides, the C and POSIX locales mean
// Chinese, and a desktop in neither language gets English.
//
// Texts of the window are translated where they are made (Qt Linguist, the
// English catalogue built into the program). Texts that the console core
// composes from marked phrases and data (monitor lines, messages, field
// texts) are translated where they reach the window, by CoreText().
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "tk52/loop/SettingsStore.h"

namespace tk52 {

enum class Language { Chinese, English };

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

// `text`, composed by the console core, in the interface's language: every
// marked phrase in it is replaced by its translation, longest first; the data
// between them (numbers, hex, device paths) stays.
QString CoreText(const std::string& text);

// The core's marked phrases, from the English catalogue's source.
const QStringList& CorePhrases();

}  // namespace tk52
