#include "tk52/ui/Language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "tk52/i18n/English.h"

namespace tk52 {
namespace {

Language gLanguage = Language::Chinese;

}  // namespace

Language ChooseLanguage(const std::optional<std::string>& setting, const QStringList& uiLanguages) {
    if (setting == "zh") return Language::Chinese;
    if (setting == "en") return Language::English;
    for (const QString& tag : uiLanguages) {
        const QString lang = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (lang.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) return Language::Chinese;
        if (lang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return Language::English;
        if (lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return Language::Chinese;
    }
    return uiLanguages.isEmpty() ? Language::Chinese : Language::English;
}

Language SystemLanguage(const SettingsStore& settings) {
    return ChooseLanguage(settings.Value(kKeyLanguage), QLocale::system().uiLanguages());
}

bool UseLanguage(Language language) {
    QTranslator* english = i18n::EnglishCatalogue();
    if (language == Language::English && !english) return false;
    if (english) {
        if (language == Language::English)
            QCoreApplication::installTranslator(english);
        else
            QCoreApplication::removeTranslator(english);
    }
    gLanguage = language;
    return true;
}

Language CurrentLanguage() {
    return gLanguage;
}

QString Said(const Message& message) {
    return i18n::Text(message, gLanguage);
}

QString MarkedText(const std::string& text) {
    const QString zh = QString::fromStdString(text);
    if (gLanguage == Language::Chinese) return zh;
    const QTranslator* english = i18n::EnglishCatalogue();
    const QString en = english ? english->translate("CoreText", text.c_str()) : QString();
    return en.isEmpty() ? zh : en;
}

}  // namespace tk52
