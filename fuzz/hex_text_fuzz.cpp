// The frame codec on arbitrary text and bytes: hex text parses to bytes whose
// canonical text parses back to the same bytes; canonical text comes back
// unchanged; any bytes survive the trip through their text; a frame with its
// CRC checks, and one flipped bit spoils it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "tk52/protocol/Codec.h"

namespace {

bool IsHexUpper(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Two upper-case hex digits per byte, single spaces between, none at the ends.
bool IsCanonical(std::string_view t) {
    if (t.size() % 3 != 2) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i % 3 == 2 ? t[i] != ' ' : !IsHexUpper(t[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tk52;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The input as frame text with the console's delimiter.
    const auto parsed = GetByteArrForHexString(text, " ");
    if (parsed) {
        FUZZ_CHECK(!parsed->empty());
        const std::string canon = GetHEXString(*parsed);
        const auto again = GetByteArrForHexString(canon, " ");
        FUZZ_CHECK(again && *again == *parsed);
        if (IsCanonical(text)) FUZZ_CHECK(canon == text);
    } else {
        FUZZ_CHECK(!IsCanonical(text));
    }

    // The input as bytes: through their text and back.
    const ByteArray raw(data, data + size);
    const std::string rawText = GetHEXString(raw);
    FUZZ_CHECK(rawText.size() == (raw.empty() ? 0 : 3 * raw.size() - 1));
    FUZZ_CHECK(IsCanonical(rawText) || raw.empty());
    const auto back = GetByteArrForHexString(rawText, " ");
    FUZZ_CHECK(raw.empty() ? !back : (back && *back == raw));

    // The bytes as a frame: their CRC appended checks; a flipped bit does not.
    if (!raw.empty() && raw.size() <= 32765) {
        ByteArray frame = raw;
        std::uint8_t lo = 0, hi = 0;
        GetCRC(frame, static_cast<std::int16_t>(frame.size()), lo, hi);
        frame.push_back(lo);
        frame.push_back(hi);
        const auto n = static_cast<std::int16_t>(frame.size());
        FUZZ_CHECK(CheckCRC(frame, n));
        const std::size_t bit =
            (static_cast<std::size_t>(raw[0]) * 31 + raw.size()) % (frame.size() * 8);
        frame[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        FUZZ_CHECK(!CheckCRC(frame, n));
        // counts beyond the array are refused, never read
        FUZZ_CHECK(!CheckCRC(raw, static_cast<std::int16_t>(raw.size() + 2)));
    }

    // Any delimiter: the text up to the first NUL is the delimiter, the rest
    // the frame text. Each byte comes from one token between delimiters.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos && nul > 0) {
        const std::string_view delimiter = text.substr(0, nul);
        const std::string_view rest = text.substr(nul + 1);
        if (const auto bytes = GetByteArrForHexString(rest, delimiter)) {
            std::size_t tokens = 1;
            for (std::size_t at = rest.find(delimiter); at != std::string_view::npos;
                 at = rest.find(delimiter, at + delimiter.size()))
                ++tokens;
            FUZZ_CHECK(bytes->size() <= tokens);
        }
    }

    // The comma list: one number per piece, or a failure.
    if (const auto list = initArr_Long(text)) {
        std::size_t pieces = 1;
        for (char c : text) pieces += c == ',' ? 1 : 0;
        FUZZ_CHECK(list->size() == pieces);
    }
    return 0;
}
