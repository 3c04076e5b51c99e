// Calibration and the record's reads through the console core, in virtual
// time, against the simulated module on COM3: the same procedure as
// tk52ctl's, over the console's own commands.
#include <gtest/gtest.h>

#include <optional>

#include "tk52/commission/Calibration.h"
#include "tk52/commission/ConsoleModule.h"
#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/HostRecord.h"

namespace tk52::commission {
namespace {

class ConsoleModuleTest : public ::testing::Test {
  protected:
    void Open(sim::ModuleConfig config) {
        config.drift = false;
        module = &line.Attach(3, config);
        core.Load();
        host.SetPanelIndex(PanelList::ComboPort, 0);
        host.SetPanelIndex(PanelList::Combt, 5);
        core.OpenPortClick();
        ASSERT_TRUE(line.IsOpen(3));
        host.SetText(Field::Slaveaddr, "1");
    }

    std::optional<CalibrationResult> Calibrate(int channel, int reference) {
        CalibrationPlan plan;
        plan.channel = channel;
        plan.referenceTenths = reference;
        plan.samples = 4;
        plan.waitMs = 200;
        Calibration c(loop, link, plan);
        std::optional<CalibrationResult> result;
        c.onFinished = [&](const CalibrationResult& r) { result = r; };
        c.Start();
        loop.RunUntil([&] { return result.has_value(); }, 120'000);
        return result;
    }

    VirtualEventLoop loop;
    sim::SimLine line{loop};
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core{loop, line, settings, host};
    ConsoleModule link{core};
    sim::Module* module = nullptr;
};

TEST_F(ConsoleModuleTest, ABiasedChannelIsTrimmedThroughTheConsolesCommands) {
    sim::ModuleConfig config;
    // CH3 reads 27.3 with its offset of 0.5 in place; the reference says 25.5
    config.channelTenths = {253, 248, 268, 239};
    config.offsets = {0, 0, 5, 0};
    Open(config);
    const auto r = Calibrate(2, 255);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, CalibrationResult::Outcome::Passed);
    EXPECT_EQ(r->offsetBefore, 5);
    EXPECT_EQ(r->offsetAfter, -13);
    EXPECT_EQ(r->readingsBefore, (std::vector<int>{273, 273, 273, 273}));
    EXPECT_EQ(r->readingsAfter, (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(module->Offset(2), -13);
    // The fields show what was last read and written, as after a click.
    EXPECT_EQ(host.Text(Field::CH3), "25.5");
    EXPECT_EQ(host.Text(Field::just3), "-1.3");
}

TEST_F(ConsoleModuleTest, RepliesSpoiledOnTheLineAreAskedForAgain) {
    sim::ModuleConfig config;
    config.channelTenths = {253, 248, 268, 239};
    config.offsets = {0, 0, 5, 0};
    Open(config);
    // The reply to the second reading of CH3 and the write's echo come with
    // a spoiled CRC, once each (a fault holds for the reply after the
    // exchange that sets it).
    int temps = 0, writes = 0;
    module->onExchange = [&](const sim::Exchange& e) {
        module->faults.corruptCrc = false;
        if (e.request[1] == 0x06) ++writes;
        if (e.request[1] == 0x03 && e.request[3] == 0x2A && ++temps % 4 == 1 && temps < 9)
            module->faults.corruptCrc = true;  // after the first reading and after the fourth
    };
    const auto r = Calibrate(2, 255);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, CalibrationResult::Outcome::Passed) << static_cast<int>(r->steps.back().kind);
    EXPECT_EQ(r->readingsBefore, (std::vector<int>{273, 273, 273, 273}));
    EXPECT_EQ(module->Offset(2), -13);
    EXPECT_EQ(temps, 9);  // eight readings, one of them asked twice
    EXPECT_EQ(writes, 2);

    // A module that stays silent is asked three times, then counts as not answering.
    module->onExchange = nullptr;
    module->faults.silent = true;
    const std::size_t before = line.Written(3).size();
    const auto silent = Calibrate(2, 255);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->steps.back().kind, CalibrationStep::Kind::NoAnswer);
    EXPECT_EQ(line.Written(3).size() - before, 3u * 8u);  // three reads of the offset, 8 bytes each
}

TEST_F(ConsoleModuleTest, AnOpenSensorARefusalAndAClosedPortStopIt) {
    sim::ModuleConfig config;
    config.channelOpen[0] = true;
    config.refusesWrites = true;
    Open(config);
    auto r = Calibrate(0, 250);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->steps.back().kind, CalibrationStep::Kind::SensorOpen);
    r = Calibrate(1, 250);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->steps.back().kind, CalibrationStep::Kind::Refused);
    EXPECT_EQ(r->steps.back().exception, 0x04);
    EXPECT_EQ(module->Offset(1), 0);
    core.ClosePortClick();
    r = Calibrate(1, 250);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->steps.back().kind, CalibrationStep::Kind::PortFailed);
    EXPECT_FALSE(r->written);
}

TEST_F(ConsoleModuleTest, TheSnapshotReadsWhatTheRecordHolds) {
    sim::ModuleConfig config;
    config.hardwareId = 4660;
    config.channelOpen[3] = true;
    config.offsets = {1, -2, 0, 127};  // the sensor type the module is made with, PT100(三线)
    Open(config);
    std::optional<ModuleSnapshot> got;
    bool done = false;
    LinkAnswer why;
    link.ReadSnapshot([&](const std::optional<ModuleSnapshot>& m, const LinkAnswer& a) {
        got = m;
        why = a;
        done = true;
    });
    loop.RunUntil([&] { return done; }, 60'000);
    ASSERT_TRUE(done);
    ASSERT_TRUE(got) << static_cast<int>(why.kind) << " " << why.error;
    EXPECT_EQ(got->id, 4660);
    EXPECT_EQ(got->station, 1);
    EXPECT_EQ(got->baud, 9600);
    // the parity and the sensor type as tk52ctl's record has them
    EXPECT_EQ(got->parity, "none");
    EXPECT_EQ(got->stop, "1.0");
    EXPECT_EQ(got->sensor, "PT100 3W");
    EXPECT_EQ(got->offsets, (std::array<int, 4>{1, -2, 0, 127}));
    EXPECT_EQ(got->readings[0].tenths, 254);
    EXPECT_TRUE(got->readings[3].open);

    // A module that stops answering: no snapshot, and why.
    module->faults.silent = true;
    done = false;
    link.ReadSnapshot([&](const std::optional<ModuleSnapshot>& m, const LinkAnswer& a) {
        got = m;
        why = a;
        done = true;
    });
    loop.RunUntil([&] { return done; }, 60'000);
    ASSERT_TRUE(done);
    EXPECT_FALSE(got);
    EXPECT_EQ(why.kind, LinkAnswer::Kind::NoAnswer);
}

}  // namespace
}  // namespace tk52::commission
