// The history of the four channel temperatures read while the console reads
// continuously: bounded, oldest dropped first, with the figures and the
// thinned-out lines that the trend window shows.
//
// Times are wall-clock milliseconds since 1970-01-01 UTC; values are tenths
// of a degree as the module reports them. A channel of a reading is a value,
// an open sensor (the module's error value, shown as "错误") or missing (the
// reading got no answer, so nothing is known of the channel).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tk52 {

inline constexpr int kChannelCount = 4;

struct Reading {
    static constexpr std::int16_t kOpen = std::numeric_limits<std::int16_t>::min();
    static constexpr std::int16_t kMissing = kOpen + 1;

    std::int64_t atMs = 0;
    std::array<std::int16_t, kChannelCount> tenths{kMissing, kMissing, kMissing, kMissing};
    // The first reading after continuous reading started: the chart does not
    // join it to the reading before, which belongs to an earlier run.
    bool runStart = false;

    static bool IsValue(std::int16_t t) { return t != kOpen && t != kMissing; }
    bool HasValue(int ch) const { return IsValue(tenths[static_cast<std::size_t>(ch)]); }
    double Degrees(int ch) const { return tenths[static_cast<std::size_t>(ch)] / 10.0; }
    // True when no channel was read at all (the request got no answer).
    bool Unanswered() const;
};

// One channel's figures over a span of the history.
struct ChannelStats {
    int values = 0;   // readings with a value
    int open = 0;     // readings with an open sensor
    int missing = 0;  // readings without an answer
    // The channel in the span's latest reading: a value, kOpen or kMissing;
    // nullopt when the span holds no reading.
    std::optional<std::int16_t> latest;
    // Over the values only; nullopt when there is none.
    std::optional<double> min, max, mean;
};

// A point of a chart line: time and degrees.
struct ChartPoint {
    std::int64_t atMs;
    double degrees;
    bool operator==(const ChartPoint&) const = default;
};
// A run of points drawn as one joined line; between two runs the line has a gap.
using ChartRun = std::vector<ChartPoint>;

class ReadingHistory {
  public:
    // 24 hours at one reading a second.
    static constexpr std::size_t kDefaultCapacity = 86'400;

    explicit ReadingHistory(std::size_t capacity = kDefaultCapacity);

    // Appends a reading; the oldest is dropped when the history is full. A
    // reading stamped earlier than the latest (the clock was set back) is
    // kept in order at the latest's time.
    void Add(Reading r);
    void Clear();

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }
    // Reading i, oldest first (0 <= i < Size()).
    const Reading& At(std::size_t i) const;
    const Reading& Latest() const { return At(size_ - 1); }
    // Readings dropped so far because the history was full.
    std::uint64_t Dropped() const { return dropped_; }

    // Figures of every channel over the readings with fromMs <= atMs <= toMs.
    std::array<ChannelStats, kChannelCount> Stats(std::int64_t fromMs, std::int64_t toMs) const;

    // The line of channel `ch` over fromMs..toMs, as at most `maxPoints`
    // points in all. When the span holds more readings, it is cut into
    // stretches of time of StretchMs() each, at whole multiples of it, and
    // each keeps its lowest and its highest value (in the order they came),
    // so no peak is lost; a reading that comes changes only the stretch it
    // falls in. An open sensor or a missing reading breaks the line, and so
    // does the start of a run; in a thinned-out line a stretch breaks it when
    // it holds no value.
    std::vector<ChartRun> Line(int ch, std::int64_t fromMs, std::int64_t toMs,
                               std::size_t maxPoints) const;

    // The stretch of a thinned line over a span of `spanMs`: the span over
    // maxPoints / 2 - 2 (a span touches one stretch more than it covers, and
    // one more again when it is not cut at whole stretches), rounded up to
    // two significant digits so that a span that grows or slides a little
    // keeps its stretches. 0 for fewer than six points: the span is then cut
    // from its start.
    static std::int64_t StretchMs(std::int64_t spanMs, std::size_t maxPoints);

    // Index of the first reading at or after t / after t.
    std::size_t LowerBound(std::int64_t t) const;
    std::size_t UpperBound(std::int64_t t) const;

  private:
    // Calls fn on readings begin..end-1 in order, walking the ring's two
    // halves straight through.
    template <typename Fn>
    void visit(std::size_t begin, std::size_t end, Fn&& fn) const {
        for (std::size_t i = begin; i < end;) {
            const std::size_t at = (head_ + i) % capacity_;
            const std::size_t run = std::min(end - i, ring_.size() - at);
            for (const Reading *r = &ring_[at], *stop = r + run; r != stop; ++r) fn(*r);
            i += run;
        }
    }

    std::size_t capacity_;
    std::vector<Reading> ring_;  // grows to capacity_, then wraps
    std::size_t head_ = 0;       // index in ring_ of the oldest reading
    std::size_t size_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace tk52
