/*
 * Pins the codec's text and checksum helpers: hex text to bytes and back, the CRC over a counted
 * prefix, frames built from text, and comma-separated integers. The parsers are held to all or
 * nothing, so one bad piece gives an empty result instead of the values before it. The CRC cases
 * carry over to the frame cases: the 84 18 computed for 00 03 00 00 00 05 is the tail that
 * BuildFrame must append and CheckCRC must accept.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tk52/protocol/Codec.h"

namespace tk52 {
namespace {

// bytes is compared only when ok is true; refused texts leave it empty.
struct ParseCase {
    const char* text;
    bool ok;
    ByteArray bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ParseCase's namespace; it
// makes a failing case show its text.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HexTextParse, ConvertsWholeTextOrNothing) {
    const auto& c = GetParam();
    const auto got = GetByteArrForHexString(c.text, " ");
    // A mismatch ends the case here, so the dereference below runs only when a value is present.
    ASSERT_EQ(got.has_value(), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_EQ(*got, c.bytes);
    }
}

// A token's value decides, not its length: 0000000fe is FE, while 100 is 256 and does not fit a
// byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexTextParse,
    ::testing::Values(ParseCase{" 01 03 ", true, {0x01, 0x03}},
                      ParseCase{"1 a 0FF dc", true, {0x01, 0x0A, 0xFF, 0xDC}},
                      ParseCase{"00 03 00 00 00 05", true, {0, 3, 0, 0, 0, 5}},
                      ParseCase{"0000000fe", true, {0xFE}},
                      ParseCase{"01  03", false, {}},   // empty token between two spaces
                      ParseCase{"100", false, {}},      // above 255
                      ParseCase{"01 FFFF", false, {}},  // no partial result
                      ParseCase{"-1", false, {}},       // sign
                      ParseCase{"0x10", false, {}},     // prefix
                      ParseCase{"01\t03", false, {}},   // only spaces are trimmed or split
                      ParseCase{"\t01", false, {}}, ParseCase{"01 03\r\n", false, {}},
                      ParseCase{"g1", false, {}}, ParseCase{"", false, {}},
                      ParseCase{"   ", false, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        // Test names cannot hold spaces or punctuation, so the index stands in for the text;
        // inserting a case renumbers those after it.
        return "case" + std::to_string(info.index);
    });

TEST(HexTextParse, SplitsAtTheWholeDelimiter) {
    EXPECT_EQ(GetByteArrForHexString("01,,02", ",,"), (ByteArray{0x01, 0x02}));
    // A single comma is not the delimiter here, so 01,02 stays one token and is no hex number.
    EXPECT_FALSE(GetByteArrForHexString("01,02", ",,"));
    EXPECT_FALSE(GetByteArrForHexString("01,02,", ","));  // trailing empty token
}

TEST(HexText, CanonicalFormRoundTrips) {
    EXPECT_EQ(GetHEXString({0x0A}), "0A");
    EXPECT_EQ(GetHEXString({}), "");
    EXPECT_EQ(GetHEXString({0x00, 0xff, 0x7c}), "00 FF 7C");
    // These texts must already be in canonical form, because the output is compared with the
    // input: 1 a would come back as 01 0A.
    for (const char* text : {"00 03 00 00 00 05", "01 03 02 00 FD 79 C5", "FF"}) {
        EXPECT_EQ(GetHEXString(*GetByteArrForHexString(text, " ")), text);
    }
}

ByteArray ascii(const std::string& s) {
    return ByteArray(s.begin(), s.end());
}

// lo goes first on the wire: the check value 4B37 is lo 37, hi 4B.
struct CrcCase {
    const char* name;
    ByteArray data;
    std::uint8_t lo, hi;
};

// Expected values: the catalogued CRC-16/MODBUS check value, and frames
// computed independently (reference table-driven implementation) and on the
// wire in the module's documentation.
TEST(Crc16Modbus, MatchesCataloguedValues) {
    const std::vector<CrcCase> cases = {
        {"check 123456789", ascii("123456789"), 0x37, 0x4B},
        {"00 03 00 00 00 05", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, 0x84, 0x18},
        {"01 03 00 28 00 01", {0x01, 0x03, 0x00, 0x28, 0x00, 0x01}, 0x04, 0x02},
        {"01 03 02 00 FD", {0x01, 0x03, 0x02, 0x00, 0xFD}, 0x79, 0xC5},
        {"single 00", {0x00}, 0xBF, 0x40},
    };
    for (const auto& c : cases) {
        std::uint8_t lo = 0, hi = 0;
        GetCRC(c.data, static_cast<std::int16_t>(c.data.size()), lo, hi);
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
    }
}

TEST(Crc16Modbus, CoversOnlyTheCountedBytes) {
    const ByteArray frame{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    std::uint8_t lo = 0, hi = 0;
    GetCRC(frame, 6, lo, hi);
    EXPECT_EQ(lo, 0x84);
    EXPECT_EQ(hi, 0x18);
    // A count of zero or less covers no bytes and gives the CRC's start value FFFF, replacing the
    // 84 18 left by the call above.
    for (std::int16_t n : {0, -1, -32768}) {
        GetCRC(frame, n, lo, hi);
        EXPECT_EQ(lo, 0xFF);
        EXPECT_EQ(hi, 0xFF);
    }
}

TEST(Crc16Modbus, CheckAcceptsOnlyAWholeFrame) {
    const ByteArray probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    EXPECT_TRUE(CheckCRC(probe, 8));
    ByteArray swapped = probe;
    std::swap(swapped[6], swapped[7]);
    EXPECT_FALSE(CheckCRC(swapped, 8));
    // FF FF is the CRC of no data, yet a frame without a data byte is refused.
    EXPECT_FALSE(CheckCRC({0xFF, 0xFF}, 2));
    EXPECT_FALSE(CheckCRC({0x00, 0xBF, 0x40}, 2));
    EXPECT_TRUE(CheckCRC({0x00, 0xBF, 0x40}, 3));  // one data byte and its CRC
    EXPECT_FALSE(CheckCRC(probe, 9));              // never reads past the array
    ByteArray trailing = probe;
    trailing.push_back(0x55);
    EXPECT_TRUE(CheckCRC(trailing, 8));   // bytes past Nums are ignored
    // At 9 the last two bytes, 18 55, are taken as the CRC of the seven before them.
    EXPECT_FALSE(CheckCRC(trailing, 9));  // the caller's full length decides
}

TEST(Frames, BuildFrameAppendsCrcLowByteFirst) {
    EXPECT_EQ(BuildFrame("00 03 00 00 00 05"),
              (ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
    EXPECT_EQ(BuildFrame("01 03 00 28 00 01"),
              (ByteArray{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
    EXPECT_FALSE(BuildFrame("01 03 0x28"));
}

TEST(IntegerList, ReadsTheSearchRates) {
    const auto rates = initArr_Long("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");
    ASSERT_TRUE(rates);
    ASSERT_EQ(rates->size(), 11u);
    EXPECT_EQ(rates->front(), 300);
    EXPECT_EQ((*rates)[8], 56000);
    EXPECT_EQ(rates->back(), 115200);
    // A minus sign is accepted here, unlike in hex text.
    EXPECT_EQ(initArr_Long("-5"), (std::vector<std::int32_t>{-5}));
}

TEST(IntegerList, RefusesAnyBadPiece) {
    // Spaces are not trimmed here either, and 99999999999 is beyond the 32-bit maximum of
    // 2147483647.
    for (const char* text :
         {"", "300,", ",300", "300,,600", "30a", " 300", "300 ", "1.5", "99999999999"}) {
        EXPECT_FALSE(initArr_Long(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tk52
