/*
 * Calibrates one channel's offset through a chain of callbacks: read the offset, take the samples,
 * work out and write a new offset, read it back, sample again and judge the new mean against the
 * tolerance. An answer from the link starts the next request, at once or after the wait timer. The
 * chain keeps its state in result_ and run_; run_ decides whether readings count as before or
 * after the write. Cancel, which Start and finish also call, raises generation_ so that guard
 * drops answers still on their way.
 */
#include "tk52/commission/Calibration.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tk52::commission {

// An empty string means the plan is acceptable; otherwise the first rule broken is returned. The
// limits themselves are allowed.
std::string CheckPlan(const CalibrationPlan& p) {
    if (p.channel < 0 || p.channel > 3) return "the channel is CH1 to CH4";
    if (p.samples < kMinSamples || p.samples > kMaxSamples)
        return "the readings are " + std::to_string(kMinSamples) + " to " +
               std::to_string(kMaxSamples);
    if (p.toleranceTenths < 1 || p.toleranceTenths > kMaxToleranceTenths)
        return "the tolerance is 0.1 to " + std::to_string(kMaxToleranceTenths / 10) + " degrees";
    if (p.waitMs < 0 || p.waitMs > kMaxSampleWaitMs)
        return "the wait between readings is 0 to " + std::to_string(kMaxSampleWaitMs) + " ms";
    // The module reads -204.8 (its error value) to 3276.7 degrees.
    if (p.referenceTenths < -2000 || p.referenceTenths > 32767)
        return "the reference is -200 to 3276.7 degrees";
    return {};
}

// Corrects the present offset by the distance from mean to reference. With 5 present, a mean of
// 252.4 and a reference of 250, the difference of -2.4 rounds to -2 and the result is 3. lround
// takes halves away from zero.
int OffsetFor(int presentTenths, double meanTenths, int referenceTenths) {
    return presentTenths + static_cast<int>(std::lround(referenceTenths - meanTenths));
}

Calibration::Calibration(EventLoop& loop, ModuleLink& link, CalibrationPlan plan)
    : loop_(loop), link_(link), wait_(loop.CreateTimer()), generation_(std::make_shared<int>(0)) {
    result_.plan = plan;
    waitConn_ = wait_->Tick().connect([this] {
        // Stopping here makes a tick serve one reading; takeReading starts the timer again if
        // another is due.
        wait_->stop();
        takeReading();
    });
}

Calibration::~Calibration() = default;

// Wraps a link callback so that it runs only for the run that made the request. The weak pointer
// is tested first: once the object is gone it cannot be locked, and running_ is not touched.
std::function<void(const LinkAnswer&)> Calibration::guard(
    std::function<void(const LinkAnswer&)> fn) {
    std::weak_ptr<int> alive = generation_;
    const int generation = *generation_;
    return [alive, generation, fn = std::move(fn), this](const LinkAnswer& a) {
        const auto g = alive.lock();
        if (!g || *g != generation || !running_) return;
        fn(a);
    };
}

void Calibration::Start() {
    Cancel();
    // The plan is copied out because clearing result_ would wipe it.
    const CalibrationPlan plan = result_.plan;
    result_ = {};
    result_.plan = plan;
    running_ = true;
    run_ = Run::Before;
    link_.ReadOffset(plan.channel, guard([this](const LinkAnswer& a) {
        if (stopOn(a, CalibrationStep::What::ReadOffset)) return;
        result_.offsetBefore = a.tenths;
        CalibrationStep s;
        s.kind = CalibrationStep::Kind::OffsetRead;
        s.offset = a.tenths;
        step(s);
        takeReading();
    }));
}

void Calibration::Cancel() {
    // The link is not told; an answer to the old generation is simply ignored by guard.
    ++*generation_;
    wait_->stop();
    running_ = false;
}

void Calibration::step(CalibrationStep s) {
    s.run = run_;
    result_.steps.push_back(s);
    if (onStep) onStep(s);
}

void Calibration::finish(CalibrationResult::Outcome outcome) {
    result_.outcome = outcome;
    // Cancel comes before the callback; after it, it would end a run that onFinished had just
    // started.
    Cancel();
    if (onFinished) onFinished(result_);
}

// Returns true when the answer ended the run, and the caller must then return at once. The outcome
// is Failed once a write has been acknowledged, Stopped before that.
bool Calibration::stopOn(const LinkAnswer& a, CalibrationStep::What what) {
    CalibrationStep s;
    s.what = what;
    switch (a.kind) {
        case LinkAnswer::Kind::Value:
            return false;
        case LinkAnswer::Kind::Open:
            s.kind = CalibrationStep::Kind::SensorOpen;
            break;
        case LinkAnswer::Kind::Refused:
            s.kind = CalibrationStep::Kind::Refused;
            s.exception = a.exception;
            break;
        case LinkAnswer::Kind::NoAnswer:
            s.kind = CalibrationStep::Kind::NoAnswer;
            break;
        case LinkAnswer::Kind::Failed:
            s.kind = CalibrationStep::Kind::PortFailed;
            s.error = a.error;
            break;
    }
    step(s);
    finish(result_.written ? CalibrationResult::Outcome::Failed
                           : CalibrationResult::Outcome::Stopped);
    return true;
}

void Calibration::takeReading() {
    link_.ReadTemperature(result_.plan.channel, guard([this](const LinkAnswer& a) {
        if (stopOn(a, CalibrationStep::What::ReadTemperature)) return;
        auto& readings = run_ == Run::Before ? result_.readingsBefore : result_.readingsAfter;
        CalibrationStep s;
        s.kind = CalibrationStep::Kind::Reading;
        // Taken before the push, so the index counts from 0.
        s.index = static_cast<int>(readings.size());
        s.tenths = a.tenths;
        readings.push_back(a.tenths);
        step(s);
        if (static_cast<int>(readings.size()) >= result_.plan.samples) {
            runDone();
        } else if (result_.plan.waitMs <= 0) {
            takeReading();
        } else {
            wait_->setInterval(result_.plan.waitMs);
            wait_->start();
        }
    }));
}

// Needs at least one reading, which takeReading has just stored. Readings of 251, 252 and 254 give
// a mean of 252.33 tenths, kept as 25.233 degrees, and a spread of 3 tenths. A spread equal to the
// limit still counts as stable.
void Calibration::runDone() {
    const auto& readings = run_ == Run::Before ? result_.readingsBefore : result_.readingsAfter;
    const auto [lo, hi] = std::minmax_element(readings.begin(), readings.end());
    const double meanTenths =
        std::accumulate(readings.begin(), readings.end(), 0.0) / static_cast<double>(readings.size());
    CalibrationStep s;
    s.kind = CalibrationStep::Kind::RunDone;
    s.mean = meanTenths / 10.0;
    s.spread = *hi - *lo;
    (run_ == Run::Before ? result_.meanBefore : result_.meanAfter) = s.mean;
    step(s);
    if (s.spread > kMaxSpreadTenths) {
        CalibrationStep u;
        u.kind = CalibrationStep::Kind::Unstable;
        u.spread = s.spread;
        step(u);
        finish(result_.written ? CalibrationResult::Outcome::Failed
                               : CalibrationResult::Outcome::Stopped);
        return;
    }
    if (run_ == Run::After) {
        judge();
        return;
    }
    // Uses the unrounded mean in tenths, so rounding happens once, in OffsetFor.
    const int wanted = OffsetFor(*result_.offsetBefore, meanTenths, result_.plan.referenceTenths);
    CalibrationStep n;
    n.kind = wanted < kOffsetMinTenths || wanted > kOffsetMaxTenths
                 ? CalibrationStep::Kind::OutOfRange
                 : CalibrationStep::Kind::NewOffset;
    n.offset = wanted;
    n.mean = s.mean;
    step(n);
    if (n.kind == CalibrationStep::Kind::OutOfRange) {
        finish(CalibrationResult::Outcome::Stopped);
        return;
    }
    // Holds the wanted offset until readBack replaces it with what the module reports.
    result_.offsetAfter = wanted;
    write();
}

void Calibration::write() {
    const int wanted = *result_.offsetAfter;
    link_.WriteOffset(result_.plan.channel, wanted, guard([this, wanted](const LinkAnswer& a) {
        if (stopOn(a, CalibrationStep::What::WriteOffset)) return;
        result_.written = true;
        CalibrationStep s;
        s.kind = CalibrationStep::Kind::Written;
        s.offset = wanted;
        step(s);
        readBack();
    }));
}

void Calibration::readBack() {
    link_.ReadOffset(result_.plan.channel, guard([this](const LinkAnswer& a) {
        if (stopOn(a, CalibrationStep::What::ReadOffset)) return;
        // Must be copied before the next line overwrites it.
        const int wanted = *result_.offsetAfter;
        result_.offsetAfter = a.tenths;
        CalibrationStep s;
        s.kind = a.tenths == wanted ? CalibrationStep::Kind::ReadBack
                                    : CalibrationStep::Kind::ReadBackDiffers;
        s.offset = a.tenths;
        s.wanted = wanted;
        step(s);
        if (a.tenths != wanted) {
            finish(CalibrationResult::Outcome::Failed);
            return;
        }
        // Switched only after the read-back step is recorded, so that step still belongs to the
        // first run; the readings that follow go to readingsAfter.
        run_ = Run::After;
        takeReading();
    }));
}

void Calibration::judge() {
    // The mean is turned back from degrees into tenths: 25.2 against a reference of 250 is off by
    // 2, which a tolerance of 2 still passes.
    const double off = std::abs(*result_.meanAfter * 10.0 - result_.plan.referenceTenths);
    CalibrationStep s;
    // A hundredth of a tenth of slack, for the mean's binary fraction.
    const bool within = off <= result_.plan.toleranceTenths + 1e-6;
    s.kind = within ? CalibrationStep::Kind::Passed : CalibrationStep::Kind::OffTolerance;
    s.mean = *result_.meanAfter;
    step(s);
    finish(within ? CalibrationResult::Outcome::Passed : CalibrationResult::Outcome::Failed);
}

}  // namespace tk52::commission
