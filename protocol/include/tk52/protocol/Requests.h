// The request builder: what each operator command button of the console asks
// of the module, built as bytes from the console's inputs at the moment of the
// click.
//
// Pure functions: no port, no window. The transactions read the display
// fields into a ConsoleInputs record, ask BuildRequest for the button's
// CommandRequest (from its row of the command table) and carry it out (blank
// and clear, set PendingCmd, send the frame text; or show the refusal; or
// apply the local change).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Fields.h"
#include "tk52/protocol/Messages.h"

namespace tk52 {

// The controls' contents that the builder reads.
struct ConsoleInputs {
    std::string Slaveaddr = "0";
    std::string fhGPRSaddr;
    std::string just1 = "0";
    std::string just2 = "0";
    std::string just3 = "0";
    std::string just4 = "0";
    // selected indexes, -1 when nothing is selected
    int bt = -1;
    int usart_stop = -1;
    int usart_PS = -1;
    int Array_type_CH1 = -1;
};

// Which member holds which control: the texts, then the lists. The builder
// and ReadInputs (DisplayFields.h) read the controls through these alone.
inline constexpr std::array<std::pair<Field, std::string ConsoleInputs::*>, 6> kInputTexts = {{
    {Field::Slaveaddr, &ConsoleInputs::Slaveaddr},
    {Field::fhGPRSaddr, &ConsoleInputs::fhGPRSaddr},
    {Field::just1, &ConsoleInputs::just1},
    {Field::just2, &ConsoleInputs::just2},
    {Field::just3, &ConsoleInputs::just3},
    {Field::just4, &ConsoleInputs::just4},
}};
inline constexpr std::array<std::pair<Field, int ConsoleInputs::*>, 4> kInputLists = {{
    {Field::bt, &ConsoleInputs::bt},
    {Field::usart_stop, &ConsoleInputs::usart_stop},
    {Field::usart_PS, &ConsoleInputs::usart_PS},
    {Field::Array_type_CH1, &ConsoleInputs::Array_type_CH1},
}};

// One field of a local change: a text for a text field, a selected index for a list.
struct FieldChange {
    Field field;
    std::variant<std::string, int> value;

    bool operator==(const FieldChange&) const = default;
};

struct CommandRequest {
    enum class Kind {
        Request,      // send frame, after blanking/clearing, with PendingCmd = pendingCmd
        Refusal,      // show message; nothing else happens
        LocalChange,  // apply changes; nothing is sent
    };

    Kind kind = Kind::Request;

    // Request
    std::int32_t pendingCmd = 0;
    ByteArray frame;                 // station address byte first, no CRC
    std::string frameText;           // the same bytes as the monitor writes them
    std::vector<Field> blankFields;  // text fields set to a single space
    std::vector<Field> clearLists;   // lists whose selection becomes -1
    // A write the module may refuse, of a value the window shows: the button
    // that reads back what the module holds then (empty for none).
    std::string_view readBack;

    // Refusal: what is said; none for the other kinds
    std::optional<Message> message;

    // LocalChange
    std::vector<FieldChange> changes;

    bool IsRequest() const { return kind == Kind::Request; }
    bool IsRefusal() const { return kind == Kind::Refusal; }
    bool IsLocalChange() const { return kind == Kind::LocalChange; }
};

// The outcome of the command button named `button` ("Command8", ...) for the
// given inputs. A name that is not one of the console's command buttons gives
// std::nullopt: there is nothing to do, and the caller does nothing.
//
// Every request needs a usable station address: a Slaveaddr text that is not
// a whole number, 0 or a module's address, refuses every read and write with
// InvalidStation (after the button's own selection/number checks), so that a
// refused 读取 does not point at the field beside its button.
// The two local changes do not depend on it.
std::optional<CommandRequest> BuildRequest(std::string_view button, const ConsoleInputs& inputs);

// The low 8 bits of n (two's complement when negative) as two upper-case hex digits.
std::string HexByte(long long n);

// Sensor list position -> the module's sensor code; a position outside the table gives 0.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData);

// The module's sensor code -> sensor list position; a code outside the table gives -1.
void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData);

// The baud-rate list never keeps "43000" (index 8) selected: it turns into
// "9600" (index 5). Any other index is returned unchanged. The window calls
// this on every change, click and validate event of its baud-rate list.
int ApplyBaudListRule(int index);

}  // namespace tk52
