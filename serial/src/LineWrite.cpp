/*
 * Writes one frame under a write time-out fitted to the line's rate, then puts the port's former
 * time-out back, and turns a write's result into the message for the user.
 */
#include "tk52/serial/LineWrite.h"

#include <cmath>


namespace tk52 {
namespace {

// What is restored should the library not report the port's own time-out.
constexpr std::int32_t kDefaultWriteTimeoutMs = 100;

}  // namespace

std::int32_t WriteFrame(SerialLibrary& lib, std::int32_t port, const ByteArray& bytes,
                        std::int32_t rate) {
    std::int32_t saved = kDefaultWriteTimeoutMs;
    lib.sio_GetWriteTimeouts(port, &saved);

    // Room for 256 bytes of two character times each.
    if (const std::int32_t reported = lib.sio_getbaud(port); reported > 0) rate = reported;
    // Rate 300 gives 3.33 and a time-out of 1707 ms; from 1000 upward, or with no known rate, the
    // floor of 1 gives 512 ms.
    double v = rate > 0 ? 1000.0 / rate : 1.0;
    if (v < 1.0) v = 1.0;
    lib.sio_SetWriteTimeouts(port, static_cast<std::int32_t>(std::lround(2.0 * 256.0 * v)));

    const auto len = static_cast<std::int32_t>(bytes.size());
    const std::int32_t written = lib.sio_write(port, bytes.data(), len);

    lib.sio_SetWriteTimeouts(port, saved);
    return written;
}

// Call only for a write that fell short: a result of 0 or more is reported as a time-out after
// that many bytes.
Message WriteFailure(std::int32_t result, std::int32_t len) {
    if (result >= 0) return Message::Of(MessageKind::WriteTimeout, result, len);
    switch (result) {
        case sio::kErrNoDevice:
            return Message::Of(MessageKind::PortGone);
        case sio::kErrRefused:
            return Message::Of(MessageKind::WriteRefused);
        case sio::kErrDropped:
            return Message::Of(MessageKind::ServerDropped);
        default:
            return Message::Of(MessageKind::WriteError, result);
    }
}

}  // namespace tk52
