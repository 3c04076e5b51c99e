// Continuous reading as the program runs it (Qt event loop, Qt serial
// library, the console core) against tk52-sim on a pseudo-terminal, with its
// channels drifting. Real time: the counts allow a reading more or less.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"

namespace tk52 {
namespace {

// The four temperatures of each read-all reply in the module's log, in order.
std::vector<std::array<std::int16_t, 4>> ServedReadings(const std::string& log) {
    std::vector<std::array<std::int16_t, 4>> out;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
        const std::size_t at = l.find("reply   ");
        if (at == std::string::npos) continue;
        std::istringstream hex(l.substr(at + 8));
        std::vector<int> b;
        for (std::string byte; hex >> byte;) b.push_back(std::stoi(byte, nullptr, 16));
        if (b.size() != 13 || b[1] != 0x03 || b[2] != 8) continue;
        std::array<std::int16_t, 4> t{};
        for (std::size_t i = 0; i < 4; ++i)
            t[i] = static_cast<std::int16_t>((b[3 + 2 * i] << 8) | b[4 + 2 * i]);
        out.push_back(t);
    }
    return out;
}

TEST(ContinuousReadingOnPty, OneSecondForFiveSecondsGivesTheReadingsTheModuleServed) {
    test::EnsureApp();
    sim::SimProgram sim{TK52_SIM_PROGRAM};
    ASSERT_EQ(sim.Start({"--swing", "5", "--open", "2"}), "");
    QtCoreEventLoop loop;
    QtSerialLibrary lib({{1, sim.Link()}});
    MemorySettingsStore settings;
    test::HostRecord host;
    {
        ConsoleCore core(loop, lib, settings, host);
        core.Load();
        host.SetPanelIndex(PanelList::Combt, 5);  // 9600
        core.OpenPortClick();
        ASSERT_TRUE(core.Port()->PortOpen()) << "the port did not open";

        core.StartReadingClick(1000);
        test::RunFor(5000);
        core.StopReadingClick();
        test::RunFor(1500);  // a read under way ends (and gives no reading)

        const ReadingHistory& h = core.Live().History();
        EXPECT_GE(h.Size(), 4u);
        EXPECT_LE(h.Size(), 6u);
        const auto served = ServedReadings(sim.Log());
        ASSERT_GE(served.size(), h.Size()) << sim.Log();
        for (std::size_t i = 0; i < h.Size(); ++i) {
            SCOPED_TRACE(i);
            const Reading& r = h.At(i);
            EXPECT_EQ(r.tenths[0], served[i][0]);
            EXPECT_EQ(r.tenths[1], Reading::kOpen);  // the module's -2048
            EXPECT_EQ(served[i][1], -2048);
            EXPECT_EQ(r.tenths[2], served[i][2]);
            EXPECT_EQ(r.tenths[3], served[i][3]);
            if (i > 0) {
                EXPECT_GE(r.atMs - h.At(i - 1).atMs, 900);
                EXPECT_LE(r.atMs - h.At(i - 1).atMs, 2000);
            }
        }
        core.ClosePortClick();
    }
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace tk52
