#include "tk52/protocol/CommandTable.h"

#include <array>

#include "tk52/protocol/Registers.h"

namespace tk52 {
namespace {

using A = CommandAction;
using F = ReplyForm;

constexpr ReplyFill kCh1[] = {{Field::CH1, F::Temperature, true}};
constexpr ReplyFill kCh2[] = {{Field::CH2, F::Temperature, true}};
constexpr ReplyFill kCh3[] = {{Field::CH3, F::Temperature, true}};
constexpr ReplyFill kCh4[] = {{Field::CH4, F::Temperature, true}};
constexpr ReplyFill kTemps[] = {{Field::CH1, F::Temperature, true},
                                {Field::CH2, F::Temperature, true},
                                {Field::CH3, F::Temperature, true},
                                {Field::CH4, F::Temperature, true}};
constexpr ReplyFill kOffset1[] = {{Field::just1, F::Offset, true}};
constexpr ReplyFill kOffset2[] = {{Field::just2, F::Offset, true}};
constexpr ReplyFill kOffset3[] = {{Field::just3, F::Offset, true}};
constexpr ReplyFill kOffset4[] = {{Field::just4, F::Offset, true}};
constexpr ReplyFill kOffsets[] = {{Field::just1, F::Offset, true},
                                  {Field::just2, F::Offset, true},
                                  {Field::just3, F::Offset, true},
                                  {Field::just4, F::Offset, true}};
constexpr ReplyFill kSensor[] = {{Field::Array_type_CH1, F::Sensor, true}};
constexpr ReplyFill kAddr[] = {{Field::fhGPRSaddr, F::Unsigned, true}};
constexpr ReplyFill kBaud[] = {{Field::bt, F::Index, true}};
constexpr ReplyFill kStopBits[] = {{Field::usart_stop, F::Index, true}};
constexpr ReplyFill kParity[] = {{Field::usart_PS, F::Index, true}};
constexpr ReplyFill kModuleTemp[] = {{Field::NtcTemp, F::Temperature, true}};
constexpr ReplyFill kId[] = {{Field::random_ID, F::Unsigned, true}};

constexpr CommandRow read(std::string_view button, std::int32_t cmd, std::uint16_t reg,
                          std::span<const ReplyFill> fills) {
    return {button, A::Read, cmd, reg, Field::Slaveaddr, 0, fills};
}
constexpr CommandRow write(std::string_view button, A action, std::uint16_t reg, Field input) {
    return {button, action, CMD_WRITE, reg, input, 0, {}};
}
constexpr CommandRow writeCode(std::string_view button, std::int32_t cmd, std::uint16_t reg,
                               std::uint16_t code) {
    return {button, A::WriteCode, cmd, reg, Field::Slaveaddr, code, {}};
}
constexpr CommandRow local(std::string_view button, A action) {
    return {button, action, CMD_WRITE, 0, Field::Slaveaddr, 0, {}};
}

constexpr std::array kRows = {
    // Line settings: reset, restart
    writeCode("Command61", CMD_RESET_COMM, REG_RESET_COMM, kResetCode),
    writeCode("Command59", CMD_WRITE, REG_RESTART, kRestartCode),
    // Temperatures
    read("Command8", CMD_READ_CH1, REG_TEMP_CH1, kCh1),
    read("Command9", CMD_READ_CH2, REG_TEMP_CH2, kCh2),
    read("Command10", CMD_READ_CH3, REG_TEMP_CH3, kCh3),
    read("Command11", CMD_READ_CH4, REG_TEMP_CH4, kCh4),
    read("Command12", CMD_READ_TEMPS, REG_TEMP_CH1, kTemps),
    // Offsets
    local("Command24", A::ZeroOffsets),
    write("Command3", A::WriteOffset, REG_OFFSET_CH1, Field::just1),
    read("Command2", CMD_READ_OFFSET_CH1, REG_OFFSET_CH1, kOffset1),
    write("Command13", A::WriteOffset, REG_OFFSET_CH2, Field::just2),
    read("Command14", CMD_READ_OFFSET_CH2, REG_OFFSET_CH2, kOffset2),
    write("Command15", A::WriteOffset, REG_OFFSET_CH3, Field::just3),
    read("Command16", CMD_READ_OFFSET_CH3, REG_OFFSET_CH3, kOffset3),
    write("Command17", A::WriteOffset, REG_OFFSET_CH4, Field::just4),
    read("Command18", CMD_READ_OFFSET_CH4, REG_OFFSET_CH4, kOffset4),
    write("Command19", A::WriteOffsets, REG_OFFSET_CH1, Field::just1),
    read("Command22", CMD_READ_OFFSETS, REG_OFFSET_CH1, kOffsets),
    // Sensor
    write("Command26", A::WriteList, REG_SENSOR, Field::Array_type_CH1),
    read("Command27", CMD_READ_SENSOR, REG_SENSOR, kSensor),
    local("Command56", A::FirstSensor),
    // Station address
    write("Command21", A::WriteAddress, REG_ADDR, Field::fhGPRSaddr),
    read("Command20", CMD_READ_ADDR, REG_ADDR, kAddr),
    // The module's line settings
    write("Command6", A::WriteList, REG_BAUD, Field::bt),
    read("Command7", CMD_READ_BAUD, REG_BAUD, kBaud),
    write("Command64", A::WriteList, REG_STOPBITS, Field::usart_stop),
    read("Command65", CMD_READ_STOPBITS, REG_STOPBITS, kStopBits),
    write("Command60", A::WriteList, REG_PARITY, Field::usart_PS),
    read("Command28", CMD_READ_PARITY, REG_PARITY, kParity),
    // Hardware ID, module temperature
    read("Command36", CMD_READ_ID, REG_ID, kId),
    read("Command25", CMD_READ_MODULE_TEMP, REG_MODULE_TEMP, kModuleTemp),
};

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
