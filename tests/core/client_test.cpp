// The request/reply client in virtual time: when an exchange ends and how,
// against scripted bytes on a fake line and against the simulated module.
#include "tk52/core/Client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/Global.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/FakeSerialLibrary.h"

namespace tk52 {
namespace {

using Outcome = Exchange::Outcome;
using DropReason = Client::DropReason;

ByteArray Frame(const char* text) {
    return *BuildFrame(text);  // the hex bytes and their CRC
}
ByteArray Bytes(const char* text) {
    return *GetByteArrForHexString(text, " ");
}
ByteArray Cat(ByteArray a, const ByteArray& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const ByteArray kReadCh1 = Bytes("01 03 00 28 00 01");  // station 1, one register

// A fake line on port 1 at 9600 bit/s: each request is answered by a script
// of (delay after the write, bytes) pieces.
class ScriptedClient : public ::testing::Test {
  protected:
    using Script = std::vector<std::pair<std::uint64_t, ByteArray>>;

    ScriptedClient() {
        InitLineTables();
        lib.AddPort(1);
        lib.NotifyThrough(&loop);
        lib.sio_open(1);
        lib.sio_ioctl(1, 12, 3);  // 9600 8N1
        lib.onWrite = [this](std::int32_t port, const ByteArray&) {
            if (scripts.empty()) return;
            const Script s = scripts.front();
            scripts.erase(scripts.begin());
            for (const auto& [delay, bytes] : s)
                loop.Schedule(delay, [this, port, b = bytes] { lib.Deliver(port, b); });
        };
        client.Attach(1, 9600);
        dropConn = client.Dropped.connect(
            [this](ByteArray& b, DropReason& why) { dropped.emplace_back(b, why); });
        sentConn = client.Sent.connect([this](ByteArray&) { sentAt = loop.Now(); });
    }

    // Submits `request` and runs until its exchange ends (or 10 s).
    Exchange Ask(const ByteArray& request, std::uint32_t timeoutMs = 0) {
        std::optional<Exchange> got;
        const std::uint64_t t0 = loop.Now();
        client.Submit(request, [&](const Exchange& e) { got = e; }, timeoutMs);
        loop.RunUntil([&] { return got.has_value(); }, 10'000);
        EXPECT_TRUE(got.has_value());
        tookMs = loop.Now() - t0;
        answerMs = loop.Now() - sentAt;
        return got.value_or(Exchange{});
    }

    VirtualEventLoop loop{500};
    FakeSerialLibrary lib;
    Client client{loop, lib};
    std::vector<Script> scripts;
    std::vector<std::pair<ByteArray, DropReason>> dropped;
    Connection dropConn, sentConn;
    std::uint64_t sentAt = 0;
    std::uint64_t tookMs = 0;    // from the submit to the end
    std::uint64_t answerMs = 0;  // from the request on the line to the end
};

// Every way a reply can end an exchange, each from one script.
TEST_F(ScriptedClient, OutcomeOfEachKindOfReply) {
    const ByteArray good = Frame("01 03 02 00 FD");
    struct Case {
        const char* what;
        ByteArray request;
        Script script;
        Outcome outcome;
        ByteArray reply;        // expected reply bytes
        std::uint8_t code = 0;  // exception code
    };
    const std::vector<Case> cases = {
        {"proper read", kReadCh1, {{20, good}}, Outcome::Answered, good},
        {"station 0 asks whichever module", Bytes("00 03 00 28 00 01"), {{20, good}},
         Outcome::Answered, good},
        {"byte count disagrees with the registers asked",
         kReadCh1, {{20, Frame("01 03 04 00 FD 00 FE")}}, Outcome::Mismatch,
         Frame("01 03 04 00 FD 00 FE")},
        {"exception of another function", kReadCh1, {{20, Frame("01 86 02")}}, Outcome::Mismatch,
         Frame("01 86 02")},
        {"exception of the read", kReadCh1, {{20, Frame("01 83 02")}}, Outcome::Exception,
         Frame("01 83 02"), 2},
        {"exception of a single write", Bytes("01 06 02 F8 00 80"), {{20, Frame("01 86 03")}},
         Outcome::Exception, Frame("01 86 03"), 3},
        {"exception of a multiple write", Bytes("01 10 02 F8 00 04 08 00 00 00 00 00 00 00 00"),
         {{20, Frame("01 90 04")}}, Outcome::Exception, Frame("01 90 04"), 4},
        {"write echoed", Bytes("01 06 02 F8 00 80"), {{20, Frame("01 06 02 F8 00 80")}},
         Outcome::Answered, Frame("01 06 02 F8 00 80")},
        {"echo of another register", Bytes("01 06 02 F8 00 80"),
         {{20, Frame("01 06 02 F9 00 80")}}, Outcome::Mismatch, Frame("01 06 02 F9 00 80")},
        {"reply from another station", kReadCh1, {{20, Frame("02 03 02 00 FD")}},
         Outcome::OtherStation, Frame("02 03 02 00 FD")},
        {"reply claiming station 0", kReadCh1, {{20, Frame("00 03 02 00 FD")}},
         Outcome::OtherStation, Frame("00 03 02 00 FD")},
        {"station 0 asked, station 0 claimed", Bytes("00 03 00 28 00 01"),
         {{20, Frame("00 03 02 00 FD")}}, Outcome::OtherStation, Frame("00 03 02 00 FD")},
        {"spoiled CRC", kReadCh1, {{20, Bytes("01 03 02 00 FD 00 00")}}, Outcome::Garbled,
         Bytes("01 03 02 00 FD 00 00")},
        {"a frame cut short", kReadCh1, {{20, Bytes("01 03 02 00")}}, Outcome::Garbled,
         Bytes("01 03 02 00")},
        {"nothing", kReadCh1, {}, Outcome::NoAnswer, {}},
        {"a lone byte", kReadCh1, {{20, Bytes("55")}}, Outcome::NoAnswer, {}},
        {"reply in pieces with long pauses", kReadCh1,
         {{20, Bytes("01 03")}, {320, Bytes("02 00")}, {640, Bytes("FD 79 C5")}},
         Outcome::Answered, good},
        {"noise right before the reply", kReadCh1, {{20, Cat(Bytes("55"), good)}},
         Outcome::Answered, good},
        {"noise right after the reply", kReadCh1, {{20, Cat(good, Bytes("AA BB"))}},
         Outcome::Answered, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripts = {c.script};
        const Exchange e = Ask(c.request);
        EXPECT_EQ(e.outcome, c.outcome);
        EXPECT_EQ(e.reply, c.reply);
        EXPECT_EQ(e.exceptionCode, c.code);
        EXPECT_EQ(e.request, Frame(GetHEXString(c.request).c_str()));
        loop.Advance(2000);  // whatever follows is dropped before the next case
    }
}

// A complete answer ends its exchange at its last byte; bytes that can never
// complete end it by the silence; a frame under way waits past it.
TEST_F(ScriptedClient, WhenTheExchangeEnds) {
    scripts = {{{20, Frame("01 03 02 00 FD")}}};
    Ask(kReadCh1);
    EXPECT_EQ(answerMs, 20u);

    scripts = {{{20, Bytes("01 03 02 00 FD 00 00")}}};
    Ask(kReadCh1);
    EXPECT_EQ(answerMs, 20u + Client::kSilenceMs);

    scripts = {{{20, Bytes("01 03")}, {500, Bytes("02 00 FD 79 C5")}}};
    EXPECT_EQ(Ask(kReadCh1).outcome, Outcome::Answered);
    EXPECT_EQ(answerMs, 500u);

    scripts = {{}};
    EXPECT_EQ(Ask(kReadCh1).outcome, Outcome::NoAnswer);
    EXPECT_EQ(answerMs, Client::DefaultTimeoutMs(9600, 8, 7));
    EXPECT_EQ(Client::DefaultTimeoutMs(9600, 8, 7), 986u);   // about a second at 9600
    EXPECT_EQ(Client::DefaultTimeoutMs(300, 8, 7), 2050u);   // two at 300

    scripts = {{}};
    EXPECT_EQ(Ask(kReadCh1, 150).outcome, Outcome::NoAnswer);
    EXPECT_EQ(answerMs, 150u);
}

TEST_F(ScriptedClient, StrayBytesAreDroppedAndSaidSo) {
    // Between exchanges: after the silence.
    lib.Deliver(1, Bytes("AA BB"));
    loop.Advance(Client::kSilenceMs + 5);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], std::make_pair(Bytes("AA BB"), DropReason::Unanswered));

    // Right before a request: as it goes out, not as its answer.
    dropped.clear();
    lib.Deliver(1, Frame("01 03 02 00 01"));
    loop.Advance(1);
    scripts = {{{20, Frame("01 03 02 00 FD")}}};
    const Exchange e = Ask(kReadCh1);
    EXPECT_EQ(e.reply, Frame("01 03 02 00 FD"));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], std::make_pair(Frame("01 03 02 00 01"), DropReason::BeforeRequest));

    // Noise within an exchange, and bytes after its answer.
    dropped.clear();
    scripts = {{{20, Bytes("55")}, {25, Cat(Frame("01 03 02 00 FD"), Bytes("EE"))}}};
    EXPECT_EQ(Ask(kReadCh1).outcome, Outcome::Answered);
    loop.Advance(Client::kSilenceMs + 5);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0], std::make_pair(Bytes("55"), DropReason::Noise));
    EXPECT_EQ(dropped[1], std::make_pair(Bytes("EE"), DropReason::Unanswered));
}

// One exchange at a time: a second request goes out once the first ended,
// and the answers reach their own requests.
TEST_F(ScriptedClient, QueuedRequestsGoOutOneAfterTheOther) {
    const ByteArray readCh2 = Bytes("01 03 00 29 00 01");
    scripts = {{{20, Frame("01 03 02 00 FD")}}, {{20, Frame("01 03 02 00 F8")}}};
    std::vector<std::pair<std::uint64_t, Exchange>> done;
    std::vector<std::uint64_t> sentAt;
    const Connection c = client.Sent.connect([&](ByteArray&) { sentAt.push_back(loop.Now()); });
    const std::uint64_t a = client.Submit(kReadCh1, [&](const Exchange& e) { done.emplace_back(loop.Now(), e); });
    const std::uint64_t b = client.Submit(readCh2, [&](const Exchange& e) { done.emplace_back(loop.Now(), e); });
    EXPECT_TRUE(client.Busy());
    EXPECT_EQ(client.Queued(), 1u);
    loop.Advance(1000);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].second.id, a);
    EXPECT_EQ(done[0].second.reply, Frame("01 03 02 00 FD"));
    EXPECT_EQ(done[1].second.id, b);
    EXPECT_EQ(done[1].second.reply, Frame("01 03 02 00 F8"));
    ASSERT_EQ(sentAt.size(), 2u);
    // The second waits 3.5 characters of quiet after the first answer.
    EXPECT_EQ(sentAt[1] - done[0].first, 5u);
    EXPECT_EQ(lib.Written(1), Cat(Frame("01 03 00 28 00 01"), Frame("01 03 00 29 00 01")));
}

// A reply sent twice: the copy is not the answer to the next request.
TEST_F(ScriptedClient, DoubledReplyIsNotTheNextAnswer) {
    const ByteArray first = Frame("01 03 02 00 FD");
    // Each byte a millisecond apart, the copy straight after.
    Script twice;
    for (std::size_t i = 0; i < 2 * first.size(); ++i)
        twice.push_back({20 + i, ByteArray{first[i % first.size()]}});
    scripts = {twice, {{20, Frame("01 03 02 00 F8")}}};
    EXPECT_EQ(Ask(kReadCh1).reply, first);
    EXPECT_EQ(Ask(Bytes("01 03 00 29 00 01")).reply, Frame("01 03 02 00 F8"));
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped.back(), std::make_pair(first, DropReason::BeforeRequest));
}

// A reply later than the time-out: with a quiet time after no answer it is
// dropped, never taken for the next request's answer.
TEST_F(ScriptedClient, LateReplyIsNotTheNextAnswer) {
    client.SetQuietAfterNoAnswer(500);
    scripts = {{{600, Frame("01 03 02 00 FD")}}, {{20, Frame("01 03 02 00 F8")}}};
    EXPECT_EQ(Ask(kReadCh1, 500).outcome, Outcome::NoAnswer);
    const Exchange next = Ask(Bytes("01 03 00 29 00 01"), 500);
    EXPECT_EQ(next.reply, Frame("01 03 02 00 F8"));
    EXPECT_EQ(tookMs, 100u + 500u + 20u);  // the late reply came, then 500 ms of quiet
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], std::make_pair(Frame("01 03 02 00 FD"), DropReason::Unanswered));
}

// An answer that is there when the time-out comes, its notification not yet
// (the program held up on a loaded machine), is the answer, not a late reply.
TEST_F(ScriptedClient, AnAnswerAlreadyThereAtTheTimeOutIsTaken) {
    struct Case {
        const char* what;
        ByteArray bytes;
        Outcome outcome;
    };
    const Case cases[] = {
        {"the whole answer", Frame("01 03 02 00 FD"), Outcome::Answered},
        {"the module's refusal", Frame("01 83 02"), Outcome::Exception},
        {"part of an answer", Bytes("01 03 02"), Outcome::Garbled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dropped.clear();
        lib.onWrite = [this, b = c.bytes](std::int32_t port, const ByteArray&) {
            loop.Schedule(300, [this, port, b] { lib.DeliverAnnouncedLate(port, b, 400); });
        };
        const Exchange e = Ask(kReadCh1, 500);
        EXPECT_EQ(e.outcome, c.outcome);
        EXPECT_EQ(e.reply, c.bytes);
        EXPECT_EQ(answerMs, 500u);  // at the time-out, not before it
        loop.Advance(1000);         // the notification comes, with nothing left to read
        EXPECT_TRUE(dropped.empty());
        EXPECT_EQ(lib.Pending(1), 0u);
    }
}

// Each exchange's time-out counts from its own request: the tick armed for
// an earlier one does not end a later one.
TEST_F(ScriptedClient, TimeOutBelongsToItsExchange) {
    scripts = {{{400, Frame("01 03 02 00 FD")}}, {}};
    EXPECT_EQ(Ask(kReadCh1, 500).outcome, Outcome::Answered);
    EXPECT_EQ(Ask(kReadCh1, 500).outcome, Outcome::NoAnswer);
    EXPECT_EQ(tookMs, 5u + 500u);  // 3.5 characters of quiet first
}

TEST_F(ScriptedClient, FailedWriteDetachAndCancel) {
    lib.SetResult(FakeSerialLibrary::Op::Write, sio::kErrRefused, 1);
    Exchange e = Ask(kReadCh1);
    EXPECT_EQ(e.outcome, Outcome::SendFailed);
    EXPECT_EQ(e.written, sio::kErrRefused);
    lib.ClearResults();

    // Detach abandons the exchange on the line and the queued ones; a
    // callback that submits again is told at once that nothing is attached.
    std::vector<Outcome> ended;
    client.Submit(kReadCh1, [&](const Exchange& x) { ended.push_back(x.outcome); });
    client.Submit(kReadCh1, [&](const Exchange& x) {
        ended.push_back(x.outcome);
        client.Submit(kReadCh1, [&](const Exchange& y) { ended.push_back(y.outcome); });
    });
    client.Detach();
    EXPECT_EQ(ended, (std::vector<Outcome>{Outcome::Abandoned, Outcome::Abandoned,
                                           Outcome::SendFailed}));
    loop.Advance(3000);
    EXPECT_EQ(ended.size(), 3u);

    // Cancel of a queued request and of the one on the line.
    client.Attach(1, 9600);
    ended.clear();
    const std::uint64_t a = client.Submit(kReadCh1, [&](const Exchange& x) { ended.push_back(x.outcome); });
    const std::uint64_t b = client.Submit(kReadCh1, [&](const Exchange& x) { ended.push_back(x.outcome); });
    client.Cancel(b);
    client.Cancel(a);
    EXPECT_EQ(ended, (std::vector<Outcome>{Outcome::Abandoned, Outcome::Abandoned}));
    EXPECT_FALSE(client.Busy());
}

TEST(ClientLifetime, ACallbackMayDestroyTheClient) {
    InitLineTables();
    VirtualEventLoop loop;
    FakeSerialLibrary lib;
    lib.AddPort(1);
    lib.NotifyThrough(&loop);
    lib.sio_open(1);
    auto client = std::make_unique<Client>(loop, lib);
    client->Attach(1, 9600);
    bool ended = false;
    client->Submit(kReadCh1, [&](const Exchange&) {
        client.reset();
        ended = true;
    });
    client->Submit(kReadCh1, [](const Exchange&) {});
    loop.Advance(3000);
    EXPECT_TRUE(ended);
    lib.Deliver(1, Bytes("01"));  // no one listens any more
    loop.Advance(10);
}

// Against the simulated module: the value comes after the exchange's time on
// the line, and station 0 is answered from the module's own address.
TEST(ClientOnTheSimulatedLine, ReadEndsAtTheLastByteOfItsAnswer) {
    InitLineTables();
    VirtualEventLoop loop{1000};
    sim::SimLine line{loop};
    Client client{loop, line};
    // The module's own rate list: 9600 is its entry 5, 115200 its entry 11.
    for (const auto& [rate, baudIndex] : {std::pair{9600, 5}, std::pair{115200, 11}}) {
        SCOPED_TRACE(rate);
        sim::ModuleConfig config;
        config.drift = false;
        config.address = 7;
        config.baudIndex = baudIndex;
        line.Attach(2, config);
        loop.Advance(2100);  // past the module's start
        ASSERT_EQ(line.sio_open(2), 0);
        line.sio_ioctl(2, BaudToCode(rate), 3);
        client.Attach(2, rate);
        for (const std::uint8_t station : {std::uint8_t{7}, std::uint8_t{0}}) {
            std::optional<Exchange> got;
            const std::uint64_t t0 = loop.Now();
            client.Submit({station, 0x03, 0x00, 0x28, 0x00, 0x04},
                          [&](const Exchange& e) { got = e; });
            ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 2000));
            EXPECT_EQ(got->outcome, Outcome::Answered);
            ASSERT_EQ(got->reply.size(), 13u);
            EXPECT_EQ(got->reply[0], 7);
            // 8 + 13 characters of 10 bits and the module's 3 ms, within a
            // millisecond's rounding.
            const double wireMs = 21 * 10 * 1000.0 / rate + 3;
            EXPECT_LE(static_cast<double>(loop.Now() - t0), wireMs + 2);
            EXPECT_GE(static_cast<double>(loop.Now() - t0), wireMs - 1);
            loop.Advance(50);
        }
        client.Detach();
        line.sio_close(2);
    }
}

}  // namespace
}  // namespace tk52
