// Numbers as text: right-aligned in a width, growing when they do not fit.
#pragma once
#include <cstdint>
#include <string>

// Fixed-point text of value with the given decimals, right-aligned in width.
std::string NUM_FIX(double value, int width, int decimals);
// Integer text right-aligned in width.
std::string NUM_INT(int64_t value, int width);
// Real to integer, nearest with halves to the even neighbour; saturates at the int32 range.
int32_t NUM_ROUND(double value);
