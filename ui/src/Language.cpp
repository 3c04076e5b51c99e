#include "tk52/ui/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "tk52/i18n/English.h"
#include "tk52/ui/SongFont.h"

namespace tk52 {
namespace {

Language gLanguage = Language::Chinese;

}  // namespace

Language ChooseLanguage(const std::optional<std::string>& setting, const QStringList& uiLanguages) {
    return i18n::SpeaksChinese(setting, uiLanguages) ? Language::Chinese : Language::English;
}

Language SystemLanguage(const SettingsStore& settings) {
    return ChooseLanguage(settings.Value(kKeyLanguage), QLocale::system().uiLanguages());
}

// Qt's own texts (file dialogs, message-box buttons) in Chinese; English
// needs none, Qt's own are English.
QTranslator* QtOwnChinese() {
    static QTranslator* own = [] {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete t;
            return static_cast<QTranslator*>(nullptr);
        }
        return t;
    }();
    return own;
}

bool UseLanguage(Language language) {
    QTranslator* english = i18n::EnglishCatalogue();
    if (language == Language::English && !english) return false;
    if (QTranslator* own = QCoreApplication::instance() ? QtOwnChinese() : nullptr) {
        if (language == Language::Chinese)
            QCoreApplication::installTranslator(own);
        else
            QCoreApplication::removeTranslator(own);
    }
    UseLatinFace(language == Language::English);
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
