// Program-wide line tables: the baud table that turns a rate in bit/s into
// the serial library's baud code (the row's position).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tk52 {

struct BaudRow {
    std::string_view text;  // the rate in bit/s, as decimal text
    std::int16_t code = 0;  // the library's baud code: the row's position
};

constexpr std::size_t kBaudTableRows = 20;

// Filled by InitLineTables(); empty rows before that.
extern std::array<BaudRow, kBaudTableRows> BaudTable;

// Fills BaudTable. Every call after the first returns at once.
void InitLineTables();

// The code of the first row whose rate equals `rate`, or -1 when no row does.
// 9600 -> 12, 115200 -> 16, 43000 and 56000 -> -1.
std::int16_t BaudToCode(std::int32_t rate);

// The rate of a baud code (0 to 19), or 0 for any other code.
std::int32_t CodeToBaud(std::int32_t code);

}  // namespace tk52
