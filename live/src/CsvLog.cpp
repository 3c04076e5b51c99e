#include "tk52/live/CsvLog.h"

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

// Writes all of `text` to `fd`; 0 or the errno of the failure.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return reason(errno);
    fd_ = fd;
    path_ = path;
    rows_ = 0;
    return write(std::string(stations ? kCsvStationHeader : kCsvHeader) + std::string(kLineEnd));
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

std::string CsvLog::write(const std::string& text) {
    const int err = writeAll(fd_, text);
    if (err == 0) return {};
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
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return reason(errno);
    int err = writeAll(fd, text);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(part.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        return reason(err);
    }
    return {};
}

}  // namespace tk52
