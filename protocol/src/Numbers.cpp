#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Stations.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tk52 {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The pieces of a decimal number text, after the blanks are gone.
struct NumberParts {
    bool negative = false;
    std::string_view body;  // digits, point and exponent, no sign
    std::string_view intDigits;
    std::string_view fracDigits;
    bool expNegative = false;
    std::string_view expDigits;
};

std::optional<NumberParts> splitNumber(std::string_view text) {
    std::string_view s = trimBlanks(text);
    NumberParts p;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        p.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    p.body = s;
    std::size_t i = 0;
    const std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    p.intDigits = s.substr(intStart, i - intStart);
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        p.fracDigits = s.substr(fracStart, i - fracStart);
    }
    if (p.intDigits.empty() && p.fracDigits.empty()) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            p.expNegative = s[i] == '-';
            ++i;
        }
        const std::size_t expStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        p.expDigits = s.substr(expStart, i - expStart);
        if (p.expDigits.empty()) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    return p;
}

// For a text that overflows or underflows a double: decides which. The number's
// decimal magnitude is the position of its first non-zero digit plus the exponent.
bool isUnderflow(const NumberParts& p) {
    long long magnitude = 0;  // 10^magnitude is the leading digit's place
    bool found = false;
    for (std::size_t k = 0; k < p.intDigits.size() && !found; ++k) {
        if (p.intDigits[k] != '0') {
            magnitude = static_cast<long long>(p.intDigits.size() - k) - 1;
            found = true;
        }
    }
    for (std::size_t k = 0; k < p.fracDigits.size() && !found; ++k) {
        if (p.fracDigits[k] != '0') {
            magnitude = -static_cast<long long>(k) - 1;
            found = true;
        }
    }
    if (!found) return true;  // all zeros: never out of range, but zero either way
    long long exp = 0;
    for (char c : p.expDigits) {
        exp = exp * 10 + (c - '0');
        if (exp > 1'000'000) break;  // far beyond any double either way
    }
    if (p.expNegative) exp = -exp;
    return magnitude + exp < 0;
}

}  // namespace

bool IsNumber(std::string_view text) {
    return splitNumber(text).has_value();
}

std::optional<double> ParseNumber(std::string_view text) {
    const auto p = splitNumber(text);
    if (!p) return std::nullopt;
    double value = 0.0;
    const char* begin = p->body.data();
    const char* end = begin + p->body.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = isUnderflow(*p) ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != end) {
        return std::nullopt;  // the grammar above and from_chars disagree: not a number
    }
    return p->negative ? -value : value;
}

std::optional<int> ParseStationAddress(std::string_view text) {
    std::string_view s = trimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    long long value = 0;
    for (char c : s) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 255) return std::nullopt;  // stops before any overflow
    }
    if (negative && value != 0) return std::nullopt;
    if (!IsRequestStation(static_cast<int>(value))) return std::nullopt;
    return static_cast<int>(value);
}

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace tk52
