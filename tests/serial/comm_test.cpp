// The port object against the scripted library, in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/Box.h"
#include "tk52/serial/Global.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/FakeSerialLibrary.h"

namespace tk52 {
namespace {

using Op = FakeSerialLibrary::Op;

class CommTest : public ::testing::Test {
  protected:
    explicit CommTest(std::uint32_t tickStart = 0) : loop(tickStart) {
        timer = loop.CreateTimer();
        comm = std::make_unique<cComm>(loop, lib);
        comm->InitObject(*timer);
        onCommConn = comm->OnComm.connect([this] { onCommAt.push_back(loop.Now()); });
        for (int p : {1, 2, 3}) lib.AddPort(p);
    }

    // Opens port 1 at `rate` and forgets the calls that took.
    void open(std::int32_t rate = 9600, std::int32_t port = 1) {
        ASSERT_EQ(comm->OpenComm(port, rate, 0, 0), 0);
        lib.ClearCalls();
    }

    VirtualEventLoop loop;
    FakeSerialLibrary lib;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<cComm> comm;
    std::vector<std::uint64_t> onCommAt;
    Connection onCommConn;
};

// --- Baud table ---

TEST(BaudTableTest, RatesToCodes) {
    const std::vector<std::pair<std::int32_t, std::int16_t>> cases = {
        {50, 0},     {75, 1},      {110, 2},     {134, 3},     {150, 4},
        {300, 5},    {600, 6},     {1200, 7},    {1800, 8},    {2400, 9},
        {4800, 10},  {7200, 11},   {9600, 12},   {19200, 13},  {38400, 14},
        {57600, 15}, {115200, 16}, {230400, 17}, {460800, 18}, {921600, 19},
        {56000, -1}, {43000, -1},  {0, -1},      {-9600, -1},  {9601, -1}};
    for (const auto& [rate, code] : cases) EXPECT_EQ(BaudToCode(rate), code) << rate;
}

TEST(BaudTableTest, InitIsIdempotentAndRowsAreTheirPositions) {
    InitLineTables();
    const auto before = BaudTable;
    InitLineTables();
    for (std::size_t i = 0; i < kBaudTableRows; ++i) {
        EXPECT_EQ(BaudTable[i].code, static_cast<std::int16_t>(i));
        EXPECT_EQ(BaudTable[i].text, before[i].text);
    }
    EXPECT_EQ(BaudTable[0].text, "50");
    EXPECT_EQ(BaudTable[12].text, "9600");
    EXPECT_EQ(BaudTable[19].text, "921600");
    EXPECT_EQ(CodeToBaud(5), 300);
    EXPECT_EQ(CodeToBaud(-1), 0);
    EXPECT_EQ(CodeToBaud(20), 0);
}

// --- Creation and InitObject ---

TEST_F(CommTest, CreationSetsTheInitialFields) {
    VirtualEventLoop l;
    FakeSerialLibrary f;
    cComm c(l, f);
    EXPECT_EQ(c.GetPortNo(), 1);
    EXPECT_EQ(c.GetBaudCode(), 12);
    EXPECT_EQ(c.GetParityCode(), 0);
    EXPECT_EQ(c.GetDataBitsCode(), 3);
    EXPECT_EQ(c.GetStopBitsCode(), 0);
    EXPECT_EQ(c.GetHwFlow(), 0);
    EXPECT_EQ(c.GetSwFlow(), 0);
    EXPECT_EQ(c.GetDtrState(), 1);
    EXPECT_EQ(c.GetRtsState(), 1);
    EXPECT_EQ(c.GetSilenceMs(), 100);
    EXPECT_EQ(c.GetReadBuffSize(), 1024u);
    EXPECT_EQ(c.GetRecvBuff().size(), 20480u);
    EXPECT_TRUE(std::all_of(c.GetRecvBuff().begin(), c.GetRecvBuff().end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(c.DataLen(), 0);
    EXPECT_FALSE(c.PortOpen());
    EXPECT_EQ(c.GetLastRecvTick(), 0);
    EXPECT_TRUE(c.GetIsIdle());
    EXPECT_EQ(c.GetTimer(), nullptr);
    EXPECT_EQ(c.LineMode(), 3);
    EXPECT_TRUE(f.calls().empty());  // creation touches no port
}

TEST_F(CommTest, InitObjectStopsTheTimer) {
    VirtualEventLoop l;
    FakeSerialLibrary f;
    auto t = l.CreateTimer();
    t->setInterval(10);
    t->start();
    cComm c(l, f);
    c.InitObject(*t);
    EXPECT_FALSE(t->enabled());
    EXPECT_EQ(c.GetTimer(), t.get());
    l.Advance(500);
    EXPECT_TRUE(f.calls().empty());
}

// Without a lent timer the object never reads: another reader takes the
// port's bytes.
TEST_F(CommTest, WithoutInitObjectNothingIsRead) {
    FakeSerialLibrary f;
    f.AddPort(1);
    cComm c(loop, f);
    ASSERT_EQ(c.OpenComm(1, 9600, 0, 0), 0);
    f.Deliver(1, {0x01, 0x02});
    loop.Advance(500);
    EXPECT_EQ(f.Count(Op::Read), 0u);
    EXPECT_EQ(f.Pending(1), 2u);
    EXPECT_EQ(c.DataLen(), 0);
}

// --- GetComPortList ---

TEST_F(CommTest, PortListWithNoPorts) {
    FakeSerialLibrary none;
    cComm c(loop, none);
    std::vector<std::int32_t> list = {7, 8, 9};
    EXPECT_EQ(c.GetComPortList(list), 0);
    EXPECT_EQ(list, std::vector<std::int32_t>(100, 0));
    // Every number is opened and closed again, in ascending order.
    ASSERT_EQ(none.calls().size(), 200u);
    for (std::int32_t n = 1; n <= 100; ++n) {
        const auto& o = none.calls()[static_cast<std::size_t>(2 * (n - 1))];
        const auto& c2 = none.calls()[static_cast<std::size_t>(2 * (n - 1) + 1)];
        EXPECT_EQ(o.op, Op::Open);
        EXPECT_EQ(o.port, n);
        EXPECT_EQ(c2.op, Op::Close);
        EXPECT_EQ(c2.port, n);
    }
}

TEST_F(CommTest, PortListWithPortsOneAndThree) {
    FakeSerialLibrary some;
    some.AddPort(3);
    some.AddPort(1);
    cComm c(loop, some);
    std::vector<std::int32_t> list(250, 5);
    EXPECT_EQ(c.GetComPortList(list), 2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    EXPECT_TRUE(std::all_of(list.begin() + 2, list.end(), [](std::int32_t v) { return v == 0; }));
    EXPECT_FALSE(some.IsOpen(1));
    EXPECT_FALSE(some.IsOpen(3));
    // The object's own fields are not touched.
    EXPECT_EQ(c.GetPortNo(), 1);
    EXPECT_FALSE(c.PortOpen());
}

// A port that is there but will not open now is listed, so that opening it
// can say why; one that fails for any other reason is not.
TEST_F(CommTest, PortListHoldsPortsInUseOrNotPermitted) {
    FakeSerialLibrary some;
    for (std::int32_t p : {2, 4, 5, 6}) some.AddPort(p);
    some.SetResult(Op::Open, sio::kErrInUse, 4);
    some.SetResult(Op::Open, sio::kErrDenied, 5);
    some.SetResult(Op::Open, sio::kErrOpenFailed, 6);
    cComm c(loop, some);
    std::vector<std::int32_t> list;
    EXPECT_EQ(c.GetComPortList(list), 3);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + 3),
              (std::vector<std::int32_t>{2, 4, 5}));
}

// --- OpenComm ---

TEST_F(CommTest, OpenMakesItsStepsInOrder) {
    EXPECT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->GetPortNo(), 2);
    // Last, what the port already holds is taken.
    const std::vector<Op> expected = {Op::Open, Op::Ioctl,   Op::FlowCtrl,         Op::DTR,
                                      Op::RTS,  Op::GetBaud, Op::SetWriteTimeouts, Op::Read};
    EXPECT_EQ(lib.Ops(), expected);
    for (const auto& c : lib.calls()) EXPECT_EQ(c.port, 2);
    const auto& io = lib.calls()[1];
    EXPECT_EQ(io.a, 12);             // baud code of 9600
    EXPECT_EQ(io.b, 3);              // 8 data bits, no parity, one stop bit
    EXPECT_EQ(lib.calls()[2].a, 0);  // no flow control
    EXPECT_EQ(lib.calls()[3].a, 1);  // DTR on
    EXPECT_EQ(lib.calls()[4].a, 1);  // RTS on
    EXPECT_EQ(lib.calls()[6].a, 100);
}

// An open line with nothing arriving wakes nothing: no read, no timer.
TEST_F(CommTest, AQuietOpenPortIsNeverRead) {
    open();
    EXPECT_FALSE(timer->enabled());
    loop.Advance(10'000);
    EXPECT_EQ(lib.Count(Op::Read), 0u);
    EXPECT_TRUE(onCommAt.empty());
}

// Bytes are read when the library says they are there, and each receipt
// raises OnReceive with the bytes already held; bytes for another port, or
// for a port that is not open, are not read.
TEST_F(CommTest, BytesAreTakenOnTheReadyReadNotification) {
    open(9600, 2);
    std::vector<std::pair<std::uint64_t, std::int32_t>> received;
    auto r = comm->OnReceive.connect([&] { received.push_back({loop.Now(), comm->DataLen()}); });
    loop.Schedule(5, [&] { lib.Deliver(2, {0x01, 0x03}); });
    loop.Schedule(40, [&] { lib.Deliver(2, {0x02}); });
    loop.Schedule(60, [&] { lib.Deliver(3, {0x77}); });  // not our port
    loop.Advance(100);
    EXPECT_EQ(received, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{5, 2}, {40, 3}}));
    EXPECT_EQ(lib.Pending(3), 1u);
    EXPECT_TRUE(onCommAt.empty());
    loop.Advance(100);
    EXPECT_EQ(onCommAt, (std::vector<std::uint64_t>{141}));
}

// Bytes the library held at the open came under this open: they are read
// at once, and end a frame by the silence as any.
TEST_F(CommTest, BytesHeldAtTheOpenAreTaken) {
    lib.Deliver(1, {0x42, 0x43});
    open();
    EXPECT_EQ(comm->DataLen(), 2);
    loop.Advance(200);
    EXPECT_EQ(onCommAt, (std::vector<std::uint64_t>{101}));
}

// Once handed over, the open port's bytes are another reader's: left in the
// library, a frame under way ends without OnComm; the next open receives again.
TEST_F(CommTest, HandOverLeavesTheBytesToAnotherReader) {
    open();
    lib.Deliver(1, {0x01});
    comm->HandOver();
    EXPECT_FALSE(timer->enabled());
    lib.Deliver(1, {0x02, 0x03});
    loop.Advance(500);
    EXPECT_TRUE(onCommAt.empty());
    EXPECT_EQ(lib.Pending(1), 2u);
    EXPECT_EQ(comm->DataLen(), 1);

    comm->CloseComm();
    lib.ClearCalls();
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x02, 0x03}));  // held by the library at the open
    lib.Deliver(1, {0x04});
    loop.Advance(200);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x04}));
}

TEST_F(CommTest, LineModeFromStopBitAndParity) {
    struct Case {
        std::int32_t stop, parity, mode;
    };
    const Case cases[] = {{0, 0, 3}, {0, 1, 11}, {0, 2, 27}, {1, 0, 7}, {1, 1, 15}, {1, 2, 31}};
    for (const auto& c : cases) {
        lib.ClearCalls();
        ASSERT_EQ(comm->OpenComm(1, 9600, c.stop, c.parity), 0);
        const auto io = lib.CallsOf(Op::Ioctl);
        ASSERT_EQ(io.size(), 1u);
        EXPECT_EQ(io[0].b, c.mode) << c.stop << "/" << c.parity;
        comm->CloseComm();
    }
}

TEST_F(CommTest, OutOfRangeStopBitAndParityKeepThePreviousBits) {
    ASSERT_EQ(comm->OpenComm(1, 9600, 1, 2), 0);
    comm->CloseComm();
    lib.ClearCalls();
    ASSERT_EQ(comm->OpenComm(1, 9600, 7, 5), 0);
    EXPECT_EQ(lib.CallsOf(Op::Ioctl).at(0).b, 31);
    EXPECT_EQ(comm->GetParityCode(), 24);
    EXPECT_EQ(comm->GetStopBitsCode(), 4);
    comm->CloseComm();
    ASSERT_EQ(comm->OpenComm(1, 9600, -1, 1), 0);
    EXPECT_EQ(comm->LineMode(), 15);  // odd parity, two stop bits kept
}

TEST_F(CommTest, RateOutsideTheTableTouchesNoPort) {
    open();
    lib.Deliver(1, {0x01});
    comm->CloseComm();  // the silence keeps running
    lib.ClearCalls();
    EXPECT_EQ(comm->OpenComm(3, 56000, 1, 1), 3);
    EXPECT_EQ(comm->GetPortNo(), 3);
    EXPECT_EQ(comm->GetBaudCode(), -1);
    EXPECT_EQ(comm->GetStopBitsCode(), 4);
    EXPECT_EQ(comm->GetParityCode(), 8);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(comm->OpenComm(3, 43000, 0, 0), 3);
}

TEST_F(CommTest, RateOutsideTheTableLeavesAStoppedTimerStopped) {
    EXPECT_EQ(comm->OpenComm(1, 56000, 0, 0), 3);
    EXPECT_FALSE(timer->enabled());
    EXPECT_TRUE(lib.calls().empty());
}

TEST_F(CommTest, OpenWhileOpenChangesNothing) {
    open(9600, 2);
    EXPECT_EQ(comm->OpenComm(3, 300, 1, 2), 2);
    EXPECT_EQ(comm->GetPortNo(), 2);
    EXPECT_EQ(comm->GetBaudCode(), 12);
    EXPECT_EQ(comm->LineMode(), 3);
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_TRUE(comm->PortOpen());
}

// Each refused step ends the open: the later steps are not made, the port
// is closed again, the silence of the earlier open is stopped.
TEST_F(CommTest, RefusedStepFailsTheOpen) {
    struct Case {
        Op refused;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        {Op::Open, {Op::Open, Op::Close}},
        {Op::Ioctl, {Op::Open, Op::Ioctl, Op::Close}},
        {Op::FlowCtrl, {Op::Open, Op::Ioctl, Op::FlowCtrl, Op::Close}},
        {Op::DTR, {Op::Open, Op::Ioctl, Op::FlowCtrl, Op::DTR, Op::Close}},
        {Op::RTS, {Op::Open, Op::Ioctl, Op::FlowCtrl, Op::DTR, Op::RTS, Op::Close}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FakeSerialLibrary::Name(c.refused));
        // A frame of an earlier open still arriving at its close.
        lib.ClearResults();
        open();
        lib.Deliver(1, {0x01});
        comm->CloseComm();
        lib.ClearCalls();
        ASSERT_TRUE(timer->enabled());

        lib.SetResult(c.refused, 5);
        EXPECT_EQ(comm->OpenComm(2, 9600, 0, 0), 1);
        EXPECT_EQ(lib.Ops(), c.ops);
        EXPECT_EQ(lib.calls().back().port, 2);
        EXPECT_FALSE(comm->PortOpen());
        EXPECT_FALSE(timer->enabled());
        EXPECT_FALSE(lib.IsOpen(2));
    }
}

TEST_F(CommTest, MissingPortFailsAndReadsNothing) {
    EXPECT_EQ(comm->OpenComm(9, 9600, 0, 0), 1);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(timer->enabled());
    loop.Advance(1000);
    EXPECT_EQ(lib.Count(Op::Read), 0u);
}

// The library's reason for a failed open, in the operator's words; the
// next open that succeeds forgets it.
TEST_F(CommTest, AFailedOpenSaysWhy) {
    struct Case {
        Op op;
        std::int32_t result;
        const char* group;
        std::int32_t rate;
        const char* reason;
    };
    const Case cases[] = {
        {Op::Open, sio::kErrNoDevice, "", 9600, "设备不存在"},
        {Op::Open, sio::kErrInUse, "", 9600, "串口已被其他程序占用"},
        {Op::Open, sio::kErrDenied, "dialout", 9600,
         "没有访问该设备的权限\r\n请把当前用户加入 dialout 组 (sudo usermod -aG dialout $USER), "
         "然后重新登录"},
        {Op::Open, sio::kErrDenied, "", 9600,
         "没有访问该设备的权限\r\n请让系统管理员为当前用户开放该设备的读写权限"},
        {Op::Open, sio::kErrOpenFailed, "", 9600, "打开失败 (错误码 -3)"},
        {Op::Ioctl, sio::kErrRate, "", 115200, "串口不支持 115200 波特率"},
        {Op::Ioctl, sio::kErrRefused, "", 9600, "串口不接受所选的线路设置 (错误码 -4)"},
        {Op::RTS, sio::kErrRefused, "", 9600, "串口不接受所选的线路设置 (错误码 -4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        lib.ClearResults();
        lib.SetResult(c.op, c.result, 2);
        lib.SetDeviceGroup(2, c.group);
        EXPECT_EQ(comm->OpenComm(2, c.rate, 0, 0), 1);
        EXPECT_EQ(test::Said(comm->OpenFailureReason()), c.reason);
        EXPECT_FALSE(lib.IsOpen(2));
        open();
        EXPECT_EQ(test::Said(comm->OpenFailureReason()), "");
        comm->CloseComm();
    }
    // A number with no port behind it, and a rate the console has no code for.
    EXPECT_EQ(comm->OpenComm(9, 9600, 0, 0), 1);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "设备不存在");
    EXPECT_EQ(comm->OpenComm(1, 43000, 0, 0), 3);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "本软件不支持43000波特率");
}

TEST_F(CommTest, AWriteThatFailsSaysWhy) {
    struct Case {
        std::int32_t result;
        const char* failure;
    };
    const Case cases[] = {
        {8, ""},
        {3, "写超时, 只发出 3/8 字节"},
        {0, "写超时, 只发出 0/8 字节"},
        {sio::kErrRefused, "系统拒绝写入"},
        {sio::kErrNoDevice, "串口已断开或已关闭"},
        {-9, "写入失败 (错误码 -9)"},
    };
    open();
    const ByteArray frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        lib.SetResult(Op::Write, c.result);
        comm->SendData(frame);
        EXPECT_EQ(test::Said(comm->SendFailure()), c.failure);
        lib.ClearResults();
        comm->SendData(frame);
        EXPECT_EQ(test::Said(comm->SendFailure()), "");
    }
}

// --- Write time-outs ---

TEST_F(CommTest, WriteTimeoutAtOpenIsOneHundredAtEveryTableRate) {
    for (std::size_t i = 0; i < kBaudTableRows; ++i) {
        const std::int32_t rate = CodeToBaud(static_cast<std::int32_t>(i));
        lib.ClearCalls();
        ASSERT_EQ(comm->OpenComm(1, rate, 0, 0), 0) << rate;
        EXPECT_EQ(lib.WriteTimeout(1), 100) << rate;
        comm->CloseComm();
    }
}

TEST_F(CommTest, WriteTimeoutAtOpenFollowsTheRateTheLibraryReports) {
    // Three character times of a very slow line: 3 x round(1000 / 20) = 150.
    lib.SetResult(Op::GetBaud, 20);
    ASSERT_EQ(comm->OpenComm(1, 50, 0, 0), 0);
    EXPECT_EQ(lib.WriteTimeout(1), 150);
}

TEST_F(CommTest, SendDataSetsItsOwnTimeoutAndRestoresTheEarlierOne) {
    struct Case {
        std::int32_t rate, during;
    };
    const Case cases[] = {{300, 1707}, {600, 853}, {1200, 512}, {9600, 512}, {115200, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        open(c.rate);
        const ByteArray frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
        comm->SendData(frame);
        const std::vector<Op> expected = {Op::GetWriteTimeouts, Op::GetBaud, Op::SetWriteTimeouts,
                                          Op::Write, Op::SetWriteTimeouts};
        EXPECT_EQ(lib.Ops(), expected);
        EXPECT_EQ(lib.calls()[2].a, c.during);
        EXPECT_EQ(lib.calls()[3].bytes, frame);
        EXPECT_EQ(lib.calls()[3].a, 8);
        EXPECT_EQ(lib.calls()[4].a, 100);
        EXPECT_EQ(lib.WriteTimeout(1), 100);
        comm->CloseComm();
    }
}

TEST_F(CommTest, SendDataRaisesOnSendAfterTheWriteEvenWhenItFails) {
    open();
    std::vector<ByteArray> sent;
    std::vector<std::size_t> writesSeen;
    auto conn = comm->OnSend.connect([&](ByteArray& b) {
        sent.push_back(b);
        writesSeen.push_back(lib.Count(Op::Write));
    });
    comm->SendData({0xAA, 0x55});
    lib.SetResult(Op::Write, -1);
    comm->SendData({0x01});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (ByteArray{0xAA, 0x55}));
    EXPECT_EQ(sent[1], (ByteArray{0x01}));
    EXPECT_EQ(writesSeen, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(lib.WriteTimeout(1), 100);
}

TEST_F(CommTest, SendDataDoesNotTestPortOpen) {
    // The callers test PortOpen; the object writes through the library anyway.
    comm->SendData({0x10});
    EXPECT_EQ(lib.Count(Op::Write), 1u);
    EXPECT_EQ(lib.CallsOf(Op::Write)[0].port, 1);
}

// --- Receiving and the silence rule ---

// Pieces of bytes arriving at given instants, and the instants at which the
// port object raises OnComm: once more than 100 ms of silence have followed
// the last byte. Times from the open; the tick counter may start anywhere.
struct SilenceCase {
    const char* name;
    std::uint32_t tickStart;
    std::vector<std::pair<std::uint64_t, ByteArray>> pieces;
    std::vector<std::uint64_t> onCommAt;
    ByteArray held;  // everything received, as nobody took a frame
};

class SilenceRule : public CommTest, public ::testing::WithParamInterface<SilenceCase> {
  protected:
    SilenceRule() : CommTest(GetParam().tickStart) {}
};

TEST_P(SilenceRule, FramesEndAfterMoreThanOneHundredMillisecondsOfSilence) {
    const SilenceCase& c = GetParam();
    open();
    for (const auto& [at, bytes] : c.pieces)
        loop.Schedule(at, [this, b = bytes] { lib.Deliver(1, b); });
    loop.Advance(1000);
    EXPECT_EQ(onCommAt, c.onCommAt);
    EXPECT_EQ(comm->GetData(), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SilenceRule,
    ::testing::Values(
        // Each piece restarts the silence: 101 ms after the last.
        SilenceCase{"three_pieces_60ms_apart_are_one_frame",
                    0,
                    {{10, {0x01, 0x03}}, {70, {0x02, 0x00}}, {130, {0x7B, 0xF8, 0x67}}},
                    {231},
                    {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x67}},
        SilenceCase{"two_pieces_200ms_apart_are_two_frames",
                    0,
                    {{10, {0x11}}, {210, {0x22}}},
                    {111, 311},
                    {0x11, 0x22}},
        // A piece exactly 100 ms after the last still belongs to its frame.
        SilenceCase{"exactly_100ms_of_silence_is_not_enough",
                    0,
                    {{10, {0x42}}, {110, {0x43}}},
                    {211},
                    {0x42, 0x43}},
        // The counter wraps 121 ms after the open, between the two pieces.
        SilenceCase{"across_the_tick_counter_wrap",
                    0xFFFFFFFFu - 120u,
                    {{60, {0x01}}, {150, {0x02}}},
                    {251},
                    {0x01, 0x02}}),
    [](const auto& i) { return std::string(i.param.name); });

// Until the frame ends the object is not idle and remembers the tick of the
// last bytes; OnComm comes once per frame.
TEST_F(CommTest, BusyUntilTheFrameEnds) {
    open();
    loop.Schedule(10, [&] { lib.Deliver(1, {0x42}); });
    loop.Advance(110);
    EXPECT_TRUE(onCommAt.empty());
    EXPECT_FALSE(comm->GetIsIdle());
    EXPECT_EQ(comm->GetLastRecvTick(), 10);
    loop.Advance(1);
    EXPECT_TRUE(comm->GetIsIdle());
    loop.Advance(1000);
    EXPECT_EQ(onCommAt.size(), 1u);
}

TEST_F(CommTest, ListenersRunInsideTheSilenceTickInConnectionOrder) {
    open();
    std::vector<std::string> order;
    auto a =
        comm->OnComm.connect([&] { order.push_back("window:" + std::to_string(comm->DataLen())); });
    auto b = comm->OnComm.connect([&] { order.push_back("search"); });
    lib.Deliver(1, {0x01, 0x02});
    loop.Advance(200);
    EXPECT_EQ(order, (std::vector<std::string>{"window:2", "search"}));
}

TEST_F(CommTest, GetDataWithNothingReceivedGivesOneZero) {
    EXPECT_EQ(comm->GetData(), (ByteArray{0x00}));
    EXPECT_EQ(comm->DataLen(), 0);
}

TEST_F(CommTest, GetDataTwiceGivesTheFrameThenItsFirstByte) {
    open();
    lib.Deliver(1, {0x5A, 0x01, 0x02});
    loop.Advance(200);
    ASSERT_EQ(onCommAt.size(), 1u);
    const auto idle = comm->GetIsIdle();
    const auto last = comm->GetLastRecvTick();
    EXPECT_EQ(comm->GetData(), (ByteArray{0x5A, 0x01, 0x02}));
    EXPECT_EQ(comm->DataLen(), 0);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x5A}));
    EXPECT_EQ(comm->GetIsIdle(), idle);
    EXPECT_EQ(comm->GetLastRecvTick(), last);
    // The receive buffer is not cleared: the next frame overwrites its start.
    lib.Deliver(1, {0x07});
    loop.Advance(200);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x07}));
    EXPECT_EQ(comm->GetRecvBuff()[1], 0x01);
}

TEST_F(CommTest, CloseDuringAFrameStillCompletesIt) {
    open();
    lib.Deliver(1, {0x01, 0x02, 0x03});
    loop.Advance(60);
    comm->CloseComm();
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(comm->DataLen(), 3);
    EXPECT_FALSE(comm->GetIsIdle());
    loop.Schedule(10, [&] { lib.Deliver(1, {0x04}); });  // too late: the port is closed
    loop.Advance(200);
    EXPECT_EQ(onCommAt, (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x02, 0x03}));
}

// What one open received never joins a frame of the next: neither a frame
// still arriving at the close nor a complete one that nobody took.
TEST_F(CommTest, AnOpenStartsWithNothingReceived) {
    struct Case {
        const char* name;
        std::uint64_t closeAfterMs;  // after the first bytes were delivered
    };
    for (const Case& c :
         {Case{"frame still arriving", 60}, Case{"frame complete, not taken", 250}}) {
        SCOPED_TRACE(c.name);
        onCommAt.clear();
        open(9600, 2);
        lib.Deliver(2, {0xEE, 0xEE, 0xEE});
        loop.Advance(c.closeAfterMs);
        ASSERT_EQ(comm->DataLen(), 3);
        const std::size_t completedBefore = onCommAt.size();
        comm->CloseComm();
        ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
        EXPECT_EQ(comm->DataLen(), 0);
        EXPECT_TRUE(comm->GetIsIdle());
        loop.Advance(500);
        EXPECT_EQ(onCommAt.size(), completedBefore);  // the old frame never completes now

        const std::uint64_t sent = loop.Now();
        lib.Deliver(2, {0x01, 0x03});
        loop.Advance(500);
        EXPECT_EQ(onCommAt.back(), sent + 101);
        EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x03}));
        comm->CloseComm();
        loop.Advance(500);
    }
}

// TakeUnread empties both the port object's buffer and what the library
// still holds, and the frame under way ends without OnComm; what arrives
// after it is a frame of its own.
TEST_F(CommTest, TakeUnreadTakesHeldAndPendingBytesAndEndsTheFrameQuietly) {
    lib.NotifyThrough(&loop);  // the notification comes at the loop's next instant
    open();
    lib.Deliver(1, {0x01, 0x02});
    loop.Advance(60);
    lib.Deliver(1, {0x03});  // not yet read
    ASSERT_EQ(comm->DataLen(), 2);
    EXPECT_EQ(comm->TakeUnread(), (ByteArray{0x01, 0x02, 0x03}));
    EXPECT_EQ(comm->DataLen(), 0);
    EXPECT_TRUE(comm->GetIsIdle());
    loop.Advance(500);
    EXPECT_TRUE(onCommAt.empty());
    EXPECT_TRUE(comm->TakeUnread().empty());

    const std::uint64_t sent = loop.Now();
    lib.Deliver(1, {0x01, 0x03});
    loop.Advance(500);
    ASSERT_EQ(onCommAt.size(), 1u);
    EXPECT_GT(onCommAt[0], sent + 100);  // by the silence rule, as any frame
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x03}));
}

// A refused rate or a failed open leaves what was held, so a frame that
// arrived under the earlier open still completes after the close.
TEST_F(CommTest, AnOpenThatFailsKeepsWhatWasReceived) {
    open();
    lib.Deliver(1, {0x01, 0x02});
    loop.Advance(60);
    comm->CloseComm();
    EXPECT_EQ(comm->OpenComm(1, 56000, 0, 0), 3);
    loop.Advance(200);
    EXPECT_EQ(onCommAt, (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x02}));
}

TEST_F(CommTest, CloseCommClosesThePortNumberAndIgnoresTheResult) {
    open(9600, 3);
    lib.SetResult(Op::Close, -7);
    comm->CloseComm();
    EXPECT_FALSE(comm->PortOpen());
    ASSERT_EQ(lib.Count(Op::Close), 1u);
    EXPECT_EQ(lib.CallsOf(Op::Close)[0].port, 3);
}

TEST_F(CommTest, AFullBufferDropsWhatDoesNotFit) {
    open();
    ByteArray burst(21000);
    std::iota(burst.begin(), burst.end(), std::uint8_t{0});
    lib.Deliver(1, burst);  // one notification: 21 reads of at most 1024 bytes
    loop.Advance(200);
    EXPECT_EQ(comm->DataLen(), 20480);
    EXPECT_EQ(lib.Pending(1), 0u);
    EXPECT_EQ(onCommAt.size(), 1u);
    const ByteArray got = comm->GetData();
    EXPECT_EQ(got, ByteArray(burst.begin(), burst.begin() + 20480));
    // Room again after GetData.
    lib.Deliver(1, {0xEE});
    loop.Advance(200);
    EXPECT_EQ(comm->GetData(), (ByteArray{0xEE}));
}

// A library that claims more than it may copy, on every read: each read
// counts at most the read buffer, the notification's reads are bounded and
// the receive buffer never overflows.
TEST_F(CommTest, ALibraryClaimingMoreThanTheReadBufferIsCappedAtIt) {
    open();
    lib.SetResult(Op::Read, 5000, 1);
    lib.Deliver(1, {0x01});
    EXPECT_EQ(lib.Count(Op::Read), static_cast<std::size_t>(cComm::kReadsPerNotification));
    EXPECT_EQ(comm->DataLen(), cComm::kRecvBuffSize);
    lib.ClearResults();
    loop.Advance(200);
    EXPECT_EQ(onCommAt.size(), 1u);
}

// One notification reads until the library has no more, each read up to
// the read buffer.
TEST_F(CommTest, ANotificationReadsUntilNothingIsLeft) {
    open(9600, 2);
    lib.Deliver(2, ByteArray(2500, 0x5A));
    const auto reads = lib.CallsOf(Op::Read);
    ASSERT_EQ(reads.size(), 4u);  // 1024, 1024, 452, then nothing
    for (const auto& r : reads) {
        EXPECT_EQ(r.port, 2);
        EXPECT_EQ(r.a, 1024);
    }
    EXPECT_EQ(comm->DataLen(), 2500);
}

// --- Destruction ---

TEST_F(CommTest, DestructionStopsTheSilenceAndClosesThePort) {
    open(9600, 2);
    lib.Deliver(2, {0x01});
    comm.reset();
    EXPECT_FALSE(timer->enabled());
    ASSERT_EQ(lib.Count(Op::Close), 1u);
    EXPECT_EQ(lib.CallsOf(Op::Close)[0].port, 2);
    EXPECT_FALSE(lib.IsOpen(2));
    lib.ClearCalls();
    timer->start();  // the owner's timer ticks on without the object
    lib.AddPort(2);
    ASSERT_EQ(lib.sio_open(2), 0);
    lib.Deliver(2, {0x02});  // and the library notifies no one
    loop.Advance(200);
    EXPECT_EQ(lib.Count(Op::Read), 0u);
}

TEST_F(CommTest, DestructionClosesEvenAClosedPort) {
    comm.reset();
    EXPECT_EQ(lib.Ops(), std::vector<Op>{Op::Close});
}

TEST_F(CommTest, ATimerReleasedBeforeTheObjectIsLeftAlone) {
    open();
    timer.reset();
    EXPECT_EQ(comm->GetTimer(), nullptr);
    comm->CloseComm();
    EXPECT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);  // opens, with no timer to use
    comm.reset();                                 // stops nothing, closes the port
    EXPECT_FALSE(lib.IsOpen(1));
}

TEST_F(CommTest, ReleasedInsideItsOwnOnComm) {
    open();
    int after = 0;
    auto kill = comm->OnComm.connect([&] { comm.reset(); });
    auto later = timer->Tick().connect([&] { ++after; });
    lib.Deliver(1, {0x01});
    loop.Advance(200);
    EXPECT_EQ(comm, nullptr);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(after, 1);  // the tick that released it still reached its other listeners
}

TEST_F(CommTest, ReleasedInsideItsOwnOnReceive) {
    open();
    auto kill = comm->OnReceive.connect([&] { comm.reset(); });
    lib.Deliver(1, {0x01});
    EXPECT_EQ(comm, nullptr);
    lib.AddPort(1);
    ASSERT_EQ(lib.sio_open(1), 0);
    lib.Deliver(1, {0x02});  // the released object no longer listens
    EXPECT_EQ(lib.Pending(1), 1u);
}

TEST_F(CommTest, ReleasedInsideItsOwnOnSend) {
    open();
    auto kill = comm->OnSend.connect([&](ByteArray&) { comm.reset(); });
    comm->SendData({0x01, 0x02});
    EXPECT_EQ(comm, nullptr);
    EXPECT_EQ(lib.Written(1), (ByteArray{0x01, 0x02}));
}

}  // namespace
}  // namespace tk52
