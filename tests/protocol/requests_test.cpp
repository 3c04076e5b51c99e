/*
 * Checks how a button name and a set of console inputs become a CommandRequest, which is a frame
 * text to send, a refusal with a message, or a list of local field changes. The parameterised
 * suites pair a button and its inputs with the exact result, and fetch that result through Build.
 * Frame texts are space-separated hex pairs without a CRC, which BuildFrame adds. Later tests walk
 * the command table and pin down the conversions that the expected bytes rest on: number parsing,
 * rounding, hex digits, the sensor table and the baud list rule. The tests share no mutable state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "tk52/test/Box.h"

#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Requests.h"

namespace tk52 {
namespace {

// Every command button of the console.
const std::vector<std::string> kAllButtons = {
    "Command8",  "Command9",  "Command10", "Command11", "Command12", "Command2",  "Command14",
    "Command16", "Command18", "Command22", "Command27", "Command20", "Command7",  "Command65",
    "Command28", "Command25", "Command36", "Command6",  "Command64", "Command60", "Command26",
    "Command21", "Command3",  "Command13", "Command15", "Command17", "Command19", "Command59",
    "Command61", "Command24", "Command56"};

// Inputs with every list selected and every number valid, so that every
// button yields a request (or its local change).
ConsoleInputs Filled(std::string station) {
    ConsoleInputs in;
    in.Slaveaddr = std::move(station);
    // 258 is 0x0102, so the two address bytes differ and swapped bytes would show.
    in.fhGPRSaddr = "258";
    in.just1 = "1";
    in.just2 = "2";
    in.just3 = "3";
    in.just4 = "-1";
    in.bt = 11;
    in.usart_stop = 2;
    in.usart_PS = 1;
    in.Array_type_CH1 = 2;
    return in;
}

// A button that yields nothing is recorded as a failure under its name, and the caller gets a
// default request, so its own checks still run on a real object. Names that are meant to yield
// nothing must call BuildRequest directly.
CommandRequest Build(const std::string& button, const ConsoleInputs& in) {
    auto r = BuildRequest(button, in);
    EXPECT_TRUE(r.has_value()) << button;
    return r.value_or(CommandRequest{});
}

// ---------------------------------------------------------------- reads

struct ReadCase {
    const char* button;
    std::int32_t cmd;
    const char* bytes;  // after the station byte
    // Fields to blank and lists to clear are compared as whole vectors, so their order counts as
    // well as their content.
    std::vector<Field> blank;
    std::vector<Field> clear;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.button;
}

class ReadButtons : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadButtons, FrameCodeAndBlankedFieldsAtSeveralStations) {
    const auto& c = GetParam();
    // The text is read as decimal after trimming: " 017 " gives 17, which is 11 in hex. Read as
    // octal it would be 15 and give 0F.
    for (const auto& [station, sa] : std::vector<std::pair<std::string, std::string>>{
             {"0", "00"}, {"1", "01"}, {"247", "F7"}, {" 017 ", "11"}}) {
        SCOPED_TRACE("station " + station);
        // Reads do not look at the lists or numbers: empty inputs must not matter.
        ConsoleInputs in;
        in.Slaveaddr = station;
        in.fhGPRSaddr = "";
        in.just1 = " ";
        const auto r = Build(c.button, in);
        ASSERT_TRUE(r.IsRequest());
        EXPECT_EQ(r.pendingCmd, c.cmd);
        // For Command8 at station 17 this expects "11 03 00 28 00 01".
        EXPECT_EQ(r.frameText, sa + " " + c.bytes);
        EXPECT_EQ(r.blankFields, c.blank);
        EXPECT_EQ(r.clearLists, c.clear);
        EXPECT_FALSE(r.message);
        EXPECT_TRUE(r.changes.empty());
    }
}

using F = Field;
// Each text is function 03, a two-byte register and a two-byte register count. Command12 and
// Command22 read four registers in one request and so blank four fields. Text fields go in the
// first list, selection lists in the second. Cases are named after their button, and GoogleTest
// requires unique names, so a button can have only one row here.
INSTANTIATE_TEST_SUITE_P(
    All, ReadButtons,
    ::testing::Values(
        ReadCase{"Command8", 2, "03 00 28 00 01", {F::CH1}, {}},
        ReadCase{"Command9", 3, "03 00 29 00 01", {F::CH2}, {}},
        ReadCase{"Command10", 4, "03 00 2A 00 01", {F::CH3}, {}},
        ReadCase{"Command11", 5, "03 00 2B 00 01", {F::CH4}, {}},
        ReadCase{"Command12", 6, "03 00 28 00 04", {F::CH1, F::CH2, F::CH3, F::CH4}, {}},
        ReadCase{"Command2", 31, "03 02 F8 00 01", {F::just1}, {}},
        ReadCase{"Command14", 32, "03 02 F9 00 01", {F::just2}, {}},
        ReadCase{"Command16", 33, "03 02 FA 00 01", {F::just3}, {}},
        ReadCase{"Command18", 34, "03 02 FB 00 01", {F::just4}, {}},
        ReadCase{"Command22", 39, "03 02 F8 00 04", {F::just1, F::just2, F::just3, F::just4}, {}},
        ReadCase{"Command27", 20, "03 00 DC 00 01", {}, {F::Array_type_CH1}},
        ReadCase{"Command20", 9, "03 00 1E 00 01", {F::fhGPRSaddr}, {}},
        ReadCase{"Command7", 10, "03 00 1F 00 01", {}, {Field::bt}},
        ReadCase{"Command65", 50, "03 00 22 00 01", {}, {F::usart_stop}},
        ReadCase{"Command28", 51, "03 00 23 00 01", {}, {F::usart_PS}},
        ReadCase{"Command25", 8, "03 00 20 00 01", {Field::NtcTemp}, {}},
        ReadCase{"Command36", 11, "03 00 21 00 01", {F::random_ID}, {}}),
    [](const auto& info) { return std::string(info.param.button); });

// The parameterised cases run under the suite name All/ReadButtons, so this plain test forms a
// separate suite and gets no parameter.
TEST(ReadButtons, ChannelOneAtStationOneGoesOutWithItsCrc) {
    ConsoleInputs in;
    in.Slaveaddr = "1";
    const auto r = Build("Command8", in);
    ASSERT_TRUE(r.IsRequest());
    EXPECT_EQ(r.pendingCmd, CMD_READ_CH1);
    EXPECT_EQ(r.blankFields, std::vector<Field>{Field::CH1});
    const auto wire = BuildFrame(r.frameText);
    ASSERT_TRUE(wire.has_value());
    // The six bytes of the frame text are followed by the CRC, 0x0204, with its low byte first.
    EXPECT_EQ(*wire, (ByteArray{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
}

// ---------------------------------------------------------------- writes

struct WriteCase {
    const char* button;
    ConsoleInputs in;  // Slaveaddr "1" unless the case says otherwise
    // 0 in every row below except those of Command61, which has the code 7 to itself.
    std::int32_t cmd;
    const char* frame;  // whole frame text, station byte included
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.button;
}

// The station is set first so that a case can override it, as the last two rows do. The parameter
// is a plain function pointer, so the lambdas passed here cannot capture anything. Fields they
// leave alone keep the defaults of ConsoleInputs.
ConsoleInputs With(void (*set)(ConsoleInputs&)) {
    ConsoleInputs in;
    in.Slaveaddr = "1";
    set(in);
    return in;
}

class WriteButtons : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteButtons, FrameAndCodeBlankingNothing) {
    const auto& c = GetParam();
    const auto r = Build(c.button, c.in);
    ASSERT_TRUE(r.IsRequest());
    EXPECT_EQ(r.pendingCmd, c.cmd);
    EXPECT_EQ(r.frameText, c.frame);
    EXPECT_TRUE(r.blankFields.empty());
    EXPECT_TRUE(r.clearLists.empty());
}

// Single writes are function 06, a register and a value. The value is not always the list index:
// baud index 8 goes out as 05, sensor index 2 as 10 and sensor index 11 as 0C. Addresses round
// half to even, so 12.5 gives 12 (0C) and 13.5 gives 14 (0E), while -0.5 rounds to 0 and is
// accepted. Several rows share a button, so the cases keep GoogleTest's default numbering instead
// of button names.
INSTANTIATE_TEST_SUITE_P(
    All, WriteButtons,
    ::testing::Values(
        // list selections
        WriteCase{"Command6", With([](ConsoleInputs& i) { i.bt = 11; }), 0, "01 06 00 1F 00 0B"},
        WriteCase{"Command6", With([](ConsoleInputs& i) { i.bt = 0; }), 0, "01 06 00 1F 00 00"},
        WriteCase{"Command6", With([](ConsoleInputs& i) { i.bt = 8; }), 0, "01 06 00 1F 00 05"},
        WriteCase{"Command64", With([](ConsoleInputs& i) { i.usart_stop = 0; }), 0,
                  "01 06 00 22 00 00"},
        WriteCase{"Command64", With([](ConsoleInputs& i) { i.usart_stop = 2; }), 0,
                  "01 06 00 22 00 02"},
        WriteCase{"Command60", With([](ConsoleInputs& i) { i.usart_PS = 2; }), 0,
                  "01 06 00 23 00 02"},
        WriteCase{"Command26", With([](ConsoleInputs& i) { i.Array_type_CH1 = 2; }), 0,
                  "01 06 00 DC 00 10"},
        WriteCase{"Command26", With([](ConsoleInputs& i) { i.Array_type_CH1 = 11; }), 0,
                  "01 06 00 DC 00 0C"},
        // address
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = "258"; }), 0,
                  "01 06 00 1E 01 02"},
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = "12.5"; }), 0,
                  "01 06 00 1E 00 0C"},
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = "13.5"; }), 0,
                  "01 06 00 1E 00 0E"},
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = "65535"; }), 0,
                  "01 06 00 1E FF FF"},
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = "-0.5"; }), 0,
                  "01 06 00 1E 00 00"},
        WriteCase{"Command21", With([](ConsoleInputs& i) { i.fhGPRSaddr = " 2.55e2 "; }), 0,
                  "01 06 00 1E 00 FF"},
        // one offset per channel register
        WriteCase{"Command3", With([](ConsoleInputs& i) { i.just1 = "12.7"; }), 0,
                  "01 06 02 F8 00 7F"},
        WriteCase{"Command13", With([](ConsoleInputs& i) { i.just2 = "-12.8"; }), 0,
                  "01 06 02 F9 FF 80"},
        WriteCase{"Command15", With([](ConsoleInputs& i) { i.just3 = "-0.5"; }), 0,
                  "01 06 02 FA FF FB"},
        WriteCase{"Command17", With([](ConsoleInputs& i) { i.just4 = "100"; }), 0,
                  "01 06 02 FB 03 E8"},
        // all four offsets
        WriteCase{"Command19", With([](ConsoleInputs& i) {
                      // Function 10 carries the start register, the count 00 04 and the byte count
                      // 08, then the values times ten: 10 is 00 0A, 20 is 00 14, 30 is 00 1E, and
                      // -10 is 65536 - 10 = 65526, or FF F6.
                      i.just1 = "1";
                      i.just2 = "2";
                      i.just3 = "3";
                      i.just4 = "-1";
                  }),
                  0, "01 10 02 F8 00 04 08 00 0A 00 14 00 1E FF F6"},
        WriteCase{"Command19", With([](ConsoleInputs&) {}), 0,
                  "01 10 02 F8 00 04 08 00 00 00 00 00 00 00 00"},
        // fixed codes of the module
        WriteCase{"Command59", With([](ConsoleInputs&) {}), 0, "01 06 00 25 55 AA"},
        WriteCase{"Command61", With([](ConsoleInputs&) {}), 7, "01 06 01 09 A5 5A"},
        WriteCase{"Command59", With([](ConsoleInputs& i) { i.Slaveaddr = "247"; }), 0,
                  "F7 06 00 25 55 AA"},
        WriteCase{"Command61", With([](ConsoleInputs& i) { i.Slaveaddr = "0"; }), 7,
                  "00 06 01 09 A5 5A"}));

// The offset value: x times ten, rounded half to even, as 16-bit two's complement.
struct OffsetCase {
    const char* text;
    // The expected register value, high byte first.
    const char* hilo;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class OffsetBytes : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetBytes, SingleAndAllFourWritesAgree) {
    const auto& c = GetParam();
    // Slaveaddr keeps its default here, which goes out as station 00 in both expected frames.
    ConsoleInputs in;
    in.just1 = c.text;
    const auto one = Build("Command3", in);
    ASSERT_TRUE(one.IsRequest());
    EXPECT_EQ(one.frameText, std::string("00 06 02 F8 ") + c.hilo);

    // just1 still holds the text from the single write, so all four offsets are now equal and the
    // same two bytes must appear four times.
    in.just2 = in.just3 = in.just4 = c.text;
    const auto all = Build("Command19", in);
    ASSERT_TRUE(all.IsRequest());
    const std::string h = c.hilo;
    EXPECT_EQ(all.frameText, "00 10 02 F8 00 04 08 " + h + " " + h + " " + h + " " + h);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OffsetBytes,
    ::testing::Values(OffsetCase{"12.7", "00 7F"}, OffsetCase{"-12.8", "FF 80"},
                      OffsetCase{"-0.5", "FF FB"}, OffsetCase{"0.25", "00 02"},
                      OffsetCase{"0.75", "00 08"}, OffsetCase{"-0.25", "FF FE"},
                      OffsetCase{"100", "03 E8"}, OffsetCase{"0", "00 00"},
                      OffsetCase{"-0", "00 00"}, OffsetCase{"-3276.8", "80 00"},
                      OffsetCase{"3276.7", "7F FF"}, OffsetCase{"3276.74", "7F FF"},
                      OffsetCase{"+1.5e1", "00 96"}, OffsetCase{"  .5  ", "00 05"},
                      OffsetCase{"\t1.\t", "00 0A"}, OffsetCase{"1e-400", "00 00"}));

// The position in this list is the list index and the text is the code written. The codes do not
// rise with the index: index 9 is 17, but index 10 drops back to 0B, so the code has to come from
// a table and cannot be calculated from the index.
TEST(SensorWrite, EveryTableEntryWritesItsCode) {
    const std::vector<std::string> codes = {"00", "01", "10", "11", "12", "13",
                                            "14", "15", "16", "17", "0B", "0C"};
    for (int index = 0; index < 12; ++index) {
        ConsoleInputs in;
        in.Slaveaddr = "1";
        in.Array_type_CH1 = index;
        const auto r = Build("Command26", in);
        ASSERT_TRUE(r.IsRequest()) << index;
        EXPECT_EQ(r.frameText, "01 06 00 DC 00 " + codes[index]) << index;
    }
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* button;
    // Changes inputs that are otherwise acceptable, so that the refusal can only come from this
    // change.
    void (*spoil)(ConsoleInputs&);
    const char* message;
    // Only labels the case in failure output; nothing is compared with it.
    const char* why;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.button << ": " << c.why;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, MessageOnlyNothingToSendOrBlank) {
    const auto& c = GetParam();
    auto in = Filled("1");
    // This has to run before spoil. If the filled inputs were already refused, the refusal
    // expected below would prove nothing about the spoilt field.
    ASSERT_TRUE(Build(c.button, in).IsRequest()) << "the unspoilt inputs must be accepted";
    c.spoil(in);
    const auto r = Build(c.button, in);
    ASSERT_TRUE(r.IsRefusal()) << c.why;
    EXPECT_EQ(r.message, c.message);
    // A refusal must leave the console as it was: were a field blanked or a list cleared here, the
    // user would lose an entry although no request went out.
    EXPECT_TRUE(r.frameText.empty());
    EXPECT_TRUE(r.blankFields.empty());
    EXPECT_TRUE(r.clearLists.empty());
    EXPECT_TRUE(r.changes.empty());
}

constexpr const char* kSelect = "请先选择\r\n";
// A refused number names its field and the range the module takes.
constexpr const char* kValueCh1 = "请先输入正确的数据值\r\nCH1 偏移: -12.8 到 12.7\r\n";
constexpr const char* kValueCh2 = "请先输入正确的数据值\r\nCH2 偏移: -12.8 到 12.7\r\n";
constexpr const char* kValueCh3 = "请先输入正确的数据值\r\nCH3 偏移: -12.8 到 12.7\r\n";
constexpr const char* kValueCh4 = "请先输入正确的数据值\r\nCH4 偏移: -12.8 到 12.7\r\n";
constexpr const char* kValueAddress = "请先输入正确的数据值\r\n站地址: 1 到 247\r\n";
constexpr const char* kStation = "地址须为 0 到 247 的整数\r\n";

// The range is checked on the rounded value, not on the text. 65535.5 is a tie that goes to 65536
// and is refused, and 3276.75 times ten is 32767.5, which goes to 32768 and is refused too. For
// Command19 one bad offset refuses the whole write, and the message names that channel. Names are
// numbered because buttons repeat.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusals,
    ::testing::Values(
        RefusalCase{"Command6", [](ConsoleInputs& i) { i.bt = -1; }, kSelect, "no baud rate"},
        RefusalCase{"Command64", [](ConsoleInputs& i) { i.usart_stop = -1; }, kSelect,
                    "no stop bits"},
        RefusalCase{"Command60", [](ConsoleInputs& i) { i.usart_PS = -1; }, kSelect, "no parity"},
        RefusalCase{"Command26", [](ConsoleInputs& i) { i.Array_type_CH1 = -1; }, kSelect,
                    "no sensor"},
        // a missing selection is reported before a bad station address
        RefusalCase{"Command6",
                    [](ConsoleInputs& i) {
                        i.bt = -1;
                        i.Slaveaddr = "x";
                    },
                    kSelect, "no selection and bad station"},
        // and a bad value before it, so each message names its own field
        RefusalCase{"Command3",
                    [](ConsoleInputs& i) {
                        i.just1 = "abc";
                        i.Slaveaddr = "300";
                    },
                    kValueCh1, "bad offset and bad station"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = ""; }, kValueAddress,
                    "empty address"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = " "; }, kValueAddress,
                    "address blanked by a read"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = "0x10"; }, kValueAddress,
                    "hexadecimal address"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = "65536"; }, kValueAddress,
                    "address above 65535"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = "65535.5"; }, kValueAddress,
                    "address rounds to 65536"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = "-1"; }, kValueAddress,
                    "negative address"},
        RefusalCase{"Command21", [](ConsoleInputs& i) { i.fhGPRSaddr = "1e400"; }, kValueAddress,
                    "address beyond a double"},
        RefusalCase{"Command3", [](ConsoleInputs& i) { i.just1 = " "; }, kValueCh1,
                    "offset blanked by a read"},
        RefusalCase{"Command13", [](ConsoleInputs& i) { i.just2 = "1,5"; }, kValueCh2,
                    "decimal comma"},
        RefusalCase{"Command15", [](ConsoleInputs& i) { i.just3 = "abc"; }, kValueCh3, "letters"},
        RefusalCase{"Command17", [](ConsoleInputs& i) { i.just4 = "3276.8"; }, kValueCh4,
                    "offset times ten is 32768"},
        RefusalCase{"Command17", [](ConsoleInputs& i) { i.just4 = "-3276.9"; }, kValueCh4,
                    "offset times ten below -32768"},
        RefusalCase{"Command3", [](ConsoleInputs& i) { i.just1 = "3276.75"; }, kValueCh1,
                    "tie rounds up to 32768"},
        RefusalCase{"Command3", [](ConsoleInputs& i) { i.just1 = "-1e400"; }, kValueCh1,
                    "offset beyond a double"},
        RefusalCase{"Command19", [](ConsoleInputs& i) { i.just3 = ""; }, kValueCh3,
                    "one offset empty"},
        RefusalCase{"Command19", [](ConsoleInputs& i) { i.just4 = "5000"; }, kValueCh4,
                    "one offset out of range"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A station address that is neither 0 nor a module's (1 to 247) refuses every request.
class BadStation : public ::testing::TestWithParam<const char*> {};

// Filled makes the lists and numbers valid, so the station text is the only possible reason for a
// refusal.
TEST_P(BadStation, RefusesEveryRequestButNotTheLocalChanges) {
    const auto in = Filled(GetParam());
    for (const auto& button : kAllButtons) {
        SCOPED_TRACE(button);
        const auto r = Build(button, in);
        // These two buttons only change fields in the console and need no station. The loop must
        // skip the refusal checks for them, which would otherwise fail.
        if (button == "Command24" || button == "Command56") {
            EXPECT_TRUE(r.IsLocalChange());
            continue;
        }
        ASSERT_TRUE(r.IsRefusal());
        EXPECT_EQ(r.message, kStation);
        EXPECT_TRUE(r.frameText.empty());
        EXPECT_TRUE(r.blankFields.empty());
        EXPECT_TRUE(r.clearLists.empty());
    }
}

// The station takes whole numbers only, so "1.0" and "1e2" are refused although IsNumber accepts
// such notations elsewhere. Cut to one byte, 256 would turn into station 0 and -1 into 255. The
// two longest texts do not fit 32 bits and must be refused as well, not wrapped into the range.
INSTANTIATE_TEST_SUITE_P(Texts, BadStation,
                         ::testing::Values("248", "255", "256", "-1", "300", "1.5", "", " ", "abc", "1e2", "1.0",
                                           "0x10", "+", "1 2", "99999999999999999999",
                                           "-2147483649", "٣"));

// Spaces and tabs around the number, a plus sign and leading zeros are accepted. The last text is
// longer than any 32-bit number but its value is 247, so the limit applies to the value and not to
// the number of digits. "-0" is station 0, while "-1" is refused.
TEST(Station, WholeNumberNotations) {
    for (const auto& [text, sa] :
         std::vector<std::pair<std::string, std::string>>{{"0", "00"},
                                                          {"247", "F7"},
                                                          {"+7", "07"},
                                                          {"007", "07"},
                                                          {" 12\t", "0C"},
                                                          {"-0", "00"},
                                                          {"00000000000000000000247", "F7"}}) {
        ConsoleInputs in;
        in.Slaveaddr = text;
        // A read is used because it ignores the lists and numbers, which are left unset here.
        const auto r = Build("Command7", in);
        ASSERT_TRUE(r.IsRequest()) << '"' << text << '"';
        EXPECT_EQ(r.frameText, sa + " 03 00 1F 00 01") << '"' << text << '"';
    }
}

// ---------------------------------------------------------------- local changes

TEST(LocalChanges, OffsetResetAndSensorResetSendNothing) {
    // Inputs that every request would refuse: a local change does not care.
    ConsoleInputs in;
    in.Slaveaddr = "";
    in.just1 = "abc";

    const auto offsets = Build("Command24", in);
    ASSERT_TRUE(offsets.IsLocalChange());
    // The offset fields receive the text "0", whereas the sensor list further down receives the
    // integer 0, a list index. A FieldChange can carry either kind.
    EXPECT_EQ(offsets.changes, (std::vector<FieldChange>{{Field::just1, std::string("0")},
                                                         {Field::just2, std::string("0")},
                                                         {Field::just3, std::string("0")},
                                                         {Field::just4, std::string("0")}}));
    EXPECT_TRUE(offsets.frameText.empty());
    EXPECT_FALSE(offsets.message);

    const auto sensor = Build("Command56", in);
    ASSERT_TRUE(sensor.IsLocalChange());
    EXPECT_EQ(sensor.changes, (std::vector<FieldChange>{{Field::Array_type_CH1, 0}}));
    EXPECT_TRUE(sensor.frameText.empty());
    EXPECT_FALSE(sensor.message);
}

// ---------------------------------------------------------------- all buttons

TEST(AllButtons, EveryFrameTextConvertsAndStartsWithTheStation) {
    for (const char* station : {"0", "1", "247"}) {
        const auto in = Filled(station);
        int requests = 0;
        for (const auto& button : kAllButtons) {
            SCOPED_TRACE(button + " at " + station);
            const auto r = Build(button, in);
            if (r.IsLocalChange()) continue;
            ASSERT_TRUE(r.IsRequest());
            ++requests;
            const auto bytes = GetByteArrForHexString(r.frameText, " ");
            ASSERT_TRUE(bytes.has_value()) << r.frameText;
            // Converting to bytes and back must give the same text, which rules out lower-case
            // digits, missing leading zeros and doubled spaces in the frame texts.
            EXPECT_EQ(GetHEXString(*bytes), r.frameText) << "canonical text";
            EXPECT_EQ((*bytes)[0], std::stoi(station));
        }
        // The 31 buttons less the two local changes, Command24 and Command56. Adding a button
        // means updating this count.
        EXPECT_EQ(requests, 29);
    }
}

// Each reply is decoded by the one row whose pending code it was sent under;
// every write shares CMD_WRITE, whose replies are not decoded.
TEST(AllButtons, EveryPendingCodeBelongsToOneRow) {
    std::set<std::int32_t> codes;
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(std::string(row.button));
        // The comparison is by address, so the lookup has to return the table's own row, and a
        // button name listed twice would fail for its second row.
        EXPECT_EQ(FindCommand(row.button), &row);
        if (row.pendingCmd == CMD_WRITE) {
            // Several rows share this code, so a lookup by it has no single answer and must give
            // null.
            EXPECT_EQ(CommandOfPending(row.pendingCmd), nullptr);
            continue;
        }
        // insert reports false when the code is already in the set, which catches two rows
        // claiming the same reply.
        EXPECT_TRUE(codes.insert(row.pendingCmd).second);
        EXPECT_EQ(CommandOfPending(row.pendingCmd), &row);
    }
    EXPECT_EQ(codes.size(), 18u);  // seventeen reads and the reset
    EXPECT_EQ(CommandOfPending(CMD_NONE), nullptr);
    EXPECT_EQ(CommandOfPending(1), nullptr);
}

// Names must match exactly: a different case or a trailing space is enough to miss. The result is
// an empty optional, which is distinct from a refusal, since there is no message to show.
TEST(AllButtons, UnknownNamesGiveNothingToDo) {
    const auto in = Filled("1");
    for (const char* name : {"", "Command1", "command8", "Command8 ", "Command999", "CH1"}) {
        EXPECT_FALSE(BuildRequest(name, in).has_value()) << '"' << name << '"';
    }
}

// ---------------------------------------------------------------- helpers

TEST(HexByte, LowEightBitsInTwoUpperCaseDigits) {
    // Higher bits are dropped and negatives are taken as two's complement: 300 is 0x12C and gives
    // 2C, and -257 ends in the byte FF.
    const std::vector<std::pair<long long, const char*>> cases = {
        {0, "00"},    {5, "05"},    {0x0B, "0B"},    {0xAB, "AB"},         {255, "FF"},
        {256, "00"},  {300, "2C"},  {-1, "FF"},      {-5, "FB"},           {-128, "80"},
        {-256, "00"}, {-257, "FF"}, {0x12345, "45"}, {-2147483648LL, "00"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(HexByte(n), text) << n;
}

TEST(SensorTable, IndexAndCodeMapBothWaysWithDefaultsOutside) {
    for (std::uint8_t i = 0; i < kSensorTable.size(); ++i) {
        // 0xEE is not a sensor code and 99 is not a list index, so a conversion that left its
        // output untouched would fail the comparison. The round trip also requires distinct codes,
        // since a repeated one could lead back to only one of its indexes.
        std::uint8_t code = 0xEE;
        ListIndex_to_type(i, code);
        std::int16_t back = 99;
        type_to_ListIndex(code, back);
        EXPECT_EQ(back, i);
    }
    std::int16_t index = 0;
    type_to_ListIndex(0x17, index);
    EXPECT_EQ(index, 9);
    type_to_ListIndex(0x0B, index);
    EXPECT_EQ(index, 10);
    for (std::uint8_t unknown : {0x02, 0x0A, 0x0D, 0x0F, 0x18, 0xFF}) {
        // Reset on each pass so that the -1 must come from this call and not from the one before.
        index = 0;
        type_to_ListIndex(unknown, index);
        EXPECT_EQ(index, -1) << int(unknown);
    }
    for (std::uint8_t outside : {12, 13, 200, 255}) {
        std::uint8_t code = 0xEE;
        ListIndex_to_type(outside, code);
        // An index past the twelve entries gives code 0, which is also the code of index 0. The
        // result alone does not show that the index was bad, so a caller has to check the range
        // first.
        EXPECT_EQ(code, 0) << int(outside);
    }
}

// -1, meaning no selection, passes through unchanged, so a missing selection can still be detected
// afterwards. Since 5 maps to itself, applying the rule twice does no harm.
TEST(BaudListRule, OnlyIndexEightMoves) {
    for (int i = -1; i < 12; ++i) EXPECT_EQ(ApplyBaudListRule(i), i == 8 ? 5 : i) << i;
    EXPECT_EQ(ApplyBaudListRule(ApplyBaudListRule(8)), 5);
}

// Spaces and tabs around a number are ignored, but a newline is not. A digit is needed before any
// exponent and another after the "e", and only ASCII digits count, so the full-width one is
// refused.
TEST(NumberTest, DecimalNotationsOnly) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"0", true},      {"-12.5", true}, {"+3", true},     {" 7 ", true},  {"\t7", true},
        {".5", true},     {"5.", true},    {"1e3", true},    {"1E-3", true}, {"-2.5e+2", true},
        {"", false},      {" ", false},    {".", false},     {"-", false},   {"e5", false},
        {"1e", false},    {"1e+", false},  {"1.2.3", false}, {"1,5", false}, {"0x1F", false},
        {"1 000", false}, {"inf", false},  {"nan", false},   {"--1", false}, {"+-1", false},
        {"1e5.0", false}, {"１", false},   {"12a", false},   {"$5", false},  {"1\n", false}};
    for (const auto& [text, ok] : cases) EXPECT_EQ(IsNumber(text), ok) << '"' << text << '"';

    EXPECT_DOUBLE_EQ(ParseNumber(" -2.5e+2 ").value(), -250.0);
    EXPECT_DOUBLE_EQ(ParseNumber(".5").value(), 0.5);
    // A well-formed number too large for a double parses to infinity instead of failing, so
    // callers need their own range check. This is how "1e400" as an address comes to be refused.
    EXPECT_EQ(ParseNumber("1e999").value(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseNumber("-1e999").value(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseNumber("0.0001e-400").value(), 0.0);
    EXPECT_FALSE(ParseNumber("abc").has_value());
}

// The last value is 2^52 + 1. Doubles of that size have no fraction, and adding 0.5 before taking
// the floor would give 2^52 + 2, so the rounding cannot be done that way. The sign of zero does
// not matter here, because 0 and -0 compare equal.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},
        {-0.5, 0},  {-1.5, -2}, {-2.5, -2},
        {2.4, 2},   {2.6, 3},   {-2.6, -3},
        {12.5, 12}, {13.5, 14}, {65535.5, 65536},
        {0.0, 0.0}, {-7.0, -7}, {4503599627370497.0, 4503599627370497.0}};
    for (const auto& [x, r] : cases) EXPECT_EQ(RoundHalfEven(x), r) << x;
}

}  // namespace
}  // namespace tk52
