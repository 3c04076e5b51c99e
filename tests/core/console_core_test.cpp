// The console core without a window: the port list with each port's device,
// the saved port and rate in the settings it is given, and the command names.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/serial/FakeSerialLibrary.h"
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
    EXPECT_EQ(host.Selected(PanelList::Combt), "300");
    EXPECT_EQ(host.PanelIndex(PanelList::StopBit), 0);
    EXPECT_EQ(host.PanelIndex(PanelList::Parity), 0);
    EXPECT_TRUE(loop.messages.empty());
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
    EXPECT_TRUE(loop.messages.empty());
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
