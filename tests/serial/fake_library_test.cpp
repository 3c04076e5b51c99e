// What other tests rely on in the scripted serial library.
#include <gtest/gtest.h>

#include <vector>

#include "tk52/test/FakeSerialLibrary.h"

namespace tk52 {
namespace {

using Op = FakeSerialLibrary::Op;

TEST(FakeSerialLibraryTest, OpensOnlyPresentPortsAndKeepsTheirSettings) {
    FakeSerialLibrary lib;
    lib.AddPort(4);
    EXPECT_NE(lib.sio_open(3), 0);
    EXPECT_NE(lib.sio_ioctl(3, 12, 3), 0);  // not open
    ASSERT_EQ(lib.sio_open(4), 0);
    EXPECT_TRUE(lib.IsOpen(4));
    EXPECT_EQ(lib.sio_ioctl(4, 5, 31), 0);
    EXPECT_NE(lib.sio_ioctl(4, 20, 3), 0);  // no such baud code
    EXPECT_EQ(lib.sio_flowctrl(4, 0), 0);
    EXPECT_EQ(lib.sio_DTR(4, 1), 0);
    EXPECT_EQ(lib.sio_RTS(4, 0), 0);
    EXPECT_EQ(lib.BaudCode(4), 5);
    EXPECT_EQ(lib.Mode(4), 31);
    EXPECT_EQ(lib.FlowMode(4), 0);
    EXPECT_EQ(lib.Dtr(4), 1);
    EXPECT_EQ(lib.Rts(4), 0);
    EXPECT_EQ(lib.sio_getbaud(4), 300);
    EXPECT_EQ(lib.sio_close(4), 0);
    EXPECT_FALSE(lib.IsOpen(4));
    EXPECT_EQ(lib.sio_getbaud(4), 0);
    EXPECT_EQ(lib.sio_close(4), 0);  // harmless twice
}

TEST(FakeSerialLibraryTest, ResultOverridesPerPortBeforeAnyPort) {
    FakeSerialLibrary lib;
    lib.AddPort(1);
    lib.AddPort(2);
    lib.SetResult(Op::Open, 9);
    lib.SetResult(Op::Open, 0, 2);
    EXPECT_EQ(lib.sio_open(1), 9);
    EXPECT_FALSE(lib.IsOpen(1));
    EXPECT_EQ(lib.sio_open(2), 0);
    EXPECT_TRUE(lib.IsOpen(2));
    lib.SetResult(Op::Ioctl, -3, 2);
    EXPECT_EQ(lib.sio_ioctl(2, 12, 3), -3);
    EXPECT_EQ(lib.BaudCode(2), -1);  // refused: not kept
    lib.ClearResults();
    EXPECT_EQ(lib.sio_open(1), 0);
}

TEST(FakeSerialLibraryTest, ReadHandsOutDeliveredBytesUpToItsCapacity) {
    FakeSerialLibrary lib;
    lib.AddPort(1);
    std::uint8_t buf[4] = {};
    lib.Deliver(1, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(lib.sio_read(1, buf, 4), 0);  // closed: the bytes wait
    EXPECT_EQ(lib.Pending(1), 6u);
    ASSERT_EQ(lib.sio_open(1), 0);
    EXPECT_EQ(lib.sio_read(1, buf, 4), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 4), (ByteArray{1, 2, 3, 4}));
    EXPECT_EQ(lib.sio_read(1, buf, 4), 2);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(lib.sio_read(1, buf, 4), 0);
    const auto reads = lib.CallsOf(Op::Read);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[1].bytes, (ByteArray{1, 2, 3, 4}));
    EXPECT_EQ(reads[1].a, 4);
    EXPECT_EQ(reads[1].result, 4);

    lib.logEmptyReads = false;
    EXPECT_EQ(lib.sio_read(1, buf, 4), 0);
    lib.Deliver(1, {7});
    EXPECT_EQ(lib.sio_read(1, buf, 4), 1);
    EXPECT_EQ(lib.Count(Op::Read), 5u);  // only the read that handed out a byte joined the log
}

TEST(FakeSerialLibraryTest, WriteRecordsTheBytesAndRunsOnWrite) {
    FakeSerialLibrary lib;
    lib.AddPort(2);
    std::vector<ByteArray> seen;
    lib.onWrite = [&](std::int32_t port, const ByteArray& b) {
        EXPECT_EQ(port, 2);
        seen.push_back(b);
        lib.Deliver(port, {0x99});  // answers from inside the write
    };
    const std::uint8_t frame[] = {0x00, 0x03, 0x00, 0x00};
    EXPECT_EQ(lib.sio_write(2, frame, 4), -1);  // closed
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(lib.sio_open(2), 0);
    EXPECT_EQ(lib.sio_write(2, frame, 4), 4);
    EXPECT_EQ(lib.sio_write(2, frame, 2), 2);
    EXPECT_EQ(lib.Written(2), (ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x03}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (ByteArray{0x00, 0x03}));
    EXPECT_EQ(lib.Pending(2), 2u);
    EXPECT_EQ(lib.CallsOf(Op::Write).back().bytes, (ByteArray{0x00, 0x03}));
}

TEST(FakeSerialLibraryTest, KeepsOneWriteTimeoutPerPort) {
    FakeSerialLibrary lib;
    std::int32_t ms = -1;
    lib.sio_GetWriteTimeouts(1, &ms);
    EXPECT_EQ(ms, 0);
    lib.sio_SetWriteTimeouts(1, 512);
    lib.sio_SetWriteTimeouts(2, 100);
    lib.sio_GetWriteTimeouts(1, &ms);
    EXPECT_EQ(ms, 512);
    EXPECT_EQ(lib.WriteTimeout(2), 100);
    EXPECT_EQ(lib.CallsOf(Op::GetWriteTimeouts).back().a, 512);
    EXPECT_EQ(lib.Count(Op::SetWriteTimeouts), 2u);
    EXPECT_EQ(lib.Ops(), (std::vector<Op>{Op::GetWriteTimeouts, Op::SetWriteTimeouts,
                                          Op::SetWriteTimeouts, Op::GetWriteTimeouts}));
    EXPECT_STREQ(FakeSerialLibrary::Name(Op::SetWriteTimeouts), "sio_SetWriteTimeouts");
}

}  // namespace
}  // namespace tk52
