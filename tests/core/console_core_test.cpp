// The console core without a window: the port list with each port's device,
// the saved port and rate in the settings it is given, the command names, and
// the sending commands held back while a device search runs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/search/SearchController.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/test/HostRecord.h"

namespace tk52 {
namespace {

class ConsoleCoreTest : public ::testing::Test {
  protected:
    VirtualEventLoop loop;
    FakeSerialLibrary lib;
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core{loop, lib, settings, host};
};

TEST_F(ConsoleCoreTest, PortListShowsEachPortWithTheDeviceTheLibraryNames) {
    lib.AddPort(2, "/dev/ttyUSB0");
    lib.AddPort(7);
    core.Load();
    EXPECT_EQ(host.ports, (std::vector<PortEntry>{{"COM2", "/dev/ttyUSB0"}, {"COM7", ""}}));
    EXPECT_EQ(host.Selected(PanelList::ComboPort), "COM2");
    EXPECT_EQ(host.Selected(PanelList::Combt), "9600");  // nothing saved: a new module's rate
    EXPECT_EQ(host.PanelIndex(PanelList::StopBit), 0);
    EXPECT_EQ(host.PanelIndex(PanelList::Parity), 0);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ConsoleCoreTest, OpenSavesPortAndRateAsPositionsAndTheNextLoadRestoresThem) {
    lib.AddPort(2);
    lib.AddPort(7);
    core.Load();
    host.SetPanelIndex(PanelList::ComboPort, 1);
    host.SetPanelIndex(PanelList::Combt, 5);
    core.OpenPortClick();
    ASSERT_TRUE(lib.IsOpen(7));
    EXPECT_EQ(lib.BaudCode(7), 12);  // 9600
    EXPECT_EQ(settings.values, (std::map<std::string, std::string>{{"Config/Baudrate", "5"},
                                                                   {"Config/ComPort", "1"}}));
    EXPECT_FALSE(host.Enabled("Combt"));
    EXPECT_FALSE(host.Enabled("cmdOpenPort"));
    EXPECT_TRUE(host.Enabled("cmdClosePort"));
    core.ClosePortClick();
    EXPECT_FALSE(lib.IsOpen(7));
    EXPECT_TRUE(host.Enabled("Combt"));

    test::HostRecord next;
    ConsoleCore again(loop, lib, settings, next);
    again.Load();
    EXPECT_EQ(next.Selected(PanelList::ComboPort), "COM7");
    EXPECT_EQ(next.Selected(PanelList::Combt), "9600");
}

// A settings store that keeps nothing (a read-only file): the port opens all
// the same, and the console says once that the choice will not be kept.
TEST_F(ConsoleCoreTest, ASettingsStoreThatCannotSaveIsSaidOnce) {
    lib.AddPort(2);
    core.Load();
    settings.readOnly = true;
    for (int i = 0; i < 3; ++i) {
        core.OpenPortClick();
        ASSERT_TRUE(lib.IsOpen(2));
        core.ClosePortClick();
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "设置无法保存: 下次启动时不会记住所选的串口和波特率");
    EXPECT_EQ(host.boxes[0].title, "警告");
    EXPECT_TRUE(settings.values.empty());
}

// A port that does not open says so, with its device and the reason; the
// panel is left in Open failed with the line settings free.
TEST_F(ConsoleCoreTest, AFailedOpenSaysWhichPortAndWhy) {
    using Op = FakeSerialLibrary::Op;
    struct Case {
        Op op;
        std::int32_t result;  // of `op`
        const char* device;
        const char* rate;
        const char* text;
    };
    const Case cases[] = {
        {Op::Open, sio::kErrInUse, "/dev/ttyUSB0", "9600",
         "打开串口 COM3 (/dev/ttyUSB0) 失败\r\n串口已被其他程序占用"},
        {Op::Open, sio::kErrNoDevice, "/dev/ttyUSB0", "9600",
         "打开串口 COM3 (/dev/ttyUSB0) 失败\r\n设备不存在"},
        {Op::Open, sio::kErrDenied, "/dev/ttyUSB0", "9600",
         "打开串口 COM3 (/dev/ttyUSB0) 失败\r\n没有访问该设备的权限\r\n请把当前用户加入 dialout 组 "
         "(sudo usermod -aG dialout $USER), 然后重新登录"},
        {Op::Ioctl, sio::kErrRate, "/dev/ttyS0", "115200",
         "打开串口 COM3 (/dev/ttyS0) 失败\r\n串口不支持 115200 波特率"},
        {Op::Open, 0, "", "43000", "打开串口 COM3 失败\r\n本软件不支持43000波特率"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VirtualEventLoop l;
        FakeSerialLibrary f;
        test::HostRecord h;
        ConsoleCore cc{l, f, settings, h};
        f.AddPort(3, c.device);
        f.SetDeviceGroup(3, "dialout");
        cc.Load();
        if (c.result != 0) f.SetResult(c.op, c.result, 3);
        for (int i = 0; i < h.PanelCount(PanelList::Combt); ++i)
            if (h.PanelText(PanelList::Combt, i) == c.rate) h.SetPanelIndex(PanelList::Combt, i);
        ASSERT_EQ(h.Selected(PanelList::Combt), c.rate);
        cc.OpenPortClick();
        ASSERT_EQ(h.boxes.size(), 1u);
        EXPECT_EQ(h.boxes[0].text, c.text);
        EXPECT_EQ(h.boxes[0].title, "警告");
        EXPECT_TRUE(h.boxes[0].information);
        EXPECT_TRUE(h.Enabled("cmdOpenPort"));
        EXPECT_FALSE(h.Enabled("cmdClosePort"));
        EXPECT_TRUE(h.Enabled("Combt"));
        // A successful open says nothing.
        f.ClearResults();
        h.SetPanelIndex(PanelList::Combt, 5);
        cc.OpenPortClick();
        EXPECT_EQ(h.boxes.size(), 1u);
        EXPECT_TRUE(f.IsOpen(3));
    }
}

// Closing the port ends the transaction under way and drops the waiting
// command: nothing times out later and nothing goes out.
TEST_F(ConsoleCoreTest, ClosingThePortAbandonsTheTransaction) {
    lib.AddPort(1);
    core.Load();
    host.SetPanelIndex(PanelList::Combt, 5);
    core.OpenPortClick();
    core.RunCommand("Command8");
    core.RunCommand("Command9");
    ASSERT_TRUE(core.Tx()->HasWaiting());
    core.ClosePortClick();
    loop.Advance(10000);
    EXPECT_EQ(host.lines.size(), 1u);  // the first request alone
    EXPECT_EQ(lib.Count(FakeSerialLibrary::Op::Write), 1u);
    EXPECT_FALSE(core.Tx()->Busy());
}

// A reading that repeats itself, built on the end of each transaction: it
// never has two requests on the line and stops when the port is closed.
TEST_F(ConsoleCoreTest, TheNextCommandCanBeGivenWhenATransactionEnds) {
    std::vector<TransactionResult::Kind> ended;
    Connection repeat = core.TransactionEnded.connect([&](TransactionResult& r) {
        ended.push_back(r.kind);
        if (r.kind == TransactionResult::Kind::Answered && ended.size() < 3)
            core.RunCommand("Command8");
    });
    lib.AddPort(1);
    lib.onWrite = [&](std::int32_t port, const ByteArray&) {
        EXPECT_FALSE(lib.Pending(port));  // the answer before was taken
        loop.Schedule(20, [&, port] { lib.Deliver(port, *BuildFrame("01 03 02 00 FD")); });
    };
    core.Load();
    host.SetPanelIndex(PanelList::Combt, 5);
    core.OpenPortClick();
    core.RunCommand("Command8");
    loop.Advance(5000);
    EXPECT_EQ(ended, std::vector<TransactionResult::Kind>(3, TransactionResult::Kind::Answered));
    EXPECT_EQ(lib.Count(FakeSerialLibrary::Op::Write), 3u);
    EXPECT_EQ(host.fields.Text(Field::CH1), "25.3");

    lib.onWrite = nullptr;
    core.RunCommand("Command9");
    EXPECT_TRUE(core.TransactionBusy());
    core.ClosePortClick();
    EXPECT_EQ(ended.back(), TransactionResult::Kind::Abandoned);
    EXPECT_FALSE(core.TransactionBusy());
}

TEST_F(ConsoleCoreTest, AStoredTextThatIsNoPositionSelectsNothing) {
    lib.AddPort(2);
    settings.values = {{"Config/ComPort", "2"}, {"Config/Baudrate", "five"}};
    core.Load();
    EXPECT_EQ(host.PanelIndex(PanelList::ComboPort), -1);
    EXPECT_EQ(host.PanelIndex(PanelList::Combt), -1);
    core.OpenPortClick();
    EXPECT_FALSE(lib.IsOpen(2));
}

// A misspelt command name is an error, loaded or not; a known one before the
// load or after the unload does nothing.
TEST_F(ConsoleCoreTest, AnUnknownCommandNameThrows) {
    EXPECT_THROW(core.RunCommand("Command99"), std::invalid_argument);
    EXPECT_NO_THROW(core.RunCommand("Command8"));
    lib.AddPort(1);
    core.Load();
    EXPECT_THROW(core.RunCommand("command8"), std::invalid_argument);
    EXPECT_THROW(core.RunCommand("Command1"), std::invalid_argument);  // the search, not a command
    core.Unload();
    lib.ClearCalls();
    EXPECT_NO_THROW(core.RunCommand("Command8"));
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_TRUE(host.boxes.empty());
}

// From the click on Command1 to the end of the search, found or not, every
// button that sends to the module is disabled and a click on one sends
// nothing; the buttons that only change fields on screen stay usable.
TEST_F(ConsoleCoreTest, SendingCommandsWaitWhileASearchRuns) {
    const ByteArray probe = SearchController::ProbeFrame();
    // From station 7, which the console then talks to.
    const ByteArray answer = BuildFrame("07 03 0A 00 34 01 03 3A 7C 00 07 00 07").value();
    struct Case {
        const char* name;
        bool moduleAt38400;
        const char* rateAfter;     // selected when the search has ended
        const char* stationAfter;  // in Slaveaddr
    };
    for (const Case& c : {Case{"hit", true, "38400", "7"}, Case{"miss", false, "9600", "0"}}) {
        SCOPED_TRACE(c.name);
        FakeSerialLibrary line;
        line.AddPort(1);
        line.onWrite = [&](std::int32_t port, const ByteArray& bytes) {
            if (c.moduleAt38400 && bytes == probe && line.BaudCode(port) == 14)
                line.Deliver(port, answer);
        };
        MemorySettingsStore store;
        test::HostRecord record;
        record.SetText(Field::Slaveaddr, "0");
        ConsoleCore console(loop, line, store, record);
        console.Load();
        // While searching: Command1 and every sending button disabled, the
        // others enabled; otherwise all enabled.
        const auto buttons = [&](bool searching) {
            if (record.Enabled("Command1") == searching) return false;
            for (const CommandRow& row : CommandTable())
                if (record.Enabled(row.button) != (!searching || !row.Sends())) return false;
            return true;
        };
        ASSERT_TRUE(buttons(false));

        console.SearchClick();
        EXPECT_TRUE(buttons(true));
        // A click that gets through anyway (a shortcut, a tool) sends nothing.
        loop.Schedule(200, [&] { console.RunCommand("Command8"); });
        bool heldDisabled = true;
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                const bool running = console.Search()->Searching();
                if (running && !buttons(true)) heldDisabled = false;
                return !running;
            },
            60'000));
        EXPECT_TRUE(heldDisabled);
        EXPECT_TRUE(buttons(false));
        EXPECT_EQ(record.Selected(PanelList::Combt), c.rateAfter);
        EXPECT_EQ(record.Text(Field::Slaveaddr), c.stationAfter);
        for (const auto& w : line.CallsOf(FakeSerialLibrary::Op::Write)) EXPECT_EQ(w.bytes, probe);
        EXPECT_EQ(console.Tx()->PendingCmd(), CMD_NONE);

        // Afterwards the commands go out again.
        console.OpenPortClick();
        line.ClearCalls();
        console.RunCommand("Command8");
        const auto writes = line.CallsOf(FakeSerialLibrary::Op::Write);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bytes[3], 0x28);  // the register of CH1
    }
}

TEST_F(ConsoleCoreTest, ParsesStoredPositionsPortNamesAndRates) {
    EXPECT_EQ(ParseStoredIndex("0"), 0);
    EXPECT_EQ(ParseStoredIndex(" 7 "), 7);
    EXPECT_EQ(ParseStoredIndex("-3"), -3);
    EXPECT_EQ(ParseStoredIndex("+2"), 2);
    EXPECT_EQ(ParseStoredIndex("2147483647"), 2147483647);
    for (const char* bad : {"", " ", "-", "1.0", "1e2", "x1", "2147483648", "٣"})
        EXPECT_EQ(ParseStoredIndex(bad), std::nullopt) << bad;
    EXPECT_EQ(PortNumberOf("COM12"), 12);
    EXPECT_EQ(PortNumberOf("COM"), std::nullopt);
    EXPECT_EQ(PortNumberOf("/dev/ttyS0"), std::nullopt);
    EXPECT_EQ(RateOf("115200"), 115200);
    EXPECT_EQ(RateOf(""), std::nullopt);
}

}  // namespace
}  // namespace tk52

namespace tk52 {
namespace {

// Nothing wakes the console to read a port: not while it is closed (before
// the first open, after a close, after a search), and not while it is open
// and quiet; bytes that come are read when the library says they are there.
TEST_F(ConsoleCoreTest, NothingPollsThePort) {
    lib.AddPort(2);
    lib.NotifyThrough(&loop);
    core.Load();
    const auto readsOver = [&](std::uint64_t ms) {
        lib.ClearCalls();
        loop.Advance(ms);
        return lib.Count(FakeSerialLibrary::Op::Read);
    };
    EXPECT_EQ(readsOver(5000), 0u);
    host.SetPanelIndex(PanelList::Combt, 5);
    core.OpenPortClick();
    ASSERT_TRUE(lib.IsOpen(2));
    EXPECT_EQ(readsOver(5000), 0u);
    lib.Deliver(2, {0x55});
    EXPECT_GT(readsOver(10), 0u);
    core.ClosePortClick();
    EXPECT_EQ(readsOver(5000), 0u);

    core.SearchClick();
    ASSERT_TRUE(loop.RunUntil([&] { return host.Enabled("Command1"); }, 120'000));
    EXPECT_EQ(readsOver(5000), 0u);
    EXPECT_FALSE(core.timerPCComm().enabled());
}

}  // namespace
}  // namespace tk52
