/*
 * Keeps readings on disk as numbered records in a row of segment files until they are
 * acknowledged. Append writes to the last segment, Next hands records out in order from sendSeq_,
 * and Ack moves ackedUpTo_, the first number not yet acknowledged, and deletes segments that lie
 * wholly below it. When the files outgrow the bound, the oldest segment goes, acknowledged or not.
 * A small cursor file carries ackedUpTo_ and the count of dropped records over a restart. Open
 * must come first, and as nothing here takes a lock, callers on several threads must take turns.
 */
#include "tk52/gateway/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tk52::gateway {
namespace {

namespace fs = std::filesystem;

// A record: payload length, CRC-32 of the number and the payload, the
// number, then the topic, a NUL and the message.
constexpr std::size_t kHeader = 16;
// The reader refuses a longer length before it makes room for the body, so damaged bytes cannot
// ask for gigabytes.
constexpr std::uint32_t kMaxRecord = 16 * 1024 * 1024;

// `crc` may be the result of an earlier call: the inversion at the end is undone at the start of
// the next. So the sum over the number and then the body equals one over both joined.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01. Get32 and Get64 read the
// bytes back the same way.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// From the steady clock, so setting the system time neither holds up nor hastens the saving of the
// cursor.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Reads the record at `offset` of `fd`: its number and body, or nothing when
// there is no whole, sound record there.
bool ReadRecord(int fd, std::uint64_t offset, std::uint64_t& seq, std::vector<std::uint8_t>& body) {
    std::uint8_t h[kHeader];
    if (::pread(fd, h, kHeader, static_cast<off_t>(offset)) != static_cast<ssize_t>(kHeader))
        return false;
    const std::uint32_t len = Get32(h);
    if (len > kMaxRecord) return false;
    body.resize(len);
    if (len > 0 &&
        ::pread(fd, body.data(), len, static_cast<off_t>(offset + kHeader)) != static_cast<ssize_t>(len))
        return false;
    seq = Get64(h + 8);
    // The header holds the length at byte 0, the sum at 4 and the number at 8. `seq` and `body`
    // are filled even when the sum is wrong, so they count only if this returns true.
    return Crc32(body.data(), len, Crc32(h + 8, 8)) == Get32(h + 4);
}

}  // namespace

// A segment is an eighth of the bound, within 512 bytes and 4 MiB: a bound of 16 MiB gives 2 MiB,
// one of 64 MiB gives 4. Smaller segments mean that less is lost when the oldest is dropped.
// maxBytes_ must be declared before segmentBytes_, which is worked out from it.
Journal::Journal(std::string dir, std::uint64_t maxBytes)
    : dir_(std::move(dir)),
      maxBytes_(std::max<std::uint64_t>(maxBytes, 4096)),
      segmentBytes_(std::clamp<std::uint64_t>(maxBytes_ / 8, 512, 4 * 1024 * 1024)) {}

Journal::~Journal() {
    if (writeFd_ >= 0) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    if (!dir_.empty() && fs::is_directory(dir_)) SaveCursor();
}

// Twenty digits hold any 64-bit number, and the zeros in front make the order of the names the
// order of the numbers. With "seg-" and ".log" that is 28 characters, the length Open looks for.
std::string Journal::segmentPath(std::uint64_t firstSeq) const {
    char name[40];
    std::snprintf(name, sizeof name, "seg-%020llu.log", static_cast<unsigned long long>(firstSeq));
    return (fs::path(dir_) / name).string();
}

std::string Journal::Open() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return "cannot make the journal folder " + dir_ + ": " + ec.message();
    {
        std::ifstream in(fs::path(dir_) / "cursor");
        std::string word;
        std::uint64_t value = 0;
        // Without a cursor file the loop does not run and both values stay as they were.
        while (in >> word >> value) {
            if (word == "acked") ackedUpTo_ = value;
            if (word == "dropped") dropped_ = value;
        }
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("seg-", 0) == 0 && name.size() == 28 && name.ends_with(".log"))
            files.push_back(e.path().string());
    }
    if (ec) return "cannot read the journal folder " + dir_ + ": " + ec.message();
    std::sort(files.begin(), files.end());  // the numbers have a fixed width
    for (const auto& f : files) loadSegment(f);

    // With a segment of records 100 to 149 and a cursor at 120, the next number is 150 and sending
    // begins at 120. A cursor beyond the files, say 160, makes 160 the next number, so none is
    // used twice. A cursor below the first segment moves up to it, since the records between are
    // gone.
    nextSeq_ = segments_.empty() ? ackedUpTo_ : segments_.back().firstSeq + segments_.back().count;
    if (!segments_.empty()) ackedUpTo_ = std::max(ackedUpTo_, segments_.front().firstSeq);
    nextSeq_ = std::max(nextSeq_, ackedUpTo_);
    sendSeq_ = ackedUpTo_;
    removeAcked();
    // Each run writes to a fresh segment; those loaded are only read from.
    if (!startSegment()) return lastError_;
    while (Bytes() > maxBytes_ && segments_.size() > 1) dropOldest();
    SaveCursor();
    return {};
}

// Takes over the sound records from the start of a file and cuts off the rest. The first number
// comes from the first record, not from the file's name. The files must be loaded in order, as
// each is compared with the one before.
void Journal::loadSegment(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    Segment s;
    s.path = path;
    std::uint64_t offset = 0, seq = 0;
    std::vector<std::uint8_t> body;
    bool first = true;
    while (ReadRecord(fd, offset, seq, body)) {
        if (first) {
            s.firstSeq = seq;
            first = false;
        } else if (seq != s.firstSeq + s.count) {
            break;
        }
        // A number the segment before already covers would exist twice, so reading stops there.
        if (!segments_.empty() && segments_.back().firstSeq + segments_.back().count > seq) break;
        ++s.count;
        offset += kHeader + body.size();
    }
    // Whatever follows the last sound record is the remains of a write cut short.
    if (::ftruncate(fd, static_cast<off_t>(offset)) != 0) {
        // Left as it is: the reader stops at the same place.
    }
    ::close(fd);
    s.bytes = offset;
    if (s.count == 0) {
        ::unlink(path.c_str());
        return;
    }
    segments_.push_back(std::move(s));
}

// Makes a segment named after the next number and writes there from now on. On failure writeFd_ is
// -1, and the next Append tries again.
bool Journal::startSegment() {
    if (writeFd_ >= 0) ::close(writeFd_);
    writeFd_ = -1;
    Segment s;
    s.firstSeq = nextSeq_;
    s.path = segmentPath(nextSeq_);
    writeFd_ = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0640);
    if (writeFd_ < 0) {
        lastError_ = "cannot write the journal " + s.path + ": " + std::strerror(errno);
        return false;
    }
    if (!segments_.empty() && segments_.back().count == 0) {
        ::unlink(segments_.back().path.c_str());
        segments_.pop_back();
    }
    segments_.push_back(std::move(s));
    return true;
}

std::optional<std::uint64_t> Journal::Append(const std::string& topic, const std::string& payload) {
    if (writeFd_ < 0 && !startSegment()) return std::nullopt;
    const std::size_t len = topic.size() + 1 + payload.size();
    // A record goes into a new segment when it would take this one past its size. An empty segment
    // takes it whatever its size, so a large record ends up alone in a file.
    if (segments_.back().count > 0 && segments_.back().bytes + kHeader + len > segmentBytes_ &&
        !startSegment())
        return std::nullopt;
    std::vector<std::uint8_t> rec(kHeader + len);
    std::memcpy(rec.data() + kHeader, topic.data(), topic.size());
    rec[kHeader + topic.size()] = 0;
    std::memcpy(rec.data() + kHeader + topic.size() + 1, payload.data(), payload.size());
    Put32(rec.data(), static_cast<std::uint32_t>(len));
    Put64(rec.data() + 8, nextSeq_);
    // Worked out last, because it covers the number at bytes 8 to 15 as well as the body.
    Put32(rec.data() + 4, Crc32(rec.data() + kHeader, len, Crc32(rec.data() + 8, 8)));
    const ssize_t n = ::write(writeFd_, rec.data(), rec.size());
    if (n != static_cast<ssize_t>(rec.size())) {
        lastError_ = std::string("cannot write the journal: ") +
                     (n < 0 ? std::strerror(errno) : "the disk is full");
        // A part written is cut off again, so that the segment stays sound.
        if (n > 0 && ::ftruncate(writeFd_, static_cast<off_t>(segments_.back().bytes)) != 0) {
            ::close(writeFd_);
            writeFd_ = -1;
        }
        return std::nullopt;
    }
    Segment& s = segments_.back();
    s.bytes += rec.size();
    ++s.count;
    // Counted up only after the whole record was written, so a failed write uses up no number.
    const std::uint64_t seq = nextSeq_++;
    while (Bytes() > maxBytes_ && segments_.size() > 1) dropOldest();
    return seq;
}

// Suppose the segment holds 100 to 149, ackedUpTo_ is 120, and 125 and 130 were acknowledged
// early. Then `from` is 120, `end` is 150, and 30 - 2 = 28 records count as dropped. ackedUpTo_
// becomes 150, and moves on if 150 was acknowledged early too. An acknowledgement that still comes
// for a dropped record is ignored by Ack.
void Journal::dropOldest() {
    Segment s = std::move(segments_.front());
    segments_.pop_front();
    const std::uint64_t end = s.firstSeq + s.count;
    if (end > ackedUpTo_) {
        const std::uint64_t from = std::max(ackedUpTo_, s.firstSeq);
        const auto acked = static_cast<std::uint64_t>(std::distance(
            ackedAhead_.lower_bound(from), ackedAhead_.lower_bound(end)));
        dropped_ += end - from - acked;
        ackedUpTo_ = end;
        ackedAhead_.erase(ackedAhead_.begin(), ackedAhead_.lower_bound(end));
        while (!ackedAhead_.empty() && *ackedAhead_.begin() == ackedUpTo_) {
            ackedAhead_.erase(ackedAhead_.begin());
            ++ackedUpTo_;
        }
    }
    sendSeq_ = std::max(sendSeq_, end);
    if (readFd_ >= 0 && readSegFirst_ == s.firstSeq) {
        ::close(readFd_);
        readFd_ = -1;
    }
    ::unlink(s.path.c_str());
    cursorDirty_ = true;
    maybeSaveCursor();
}

// There is no index, so the segment is read from its start. readOffset_ ends at the first record
// numbered `seq` or higher; if no segment holds `seq`, readFd_ stays -1.
void Journal::seekTo(std::uint64_t seq) {
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = -1;
    for (const Segment& s : segments_) {
        if (seq < s.firstSeq || seq >= s.firstSeq + s.count) continue;
        readFd_ = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        readSegFirst_ = s.firstSeq;
        readOffset_ = 0;
        std::uint64_t at = 0;
        std::vector<std::uint8_t> body;
        while (readFd_ >= 0 && ReadRecord(readFd_, readOffset_, at, body) && at < seq)
            readOffset_ += kHeader + body.size();
        return;
    }
}

// Hands out each record once until Rewind, and nothing when it has caught up with Append. What
// cannot be read is passed over, so one damaged spot does not hold up the records behind it.
std::optional<JournalRecord> Journal::Next() {
    while (sendSeq_ < nextSeq_) {
        const Segment* seg = nullptr;
        for (const Segment& s : segments_)
            if (sendSeq_ >= s.firstSeq && sendSeq_ < s.firstSeq + s.count) seg = &s;
        if (!seg) {  // lost with a damaged segment: nothing to send for it
            ++sendSeq_;
            continue;
        }
        // Records read in a row go on from readOffset_ in the open file; only a new segment or a
        // closed file needs a search.
        if (readFd_ < 0 || readSegFirst_ != seg->firstSeq) seekTo(sendSeq_);
        std::uint64_t seq = 0;
        std::vector<std::uint8_t> body;
        if (readFd_ < 0 || !ReadRecord(readFd_, readOffset_, seq, body) || seq > sendSeq_) {
            ++sendSeq_;
            if (readFd_ >= 0) ::close(readFd_);
            readFd_ = -1;
            continue;
        }
        readOffset_ += kHeader + body.size();
        if (seq < sendSeq_) continue;
        ++sendSeq_;
        // After a Rewind this leaves out records that were acknowledged ahead of an earlier one.
        if (ackedAhead_.count(seq)) continue;
        JournalRecord r;
        r.seq = seq;
        // The first NUL ends the topic, so a topic must not hold one; the message after it may.
        const auto nul = std::find(body.begin(), body.end(), std::uint8_t{0});
        r.topic.assign(body.begin(), nul);
        if (nul != body.end()) r.payload.assign(nul + 1, body.end());
        return r;
    }
    return std::nullopt;
}

// Acknowledgements may come out of order. With ackedUpTo_ at 10, those for 11 and 12 wait in
// ackedAhead_, and the one for 10 then moves it to 13. Numbers already passed or never given out
// are ignored.
void Journal::Ack(std::uint64_t seq) {
    if (seq < ackedUpTo_ || seq >= nextSeq_) return;
    if (seq != ackedUpTo_) {
        ackedAhead_.insert(seq);
        return;
    }
    ++ackedUpTo_;
    while (!ackedAhead_.empty() && *ackedAhead_.begin() == ackedUpTo_) {
        ackedAhead_.erase(ackedAhead_.begin());
        ++ackedUpTo_;
    }
    cursorDirty_ = true;
    removeAcked();
    maybeSaveCursor();
}

// Makes Next start again at the first record not acknowledged, for when what was under way has to
// be sent anew.
void Journal::Rewind() {
    sendSeq_ = ackedUpTo_;
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = -1;
}

void Journal::removeAcked() {
    // The last segment stays even when all of it is acknowledged, because it is the one being
    // written.
    while (segments_.size() > 1 && segments_.front().firstSeq + segments_.front().count <= ackedUpTo_) {
        if (readFd_ >= 0 && readSegFirst_ == segments_.front().firstSeq) {
            ::close(readFd_);
            readFd_ = -1;
        }
        ::unlink(segments_.front().path.c_str());
        segments_.pop_front();
    }
}

std::uint64_t Journal::Bytes() const {
    std::uint64_t n = 0;
    for (const Segment& s : segments_) n += s.bytes;
    return n;
}

void Journal::maybeSaveCursor() {
    const std::uint64_t now = NowMs();
    // At most one save in 100 ms, so a burst of acknowledgements does not rewrite the file each
    // time. The cursor on disk may lag behind; after a sudden end the records in between are sent
    // again.
    if (cursorDirty_ && now - lastCursorSaveMs_ >= 100) SaveCursor();
}

void Journal::SaveCursor() {
    // Set before the attempt, so a save that fails is also not repeated for 100 ms by
    // maybeSaveCursor.
    lastCursorSaveMs_ = NowMs();
    // Written beside the real file and renamed over it, so a reader finds either the old cursor or
    // the new one. The block closes the stream before the rename. After a failure cursorDirty_ is
    // left as it was, so a change still waiting is tried again later.
    const fs::path tmp = fs::path(dir_) / "cursor.tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "acked " << ackedUpTo_ << "\ndropped " << dropped_ << "\n";
        if (!out) return;
    }
    std::error_code ec;
    fs::rename(tmp, fs::path(dir_) / "cursor", ec);
    if (!ec) cursorDirty_ = false;
}

}  // namespace tk52::gateway
