// One row per field of the module the console shows: its register, how its
// value is read, the range the module takes for it, its unit, tk52ctl's name
// for it, and its names for people (English, and the accessible name the
// window gives its control, in Chinese for the catalogue). The command table
// says which command reads or writes which fields; everything that names a
// field or its range reads it here.
#pragma once

#include <span>
#include <string_view>

#include "tk52/loop/Translate.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Fields.h"

namespace tk52 {

struct FieldRow {
    Field field;
    std::uint16_t reg;
    ReplyForm form;
    // The values the module takes, in the register's units (tenths of a
    // degree for an offset); both 0 for a field that is only read.
    int lowest;
    int highest;
    std::string_view unit;     // "°C", "bit/s" or ""
    std::string_view ctlName;  // "temp1", "offset2", "module-temp", ...
    std::string_view english;  // "CH1 temperature"
    const char* accessible;    // "CH1 温度", context "AccessibleName"

    bool TakesInput() const { return lowest != 0 || highest != 0; }
};

// Every field, in the order tk52ctl's `read all` prints them.
std::span<const FieldRow> FieldTable();

// The row of `field`; nullptr for a field that holds no value of the module
// (the station address of requests).
const FieldRow* RowOf(Field field);

// The row named `ctlName` by tk52ctl; nullptr when none is.
const FieldRow* FieldNamed(std::string_view ctlName);

// A value of the row's register in the row's units as the operator writes
// it: tenths as a decimal ("-12.8"), others as a whole number.
std::string RangeText(const FieldRow& row, int value);

}  // namespace tk52
