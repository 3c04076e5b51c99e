// An answer decoded once, into typed values: each field a reply fills gets a
// number (tenths of a degree, a whole number or a list position), the
// module's error value, or a code its list does not hold. Text for people is
// made from these only where they are shown (ValueText, the window, tk52ctl).
//
// Pure functions: no port, no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Fields.h"

namespace tk52 {

enum class Unit { None, Degrees, BitsPerSecond };

struct FieldValue {
    enum class State {
        Value,       // `number` holds it
        SensorOpen,  // the module's error value: the channel's sensor is open
        NotInList,   // a code the field's list does not hold (`number` is the code)
    };
    Field field = Field::CH1;
    ReplyForm form = ReplyForm::Temperature;
    State state = State::Value;
    // Temperature and Offset: tenths of a degree. Unsigned: 0..65535. Index
    // and Sensor: the position in the field's list (the baud list's rule
    // applied: 8 is 5).
    std::int32_t number = 0;

    bool IsValue() const { return state == State::Value; }
    Unit unit() const;
    bool operator==(const FieldValue&) const = default;
};

// The fields an answer to `row` fills, in register order. `answer` is the
// whole frame (station, function, byte count, registers, CRC) of a read that
// answered the request; a register beyond its end is left out.
std::vector<FieldValue> DecodeAnswer(const CommandRow& row, const ByteArray& answer);

// The module echoed the fixed code of a write of `row` (the reset): it took it.
bool EchoConfirms(const CommandRow& row, const ByteArray& answer);

// The text a text field shows for `v`, as the console writes it: "25.3",
// "25" (a whole degree without its tenth), "-0.5", "错误" for an open sensor,
// "14972". Index and Sensor fields select in their lists and have none: "".
std::string ValueText(const FieldValue& v);

// Tenths of a degree as the console shows them: "25.3", "25", "-0.5".
std::string TenthsText(std::int32_t tenths);

}  // namespace tk52
