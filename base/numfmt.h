// Numbers as text: right-aligned in a width, growing when they do not fit.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

// Fixed-point text of value with the given decimals, right-aligned in width.
std::string NUM_FIX(double value, int width, int decimals);
// Integer text right-aligned in width.
std::string NUM_INT(int64_t value, int width);
// Real to integer, nearest with halves to the even neighbour, held in lo .. hi (NaN gives 0):
// the one rounding every module uses, inline for the per-point paths.
inline int64_t NUM_ROUND_SAT(double value, int64_t lo, int64_t hi) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(std::nearbyint(value));
}
// Real to integer, nearest with halves to the even neighbour; saturates at the int32 range.
int32_t NUM_ROUND(double value);
