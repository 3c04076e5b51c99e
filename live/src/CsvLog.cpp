#include "tk52/live/CsvLog.h"

#include "tk52/live/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tk52 {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string reason(int err) {
    return std::strerror(err);
}


void appendTenths(std::string& out, std::int16_t t) {
    const int v = t < 0 ? -t : t;
    if (t < 0) out += '-';
    out += std::to_string(v / 10);
    out += '.';
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string LocalTimestamp(std::int64_t ms) {
    std::int64_t secs = ms / 1000;
    std::int64_t frac = ms % 1000;
    if (frac < 0) {
        frac += 1000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const long off = tm.tm_gmtoff / 60;
    const long offAbs = off < 0 ? -off : off;
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(frac),
                  off < 0 ? '-' : '+', offAbs / 60, offAbs % 60);
    return out;
}

std::string CsvRow(const Reading& r, std::optional<int> station) {
    std::string row = LocalTimestamp(r.atMs);
    if (station) row += ',' + std::to_string(*station);
    for (std::int16_t t : r.tenths) {
        row += ',';
        if (Reading::IsValue(t)) appendTenths(row, t);
    }
    return row;
}

CsvLog::~CsvLog() {
    Close();
}

std::string CsvLog::Open(const std::string& path, bool stations) {
    Close();
    // Made here, it goes again if not even the header can be written.
    bool made = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return reason(errno);
    fd_ = fd;
    path_ = path;
    rows_ = 0;
    bytes_ = 0;
    std::string error =
        write(std::string(stations ? kCsvStationHeader : kCsvHeader) + std::string(kLineEnd));
    if (!error.empty() && made) ::unlink(path.c_str());
    return error;
}

void CsvLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string CsvLog::Append(const Reading& r) {
    return append(r, std::nullopt);
}

std::string CsvLog::Append(const Reading& r, int station) {
    return append(r, station);
}

std::string CsvLog::append(const Reading& r, std::optional<int> station) {
    if (fd_ < 0) return "the log is not open";
    if (r.Unanswered()) return {};
    std::string error = write(CsvRow(r, station) + std::string(kLineEnd));
    if (error.empty()) ++rows_;
    return error;
}

// All of `text` or, when the file stops taking it, none: what went in of
// it is cut off again, so that a reader never takes half a row for an open
// sensor.
std::string CsvLog::write(const std::string& text) {
    std::size_t written = 0;
    const int err = WriteAll(fd_, text, &written);
    if (err == 0) {
        bytes_ += text.size();
        return {};
    }
    if (written > 0 && ::ftruncate(fd_, static_cast<off_t>(bytes_)) != 0) {
        Close();
        return reason(err) + "; the last row may be cut short (" + reason(errno) + ")";
    }
    Close();
    return reason(err);
}

std::string ExportCsv(const ReadingHistory& history, const std::string& path) {
    std::string text(kCsvHeader);
    text += kLineEnd;
    for (std::size_t i = 0; i < history.Size(); ++i) {
        const Reading& r = history.At(i);
        if (r.Unanswered()) continue;
        text += CsvRow(r);
        text += kLineEnd;
    }
    return WriteFileWhole(path, text);
}

}  // namespace tk52
