// Numbers read from text: the quick way through the plain decimals that fill CL files.
#pragma once
#include <string_view>

// Longest plain decimal NUM_PLAIN_DECIMAL reads: its digits make an integer a double holds exactly.
inline constexpr int NUM_PLAIN_DIGITS = 15;
// True when the whole token is a plain decimal, [-]digits[.[digits]] or [-].digits with at most
// NUM_PLAIN_DIGITS digits, and v is then the nearest double, the value std::from_chars gives.
// False, v untouched, for anything else (exponents, a plus sign, more digits), which the
// caller reads its general way.
bool NUM_PLAIN_DECIMAL(std::string_view token, double &v);
