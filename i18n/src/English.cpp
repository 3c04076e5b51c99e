/*
 * Looks up English wording for Chinese source text in a translation resource that is loaded on
 * first use, and picks the language from the setting or the desktop's list.
 */
#include "tk52/i18n/English.h"

#include <QString>
#include <QTranslator>

namespace tk52::i18n {

QTranslator* EnglishCatalogue() {
    // A failed load is remembered as well: the static keeps nullptr and later calls do not try
    // again.
    static QTranslator* const english = [] {
        auto* t = new QTranslator;
        if (t->load(QStringLiteral(":/i18n/tk52_en.qm"))) return t;
        delete t;
        return static_cast<QTranslator*>(nullptr);
    }();
    return english;
}

QString EnglishText(const char* context, const QString& text) {
    QTranslator* english = EnglishCatalogue();
    const QString en = english ? english->translate(context, text.toUtf8().constData()) : QString();
    return en.isEmpty() ? text : en;
}

bool SpeaksChinese(const std::optional<std::string>& setting, const QStringList& uiLanguages) {
    if (setting == "zh") return true;
    if (setting == "en") return false;
    for (const QString& tag : uiLanguages) {
        // Cuts a tag down to its language: "zh-Hans-CN" and "zh_CN" both become "zh".
        const QString lang = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (lang.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) return true;
        if (lang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return false;
        if (lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return true;
    }
    return uiLanguages.isEmpty();
}

}  // namespace tk52::i18n
