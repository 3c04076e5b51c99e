#include "tk52/live/ReadingHistory.h"

#include <algorithm>

namespace tk52 {

bool Reading::Unanswered() const {
    return std::all_of(tenths.begin(), tenths.end(), [](std::int16_t t) { return t == kMissing; });
}

ReadingHistory::ReadingHistory(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

void ReadingHistory::Add(Reading r) {
    if (size_ > 0) r.atMs = std::max(r.atMs, Latest().atMs);
    if (ring_.size() < capacity_) {
        if (ring_.empty()) ring_.reserve(capacity_);  // once, and no more than that
        ring_.push_back(r);
        ++size_;
        return;
    }
    ring_[head_] = r;  // overwrites the oldest
    head_ = (head_ + 1) % capacity_;
    ++dropped_;
}

void ReadingHistory::Clear() {
    ring_.clear();
    head_ = 0;
    size_ = 0;
}

const Reading& ReadingHistory::At(std::size_t i) const {
    return ring_[(head_ + i) % capacity_];
}

std::size_t ReadingHistory::LowerBound(std::int64_t t) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (At(mid).atMs < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t ReadingHistory::UpperBound(std::int64_t t) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (At(mid).atMs <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::array<ChannelStats, kChannelCount> ReadingHistory::Stats(std::int64_t fromMs,
                                                              std::int64_t toMs) const {
    std::array<ChannelStats, kChannelCount> out{};
    std::array<std::int64_t, kChannelCount> sum{};
    std::array<std::int16_t, kChannelCount> lo{}, hi{};
    visit(LowerBound(fromMs), UpperBound(toMs), [&](const Reading& r) {
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const std::int16_t t = r.tenths[c];
            ChannelStats& s = out[c];
            s.latest = t;
            if (t == Reading::kOpen) {
                ++s.open;
            } else if (t == Reading::kMissing) {
                ++s.missing;
            } else {
                if (s.values == 0) lo[c] = hi[c] = t;
                lo[c] = std::min(lo[c], t);
                hi[c] = std::max(hi[c], t);
                sum[c] += t;
                ++s.values;
            }
        }
    });
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        ChannelStats& s = out[c];
        if (s.values == 0) continue;
        s.min = lo[c] / 10.0;
        s.max = hi[c] / 10.0;
        s.mean = static_cast<double>(sum[c]) / s.values / 10.0;
    }
    return out;
}

std::vector<ChartRun> ReadingHistory::Line(int ch, std::int64_t fromMs, std::int64_t toMs,
                                           std::size_t maxPoints) const {
    std::vector<ChartRun> runs;
    ChartRun run;
    const auto breakLine = [&] {
        if (!run.empty()) runs.push_back(std::move(run));
        run.clear();
    };
    const auto point = [&](const Reading& r) { run.push_back({r.atMs, r.Degrees(ch)}); };

    const std::size_t begin = LowerBound(fromMs);
    const std::size_t end = UpperBound(toMs);
    maxPoints = std::max<std::size_t>(maxPoints, 2);

    if (end - begin <= maxPoints) {
        visit(begin, end, [&](const Reading& r) {
            if (!r.HasValue(ch) || r.runStart) breakLine();
            if (r.HasValue(ch)) point(r);
        });
        breakLine();
        return runs;
    }

    // Thinned out: stretch k holds the readings with floor((atMs - origin)
    // / width) == k, the origin 0 so that the stretches stay where they are
    // as the span moves on.
    const std::int64_t span = std::max<std::int64_t>(toMs - fromMs + 1, 1);
    std::int64_t width = StretchMs(span, maxPoints);
    std::int64_t origin = 0;
    if (width == 0) {
        width = (span + static_cast<std::int64_t>(maxPoints / 2) - 1) /
                static_cast<std::int64_t>(maxPoints / 2);
        origin = fromMs;
    }
    const auto stretchOf = [&](std::int64_t atMs) {
        const std::int64_t d = atMs - origin;
        return d >= 0 ? d / width : -((-d + width - 1) / width);
    };
    const std::size_t c = static_cast<std::size_t>(ch);
    std::int64_t stretch = 0;
    bool started = false;
    const Reading* lowest = nullptr;  // of the stretch so far
    const Reading* highest = nullptr;
    std::size_t lowestAt = 0, highestAt = 0;
    bool restarts = false;
    const auto endStretch = [&] {
        if (!lowest || restarts) breakLine();
        if (!lowest) return;
        const bool lowFirst = lowestAt <= highestAt;
        point(lowFirst ? *lowest : *highest);
        if (lowest != highest) point(lowFirst ? *highest : *lowest);
    };
    std::size_t i = begin;
    visit(begin, end, [&](const Reading& r) {
        const std::int64_t k = stretchOf(r.atMs);
        if (!started || k != stretch) {
            if (started) endStretch();
            started = true;
            stretch = k;
            lowest = highest = nullptr;
            restarts = false;
        }
        if (r.runStart) {
            // The stretch shows the new run only; the earlier one ends with
            // the stretch before.
            restarts = true;
            lowest = highest = nullptr;
        }
        if (r.HasValue(ch)) {
            if (!lowest || r.tenths[c] < lowest->tenths[c]) {
                lowest = &r;
                lowestAt = i;
            }
            if (!highest || r.tenths[c] > highest->tenths[c]) {
                highest = &r;
                highestAt = i;
            }
        }
        ++i;
    });
    if (started) endStretch();
    breakLine();
    return runs;
}

std::int64_t ReadingHistory::StretchMs(std::int64_t spanMs, std::size_t maxPoints) {
    const auto stretches = static_cast<std::int64_t>(maxPoints / 2);
    if (stretches < 3) return 0;
    const std::int64_t atLeast =
        std::max<std::int64_t>((spanMs + stretches - 3) / (stretches - 2), 1);
    std::int64_t unit = 1;
    while (atLeast / unit >= 100) unit *= 10;
    return (atLeast + unit - 1) / unit * unit;
}

}  // namespace tk52
