// Numbers as text: right-aligned in a width, growing when they do not fit.
#include "base/numfmt.h"

#include <cmath>
#include <cstdio>

std::string NUM_FIX(double value, int width, int decimals) {
    char buf[400];
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    if (width > 60) width = 60;
    if (!std::isfinite(value)) value = 0;  // nothing the program writes may be "nan" or "inf"
    if (std::fabs(value) >= 1e300) value = std::copysign(1e300, value);
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    return buf;
}

std::string NUM_INT(int64_t value, int width) {
    char buf[64];
    if (width > 60) width = 60;
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    return buf;
}

int32_t NUM_ROUND(double value) {
    return static_cast<int32_t>(NUM_ROUND_SAT(value, INT32_MIN, INT32_MAX));
}
