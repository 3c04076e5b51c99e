// Continuous reading: all four channel temperatures once per interval,
// through the console's normal transactions, into the live readings.
//
// Each read is the "读取所有" command as the operator's click gives it, so
// the fields update and the monitor logs the frames as for that button, with
// one difference: the fields are not blanked when the request goes out (at
// 1 s they would be blank half of the time), they keep the last reading
// until the answer replaces it, and are blanked only when no proper answer
// comes, so a stale value never stands. One
// transaction at a time: a read that falls due while another transaction is
// under way, or while an operator's command waits for one, goes out once the
// line is free (the operator's command first); a read that is still due when
// the next one falls due is one read, not two.
//
// A read whose transaction ends with a proper answer gives a reading of the
// values it decoded (an open sensor as such); one that ends otherwise
// (no answer, an exception, a spoiled or mismatched reply, a failed send)
// gives a reading without values, never zeros. Its time is when the request
// went out. A failed send also ends the reading: the port has gone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tk52/live/LiveReadings.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Transactions.h"

namespace tk52 {

// The intervals the console offers, in milliseconds, and their captions.
inline constexpr std::array<int, 5> kReadingIntervalsMs = {1000, 2000, 5000, 10000, 60000};
inline constexpr std::array<const char*, 5> kReadingIntervalCaptions = {"1 s", "2 s", "5 s", "10 s",
                                                                        "60 s"};

class ContinuousReading {
  public:
    // Wall-clock milliseconds since 1970-01-01 UTC.
    using Clock = std::function<std::int64_t()>;

    ContinuousReading(EventLoop& loop, LiveReadings& live, Clock clock);
    ContinuousReading(const ContinuousReading&) = delete;
    ContinuousReading& operator=(const ContinuousReading&) = delete;

    // The transactions to read through, whether the port is open and the
    // fields shown; from the console's load to its unload (nullptr: stops
    // and detaches).
    void Attach(Transactions* tx, std::function<bool()> portOpen, DisplayFields* shown);

    // Starts reading: a read at once, then one each `intervalMs` (the
    // interval list's value). Already running: takes the new interval.
    void Start(int intervalMs);
    // Stops; a read under way still ends, but gives no reading.
    void Stop();
    bool Running() const { return running_; }
    int IntervalMs() const { return intervalMs_; }

    // Every text the transactions write into a display field passes here
    // first; false for the blanks of a read's own request, which are not shown.
    bool FieldWritten(Field f, const std::string& text);


    // Raised after Start and Stop (also when reading stops by itself).
    Signal<> Changed;

  private:
    void due();
    void send();
    void ended(const TransactionResult& r);

    LiveReadings& live_;
    Clock clock_;
    std::unique_ptr<Timer> timer_;
    Connection tick_, endedConn_;
    Transactions* tx_ = nullptr;
    std::function<bool()> portOpen_;
    DisplayFields* shown_ = nullptr;
    bool sending_ = false;  // within the read's own RunCommand

    bool running_ = false;
    int intervalMs_ = kReadingIntervalsMs[0];
    bool runStart_ = false;  // the next reading is the first of this run
    bool due_ = false;       // a read waits for the line
    // The read under way: its time.
    std::optional<std::int64_t> inFlightAt_;
};

// The display fields as the transactions see them, on their way to the
// host's: every text written is shown to continuous reading too.
class ReadingFieldsTap final : public DisplayFields {
  public:
    ReadingFieldsTap(DisplayFields& target, ContinuousReading& reading)
        : target_(target), reading_(reading) {}

    std::string Text(Field f) const override { return target_.Text(f); }
    void SetText(Field f, const std::string& text) override {
        if (reading_.FieldWritten(f, text)) target_.SetText(f, text);
    }
    int ListIndex(Field f) const override { return target_.ListIndex(f); }
    void SetListIndex(Field f, int index) override { target_.SetListIndex(f, index); }
    void ShowValue(const FieldValue& v) override;

  private:
    DisplayFields& target_;
    ContinuousReading& reading_;
};

}  // namespace tk52
