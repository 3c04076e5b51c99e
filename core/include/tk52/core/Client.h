// The request/reply client: every program reaches the module through it.
//
// It works one open port of a serial library (the owner opens and closes the
// port, and attaches the client in between) and carries one exchange at a
// time: requests queue, and the next goes out once the one on the line has
// ended. Received bytes are taken when the library says they are there (its
// ready-read notification); nothing polls.
//
// An exchange ends
//  - as soon as an answer is complete: the frame the request's form expects
//    (a read's byte count, a write's echo, the exception form) whose CRC
//    holds, from the station asked. Bytes before it are dropped; of two whole
//    frames that come together the later is the answer. A request to
//    station 0 is answered from the module's own address (Stations.h);
//  - when a complete frame does not fit: another station's (Mismatch by
//    station), the wrong byte count, an echo of something else, an exception
//    for another function (Mismatch);
//  - by the silence rule, for bytes that can never complete: once no byte has
//    come for kSilenceMs, two or more bytes that neither make a frame nor
//    begin one of the expected form are garbled (Garbled); a lone byte is
//    noise, dropped, and the exchange goes on. A frame that is coming in
//    pieces waits, whatever the pauses between them;
//  - at its time-out (NoAnswer; Garbled when part of a frame had come);
//  - at once when the write fails (SendFailed), or by Cancel/Detach (Abandoned);
//  - at once when the library says the connection to the line was lost
//    while the answer was awaited (SendFailed, `written` sio::kErrDropped).
// Each exchange's timers carry its id, so a stale tick is ignored.
//
// Bytes that are no part of an answer are dropped and shown (Dropped): what
// came before a request is taken out before it goes; bytes after a complete
// answer, or between exchanges, are dropped after the silence or when the
// next request goes out. A request waits until the line has been quiet for
// 3.5 characters (a reply sent twice is not taken for the next answer), and,
// when SetQuietAfterNoAnswer is given, that long after an exchange that had
// no answer (a late answer is not taken for the next one).
//
// Everything runs on the event loop's thread. A callback may submit, cancel,
// detach or destroy the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Exchange.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52 {

class Client final : public RequestLine {
  public:

    // Why received bytes were dropped (DropReason of the line).
    using DropReason = tk52::DropReason;

    // Bytes that make no frame end by this much silence.
    static constexpr std::uint32_t kSilenceMs = 100;

    // The loop and the library must outlive the client. The client takes the
    // library's ready-read notification for as long as it lives.
    Client(EventLoop& loop, SerialLibrary& lib);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The owner opened `port`; `rate` in bit/s is what it was opened at (for
    // the time-outs and the write; the library's own rate when it reports
    // one). Whatever the port held is dropped.
    void Attach(std::int32_t port, std::int32_t rate);
    // Before the owner closes the port: abandons the exchange on the line and
    // every queued request (their callbacks run, Abandoned), then lets the
    // port go.
    void Detach();
    bool Attached() const { return attached_; }
    std::int32_t Port() const { return port_; }
    std::int32_t Rate() const { return rate_; }

    // Queues `request` (station, function, data: the client adds the CRC).
    // `done` runs once, when its exchange ends. `timeoutMs` 0 takes
    // DefaultTimeoutMs. Not attached: ends at once, SendFailed with
    // sio::kErrNoDevice. Returns the exchange's id (from 1).
    std::uint64_t Submit(const ByteArray& request, Done done, std::uint32_t timeoutMs = 0);
    // Ends a queued request, or the exchange on the line, as Abandoned.
    // Unknown or finished ids are ignored.
    void Cancel(std::uint64_t id) override;
    // A request is on the line.
    bool Busy() const { return current_ != nullptr; }

    // The line of the console's transactions: attached, Submit with the
    // default time-out, Cancel.
    bool LineOpen() const override { return attached_; }
    std::uint64_t Ask(const ByteArray& request, Done done) override {
        return Submit(request, std::move(done));
    }
    Message WriteFailure(const Exchange& e) const override;
    // Requests waiting their turn.
    std::size_t Queued() const { return queue_.size(); }

    // After an exchange without an answer, the next request waits until the
    // line has been quiet this long (0, the default: 3.5 characters only).
    void SetQuietAfterNoAnswer(std::uint32_t ms) { quietAfterNoAnswerMs_ = ms; }

    // The time-out a request gets unless it names its own: the request and a
    // complete answer on the line at `rate` bit/s (11 bits a character) twice,
    // and 950 ms: about one second at 9600 bit/s, two and a half at 300.
    static std::uint32_t DefaultTimeoutMs(std::int32_t rate, std::size_t requestBytes,
                                          std::size_t replyBytes);
    // The time `bytes` characters take on the line at `rate` bit/s, 11 bits
    // each (the most that parity or a second stop bit make), rounded up. A
    // rate of 0 or less counts as 300 bit/s.
    static std::uint32_t LineTimeMs(std::int32_t rate, std::size_t bytes);
    // The length of a proper answer to `request` (CRC included): 5 + 2n for a
    // read of n registers, 8 for a write; 0 when its form is unknown.
    static std::size_t AnswerLength(const ByteArray& request);

  private:
    struct Pending;

    void onReadyRead(std::int32_t port);
    // True when the library said the connection to the line was lost.
    bool readAvailable();
    void pump();
    void start(std::unique_ptr<Pending> p);
    void examine();
    void silence();
    void timeOut(std::uint64_t id);
    void finish(Exchange::Outcome outcome, ByteArray reply, std::uint8_t exceptionCode = 0);
    void drop(DropReason why);
    void armSilence();
    std::uint32_t quietMs() const;

    EventLoop& loop_;
    SerialLibrary& lib_;
    std::shared_ptr<bool> alive_;
    bool attached_ = false;
    std::int32_t port_ = 0;
    std::int32_t rate_ = 0;
    std::uint64_t nextId_ = 1;

    std::deque<std::unique_ptr<Pending>> queue_;
    std::unique_ptr<Pending> current_;
    // Received and not yet taken as an answer or dropped.
    ByteArray buf_;
    std::uint32_t lastByteTick_ = 0;
    bool heardAny_ = false;
    // The line must be quiet this long before the next request.
    std::uint32_t quietNeededMs_ = 0;
    std::uint32_t quietAfterNoAnswerMs_ = 0;
    bool inWrite_ = false;
    bool readWhileWriting_ = false;

    std::unique_ptr<Timer> timeout_, silence_, quiet_;
    std::uint64_t timeoutFor_ = 0;
    Connection timeoutConn_, silenceConn_, quietConn_;
};

}  // namespace tk52
