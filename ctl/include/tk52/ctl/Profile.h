// A module's configuration as a small JSON file: the sensor type and the four
// offsets, the module's hardware ID and station it was saved from, and with
// --with-comm its station address and line settings (only those are
// applied to another module).
//
//   {"tk52-profile": 1, "sensor": "PT100+K", "offsets": [0.5, 0, -1.2, 0],
//    "id": 14972, "station": 3,
//    "comm": {"address": 3, "baud": 9600, "stop": 1, "parity": "none"}}
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tk52::ctl {

struct CommSettings {
    int address = 1;
    int baudIndex = 5;  // in the module's baud list
    int stopIndex = 0;  // 0 "1", 1 "1.5", 2 "2"
    int parityIndex = 0;
    bool operator==(const CommSettings&) const = default;
};

struct Profile {
    int sensorIndex = 0;                    // position in the sensor list
    std::array<int, 4> offsetTenths{};      // offset x 10, as the module holds it
    std::optional<int> id;       // the hardware ID of the module it was saved from
    std::optional<int> station;  // and its station
    std::optional<CommSettings> comm;
};

QByteArray ProfileToJson(const Profile& p);
// Nullopt and `error` for a file that is not such a profile.
std::optional<Profile> ProfileFromJson(const QByteArray& json, QString& error);

// One setting that differs: its set name and value texts as `tk52ctl set` takes them.
struct Difference {
    QString name;
    QString have;  // the module's
    QString want;  // the profile's
};

// What differs between `module` and `wanted`; the line settings only when
// both have them. In the order they are best written: the address last.
std::vector<Difference> Compare(const Profile& module, const Profile& wanted);

// The set value text of each setting.
QString OffsetText(int tenths);
QString SensorText(int index);
QString BaudText(int index);
QString StopText(int index);
QString ParityText(int index);

}  // namespace tk52::ctl
