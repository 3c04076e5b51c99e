// A model of the TK52 module on its serial line: a Modbus RTU slave for the
// functions 03, 06 and 16 on the module's register map, with the line physics
// that the console can observe (character pacing, the end of a request by its
// length or by silence, processing delay, the restart's quiet time, the reset
// window after power-up).
//
// Pure C++: no I/O, no clock of its own. The owner feeds it the characters
// that arrive on the line, each stamped with the instant its stop bit ends and
// the line settings it was sent with, and takes the characters the module
// sends, each stamped the same way. Time is in microseconds on any monotonic
// scale; calls must come in non-decreasing time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "tk52/protocol/Codec.h"

namespace tk52::sim {

using Micros = std::uint64_t;

enum class Parity { None, Odd, Even };

// Line settings of one end of the line. Stop bits are counted in halves so
// that the module's 1.5 stop bits can be expressed (2 = one, 3 = 1.5, 4 = two).
struct LineSettings {
    std::int32_t baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopHalves = 2;
    bool operator==(const LineSettings&) const = default;
};

// Bits per character: start, data, parity, stop (10 for 8N1, 11 with parity
// or two stop bits, 10.5 with 1.5 stop bits).
double BitsPerChar(const LineSettings& line);
// Time one character takes on the line.
Micros CharTime(const LineSettings& line);
// The silence that ends an RTU frame: 3.5 characters, and 1.75 ms at rates
// above 19200. The module needs it only for a frame whose length it cannot
// tell: a request of function 03 or 06 (8 characters) or 16 (9 plus its byte
// count) ends with its last character once its CRC holds.
Micros FrameSilence(const LineSettings& line);
// Line settings from the module's register values (indexes into the device
// baud, stop-bits and parity lists). Out-of-range indexes give nullopt.
std::optional<LineSettings> DeviceLine(int baudIndex, int stopIndex, int parityIndex);

// Registers 0x0000..0x0004, the identification block that the console's
// device search reads as its probe.
constexpr std::uint16_t REG_INFO_MODEL = 0x0000;     // model number, 52
constexpr std::uint16_t REG_INFO_FIRMWARE = 0x0001;  // firmware version, 0x0103 = 1.03
constexpr std::uint16_t REG_INFO_ID = 0x0002;        // hardware ID (as REG_ID)
constexpr std::uint16_t REG_INFO_ADDR = 0x0003;      // station address (as REG_ADDR)
constexpr std::uint16_t REG_INFO_BAUD = 0x0004;      // baud-rate index (as REG_BAUD)
constexpr std::uint16_t kModelNumber = 52;
constexpr std::uint16_t kFirmwareVersion = 0x0103;

// Timing of the module.
constexpr Micros kProcessingDelay = 3'000;   // from the end of a request to its reply
constexpr Micros kRestartQuiet = 1'000'000;  // deaf and mute after a restart
constexpr Micros kResetWindow = 2'000'000;   // the reset works this long after power-up

struct ModuleConfig {
    std::uint8_t address = 1;  // 1..247
    int baudIndex = 5;         // device baud list: 5 = 9600
    int stopIndex = 0;         // 0 "1.0", 1 "1.5", 2 "2.0"
    int parityIndex = 0;       // 0 none, 1 odd, 2 even
    std::uint16_t hardwareId = 0x3A7C;
    // Set values of the four channels and of the module's own sensor, in
    // tenths of a degree; the readings drift around them.
    std::array<std::int16_t, 4> channelTenths = {253, 248, 261, 239};
    std::array<bool, 4> channelOpen = {false, false, false, false};
    std::array<std::int16_t, 4> offsets = {0, 0, 0, 0};  // tenths, -128..127
    std::uint8_t sensorCode = 0x00;
    std::int16_t moduleTempTenths = 315;
    bool drift = true;  // false: every reading is exactly its set value plus offset
    std::int16_t swingTenths = 3;  // the slow swing of the drift, either way
    std::uint32_t seed = 1;
    // A frame that ends by silence ends after this much at the least, even
    // when the line rule gives less (for links that deliver characters in
    // bursts, like a pty). Requests complete by their length do not wait.
    Micros minFrameSilence = 0;
    // Whether the module answers a request to station 0. On a line shared by
    // several modules only one of them does, so that the answers never
    // collide; the others still take what station 0 writes.
    bool answersBroadcast = true;
    // A module whose settings memory has failed: every write (functions 06
    // and 16) is refused with exception 04, server device failure, and
    // nothing is changed.
    bool refusesWrites = false;
};

// Faults for tests of the console: each applies to every reply while set.
struct Faults {
    bool silent = false;                      // the module answers nothing
    Micros extraDelay = 0;                    // the reply comes this much later
    bool corruptCrc = false;                  // the reply's CRC is spoiled
    std::optional<std::uint8_t> noiseBefore;  // one stray byte right before the reply
    std::optional<ByteArray> replaceWith;     // these bytes go out instead of the reply
    std::size_t splitAfter = 0;               // with splitGap: a pause after this many bytes
    Micros splitGap = 0;
    bool twice = false;                       // the reply goes out twice, back to back
};

// A character the module sent: the instant its stop bit ends, and the line
// settings it went out with.
struct TimedByte {
    Micros at;
    std::uint8_t value;
    LineSettings line;
};

// What the module made of one request.
enum class Outcome {
    Answered,      // normal reply
    Exception,     // exception reply
    OtherStation,  // valid frame for another station: no answer
    BadFrame,      // wrong CRC or too short: no answer
    Garbled,       // a character came at other line settings: no answer
    Broadcast,     // station 0, taken but not answered (answersBroadcast is false)
};

struct Exchange {
    Micros at;  // when the request ended
    ByteArray request;
    ByteArray reply;  // empty when there was none (faults are not shown here)
    Outcome outcome;
};

class Module {
  public:
    explicit Module(const ModuleConfig& config = {}, Micros powerUpAt = 0);

    // A character from the master, its stop bit ending at `at`, sent with
    // `line`. A character at settings the module cannot receive is garbled
    // and spoils the request it belongs to. Ignored while restarting.
    void Receive(std::uint8_t byte, Micros at, const LineSettings& line);
    // Runs the module up to `now`: a request whose silence has passed is
    // answered, a restart that is over brings the module back.
    void AdvanceTo(Micros now);
    // The characters the module has put on the line by `now` (advancing to
    // `now` first), oldest first; each is handed out once.
    std::vector<TimedByte> TakeOutput(Micros now);
    // The next instant at which the module does something by itself (ends a
    // request, sends a character, comes back from a restart), if any.
    std::optional<Micros> NextEvent() const;
    // Puts bytes on the line unprompted, back to back from `at` (noise).
    void InjectOutput(const ByteArray& bytes, Micros at);

    // Power cycle: the module restarts at `at` with its stored settings, and
    // the reset window opens again.
    void PowerUp(Micros at);

    // The settings the module sends and receives with right now.
    const LineSettings& Line() const { return line_; }
    // True while it restarts (deaf and mute).
    bool Restarting(Micros now) const { return now < quietUntil_; }

    std::uint8_t Address() const { return address_; }
    int BaudIndex() const { return baudIndex_; }
    int StopIndex() const { return stopIndex_; }
    int ParityIndex() const { return parityIndex_; }
    std::uint8_t SensorCode() const { return sensorCode_; }
    std::int16_t Offset(int ch) const { return offsets_.at(static_cast<std::size_t>(ch)); }

    // The value register `reg` reads at instant `at`; nullopt when it is not
    // a readable register.
    std::optional<std::uint16_t> ReadRegister(std::uint16_t reg, Micros at) const;

    // The physical inputs: channel 0..3 set value and open sensor.
    void SetChannel(int ch, std::int16_t tenths);
    void SetChannelOpen(int ch, bool open);
    void SetModuleTemp(std::int16_t tenths);

    Faults faults;
    // Called for every request the module takes (answered or not).
    std::function<void(const Exchange&)> onExchange;

  private:
    enum class After { Nothing, Restart, ApplyReset };

    void endFrame(Micros at);
    void dropFrame();
    // When the request being received ends, if no further character comes.
    Micros frameEnd() const;
    ByteArray process(const ByteArray& req, Micros at, Outcome& outcome, After& then);
    ByteArray exception(std::uint8_t fn, std::uint8_t code) const;
    // 0 when the value can be written, else the exception code.
    std::uint8_t checkWrite(std::uint16_t reg, std::uint16_t value, bool multi) const;
    After applyWrite(std::uint16_t reg, std::uint16_t value, Micros at);
    // Queues a reply from `at`, paced at the line rate; the instant it has left.
    Micros send(const ByteArray& reply, Micros at);
    void powerUp(Micros at);
    std::int16_t drifted(std::int16_t set, int which, Micros at) const;
    bool hears(const LineSettings& sender) const;

    ModuleConfig config_;
    LineSettings line_;
    std::uint8_t address_;
    int baudIndex_, stopIndex_, parityIndex_;
    std::uint8_t sensorCode_;
    std::array<std::int16_t, 4> channels_;
    std::array<bool, 4> open_;
    std::array<std::int16_t, 4> offsets_;
    std::int16_t moduleTemp_;

    Micros now_ = 0;
    Micros poweredAt_ = 0;
    Micros quietUntil_ = 0;
    bool restartPending_ = false;  // restarting, back at quietUntil_

    // The request being received.
    ByteArray frame_;
    bool frameGarbled_ = false;
    bool frameComplete_ = false;  // complete by its length, CRC good
    Micros lastByteAt_ = 0;

    // Characters on their way out, and the instant the line is free again.
    std::deque<TimedByte> out_;
    Micros txFreeAt_ = 0;

    // What happens once the reply now going out has left.
    After after_ = After::Nothing;
    Micros afterAt_ = 0;
};

}  // namespace tk52::sim
