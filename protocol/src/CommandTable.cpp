#include "tk52/protocol/CommandTable.h"

#include <array>

#include "tk52/loop/Translate.h"
#include "tk52/protocol/FieldTable.h"
#include "tk52/protocol/Registers.h"

namespace tk52 {
namespace {

using A = CommandAction;

// A field a read fills, in its form; the click blanks it first.
constexpr ReplyFill fill(Field f) {
    return {f, RowOf(f)->form, true};
}

constexpr ReplyFill kCh1[] = {fill(Field::CH1)};
constexpr ReplyFill kCh2[] = {fill(Field::CH2)};
constexpr ReplyFill kCh3[] = {fill(Field::CH3)};
constexpr ReplyFill kCh4[] = {fill(Field::CH4)};
constexpr ReplyFill kTemps[] = {fill(Field::CH1), fill(Field::CH2), fill(Field::CH3),
                                fill(Field::CH4)};
constexpr ReplyFill kOffset1[] = {fill(Field::just1)};
constexpr ReplyFill kOffset2[] = {fill(Field::just2)};
constexpr ReplyFill kOffset3[] = {fill(Field::just3)};
constexpr ReplyFill kOffset4[] = {fill(Field::just4)};
constexpr ReplyFill kOffsets[] = {fill(Field::just1), fill(Field::just2), fill(Field::just3),
                                  fill(Field::just4)};
constexpr ReplyFill kSensor[] = {fill(Field::Array_type_CH1)};
constexpr ReplyFill kAddr[] = {fill(Field::fhGPRSaddr)};
constexpr ReplyFill kBaud[] = {fill(Field::bt)};
constexpr ReplyFill kStopBits[] = {fill(Field::usart_stop)};
constexpr ReplyFill kParity[] = {fill(Field::usart_PS)};
constexpr ReplyFill kModuleTemp[] = {fill(Field::NtcTemp)};
constexpr ReplyFill kId[] = {fill(Field::random_ID)};

// A read of the fields' registers, from the first.
constexpr CommandRow read(std::string_view button, std::int32_t cmd,
                          std::span<const ReplyFill> fills, const char* accessible) {
    const std::uint16_t reg = RowOf(fills.front().field)->reg;
    return {button, A::Read, cmd, reg, Field::Slaveaddr, 0, fills, accessible};
}
// A write of the register of `input` (the first of the four for the offsets).
constexpr CommandRow write(std::string_view button, A action, Field input, const char* accessible) {
    return {button, action, CMD_WRITE, RowOf(input)->reg, input, 0, {}, accessible};
}
constexpr CommandRow writeCode(std::string_view button, std::int32_t cmd, std::uint16_t reg,
                               std::uint16_t code, const char* accessible) {
    return {button, A::WriteCode, cmd, reg, Field::Slaveaddr, code, {}, accessible};
}
constexpr CommandRow local(std::string_view button, A action, const char* accessible) {
    return {button, action, CMD_WRITE, 0, Field::Slaveaddr, 0, {}, accessible};
}

constexpr std::array kRows = {
    // Line settings: reset, restart
    writeCode("Command61", CMD_RESET_COMM, REG_RESET_COMM, kResetCode,
              QT_TRANSLATE_NOOP("AccessibleName", "复位通信参数")),
    writeCode("Command59", CMD_WRITE, REG_RESTART, kRestartCode,
              QT_TRANSLATE_NOOP("AccessibleName", "重启模块")),
    // Temperatures
    read("Command8", CMD_READ_CH1, kCh1, QT_TRANSLATE_NOOP("AccessibleName", "读取 CH1 温度")),
    read("Command9", CMD_READ_CH2, kCh2, QT_TRANSLATE_NOOP("AccessibleName", "读取 CH2 温度")),
    read("Command10", CMD_READ_CH3, kCh3, QT_TRANSLATE_NOOP("AccessibleName", "读取 CH3 温度")),
    read("Command11", CMD_READ_CH4, kCh4, QT_TRANSLATE_NOOP("AccessibleName", "读取 CH4 温度")),
    read("Command12", CMD_READ_TEMPS, kTemps, QT_TRANSLATE_NOOP("AccessibleName", "读取 所有温度")),
    // Offsets
    local("Command24", A::ZeroOffsets, QT_TRANSLATE_NOOP("AccessibleName", "重置 偏移值")),
    write("Command3", A::WriteOffset, Field::just1,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 CH1 偏移")),
    read("Command2", CMD_READ_OFFSET_CH1, kOffset1,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 CH1 偏移")),
    write("Command13", A::WriteOffset, Field::just2,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 CH2 偏移")),
    read("Command14", CMD_READ_OFFSET_CH2, kOffset2,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 CH2 偏移")),
    write("Command15", A::WriteOffset, Field::just3,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 CH3 偏移")),
    read("Command16", CMD_READ_OFFSET_CH3, kOffset3,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 CH3 偏移")),
    write("Command17", A::WriteOffset, Field::just4,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 CH4 偏移")),
    read("Command18", CMD_READ_OFFSET_CH4, kOffset4,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 CH4 偏移")),
    write("Command19", A::WriteOffsets, Field::just1,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 所有偏移")),
    read("Command22", CMD_READ_OFFSETS, kOffsets,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 所有偏移")),
    // Sensor
    write("Command26", A::WriteList, Field::Array_type_CH1,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 传感器类型")),
    read("Command27", CMD_READ_SENSOR, kSensor,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 传感器类型")),
    local("Command56", A::FirstSensor, QT_TRANSLATE_NOOP("AccessibleName", "重置 传感器类型")),
    // Station address
    write("Command21", A::WriteAddress, Field::fhGPRSaddr,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 站地址")),
    read("Command20", CMD_READ_ADDR, kAddr, QT_TRANSLATE_NOOP("AccessibleName", "读取 站地址")),
    // The module's line settings
    write("Command6", A::WriteList, Field::bt,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 模块波特率")),
    read("Command7", CMD_READ_BAUD, kBaud, QT_TRANSLATE_NOOP("AccessibleName", "读取 模块波特率")),
    write("Command64", A::WriteList, Field::usart_stop,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 模块停止位")),
    read("Command65", CMD_READ_STOPBITS, kStopBits,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 模块停止位")),
    write("Command60", A::WriteList, Field::usart_PS,
          QT_TRANSLATE_NOOP("AccessibleName", "设置 模块校验")),
    read("Command28", CMD_READ_PARITY, kParity,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 模块校验")),
    // Hardware ID, module temperature
    read("Command36", CMD_READ_ID, kId, QT_TRANSLATE_NOOP("AccessibleName", "读取 硬件随机编号")),
    read("Command25", CMD_READ_MODULE_TEMP, kModuleTemp,
         QT_TRANSLATE_NOOP("AccessibleName", "读取 模块内部温度")),
};

// A read takes its fields from consecutive registers.
constexpr bool readsConsecutive() {
    for (const CommandRow& row : kRows) {
        if (row.action != A::Read) continue;
        for (std::size_t i = 0; i < row.fills.size(); ++i)
            if (RowOf(row.fills[i].field)->reg != row.reg + i) return false;
    }
    return true;
}
static_assert(readsConsecutive(), "a read's fields lie in consecutive registers");

}  // namespace

std::span<const CommandRow> CommandTable() {
    return kRows;
}

const CommandRow* FindCommand(std::string_view button) {
    for (const CommandRow& row : kRows)
        if (row.button == button) return &row;
    return nullptr;
}

const CommandRow* CommandOfPending(std::int32_t pendingCmd) {
    if (pendingCmd == CMD_WRITE || pendingCmd == CMD_NONE) return nullptr;
    for (const CommandRow& row : kRows)
        if (row.pendingCmd == pendingCmd) return &row;
    return nullptr;
}

}  // namespace tk52
