// Calibration of a channel in virtual time, against the simulated module
// reached by whole Modbus frames, each answered a few milliseconds later.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "tk52/commission/Calibration.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Registers.h"
#include "tk52/sim/Module.h"

namespace tk52::commission {
namespace {

// The module on an ideal line: each request reaches it whole, its answer
// comes back 5 ms later; every request is counted.
class SimLink : public ModuleLink {
  public:
    SimLink(VirtualEventLoop& loop, const sim::ModuleConfig& config)
        : loop_(loop), module(config, 0) {}

    // Channels count from 0 here, so CH2 is ch 1. The true flag lets ask take -2048 for an open
    // sensor, which it does for temperatures alone.
    void ReadTemperature(int ch, Done done) override {
        ask({1, 0x03, 0x00, static_cast<std::uint8_t>(REG_TEMP_CH1 + ch), 0x00, 0x01}, true,
            std::move(done));
    }
    void ReadOffset(int ch, Done done) override {
        // The high address byte is fixed at 0x02 and ch is added to the low byte, so this holds
        // only while the four offset registers share that high byte.
        ask({1, 0x03, 0x02, static_cast<std::uint8_t>((REG_OFFSET_CH1 & 0xFF) + ch), 0x00, 0x01},
            false, std::move(done));
    }
    void WriteOffset(int ch, int tenths, Done done) override {
        // Counted before sending, so a write the module refuses still shows in the count.
        ++writes;
        // The cast keeps the sign as two's complement: -7 becomes 0xFFF9 and goes out as FF F9.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(tenths));
        ask({1, 0x06, 0x02, static_cast<std::uint8_t>((REG_OFFSET_CH1 & 0xFF) + ch),
             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)},
            false, std::move(done));
    }

    VirtualEventLoop& loop_;
    sim::Module module;
    int requests = 0, writes = 0;
    // Set: the read-back of an offset says this instead.
    std::optional<int> offsetReadsAs;

  private:
    // The module takes the whole frame and answers within this call, while the loop's clock stands
    // still; only the callback is put off. The module's state has thus already changed when done
    // runs, and done never runs inside the request itself.
    void ask(ByteArray frame, bool temperature, Done done) {
        ++requests;
        std::uint8_t lo = 0, hi = 0;
        // The CRC covers the frame before the two bytes are appended, and follows low byte first,
        // as Modbus RTU has it.
        GetCRC(frame, static_cast<std::int16_t>(frame.size()), lo, hi);
        frame.push_back(lo);
        frame.push_back(hi);
        const sim::LineSettings line;
        // The loop counts milliseconds, the module microseconds. Each byte arrives one character
        // time after the last, so t ends at the arrival of the final CRC byte.
        sim::Micros t = loop_.Now() * 1000;
        for (auto b : frame) module.Receive(b, t += sim::CharTime(line), line);
        ByteArray reply;
        // Collects whatever the module puts out up to 200 ms after the request's last byte; a
        // silent module leaves the reply empty.
        for (const auto& tb : module.TakeOutput(t + 200'000)) reply.push_back(tb.value);
        LinkAnswer a;
        // The shortest whole reply is an exception: address, function, code and two CRC bytes,
        // five in all.
        if (reply.size() < 5) {
            a.kind = LinkAnswer::Kind::NoAnswer;
        } else if (reply[1] & 0x80) {
            a.kind = LinkAnswer::Kind::Refused;
            a.exception = reply[2];
        } else {
            // A write's echo carries the register address before the value, so the value starts at
            // byte 4; a read's reply has only a byte count there, so it starts at byte 3.
            const int at = reply[1] == 0x06 ? 4 : 3;
            const auto v = static_cast<std::int16_t>((reply[static_cast<std::size_t>(at)] << 8) |
                                                     reply[static_cast<std::size_t>(at) + 1]);
            // An offset of -2048 would pass as a plain value; only a temperature can be open.
            a.kind = temperature && v == -2048 ? LinkAnswer::Kind::Open : LinkAnswer::Kind::Value;
            a.tenths = v;
            // Only reads of an offset are altered. The write's echo stays true, so a test can let
            // the write succeed and spoil just the check that follows it.
            if (!temperature && reply[1] == 0x03 && offsetReadsAs) a.tenths = *offsetReadsAs;
        }
        // The answer is captured by value, since a is gone by the time the loop runs this.
        loop_.Schedule(5, [done = std::move(done), a] { done(a); });
    }
};

// Without drift a reading is exactly the channel's tenths plus its offset: 257 with an offset of 3
// reads 260. The other channels have values of their own, so mixed-up channels would show.
sim::ModuleConfig Steady(std::int16_t ch2Tenths) {
    sim::ModuleConfig c;
    c.drift = false;
    c.channelTenths = {253, ch2Tenths, 261, 239};
    return c;
}

// The result stays empty when the run never ends, and finished counts the calls, so that a second
// end would be noticed.
struct Outcome {
    std::optional<CalibrationResult> result;
    std::vector<CalibrationStep::Kind> kinds;
    int finished = 0;
};

// Runs a calibration of CH2 to its end (at most ten virtual minutes).
Outcome Calibrate(VirtualEventLoop& loop, SimLink& link, CalibrationPlan plan) {
    Outcome r;
    Calibration c(loop, link, plan);
    // Both handlers are set before Start, so that no step goes unrecorded; they write into r,
    // which outlives the runs of the loop below.
    c.onStep = [&r](const CalibrationStep& s) { r.kinds.push_back(s.kind); };
    c.onFinished = [&r](const CalibrationResult& res) {
        r.result = res;
        ++r.finished;
    };
    c.Start();
    // If the time runs out first, the result is left empty, which is why callers assert it before
    // they look inside.
    loop.RunUntil([&] { return r.finished > 0; }, 600'000);
    loop.Advance(10'000);  // nothing comes after the end
    return r;
}

// Channel 1 is CH2. Samples, wait and tolerance keep the plan's defaults; a default run takes ten
// readings before the write and ten after.
CalibrationPlan Ch2(int referenceTenths) {
    CalibrationPlan p;
    p.channel = 1;
    p.referenceTenths = referenceTenths;
    return p;
}

TEST(Calibration, AKnownBiasIsTrimmedAndTheMeanLandsOnTheReference) {
    VirtualEventLoop loop;
    // The channel's 257 plus the offset of 3 reads 260, ten tenths above the reference of 250. The
    // new offset is therefore 3 - 10 = -7, and 257 - 7 reads 250.
    sim::ModuleConfig cfg = Steady(257);  // reads 26.0: 1.0 high, an offset of 0.3 in place
    cfg.offsets = {0, 3, 0, 0};
    SimLink link(loop, cfg);
    const Outcome r = Calibrate(loop, link, Ch2(250));
    ASSERT_TRUE(r.result);
    const CalibrationResult& res = *r.result;
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(res.outcome, CalibrationResult::Outcome::Passed);
    EXPECT_TRUE(res.written);
    EXPECT_EQ(res.offsetBefore, 3);
    EXPECT_EQ(res.offsetAfter, -7);
    EXPECT_DOUBLE_EQ(*res.meanBefore, 26.0);
    EXPECT_DOUBLE_EQ(*res.meanAfter, 25.0);
    EXPECT_EQ(res.readingsBefore, std::vector<int>(10, 260));
    EXPECT_EQ(res.readingsAfter, std::vector<int>(10, 250));
    EXPECT_EQ(link.module.Offset(1), -7);
    EXPECT_EQ(link.module.Offset(0), 0);  // the other channels untouched
    using K = CalibrationStep::Kind;
    // The exact order matters here: both RunDone steps, NewOffset and Passed send nothing, so
    // these 27 steps need only 23 requests.
    std::vector<K> want = {K::OffsetRead};
    want.insert(want.end(), 10, K::Reading);
    want.insert(want.end(), {K::RunDone, K::NewOffset, K::Written, K::ReadBack});
    want.insert(want.end(), 10, K::Reading);
    want.insert(want.end(), {K::RunDone, K::Passed});
    EXPECT_EQ(r.kinds, want);
    // offset, 10 readings, write, read back, 10 readings
    EXPECT_EQ(link.requests, 23);
}

TEST(Calibration, ReadingsAreSpacedByTheWaitInVirtualTime) {
    VirtualEventLoop loop;
    SimLink link(loop, Steady(251));
    CalibrationPlan plan = Ch2(250);
    plan.samples = 4;
    plan.waitMs = 1000;
    // Loop time of each reading's answer: entries 0 to 3 belong to the run before the write, 4 to
    // 7 to the run after it.
    std::vector<std::uint64_t> at;
    Calibration c(loop, link, plan);
    c.onStep = [&](const CalibrationStep& s) {
        if (s.kind == CalibrationStep::Kind::Reading) at.push_back(loop.Now());
    };
    bool done = false;
    c.onFinished = [&](const CalibrationResult&) { done = true; };
    c.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return done; }, 60'000));
    ASSERT_EQ(at.size(), 8u);
    // Each answer takes 5 ms; the wait runs from one answer to the next request.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(at[i] - at[i - 1], 1005u) << i;
    // Starts at 5 because the gap between entries 3 and 4 spans the write and is checked on its
    // own below.
    for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(at[i] - at[i - 1], 1005u) << i;
    // offset read, then the first reading at once; write and read back between the runs
    EXPECT_EQ(at[0], 10u);
    // Three answers of 5 ms each lie between the two runs: the write, the read-back and the first
    // new reading. No wait is added there.
    EXPECT_EQ(at[4] - at[3], 15u);
}

TEST(Calibration, EveryCheckBeforeTheWriteStopsWithItsReasonAndWritesNothing) {
    using K = CalibrationStep::Kind;
    struct Case {
        const char* name;
        sim::ModuleConfig config;
        int reference;
        K stop;
        CalibrationStep::What what;
    };
    sim::ModuleConfig swinging = Steady(250);
    swinging.drift = true;
    swinging.swingTenths = 50;  // five degrees either way over a minute or two
    sim::ModuleConfig open = Steady(250);
    open.channelOpen[1] = true;
    sim::ModuleConfig refusing = Steady(257);
    refusing.refusesWrites = true;
    const std::vector<Case> cases = {
        {"unstable", swinging, 250, K::Unstable, CalibrationStep::What::ReadOffset},
        {"open sensor", open, 250, K::SensorOpen, CalibrationStep::What::ReadTemperature},
        {"offset too low", Steady(380), 250, K::OutOfRange, CalibrationStep::What::ReadOffset},
        {"offset too high", Steady(120), 250, K::OutOfRange, CalibrationStep::What::ReadOffset},
        {"refused write", refusing, 250, K::Refused, CalibrationStep::What::WriteOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh loop and link for each case, so that no offset, count or clock time carries over
        // from the one before.
        VirtualEventLoop loop;
        SimLink link(loop, c.config);
        CalibrationPlan plan = Ch2(c.reference);
        // Nine waits of two seconds stretch the ten readings over some 18 seconds, enough for the
        // swinging channel to move noticeably.
        plan.waitMs = 2000;
        const Outcome r = Calibrate(loop, link, plan);
        ASSERT_TRUE(r.result);
        EXPECT_EQ(r.result->outcome, CalibrationResult::Outcome::Stopped);
        EXPECT_FALSE(r.result->written);
        EXPECT_EQ(r.kinds.back(), c.stop);
        EXPECT_EQ(link.module.Offset(1), 0);
        // A refused write did reach the module and counts as one; the other cases stop before a
        // write is sent. Neither kind counts as written in the result.
        EXPECT_EQ(link.writes, c.stop == K::Refused ? 1 : 0);
        EXPECT_FALSE(r.result->readingsAfter.size());
        if (c.stop == K::Refused) {
            EXPECT_EQ(r.result->steps.back().exception, 0x04);
            EXPECT_EQ(r.result->steps.back().what, c.what);
        }
        if (c.stop == K::OutOfRange) {
            // With no offset in place the wanted one is the reference less the reading: 250 - 380
            // = -130 and 250 - 120 = 130. The step reports the rejected value as it was worked
            // out, not cut to the range.
            EXPECT_EQ(r.result->steps.back().offset, c.config.channelTenths[1] > 250 ? -130 : 130);
        }
    }
}

TEST(Calibration, ASilentModuleStopsAtTheFirstRequest) {
    VirtualEventLoop loop;
    SimLink link(loop, Steady(257));
    // The request still reaches the module, but the empty reply becomes NoAnswer. The calibration
    // does not ask again by itself, hence a single request and a single step.
    link.module.faults.silent = true;
    const Outcome r = Calibrate(loop, link, Ch2(250));
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->outcome, CalibrationResult::Outcome::Stopped);
    ASSERT_EQ(r.result->steps.size(), 1u);
    EXPECT_EQ(r.result->steps[0].kind, CalibrationStep::Kind::NoAnswer);
    EXPECT_EQ(r.result->steps[0].what, CalibrationStep::What::ReadOffset);
    EXPECT_EQ(link.requests, 1);
}

TEST(Calibration, WhatTheWriteDoesNotBearOutFails) {
    using K = CalibrationStep::Kind;
    {
        SCOPED_TRACE("the module reads back another offset");
        VirtualEventLoop loop;
        SimLink link(loop, Steady(257));
        Calibration c(loop, link, Ch2(250));
        std::optional<CalibrationResult> res;
        c.onStep = [&](const CalibrationStep& s) {
            // Set only once the write is reported, so that the first read of the offset is still
            // true and the read-back alone differs.
            if (s.kind == K::Written) link.offsetReadsAs = 0;
        };
        c.onFinished = [&](const CalibrationResult& r) { res = r; };
        c.Start();
        ASSERT_TRUE(loop.RunUntil([&] { return res.has_value(); }, 60'000));
        EXPECT_EQ(res->outcome, CalibrationResult::Outcome::Failed);
        EXPECT_TRUE(res->written);
        EXPECT_EQ(res->steps.back().kind, K::ReadBackDiffers);
        EXPECT_EQ(res->steps.back().offset, 0);
        // 0 + (250 - 257) = -7 was written, while the read-back claims 0.
        EXPECT_EQ(res->steps.back().wanted, -7);
    }
    {
        SCOPED_TRACE("the temperature moves away after the write");
        VirtualEventLoop loop;
        SimLink link(loop, Steady(257));
        Calibration c(loop, link, Ch2(250));
        std::optional<CalibrationResult> res;
        c.onStep = [&](const CalibrationStep& s) {
            // With the offset of -7 in place, 262 reads 255: a mean of 25.5, half a degree above
            // the reference.
            if (s.kind == K::Written) link.module.SetChannel(1, 262);
        };
        c.onFinished = [&](const CalibrationResult& r) { res = r; };
        c.Start();
        ASSERT_TRUE(loop.RunUntil([&] { return res.has_value(); }, 60'000));
        // A check that fails after the write leaves the new offset in the module; the earlier one
        // is not put back.
        EXPECT_EQ(res->outcome, CalibrationResult::Outcome::Failed);
        EXPECT_EQ(res->steps.back().kind, K::OffTolerance);
        EXPECT_DOUBLE_EQ(*res->meanAfter, 25.5);
        EXPECT_EQ(link.module.Offset(1), -7);  // written, and said to be so
    }
}

TEST(Calibration, ToleranceIsInclusiveAndTheOffsetRoundsToATenth) {
    // All four are in tenths, the mean too, unlike the means in a result, which are in degrees.
    struct Case {
        int present;
        double mean;
        int reference;
        int want;
    };
    // The offset is present + reference - mean, with halves rounded away from zero: 0.5 gives 1
    // and -0.5 gives -1, while -0.4 gives 0. The last row gives 127 + 1 = 128, so the function
    // does not limit its result; the range is judged by the calibration.
    for (const Case& c : std::vector<Case>{{0, 257.0, 250, -7},
                                          {3, 260.0, 250, -7},
                                          {0, 249.5, 250, 1},
                                          {0, 250.5, 250, -1},
                                          {0, 250.4, 250, 0},
                                          {-5, -40.0, -52, -17},
                                          {127, 250.0, 251, 128}})
        EXPECT_EQ(OffsetFor(c.present, c.mean, c.reference), c.want)
            << c.present << " " << c.mean << " " << c.reference;

    // Mean exactly the tolerance away: passes.
    VirtualEventLoop loop;
    SimLink link(loop, Steady(250));
    CalibrationPlan plan = Ch2(250);
    plan.samples = 3;
    Calibration c(loop, link, plan);
    std::optional<CalibrationResult> res;
    c.onStep = [&](const CalibrationStep& s) {
        // The reading equals the reference at first, so the offset stays 0; at 252 the second mean
        // is 25.2, off by the whole default tolerance of 0.2.
        if (s.kind == CalibrationStep::Kind::Written) link.module.SetChannel(1, 252);
    };
    c.onFinished = [&](const CalibrationResult& r) { res = r; };
    c.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return res.has_value(); }, 60'000));
    EXPECT_EQ(res->outcome, CalibrationResult::Outcome::Passed);
}

TEST(Calibration, CancelOrDestructionMidwayEndsItWithoutAWord) {
    VirtualEventLoop loop;
    SimLink link(loop, Steady(257));
    int finished = 0, steps = 0;
    {
        // Held by pointer in an inner scope, so that it is destroyed while the loop and the link
        // live on.
        auto c = std::make_unique<Calibration>(loop, link, Ch2(250));
        c->onStep = [&](const CalibrationStep&) { ++steps; };
        c->onFinished = [&](const CalibrationResult&) { ++finished; };
        c->Start();
        loop.Advance(1200);  // a few readings in, one answer under way
        c->Cancel();
        EXPECT_FALSE(c->Running());
        // Taken after Cancel: the answer still on its way must not add a step when it arrives.
        const int at = steps;
        loop.Advance(60'000);
        EXPECT_EQ(steps, at);
        c->Start();  // starts afresh
        loop.Advance(3);  // its first request is under way
    }
    // The answer to the last request falls due only now, after the calibration is gone, so its
    // callback must not reach into the destroyed object.
    loop.Advance(60'000);
    EXPECT_EQ(finished, 0);
    // Both starts ended before a first run of ten readings was complete, so no write could be due.
    EXPECT_EQ(link.writes, 0);
}

TEST(Calibration, PlansOutsideTheBoundsAreRefusedBeforeAnythingIsSent) {
    CalibrationPlan ok = Ch2(250);
    EXPECT_EQ(CheckPlan(ok), "");
    // Each change is made to a copy of the good plan, so a refusal can come only from that one
    // change.
    auto with = [&](auto change) {
        CalibrationPlan p = ok;
        change(p);
        return CheckPlan(p);
    };
    // Channels run from 0 to 3, so 4 is the first one outside.
    EXPECT_NE(with([](auto& p) { p.channel = 4; }), "");
    EXPECT_NE(with([](auto& p) { p.samples = kMinSamples - 1; }), "");
    EXPECT_NE(with([](auto& p) { p.samples = kMaxSamples + 1; }), "");
    EXPECT_EQ(with([](auto& p) { p.samples = kMinSamples; }), "");
    EXPECT_NE(with([](auto& p) { p.toleranceTenths = 0; }), "");
    EXPECT_NE(with([](auto& p) { p.waitMs = -1; }), "");
    // -2048 is the reading that marks an open sensor, so it cannot serve as a reference
    // temperature.
    EXPECT_NE(with([](auto& p) { p.referenceTenths = -2048; }), "");
}

}  // namespace
}  // namespace tk52::commission
