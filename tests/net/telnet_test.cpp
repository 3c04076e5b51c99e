// The Telnet of an RFC 2217 port, byte for byte: what the console sends, and
// how it takes a server's bytes apart (ser2net's own greeting among them).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tk52/protocol/Codec.h"
#include "tk52/serial/Telnet.h"

namespace tk52 {
namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(Telnet, WhatTheConsoleSends) {
    TelnetCodec t;
    EXPECT_EQ(GetHEXString(t.Start()), "FF FB 2C FF FB 00 FF FD 00 FF FB 03 FF FD 03");
    const std::vector<std::uint8_t> frame = Hex("010602f8ffff49c3");
    EXPECT_EQ(GetHEXString(TelnetCodec::Escape(frame.data(), frame.size())),
              "01 06 02 F8 FF FF FF FF 49 C3");
    // 19200 and a value holding 255, each in the command's subnegotiation.
    EXPECT_EQ(GetHEXString(TelnetCodec::ComPort(telnet::kSetBaudrate, Hex("00004b00"))),
              "FF FA 2C 01 00 00 4B 00 FF F0");
    EXPECT_EQ(GetHEXString(TelnetCodec::ComPort(telnet::kSetBaudrate, Hex("000025ff"))),
              "FF FA 2C 01 00 00 25 FF FF FF F0");
}

// The server's bytes, whole and one at a time: data with 255 doubled, options
// answered once (only those the console does not want refused), the COM Port
// replies kept by command.
TEST(Telnet, TakesTheServersBytesApartWhereverTheyAreCut) {
    struct Case {
        const char* name;
        std::string in;
        std::string data;
        std::string reply;
        bool refused;
    };
    const Case cases[] = {
        // ser2net's greeting: WILL/DO SGA and BINARY (asked already), WILL
        // ECHO (refused), DONT ECHO (never offered), DO COM-PORT-OPTION.
        {"greeting", "fffb03fffd03fffb01fffe01fffd00fffb00fffd2c", "", "FF FE 01", false},
        // IAC IAC is one 255; IAC DONT 02 is a command, not data.
        {"data with 255", "0103fffffffe02", "01 03 FF", "", false},
        {"unknown options", "fffd18fffb05", "", "FF FC 18 FF FE 05", false},
        {"COM-PORT refused", "fffe2c", "", "FF FC 2C", true},
        {"NOP between data", "01fff102", "01 02", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = Hex(c.in);
        for (const bool oneByOne : {false, true}) {
            TelnetCodec t;
            t.Start();
            std::vector<std::uint8_t> data, reply;
            if (oneByOne)
                for (std::uint8_t b : in) t.Receive(&b, 1, data, reply);
            else
                t.Receive(in.data(), in.size(), data, reply);
            EXPECT_EQ(GetHEXString(data), c.data);
            EXPECT_EQ(GetHEXString(reply), c.reply);
            EXPECT_EQ(t.ComPortRefused(), c.refused);
        }
    }
}

TEST(Telnet, KeepsTheComPortRepliesByCommand) {
    TelnetCodec t;
    std::vector<std::uint8_t> data, reply;
    // 101: the rate 0x000025FF (its 255 doubled), 102: 8 data bits, then data.
    const auto in = Hex("fffa2c65000025fffffff0fffa2c6608fff0aa");
    t.Receive(in.data(), in.size(), data, reply);
    EXPECT_EQ(GetHEXString(t.Answers().at(101)), "00 00 25 FF");
    EXPECT_EQ(GetHEXString(t.Answers().at(102)), "08");
    EXPECT_EQ(t.Answers().count(1), 0u);
    EXPECT_EQ(GetHEXString(data), "AA");
    t.ClearAnswers();
    EXPECT_TRUE(t.Answers().empty());
}

}  // namespace
}  // namespace tk52
