// The texts of the console's lists, typed once: the window shows them, the
// request builder and the reply decoder map list positions to the module's
// values through them, and the console core reads the port panel's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tk52/loop/Translate.h"

namespace tk52 {

// The module's own baud rate (list `bt`; the index is the value of REG_BAUD).
// Index 8, 43000, is never written: the baud-list rule turns it into 5.
constexpr std::array<std::string_view, 12> kDeviceBaudList = {"300",   "600",   "1200",  "2400",
                                                              "4800",  "9600",  "19200", "38400",
                                                              "43000", "56000", "57600", "115200"};
constexpr int kBaudIndexUnsupported = 8;  // "43000"
constexpr int kBaudIndexFallback = 5;     // "9600"

// Whether entry `index` of kDeviceBaudList is a rate the module can be set
// to and the console's port run at: every entry but 43000.
constexpr bool IsModuleRate(int index) {
    return index >= 0 && index < static_cast<int>(kDeviceBaudList.size()) &&
           index != kBaudIndexUnsupported;
}

// A rate the module runs at, with its position in kDeviceBaudList.
struct ModuleRate {
    int index;
    std::int32_t rate;  // bit/s
    std::string_view text;
};

// Every rate the module runs at, lowest first: kDeviceBaudList but 43000.
// The lists, options and checks of rates read it.
inline constexpr auto kModuleRates = [] {
    std::array<ModuleRate, kDeviceBaudList.size() - 1> rates{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kDeviceBaudList.size(); ++i) {
        if (!IsModuleRate(static_cast<int>(i))) continue;
        std::int32_t rate = 0;
        for (const char c : kDeviceBaudList[i]) rate = rate * 10 + (c - '0');
        rates[n++] = {static_cast<int>(i), rate, kDeviceBaudList[i]};
    }
    return rates;
}();

// The module's stop bits (list `usart_stop`) and parity (list `usart_PS`).
constexpr std::array<std::string_view, 3> kStopBitsList = {"1.0", "1.5", "2.0"};
constexpr std::array<std::string_view, 3> kParityList = {"NONE", "ODD", "EVEN"};

// Sensor table: list `Array_type_CH1` position -> the module's sensor code.
struct SensorEntry {
    std::string_view text;
    std::uint8_t code;
};
constexpr std::array<SensorEntry, 12> kSensorTable = {{
    {QT_TRANSLATE_NOOP("MainWindow", "PT100(三线)"), 0x00},
    {QT_TRANSLATE_NOOP("MainWindow", "PT1000(三线)"), 0x01},
    {"PT100+K", 0x10},
    {"PT100+J", 0x11},
    {"PT100+R", 0x12},
    {"PT100+S", 0x13},
    {"PT100+T", 0x14},
    {"PT100+E", 0x15},
    {"PT100+B", 0x16},
    {"PT100+N", 0x17},
    {"PT100+(±300mV)", 0x0B},
    {"PT1000+2V(20MA)", 0x0C},
}};

// The port panel's stop bits (list `StopBit`: 0 one, 1 two) and parity
// (list `Parity`: 0 none, 1 odd, 2 even). The rate list `Combt` holds the
// rates of kDeviceBaudList.
constexpr std::array<std::string_view, 2> kPortStopBitsList = {"1", "2"};
constexpr std::array<std::string_view, 3> kPortParityList = {"None", "Odd", "Even"};

}  // namespace tk52
