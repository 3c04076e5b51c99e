// What the gateway says on the broker, as JSON: a module's state, the Home
// Assistant discovery messages, the statistics and the answer to a write;
// and what it takes from the broker: a write's settings, checked before
// anything is sent to the module.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tk52/gateway/Config.h"

namespace tk52::gateway {

// One reading of a module's four channels.
struct Reading {
    std::chrono::system_clock::time_point time;
    // Tenths of a degree; nothing for an open sensor.
    std::array<std::optional<int>, 4> tenths;
    std::optional<int> id;               // the module's ID, once read
    std::optional<int> moduleTempTenths;  // the temperature inside the module, once read
    int station = 0;
    std::string line;  // the port, as configured
};

// The topics of module `module` (and of the gateway itself).
struct Topics {
    std::string base;  // "<prefix>/<name>"
    Topics(const std::string& prefix, const std::string& name) : base(prefix + "/" + name) {}
    std::string Status() const { return base + "/status"; }
    std::string Stats() const { return base + "/stats"; }
    std::string State(const std::string& module) const { return base + "/" + module + "/state"; }
    std::string Availability(const std::string& module) const {
        return base + "/" + module + "/availability";
    }
    std::string Set(const std::string& module) const { return base + "/" + module + "/set"; }
    std::string Result(const std::string& module) const { return base + "/" + module + "/result"; }
};

// ISO 8601 in local time with milliseconds and the offset: 2026-12-31T17:15:02.042+08:00.
std::string IsoTime(std::chrono::system_clock::time_point t);

// Tenths of a degree as JSON: 25.3, -0.5, 100.
std::string Tenths(int tenths);

// A JSON string literal.
std::string JsonString(const std::string& s);

// {"time":…,"temp1":25.3,…,"temp4":null,"open":[4],"id":14972,"module_temp":31.5,"station":1,"line":"/dev/ttyUSB0"}
std::string StateJson(const Reading& r);

struct Discovery {
    std::string topic;
    std::string payload;
};
// One sensor a channel for module `module` of line `line`, under `discoveryPrefix`.
std::vector<Discovery> DiscoveryMessages(const Config& config, const ModuleConfig& module);

// A write asked for on `set`: the settings with the values to write.
struct SetRequest {
    struct Item {
        Writable what;
        std::string name;  // as given: "offset1"
        double offset = 0;  // the offsets: degrees
        int sensorIndex = -1;  // the sensor: its position in the console's sensor list
    };
    std::vector<Item> items;
};

// The settings of a `set` payload for a module that may write `allowed`.
// Refused whole (with the reason) when the JSON is malformed, a setting is
// not one the module's `writes` names, or a value is not one the module
// takes; then nothing goes to the line.
struct ParsedSet {
    std::optional<SetRequest> request;
    std::string error;
};
ParsedSet ParseSet(const std::string& payload, const ModuleConfig& module);

// {"time":…,"ok":true,"written":{"offset1":-0.3}} or {"time":…,"ok":false,"error":"…"}.
std::string ResultJson(std::chrono::system_clock::time_point t, bool ok, const std::string& error,
                       const std::string& writtenJson);

}  // namespace tk52::gateway
