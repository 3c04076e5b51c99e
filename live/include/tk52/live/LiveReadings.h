// The readings of continuous reading as the console keeps them: the bounded
// history, the CSV log when one is chosen, and an event after each reading
// for whoever shows them (the trend window, open or not).
#pragma once

#include <string>

#include "tk52/live/CsvLog.h"
#include "tk52/live/ReadingHistory.h"
#include "tk52/loop/Signal.h"

namespace tk52 {

class LiveReadings {
  public:
    explicit LiveReadings(std::size_t capacity = ReadingHistory::kDefaultCapacity);

    const ReadingHistory& History() const { return history_; }

    // Keeps the reading, logs it when a log is open, then raises Added. A
    // log that fails to take the row is closed and LogFailed says why.
    void Add(const Reading& r);

    // Starts logging to `path` (a new file with its header). "" on success,
    // else what went wrong.
    std::string StartLog(const std::string& path);
    void StopLog();
    const CsvLog& Log() const { return log_; }

    Signal<> Added;
    Signal<std::string> LogFailed;  // the reason; the log is closed by then

  private:
    ReadingHistory history_;
    CsvLog log_;
};

}  // namespace tk52
