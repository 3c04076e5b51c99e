/*
 * Translates between line rates and baud codes through one table, where a rate's code is its row
 * number. Both look-ups fill the table first if that has not happened yet.
 */
#include "tk52/serial/Global.h"

#include <charconv>

namespace tk52 {

std::array<BaudRow, kBaudTableRows> BaudTable{};

namespace {

bool lineTablesReady = false;

constexpr std::array<std::string_view, kBaudTableRows> kRateTexts = {
    "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
    "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

// The whole text must be a number; otherwise -1.
std::int32_t rowRate(const BaudRow& row) {
    std::int32_t value = 0;
    const auto* first = row.text.data();
    const auto* last = first + row.text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return -1;
    return value;
}

}  // namespace

void InitLineTables() {
    if (lineTablesReady) return;
    for (std::size_t i = 0; i < kBaudTableRows; ++i)
        BaudTable[i] = BaudRow{kRateTexts[i], static_cast<std::int16_t>(i)};
    lineTablesReady = true;
}

// 9600 stands in row 12 and gives 12; a rate not in the table gives -1.
std::int16_t BaudToCode(std::int32_t rate) {
    InitLineTables();  // a caller before the first port object still gets the table
    for (const auto& row : BaudTable) {
        if (rowRate(row) == rate) return row.code;
    }
    return -1;
}

// A code outside the table gives 0, which callers can refuse together with negative rates.
std::int32_t CodeToBaud(std::int32_t code) {
    InitLineTables();
    if (code < 0 || code >= static_cast<std::int32_t>(kBaudTableRows)) return 0;
    return rowRate(BaudTable[static_cast<std::size_t>(code)]);
}

}  // namespace tk52
