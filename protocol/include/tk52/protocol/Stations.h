// Station addresses as the module takes them.
#pragma once

namespace tk52 {

// A module's own address: 1 to 247.
inline constexpr int kFirstStation = 1;
inline constexpr int kLastStation = 247;
// Station 0 in a request reaches whichever module is on the line: it answers
// from its own address, so a lone module can be asked without knowing it.
inline constexpr int kAnyStation = 0;

// An address a request may go to: 0 or a module's own.
constexpr bool IsRequestStation(int station) {
    return station == kAnyStation || (station >= kFirstStation && station <= kLastStation);
}
// An address a module can be given.
constexpr bool IsModuleStation(int station) {
    return station >= kFirstStation && station <= kLastStation;
}

}  // namespace tk52
