#include "tk52/protocol/Codec.h"

#include <algorithm>
#include <charconv>

namespace tk52 {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::uint8_t> parseToken(std::string_view token) {
    if (token.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : token) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        if (value > 0xFF) return std::nullopt;  // leading zeros never push past this
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                std::string_view delimiter) {
    const auto first = inHexString.find_first_not_of(' ');
    if (first == std::string_view::npos || delimiter.empty()) return std::nullopt;
    const auto last = inHexString.find_last_not_of(' ');
    std::string_view rest = inHexString.substr(first, last - first + 1);

    ByteArray out;
    out.reserve(rest.size() / 3 + 1);
    while (true) {
        const auto pos = rest.find(delimiter);
        const auto byte = parseToken(rest.substr(0, pos));
        if (!byte) return std::nullopt;
        out.push_back(*byte);
        if (pos == std::string_view::npos) break;
        rest.remove_prefix(pos + delimiter.size());
    }
    return out;
}

std::string GetHEXString(const ByteArray& bData) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (bData.empty()) return out;
    out.reserve(bData.size() * 3 - 1);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i) out.push_back(' ');
        out.push_back(kDigits[bData[i] >> 4]);
        out.push_back(kDigits[bData[i] & 0x0F]);
    }
    return out;
}

void GetCRC(const ByteArray& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH) {
    std::uint16_t reg = 0xFFFF;
    const std::size_t n =
        Nums <= 0 ? 0 : std::min<std::size_t>(Data.size(), static_cast<std::size_t>(Nums));
    for (std::size_t i = 0; i < n; ++i) {
        reg ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool low = reg & 1u;
            reg >>= 1;
            if (low) reg ^= 0xA001;
        }
    }
    crcL = static_cast<std::uint8_t>(reg & 0xFF);
    crcH = static_cast<std::uint8_t>(reg >> 8);
}

bool CheckCRC(const ByteArray& Data, std::int16_t Nums) {
    if (Nums < 3 || static_cast<std::size_t>(Nums) > Data.size()) return false;
    std::uint8_t lo = 0, hi = 0;
    GetCRC(Data, static_cast<std::int16_t>(Nums - 2), lo, hi);
    return lo == Data[Nums - 2] && hi == Data[Nums - 1];
}

std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr) {
    std::vector<std::int32_t> out;
    while (true) {
        const auto pos = sArr.find(',');
        const std::string_view token = sArr.substr(0, pos);
        std::int32_t value = 0;
        const char* begin = token.data();
        const char* end = begin + token.size();
        if (!token.empty() && *begin == '+') ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (token.empty() || begin == end || ec != std::errc() || ptr != end) return std::nullopt;
        out.push_back(value);
        if (pos == std::string_view::npos) break;
        sArr.remove_prefix(pos + 1);
    }
    return out;
}

std::optional<ByteArray> BuildFrame(std::string_view frameText) {
    auto bytes = GetByteArrForHexString(frameText, " ");
    if (!bytes) return std::nullopt;
    const auto n = static_cast<std::int16_t>(bytes->size());
    bytes->resize(bytes->size() + 2);
    GetCRC(*bytes, n, (*bytes)[n], (*bytes)[n + 1]);
    return bytes;
}

}  // namespace tk52
