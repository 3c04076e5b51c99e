// Whether a received frame answers the request that was sent, what to tell
// the operator when it does not, and how long a reply may take.
//
// Pure functions: no port, no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tk52/protocol/Codec.h"

namespace tk52 {

// What the answer to a request frame must look like.
struct ReplyExpectation {
    std::uint8_t function = 0;  // the request's function code
    int registers = 0;          // registers a read (function 03) asks for; 0 otherwise

    bool IsRead() const;
    // Length of a proper answer, CRC included: 5 + 2n for a read of n
    // registers, 8 for a write (the echo of 06, the count reply of 16).
    std::size_t ProperLength() const;
};

// The expectation of a request frame (station address first, CRC or not).
// nullopt for a frame too short to name its function, or a read too short
// to give its register count.
std::optional<ReplyExpectation> ExpectationOf(const ByteArray& request);

// True when the whole of `frame` passes the CRC test (three bytes at least).
bool IsValidFrame(const ByteArray& frame);

// A received frame, measured against the request's expectation.
struct ReplyClass {
    enum class Kind {
        Proper,     // answers the request: decode it
        Exception,  // the module refused the request; `exceptionCode` says why
        Mismatch,   // a valid frame that does not answer the request
        BadCrc,     // not a valid frame at all
    };
    Kind kind = Kind::BadCrc;
    std::uint8_t exceptionCode = 0;
};

// The station byte is not looked at: the module answers station 0 from its
// own address. A proper answer has the request's function code and the
// proper length; a read's byte count is twice the registers asked for. An
// exception answer is five bytes with the function code's top bit set.
ReplyClass ClassifyReply(const ReplyExpectation& expected, const ByteArray& reply);

// How long the console waits for an answer before it says there was none:
// the request and a complete answer on the line at `rate` bit/s (11 bits a
// character, the most that parity or a second stop bit make), the port
// object's end-of-frame silence and poll (`frameEndMs`) and the reply
// timer's interval, with margin: the line time once more and half a second.
// About one second at 9600 bit/s, two and a half at 300. A rate of 0 or
// less counts as 300 bit/s.
std::uint32_t ReplyTimeMs(std::int32_t rate, std::size_t requestBytes, std::size_t replyBytes,
                          int frameEndMs, int timerIntervalMs);

}  // namespace tk52
