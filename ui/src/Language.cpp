#include "tk52/ui/Language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>

namespace tk52 {
namespace {

Language gLanguage = Language::Chinese;

// The English catalogue, built from ui/i18n/tk52_en.ts; the .ts itself rides
// along for the list of the core's phrases (context "CoreText").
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
    // Longest first, so that a phrase inside a longer one never splits it.
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return phrases;
}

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
    static QTranslator* english = nullptr;
    if (language == Language::English && !english) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(kCatalogue)) {
            delete t;
            return false;
        }
        english = t;
    }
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

const QStringList& CorePhrases() {
    static const QStringList phrases = ReadCorePhrases();
    return phrases;
}

QString CoreText(const std::string& text) {
    QString out = QString::fromStdString(text);
    if (gLanguage == Language::Chinese) return out;
    for (const QString& phrase : CorePhrases())
        if (out.contains(phrase))
            out.replace(phrase,
                        QCoreApplication::translate(kCoreContext, phrase.toUtf8().constData()));
    return out;
}

}  // namespace tk52
