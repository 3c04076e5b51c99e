/*
 * Converts module settings between a Profile in memory and its JSON file, and lists where two
 * profiles differ. In memory the settings are list positions and tenths of a degree; in the file
 * they are words and plain numbers. The small text functions link the two: the writer derives the
 * line settings from them, the reader searches for a position whose text matches, and Compare
 * shows them to the operator. Changing one of those texts therefore changes which files can be
 * read.
 */
#include "tk52/ctl/Profile.h"
#include "tk52/protocol/Stations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <tuple>

#include "tk52/ctl/Model.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Requests.h"

namespace tk52::ctl {
namespace {

const QString kTag = QStringLiteral("tk52-profile");
// The place in each list is the index kept in CommSettings, so the order matters. The stop texts
// must also equal what QString::number makes of 1, 1.5 and 2, or the reader finds no match.
const std::array<const char*, 3> kStops = {"1", "1.5", "2"};
const std::array<const char*, 3> kParities = {"none", "odd", "even"};

}  // namespace

// Whole degrees lose the decimal: 125 gives 12.5, -30 gives -3. The remainder of a negative number
// is negative, not zero, so -5 still gives -0.5.
QString OffsetText(int tenths) {
    return QString::number(tenths / 10.0, 'f', tenths % 10 == 0 ? 0 : 1);
}
QString SensorText(int index) {
    return SensorWord(index);
}
// at() throws for a position outside the list, and -1 becomes a huge size_t. Compare therefore
// tests the module's indexes for a negative before asking for a text; the same holds for StopText
// and ParityText.
QString BaudText(int index) {
    const auto& t = kDeviceBaudList.at(static_cast<std::size_t>(index));
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}
QString StopText(int index) {
    return QLatin1String(kStops.at(static_cast<std::size_t>(index)));
}
QString ParityText(int index) {
    return QLatin1String(kParities.at(static_cast<std::size_t>(index)));
}

QByteArray ProfileToJson(const Profile& p) {
    QJsonObject o;
    o[kTag] = 1;
    // Stable ASCII whatever the language: the English name.
    o[QStringLiteral("sensor")] = SensorAsciiName(p.sensorIndex);
    // What module it came from; applied only with the line settings.
    if (p.id) o[QStringLiteral("id")] = *p.id;
    if (p.station) o[QStringLiteral("station")] = *p.station;
    QJsonArray offsets;
    for (int t : p.offsetTenths) offsets.append(t / 10.0);
    o[QStringLiteral("offsets")] = offsets;
    if (p.comm) {
        QJsonObject c;
        c[QStringLiteral("address")] = p.comm->address;
        // Rate and stop bits are stored as JSON numbers, not as texts; ProfileFromJson makes them
        // texts again to search the lists.
        c[QStringLiteral("baud")] = BaudText(p.comm->baudIndex).toInt();
        c[QStringLiteral("stop")] = StopText(p.comm->stopIndex).toDouble();
        c[QStringLiteral("parity")] = ParityText(p.comm->parityIndex);
        o[QStringLiteral("comm")] = c;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The first problem ends the reading: error then says what was expected and no profile is
// returned. On success error is left untouched.
std::optional<Profile> ProfileFromJson(const QByteArray& json, QString& error) {
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    // object() of a document that is an array gives an empty object, and toInt gives 0 for a tag
    // that is absent or no number, so both end here.
    if (!doc.isObject() || o.value(kTag).toInt() != 1) {
        error = QStringLiteral("not a TK52 profile (no \"%1\": 1)").arg(kTag);
        return std::nullopt;
    }
    Profile p;
    const auto sensor = SensorIndexOf(o.value(QStringLiteral("sensor")).toString());
    if (!sensor) {
        error = QStringLiteral("\"sensor\": not one of %1").arg(SensorNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    p.sensorIndex = *sensor;
    for (const auto& [key, into, lo, hi] : {std::tuple{"id", &p.id, 0, 65535},
                                            std::tuple{"station", &p.station, kFirstStation, kLastStation}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        // An absent key is fine and leaves the member unset; an explicit null is not undefined and
        // is refused below as no number.
        if (v.isUndefined()) continue;
        const int n = v.toInt(-1);
        if (!v.isDouble() || n < lo || n > hi || n != v.toDouble()) {
            error = QStringLiteral("\"%1\": a whole number, %2 to %3")
                        .arg(QLatin1String(key))
                        .arg(lo)
                        .arg(hi);
            return std::nullopt;
        }
        *into = n;
    }
    const QJsonArray offsets = o.value(QStringLiteral("offsets")).toArray();
    // A missing key or a value that is no array gives an empty array, so it is refused here too.
    if (offsets.size() != 4) {
        error = QStringLiteral("\"offsets\": four numbers of degrees");
        return std::nullopt;
    }
    for (int ch = 0; ch < 4; ++ch) {
        const QJsonValue v = offsets[ch];
        // Degrees become tenths, rounded: 12.34 gives 123. The range tested is that of 16 bits,
        // -3276.8 to 3276.7 degrees; the module's narrower limits are checked when a profile is
        // applied, so diff can still show such a file.
        const double tenths = RoundHalfEven(v.toDouble() * 10.0);
        if (!v.isDouble() || !(tenths >= -32768 && tenths <= 32767)) {
            error = QStringLiteral("\"offsets\": four numbers of degrees");
            return std::nullopt;
        }
        p.offsetTenths[static_cast<std::size_t>(ch)] = static_cast<int>(tenths);
    }
    if (o.contains(QStringLiteral("comm"))) {
        const QJsonObject c = o.value(QStringLiteral("comm")).toObject();
        CommSettings s;
        s.address = c.value(QStringLiteral("address")).toInt(-1);
        // Going through a number evens out the spelling: 1 and 1.0 in the file both become "1". A
        // missing rate or stop becomes "0", which matches no stop text.
        const QString baud = QString::number(c.value(QStringLiteral("baud")).toInt());
        const QString stop = QString::number(c.value(QStringLiteral("stop")).toDouble());
        const QString parity = c.value(QStringLiteral("parity")).toString().toLower();
        // -1 marks a setting for which no text has matched yet; one left over refuses the whole
        // "comm" part.
        s.baudIndex = s.stopIndex = s.parityIndex = -1;
        for (const ModuleRate& r : kModuleRates)
            if (BaudText(r.index) == baud) s.baudIndex = r.index;
        for (int i = 0; i < 3; ++i) {
            if (StopText(i) == stop) s.stopIndex = i;
            if (ParityText(i) == parity) s.parityIndex = i;
        }
        if (!IsModuleStation(s.address) || s.baudIndex < 0 || s.stopIndex < 0 ||
            s.parityIndex < 0) {
            error = QStringLiteral("\"comm\": address %1 to %2, a rate of the module, stop 1, "
                                   "1.5 or 2, parity none, odd or even")
                        .arg(kFirstStation)
                        .arg(kLastStation);
            return std::nullopt;
        }
        p.comm = s;
    }
    return p;
}

// Runner::doProfile feeds each name and wanted text to PlanSet and sends the sets in this order,
// so the names must be ones PlanSet knows and the address must stay last. The id and station of a
// profile are not compared.
std::vector<Difference> Compare(const Profile& module, const Profile& wanted) {
    std::vector<Difference> d;
    if (module.sensorIndex != wanted.sensorIndex)
        d.push_back({QStringLiteral("sensor"), module.sensorIndex < 0 ? QStringLiteral("?")
                                                                      : SensorText(module.sensorIndex),
                     SensorText(wanted.sensorIndex)});
    for (std::size_t ch = 0; ch < 4; ++ch)
        if (module.offsetTenths[ch] != wanted.offsetTenths[ch])
            d.push_back({QStringLiteral("offset%1").arg(ch + 1), OffsetText(module.offsetTenths[ch]),
                         OffsetText(wanted.offsetTenths[ch])});
    // Line settings count only when both sides have them; a profile without them differs in
    // nothing here.
    if (module.comm && wanted.comm) {
        const CommSettings& m = *module.comm;
        const CommSettings& w = *wanted.comm;
        // The module's side may hold -1 for a code that was not decoded, shown as "?". The wanted
        // side goes to the text functions directly and must hold valid indexes.
        auto text = [](int i, QString (*f)(int)) { return i < 0 ? QStringLiteral("?") : f(i); };
        if (m.baudIndex != w.baudIndex)
            d.push_back({QStringLiteral("baud"), text(m.baudIndex, BaudText), BaudText(w.baudIndex)});
        if (m.stopIndex != w.stopIndex)
            d.push_back({QStringLiteral("stop"), text(m.stopIndex, StopText), StopText(w.stopIndex)});
        if (m.parityIndex != w.parityIndex)
            d.push_back({QStringLiteral("parity"), text(m.parityIndex, ParityText),
                         ParityText(w.parityIndex)});
        if (m.address != w.address)
            d.push_back({QStringLiteral("address"), QString::number(m.address),
                         QString::number(w.address)});
    }
    return d;
}

}  // namespace tk52::ctl
