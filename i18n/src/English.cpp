#include "tk52/i18n/English.h"

#include <QString>
#include <QTranslator>

namespace tk52::i18n {

QTranslator* EnglishCatalogue() {
    static QTranslator* const english = [] {
        auto* t = new QTranslator;
        if (t->load(QStringLiteral(":/i18n/tk52_en.qm"))) return t;
        delete t;
        return static_cast<QTranslator*>(nullptr);
    }();
    return english;
}

}  // namespace tk52::i18n
