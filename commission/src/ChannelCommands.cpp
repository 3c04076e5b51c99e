#include "tk52/commission/ChannelCommands.h"

#include <array>

#include "tk52/protocol/CommandTable.h"

namespace tk52::commission {
namespace {

constexpr std::array<Field, 4> kTemps = {Field::CH1, Field::CH2, Field::CH3, Field::CH4};
constexpr std::array<Field, 4> kOffsets = {Field::just1, Field::just2, Field::just3, Field::just4};

std::string_view ButtonFor(CommandAction action, Field field) {
    for (const CommandRow& row : CommandTable()) {
        if (row.action != action) continue;
        if (action == CommandAction::Read && row.fills.size() == 1 && row.fills[0].field == field)
            return row.button;
        if (action == CommandAction::WriteOffset && row.input == field) return row.button;
    }
    return {};
}

}  // namespace

Field TemperatureField(int channel) {
    return kTemps.at(static_cast<std::size_t>(channel));
}

Field OffsetField(int channel) {
    return kOffsets.at(static_cast<std::size_t>(channel));
}

std::string_view ReadTemperatureButton(int channel) {
    return ButtonFor(CommandAction::Read, TemperatureField(channel));
}

std::string_view ReadOffsetButton(int channel) {
    return ButtonFor(CommandAction::Read, OffsetField(channel));
}

std::string_view WriteOffsetButton(int channel) {
    return ButtonFor(CommandAction::WriteOffset, OffsetField(channel));
}

}  // namespace tk52::commission
