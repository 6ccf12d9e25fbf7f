// Fuzz target: an STL design model, binary or ASCII. A file is either read, every facet kept
// with finite corners and no more facets than its bytes can hold, or refused with a message
// and nothing kept; the ray test on what was read stays within each triangle's heights.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "sim/stlread.h"
#include "sim/topsurf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    STL_MODEL_T m;
    std::string error;
    bool ok = false;
    FUZZ_GUARD({}, [&] { ok = STL_READ(FUZZ_PUT_FILE("FUZZ.STL", data, size), m, error); });
    if (!ok) {
        if (error.empty()) FUZZ_FAIL("a refused model without a message", 0);
        if (!m.tri.empty()) FUZZ_FAIL("a refused model kept facets:", static_cast<long>(m.tri.size()));
        return 0;
    }
    // Binary: 50 bytes a facet; ASCII: at least "vertex" three times per corner's facet.
    if (m.tri.size() > size) FUZZ_FAIL("more facets than bytes:", static_cast<long>(m.tri.size()));
    for (const STL_TRI &t : m.tri) {
        for (const auto &v : t.v)
            for (float c : v)
                if (!std::isfinite(c)) FUZZ_FAIL("a facet kept with a corner that is no finite number", 0);
        double x = (static_cast<double>(t.v[0][0]) + t.v[1][0] + t.v[2][0]) / 3;
        double y = (static_cast<double>(t.v[0][1]) + t.v[1][1] + t.v[2][1]) / 3;
        double z;
        if (TOP_RAY(t, x, y, z)) {
            double lo = std::fmin(t.v[0][2], std::fmin(t.v[1][2], t.v[2][2]));
            double hi = std::fmax(t.v[0][2], std::fmax(t.v[1][2], t.v[2][2]));
            if (!(z >= lo && z <= hi)) FUZZ_FAIL("the ray test left the triangle's heights", 0);
        }
    }
    return 0;
}
