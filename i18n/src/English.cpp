#include "tk52/i18n/English.h"

#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>

namespace tk52::i18n {
namespace {

// The compiled catalogue; the .ts itself rides along for the list of the
// core's phrases (context "CoreText").
const QString kCatalogue = QStringLiteral(":/i18n/tk52_en.qm");
const QString kCatalogueSource = QStringLiteral(":/i18n/tk52_en.ts");
constexpr const char* kCoreContext = "CoreText";

// The text of a <source> element: characters, and the control characters
// that the catalogue writes as <byte value="xd"/>.
QString ReadSource(QXmlStreamReader& xml) {
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            bool ok = false;
            const uint code = value.mid(1).toUInt(&ok, 16);  // "xd"
            if (ok) text += QChar(code);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("source")) {
            break;
        }
    }
    return text;
}

QStringList ReadCorePhrases() {
    QStringList phrases;
    QFile file(kCatalogueSource);
    if (!file.open(QIODevice::ReadOnly)) return phrases;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source") &&
                   context == QLatin1String(kCoreContext)) {
            phrases << ReadSource(xml);
        }
    }
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return phrases;
}

}  // namespace

QTranslator* EnglishCatalogue() {
    static QTranslator* const english = [] {
        auto* t = new QTranslator;
        if (t->load(kCatalogue)) return t;
        delete t;
        return static_cast<QTranslator*>(nullptr);
    }();
    return english;
}

const QStringList& CorePhrases() {
    static const QStringList phrases = ReadCorePhrases();
    return phrases;
}

QString EnglishCoreText(const std::string& text) {
    QString out = QString::fromStdString(text);
    const QTranslator* english = EnglishCatalogue();
    if (!english) return out;
    for (const QString& phrase : CorePhrases()) {
        if (!out.contains(phrase)) continue;
        const QString en = english->translate(kCoreContext, phrase.toUtf8().constData());
        if (!en.isEmpty()) out.replace(phrase, en);
    }
    return out;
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
        const QString lang = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (lang.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) return true;
        if (lang.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return false;
        if (lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return true;
    }
    return uiLanguages.isEmpty();
}

}  // namespace tk52::i18n
