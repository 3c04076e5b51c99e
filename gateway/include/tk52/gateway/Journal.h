// The gateway's journal: every reading is written here first, and leaves only
// once the broker has acknowledged it. Kept on disk in a folder of segment
// files, so that it survives a restart of the gateway (and an outage of the
// broker of any length up to its bound); when the bound is reached the
// oldest segment goes, and the readings in it that never went out are
// counted as dropped.
//
// One record: the topic and the payload of one message. Records are numbered
// in the order they were appended; they go out in that order (Next) and are
// acknowledged in any order (Ack). Not thread-safe: the owner serialises.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>

namespace tk52::gateway {

struct JournalRecord {
    std::uint64_t seq = 0;
    std::string topic;
    std::string payload;
};

class Journal {
  public:
    // `dir` is made if missing. `maxBytes`: the most the segments hold together.
    Journal(std::string dir, std::uint64_t maxBytes);
    ~Journal();  // saves how far the broker acknowledged
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Reads what an earlier run left: empty on success, else what went wrong
    // (the folder cannot be made or written). A damaged record ends its
    // segment there (a crash in the middle of a write).
    std::string Open();

    // Appends a record; its number. Empty when it could not be written
    // (the disk full), with the reason in LastError().
    std::optional<std::uint64_t> Append(const std::string& topic, const std::string& payload);
    const std::string& LastError() const { return lastError_; }

    // The next record not yet handed out, oldest first; nothing when all are.
    std::optional<JournalRecord> Next();
    // The broker has the record numbered `seq`.
    void Ack(std::uint64_t seq);
    // Hands out again, from the oldest, every record not acknowledged (after
    // the connection to the broker was lost).
    void Rewind();

    // Records not yet acknowledged.
    std::uint64_t Depth() const { return nextSeq_ - ackedUpTo_ - ackedAhead_.size(); }
    // Records not yet handed out.
    std::uint64_t Unsent() const { return nextSeq_ - sendSeq_; }
    // Records dropped unacknowledged at the bound, over the journal's whole life.
    std::uint64_t Dropped() const { return dropped_; }
    // Bytes on disk in the segments.
    std::uint64_t Bytes() const;
    std::uint64_t SegmentBytes() const { return segmentBytes_; }

    // Writes how far the broker acknowledged (also done by itself, at most
    // every 100 ms as acknowledgements come in, and at the end).
    void SaveCursor();

  private:
    struct Segment {
        std::uint64_t firstSeq = 0;
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
        std::string path;
    };
    std::string segmentPath(std::uint64_t firstSeq) const;
    bool startSegment();
    void loadSegment(const std::string& path);
    void dropOldest();
    void removeAcked();
    void maybeSaveCursor();
    // Positions the reader on the record numbered `seq` (or the first after).
    void seekTo(std::uint64_t seq);

    std::string dir_;
    std::uint64_t maxBytes_;
    std::uint64_t segmentBytes_;
    std::deque<Segment> segments_;
    int writeFd_ = -1;

    std::uint64_t nextSeq_ = 0;    // number of the next record appended
    std::uint64_t sendSeq_ = 0;    // number of the next record handed out
    std::uint64_t ackedUpTo_ = 0;  // every record below is acknowledged
    std::set<std::uint64_t> ackedAhead_;
    std::uint64_t dropped_ = 0;
    bool cursorDirty_ = false;
    std::uint64_t lastCursorSaveMs_ = 0;

    // The reader: segment by first number, file and offset of the next record.
    int readFd_ = -1;
    std::uint64_t readSegFirst_ = 0;
    std::uint64_t readOffset_ = 0;
    std::string lastError_;
};

}  // namespace tk52::gateway
