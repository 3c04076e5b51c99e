// The simulated module, fed requests as timed characters and judged by the
// characters it sends back (all in microseconds of an outside clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tk52/protocol/Codec.h"
#include "tk52/sim/Module.h"

namespace tk52::sim {
namespace {

// The module's register map, written out here from the module's documentation
// rather than taken from the console's constants: a wrong address on either
// side shows as a disagreement.
namespace reg {
constexpr std::uint16_t Address = 0x001E;
constexpr std::uint16_t Baud = 0x001F;
constexpr std::uint16_t ModuleTemp = 0x0020;
constexpr std::uint16_t Id = 0x0021;
constexpr std::uint16_t StopBits = 0x0022;
constexpr std::uint16_t Parity = 0x0023;
// The four channel registers are adjacent, as are the four offsets from 0x02F8, so one read can
// take a whole set; 0x0024 and 0x0025 between the settings and the channels cannot be read, and a
// range across them is refused.
constexpr std::uint16_t Ch1 = 0x0028;
constexpr std::uint16_t Ch2 = 0x0029;
constexpr std::uint16_t Ch3 = 0x002A;
constexpr std::uint16_t Ch4 = 0x002B;
constexpr std::uint16_t Sensor = 0x00DC;
constexpr std::uint16_t Offset1 = 0x02F8;
constexpr std::uint16_t Offset2 = 0x02F9;
constexpr std::uint16_t Offset3 = 0x02FA;
constexpr std::uint16_t Offset4 = 0x02FB;
}  // namespace reg

// Turns hex text into bytes and appends the CRC, so the texts in the tests leave it out. A text
// that cannot be built marks the test as failed but does not stop it; the caller then works on
// with an empty frame.
ByteArray Frame(const std::string& text) {
    auto f = BuildFrame(text);
    EXPECT_TRUE(f.has_value()) << text;
    return f.value_or(ByteArray{});
}

// Frames are compared as text, bytes separated by spaces, so that a failure prints both sides
// readably. A missing reply shows as the empty string.
std::string Hex(const ByteArray& b) {
    return GetHEXString(b);
}

// Drift is off, so a channel reads exactly its set value plus its offset. Address and line
// settings stay at their defaults, which the tests rely on: station 1, 9600 baud, no parity, one
// stop bit.
ModuleConfig Steady() {
    ModuleConfig c;
    c.drift = false;
    c.hardwareId = 0x3A7C;
    // Tenths of a degree: 253 stands for 25.3.
    c.channelTenths = {253, 248, 261, 239};
    c.offsets = {0, 0, 0, 0};
    c.moduleTempTenths = 315;
    return c;
}

// Stop bits are counted in halves so that one and a half can be expressed: 2 is one stop bit, 3 is
// one and a half, 4 is two.
LineSettings At(std::int32_t baud, Parity parity = Parity::None, int stopHalves = 2) {
    LineSettings l;
    l.baud = baud;
    l.parity = parity;
    l.stopHalves = stopHalves;
    return l;
}

// A master on the module's line: sends a request at its own settings, paced
// at its rate, and collects everything the module sends in the next second.
class Bench {
  public:
    // The bench clock starts at the moment of power-up, so times since power-up are counted from
    // `powerUp` and not from zero.
    explicit Bench(const ModuleConfig& c = Steady(), Micros powerUp = 0)
        : module(c, powerUp), t(powerUp) {}

    // Sends `request` (CRC included) from `t`; returns the reply bytes.
    ByteArray Send(const ByteArray& request, const LineSettings& line = {},
                   Micros listen = 1'000'000) {
        // The character time follows the sender's settings, not the module's, so a request at a
        // wrong rate also arrives at the wrong pace.
        const Micros ct = CharTime(line);
        for (auto b : request) {
            // The clock moves before the character is handed over because a character counts as
            // received at its end. Eight characters at 9600 baud thus end 8 x 1042 = 8336 us after
            // the start.
            t += ct;
            module.Receive(b, t, line);
        }
        lastRequestEnd = t;
        // The clock stays at the end of the listening time, so with the default listening time the
        // next request is preceded by a long silence. With `listen` 0 the reply is left in the
        // module, and the test fetches it later with TakeOutput.
        t += listen;
        timed = module.TakeOutput(t);
        ByteArray reply;
        for (const auto& tb : timed) reply.push_back(tb.value);
        return reply;
    }
    ByteArray Send(const std::string& text, const LineSettings& line = {},
                   Micros listen = 1'000'000) {
        return Send(Frame(text), line, listen);
    }
    // Lets time pass with the line idle.
    void Wait(Micros us) {
        t += us;
        // Advancing the module lets time-dependent changes, such as the end of a restart, happen
        // without taking any output from it.
        module.AdvanceTo(t);
    }

    Module module;
    // Tests also set the clock directly to place a request at a chosen moment; they move it
    // forward only.
    Micros t;
    Micros lastRequestEnd = 0;
    // The bytes of the latest Send with their times and line settings. Each Send replaces them, so
    // a test must look at them before it sends again.
    std::vector<TimedByte> timed;
};

// --- reading -------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::uint16_t reg;
    std::uint16_t value;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be shown as raw bytes rather than by name. The other
// PrintTo functions here serve the same end.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadsRegister : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsRegister, AnswersOneRegisterInTheStandardForm) {
    const auto& c = GetParam();
    // Address, line settings, sensor and offsets are moved off the defaults, so a register that
    // answers with a default instead of the stored value is noticed.
    ModuleConfig cfg = Steady();
    cfg.address = 7;
    cfg.baudIndex = 6;  // 19200
    cfg.stopIndex = 2;
    cfg.parityIndex = 1;
    cfg.sensorCode = 0x12;
    cfg.offsets = {5, -3, 0, 127};
    // Must match the indices set above, or the module would not hear the request: baud index 6 is
    // 19200, parity index 1 is odd, stop index 2 is two stop bits.
    const LineSettings line = At(19200, Parity::Odd, 4);
    Bench b(cfg);
    // Request and expected reply are put together byte by byte because the register and its value
    // are parameters; registers travel high byte first.
    ByteArray req{
        0x07, 0x03, static_cast<std::uint8_t>(c.reg >> 8), static_cast<std::uint8_t>(c.reg & 0xFF),
        0x00, 0x01};
    ByteArray expected{0x07, 0x03, 0x02, static_cast<std::uint8_t>(c.value >> 8),
                       static_cast<std::uint8_t>(c.value & 0xFF)};
    std::uint8_t lo = 0, hi = 0;
    // The length covers the bytes before the CRC: 6 in a request, 5 in a reply with one register.
    // Unlike register values, the CRC goes out low byte first.
    GetCRC(req, 6, lo, hi);
    req.push_back(lo);
    req.push_back(hi);
    GetCRC(expected, 5, lo, hi);
    expected.push_back(lo);
    expected.push_back(hi);
    EXPECT_EQ(Hex(b.Send(req, line)), Hex(expected));
}

// Registers 0x0002 to 0x0004 show the same values as Id, Address and Baud. With the offsets 5, -3,
// 0 and 127 the channels read 253+5 = 258, 248-3 = 245, 261 and 239+127 = 366. A negative offset
// is read as two's complement: -3 is 0xFFFD.
INSTANTIATE_TEST_SUITE_P(
    Map, ReadsRegister,
    ::testing::Values(ReadCase{"ProbeModel", 0x0000, 52}, ReadCase{"ProbeFirmware", 0x0001, 0x0103},
                      ReadCase{"ProbeId", 0x0002, 0x3A7C}, ReadCase{"ProbeAddress", 0x0003, 7},
                      ReadCase{"ProbeBaud", 0x0004, 6}, ReadCase{"Address", reg::Address, 7},
                      ReadCase{"Baud", reg::Baud, 6}, ReadCase{"ModuleTemp", reg::ModuleTemp, 315},
                      ReadCase{"Id", reg::Id, 0x3A7C}, ReadCase{"StopBits", reg::StopBits, 2},
                      ReadCase{"Parity", reg::Parity, 1},
                      // channel temperatures carry their offsets
                      ReadCase{"Ch1", reg::Ch1, 258}, ReadCase{"Ch2", reg::Ch2, 245},
                      ReadCase{"Ch3", reg::Ch3, 261}, ReadCase{"Ch4", reg::Ch4, 366},
                      ReadCase{"Sensor", reg::Sensor, 0x12}, ReadCase{"Offset1", reg::Offset1, 5},
                      ReadCase{"Offset2", reg::Offset2, 0xFFFD},
                      ReadCase{"Offset3", reg::Offset3, 0},
                      ReadCase{"Offset4", reg::Offset4, 127}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRead, FourChannelsAndFourOffsetsInOneRequest) {
    ModuleConfig cfg = Steady();
    cfg.offsets = {10, 20, 30, -10};
    Bench b(cfg);
    // 253+10, 248+20, 261+30, 239-10
    EXPECT_EQ(Hex(b.Send("01 03 00 28 00 04")), Hex(Frame("01 03 08 01 07 01 0C 01 23 00 E5")));
    // The offsets themselves, 10, 20, 30 and -10, the last as 0xFFF6. The byte count 08 is four
    // registers of two bytes.
    EXPECT_EQ(Hex(b.Send("01 03 02 F8 00 04")), Hex(Frame("01 03 08 00 0A 00 14 00 1E FF F6")));
}

TEST(ModuleRead, SearchProbeAtStationZeroIsAnswered) {
    Bench b;
    // The probe is written out with its CRC, so this test does not lean on BuildFrame for the
    // request. The reply names the module's own station, 1, and carries five registers: 0x0034 is
    // model 52, then firmware, id, address 1 and baud index 5.
    const ByteArray probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    EXPECT_EQ(Hex(b.Send(probe)), Hex(Frame("01 03 0A 00 34 01 03 3A 7C 00 01 00 05")));
}

TEST(ModuleRead, OpenSensorReadsErrorValueWhateverItsOffset) {
    ModuleConfig cfg = Steady();
    cfg.channelOpen = {false, true, false, false};
    cfg.offsets = {0, 12, 0, 0};
    Bench b(cfg);
    // The error value 0xF800 has to come through unchanged; with the offset of 12 added it would
    // be 0xF80C and no longer be recognised.
    EXPECT_EQ(Hex(b.Send("01 03 00 29 00 01")), Hex(Frame("01 03 02 F8 00")));
    // Channels are counted from 0 in these calls, so 1 is the channel at register 0x0029. Once the
    // sensor is connected again the offset applies as usual: -51 + 12 = -39, which is 0xFFD9.
    b.module.SetChannelOpen(1, false);
    b.module.SetChannel(1, -51);
    EXPECT_EQ(Hex(b.Send("01 03 00 29 00 01")), Hex(Frame("01 03 02 FF D9")));  // -51 + 12
}

TEST(ModuleRead, TemperaturesDriftSlowlyAroundTheirSetValues) {
    ModuleConfig cfg = Steady();
    cfg.drift = true;
    cfg.offsets = {20, 0, 0, 0};
    Module m(cfg, 0);
    std::set<int> seen;
    std::optional<int> previous;
    for (Micros t = 0; t < 600'000'000; t += 1'000'000) {  // ten minutes, once a second
        const auto v = m.ReadRegister(reg::Ch1, t);
        ASSERT_TRUE(v.has_value());
        // The register holds a signed value, so it goes through int16_t before any arithmetic;
        // otherwise a reading below zero would turn into a large positive number.
        const int tenths = static_cast<std::int16_t>(*v);
        // The centre is the set value plus the offset: 253 + 20 = 273.
        EXPECT_NEAR(tenths, 273, 5) << "at " << t / 1'000'000 << " s";
        // The first sample has nothing to be compared with.
        if (previous) {
            EXPECT_LE(std::abs(tenths - *previous), 3) << "jump at " << t / 1'000'000 << " s";
        }
        previous = tenths;
        seen.insert(tenths);
    }
    // A constant reading would pass both checks in the loop, so at least five different values are
    // asked for as well.
    EXPECT_GE(seen.size(), 5u);  // it does move
    // The time is passed in by the caller, and 42 s lies before the last moment the loop asked
    // for, so readings need not be requested in order of time.
    const auto mt = m.ReadRegister(reg::ModuleTemp, 42'000'000);
    ASSERT_TRUE(mt.has_value());
    EXPECT_NEAR(static_cast<std::int16_t>(*mt), 315, 5);

    // A wider swing: over ten minutes the reading reaches nearly as far
    // either way, and no farther.
    cfg.swingTenths = 20;
    Module wide(cfg, 0);
    // Both start far outside the possible range, so the first sample replaces them.
    int lo = 1000, hi = -1000;
    for (Micros t = 0; t < 600'000'000; t += 1'000'000) {
        const int tenths = static_cast<std::int16_t>(*wide.ReadRegister(reg::Ch1, t));
        lo = std::min(lo, tenths);
        hi = std::max(hi, tenths);
    }
    // The swing of 20 puts the extremes at 253 and 293. One tenth beyond is allowed, and the
    // reading must come within two tenths of each, so the low has to lie in 252 to 255 and the
    // high in 291 to 294.
    EXPECT_GE(lo, 273 - 21);
    EXPECT_LE(lo, 273 - 18);
    EXPECT_LE(hi, 273 + 21);
    EXPECT_GE(hi, 273 + 18);
}

// --- writing -------------------------------------------------------------

struct WriteCase {
    const char* name;
    const char* request;  // without CRC, station 1
    const char* reply;    // without CRC; "" for the echo of the request
    // Not necessarily the register the request names: where that one cannot be read, the case
    // looks at another to see that it was left alone.
    std::uint16_t readReg;
    std::uint16_t readBack;  // value of readReg afterwards
};
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WritesRegister : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritesRegister, EchoesOrRefusesAndStoresOnlyWhatItTakes) {
    const auto& c = GetParam();
    ModuleConfig cfg = Steady();
    // Four different offsets, none of them zero, so a refused write that still cleared or changed
    // one would show in the value read back.
    cfg.offsets = {1, 2, 3, 4};
    Bench b(cfg, 10'000'000);  // well past the reset window
    // An empty string begins with its terminating zero, so this picks the request itself as the
    // expected reply.
    const std::string reply = *c.reply ? c.reply : c.request;
    EXPECT_EQ(Hex(b.Send(c.request)), Hex(Frame(reply)));
    // Read directly and not over the line: after a write to the address register the module no
    // longer listens to station 1, and a request there would go unanswered.
    const auto v = b.module.ReadRegister(c.readReg, b.t);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.readBack);
}

// A refusal sets the top bit of the function, 06 becoming 86 and 10 becoming 90. Code 02 means the
// register cannot be written this way, 03 that the value or form is wrong. Offsets run from -128
// (0xFF80) to 127. Baud index 8 is refused although 11 is taken, so the valid indices have a gap.
// A multiple write is all or nothing: with the third value at 255, the first offset keeps its 1
// although its new value was valid.
INSTANTIATE_TEST_SUITE_P(
    Map, WritesRegister,
    ::testing::Values(
        WriteCase{"Address", "01 06 00 1E 00 2A", "", reg::Address, 42},
        WriteCase{"AddressZero", "01 06 00 1E 00 00", "01 86 03", reg::Address, 1},
        WriteCase{"Address248", "01 06 00 1E 00 F8", "01 86 03", reg::Address, 1},
        WriteCase{"Baud115200", "01 06 00 1F 00 0B", "", reg::Baud, 11},
        WriteCase{"Baud43000", "01 06 00 1F 00 08", "01 86 03", reg::Baud, 5},
        WriteCase{"Baud12", "01 06 00 1F 00 0C", "01 86 03", reg::Baud, 5},
        WriteCase{"StopBits15", "01 06 00 22 00 01", "", reg::StopBits, 1},
        WriteCase{"StopBits3", "01 06 00 22 00 03", "01 86 03", reg::StopBits, 0},
        WriteCase{"ParityEven", "01 06 00 23 00 02", "", reg::Parity, 2},
        WriteCase{"Parity3", "01 06 00 23 00 03", "01 86 03", reg::Parity, 0},
        WriteCase{"SensorK", "01 06 00 DC 00 10", "", reg::Sensor, 0x10},
        WriteCase{"Sensor20mA", "01 06 00 DC 00 0C", "", reg::Sensor, 0x0C},
        WriteCase{"SensorNotInTable", "01 06 00 DC 00 0D", "01 86 03", reg::Sensor, 0},
        WriteCase{"SensorHighByte", "01 06 00 DC 01 10", "01 86 03", reg::Sensor, 0},
        WriteCase{"Offset1Max", "01 06 02 F8 00 7F", "", reg::Offset1, 127},
        WriteCase{"Offset2Min", "01 06 02 F9 FF 80", "", reg::Offset2, 0xFF80},
        WriteCase{"Offset3TooHigh", "01 06 02 FA 00 80", "01 86 03", reg::Offset3, 3},
        WriteCase{"Offset4TooLow", "01 06 02 FB FF 7F", "01 86 03", reg::Offset4, 4},
        WriteCase{"ModuleTempReadOnly", "01 06 00 20 00 01", "01 86 02", reg::ModuleTemp, 315},
        WriteCase{"IdReadOnly", "01 06 00 21 00 01", "01 86 02", reg::Id, 0x3A7C},
        WriteCase{"ChannelReadOnly", "01 06 00 28 00 01", "01 86 02", reg::Ch1, 254},
        WriteCase{"OutsideMap", "01 06 00 24 00 01", "01 86 02", reg::Address, 1},
        WriteCase{"RestartWrongCode", "01 06 00 25 12 34", "01 86 03", reg::Address, 1},
        WriteCase{"ResetWrongCode", "01 06 01 09 12 34", "01 86 03", reg::Address, 1},
        WriteCase{"AllOffsets", "01 10 02 F8 00 04 08 00 0A 00 14 00 1E FF F6", "01 10 02 F8 00 04",
                  reg::Offset4, 0xFFF6},
        WriteCase{"AllOffsetsOneTooHigh", "01 10 02 F8 00 04 08 00 0A 00 14 00 FF FF F6",
                  "01 90 03", reg::Offset1, 1},
        WriteCase{"MultiOutsideOffsets", "01 10 00 1E 00 01 02 00 05", "01 90 02", reg::Address, 1},
        WriteCase{"MultiBadByteCount", "01 10 02 F8 00 02 02 00 01 00 02", "01 90 03",
                  reg::Offset1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExceptionCase {
    const char* name;
    // Request and reply are both given without CRC; Frame appends it.
    const char* request;
    const char* reply;
};
void PrintTo(const ExceptionCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusesRequest : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(RefusesRequest, WithTheExceptionReplyOfAModbusSlave) {
    const auto& c = GetParam();
    Bench b;
    EXPECT_EQ(Hex(b.Send(c.request)), Hex(Frame(c.reply)));
}

// The order of the checks shows here: 0x7E = 126 registers from 0x0000 also runs over unmapped
// addresses, yet the answer is 03, so the count is judged before the range. One unmapped register
// spoils a whole read, as 0x0024 does within the eight from 0x0020. Two registers from 0xFFFF must
// not wrap round to 0x0000, which is mapped.
INSTANTIATE_TEST_SUITE_P(
    Codes, RefusesRequest,
    ::testing::Values(ExceptionCase{"ReadInputRegisters", "01 04 00 28 00 01", "01 84 01"},
                      ExceptionCase{"ReadCoils", "01 01 00 00 00 01", "01 81 01"},
                      ExceptionCase{"ReadOutsideMap", "01 03 00 05 00 01", "01 83 02"},
                      ExceptionCase{"ReadWriteOnlyRestart", "01 03 00 25 00 01", "01 83 02"},
                      ExceptionCase{"ReadAcrossAGap", "01 03 00 20 00 08", "01 83 02"},
                      ExceptionCase{"ReadPastChannels", "01 03 00 28 00 05", "01 83 02"},
                      ExceptionCase{"ReadTopOfAddressSpace", "01 03 FF FF 00 02", "01 83 02"},
                      ExceptionCase{"ReadZeroRegisters", "01 03 00 28 00 00", "01 83 03"},
                      ExceptionCase{"ReadTooMany", "01 03 00 00 00 7E", "01 83 03"},
                      ExceptionCase{"ReadWrongLength", "01 03 00 28 00 01 00", "01 83 03"},
                      ExceptionCase{"WriteWrongLength", "01 06 02 F8 00", "01 86 03"},
                      ExceptionCase{"StationZeroGetsOwnAddress", "00 04 00 00 00 01", "01 84 01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleWrites, AFailedSettingsMemoryRefusesEveryWriteAndKeepsItsValues) {
    ModuleConfig cfg = Steady();
    // Code 04 is expected for writes that would otherwise be accepted, so it tells a failed memory
    // apart from a bad address or value.
    cfg.refusesWrites = true;
    cfg.offsets = {1, 2, 3, 4};
    Bench b(cfg, 10'000'000);
    EXPECT_EQ(Hex(b.Send("01 06 02 F8 00 05")), Hex(Frame("01 86 04")));
    EXPECT_EQ(Hex(b.Send("01 10 02 F8 00 04 08 00 0A 00 14 00 1E FF F6")), Hex(Frame("01 90 04")));
    EXPECT_EQ(Hex(b.Send("01 06 00 1E 00 2A")), Hex(Frame("01 86 04")));
    // The first and last offsets stand for the block: neither the single nor the multiple write
    // may have left anything behind.
    EXPECT_EQ(b.module.Offset(0), 1);
    EXPECT_EQ(b.module.Offset(3), 4);
    EXPECT_EQ(b.module.Address(), 1);
    // reads still work
    EXPECT_EQ(Hex(b.Send("01 03 02 F8 00 01")), Hex(Frame("01 03 02 00 01")));
}

// --- who is answered -----------------------------------------------------

TEST(ModuleStations, AnswersItsOwnAddressAndZeroOnly) {
    ModuleConfig cfg = Steady();
    cfg.address = 5;
    Bench b(cfg);
    EXPECT_EQ(Hex(b.Send("05 03 00 1E 00 01")), Hex(Frame("05 03 02 00 05")));
    // A request to station 0 is answered under the module's own address, which is how a master
    // learns it.
    EXPECT_EQ(Hex(b.Send("00 03 00 1E 00 01")), Hex(Frame("05 03 02 00 05")));
    EXPECT_TRUE(b.Send("01 03 00 1E 00 01").empty());
    // Function 04 sent to the module's own station gets exception 01. For another station the
    // address decides first, and the line must stay quiet or two modules would talk at once.
    EXPECT_TRUE(b.Send("06 04 00 00 00 01").empty());  // not even an exception
    EXPECT_TRUE(b.Send("FF 03 00 1E 00 01").empty());
}

TEST(ModuleStations, OneOfSeveralOnALineTakesStationZeroWithoutAnswering) {
    ModuleConfig cfg = Steady();
    cfg.address = 7;
    cfg.answersBroadcast = false;
    Bench b(cfg);
    std::vector<Outcome> outcomes;
    // The callback reports requests that get no answer as well, which makes it possible to tell a
    // broadcast that was carried out from one that was ignored.
    b.module.onExchange = [&outcomes](const Exchange& ex) { outcomes.push_back(ex.outcome); };
    EXPECT_TRUE(b.Send("00 03 00 1E 00 01").empty());
    // what station 0 writes reaches it all the same
    EXPECT_TRUE(b.Send("00 06 02 F8 00 05").empty());
    // The write took effect although nothing was sent back.
    EXPECT_EQ(b.module.Offset(0), 5);
    EXPECT_EQ(Hex(b.Send("07 03 02 F8 00 01")), Hex(Frame("07 03 02 00 05")));
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Broadcast, Outcome::Broadcast,
                                              Outcome::Answered}));
}

TEST(ModuleStations, DropsAWrongCrcAndShortFrames) {
    Bench b;
    ByteArray bad = Frame("01 03 00 28 00 01");
    // Flipping one bit of the last byte damages the CRC and leaves the length as it was.
    bad.back() ^= 0x01;
    EXPECT_TRUE(b.Send(bad).empty());
    EXPECT_TRUE(b.Send(ByteArray{0x01, 0x03, 0x41}).empty());
    EXPECT_TRUE(b.Send(ByteArray{0x01}).empty());
    // A second of quiet follows each of the bad frames, so the module can start afresh with this
    // request.
    EXPECT_FALSE(b.Send("01 03 00 28 00 01").empty());  // and it is still there
}

TEST(ModuleStations, ANewAddressHoldsAtOnceAndItsEchoComesFromTheOldOne) {
    Bench b;
    EXPECT_EQ(Hex(b.Send("01 06 00 1E 00 09")), Hex(Frame("01 06 00 1E 00 09")));
    // Station 1 is deserted as soon as the echo has gone; no restart is needed, unlike for the
    // rate, parity and stop bits.
    EXPECT_TRUE(b.Send("01 03 00 1E 00 01").empty());
    EXPECT_EQ(Hex(b.Send("09 03 00 1E 00 01")), Hex(Frame("09 03 02 00 09")));
    EXPECT_EQ(b.module.Address(), 9);
}

TEST(ModuleStations, AnOverlongBurstIsNoRequest) {
    Bench b;
    // 300 characters exceed the 256 bytes a Modbus RTU frame may have. The valid request follows
    // without a pause, so it belongs to the same burst and must not be picked out of it.
    ByteArray junk(300, 0x55);
    const ByteArray req = Frame("01 03 00 28 00 01");
    junk.insert(junk.end(), req.begin(), req.end());
    EXPECT_TRUE(b.Send(junk).empty());
    EXPECT_FALSE(b.Send(req).empty());
}

// --- line settings -------------------------------------------------------

struct LineCase {
    const char* name;
    int baudIndex, stopIndex, parityIndex;  // the module's
    // The settings the request is sent with; the module's own come from the three indices.
    LineSettings master;
    bool answered;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineMatch : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineMatch, AnswersOnlyARequestItCanReceive) {
    const auto& c = GetParam();
    ModuleConfig cfg = Steady();
    cfg.baudIndex = c.baudIndex;
    cfg.stopIndex = c.stopIndex;
    cfg.parityIndex = c.parityIndex;
    Bench b(cfg);
    const ByteArray reply = b.Send("01 03 00 1E 00 01", c.master);
    // A mismatch shows as no reply at all, not as an exception, since the module has no valid
    // frame to respond to.
    EXPECT_EQ(!reply.empty(), c.answered);
    if (c.answered) {
        // and the reply leaves at the module's settings
        ASSERT_FALSE(b.timed.empty());
        // Compared with the module's settings and not the master's, because the two differ in the
        // accepted cases where the master sends a longer stop.
        EXPECT_EQ(b.timed.front().line, b.module.Line());
    }
}

// Indices translate as follows: baud 0 is 300, 5 is 9600 and 11 is 115200; stop 0, 1 and 2 are
// one, one and a half and two stop bits; parity 0, 1 and 2 are none, odd and even. The stop bits
// are one-sided: a master may send more than the module expects, but not fewer.
INSTANTIATE_TEST_SUITE_P(
    Settings, LineMatch,
    ::testing::Values(LineCase{"Same9600", 5, 0, 0, At(9600), true},
                      LineCase{"RateTooHigh", 5, 0, 0, At(19200), false},
                      LineCase{"RateTooLow", 5, 0, 0, At(4800), false},
                      LineCase{"Parity", 5, 0, 0, At(9600, Parity::Even), false},
                      LineCase{"NoParity", 5, 0, 2, At(9600), false},
                      LineCase{"OddForEven", 5, 0, 2, At(9600, Parity::Odd), false},
                      LineCase{"SameEven", 5, 0, 2, At(9600, Parity::Even), true},
                      LineCase{"OneStopForTwo", 5, 2, 0, At(9600, Parity::None, 2), false},
                      // a longer stop is only idle line to the receiver
                      LineCase{"TwoStopsForOne", 5, 0, 0, At(9600, Parity::None, 4), true},
                      LineCase{"TwoStopsForOneAndAHalf", 5, 1, 0, At(9600, Parity::None, 4), true},
                      LineCase{"Same115200", 11, 0, 1, At(115200, Parity::Odd), true},
                      LineCase{"Same300", 0, 2, 0, At(300, Parity::None, 4), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleLine, ANewRateParityAndStopTakeEffectAtTheRestart) {
    Bench b(Steady(), 10'000'000);
    // All three writes go out at the old settings, so each also shows that the one before it has
    // not yet changed the line.
    EXPECT_FALSE(b.Send("01 06 00 1F 00 07").empty());  // 38400
    EXPECT_FALSE(b.Send("01 06 00 23 00 02").empty());  // even
    EXPECT_FALSE(b.Send("01 06 00 22 00 02").empty());  // two stop bits
    // still 9600 8N1 until the restart
    EXPECT_EQ(b.module.Line(), At(9600));
    // The register already returns the new index 7 while the line still runs at 9600: the stored
    // and the active setting are two different things until the restart.
    EXPECT_EQ(Hex(b.Send("01 03 00 1F 00 01")), Hex(Frame("01 03 02 00 07")));
    EXPECT_EQ(Hex(b.Send("01 06 00 25 55 AA")), Hex(Frame("01 06 00 25 55 AA")));
    // Together with the second Send has already listened, this takes the clock past the quiet time
    // after the echo.
    b.Wait(1'100'000);
    const LineSettings now = At(38400, Parity::Even, 4);
    EXPECT_EQ(b.module.Line(), now);
    // The old settings are now the wrong ones, so the same request that worked before the restart
    // gets nothing.
    EXPECT_TRUE(b.Send("01 03 00 1F 00 01").empty());
    EXPECT_EQ(Hex(b.Send("01 03 00 1F 00 01", now)), Hex(Frame("01 03 02 00 07")));
}

// --- restart and reset ---------------------------------------------------

TEST(ModuleRestart, GoesQuietForAboutASecondThenAnswersAsAfterPowerUp) {
    Bench b(Steady(), 5'000'000);
    // Not listening leaves the echo in the module, so its departure time can be taken from the
    // output fetched below.
    EXPECT_EQ(Hex(b.Send("01 06 00 25 55 AA", {}, 0)), "");
    // Eight characters at 9600 baud last about 8.3 ms, which leaves room for the processing delay.
    b.t += 20'000;  // the echo has left by then
    const auto echo = b.module.TakeOutput(b.t);
    ASSERT_EQ(echo.size(), 8u);
    // The quiet time is counted from the end of the last echo character, not from the end of the
    // request.
    const Micros gone = echo.back().at;
    // deaf at 0.5 s and at 0.9 s after the echo
    b.t = gone + 500'000;
    // The short listening time matters: the default second would carry the clock past the next
    // moment to be tested.
    EXPECT_TRUE(b.Send("01 03 00 1E 00 01", {}, 50'000).empty());
    EXPECT_TRUE(b.module.Restarting(b.t));
    b.t = gone + 900'000;
    EXPECT_TRUE(b.Send("01 03 00 1E 00 01", {}, 50'000).empty());
    // back by 1.05 s
    b.t = gone + 1'050'000;
    EXPECT_FALSE(b.module.Restarting(b.t));
    EXPECT_EQ(Hex(b.Send("01 03 00 1E 00 01")), Hex(Frame("01 03 02 00 01")));
}

TEST(ModuleRestart, ARequestSpanningTheWakeUpIsNotTaken) {
    Bench b(Steady(), 5'000'000);
    b.Send("01 06 00 25 55 AA", {}, 20'000);
    const Micros gone = b.timed.back().at;
    // The request takes about 8.3 ms. Its first two characters end 1958 us and 916 us before the
    // wake-up and are lost; the third ends 126 us after it. What the module hears is a request
    // without its beginning, which must not be answered.
    b.t = gone + kRestartQuiet - 3'000;  // the request begins 3 ms before it is back
    EXPECT_TRUE(b.Send("01 03 00 1E 00 01").empty());
    // After a pause the same request is taken, so the fragment has left nothing behind that
    // disturbs the next frame.
    EXPECT_FALSE(b.Send("01 03 00 1E 00 01").empty());
}

struct ResetCase {
    const char* name;
    Micros sinceStart;  // from the power-up (or from the end of the restart)
    bool afterRestart;
    // Whether the factory settings are expected back; the echo is the same in both cases.
    bool restores;
};
void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class ResetWindow : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetWindow, RestoresFactorySettingsOnlyWithinTwoSecondsOfPowerUp) {
    const auto& c = GetParam();
    ModuleConfig cfg = Steady();
    // Station 17 is 0x11, the first byte of the requests below.
    cfg.address = 17;
    cfg.baudIndex = 7;  // 38400
    cfg.stopIndex = 2;
    cfg.parityIndex = 2;
    const LineSettings was = At(38400, Parity::Even, 4);
    Bench b(cfg, 1'000'000);
    Micros upAt = 1'000'000;
    if (c.afterRestart) {
        b.t = 20'000'000;  // long after the first power-up
        b.Send("11 06 00 25 55 AA", was, 20'000);
        // The reset window opens anew when the restart is over, which is the quiet time after the
        // last echo character.
        upAt = b.timed.back().at + kRestartQuiet;
    }
    // the request ends at upAt + sinceStart
    const ByteArray req = Frame("11 06 01 09 A5 5A");
    // Send adds the duration of the request to the clock, so it is taken off here and the last
    // character ends exactly at `upAt + sinceStart`. At 38400 baud with 12 bits per character that
    // is about 2.5 ms.
    b.t = upAt + c.sinceStart - req.size() * CharTime(was);
    const ByteArray echo = b.Send(req, was);
    // A reset outside the window is not refused with an exception, so a master cannot tell from
    // the reply whether it worked. The checks below therefore look at the settings themselves.
    EXPECT_EQ(Hex(echo), Hex(req));  // echoed either way, at the old settings
    ASSERT_FALSE(b.timed.empty());
    // The echo still leaves at the old settings even when the reset changes them, otherwise the
    // master that asked could not read it.
    EXPECT_EQ(b.timed.front().line, was);
    if (c.restores) {
        EXPECT_EQ(b.module.Line(), At(9600));
        EXPECT_EQ(b.module.Address(), 1);
        EXPECT_EQ(b.module.BaudIndex(), 5);
        EXPECT_EQ(b.module.StopIndex(), 0);
        EXPECT_EQ(b.module.ParityIndex(), 0);
        // Nothing may be left of the old station and line settings, while station 1 answers at
        // 9600 without a separate restart request.
        EXPECT_TRUE(b.Send("11 03 00 1E 00 01", was).empty());
        EXPECT_EQ(Hex(b.Send("01 03 00 1E 00 01")), Hex(Frame("01 03 02 00 01")));
    } else {
        EXPECT_EQ(b.module.Line(), was);
        EXPECT_EQ(b.module.Address(), 17);
        EXPECT_EQ(b.module.BaudIndex(), 7);
        // The value 0x11 is the unchanged address, 17.
        EXPECT_EQ(Hex(b.Send("11 03 00 1E 00 01", was)), Hex(Frame("11 03 02 00 11")));
    }
}

INSTANTIATE_TEST_SUITE_P(Window, ResetWindow,
                         ::testing::Values(ResetCase{"AtOnce", 10'000, false, true},
                                           ResetCase{"At1900ms", 1'900'000, false, true},
                                           ResetCase{"At2100ms", 2'100'000, false, false},
                                           ResetCase{"Later", 60'000'000, false, false},
                                           ResetCase{"RestartAt1900ms", 1'900'000, true, true},
                                           ResetCase{"RestartAt2100ms", 2'100'000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleReset, PowerCycleReopensTheWindowAndKeepsStoredSettings) {
    ModuleConfig cfg = Steady();
    cfg.address = 3;
    Bench b(cfg, 0);
    // Far outside the window of the first power-up, so the reset below can succeed only because of
    // the second one.
    b.t = 30'000'000;
    b.Send("03 06 00 1F 00 06");  // 19200, stored
    // Power-up makes the stored baud index 6 the active rate, as a restart does.
    b.module.PowerUp(b.t);
    EXPECT_EQ(b.module.Line(), At(19200));
    // Addressed to station 3: that the reset is taken at all shows that the stored address
    // outlived the power cycle too.
    b.Send("03 06 01 09 A5 5A", At(19200));
    EXPECT_EQ(b.module.Address(), 1);
    EXPECT_EQ(b.module.Line(), At(9600));
}

// --- pacing --------------------------------------------------------------

struct PaceCase {
    const char* name;
    int baudIndex;
    int parityIndex;
    std::int32_t baud;
    Micros charUs;     // one character, 10 or 11 bits
    Micros silenceUs;  // 3.5 characters, 1.75 ms above 19200
};
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, ReplyFollowsTheRequestAfterTheDelayAtTheLineRate) {
    const auto& c = GetParam();
    ModuleConfig cfg = Steady();
    cfg.baudIndex = c.baudIndex;
    cfg.parityIndex = c.parityIndex;
    Bench b(cfg);
    const LineSettings line = *DeviceLine(c.baudIndex, 0, c.parityIndex);
    // Both times are rounded to whole microseconds, and the silence is derived from the rounded
    // character time. At 9600 baud 10 bits give 1041.67, so 1042, and 3.5 x 1042 = 3647. At 300
    // baud with parity 3.5 x 36667 = 128334.5 becomes 128335. At 115200 baud 3.5 x 87 would be
    // about 305, so the fixed 1750 applies.
    EXPECT_EQ(CharTime(line), c.charUs);
    EXPECT_EQ(FrameSilence(line), c.silenceUs);
    const ByteArray reply = b.Send("01 03 00 28 00 04", line, 5'000'000);
    // Address, function, byte count, four registers of two bytes and the CRC: 3 + 8 + 2 = 13.
    ASSERT_EQ(reply.size(), 13u);
    // A read is complete by its length: no silence before the reply.
    const Micros first = b.lastRequestEnd + kProcessingDelay + c.charUs;
    EXPECT_EQ(b.timed.front().at, first);
    for (std::size_t i = 1; i < b.timed.size(); ++i)
        EXPECT_EQ(b.timed[i].at - b.timed[i - 1].at, c.charUs) << "byte " << i;
    // nothing is handed out before its time
    Bench early(cfg);
    // Both benches start at time 0 and send the same request, so `first`, worked out for the other
    // one, holds here as well.
    early.Send("01 03 00 28 00 04", line, 0);
    const Micros end = early.lastRequestEnd;
    // One microsecond early there is nothing to take. The comparison keeps the time asked for from
    // falling before the end of the request.
    EXPECT_TRUE(early.module.TakeOutput(first - 1 > end ? first - 1 : end).empty());
    // A byte due exactly at the time asked for is included: those at `first`, one and two
    // character times later make three.
    EXPECT_EQ(early.module.TakeOutput(first + 2 * c.charUs).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Rates, Pacing,
                         ::testing::Values(PaceCase{"At300", 0, 0, 300, 33'333, 116'666},
                                           PaceCase{"At300Odd", 0, 1, 300, 36'667, 128'335},
                                           PaceCase{"At9600", 5, 0, 9600, 1'042, 3'647},
                                           PaceCase{"At115200", 11, 0, 115200, 87, 1'750},
                                           PaceCase{"At115200Even", 11, 2, 115200, 95, 1'750}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the module takes a request as ended: with its last character when its
// length is known and its CRC holds, otherwise after the silence (3.5
// characters, or the configured least silence when that is longer).
struct EndCase {
    const char* name;
    const char* request;  // frame text; the CRC is appended unless `badCrc`
    bool badCrc;
    // With 0 the rule of 3.5 characters applies alone.
    Micros minSilence;
    bool bySilence;          // the request ends by silence, not by its length
    std::size_t replyBytes;  // 0: no answer
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RequestEnd, ReplyStartsAfterTheLastCharacterOrAfterTheSilence) {
    const auto& c = GetParam();
    ModuleConfig cfg = Steady();
    cfg.minFrameSilence = c.minSilence;
    Bench b(cfg);
    std::vector<Exchange> seen;
    b.module.onExchange = [&seen](const Exchange& ex) { seen.push_back(ex); };
    ByteArray req = Frame(c.request);
    if (c.badCrc) req.back() ^= 0x01;
    const ByteArray reply = b.Send(req);

    const LineSettings line = At(9600);
    // At 9600 baud the character rule gives 3647 us, so a configured 10'000 wins and a configured
    // 0 has no effect.
    const Micros silence = std::max(FrameSilence(line), c.minSilence);
    const Micros endsAt = b.lastRequestEnd + (c.bySilence ? silence : 0);
    // Each case must yield one exchange, including those without an answer; two would mean the
    // request was cut in pieces.
    ASSERT_EQ(seen.size(), 1u);
    // The exchange carries the moment the request was taken as ended, not the moment of the reply.
    EXPECT_EQ(seen[0].at, endsAt);
    EXPECT_EQ(Hex(seen[0].request), Hex(req));
    ASSERT_EQ(reply.size(), c.replyBytes) << Hex(reply);
    // Without a reply `timed` is empty, and front() and back() must not be called on it.
    if (c.replyBytes == 0) return;
    EXPECT_EQ(b.timed.front().at, endsAt + kProcessingDelay + CharTime(line));
    EXPECT_EQ(b.timed.back().at, endsAt + kProcessingDelay + c.replyBytes * CharTime(line));
}

// Functions 03, 06 and 16 have a length the module can work out. Function 04 is unknown to it, so
// even a perfect request has to wait for the silence before it is refused. The short read has 5
// bytes with its CRC and never reaches the 8 of a full one; the silence ends it, its CRC holds,
// and it earns an exception of 5 bytes.
INSTANTIATE_TEST_SUITE_P(
    Functions, RequestEnd,
    ::testing::Values(EndCase{"Read03", "01 03 00 28 00 01", false, 0, false, 7},
                      EndCase{"Write06", "01 06 02 F8 00 05", false, 0, false, 8},
                      EndCase{"Write16", "01 10 02 F8 00 02 04 00 05 FF FD", false, 0, false, 8},
                      // another station's request is over by its length all the same
                      EndCase{"OtherStation", "09 03 00 28 00 01", false, 0, false, 0},
                      // a link that delivers in bursts waits longer only for the silence
                      EndCase{"Read03OnAPty", "01 03 00 28 00 01", false, 10'000, false, 7},
                      EndCase{"UnknownFunction", "01 04 00 28 00 01", false, 0, true, 5},
                      EndCase{"UnknownFunctionOnAPty", "01 04 00 28 00 01", false, 10'000, true, 5},
                      // a byte count that disagrees with the register count
                      EndCase{"Write16CountMismatch", "01 10 02 F8 00 02 02 00 05", false, 0, true,
                              5},
                      EndCase{"BadCrc03", "01 03 00 28 00 01", true, 0, true, 0},
                      EndCase{"BadCrc16", "01 10 02 F8 00 01 02 00 05", true, 0, true, 0},
                      // a read too short for its function: a valid frame all the same
                      EndCase{"Read03TooShort", "01 03 00", false, 0, true, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleFraming, CharactersAfterACompleteRequestBeginTheNextFrame) {
    Bench b;
    std::vector<Outcome> outcomes;
    b.module.onExchange = [&outcomes](const Exchange& ex) { outcomes.push_back(ex.outcome); };
    const LineSettings line = At(9600);
    // back to back: a read, trailing garbage
    ByteArray burst = Frame("01 03 00 28 00 01");
    burst.push_back(0x55);
    burst.push_back(0xAA);
    // The reply 0x00FD is 253. The request was complete at its eighth character, so the two stray
    // bytes behind it do not spoil it; they form a frame of their own that the silence ends as
    // bad.
    EXPECT_EQ(Hex(b.Send(burst, line)), Hex(Frame("01 03 02 00 FD")));
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Answered, Outcome::BadFrame}));
    // two requests back to back are both answered, in order
    outcomes.clear();
    ByteArray two = Frame("01 03 00 28 00 01");
    const ByteArray second = Frame("01 03 00 29 00 01");
    two.insert(two.end(), second.begin(), second.end());
    // Hex puts a space between bytes, so the two replies are joined with one to match a single run
    // of output. The second value, 0x00F8, is 248.
    EXPECT_EQ(Hex(b.Send(two, line)),
              Hex(Frame("01 03 02 00 FD")) + " " + Hex(Frame("01 03 02 00 F8")));
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Answered, Outcome::Answered}));
}

TEST(ModuleFraming, AWrongCrcSpoilsEverythingUpToTheNextSilence) {
    Bench b;
    std::vector<Outcome> outcomes;
    b.module.onExchange = [&outcomes](const Exchange& ex) { outcomes.push_back(ex.outcome); };
    // A request with a wrong CRC and a good one right behind it: the module
    // has lost the frame boundary and drops both as one bad frame.
    ByteArray bad = Frame("01 03 00 28 00 01");
    bad.back() ^= 0x01;
    const ByteArray good = Frame("01 03 00 28 00 01");
    ByteArray both = bad;
    both.insert(both.end(), good.begin(), good.end());
    EXPECT_TRUE(b.Send(both).empty());
    // One entry and not two: the good request was swallowed by the bad frame and not judged
    // separately.
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::BadFrame});
    // after the silence the next request is heard
    EXPECT_EQ(Hex(b.Send(good)), Hex(Frame("01 03 02 00 FD")));
    // a stray character ahead of a request hides its length: dropped too
    outcomes.clear();
    // The stray byte shifts everything by one, so 0xFF is taken for the station and 0x01, really
    // the station, for the function.
    ByteArray noisy{0xFF};
    noisy.insert(noisy.end(), good.begin(), good.end());
    EXPECT_TRUE(b.Send(noisy).empty());
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::BadFrame});
}

TEST(ModuleFraming, AGarbledRequestWaitsForTheSilence) {
    Bench b;
    std::vector<Exchange> seen;
    b.module.onExchange = [&seen](const Exchange& ex) { seen.push_back(ex); };
    // the master at 19200 against a module at 9600: never complete by length
    EXPECT_TRUE(b.Send("01 03 00 28 00 01", At(19200)).empty());
    ASSERT_EQ(seen.size(), 1u);
    // Characters received at the wrong settings are reported differently from a frame that arrived
    // intact but has a wrong CRC.
    EXPECT_EQ(seen[0].outcome, Outcome::Garbled);
    // The silence is measured by the module's own 9600 baud, 3647 us, since it knows nothing of
    // the master's rate.
    EXPECT_EQ(seen[0].at, b.lastRequestEnd + FrameSilence(At(9600)));
}

TEST(ModulePacing, BitsPerCharacter) {
    // One start bit, eight data bits, the parity bit if there is one, and the stop bits: with even
    // parity and two stop bits 1 + 8 + 1 + 2 = 12. Halves are exact in a double, so 10.5 can be
    // compared directly.
    EXPECT_DOUBLE_EQ(BitsPerChar(At(9600)), 10.0);
    EXPECT_DOUBLE_EQ(BitsPerChar(At(9600, Parity::Odd)), 11.0);
    EXPECT_DOUBLE_EQ(BitsPerChar(At(9600, Parity::None, 4)), 11.0);
    EXPECT_DOUBLE_EQ(BitsPerChar(At(9600, Parity::Even, 4)), 12.0);
    EXPECT_DOUBLE_EQ(BitsPerChar(At(9600, Parity::None, 3)), 10.5);
}

TEST(ModulePacing, RequestWithAGapLongerThanTheSilenceIsTwoBadFrames) {
    Bench b;
    const ByteArray req = Frame("01 03 00 28 00 01");
    // Split after the third byte, so neither piece is a valid request by itself.
    const ByteArray head(req.begin(), req.begin() + 3);
    const ByteArray tail(req.begin() + 3, req.end());
    b.Send(head, {}, 10'000);  // 10 ms pause: far more than 3.5 characters at 9600
    EXPECT_TRUE(b.Send(tail).empty());
    // a pause shorter than the silence joins the pieces
    b.Send(head, {}, 2'000);
    EXPECT_EQ(b.Send(tail).size(), 7u);
}

TEST(ModuleFaults, SilentCorruptAndLateReplies) {
    Bench b;
    b.module.faults.silent = true;
    EXPECT_TRUE(b.Send("01 03 00 28 00 01").empty());
    // Assigning an empty value clears all faults at once, so the next one is tested alone.
    b.module.faults = {};
    b.module.faults.corruptCrc = true;
    const ByteArray bad = b.Send("01 03 00 28 00 01");
    // The corrupted reply keeps its full length, so a receiver can detect the fault only by
    // checking the CRC.
    ASSERT_EQ(bad.size(), 7u);
    EXPECT_FALSE(CheckCRC(bad, 7));
    b.module.faults = {};
    b.module.faults.extraDelay = 400'000;
    b.Send("01 03 00 28 00 01", {}, 0);
    const Micros end = b.lastRequestEnd;
    // The extra delay comes on top of the usual processing delay and the first character, so at
    // exactly 400 ms nothing is due yet.
    EXPECT_TRUE(b.module.TakeOutput(end + 400'000).empty());
    // The seven characters need about 7.3 ms, so 100 ms more is ample for the whole reply.
    EXPECT_EQ(b.module.TakeOutput(end + 500'000).size(), 7u);
}

TEST(ModuleFaults, NoiseReplacementSplitAndUnpromptedBytes) {
    const ByteArray reply = Frame("01 03 02 00 FD");
    const Micros ct = CharTime(At(9600));
    {
        // Each block has its own bench, so no fault carries over from one to the next.
        Bench b;
        b.module.faults.noiseBefore = 0x5A;
        ByteArray expected{0x5A};
        expected.insert(expected.end(), reply.begin(), reply.end());
        EXPECT_EQ(Hex(b.Send("01 03 00 28 00 01")), Hex(expected));
    }
    {
        Bench b;
        b.module.faults.replaceWith = ByteArray{0x01, 0x02};
        // The given bytes take the place of the whole reply and go out as they are, with no CRC
        // added.
        EXPECT_EQ(Hex(b.Send("01 03 00 28 00 01")), "01 02");
    }
    {
        Bench b;
        b.module.faults.splitAfter = 3;
        b.module.faults.splitGap = 250'000;
        EXPECT_EQ(Hex(b.Send("01 03 00 28 00 01")), Hex(reply));
        ASSERT_EQ(b.timed.size(), 7u);
        // Times mark the end of a character, so the distance across the gap is the gap plus the
        // character that follows it. The first three bytes are sent before the pause and the other
        // four after it.
        EXPECT_EQ(b.timed[3].at - b.timed[2].at, 250'000 + ct);
        EXPECT_EQ(b.timed[4].at - b.timed[3].at, ct);
    }
    {
        Bench b;
        // No request comes before this: the module speaks up by itself. The time given is the
        // start of the first character, so that byte is stamped one character time later.
        b.module.InjectOutput({0xAA, 0xBB}, 5'000'000);
        const auto out = b.module.TakeOutput(6'000'000);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].at, 5'000'000 + ct);
        EXPECT_EQ(out[1].at, 5'000'000 + 2 * ct);
    }
}

}  // namespace
}  // namespace tk52::sim
