/*
 * Turns an asynchronous serial client into a bus whose caller blocks until the answer is there.
 * Opening builds one engine (event loop, serial library, port, client) and attaches the client to
 * the opened port; a failed opening keeps the reasons and drops the engine. Asking then runs each
 * exchange to its end in a nested event loop and translates its outcome, repeating after silence
 * or garbling as often as the line's options allow. Asking without a successful opening gives a
 * port error.
 */
#include "tk52/ctl/ClientBus.h"

#include <QEventLoop>
#include <optional>
#include <utility>

#include "English.h"
#include "tk52/core/Client.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Stations.h"
#include "tk52/serial/LineWrite.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {
namespace {

// The port object knows ports by number: the device is port 1 here.
constexpr std::int32_t kPort = 1;
constexpr int kBaseTimeoutMs = 500;
// A write to every module is given this long on the line before the next.
constexpr std::uint32_t kBroadcastWaitMs = 100;

}  // namespace

// The member order matters: `port` and `client` are constructed with `loop` and `lib`, so those
// two must be declared first, and are then also destroyed last.
struct ClientBus::Engine {
    Engine(const std::string& device, NetTiming timing, NetSerialLibrary::Resolver resolver)
        : lib({{kPort, device}}, timing, std::move(resolver)), port(loop, lib), client(loop, lib) {}
    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib;
    cComm port;
    Client client;

    // One exchange, the event loop run until it has ended.
    Exchange Run(const ByteArray& request, std::uint32_t timeoutMs) {
        // The callback writes to these locals by reference, so this method must not return before
        // the callback has run.
        std::optional<Exchange> got;
        QEventLoop wait;
        client.Submit(
            request,
            [&](const Exchange& e) {
                got = e;
                wait.quit();
            },
            timeoutMs);
        // The callback may already have run inside Submit. A quit() before exec() has no effect,
        // so entering the loop then would wait for an end that has already passed.
        if (!got) wait.exec();
        return *got;
    }
};

ClientBus::ClientBus(const LineOptions& line, Resolver resolver)
    : line_(line), resolver_(std::move(resolver)) {}

ClientBus::~ClientBus() {
    if (engine_) {
        engine_->client.Detach();
        engine_->port.CloseComm();
    }
}

int ClientBus::TimeoutMs(const LineOptions& line, std::size_t requestBytes,
                         std::size_t answerBytes) {
    // A time-out given by the user replaces the whole calculation, the network allowance included.
    if (line.timeoutGiven) return line.timeoutMs;
    // Across a network the round trip comes on top.
    const int allowance =
        IsNetworkEntry(line.device.toStdString()) ? line.replyAllowanceMs : 0;
    // The line time is doubled as a margin. If LineTimeMs gives 20 ms for both frames, a local
    // port waits 500 + 40 = 540 ms; with a network allowance of 1000 ms it is 1540 ms.
    return kBaseTimeoutMs + allowance +
           2 * static_cast<int>(Client::LineTimeMs(line.baud, requestBytes + answerBytes));
}

bool ClientBus::Open() {
    engine_ = std::make_unique<Engine>(line_.device.toStdString(),
                                       NetTiming{line_.connectTimeoutMs, line_.replyAllowanceMs},
                                       resolver_);
    const int stop = line_.stopBits == 2 ? 1 : 0;
    if (engine_->port.OpenComm(kPort, line_.baud, stop, static_cast<int>(line_.parity)) ==
        cComm::kOpened) {
        engine_->client.Attach(kPort, line_.baud);
        // A reply later than its time-out is not taken for the next answer.
        engine_->client.SetQuietAfterNoAnswer(static_cast<std::uint32_t>(TimeoutMs(line_, 8, 13)));
        return true;
    }
    // Both reasons come from the engine's own port and library, so they must be fetched before the
    // reset below destroys these.
    const auto& reason = engine_->port.OpenFailureReason();
    reason_ = reason ? English(*reason) : QString();
    systemReason_ = QString::fromStdString(engine_->lib.LastOpenError(kPort));
    engine_.reset();
    return false;
}

Answer ClientBus::Ask(const ByteArray& request) {
    Answer a;
    if (!engine_ || request.size() < 2) {
        a.kind = Answer::Kind::PortError;
        a.error = "the port is not open";
        return a;
    }
    // The time-out counts two bytes more than `request` holds: a request of 6 bytes is reckoned as
    // 8.
    const std::size_t requestBytes = request.size() + 2;
    const auto timeout = static_cast<std::uint32_t>(
        TimeoutMs(line_, requestBytes, Client::AnswerLength(request)));
    const bool broadcast = request[0] == kAnyStation;
    bool garbled = false;
    // With 2 retries a request goes out at most 3 times. A broadcast goes out once, whatever the
    // retries.
    for (int attempt = 0; attempt <= (broadcast ? 0 : line_.retries); ++attempt) {
        const Exchange e = engine_->Run(request, broadcast ? kBroadcastWaitMs : timeout);
        switch (e.outcome) {
            case Exchange::Outcome::Answered:
                a.kind = broadcast ? Answer::Kind::Sent : Answer::Kind::Reply;
                a.frame = e.reply;
                return a;
            case Exchange::Outcome::Exception:
                a.kind = Answer::Kind::Exception;
                a.exception = e.exceptionCode;
                a.frame = e.reply;
                return a;
            case Exchange::Outcome::Mismatch:
            case Exchange::Outcome::OtherStation:
                // An answer that does not fit the request ends the asking at once; only silence
                // and garbling lead to another attempt.
                a.kind = broadcast ? Answer::Kind::Sent : Answer::Kind::Mismatch;
                a.frame = e.reply;
                return a;
            case Exchange::Outcome::Garbled:
                // Remembered across attempts: a garbled answer followed by silence is still
                // reported as garbled, not as no answer. The break leaves only the switch, so the
                // next attempt follows.
                garbled = true;
                break;
            case Exchange::Outcome::NoAnswer:
                // Silence is the normal end of a broadcast, so it counts as sent.
                if (broadcast) {
                    a.kind = Answer::Kind::Sent;
                    return a;
                }
                break;
            case Exchange::Outcome::SendFailed:
                a.kind = Answer::Kind::PortError;
                a.error = English(WriteFailure(e.written, static_cast<std::int32_t>(
                                                              e.request.size())))
                              .toStdString();
                return a;
            case Exchange::Outcome::Abandoned:
                a.kind = Answer::Kind::PortError;
                a.error = "the exchange was abandoned";
                return a;
        }
    }
    a.kind = garbled ? Answer::Kind::Garbled : Answer::Kind::NoAnswer;
    return a;
}

}  // namespace tk52::ctl
