// The journal on disk: order, acknowledgement, a restart, the bound and a
// write cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tk52/gateway/Journal.h"

namespace tk52::gateway {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own. A restart is played by letting one Journal go out of
// scope and opening a second one on the same folder.
class JournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, the test name keeps the
        // tests of one program apart.
        dir_ = fs::temp_directory_path() /
               ("tk52-journal-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is cleared but not created, so Open() has to make it.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The padding gives the records nearly equal sizes: 76 bytes of payload for a one-digit
    // number, 77 for two digits, 78 for three.
    std::string Payload(int i) const { return "{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(60, 'x') + "\"}"; }

    // Everything not yet handed out, as their payloads.
    static std::vector<std::string> Drain(Journal& j) {
        // Next() moves on with each record, so a second Drain() returns just what was appended or
        // rewound since the first.
        std::vector<std::string> out;
        while (auto r = j.Next()) out.push_back(r->topic + " " + r->payload);
        return out;
    }

    fs::path dir_;
};

TEST_F(JournalTest, HandsOutInOrderAndForgetsOnlyWhatIsAcknowledged) {
    Journal j(dir_.string(), 1 << 20);
    ASSERT_EQ(j.Open(), "");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(j.Append("t/" + std::to_string(i), Payload(i)), std::uint64_t(i));
    std::vector<std::uint64_t> seqs;
    while (auto r = j.Next()) {
        EXPECT_EQ(r->topic, "t/" + std::to_string(r->seq));
        EXPECT_EQ(r->payload, Payload(static_cast<int>(r->seq)));
        seqs.push_back(r->seq);
    }
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    // Handing out a record does not shorten the journal; that takes an acknowledgement.
    EXPECT_EQ(j.Depth(), 5u);
    // Acknowledgements in any order; a stale or unknown one changes nothing.
    j.Ack(3);
    j.Ack(0);
    j.Ack(0);
    j.Ack(99);
    // Five records less 3 and 0; the second Ack(0) and the unknown 99 take nothing off.
    EXPECT_EQ(j.Depth(), 3u);
    // After a lost connection everything unacknowledged goes again, in order,
    // without what the broker already has.
    j.Rewind();
    auto again = Drain(j);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0], "t/1 " + Payload(1));
    EXPECT_EQ(again[2], "t/4 " + Payload(4));
    for (std::uint64_t s : {1, 2, 4}) j.Ack(s);
    EXPECT_EQ(j.Depth(), 0u);
    EXPECT_EQ(j.Dropped(), 0u);
}

TEST_F(JournalTest, WhatWasNotAcknowledgedSurvivesARestart) {
    {
        Journal j(dir_.string(), 1 << 20);
        ASSERT_EQ(j.Open(), "");
        for (int i = 0; i < 10; ++i) j.Append("t", Payload(i));
        // Four are handed out but three acknowledged. Record 3 was still under way, so it has to
        // come again after the restart: 10 - 3 = 7 left.
        for (int i = 0; i < 4; ++i) j.Next();
        for (std::uint64_t s : {0, 1, 2}) j.Ack(s);
    }
    Journal j(dir_.string(), 1 << 20);
    ASSERT_EQ(j.Open(), "");
    EXPECT_EQ(j.Depth(), 7u);
    auto left = Drain(j);
    ASSERT_EQ(left.size(), 7u);
    EXPECT_EQ(left.front(), "t " + Payload(3));
    EXPECT_EQ(left.back(), "t " + Payload(9));
    // New records follow the old ones.
    EXPECT_EQ(j.Append("t", Payload(10)), std::uint64_t(10));
    EXPECT_EQ(Drain(j), std::vector<std::string>{"t " + Payload(10)});
}

TEST_F(JournalTest, AtTheBoundTheOldestAreDroppedAndCounted) {
    constexpr std::uint64_t kMax = 8192;
    std::uint64_t appended = 0;
    {
        Journal j(dir_.string(), kMax);
        ASSERT_EQ(j.Open(), "");
        // 500 payloads are 38,890 bytes together, several times the bound, so dropping has to set
        // in.
        for (int i = 0; i < 500; ++i) {
            // This asks whether there is a sequence number, not whether it is nonzero: the first
            // record has number 0.
            ASSERT_TRUE(j.Append("t", Payload(i)));
            ++appended;
            // Checked after every append, so room must be made within Append() itself and not at
            // some later time.
            ASSERT_LE(j.Bytes(), kMax);
        }
        EXPECT_GT(j.Dropped(), 0u);
        // Nothing is acknowledged here, so a record is either dropped or still held.
        EXPECT_EQ(j.Dropped() + j.Depth(), appended);
    }
    // The count is kept across a restart, and what is left is the newest, in order.
    Journal j(dir_.string(), kMax);
    ASSERT_EQ(j.Open(), "");
    const std::uint64_t dropped = j.Dropped();
    EXPECT_EQ(dropped + j.Depth(), appended);
    auto left = Drain(j);
    ASSERT_FALSE(left.empty());
    // The oldest go first, so with 300 dropped the records 0 to 299 are gone and the front one is
    // Payload(300).
    EXPECT_EQ(left.front(), "t " + Payload(static_cast<int>(dropped)));
    EXPECT_EQ(left.back(), "t " + Payload(499));
    // Summed from the files themselves, independently of what Bytes() reports.
    std::uint64_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("seg-", 0) == 0) bytes += e.file_size();
    EXPECT_LE(bytes, kMax);
}

TEST_F(JournalTest, AcknowledgedSegmentsLeaveTheDisk) {
    Journal j(dir_.string(), 8192);
    ASSERT_EQ(j.Open(), "");
    // These 60 payloads come to 4,610 bytes, well under the bound, so segments leave through
    // acknowledgement and not through dropping.
    for (int i = 0; i < 60; ++i) j.Append("t", Payload(i));
    while (auto r = j.Next()) j.Ack(r->seq);
    EXPECT_EQ(j.Depth(), 0u);
    EXPECT_EQ(j.Dropped(), 0u);
    // Up to one segment may stay behind, so the check is not for zero bytes.
    EXPECT_LE(j.Bytes(), j.SegmentBytes());
}

TEST_F(JournalTest, AWriteCutShortLosesOnlyItsRecord) {
    {
        Journal j(dir_.string(), 1 << 20);
        ASSERT_EQ(j.Open(), "");
        for (int i = 0; i < 3; ++i) j.Append("t", Payload(i));
    }
    fs::path seg;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("seg-", 0) == 0 && e.file_size() > 0) seg = e.path();
    ASSERT_FALSE(seg.empty());
    // A crash in the middle of the third record, and a stray tail.
    fs::resize_file(seg, fs::file_size(seg) - 10);
    { std::ofstream(seg, std::ios::app) << "garbage"; }
    Journal j(dir_.string(), 1 << 20);
    ASSERT_EQ(j.Open(), "");
    EXPECT_EQ(Drain(j), (std::vector<std::string>{"t " + Payload(0), "t " + Payload(1)}));
    // The cut record gives its number back: two records survive, 0 and 1, and the next one is 2.
    EXPECT_EQ(j.Append("t", Payload(5)), std::uint64_t(2));
    EXPECT_EQ(Drain(j), std::vector<std::string>{"t " + Payload(5)});
}

TEST_F(JournalTest, AFolderThatCannotBeMadeSaysWhy) {
    { std::ofstream(dir_) << "a file"; }
    // A plain file stands where the parent folder would be, so no folder can be created beneath
    // it.
    Journal j((dir_ / "journal").string(), 1 << 20);
    const std::string why = j.Open();
    EXPECT_NE(why.find("cannot make the journal folder"), std::string::npos) << why;
    fs::remove(dir_);
}

}  // namespace
}  // namespace tk52::gateway
