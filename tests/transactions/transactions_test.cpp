#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tk52/core/Client.h"
#include "tk52/loop/Signal.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Replies.h"
#include "tk52/protocol/Requests.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/serial/Global.h"
#include "tk52/test/Box.h"
#include "tk52/test/FakeSerialLibrary.h"

namespace tk52 {
namespace {

// Bytes of a frame text, with or without the CRC appended.
ByteArray Bytes(const std::string& text) {
    auto b = GetByteArrForHexString(text, " ");
    EXPECT_TRUE(b.has_value()) << text;
    return b.value_or(ByteArray{});
}
ByteArray WithCrc(const std::string& text) {
    auto b = BuildFrame(text);
    EXPECT_TRUE(b.has_value()) << text;
    return b.value_or(ByteArray{});
}

// The console's share of the wiring: the transactions on the engine's
// client, over a scripted serial library (port 1 at 9600 bit/s) in virtual
// time; the monitor lines are collected.
struct Console {
    Console() {
        InitLineTables();
        lib.AddPort(1);
        lib.NotifyThrough(&loop);
        lib.sio_open(1);
        lib.sio_ioctl(1, BaudToCode(9600), 3);
        lib.onWrite = [this](std::int32_t, const ByteArray& bytes) {
            sent.push_back(bytes);
            if (onSend) onSend(bytes);
        };
        client.Attach(1, 9600);
        tx.AllowMonitor = true;
        fields.SetText(Field::Slaveaddr, "1");
    }

    // At `rate` from now on.
    void SetRate(std::int32_t rate) {
        client.Detach();
        lib.sio_ioctl(1, BaudToCode(rate), 3);
        client.Attach(1, rate);
    }
    // Bytes arrive `delayMs` from now.
    void Arrive(ByteArray bytes, std::uint64_t delayMs = 0) {
        loop.Schedule(delayMs, [this, b = std::move(bytes)] { lib.Deliver(1, b); });
    }
    // A reply to the last request arrives (CRC appended) and everything runs out.
    void Answer(const std::string& text) {
        Arrive(WithCrc(text));
        loop.Advance(2000);
    }
    std::vector<std::string> Received() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("接收: ", 0) == 0) out.push_back(l);
        return out;
    }

    VirtualEventLoop loop;
    FakeSerialLibrary lib;
    Client client{loop, lib};
    DisplayRecord fields;
    std::vector<std::string> lines;
    // What the transactions say: the monitor lines and the boxes, in Chinese.
    struct Sink : MessageSink {
        std::vector<std::string>& lines;
        std::vector<test::Box> boxes;
        std::function<void(const test::Box&)> onBox;
        explicit Sink(std::vector<std::string>& l) : lines(l) {}
        void Monitor(const Message& m) override { lines.push_back(test::ChineseText(m)); }
        void Show(const Message& m) override {
            boxes.push_back(test::BoxOf(m));
            if (onBox) onBox(boxes.back());
        }
    };
    Sink said{lines};
    Transactions tx{loop, client, fields, &said};
    std::vector<ByteArray> sent;
    std::function<void(const ByteArray&)> onSend;
};

// ------------------------------------------------------------ value forms

TEST(ValueForms, ByteToIntegerIsSigned16Bit) {
    struct Row {
        std::uint8_t a, b;
        float v;
    };
    for (const Row& r : {Row{0x00, 0x00, 0}, Row{0x00, 0xFD, 253}, Row{0x7F, 0xFF, 32767},
                         Row{0x80, 0x00, -32768}, Row{0xF8, 0x00, -2048}, Row{0xFF, 0xFF, -1}}) {
        float out = 12345;
        byte_to_Integer(out, r.a, r.b);
        EXPECT_EQ(out, r.v) << int(r.a) << " " << int(r.b);
    }
}

TEST(ValueForms, TenthsAreShownAsShortestDecimal) {
    struct Row {
        std::uint8_t hi, lo;
        const char* temp;
        const char* offset;
    };
    for (const Row& r : {
             Row{0x00, 0xFD, "25.3", "25.3"},      // 253
             Row{0x00, 0xFA, "25", "25"},          // 250
             Row{0xFF, 0xCD, "-5.1", "-5.1"},      // -51
             Row{0x00, 0x05, "0.5", "0.5"},        // 5
             Row{0xFF, 0xFB, "-0.5", "-0.5"},      // -5
             Row{0x00, 0x00, "0", "0"},            // 0
             Row{0x7F, 0xFF, "3276.7", "3276.7"},  // 32767
             Row{0x80, 0x00, "-3276.8", "-3276.8"},
             Row{0x27, 0x10, "1000", "1000"},  // 10000
             Row{0x00, 0x01, "0.1", "0.1"},
             Row{0xF8, 0x00, "错误", "-204.8"},  // the module's error value
             Row{0xF8, 0x01, "-204.7", "-204.7"},
         }) {
        EXPECT_EQ(TemperatureText(r.hi, r.lo), r.temp) << int(r.hi) << " " << int(r.lo);
        EXPECT_EQ(OffsetText(r.hi, r.lo), r.offset) << int(r.hi) << " " << int(r.lo);
    }
    EXPECT_EQ(UnsignedText(0x01, 0x02), "258");
    EXPECT_EQ(UnsignedText(0xFF, 0xFF), "65535");
    EXPECT_EQ(UnsignedText(0x00, 0x00), "0");
}

// ------------------------------------------------------------ decode table

using Value = std::variant<std::string, int>;  // a text, or a selected index
struct Expect {
    Field field;
    Value value;
};
struct DecodeCase {
    const char* name;
    const char* button;
    std::vector<std::pair<Field, Value>> before;  // set before the click
    const char* reply;                            // without its CRC
    std::vector<Expect> after;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, ReplyIsShownAndLogged) {
    const DecodeCase& c = GetParam();
    Console con;
    for (const auto& [f, v] : c.before) {
        if (const auto* s = std::get_if<std::string>(&v))
            con.fields.SetText(f, *s);
        else
            con.fields.SetListIndex(f, std::get<int>(v));
    }
    con.tx.RunCommand(c.button);
    ASSERT_EQ(con.sent.size(), 1u);
    con.Answer(c.reply);
    for (const Expect& e : c.after) {
        SCOPED_TRACE(std::string(FieldName(e.field)));
        if (const auto* s = std::get_if<std::string>(&e.value))
            EXPECT_EQ(con.fields.Text(e.field), *s);
        else
            EXPECT_EQ(con.fields.ListIndex(e.field), std::get<int>(e.value));
    }
    EXPECT_EQ(con.Received(),
              std::vector<std::string>{"接收: \r\n" + GetHEXString(WithCrc(c.reply))});
    EXPECT_TRUE(con.said.boxes.empty());
}

const std::string kS = " ";
INSTANTIATE_TEST_SUITE_P(
    EveryCode, DecodeTable,
    ::testing::Values(
        DecodeCase{"ch1", "Command8", {}, "01 03 02 00 FD", {{Field::CH1, "25.3"}}},
        DecodeCase{"ch1_error", "Command8", {}, "01 03 02 F8 00", {{Field::CH1, "错误"}}},
        DecodeCase{"ch1_whole", "Command8", {}, "01 03 02 00 FA", {{Field::CH1, "25"}}},
        DecodeCase{"ch2", "Command9", {}, "01 03 02 FF CD", {{Field::CH2, "-5.1"}}},
        DecodeCase{"ch3", "Command10", {}, "01 03 02 00 05", {{Field::CH3, "0.5"}}},
        DecodeCase{"ch4", "Command11", {}, "01 03 02 80 00", {{Field::CH4, "-3276.8"}}},
        DecodeCase{"temps",
                   "Command12",
                   {},
                   "01 03 08 00 FD FF FB F8 00 7F FF",
                   {{Field::CH1, "25.3"},
                    {Field::CH2, "-0.5"},
                    {Field::CH3, "错误"},
                    {Field::CH4, "3276.7"}}},
        DecodeCase{"module_temp", "Command25", {}, "01 03 02 F8 00", {{Field::NtcTemp, "错误"}}},
        DecodeCase{"module_temp_value",
                   "Command25",
                   {{Field::NtcTemp, "old"}},
                   "01 03 02 01 2C",
                   {{Field::NtcTemp, "30"}}},
        DecodeCase{"offset1", "Command2", {}, "01 03 02 00 7F", {{Field::just1, "12.7"}}},
        DecodeCase{"offset2", "Command14", {}, "01 03 02 FF 80", {{Field::just2, "-12.8"}}},
        DecodeCase{"offset3", "Command16", {}, "01 03 02 F8 00", {{Field::just3, "-204.8"}}},
        DecodeCase{"offset4", "Command18", {}, "01 03 02 00 00", {{Field::just4, "0"}}},
        DecodeCase{"offsets_have_no_error_value",
                   "Command22",
                   {},
                   "01 03 08 F8 00 00 0A FF F6 00 02",
                   {{Field::just1, "-204.8"},
                    {Field::just2, "1"},
                    {Field::just3, "-1"},
                    {Field::just4, "0.2"}}},
        DecodeCase{"address", "Command20", {}, "01 03 02 01 02", {{Field::fhGPRSaddr, "258"}}},
        DecodeCase{"id", "Command36", {}, "01 03 02 FF FF", {{Field::random_ID, "65535"}}},
        DecodeCase{"baud", "Command7", {}, "01 03 02 00 0B", {{Field::bt, 11}}},
        DecodeCase{"baud_high_byte_ignored", "Command7", {}, "01 03 02 07 02", {{Field::bt, 2}}},
        DecodeCase{"baud_43000_shows_9600", "Command7", {}, "01 03 02 00 08", {{Field::bt, 5}}},
        // The read clears the list, as the others' do; a code it does not hold leaves it so.
        DecodeCase{"baud_out_of_range_leaves_no_selection",
                   "Command7",
                   {{Field::bt, 3}},
                   "01 03 02 00 0C",
                   {{Field::bt, -1}}},
        DecodeCase{"stopbits",
                   "Command65",
                   {{Field::usart_stop, 0}},
                   "01 03 02 00 02",
                   {{Field::usart_stop, 2}}},
        DecodeCase{"stopbits_out_of_range",
                   "Command65",
                   {{Field::usart_stop, 1}},
                   "01 03 02 00 03",
                   {{Field::usart_stop, -1}}},
        DecodeCase{"parity", "Command28", {}, "01 03 02 00 01", {{Field::usart_PS, 1}}},
        DecodeCase{"parity_out_of_range",
                   "Command28",
                   {{Field::usart_PS, 2}},
                   "01 03 02 00 FF",
                   {{Field::usart_PS, -1}}},
        DecodeCase{"sensor",
                   "Command27",
                   {},
                   "01 03 02 00 17",
                   {{Field::Array_type_CH1, 9}, {Field::Array_type_CH1, "PT100+N"}}},
        DecodeCase{"sensor_unknown_code",
                   "Command27",
                   {{Field::Array_type_CH1, 3}},
                   "01 03 02 00 0D",
                   {{Field::Array_type_CH1, -1}, {Field::Array_type_CH1, kS}}},
        DecodeCase{"write_changes_nothing",
                   "Command3",
                   {{Field::just1, "1.5"}},
                   "01 06 02 F8 00 0F",
                   {{Field::just1, "1.5"}, {Field::CH1, ""}}},
        DecodeCase{"restart_changes_nothing",
                   "Command59",
                   {{Field::CH1, "20"}},
                   "01 06 00 25 55 AA",
                   {{Field::CH1, "20"}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ sending

TEST(Sending, ReadGoesOutWithItsCrcAndIsLogged) {
    Console con;
    con.fields.SetText(Field::CH1, "20");
    con.tx.RunCommand("Command8");
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    EXPECT_EQ(con.tx.PendingCmd(), CMD_READ_CH1);
    ASSERT_EQ(con.sent.size(), 1u);
    EXPECT_EQ(GetHEXString(con.sent[0]), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(con.lines, std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02"});

    con.Answer("01 03 02 00 FD");
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(con.lines, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                                   "接收: \r\n01 03 02 00 FD 79 C5"}));
}

// Every request button with the same inputs (station 1, address 258, baud
// 115200, stop bits 2.0, parity ODD, sensor PT100+K, offsets 0): the fields
// it blanks, the code it leaves pending, and its frame, sent once with its
// CRC and logged as it went out.
TEST(Sending, EveryRequestButtonSendsItsFrame) {
    struct Case {
        const char* button;
        const char* frame;  // without the CRC
        std::int32_t pending;
        std::vector<Field> blanked;  // text fields showing " "
        std::vector<Field> cleared;  // lists without a selection
    };
    const std::vector<Field> temps = {Field::CH1, Field::CH2, Field::CH3, Field::CH4};
    const std::vector<Field> offsets = {Field::just1, Field::just2, Field::just3, Field::just4};
    const std::vector<Case> cases = {
        {"Command8", "01 03 00 28 00 01", CMD_READ_CH1, {Field::CH1}, {}},
        {"Command9", "01 03 00 29 00 01", CMD_READ_CH2, {Field::CH2}, {}},
        {"Command10", "01 03 00 2A 00 01", CMD_READ_CH3, {Field::CH3}, {}},
        {"Command11", "01 03 00 2B 00 01", CMD_READ_CH4, {Field::CH4}, {}},
        {"Command12", "01 03 00 28 00 04", CMD_READ_TEMPS, temps, {}},
        {"Command2", "01 03 02 F8 00 01", CMD_READ_OFFSET_CH1, {Field::just1}, {}},
        {"Command14", "01 03 02 F9 00 01", CMD_READ_OFFSET_CH2, {Field::just2}, {}},
        {"Command16", "01 03 02 FA 00 01", CMD_READ_OFFSET_CH3, {Field::just3}, {}},
        {"Command18", "01 03 02 FB 00 01", CMD_READ_OFFSET_CH4, {Field::just4}, {}},
        {"Command22", "01 03 02 F8 00 04", CMD_READ_OFFSETS, offsets, {}},
        {"Command27", "01 03 00 DC 00 01", CMD_READ_SENSOR, {}, {Field::Array_type_CH1}},
        {"Command20", "01 03 00 1E 00 01", CMD_READ_ADDR, {Field::fhGPRSaddr}, {}},
        {"Command7", "01 03 00 1F 00 01", CMD_READ_BAUD, {}, {}},
        {"Command65", "01 03 00 22 00 01", CMD_READ_STOPBITS, {}, {Field::usart_stop}},
        {"Command28", "01 03 00 23 00 01", CMD_READ_PARITY, {}, {Field::usart_PS}},
        {"Command25", "01 03 00 20 00 01", CMD_READ_MODULE_TEMP, {}, {}},
        {"Command36", "01 03 00 21 00 01", CMD_READ_ID, {Field::random_ID}, {}},
        {"Command6", "01 06 00 1F 00 0B", CMD_WRITE, {}, {}},
        {"Command64", "01 06 00 22 00 02", CMD_WRITE, {}, {}},
        {"Command60", "01 06 00 23 00 01", CMD_WRITE, {}, {}},
        {"Command26", "01 06 00 DC 00 10", CMD_WRITE, {}, {}},
        {"Command21", "01 06 00 1E 01 02", CMD_WRITE, {}, {}},
        {"Command3", "01 06 02 F8 00 00", CMD_WRITE, {}, {}},
        {"Command13", "01 06 02 F9 00 00", CMD_WRITE, {}, {}},
        {"Command15", "01 06 02 FA 00 00", CMD_WRITE, {}, {}},
        {"Command17", "01 06 02 FB 00 00", CMD_WRITE, {}, {}},
        {"Command19", "01 10 02 F8 00 04 08 00 00 00 00 00 00 00 00", CMD_WRITE, {}, {}},
        {"Command59", "01 06 00 25 55 AA", CMD_WRITE, {}, {}},
        {"Command61", "01 06 01 09 A5 5A", CMD_RESET_COMM, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Console con;
        con.fields.SetText(Field::fhGPRSaddr, "258");
        con.fields.SetListIndex(Field::bt, 11);
        con.fields.SetListIndex(Field::usart_stop, 2);
        con.fields.SetListIndex(Field::usart_PS, 1);
        con.fields.SetListIndex(Field::Array_type_CH1, 2);
        for (Field f : {Field::CH1, Field::CH2, Field::CH3, Field::CH4, Field::random_ID})
            con.fields.SetText(f, "9");

        con.tx.RunCommand(c.button);
        EXPECT_EQ(con.tx.PendingCmd(), c.pending);
        for (Field f : c.blanked) EXPECT_EQ(con.fields.Text(f), " ") << FieldName(f);
        for (Field f : c.cleared) EXPECT_EQ(con.fields.ListIndex(f), -1) << FieldName(f);
        const ByteArray frame = WithCrc(c.frame);
        ASSERT_EQ(con.sent.size(), 1u);
        EXPECT_EQ(con.sent[0], frame);
        EXPECT_EQ(con.lines, std::vector<std::string>{"发送: \r\n" + GetHEXString(frame)});
        EXPECT_TRUE(con.said.boxes.empty());
    }
}

TEST(Sending, AFailedWriteIsSaidAfterTheFrame) {
    Console con;
    con.lib.SetResult(FakeSerialLibrary::Op::Write, 3, 1);  // 3 of the 8 bytes went out
    con.tx.RunCommand("Command8");
    EXPECT_EQ(con.lines, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                                   "发送失败: 写超时, 只发出 3/8 字节"}));
    EXPECT_TRUE(con.said.boxes.empty());
}

TEST(Sending, ClosedPortBlanksSetsCodeAndSaysSo) {
    Console con;
    con.client.Detach();  // the port is closed
    con.fields.SetText(Field::CH1, "20");
    con.tx.RunCommand("Command8");
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    EXPECT_EQ(con.tx.PendingCmd(), CMD_READ_CH1);
    EXPECT_TRUE(con.sent.empty());
    EXPECT_TRUE(con.lines.empty());
    ASSERT_EQ(con.said.boxes.size(), 1u);
    EXPECT_EQ(con.said.boxes[0].text, "串口未打开!");
    EXPECT_EQ(con.said.boxes[0].title, "");
    EXPECT_TRUE(con.said.boxes[0].information);

    // Opened later, a frame that comes in answers no request: shown, not decoded.
    con.client.Attach(1, 9600);
    con.Answer("01 03 02 00 FA");
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    EXPECT_EQ(con.lines, (std::vector<std::string>{"接收: \r\n01 03 02 00 FA 38 07",
                                                   "应答与请求不符, 未显示"}));
}

TEST(Sending, RefusalShowsItsMessageAndDoesNothingElse) {
    struct Row {
        const char* button;
        std::pair<Field, std::string> text;  // set first
        const char* message;
    };
    for (const Row& r : {
             Row{"Command6", {Field::CH1, ""}, "请先选择\r\n"},
             Row{"Command64", {Field::CH1, ""}, "请先选择\r\n"},
             Row{"Command60", {Field::CH1, ""}, "请先选择\r\n"},
             Row{"Command26", {Field::CH1, ""}, "请先选择\r\n"},
             // A refused number names its field and the range the module takes.
             Row{"Command21", {Field::fhGPRSaddr, " "}, "请先输入正确的数据值\r\n站地址: 1 到 247\r\n"},
             Row{"Command3", {Field::just1, "abc"}, "请先输入正确的数据值\r\nCH1 偏移: -12.8 到 12.7\r\n"},
             Row{"Command19", {Field::just3, ""}, "请先输入正确的数据值\r\nCH3 偏移: -12.8 到 12.7\r\n"},
         }) {
        SCOPED_TRACE(r.button);
        Console con;
        con.tx.SetPendingCmd(CMD_READ_ID);
        con.fields.SetText(r.text.first, r.text.second);
        con.tx.RunCommand(r.button);
        ASSERT_EQ(con.said.boxes.size(), 1u);
        EXPECT_EQ(con.said.boxes[0].text, r.message);
        EXPECT_EQ(con.said.boxes[0].title, "");
        EXPECT_FALSE(con.said.boxes[0].information);
        EXPECT_TRUE(con.sent.empty());
        EXPECT_TRUE(con.lines.empty());
        EXPECT_EQ(con.tx.PendingCmd(), CMD_READ_ID);
        EXPECT_EQ(con.fields.Text(r.text.first), r.text.second);
    }
}

TEST(Sending, LocalChangesSendNothing) {
    Console con;
    con.tx.SetPendingCmd(CMD_READ_ID);
    for (Field f : {Field::just1, Field::just2, Field::just3, Field::just4})
        con.fields.SetText(f, "5.5");
    con.tx.RunCommand("Command24");
    for (Field f : {Field::just1, Field::just2, Field::just3, Field::just4})
        EXPECT_EQ(con.fields.Text(f), "0");
    con.tx.RunCommand("Command56");
    EXPECT_EQ(con.fields.ListIndex(Field::Array_type_CH1), 0);
    EXPECT_EQ(con.fields.Text(Field::Array_type_CH1), "PT100(三线)");
    EXPECT_TRUE(con.sent.empty());
    EXPECT_TRUE(con.said.boxes.empty());
    EXPECT_EQ(con.tx.PendingCmd(), CMD_READ_ID);
}

// A misspelt button name is an error of the caller, not a click that does nothing.
TEST(Sending, UnknownButtonIsAnErrorAndSendsNothing) {
    Console con;
    EXPECT_THROW(con.tx.RunCommand("Command99"), std::invalid_argument);
    EXPECT_THROW(con.tx.RunCommand("command8"), std::invalid_argument);
    EXPECT_TRUE(con.sent.empty());
    EXPECT_TRUE(con.said.boxes.empty());
    EXPECT_EQ(con.tx.PendingCmd(), CMD_WRITE);
}

TEST(Sending, NothingIsLoggedWithoutAllowMonitor) {
    Console con;
    con.tx.AllowMonitor = false;
    con.tx.RunCommand("Command8");
    con.Answer("01 03 02 00 FD");
    EXPECT_EQ(con.sent.size(), 1u);
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    EXPECT_TRUE(con.lines.empty());
}

TEST(Sending, FirstCodeIsWrite) {
    Console con;
    EXPECT_EQ(con.tx.PendingCmd(), CMD_WRITE);
    con.Arrive(WithCrc("01 03 02 00 FD"));
    con.loop.Advance(1000);
    EXPECT_EQ(con.fields.Text(Field::CH1), "");
    EXPECT_EQ(con.Received().size(), 1u);  // only shown
}

// ------------------------------------------------------------ reset echo

TEST(ResetEcho, MatchingEchoSaysSoBeforeTheLogLine) {
    Console con;
    std::size_t linesWhileOpen = 99;
    con.said.onBox = [&](const test::Box&) {
        linesWhileOpen = con.lines.size();
    };
    con.tx.RunCommand("Command61");
    EXPECT_EQ(con.tx.PendingCmd(), CMD_RESET_COMM);
    ASSERT_EQ(con.sent.size(), 1u);
    con.Arrive(con.sent[0]);  // the module echoes the write
    con.loop.Advance(1000);
    ASSERT_EQ(con.said.boxes.size(), 1u);
    EXPECT_EQ(con.said.boxes[0].text, "复位成功");
    EXPECT_EQ(con.said.boxes[0].title, "");
    EXPECT_FALSE(con.said.boxes[0].information);
    EXPECT_EQ(linesWhileOpen, 1u);  // only "发送" so far: the reply is logged after the box
    EXPECT_EQ(con.Received().size(), 1u);
}

TEST(ResetEcho, OtherValueShowsNothingButIsLogged) {
    for (const std::string reply : {"01 06 01 09 A5 5B", "01 06 01 09 5A A5"}) {
        SCOPED_TRACE(reply);
        Console con;
        con.tx.RunCommand("Command61");
        con.Answer(reply);
        EXPECT_TRUE(con.said.boxes.empty());
        EXPECT_EQ(con.Received().size(), 1u);
        // an echo of another value does not answer the write
        EXPECT_EQ(con.lines.size(), 3u);
        EXPECT_EQ(con.lines.back(), "应答与请求不符, 未显示");
    }
}

// ------------------------------------------------------------ reply kinds

// Every field's text and selected index, to see which ones a reply changed.
using Snapshot = std::vector<std::pair<std::string, int>>;
Snapshot Snap(const DisplayFields& d) {
    Snapshot s;
    for (int i = 0; i <= static_cast<int>(Field::Array_type_CH1); ++i)
        s.emplace_back(d.Text(static_cast<Field>(i)), d.ListIndex(static_cast<Field>(i)));
    return s;
}
std::vector<std::string> ChangedFields(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) out.emplace_back(FieldName(static_cast<Field>(i)));
    return out;
}

// A decode family: one of its commands, the module's proper answer to it and
// what that answer shows.
struct Family {
    const char* name;
    const char* button;
    const char* proper;         // without its CRC
    std::vector<Expect> shown;  // the fields the proper answer fills
    const char* message;        // the message box it shows, or nullptr
    // The read that shows what the module holds when it refuses the write
    // (without its CRC), or nullptr.
    const char* readBack = nullptr;
};

const std::vector<Family>& Families() {
    static const std::vector<Family> kFamilies = {
        {"temperature", "Command8", "01 03 02 00 FD", {{Field::CH1, "25.3"}}, nullptr},
        {"temperatures",
         "Command12",
         "01 03 08 00 FD FF FB F8 00 7F FF",
         {{Field::CH1, "25.3"}, {Field::CH2, "-0.5"}, {Field::CH3, "错误"}, {Field::CH4, "3276.7"}},
         nullptr},
        {"offsets",
         "Command22",
         "01 03 08 F8 00 00 0A FF F6 00 02",
         {{Field::just1, "-204.8"},
          {Field::just2, "1"},
          {Field::just3, "-1"},
          {Field::just4, "0.2"}},
         nullptr},
        {"unsigned", "Command36", "01 03 02 3A 7C", {{Field::random_ID, "14972"}}, nullptr},
        {"index", "Command65", "01 03 02 00 02", {{Field::usart_stop, 2}}, nullptr},
        {"sensor",
         "Command27",
         "01 03 02 00 17",
         {{Field::Array_type_CH1, 9}, {Field::Array_type_CH1, "PT100+N"}},
         nullptr},
        {"reset_echo", "Command61", "01 06 01 09 A5 5A", {}, "复位成功"},
        {"write", "Command3", "01 06 02 F8 00 00", {}, nullptr, "01 03 02 F8 00 01"},
    };
    return kFamilies;
}

enum class ReplyKind {
    Proper,
    Exception,
    ExceptionOfAnotherFunction,
    WrongFunction,
    OtherStation,
    Short,
    Long,
    WrongCount,
    BadCrc
};

struct KindCase {
    std::size_t family;
    ReplyKind kind;
    std::uint8_t code = 0;  // of an exception
};

// The reply of `kind`, made from the family's proper answer, CRC included.
ByteArray ReplyOf(const Family& f, const KindCase& k) {
    ByteArray p = Bytes(f.proper);
    const bool read = p[1] == 0x03;
    switch (k.kind) {
        case ReplyKind::Proper:
            break;
        case ReplyKind::Exception:
            p = {p[0], static_cast<std::uint8_t>(p[1] | 0x80), k.code};
            break;
        case ReplyKind::ExceptionOfAnotherFunction:
            p = {p[0], static_cast<std::uint8_t>((read ? 0x06 : 0x03) | 0x80), 0x02};
            break;
        case ReplyKind::OtherStation:
            p[0] = 0x09;
            break;
        case ReplyKind::WrongFunction:
            p[1] = read ? 0x04 : 0x10;
            break;
        case ReplyKind::Short:
            p.pop_back();
            break;
        case ReplyKind::Long:
            p.push_back(0x00);
            break;
        case ReplyKind::WrongCount:  // a consistent frame of two more bytes than asked for
            p[2] = static_cast<std::uint8_t>(p[2] + 2);
            p.insert(p.end(), {0x00, 0x01});
            break;
        case ReplyKind::BadCrc: {
            ByteArray b = WithCrc(GetHEXString(p));
            b.back() ^= 0x01;
            return b;
        }
    }
    return WithCrc(GetHEXString(p));
}

std::string KindName(const KindCase& k) {
    switch (k.kind) {
        case ReplyKind::Proper:
            return "proper";
        case ReplyKind::Exception:
            return "exception_" + std::to_string(k.code);
        case ReplyKind::ExceptionOfAnotherFunction:
            return "exception_of_another_function";
        case ReplyKind::OtherStation:
            return "other_station";
        case ReplyKind::WrongFunction:
            return "wrong_function";
        case ReplyKind::Short:
            return "short";
        case ReplyKind::Long:
            return "long";
        case ReplyKind::WrongCount:
            return "wrong_byte_count";
        case ReplyKind::BadCrc:
            return "bad_crc";
    }
    return "?";
}

// The line that follows "接收: " for a reply that is not shown.
std::string VerdictOf(const KindCase& k) {
    switch (k.kind) {
        case ReplyKind::Proper:
            return "";
        case ReplyKind::Exception:
            switch (k.code) {
                case 1:
                    return "模块返回异常 01: 功能码非法";
                case 2:
                    return "模块返回异常 02: 寄存器地址非法";
                case 3:
                    return "模块返回异常 03: 数据值非法";
                case 4:
                    return "模块返回异常 04: 设备故障";
                default:
                    return "模块返回异常 0B";
            }
        case ReplyKind::BadCrc:
            return "校验错误, 已丢弃";
        case ReplyKind::OtherStation:
            return "应答来自站 9, 不是所问的站, 未显示";
        default:
            return "应答与请求不符, 未显示";
    }
}

std::vector<KindCase> AllKindCases() {
    std::vector<KindCase> out;
    for (std::size_t f = 0; f < Families().size(); ++f) {
        const bool read = Bytes(Families()[f].proper)[1] == 0x03;
        out.push_back({f, ReplyKind::Proper});
        for (std::uint8_t code : {1, 2, 3, 4, 0x0B}) out.push_back({f, ReplyKind::Exception, code});
        for (ReplyKind k : {ReplyKind::ExceptionOfAnotherFunction, ReplyKind::WrongFunction,
                            ReplyKind::OtherStation, ReplyKind::Short, ReplyKind::Long,
                            ReplyKind::WrongCount, ReplyKind::BadCrc})
            if (read || k != ReplyKind::WrongCount) out.push_back({f, k});  // a write has no count
    }
    return out;
}

void PrintTo(const KindCase& k, std::ostream* os) {
    *os << Families()[k.family].name << " " << KindName(k);
}

class ReplyKinds : public ::testing::TestWithParam<KindCase> {};

// Only a proper answer changes fields (those of its decode) or shows a
// message; every reply is logged, and one that is not shown is followed by
// the line that says what it was.
TEST_P(ReplyKinds, OnlyTheProperAnswerIsShown) {
    const KindCase& k = GetParam();
    const Family& f = Families()[k.family];
    Console con;
    con.tx.RunCommand(f.button);
    ASSERT_EQ(con.sent.size(), 1u);
    const Snapshot blanked = Snap(con.fields);
    const ByteArray reply = ReplyOf(f, k);
    con.Arrive(reply);
    con.loop.Advance(2000);

    std::vector<std::string> lines = {"发送: \r\n" + GetHEXString(con.sent[0]),
                                      "接收: \r\n" + GetHEXString(reply)};
    if (k.kind == ReplyKind::Proper) {
        std::vector<std::string> expectChanged;
        for (const Expect& e : f.shown) {
            SCOPED_TRACE(std::string(FieldName(e.field)));
            if (const auto* s = std::get_if<std::string>(&e.value))
                EXPECT_EQ(con.fields.Text(e.field), *s);
            else
                EXPECT_EQ(con.fields.ListIndex(e.field), std::get<int>(e.value));
            if (expectChanged.empty() || expectChanged.back() != FieldName(e.field))
                expectChanged.emplace_back(FieldName(e.field));
        }
        EXPECT_EQ(ChangedFields(blanked, Snap(con.fields)), expectChanged);
        ASSERT_EQ(con.said.boxes.size(), f.message ? 1u : 0u);
        if (f.message) {
            EXPECT_EQ(con.said.boxes[0].text, f.message);
        }
    } else if (k.kind == ReplyKind::Exception && f.readBack) {
        // A refused write is read back: the field waits blank for the answer.
        EXPECT_EQ(ChangedFields(blanked, Snap(con.fields)), std::vector<std::string>{"just1"});
        EXPECT_TRUE(con.said.boxes.empty());
        lines.push_back(VerdictOf(k));
        lines.push_back("发送: \r\n" + GetHEXString(WithCrc(f.readBack)));
        lines.push_back("无应答 (超时)");
    } else {
        EXPECT_EQ(ChangedFields(blanked, Snap(con.fields)), std::vector<std::string>{});
        EXPECT_TRUE(con.said.boxes.empty());
        lines.push_back(VerdictOf(k));
    }
    EXPECT_EQ(con.lines, lines);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, ReplyKinds, ::testing::ValuesIn(AllKindCases()),
                         [](const ::testing::TestParamInfo<KindCase>& i) {
                             return std::string(Families()[i.param.family].name) + "_" +
                                    KindName(i.param);
                         });

TEST(BadReplies, FewerThanTwoBytesAreDroppedWithoutAWord) {
    Console con;
    con.tx.RunCommand("Command8");
    con.Arrive(Bytes("01"));
    con.loop.Advance(500);
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    EXPECT_EQ(con.lib.Pending(1), 0u);  // taken and gone
    EXPECT_EQ(con.lines.size(), 1u);    // "发送: " alone
}

// A reply that answers another request of the same shape is decoded: a
// reply does not name its register, only its function, count and length.
TEST(BadReplies, SameShapeAnswerIsDecoded) {
    Console con;
    con.tx.RunCommand("Command9");  // CH2, one register
    con.Answer("01 03 02 00 FA");
    EXPECT_EQ(con.fields.Text(Field::CH2), "25");
}

// A frame before any request answers nothing: shown with what it was, and
// no field changes.
TEST(BadReplies, FrameBeforeAnyRequestIsOnlyShown) {
    for (const ByteArray& frame : {WithCrc("01 83 02"), WithCrc("01 04 02 00 FD")}) {
        Console con;
        const Snapshot before = Snap(con.fields);
        con.Arrive(frame);
        con.loop.Advance(1000);
        EXPECT_EQ(con.lines, (std::vector<std::string>{"接收: \r\n" + GetHEXString(frame),
                                                       "应答与请求不符, 未显示"}));
        EXPECT_EQ(Snap(con.fields), before);
    }
}

// Lines that say what went wrong are written even with AllowMonitor off,
// which silences only the frames.
TEST(BadReplies, VerdictIsWrittenWithoutAllowMonitor) {
    Console con;
    con.tx.AllowMonitor = false;
    con.tx.RunCommand("Command8");
    con.Answer("01 83 03");
    EXPECT_EQ(con.lines, std::vector<std::string>{"模块返回异常 03: 数据值非法"});
}

// ------------------------------------------------------------ one transaction at a time

// A module on the fake line: answers every request 20 ms after it was
// written, through `reply` (a frame text without CRC; "" for no answer).
struct AnsweringConsole : Console {
    explicit AnsweringConsole(std::function<std::string(const ByteArray&)> reply) {
        onSend = [this, reply](const ByteArray& request) {
            const std::string text = reply(request);
            if (!text.empty()) Arrive(WithCrc(text), kModuleMs);
        };
        ended = tx.Ended.connect([this](TransactionResult& r) { results.push_back(r); });
    }
    // From the write to the decode: the whole answer is in then.
    static constexpr std::uint64_t kModuleMs = 20;
    // The quiet the client leaves the line after an answer: 3.5 characters.
    static constexpr std::uint64_t kQuietMs = 5;

    std::vector<TransactionResult> results;
    Connection ended;
};

// The channel reads answered with 25.3, 25.4, ... in the order they came.
std::function<std::string(const ByteArray&)> CountingModule() {
    auto n = std::make_shared<int>(253);
    return [n](const ByteArray&) {
        const int v = (*n)++;
        return "01 03 02 " + HexByte(v >> 8) + " " + HexByte(v & 0xFF);
    };
}

TEST(OneAtATime, SecondClickWaitsAndBothRepliesAreShownInOrder) {
    // A double click and slower ones: each reply is decoded before the next request goes out.
    for (const std::uint64_t gap : {1u, 10u, 19u}) {
        SCOPED_TRACE(gap);
        AnsweringConsole con(CountingModule());
        con.tx.RunCommand("Command8");
        con.loop.Advance(gap);
        con.tx.RunCommand("Command8");
        EXPECT_TRUE(con.tx.HasWaiting());
        con.loop.Advance(AnsweringConsole::kModuleMs - gap - 1);
        EXPECT_EQ(con.fields.Text(Field::CH1), " ");  // still waiting for the first reply
        con.loop.Advance(1);
        EXPECT_EQ(con.fields.Text(Field::CH1), " ");  // decoded, and blanked for the next
        EXPECT_EQ(con.sent.size(), 1u);               // which waits for a quiet line ...
        con.loop.Advance(AnsweringConsole::kQuietMs);
        EXPECT_EQ(con.sent.size(), 2u);  // ... and goes out then
        con.loop.Advance(3000);
        EXPECT_EQ(con.fields.Text(Field::CH1), "25.4");
        const std::string read = "发送: \r\n01 03 00 28 00 01 04 02";
        EXPECT_EQ(con.lines, (std::vector<std::string>{read, "接收: \r\n01 03 02 00 FD 79 C5", read,
                                                       "接收: \r\n01 03 02 00 FE 39 C4"}));
        ASSERT_EQ(con.results.size(), 2u);
        for (const auto& r : con.results) {
            EXPECT_EQ(r.kind, TransactionResult::Kind::Answered);
            EXPECT_EQ(r.pendingCmd, CMD_READ_CH1);
        }
        EXPECT_FALSE(con.tx.Busy());
    }
}

TEST(OneAtATime, ThirdClickReplacesTheWaitingOne) {
    AnsweringConsole con(CountingModule());
    con.fields.SetText(Field::CH2, "20");
    con.tx.RunCommand("Command8");  // CH1: sent
    con.loop.Advance(5);
    con.tx.RunCommand("Command9");  // CH2: waits
    con.loop.Advance(5);
    con.tx.RunCommand("Command10");  // CH3: waits in its place
    con.loop.Advance(3000);
    ASSERT_EQ(con.sent.size(), 2u);
    EXPECT_EQ(con.sent[0], WithCrc("01 03 00 28 00 01"));
    EXPECT_EQ(con.sent[1], WithCrc("01 03 00 2A 00 01"));
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(con.fields.Text(Field::CH2), "20");  // never sent, never blanked
    EXPECT_EQ(con.fields.Text(Field::CH3), "25.4");
    ASSERT_EQ(con.lines.size(), 4u);
    EXPECT_EQ(con.lines[2], "发送: \r\n" + GetHEXString(WithCrc("01 03 00 2A 00 01")));
}

TEST(OneAtATime, RefusalsLocalChangesAndAClosedPortAreNotHeldBack) {
    AnsweringConsole con(CountingModule());
    con.tx.RunCommand("Command8");
    ASSERT_TRUE(con.tx.Busy());
    con.fields.SetText(Field::fhGPRSaddr, " ");
    con.tx.RunCommand("Command21");  // no address to write
    ASSERT_EQ(con.said.boxes.size(), 1u);
    EXPECT_EQ(con.said.boxes[0].text, "请先输入正确的数据值\r\n站地址: 1 到 247\r\n");
    con.fields.SetText(Field::just1, "5");
    con.tx.RunCommand("Command24");  // offsets back to 0, here and now
    EXPECT_EQ(con.fields.Text(Field::just1), "0");
    EXPECT_FALSE(con.tx.HasWaiting());
    con.client.Detach();  // the port closes
    con.tx.RunCommand("Command9");
    ASSERT_EQ(con.said.boxes.size(), 2u);
    EXPECT_EQ(con.said.boxes[1].text, "串口未打开!");
    EXPECT_FALSE(con.tx.HasWaiting());
}

TEST(OneAtATime, NoAnswerIsSaidOnceWhenTheReplyTimeRunsOut) {
    AnsweringConsole con([](const ByteArray&) { return std::string(); });
    con.tx.RunCommand("Command8");
    const std::uint32_t replyMs = Client::DefaultTimeoutMs(9600, 8, 7);
    ASSERT_EQ(replyMs, 986u);  // about a second at 9600 bit/s
    con.loop.Advance(replyMs - 1);
    EXPECT_EQ(con.lines.size(), 1u);
    EXPECT_TRUE(con.tx.Busy());
    con.loop.Advance(1);
    EXPECT_EQ(con.lines.back(), "无应答 (超时)");
    con.loop.Advance(10000);
    EXPECT_EQ(con.lines.size(), 2u);  // once
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    ASSERT_EQ(con.results.size(), 1u);
    EXPECT_EQ(con.results[0].kind, TransactionResult::Kind::NoReply);
    EXPECT_FALSE(con.tx.Busy());
    EXPECT_TRUE(con.said.boxes.empty());
}

// A lone byte of noise while a request waits does not end it: the module's
// answer after it is shown, and without one the request ends in
// "无应答 (超时)" instead of waiting for ever.
TEST(OneAtATime, ALoneByteWhileWaitingLeavesTheRequestWaiting) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        AnsweringConsole con([](const ByteArray&) { return std::string(); });
        con.tx.RunCommand("Command8");
        con.Arrive({0x55}, 10);
        con.loop.Advance(10 + Client::kSilenceMs + 300);
        EXPECT_EQ(con.lines.size(), 1u);  // "发送: " alone
        EXPECT_TRUE(con.tx.Busy());
        if (answers) con.Arrive(WithCrc("01 03 02 00 FD"));
        con.loop.Advance(5000);
        EXPECT_FALSE(con.tx.Busy());
        ASSERT_EQ(con.results.size(), 1u);
        EXPECT_EQ(con.results[0].kind, answers ? TransactionResult::Kind::Answered
                                               : TransactionResult::Kind::NoReply);
        EXPECT_EQ(con.fields.Text(Field::CH1), answers ? "25.3" : " ");
        if (!answers) {
            EXPECT_EQ(con.lines.back(), "无应答 (超时)");
        }
    }
}

// The reply time of a four-register read, as it runs in virtual time.
TEST(OneAtATime, ReplyTimeFollowsThePortsRate) {
    for (const auto& [rate, ms] :
         {std::pair<std::int32_t, std::uint64_t>{300, 2490}, {9600, 1000}, {115200, 956}}) {
        SCOPED_TRACE(rate);
        AnsweringConsole con([](const ByteArray&) { return std::string(); });
        con.SetRate(rate);
        con.tx.RunCommand("Command12");
        con.loop.Advance(ms - 1);
        EXPECT_EQ(con.lines.size(), 1u);
        con.loop.Advance(1);
        EXPECT_EQ(con.lines.back(), "无应答 (超时)");
    }
}

TEST(OneAtATime, WaitingCommandGoesOutWhenTheFirstGetsNoAnswer) {
    // Station 1 is silent to the first read only.
    auto first = std::make_shared<bool>(true);
    AnsweringConsole con([first](const ByteArray&) {
        return std::exchange(*first, false) ? std::string() : std::string("01 03 02 00 FA");
    });
    con.tx.RunCommand("Command8");
    con.loop.Advance(10);
    con.tx.RunCommand("Command9");
    con.loop.Advance(5000);
    EXPECT_EQ(con.lines,
              (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02", "无应答 (超时)",
                                        "发送: \r\n01 03 00 29 00 01 55 C2",
                                        "接收: \r\n01 03 02 00 FA 38 07"}));
    EXPECT_EQ(con.fields.Text(Field::CH1), " ");
    EXPECT_EQ(con.fields.Text(Field::CH2), "25");
}

TEST(OneAtATime, AFailedWriteEndsTheTransactionAtOnce) {
    AnsweringConsole con(CountingModule());
    con.lib.SetResult(FakeSerialLibrary::Op::Write, sio::kErrRefused, 1);
    con.tx.RunCommand("Command8");
    EXPECT_FALSE(con.tx.Busy());
    ASSERT_EQ(con.results.size(), 1u);
    EXPECT_EQ(con.results[0].kind, TransactionResult::Kind::SendFailed);
    EXPECT_EQ(con.lines.back(), "发送失败: 系统拒绝写入");
    con.lib.ClearResults();
    con.loop.Advance(1000);  // the module did answer what got out
    con.tx.RunCommand("Command9");
    EXPECT_EQ(con.sent.size(), 2u);  // not held back
    con.loop.Advance(10000);
    EXPECT_EQ(std::count(con.lines.begin(), con.lines.end(), "无应答 (超时)"), 0);
}

TEST(OneAtATime, AbandonDropsTheWaitingCommandWithoutAWord) {
    AnsweringConsole con([](const ByteArray&) { return std::string(); });
    con.tx.RunCommand("Command8");
    con.tx.RunCommand("Command9");
    con.tx.SetPendingCmd(CMD_NONE);  // a search begins
    EXPECT_FALSE(con.tx.Busy());
    EXPECT_FALSE(con.tx.HasWaiting());
    con.loop.Advance(10000);
    EXPECT_EQ(con.lines.size(), 1u);
    ASSERT_EQ(con.results.size(), 1u);
    EXPECT_EQ(con.results[0].kind, TransactionResult::Kind::Abandoned);
}

// The next command can be given from the end of the one before: a reading
// that repeats itself until told to stop.
TEST(OneAtATime, AListenerOfEndedGivesTheNextCommand) {
    AnsweringConsole con(CountingModule());
    int rounds = 3;
    Connection next = con.tx.Ended.connect([&](TransactionResult&) {
        if (--rounds > 0) con.tx.RunCommand("Command8");
    });
    con.tx.RunCommand("Command8");
    con.loop.Advance(10000);
    EXPECT_EQ(con.sent.size(), 3u);
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.5");
    EXPECT_EQ(con.results.size(), 3u);
}

TEST(OneAtATime, ExceptionAnswerEndsTheTransaction) {
    AnsweringConsole con([](const ByteArray&) { return std::string("01 83 02"); });
    con.tx.RunCommand("Command8");
    con.tx.RunCommand("Command9");
    con.loop.Advance(5000);
    EXPECT_EQ(con.sent.size(), 2u);
    ASSERT_EQ(con.results.size(), 2u);
    EXPECT_EQ(con.results[0].kind, TransactionResult::Kind::Exception);
    EXPECT_EQ(con.results[0].exceptionCode, 2);
    EXPECT_EQ(con.results[1].pendingCmd, CMD_READ_CH2);
}

// ------------------------------------------------------------ what answers nothing

// A frame after the answer answers nothing: shown for what it is, never
// decoded as though it were.
TEST(Unanswered, LaterFrameIsNotDecodedAgain) {
    Console con;
    con.tx.RunCommand("Command8");
    con.Answer("01 03 02 00 FD");
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    con.Answer("01 03 02 00 FA");
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(con.lines.back(), "应答与请求不符, 未显示");
    EXPECT_EQ(con.Received().size(), 2u);
}

TEST(Unanswered, FrameWhileASearchRunsIsDroppedWithoutAWord) {
    Console con;
    con.tx.SetPendingCmd(CMD_NONE);  // as a search does
    con.Arrive(WithCrc("00 03 0A 00 01 00 02 00 03 00 04 00 05"));
    con.loop.Advance(1000);
    EXPECT_TRUE(con.lines.empty());
    EXPECT_EQ(con.lib.Pending(1), 0u);

    // The next request's own reply is read whole.
    con.tx.RunCommand("Command8");
    con.Answer("01 03 02 00 FD");
    EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(con.lines, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                                   "接收: \r\n01 03 02 00 FD 79 C5"}));
}

// Line noise just before a request: it is dropped as the request goes out
// (or, once the line has been silent, as bytes that answer nothing) and
// never joins the reply.
TEST(Unanswered, StrayBytesJustBeforeARequestDoNotSpoilItsReply) {
    struct Row {
        std::uint64_t before;
        const char* verdict;
    };
    for (const Row& r : {Row{10, "发送前收到的多余数据, 已丢弃"},
                         Row{Client::kSilenceMs + 100, "校验错误, 已丢弃"}}) {
        SCOPED_TRACE(r.before);
        AnsweringConsole con(CountingModule());
        con.Arrive({0x55, 0xFF}, 0);
        con.loop.Advance(r.before);
        con.tx.RunCommand("Command8");
        con.loop.Advance(3000);
        EXPECT_EQ(con.fields.Text(Field::CH1), "25.3");
        ASSERT_EQ(con.lines.size(), 4u);
        EXPECT_EQ(con.lines[0], "接收: \r\n55 FF");
        EXPECT_EQ(con.lines[1], r.verdict);
        EXPECT_EQ(con.lines[3], "接收: \r\n01 03 02 00 FD 79 C5");
        ASSERT_EQ(con.results.size(), 1u);
        EXPECT_EQ(con.results[0].kind, TransactionResult::Kind::Answered);
    }
}

// The decoded values go with the end of the transaction, for continuous
// reading and the trend: numbers, an open sensor as such.
TEST(Unanswered, AnAnsweredReadCarriesItsValues) {
    AnsweringConsole con([](const ByteArray&) { return std::string("01 03 08 00 FD FF FB F8 00 7F FF"); });
    con.tx.RunCommand("Command12");
    con.loop.Advance(1000);
    ASSERT_EQ(con.results.size(), 1u);
    std::vector<std::pair<Field, std::int32_t>> got;
    for (const FieldValue& v : con.results[0].values)
        got.emplace_back(v.field, v.state == FieldValue::State::SensorOpen ? 9999 : v.number);
    EXPECT_EQ(got, (std::vector<std::pair<Field, std::int32_t>>{
                       {Field::CH1, 253}, {Field::CH2, -5}, {Field::CH3, 9999}, {Field::CH4, 32767}}));
}

}  // namespace
}  // namespace tk52
