// Numbers read from text: the quick way through the plain decimals that fill CL files.
#include "base/numread.h"

bool NUM_PLAIN_DECIMAL(std::string_view token, double &v) {
    if (token.empty()) return false;
    const char *end = token.data() + token.size();
    double read = 0;
    if (NUM_PLAIN_PREFIX(token.data(), end, read) != end) return false;
    v = read;
    return true;
}
