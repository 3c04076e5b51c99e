// Frame codec: hex frame text <-> bytes, and the CRC-16 of Modbus RTU.
//
// Pure functions: no state, no I/O. Frame text is hexadecimal byte tokens
// separated by a delimiter (the console always uses one space).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk52 {

using ByteArray = std::vector<std::uint8_t>;

// Converts frame text to bytes, one byte per token. Only U+0020 spaces are
// trimmed at both ends; the rest is split at every exact occurrence of
// `delimiter`. A token must be one or more hex digits (either case, leading
// zeros allowed) with a value of at most 255. An empty token, any other
// character, or a value above 255 fails the whole conversion (nullopt).
// Text with no tokens at all (empty, or only spaces) also fails.
std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                std::string_view delimiter);

// Two upper-case hex digits per byte, one space between bytes, none at the ends.
std::string GetHEXString(const ByteArray& bData);

// CRC-16/MODBUS over the first `Nums` bytes of `Data` (none when Nums <= 0;
// never more than Data holds). crcL is the low byte, sent first on the wire.
void GetCRC(const ByteArray& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the last two of the first `Nums` bytes are the CRC (low, high) of
// the bytes before them. False for Nums < 3 or Nums beyond the array.
bool CheckCRC(const ByteArray& Data, std::int16_t Nums);

// Splits at every comma (no trimming) and reads each piece as a decimal
// 32-bit integer. An empty or non-numeric piece fails the whole list.
std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr);

// Frame text -> bytes with the CRC appended (low byte first). nullopt when the
// text does not convert.
std::optional<ByteArray> BuildFrame(std::string_view frameText);

}  // namespace tk52
