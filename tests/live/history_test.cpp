// The history of readings: bounds, figures over a span, and chart lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "tk52/live/ReadingHistory.h"

namespace tk52 {
namespace {

constexpr std::int16_t O = Reading::kOpen;
constexpr std::int16_t M = Reading::kMissing;

Reading At(std::int64_t ms, std::int16_t a, std::int16_t b = 0, std::int16_t c = 0,
           std::int16_t d = 0) {
    Reading r;
    r.atMs = ms;
    r.tenths = {a, b, c, d};
    return r;
}

std::size_t PointCount(const std::vector<ChartRun>& runs) {
    std::size_t n = 0;
    for (const ChartRun& r : runs) n += r.size();
    return n;
}

TEST(ReadingHistory, KeepsAtMostItsCapacityDroppingTheOldest) {
    ReadingHistory h(5);
    for (int i = 0; i < 8; ++i) h.Add(At(i * 1000, static_cast<std::int16_t>(i)));
    ASSERT_EQ(h.Size(), 5u);
    EXPECT_EQ(h.Dropped(), 3u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(h.At(i).tenths[0], static_cast<int>(i) + 3);
    EXPECT_EQ(h.Latest().atMs, 7000);
    EXPECT_EQ(h.LowerBound(4000), 1u);
    EXPECT_EQ(h.UpperBound(4000), 2u);

    ReadingHistory day;
    EXPECT_EQ(day.Capacity(), 86'400u);
    for (std::int64_t i = 0; i <= 86'400; ++i) day.Add(At(i * 1000, 1));
    EXPECT_EQ(day.Size(), 86'400u);
    EXPECT_EQ(day.At(0).atMs, 1000);  // the first second of the run is gone
}

TEST(ReadingHistory, AReadingStampedBeforeTheLatestStaysInOrder) {
    ReadingHistory h;
    h.Add(At(10'000, 1));
    h.Add(At(4'000, 2));  // the clock was set back
    h.Add(At(11'000, 3));
    EXPECT_EQ(h.At(1).atMs, 10'000);
    EXPECT_EQ(h.Stats(10'000, 10'000)[0].values, 2);
}

TEST(ReadingHistory, StatsOverASpanCountOpenAndMissingApart) {
    ReadingHistory h;
    h.Add(At(1000, 100, O, M, -50));
    h.Add(At(2000, 253, O, M, -51));
    h.Add(At(3000, 251, 240, M, O));
    h.Add(At(4000, M, M, M, M));  // no answer
    h.Add(At(5000, 900, 1, 1, 1));

    const auto s = h.Stats(2000, 4000);  // inclusive at both ends
    EXPECT_EQ(s[0].values, 2);
    EXPECT_EQ(s[0].missing, 1);
    EXPECT_DOUBLE_EQ(*s[0].min, 25.1);
    EXPECT_DOUBLE_EQ(*s[0].max, 25.3);
    EXPECT_DOUBLE_EQ(*s[0].mean, 25.2);
    EXPECT_EQ(*s[0].latest, M);  // the span ends with the unanswered reading

    EXPECT_EQ(s[1].open, 1);
    EXPECT_EQ(s[1].values, 1);
    EXPECT_DOUBLE_EQ(*s[1].mean, 24.0);

    EXPECT_EQ(s[2].values, 0);  // nothing but missing: no figures, not zeros
    EXPECT_EQ(s[2].missing, 3);
    EXPECT_FALSE(s[2].min.has_value());
    EXPECT_FALSE(s[2].mean.has_value());

    EXPECT_EQ(s[3].open, 1);
    EXPECT_DOUBLE_EQ(*s[3].min, -5.1);
    EXPECT_DOUBLE_EQ(*s[3].max, -5.1);

    const auto all = h.Stats(0, 10'000);
    EXPECT_EQ(*all[0].latest, 900);
    EXPECT_DOUBLE_EQ(*all[0].max, 90.0);
    EXPECT_DOUBLE_EQ(*all[3].min, -5.1);

    const auto none = h.Stats(6000, 9000);
    EXPECT_FALSE(none[0].latest.has_value());
    EXPECT_EQ(none[0].values + none[0].open + none[0].missing, 0);
}

TEST(ReadingHistory, OpenSensorMissingReadingAndNewRunBreakTheLine) {
    ReadingHistory h;
    for (std::int16_t t : std::initializer_list<std::int16_t>{10, 11, O, 12, 13, M, 14})
        h.Add(At(h.Size() * 1000, t));
    Reading restart = At(7000, 15);
    restart.runStart = true;
    h.Add(restart);
    h.Add(At(8000, 16));

    const std::vector<ChartRun> runs = h.Line(0, 0, 8000, 100);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], (ChartRun{{0, 1.0}, {1000, 1.1}}));
    EXPECT_EQ(runs[1], (ChartRun{{3000, 1.2}, {4000, 1.3}}));
    EXPECT_EQ(runs[2], (ChartRun{{6000, 1.4}}));
    EXPECT_EQ(runs[3], (ChartRun{{7000, 1.5}, {8000, 1.6}}));

    EXPECT_TRUE(h.Line(0, 9000, 20'000, 100).empty());
    EXPECT_EQ(PointCount(h.Line(0, 3000, 4000, 100)), 2u);  // the span's readings only
}

TEST(ReadingHistory, ALongSpanIsThinnedWithoutLosingPeaksOrGaps) {
    ReadingHistory h;
    const std::int64_t n = 86'400;
    for (std::int64_t i = 0; i < n; ++i) {
        std::int16_t t = static_cast<std::int16_t>(200 + i % 7);
        if (i == 40'001) t = 999;              // one spike
        if (i >= 60'000 && i < 62'000) t = O;  // half an hour of open sensor
        h.Add(At(i * 1000, t, static_cast<std::int16_t>(-100 - i % 3)));
    }
    for (std::size_t maxPoints : {2u, 3u, 800u, 1600u, 5000u}) {
        SCOPED_TRACE(maxPoints);
        const auto runs = h.Line(0, 0, (n - 1) * 1000, maxPoints);
        EXPECT_LE(PointCount(runs), maxPoints);
        for (const ChartRun& r : runs)
            EXPECT_TRUE(std::is_sorted(r.begin(), r.end(),
                                       [](auto& a, auto& b) { return a.atMs < b.atMs; }));
        double peak = 0, low = 1e9;
        for (const ChartRun& r : runs)
            for (const ChartPoint& p : r) {
                peak = std::max(peak, p.degrees);
                low = std::min(low, p.degrees);
            }
        EXPECT_DOUBLE_EQ(peak, 99.9);
        EXPECT_DOUBLE_EQ(low, 20.0);
    }
    // With room for 800 points a stretch is 220 s: the open sensor leaves a
    // gap of whole stretches, and only there.
    EXPECT_EQ(ReadingHistory::StretchMs(n * 1000, 800), 220'000);
    const auto runs = h.Line(0, 0, (n - 1) * 1000, 800);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LT(runs[0].back().atMs, 60'000'000);
    EXPECT_GT(runs[0].back().atMs, 60'000'000 - 220'000);
    EXPECT_GE(runs[1].front().atMs, 62'000'000);
    EXPECT_LT(runs[1].front().atMs, 62'000'000 + 220'000);

    // The second channel never opens: one unbroken line.
    EXPECT_EQ(h.Line(1, 0, (n - 1) * 1000, 800).size(), 1u);
}

// The stretches lie at whole multiples of their length: a reading that comes
// changes the thinned line only in its own stretch, and the readings that go
// only in theirs, so the window redraws little more than the end.
TEST(ReadingHistory, AThinnedLineThatSlidesChangesOnlyAtItsEnds) {
    ReadingHistory h(3600);
    const auto value = [](std::int64_t i) {
        return static_cast<std::int16_t>(200 + (i * 7919) % 97);
    };
    for (std::int64_t i = 0; i < 3600; ++i) h.Add(At(i * 1000, value(i)));
    const std::int64_t span = 3'600'000;
    const std::int64_t stretch = ReadingHistory::StretchMs(span, 400);
    ASSERT_GT(stretch, 0);
    const auto flat = [](const std::vector<ChartRun>& runs) {
        ChartRun all;
        for (const ChartRun& r : runs) all.insert(all.end(), r.begin(), r.end());
        return all;
    };
    ChartRun before = flat(h.Line(0, h.Latest().atMs - span, h.Latest().atMs, 400));
    for (std::int64_t i = 3600; i < 3660; ++i) {
        h.Add(At(i * 1000, value(i)));  // the oldest goes
        const std::int64_t to = h.Latest().atMs;
        const ChartRun after = flat(h.Line(0, to - span, to, 400));
        EXPECT_LE(after.size(), 400u);
        // Apart from the first and the last stretch the points are the same.
        const auto inner = [&](const ChartPoint& p) {
            return p.atMs / stretch > (to - span) / stretch && p.atMs / stretch < to / stretch;
        };
        ChartRun a, b;
        std::copy_if(before.begin(), before.end(), std::back_inserter(a), inner);
        std::copy_if(after.begin(), after.end(), std::back_inserter(b), inner);
        EXPECT_EQ(a, b) << "reading " << i;
        before = after;
    }
}

TEST(ReadingHistory, StretchesWithoutReadingsAreNoGapsWhenThinned) {
    // Ten minutes at 1 s, then a new run at 60 s for an hour, in 200 points:
    // most stretches of the second run hold no reading at all.
    ReadingHistory h;
    for (std::int64_t i = 0; i < 600; ++i) h.Add(At(i * 1000, 10));
    for (std::int64_t i = 0; i < 60; ++i) {
        Reading r = At(600'000 + i * 60'000, static_cast<std::int16_t>(i));
        r.runStart = i == 0;
        h.Add(r);
    }
    const auto runs = h.Line(0, 0, h.Latest().atMs, 200);
    ASSERT_EQ(runs.size(), 2u);  // broken only where the second run starts
    EXPECT_EQ(runs[1].size(), 60u);
    EXPECT_LE(PointCount(runs), 200u);
}

}  // namespace
}  // namespace tk52
