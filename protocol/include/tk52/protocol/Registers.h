// The TK52 module's registers as the console uses them, its fixed codes and
// the pending codes of the console's commands. The registers that hold list
// indexes or codes index the lists of ListTexts.h.
#pragma once

#include <cstdint>

#include "tk52/protocol/ListTexts.h"

namespace tk52 {

// Holding registers (functions 03, 06 and 16; values high byte first).
constexpr std::uint16_t REG_ADDR = 0x001E;         // station address, unsigned
constexpr std::uint16_t REG_BAUD = 0x001F;         // index into kDeviceBaudList
constexpr std::uint16_t REG_MODULE_TEMP = 0x0020;  // tenths of a degree, signed; -2048 = error
constexpr std::uint16_t REG_ID = 0x0021;           // hardware identification number
constexpr std::uint16_t REG_STOPBITS = 0x0022;     // index into kStopBitsList
constexpr std::uint16_t REG_PARITY = 0x0023;       // index into kParityList
constexpr std::uint16_t REG_RESTART = 0x0025;      // write kRestartCode to restart
constexpr std::uint16_t REG_TEMP_CH1 = 0x0028;     // ..0x002B, tenths of a degree, signed
constexpr std::uint16_t REG_TEMP_CH2 = 0x0029;
constexpr std::uint16_t REG_TEMP_CH3 = 0x002A;
constexpr std::uint16_t REG_TEMP_CH4 = 0x002B;
constexpr std::uint16_t REG_SENSOR = 0x00DC;      // sensor code, low byte
constexpr std::uint16_t REG_RESET_COMM = 0x0109;  // write kResetCode to reset the line settings
constexpr std::uint16_t REG_OFFSET_CH1 = 0x02F8;  // ..0x02FB, offset x 10, signed
constexpr std::uint16_t REG_OFFSET_CH2 = 0x02F9;
constexpr std::uint16_t REG_OFFSET_CH3 = 0x02FA;
constexpr std::uint16_t REG_OFFSET_CH4 = 0x02FB;

// Fixed codes of the module, each written as one register value.
constexpr std::uint16_t kRestartCode = 0x55AA;
constexpr std::uint16_t kResetCode = 0xA55A;

// The offsets the module takes, in tenths (-12.8 to 12.7 degrees); it
// refuses others with an exception.
constexpr std::int16_t kOffsetMinTenths = -128;
constexpr std::int16_t kOffsetMaxTenths = 127;

// The module's error value in its temperature registers.
constexpr std::int16_t kTempErrorValue = -2048;

// PendingCmd: the command whose reply is awaited.
constexpr std::int32_t CMD_NONE = -1;
constexpr std::int32_t CMD_WRITE = 0;
constexpr std::int32_t CMD_READ_CH1 = 2;
constexpr std::int32_t CMD_READ_CH2 = 3;
constexpr std::int32_t CMD_READ_CH3 = 4;
constexpr std::int32_t CMD_READ_CH4 = 5;
constexpr std::int32_t CMD_READ_TEMPS = 6;
constexpr std::int32_t CMD_RESET_COMM = 7;
constexpr std::int32_t CMD_READ_MODULE_TEMP = 8;
constexpr std::int32_t CMD_READ_ADDR = 9;
constexpr std::int32_t CMD_READ_BAUD = 10;
constexpr std::int32_t CMD_READ_ID = 11;
constexpr std::int32_t CMD_READ_SENSOR = 20;
constexpr std::int32_t CMD_READ_OFFSET_CH1 = 31;
constexpr std::int32_t CMD_READ_OFFSET_CH2 = 32;
constexpr std::int32_t CMD_READ_OFFSET_CH3 = 33;
constexpr std::int32_t CMD_READ_OFFSET_CH4 = 34;
constexpr std::int32_t CMD_READ_OFFSETS = 39;
constexpr std::int32_t CMD_READ_STOPBITS = 50;
constexpr std::int32_t CMD_READ_PARITY = 51;

}  // namespace tk52
