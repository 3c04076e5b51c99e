// The console's commands that calibration works a channel with, by the
// command table: each link sends them as the console's own buttons would.
#pragma once

#include <string_view>

#include "tk52/protocol/Fields.h"

namespace tk52::commission {

// Channel 0 to 3: its temperature field and its offset field.
Field TemperatureField(int channel);
Field OffsetField(int channel);

// The buttons that read the channel's temperature, read its offset and
// write its offset from the offset field.
std::string_view ReadTemperatureButton(int channel);
std::string_view ReadOffsetButton(int channel);
std::string_view WriteOffsetButton(int channel);

}  // namespace tk52::commission
