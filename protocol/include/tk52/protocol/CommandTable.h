// The console's device command buttons, one row each: the button's name, what
// a click does (a read, a write and what it writes, or a local change), the
// pending code of its reply, which fields that reply fills, and the button's
// accessible name. The registers and forms are the fields' (FieldTable.h).
//
// The window binds one control per row and names it by its row, the request
// builder builds the request from the row and the reply decoder decodes by the
// row of the pending code. A command is added by one row here plus its control
// in the window's layout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tk52/protocol/Fields.h"

namespace tk52 {

// How a reply register is shown in its field.
enum class ReplyForm {
    Temperature,  // tenths of a degree, "错误" for the module's error value
    Offset,       // tenths, no error value
    Unsigned,     // 0..65535 in decimal
    Index,        // low byte = selected index, when the list has it
    Sensor,       // low byte = sensor code, mapped to its list position
};

// One field that a read's reply fills, from the register at its position in
// the reply. `blankFirst`: the click blanks it (a text field gets a single
// space, a list loses its selection) before the request goes out.
struct ReplyFill {
    Field field;
    ReplyForm form;
    bool blankFirst;
};

enum class CommandAction {
    Read,          // function 03 of one register per fill, from `reg`
    WriteList,     // function 06 of `reg`: the selection of list `input`
    WriteOffset,   // function 06 of `reg`: the offset in field `input`, x 10
    WriteOffsets,  // function 16 of four registers from `reg`: just1..just4, x 10
    WriteAddress,  // function 06 of `reg`: the address in field `input`
    WriteCode,     // function 06 of `reg`: the fixed `code`
    ZeroOffsets,   // local: just1..just4 show "0"; nothing is sent
    FirstSensor,   // local: the sensor list selects its first entry; nothing is sent
};

struct CommandRow {
    std::string_view button;  // the control's name, "Command8"
    CommandAction action;
    std::int32_t pendingCmd;  // PendingCmd while the reply is awaited (CMD_WRITE for writes)
    std::uint16_t reg;
    Field input;                       // the field a write takes its value from
    std::uint16_t code;                // WriteCode: the value written
    std::span<const ReplyFill> fills;  // Read: in register order
    // What the button does, for people: "读取 CH1 温度", context "AccessibleName".
    const char* accessible;

    // Whether a click sends a request to the module.
    bool Sends() const {
        return action != CommandAction::ZeroOffsets && action != CommandAction::FirstSensor;
    }
};

// Every row, in the order of the window's layout.
std::span<const CommandRow> CommandTable();

// The row of the button named `button`; nullptr when there is none.
const CommandRow* FindCommand(std::string_view button);

// The row whose reply is decoded under `pendingCmd`: the read or the reset
// with that code; nullptr for CMD_WRITE, CMD_NONE and any code of no row.
const CommandRow* CommandOfPending(std::int32_t pendingCmd);

}  // namespace tk52
