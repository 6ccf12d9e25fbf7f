// Fuzz target: the number parsing of the value prompt, ZAPROS_PARSE, and what the prompt does
// with the result (shows it 10 wide with 3 decimals; ZAPROS_INT rounds it). The parse is
// compared bit for bit with the prompt's grammar written out here step by step.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "base/numfmt.h"
#include "panel/msg.h"

namespace {

// The grammar as its five steps read: sign and leading blanks or commas, digits, a point,
// decimals; single precision after every step.
float prompt_grammar(const std::string &t) {
    float v = 0, f = 1, sigma = 1;
    size_t i = 0;
    int step = 2;
    for (;;) {
        if (i >= t.size()) break;
        char c = t[i];
        if (step == 2) {
            ++i;
            if (c == '-' || c == '+') {
                if (c == '-') sigma = -1;
                step = 3;
                continue;
            }
            if (c == ' ' || c == ',') continue;
            --i;  // any other character is looked at by step 4
            step = 4;
            continue;
        }
        if (step == 3) {
            step = 4;
            continue;
        }
        if (step == 4) {
            if (c == '.') {
                ++i;
                step = 5;
                continue;
            }
            if (c < '0' || c > '9') break;
            v = 10 * v + static_cast<float>(c - '0');
            ++i;
            step = 3;
            continue;
        }
        if (c < '0' || c > '9') break;  // step 5
        f = f / 10;
        v = v + static_cast<float>(c - '0') * f;
        ++i;
    }
    return sigma * v;
}

bool same_bits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string typed(reinterpret_cast<const char *>(data), size);
    float v = 0;
    FUZZ_GUARD({}, [&] {
        v = ZAPROS_PARSE(typed);
        NUM_FIX(v, 10, 3);
        NUM_ROUND(v);
    });
    if (!same_bits(v, prompt_grammar(typed))) FUZZ_FAIL("parse differs from the prompt's grammar, bytes", size);
    return 0;
}
