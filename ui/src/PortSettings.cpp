/*
 * Turns stored and displayed text into whole numbers and saves list positions as decimal text.
 * Every conversion ends in ParseDigits, so all of them refuse empty text, stray characters and
 * values beyond an int.
 */
#include "PortSettings.h"

#include <QSettings>
#include <limits>

#include "tk52/loop/QtSettings.h"

namespace tk52 {
namespace {

// Decimal digits only, at least one, value within a 32-bit int.
std::optional<int> ParseDigits(QStringView digits, bool negative) {
    if (digits.isEmpty()) return std::nullopt;
    long long v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // Checked at each digit so that long input cannot overflow v. The limit is one above the
        // largest int to let "-2147483648" through; without the minus sign the range check below
        // refuses it.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<int> ParseStoredIndex(const QString& text) {
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    // Only one sign is taken off, so "+-5" and a lone "-" give nothing.
    return ParseDigits(t, negative);
}

int ReadStoredIndex(const QString& key, int count, int fallback) {
    const auto settings = OpenSettings();
    if (!settings->contains(key)) return fallback;
    const QVariant stored = settings->value(key);
    if (!stored.canConvert<QString>()) return -1;
    const std::optional<int> index = ParseStoredIndex(stored.toString());
    // With a count of 8, "7" gives 7 but "8" gives -1; the fallback serves only a missing key.
    return index && *index >= 0 && *index < count ? *index : -1;
}

void SavePortSettings(int comPortIndex, int baudrateIndex) {
    const auto settings = OpenSettings();
    settings->setValue(kKeyComPort, QString::number(comPortIndex));
    settings->setValue(kKeyBaudrate, QString::number(baudrateIndex));
    settings->sync();
}

std::optional<int> PortNumberOf(const QString& entry) {
    if (!entry.startsWith(QLatin1String("COM"))) return std::nullopt;
    return ParseDigits(QStringView(entry).mid(3), false);
}

std::optional<int> RateOf(const QString& entry) {
    return ParseDigits(QStringView(entry), false);
}

}  // namespace tk52
