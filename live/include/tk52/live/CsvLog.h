// Readings as CSV: a header row, then one row per reading: the local time in
// ISO-8601 with milliseconds and the UTC offset, then CH1..CH4 in degrees
// with one decimal, an empty cell for an open sensor. Lines end with CR LF.
//
//     time,CH1,CH2,CH3,CH4
//     2026-12-31T17:05:09.042+08:00,25.3,24.8,,23.9
//
// A reading that got no answer has no row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tk52/live/ReadingHistory.h"

namespace tk52 {

inline constexpr std::string_view kCsvHeader = "time,CH1,CH2,CH3,CH4";
// The form of several modules of one line: the station after the time.
//
//     time,station,CH1,CH2,CH3,CH4
//     2026-12-31T17:05:09.042+08:00,7,25.3,24.8,,23.9
inline constexpr std::string_view kCsvStationHeader = "time,station,CH1,CH2,CH3,CH4";

// "2026-12-31T17:05:09.042+08:00": `ms` since 1970-01-01 UTC in the local time zone.
std::string LocalTimestamp(std::int64_t ms);

// The row of a reading, without the line end; with `station`, in the form
// of several modules.
std::string CsvRow(const Reading& r, std::optional<int> station = std::nullopt);

// A log file that grows by one row per reading. Each row goes to the system
// in one write as it arrives, so a crash, a kill or an unplugged adapter
// loses at most the row in flight.
class CsvLog {
  public:
    CsvLog() = default;
    CsvLog(const CsvLog&) = delete;
    CsvLog& operator=(const CsvLog&) = delete;
    ~CsvLog();

    // Creates the file (an existing one is emptied) and writes the header,
    // with `stations` that of several modules. Returns "" on success, else
    // what went wrong; the log is then closed, and a file it made removed.
    std::string Open(const std::string& path, bool stations = false);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Rows written since Open.
    std::uint64_t Rows() const { return rows_; }

    // Appends the reading's row (none for a reading without an answer),
    // whole or not at all. Returns "" on success, else what went wrong; the
    // log is then closed and ends with the last whole row.
    std::string Append(const Reading& r);
    // The same in the form of several modules.
    std::string Append(const Reading& r, int station);

  private:
    std::string write(const std::string& text);
    std::string append(const Reading& r, std::optional<int> station);

    int fd_ = -1;
    std::string path_;
    std::uint64_t rows_ = 0;
    std::uint64_t bytes_ = 0;  // written since Open: the file's length
};

// Saves the whole history as CSV to `path`, replacing the file only once
// everything is written. Returns "" on success, else what went wrong.
std::string ExportCsv(const ReadingHistory& history, const std::string& path);

}  // namespace tk52
