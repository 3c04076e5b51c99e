#include "tk52/protocol/FieldTable.h"

#include <array>
#include <string>

#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Stations.h"

namespace tk52 {
namespace {

using F = ReplyForm;
constexpr std::string_view kDegrees = "°C";

// The offsets the module takes: -12.8 to 12.7 degrees.
constexpr int kOffsetLowest = -128;
constexpr int kOffsetHighest = 127;

constexpr std::array<FieldRow, 15> kRows = {{
    {Field::CH1, REG_TEMP_CH1, F::Temperature, 0, 0, kDegrees, "temp1", "CH1 temperature",
     QT_TRANSLATE_NOOP("AccessibleName", "CH1 温度")},
    {Field::CH2, REG_TEMP_CH2, F::Temperature, 0, 0, kDegrees, "temp2", "CH2 temperature",
     QT_TRANSLATE_NOOP("AccessibleName", "CH2 温度")},
    {Field::CH3, REG_TEMP_CH3, F::Temperature, 0, 0, kDegrees, "temp3", "CH3 temperature",
     QT_TRANSLATE_NOOP("AccessibleName", "CH3 温度")},
    {Field::CH4, REG_TEMP_CH4, F::Temperature, 0, 0, kDegrees, "temp4", "CH4 temperature",
     QT_TRANSLATE_NOOP("AccessibleName", "CH4 温度")},
    {Field::just1, REG_OFFSET_CH1, F::Offset, kOffsetLowest, kOffsetHighest, kDegrees, "offset1",
     "CH1 offset", QT_TRANSLATE_NOOP("AccessibleName", "CH1 偏移")},
    {Field::just2, REG_OFFSET_CH2, F::Offset, kOffsetLowest, kOffsetHighest, kDegrees, "offset2",
     "CH2 offset", QT_TRANSLATE_NOOP("AccessibleName", "CH2 偏移")},
    {Field::just3, REG_OFFSET_CH3, F::Offset, kOffsetLowest, kOffsetHighest, kDegrees, "offset3",
     "CH3 offset", QT_TRANSLATE_NOOP("AccessibleName", "CH3 偏移")},
    {Field::just4, REG_OFFSET_CH4, F::Offset, kOffsetLowest, kOffsetHighest, kDegrees, "offset4",
     "CH4 offset", QT_TRANSLATE_NOOP("AccessibleName", "CH4 偏移")},
    {Field::Array_type_CH1, REG_SENSOR, F::Sensor, 0, 0, "", "sensor", "Sensor type",
     QT_TRANSLATE_NOOP("AccessibleName", "传感器类型")},
    {Field::fhGPRSaddr, REG_ADDR, F::Unsigned, kFirstStation, kLastStation, "", "address",
     "Station address", QT_TRANSLATE_NOOP("AccessibleName", "站地址")},
    {Field::bt, REG_BAUD, F::Index, 0, 0, "bit/s", "baud", "Module baud rate",
     QT_TRANSLATE_NOOP("AccessibleName", "模块波特率")},
    {Field::usart_stop, REG_STOPBITS, F::Index, 0, 0, "", "stop", "Module stop bits",
     QT_TRANSLATE_NOOP("AccessibleName", "模块停止位")},
    {Field::usart_PS, REG_PARITY, F::Index, 0, 0, "", "parity", "Module parity",
     QT_TRANSLATE_NOOP("AccessibleName", "模块校验")},
    {Field::NtcTemp, REG_MODULE_TEMP, F::Temperature, 0, 0, kDegrees, "module-temp",
     "Module internal temperature", QT_TRANSLATE_NOOP("AccessibleName", "模块内部温度")},
    {Field::random_ID, REG_ID, F::Unsigned, 0, 0, "", "id", "Hardware random number",
     QT_TRANSLATE_NOOP("AccessibleName", "硬件随机编号")},
}};

}  // namespace

std::span<const FieldRow> FieldTable() {
    return kRows;
}

const FieldRow* RowOf(Field field) {
    for (const FieldRow& row : kRows)
        if (row.field == field) return &row;
    return nullptr;
}

const FieldRow* FieldNamed(std::string_view ctlName) {
    for (const FieldRow& row : kRows)
        if (row.ctlName == ctlName) return &row;
    return nullptr;
}

std::string RangeText(const FieldRow& row, int value) {
    if (row.form != ReplyForm::Offset) return std::to_string(value);
    const int whole = (value < 0 ? -value : value) / 10;
    const int tenth = (value < 0 ? -value : value) % 10;
    return (value < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(tenth);
}

}  // namespace tk52
