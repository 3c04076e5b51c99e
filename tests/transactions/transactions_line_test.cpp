// Commands carried by the console core (the port object, both timers and the
// transactions, as the window runs them) to the simulated module and back, in
// virtual time: values, monitor lines, and the time from click to value.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/HostRecord.h"

namespace tk52 {
namespace {

class OverTheLine : public ::testing::Test {
  protected:
    OverTheLine() {
        sim::ModuleConfig c;
        c.drift = false;
        c.channelTenths = {253, 248, 261, 239};
        c.moduleTempTenths = 315;
        c.hardwareId = 0x3A7C;
        module = &line.Attach(3, c);

        core.Load();
        host.SetPanelIndex(PanelList::ComboPort, 0);  // COM3, the only port
        host.SetPanelIndex(PanelList::Combt, 5);      // 9600
        core.OpenPortClick();
        EXPECT_TRUE(core.Port()->PortOpen());
        fields.SetText(Field::Slaveaddr, "1");
    }

    // Clicks `button` and runs until `field` no longer shows the blank (or 2 s).
    // The virtual milliseconds from the click to the value, or -1.
    long Read(const char* button, Field field) {
        const std::uint64_t t0 = loop.Now();
        core.RunCommand(button);
        const bool shown = loop.RunUntil([&] { return fields.Text(field) != " "; }, 2000);
        return shown ? static_cast<long>(loop.Now() - t0) : -1;
    }
    // Clicks `button` and lets the exchange run out.
    void Click(const char* button) {
        core.RunCommand(button);
        loop.Advance(1000);
    }

    VirtualEventLoop loop{1000};
    sim::SimLine line{loop};
    sim::Module* module = nullptr;
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core{loop, line, settings, host};
    DisplayRecord& fields = host.fields;
    std::vector<std::string>& lines = host.lines;
};

TEST_F(OverTheLine, ReadingChannelOneShowsTheValueAndBothFrames) {
    EXPECT_GT(Read("Command8", Field::CH1), 0);
    EXPECT_EQ(fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(lines, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                               "接收: \r\n01 03 02 00 FD 79 C5"}));
}

// The request (8 characters of 10 bits at 9600 bit/s, complete by its
// length), the module's 3 ms and the reply (7 characters): the value shows
// the moment the reply's last byte is in (the line's notice comes at the
// millisecond), whatever the phase. Nothing else may add to it.
TEST_F(OverTheLine, ValueComesAsTheReplyEnds) {
    const double charMs = 10.0 / 9.6;
    const double onTheLine = (8 + 7) * charMs + 3.0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        loop.Advance(7 * i);
        const long ms = Read("Command8", Field::CH1);
        EXPECT_GE(ms, static_cast<long>(onTheLine));
        EXPECT_LE(ms, static_cast<long>(onTheLine) + 2);
        loop.Advance(1000);
    }
}

TEST_F(OverTheLine, EveryReadShowsTheModulesValue) {
    Click("Command12");
    EXPECT_EQ(fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(fields.Text(Field::CH2), "24.8");
    EXPECT_EQ(fields.Text(Field::CH3), "26.1");
    EXPECT_EQ(fields.Text(Field::CH4), "23.9");
    Click("Command25");
    EXPECT_EQ(fields.Text(Field::NtcTemp), "31.5");
    Click("Command36");
    EXPECT_EQ(fields.Text(Field::random_ID), "14972");
    Click("Command20");
    EXPECT_EQ(fields.Text(Field::fhGPRSaddr), "1");
    Click("Command7");
    EXPECT_EQ(fields.ListIndex(Field::bt), 5);
    Click("Command65");
    EXPECT_EQ(fields.ListIndex(Field::usart_stop), 0);
    Click("Command28");
    EXPECT_EQ(fields.ListIndex(Field::usart_PS), 0);
    Click("Command27");
    EXPECT_EQ(fields.Text(Field::Array_type_CH1), "PT100(三线)");
}

TEST_F(OverTheLine, OffsetSetAndReadBack) {
    fields.SetText(Field::just2, "-1.5");
    Click("Command13");
    EXPECT_EQ(module->Offset(1), -15);
    Click("Command14");
    EXPECT_EQ(fields.Text(Field::just2), "-1.5");

    fields.SetText(Field::just1, "1");
    fields.SetText(Field::just2, "2");
    fields.SetText(Field::just3, "3");
    fields.SetText(Field::just4, "-1");
    Click("Command19");
    Click("Command22");
    EXPECT_EQ(fields.Text(Field::just1), "1");
    EXPECT_EQ(fields.Text(Field::just2), "2");
    EXPECT_EQ(fields.Text(Field::just3), "3");
    EXPECT_EQ(fields.Text(Field::just4), "-1");
}

TEST_F(OverTheLine, OpenSensorShowsTheErrorWord) {
    module->SetChannelOpen(2, true);
    Click("Command10");
    EXPECT_EQ(fields.Text(Field::CH3), "错误");
}

TEST_F(OverTheLine, SpoiledCrcIsLoggedAndDroppedAndTheFieldStaysBlank) {
    module->faults.corruptCrc = true;
    Click("Command8");
    EXPECT_EQ(fields.Text(Field::CH1), " ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("接收: \r\n01 03 02 00 FD ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "校验错误, 已丢弃");
}

// The module takes offsets from -12.8 to 12.7 only: it refuses 12.8 and the
// console says so; the offset the module holds is untouched, and the field
// shows it again, read back, instead of the value the module did not take.
TEST_F(OverTheLine, OffsetTheModuleRefusesIsReadBack) {
    // A write the module takes is not read back.
    fields.SetText(Field::just1, "-1.5");
    Click("Command3");
    EXPECT_EQ(module->Offset(0), -15);
    EXPECT_EQ(lines.size(), 2u);
    lines.clear();

    fields.SetText(Field::just1, "12.8");
    Click("Command3");
    EXPECT_EQ(module->Offset(0), -15);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"发送: \r\n01 06 02 F8 00 80 08 23",
                                        "接收: \r\n01 86 03 02 61", "模块返回异常 03: 数据值非法"}));
    EXPECT_EQ(lines[3].rfind("发送: \r\n01 03 02 F8 00 01 ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("接收: \r\n01 03 02 FF F1 ", 0), 0u) << lines[4];
    EXPECT_EQ(fields.Text(Field::just1), "-1.5");
}

TEST_F(OverTheLine, AStationNoModuleHasEndsInNoAnswer) {
    fields.SetText(Field::Slaveaddr, "9");
    core.RunCommand("Command8");
    loop.Advance(5000);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"发送: \r\n09 03 00 28 00 01 05 4A", "无应答 (超时)"}));
    EXPECT_EQ(fields.Text(Field::CH1), " ");
}

// The module temperature and the module's rate go blank as the others do:
// after a read without an answer no old value stands as if fresh.
TEST_F(OverTheLine, AFailedReadLeavesNoOldValue) {
    Click("Command25");
    Click("Command7");
    ASSERT_EQ(fields.Text(Field::NtcTemp), "31.5");
    ASSERT_NE(fields.ListIndex(Field::bt), -1);
    fields.SetText(Field::Slaveaddr, "9");
    for (const char* button : {"Command25", "Command7"}) {
        lines.clear();
        core.RunCommand(button);
        loop.Advance(5000);
        ASSERT_EQ(lines.size(), 2u) << button;
        EXPECT_EQ(lines[1], "无应答 (超时)") << button;
    }
    EXPECT_EQ(fields.Text(Field::NtcTemp), " ");
    EXPECT_EQ(fields.ListIndex(Field::bt), -1);
}

// A double click on a read: the module answers twice and both answers are
// shown, neither lost in the other.
TEST_F(OverTheLine, QuickSecondClickLosesNoReading) {
    for (const std::uint64_t gap : {200u, 280u, 360u}) {
        SCOPED_TRACE(gap);
        lines.clear();
        core.RunCommand("Command8");
        loop.Advance(gap);
        module->SetChannel(0, 250);
        core.RunCommand("Command8");
        loop.Advance(3000);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "接收: \r\n01 03 02 00 FD 79 C5");
        EXPECT_EQ(lines[3], "接收: \r\n01 03 02 00 FA 38 07");
        EXPECT_EQ(fields.Text(Field::CH1), "25");
        module->SetChannel(0, 253);
    }
}

TEST_F(OverTheLine, SensorTypeSetAndReadBack) {
    fields.SetListIndex(Field::Array_type_CH1, 9);  // PT100+N, code 0x17
    Click("Command26");
    EXPECT_EQ(module->SensorCode(), 0x17);
    fields.SetListIndex(Field::Array_type_CH1, 0);
    Click("Command27");
    EXPECT_EQ(fields.ListIndex(Field::Array_type_CH1), 9);
}

}  // namespace
}  // namespace tk52
