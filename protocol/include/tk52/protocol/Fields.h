// The main window's display fields that the request builder reads and the
// reply decoder writes, by the names of their controls.
#pragma once

#include <array>
#include <string_view>

namespace tk52 {

enum class Field {
    // text fields
    CH1,
    CH2,
    CH3,
    CH4,
    NtcTemp,
    fhGPRSaddr,
    random_ID,
    just1,
    just2,
    just3,
    just4,
    Slaveaddr,
    // lists (selected index, -1 = none)
    bt,
    usart_stop,
    usart_PS,
    Array_type_CH1,
};

// The channels' fields, channel 1 first: their temperatures and their offsets.
inline constexpr std::array<Field, 4> kTemperatureFields = {Field::CH1, Field::CH2, Field::CH3,
                                                            Field::CH4};
inline constexpr std::array<Field, 4> kOffsetFields = {Field::just1, Field::just2, Field::just3,
                                                       Field::just4};

constexpr bool IsListField(Field f) {
    return f == Field::bt || f == Field::usart_stop || f == Field::usart_PS ||
           f == Field::Array_type_CH1;
}

constexpr std::string_view FieldName(Field f) {
    switch (f) {
        case Field::CH1:
            return "CH1";
        case Field::CH2:
            return "CH2";
        case Field::CH3:
            return "CH3";
        case Field::CH4:
            return "CH4";
        case Field::NtcTemp:
            return "NtcTemp";
        case Field::fhGPRSaddr:
            return "fhGPRSaddr";
        case Field::random_ID:
            return "random_ID";
        case Field::just1:
            return "just1";
        case Field::just2:
            return "just2";
        case Field::just3:
            return "just3";
        case Field::just4:
            return "just4";
        case Field::Slaveaddr:
            return "Slaveaddr";
        case Field::bt:
            return "bt";
        case Field::usart_stop:
            return "usart_stop";
        case Field::usart_PS:
            return "usart_PS";
        case Field::Array_type_CH1:
            return "Array_type_CH1";
    }
    return "";
}

}  // namespace tk52
