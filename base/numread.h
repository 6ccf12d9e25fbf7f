// Numbers read from text: the quick way through the plain decimals that fill CL files.
#pragma once
#include <cstdint>
#include <string_view>

// Longest plain decimal read here: its digits make an integer a double holds exactly.
inline constexpr int NUM_PLAIN_DIGITS = 15;
// Powers of ten up to the digits a plain decimal may have after its point: all exact in a double.
inline constexpr double NUM_TENS[NUM_PLAIN_DIGITS + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The plain decimal that begins at from, [-]digits[.[digits]] or [-].digits with at most
// NUM_PLAIN_DIGITS digits, read as far as it goes before end: where it stops, and v its nearest
// double (the value std::from_chars gives for those characters); nullptr, v untouched, when none
// begins there or it has more digits. Inline: the readers call it for every number of a file.
inline const char *NUM_PLAIN_PREFIX(const char *from, const char *end, double &v) {
    const char *at = from;
    const bool minus = at < end && *at == '-';
    if (minus) ++at;
    uint64_t whole = 0;
    int digits = 0, after_point = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at, ++digits) whole = whole * 10 + static_cast<uint64_t>(*at - '0');
    if (at < end && *at == '.') {
        for (++at; at < end && *at >= '0' && *at <= '9'; ++at, ++digits, ++after_point)
            whole = whole * 10 + static_cast<uint64_t>(*at - '0');
    }
    if (digits == 0 || digits > NUM_PLAIN_DIGITS) return nullptr;
    // The digits as one integer below 10^15 are exact in a double, as the power of ten is, so the
    // one division rounds once: to the nearest double of the decimal, as a correct reader gives.
    const double magnitude = static_cast<double>(whole) / NUM_TENS[after_point];
    v = minus ? -magnitude : magnitude;
    return at;
}

// True when the whole token is a plain decimal (NUM_PLAIN_PREFIX), v its nearest double. False,
// v untouched, for anything else (exponents, a plus sign, more digits), which the caller reads
// its general way.
bool NUM_PLAIN_DECIMAL(std::string_view token, double &v);
