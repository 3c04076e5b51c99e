// Number texts as the console reads them from its fields: decimal numbers
// (offsets, the station address field's values) and station addresses, and
// the rounding the builder applies. Pure functions, independent of the locale.
#pragma once

#include <optional>
#include <string_view>

namespace tk52 {

// A decimal number: optional blanks (space, tab) around it, an optional sign,
// digits with an optional decimal point (at least one digit), and an optional
// exponent (e or E, optional sign, digits). Nothing else: no thousands
// separators, no hexadecimal, no "inf"/"nan". Independent of the C locale.
bool IsNumber(std::string_view text);

// The value of a text that passes IsNumber, else nullopt. A value too large
// for a double gives +/- infinity, one too small gives zero.
std::optional<double> ParseNumber(std::string_view text);

// A station address: optional blanks around, an optional sign, and decimal
// digits only (leading zeros allowed), with a value a request may go to (0,
// or 1 to 247: Stations.h). Anything else (a fraction, an exponent, an empty
// text, another value) is nullopt.
std::optional<int> ParseStationAddress(std::string_view text);

// Rounds to the nearest whole number, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x);

}  // namespace tk52
