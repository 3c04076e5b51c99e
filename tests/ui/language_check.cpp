// The console's choice of language at start-up, for the tests: the desktop's
// languages come from the environment (LANGUAGE, LC_ALL, LANG), the setting,
// when given as the argument, from the settings store. Prints the language
// chosen and one of the console's texts as the window shows it.
#include <QCoreApplication>
#include <cstdio>

#include "tk52/loop/SettingsStore.h"
#include "tk52/protocol/Messages.h"
#include "tk52/ui/Language.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tk52::MemorySettingsStore settings;
    if (argc > 1) settings.SetValue(tk52::kKeyLanguage, argv[1]);
    const tk52::Language language = tk52::SystemLanguage(settings);
    if (!tk52::UseLanguage(language)) return 1;
    std::printf("%s: %s\n", language == tk52::Language::English ? "en" : "zh",
                tk52::Said(tk52::Message::Of(tk52::MessageKind::PortNotOpen)).toUtf8().constData());
    return 0;
}
