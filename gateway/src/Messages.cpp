/*
 * Translates between the gateway's data and the JSON exchanged with the broker. Outgoing,
 * StateJson() renders a reading, ResultJson() the outcome of a write, and DiscoveryMessages()
 * describes the four channels. Incoming, ParseSet() turns a payload into the SetRequest that
 * LinePoller::Write() takes, or into an error text. The functions keep no state between calls, and
 * the output JSON is put together as text, so each string in it must pass through JsonString().
 */
#include "tk52/gateway/Messages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "tk52/protocol/ListTexts.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Registers.h"

namespace tk52::gateway {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A sensor by its list text (case and the "(三线)" ending not needed) or by its code.
std::optional<int> SensorIndex(const QJsonValue& v) {
    if (v.isDouble()) {
        const double code = v.toDouble();
        // The result is the position in the table, not the code. The comparison is exact, so a
        // fractional number finds nothing unless the table holds it.
        for (std::size_t i = 0; i < kSensorTable.size(); ++i)
            if (code == kSensorTable[i].code) return static_cast<int>(i);
        return std::nullopt;
    }
    if (!v.isString()) return std::nullopt;
    const std::string given = Lower(v.toString().trimmed().toStdString());
    for (std::size_t i = 0; i < kSensorTable.size(); ++i) {
        std::string name = Lower(std::string(kSensorTable[i].text));
        if (given == name) return static_cast<int>(i);
        const auto cut = name.find("(三线)");
        // The table is searched in order, so where two entries differ only in this ending, the
        // short name picks the earlier one.
        if (cut != std::string::npos && given == name.substr(0, cut)) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string SensorNames() {
    std::string out;
    for (const auto& e : kSensorTable) out += (out.empty() ? "" : ", ") + std::string(e.text);
    return out;
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    long frac = static_cast<long>(ms % 1000);
    // Division cuts toward zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1, which
    // becomes -1 s and 999 ms.
    if (frac < 0) {
        frac += 1000;
        --secs;
    }
    std::tm tm{};
    localtime_r(&secs, &tm);
    const long off = tm.tm_gmtoff / 60;
    char buf[64];
    // The sign of the offset is printed apart from its digits; -30 minutes would otherwise lose
    // it, as its hour part is 0. An offset of -210 minutes reads "-03:30".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac, off < 0 ? '-' : '+',
                  std::labs(off) / 60, std::labs(off) % 60);
    return buf;
}

std::string Tenths(int tenths) {
    // Splits the absolute value, because -3 / 10 is 0 and would drop the sign: -3 gives "-0.3",
    // 215 gives "21.5" and 120 gives "12". The result serves as a JSON number and as console
    // input.
    const int whole = std::abs(tenths) / 10, tenth = std::abs(tenths) % 10;
    std::string s = tenths < 0 ? "-" : "";
    s += std::to_string(whole);
    if (tenth != 0) s += "." + std::to_string(tenth);
    return s;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: bytes from 80 up would be negative and be
                // escaped as control characters, which would break UTF-8 text.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// A channel without a value is null and also listed in "open": tenths of 215, none, -3 and 0 give
// temp1 21.5, temp2 null, temp3 -0.3, temp4 0 and "open":[2]. The id and module temperature are
// left out while unknown.
std::string StateJson(const Reading& r) {
    std::string s = "{\"time\":" + JsonString(IsoTime(r.time));
    std::string open;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        s += ",\"temp" + std::to_string(ch + 1) + "\":";
        if (r.tenths[ch]) {
            s += Tenths(*r.tenths[ch]);
        } else {
            s += "null";
            open += (open.empty() ? "" : ",") + std::to_string(ch + 1);
        }
    }
    s += ",\"open\":[" + open + "]";
    if (r.id) s += ",\"id\":" + std::to_string(*r.id);
    if (r.moduleTempTenths) s += ",\"module_temp\":" + Tenths(*r.moduleTempTenths);
    s += ",\"station\":" + std::to_string(r.station) + ",\"line\":" + JsonString(r.line) + "}";
    return s;
}

std::vector<Discovery> DiscoveryMessages(const Config& config, const ModuleConfig& module) {
    const Topics topics(config.broker.prefix, config.name);
    const std::string node = "tk52_" + config.name;
    const std::string device = node + "_" + module.name;
    std::vector<Discovery> out;
    for (int ch = 1; ch <= 4; ++ch) {
        // The same key that StateJson() writes; the value template below looks it up, so both must
        // change together.
        const std::string key = "temp" + std::to_string(ch);
        Discovery d;
        d.topic = config.broker.discoveryPrefix + "/sensor/" + node + "/" + module.name + "_" + key +
                  "/config";
        // The unique id is built from gateway, module and channel names, so renaming one makes a
        // new entity. All four channels share one device identifier, which groups them, and mode
        // "all" needs both the module and the gateway to be available.
        d.payload = "{\"name\":" + JsonString("CH" + std::to_string(ch)) +
                    ",\"unique_id\":" + JsonString(device + "_" + key) +
                    ",\"state_topic\":" + JsonString(topics.State(module.name)) +
                    ",\"value_template\":" + JsonString("{{ value_json." + key + " }}") +
                    ",\"unit_of_measurement\":\"°C\",\"device_class\":\"temperature\","
                    "\"state_class\":\"measurement\",\"availability\":[{\"topic\":" +
                    JsonString(topics.Availability(module.name)) + "},{\"topic\":" +
                    JsonString(topics.Status()) +
                    "}],\"availability_mode\":\"all\",\"device\":{\"identifiers\":[" +
                    JsonString(device) + "],\"name\":" + JsonString(module.name) +
                    ",\"model\":\"TK52\"}}";
        out.push_back(std::move(d));
    }
    return out;
}

// All or nothing: the first bad setting returns an error and leaves `request` unset, even if
// earlier ones were good.
ParsedSet ParseSet(const std::string& payload, const ModuleConfig& module) {
    ParsedSet out;
    QJsonParseError err{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())), &err);
    if (err.error != QJsonParseError::NoError) {
        out.error = "malformed JSON at character " + std::to_string(err.offset) + ": " +
                    err.errorString().toStdString();
        return out;
    }
    if (!doc.isObject() || doc.object().isEmpty()) {
        out.error = "a write is a JSON object of settings, e.g. {\"offset1\": -0.3}";
        return out;
    }
    SetRequest req;
    const QJsonObject obj = doc.object();
    // QJsonObject iterates in key order, not payload order, so offset1 comes before sensor however
    // they were sent.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string name = it.key().toStdString();
        const auto what = WritableOf(name);
        if (!what) {
            out.error = "\"" + name + "\" is not written from the broker";
            return out;
        }
        if (!module.May(*what)) {
            out.error = "\"" + name + "\" may not be written to this module (not in its writes)";
            return out;
        }
        SetRequest::Item item{*what, name};
        const QJsonValue v = it.value();
        if (*what == Writable::Sensor) {
            const auto index = SensorIndex(v);
            if (!index) {
                out.error = "sensor: not a sensor the module knows; the sensors are " + SensorNames() +
                            ", or their codes";
                return out;
            }
            item.sensorIndex = *index;
        } else {
            std::optional<double> x;
            if (v.isDouble()) x = v.toDouble();
            // Numbers in quotes are accepted too; true, null, arrays and objects leave `x` empty
            // and are refused.
            if (v.isString()) x = ParseNumber(v.toString().toStdString());
            if (!x) {
                out.error = name + ": not a number of degrees";
                return out;
            }
            const double tenths = RoundHalfEven(*x * 10.0);
            // The test comes after rounding, so 12.74 passes as 12.7 while 12.76 becomes 128
            // tenths and is refused. Written as a negation, it also catches NaN, for which both
            // comparisons are false.
            if (!(tenths >= kOffsetMinTenths && tenths <= kOffsetMaxTenths)) {
                out.error = name + ": " + QString::number(*x).toStdString() +
                            " is out of range; the module takes -12.8 to 12.7 degrees";
                return out;
            }
            item.offset = tenths / 10.0;
        }
        req.items.push_back(item);
    }
    out.request = std::move(req);
    return out;
}

std::string ResultJson(std::chrono::system_clock::time_point t, bool ok, const std::string& error,
                       const std::string& writtenJson) {
    std::string s = "{\"time\":" + JsonString(IsoTime(t)) + ",\"ok\":" + (ok ? "true" : "false");
    if (!error.empty()) s += ",\"error\":" + JsonString(error);
    // Inserted as it stands, so it must already be valid JSON, such as the object endJob() hands
    // to `done`. It can appear together with "error" when a write succeeded only in part.
    if (!writtenJson.empty()) s += ",\"written\":" + writtenJson;
    return s + "}";
}

}  // namespace tk52::gateway
