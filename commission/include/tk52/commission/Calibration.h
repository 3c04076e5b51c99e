// Calibration of one channel against a reference thermometer.
//
// The technician holds the channel's probe and a reference thermometer at
// the same temperature (a bath, a block calibrator) and gives the
// reference's reading. The procedure reads the present offset, takes a run
// of readings and refuses to go on while they are unstable, while the sensor
// is open or while the module does not answer; it computes the offset that
// brings the mean onto the reference, refuses one outside the module's
// range, writes it, reads it back and takes a second run of readings. It
// passes when the second run's mean is within the tolerance of the
// reference. Nothing is written unless every check before the write holds.
//
// The procedure talks to the module through a ModuleLink, one request at a
// time, and waits between readings on a timer of the event loop, so it runs
// unchanged over the console core, over tk52ctl's client and in virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk52/loop/EventLoop.h"
#include "tk52/protocol/Registers.h"

namespace tk52::commission {

// The module's offset register holds tenths of a degree in a signed byte's
// range: -12.8 to +12.7 degrees.
inline constexpr int kOffsetMinTenths = tk52::kOffsetMinTenths;
inline constexpr int kOffsetMaxTenths = tk52::kOffsetMaxTenths;

// The bounds of a calibration.
inline constexpr int kDefaultSamples = 10;
inline constexpr int kMinSamples = 3;
inline constexpr int kMaxSamples = 100;
inline constexpr int kDefaultToleranceTenths = 2;  // 0.2 degrees
inline constexpr int kMaxToleranceTenths = 50;
// Readings whose highest and lowest differ by more than this are unstable.
inline constexpr int kMaxSpreadTenths = 5;  // 0.5 degrees
inline constexpr int kDefaultSampleWaitMs = 500;
inline constexpr int kMaxSampleWaitMs = 60000;

// What one request to the module came to.
struct LinkAnswer {
    enum class Kind {
        Value,     // `tenths` holds the value read (or written and echoed)
        Open,      // the channel's sensor is open (the module's error value)
        Refused,   // the module answered with exception `exception`
        NoAnswer,  // no proper answer in time
        Failed,    // the port failed: `error` says how
    };
    Kind kind = Kind::NoAnswer;
    int tenths = 0;
    std::uint8_t exception = 0;
    std::string error;
};

// The module as calibration works it. Channels are 0 to 3. Each call sends
// one request; `done` is called once with its answer, during the call or
// later from the event loop.
class ModuleLink {
  public:
    using Done = std::function<void(const LinkAnswer&)>;
    virtual ~ModuleLink() = default;
    virtual void ReadTemperature(int channel, Done done) = 0;
    virtual void ReadOffset(int channel, Done done) = 0;
    // The answer's value is the offset the module echoed.
    virtual void WriteOffset(int channel, int tenths, Done done) = 0;
};

struct CalibrationPlan {
    int channel = 0;  // 0 to 3
    int referenceTenths = 0;
    int samples = kDefaultSamples;
    int toleranceTenths = kDefaultToleranceTenths;
    int waitMs = kDefaultSampleWaitMs;  // between two readings of a run
};

// The run of readings before the write, and the one after it.
enum class Run { Before, After };

// One step of a calibration, as data; CalibrationStepText says it in words.
struct CalibrationStep {
    enum class Kind {
        OffsetRead,    // `offset`: the present offset
        Reading,       // `run`, `index` (from 0), `tenths`
        RunDone,       // `run`, `mean`, `spread`
        NewOffset,     // `offset`: computed from `mean` and the reference
        Written,       // `offset`
        ReadBack,      // `offset`: what the module holds now
        Passed,        // `mean` after, within the tolerance
        // The stops; each is the last step.
        Unstable,      // `run`, `spread` above kMaxSpreadTenths
        SensorOpen,    // `run`
        NoAnswer,      // `what` went unanswered
        PortFailed,    // `what`, `error`
        Refused,       // `what`, `exception`
        OutOfRange,    // `offset`: the offset needed
        ReadBackDiffers,  // `offset` read back, `wanted` written
        OffTolerance,  // `mean` after, off the reference by more than the tolerance
    };
    // What a failed request was for.
    // (ReadSettings: the reads of a record.)
    enum class What { ReadOffset, ReadTemperature, WriteOffset, ReadSettings };

    Kind kind = Kind::OffsetRead;
    Run run = Run::Before;
    What what = What::ReadOffset;
    int index = 0;
    int tenths = 0;
    int offset = 0;
    int wanted = 0;
    double mean = 0;  // degrees
    int spread = 0;   // tenths
    std::uint8_t exception = 0;
    std::string error;
};

struct CalibrationResult {
    enum class Outcome {
        Passed,   // written, and the mean afterwards is within the tolerance
        Failed,   // written, but the readings afterwards do not bear it out
        Stopped,  // a check before the write stopped it: nothing was written
    };
    CalibrationPlan plan;
    Outcome outcome = Outcome::Stopped;
    bool written = false;
    std::optional<int> offsetBefore, offsetAfter;  // tenths
    std::optional<double> meanBefore, meanAfter;   // degrees
    std::vector<int> readingsBefore, readingsAfter;  // tenths
    std::vector<CalibrationStep> steps;

    bool Passed() const { return outcome == Outcome::Passed; }
};

// A plan's values in range: empty, or what is wrong with it (in English, for
// the command line's usage message; the console's dialog offers only valid
// values).
std::string CheckPlan(const CalibrationPlan& plan);

// The offset that brings readings of mean `meanTenths` onto the reference
// with `present` in place, rounded to a tenth (halves away from zero).
int OffsetFor(int presentTenths, double meanTenths, int referenceTenths);

class Calibration {
  public:
    Calibration(EventLoop& loop, ModuleLink& link, CalibrationPlan plan);
    ~Calibration();
    Calibration(const Calibration&) = delete;
    Calibration& operator=(const Calibration&) = delete;

    // Every step as it happens, and the result at the end (once). Either may
    // destroy the calibration.
    std::function<void(const CalibrationStep&)> onStep;
    std::function<void(const CalibrationResult&)> onFinished;

    void Start();
    // Stops at once without a result; an answer still under way is ignored.
    void Cancel();
    bool Running() const { return running_; }
    const CalibrationResult& Result() const { return result_; }

  private:
    void step(CalibrationStep s);
    void finish(CalibrationResult::Outcome outcome);
    // A request's answer that is no value: the stop it makes. False when it
    // is a value.
    bool stopOn(const LinkAnswer& a, CalibrationStep::What what);
    void takeReading();
    void runDone();
    void write();
    void readBack();
    void judge();
    // Calls `fn` unless the calibration ended (or was destroyed) since.
    std::function<void(const LinkAnswer&)> guard(std::function<void(const LinkAnswer&)> fn);

    EventLoop& loop_;
    ModuleLink& link_;
    CalibrationResult result_;
    std::unique_ptr<Timer> wait_;
    Connection waitConn_;
    std::shared_ptr<int> generation_;
    bool running_ = false;
    Run run_ = Run::Before;
};

}  // namespace tk52::commission
