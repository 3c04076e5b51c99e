#include "tk52/protocol/Replies.h"

#include <algorithm>
#include <limits>

namespace tk52 {
namespace {

constexpr std::uint8_t kFunctionRead = 0x03;
constexpr std::uint8_t kExceptionBit = 0x80;
constexpr std::size_t kExceptionLength = 5;   // station, function | 0x80, code, CRC
constexpr std::size_t kWriteReplyLength = 8;  // station, function, register, value/count, CRC
constexpr int kBitsPerCharacter = 11;
constexpr std::int32_t kSlowestRate = 300;
constexpr std::uint32_t kMarginMs = 500;

}  // namespace

bool IsValidFrame(const ByteArray& r) {
    // The CRC test counts in 16 bits; a longer run of bytes is no frame of the module.
    if (r.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return false;
    return CheckCRC(r, static_cast<std::int16_t>(r.size()));
}

bool ReplyExpectation::IsRead() const {
    return function == kFunctionRead;
}

std::size_t ReplyExpectation::ProperLength() const {
    return IsRead() ? 5 + 2 * static_cast<std::size_t>(registers) : kWriteReplyLength;
}

std::optional<ReplyExpectation> ExpectationOf(const ByteArray& request) {
    if (request.size() < 2) return std::nullopt;
    ReplyExpectation e;
    e.function = request[1];
    if (e.IsRead()) {
        if (request.size() < 6) return std::nullopt;
        e.registers = request[4] * 256 + request[5];
    }
    return e;
}

ReplyClass ClassifyReply(const ReplyExpectation& expected, const ByteArray& r) {
    if (!IsValidFrame(r)) return {ReplyClass::Kind::BadCrc};
    if (r.size() == kExceptionLength && r[1] == (expected.function | kExceptionBit))
        return {ReplyClass::Kind::Exception, r[2]};
    const bool proper = r[1] == expected.function && r.size() == expected.ProperLength() &&
                        (!expected.IsRead() || r[2] == 2 * expected.registers);
    return {proper ? ReplyClass::Kind::Proper : ReplyClass::Kind::Mismatch};
}

std::uint32_t ReplyTimeMs(std::int32_t rate, std::size_t requestBytes, std::size_t replyBytes,
                          int frameEndMs, int timerIntervalMs) {
    if (rate <= 0) rate = kSlowestRate;
    const std::uint64_t bits = (requestBytes + replyBytes) * kBitsPerCharacter;
    const std::uint64_t lineMs =
        (bits * 1000 + static_cast<std::uint64_t>(rate) - 1) / static_cast<std::uint64_t>(rate);
    const std::uint64_t total =
        2 * lineMs + static_cast<std::uint64_t>(frameEndMs < 0 ? 0 : frameEndMs) +
        static_cast<std::uint64_t>(timerIntervalMs < 0 ? 0 : timerIntervalMs) + kMarginMs;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

}  // namespace tk52
