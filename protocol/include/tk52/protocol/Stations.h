// Station addresses as the module takes them.
#pragma once

namespace tk52 {

// A module's own address: 1 to 247.
inline constexpr int kFirstStation = 1;
inline constexpr int kLastStation = 247;
// Station 0 in a request reaches every module on the line: each takes it and
// answers from its own address. A lone module can so be asked without knowing
// its address; of several, every one takes a write, and their answers collide.
// No module answers as station 0.
inline constexpr int kAnyStation = 0;

// An address a request may go to: 0 or a module's own.
constexpr bool IsRequestStation(int station) {
    return station == kAnyStation || (station >= kFirstStation && station <= kLastStation);
}
// Whether a frame from station `from` is a module's answer to a request to
// station `asked`.
constexpr bool AnswersRequestTo(int asked, int from) {
    return asked == kAnyStation ? from != kAnyStation : from == asked;
}
// An address a module can be given.
constexpr bool IsModuleStation(int station) {
    return station >= kFirstStation && station <= kLastStation;
}

}  // namespace tk52
