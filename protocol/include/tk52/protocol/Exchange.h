// One request and its answer as the engine carries them, and what the
// console's transactions need of the engine (RequestLine): the request/reply
// client of the core implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tk52/loop/Signal.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Messages.h"

namespace tk52 {

// How one exchange ended, with the bytes that went each way.
struct Exchange {
    enum class Outcome {
        Answered,      // `reply` answers the request
        Exception,     // the module refused the request: `exceptionCode`
        Mismatch,      // a whole frame that does not answer it (another function, count or echo)
        OtherStation,  // a whole frame from another station than the one asked, or "station 0"
        Garbled,       // bytes that make no frame (a wrong CRC, a frame cut short)
        NoAnswer,      // nothing that fits came before the time-out
        SendFailed,    // the request did not go out whole: `written` of request.size();
                       // or the connection to the line was lost while its answer was
                       // awaited: `written` is then sio::kErrDropped
        Abandoned,     // cancelled, or the line was let go
    };
    std::uint64_t id = 0;
    Outcome outcome = Outcome::NoAnswer;
    ByteArray request;  // as written, CRC included
    ByteArray reply;    // the frame (or the garbled bytes) received; empty when none
    std::uint8_t exceptionCode = 0;
    std::int32_t written = 0;  // SendFailed: what the write gave (a count, or a sio::kErr code)

    bool Answered() const { return outcome == Outcome::Answered; }
    // The station the request asked (0: whichever module).
    std::uint8_t Station() const { return request.empty() ? 0 : request[0]; }
};

// Why received bytes that answered nothing were dropped.
enum class DropReason {
    BeforeRequest,  // they came before the request that is now going out
    Unanswered,     // no request awaited them (after an answer, between exchanges), or a
                    // frame that came before the answer (a late answer to an earlier one)
    Noise,          // a lone byte while an answer was awaited
};

class RequestLine {
  public:
    using Done = std::function<void(const Exchange&)>;

    virtual ~RequestLine() = default;
    // A port is open under the line: requests can go out.
    virtual bool LineOpen() const = 0;
    // Queues `request` (station, function, data: the line adds the CRC) with
    // the line's own time-out; `done` runs once, when its exchange ends.
    // Returns the exchange's id.
    virtual std::uint64_t Ask(const ByteArray& request, Done done) = 0;
    // Ends a queued request, or the exchange on the line, as Abandoned.
    virtual void Cancel(std::uint64_t id) = 0;
    // Why the request of a SendFailed exchange did not go out, in words for
    // the operator ("写超时, 只发出 3/8 字节", ...).
    virtual Message WriteFailure(const Exchange& e) const = 0;

    // A request went out (the whole frame), before its exchange ends.
    Signal<ByteArray> Sent;
    // Bytes that were dropped, and why.
    Signal<ByteArray, DropReason> Dropped;
};

}  // namespace tk52
