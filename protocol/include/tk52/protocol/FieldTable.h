// One row per field of the module the console shows: its register, how its
// value is read, the range the module takes for it, its unit, tk52ctl's name
// for it, and its name for people (the accessible name the window gives its
// control, in Chinese; the English catalogue holds its English). The command
// table says which command reads or writes which fields, and takes their
// registers and forms from here; everything that names a field or its range
// reads it here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tk52/loop/Translate.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Fields.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Stations.h"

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
    // "CH1 温度", context "AccessibleName"; its English, "CH1 temperature",
    // is the catalogue's.
    const char* accessible;

    constexpr bool TakesInput() const { return lowest != 0 || highest != 0; }
};

inline constexpr std::string_view kDegreesUnit = "°C";

// Every field, in the order tk52ctl's `read all` prints them.
inline constexpr std::array<FieldRow, 15> kFieldTable = {{
    {Field::CH1, REG_TEMP_CH1, ReplyForm::Temperature, 0, 0, kDegreesUnit, "temp1",
     QT_TRANSLATE_NOOP("AccessibleName", "CH1 温度")},
    {Field::CH2, REG_TEMP_CH2, ReplyForm::Temperature, 0, 0, kDegreesUnit, "temp2",
     QT_TRANSLATE_NOOP("AccessibleName", "CH2 温度")},
    {Field::CH3, REG_TEMP_CH3, ReplyForm::Temperature, 0, 0, kDegreesUnit, "temp3",
     QT_TRANSLATE_NOOP("AccessibleName", "CH3 温度")},
    {Field::CH4, REG_TEMP_CH4, ReplyForm::Temperature, 0, 0, kDegreesUnit, "temp4",
     QT_TRANSLATE_NOOP("AccessibleName", "CH4 温度")},
    {Field::just1, REG_OFFSET_CH1, ReplyForm::Offset, kOffsetMinTenths, kOffsetMaxTenths,
     kDegreesUnit, "offset1", QT_TRANSLATE_NOOP("AccessibleName", "CH1 偏移")},
    {Field::just2, REG_OFFSET_CH2, ReplyForm::Offset, kOffsetMinTenths, kOffsetMaxTenths,
     kDegreesUnit, "offset2", QT_TRANSLATE_NOOP("AccessibleName", "CH2 偏移")},
    {Field::just3, REG_OFFSET_CH3, ReplyForm::Offset, kOffsetMinTenths, kOffsetMaxTenths,
     kDegreesUnit, "offset3", QT_TRANSLATE_NOOP("AccessibleName", "CH3 偏移")},
    {Field::just4, REG_OFFSET_CH4, ReplyForm::Offset, kOffsetMinTenths, kOffsetMaxTenths,
     kDegreesUnit, "offset4", QT_TRANSLATE_NOOP("AccessibleName", "CH4 偏移")},
    {Field::Array_type_CH1, REG_SENSOR, ReplyForm::Sensor, 0, 0, "", "sensor",
     QT_TRANSLATE_NOOP("AccessibleName", "传感器类型")},
    {Field::fhGPRSaddr, REG_ADDR, ReplyForm::Unsigned, kFirstStation, kLastStation, "", "address",
     QT_TRANSLATE_NOOP("AccessibleName", "站地址")},
    {Field::bt, REG_BAUD, ReplyForm::Index, 0, 0, "bit/s", "baud",
     QT_TRANSLATE_NOOP("AccessibleName", "模块波特率")},
    {Field::usart_stop, REG_STOPBITS, ReplyForm::Index, 0, 0, "", "stop",
     QT_TRANSLATE_NOOP("AccessibleName", "模块停止位")},
    {Field::usart_PS, REG_PARITY, ReplyForm::Index, 0, 0, "", "parity",
     QT_TRANSLATE_NOOP("AccessibleName", "模块校验")},
    {Field::NtcTemp, REG_MODULE_TEMP, ReplyForm::Temperature, 0, 0, kDegreesUnit, "module-temp",
     QT_TRANSLATE_NOOP("AccessibleName", "模块内部温度")},
    {Field::random_ID, REG_ID, ReplyForm::Unsigned, 0, 0, "", "id",
     QT_TRANSLATE_NOOP("AccessibleName", "硬件随机编号")},
}};

std::span<const FieldRow> FieldTable();

// The row of `field`; nullptr for a field that holds no value of the module
// (the station address of requests).
constexpr const FieldRow* RowOf(Field field) {
    for (const FieldRow& row : kFieldTable)
        if (row.field == field) return &row;
    return nullptr;
}

// The row named `ctlName` by tk52ctl; nullptr when none is.
const FieldRow* FieldNamed(std::string_view ctlName);

// A value of the row's register in the row's units as the operator writes
// it: tenths as a decimal ("-12.8"), others as a whole number.
std::string RangeText(const FieldRow& row, int value);

}  // namespace tk52
