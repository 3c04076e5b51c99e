/*
 * Finds the console buttons for a channel by searching the command table for the action and the
 * channel's field, so no button names are repeated here.
 */
#include "tk52/commission/ChannelCommands.h"

#include <array>

#include "tk52/protocol/CommandTable.h"

namespace tk52::commission {
namespace {


// A read must fill this one field alone, which passes over rows that read several channels
// together. The first match wins; without one the view is empty.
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
    // A negative channel becomes a huge index in the cast, which at() rejects.
    return kTemperatureFields.at(static_cast<std::size_t>(channel));
}

Field OffsetField(int channel) {
    return kOffsetFields.at(static_cast<std::size_t>(channel));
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
