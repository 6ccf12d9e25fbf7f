// Fuzz target: the sweep. A fuzzed cutter table and frame store are machined by RASCH_OBR, which
// stamps every segment with FREZA_HOD, into a small blank, once with each stamping kernel this
// processor runs; every cell must then hold what the plain cell-by-cell stamping gives
// (tests/sweep_plain.h), and no cell may stand above where it stood before the sweep.
// Input: grid bytes (width, depth, step, blank top), the cutter table, then 16-byte frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/harness.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "tests/sweep_plain.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

// The plain stamping is slow: a blank of at most 24 x 24 mm, cutters of at most 8 mm, frames
// within ±30 mm and a few dozen of them keep an input to a few milliseconds.
const float SWEEP_RANGE = 30;
const int32_t SWEEP_FRAMES = 24;
const float SWEEP_DMAX = 8;

// RASCH_OBR as the plain stamping does it: the same frames, the same cutter changes.
void plain_obr(sweep_plain::PlainMap &m) {
    float px, py, pz, feed;
    int kind, tool, current = -1;
    KDR_GET(1, px, py, pz, feed, kind, tool);
    for (int32_t k = 2; k <= KDR_COUNT; ++k) {
        float x, y, z;
        KDR_GET(k, x, y, z, feed, kind, tool);
        int t = FREZA_TOOL_OF(tool);
        if (t != current) {
            current = t;
            const FREZA_REC &f = FREZA_TAB.cutter[t];
            FREZA_UST(f.D, f.R, f.A, f.H);
        }
        sweep_plain::plain_hod(m, px, py, pz, x, y, z);
        px = x, py = y, pz = z;
    }
}

std::vector<bool> sweep_kernels() {
    std::vector<bool> k{false};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) k.push_back(true);
#endif
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_START_SIM();
    float w = 1 + static_cast<float>(FUZZ_TAKE_BYTE(data, size) % 24);
    float d = 1 + static_cast<float>(FUZZ_TAKE_BYTE(data, size) % 24);
    float step = 0.25f * static_cast<float>(1 + FUZZ_TAKE_BYTE(data, size) % 8);
    float top = static_cast<float>(FUZZ_TAKE_BYTE(data, size) % 21) - 10;
    FUZZ_TAKE_CUTTERS(data, size, SWEEP_DMAX);
    bool extreme = FUZZ_PUT_FRAMES(data, size, SWEEP_RANGE, SWEEP_FRAMES);
    for (bool wide : sweep_kernels()) {
        FREZA_WIDE = wide;
        RASCH_ZAG(0, w, 0, d, top - 20, top, step, step, 0.01f);
        sweep_plain::PlainMap before = sweep_plain::map_now();
        FUZZ_GUARD({}, [] { RASCH_OBR(); });
        for (size_t n = 1; n < before.h.size(); ++n)
            if (HMAP_GET(static_cast<int32_t>(n)) > before.h[n]) FUZZ_FAIL("the sweep raised cell", static_cast<long>(n));
        // A segment of far-away ends takes the sweep's clipping, which the plain stamping has
        // not: it would walk billions of steps.
        if (extreme || KDR_COUNT < 2) continue;
        plain_obr(before);
        std::string diff = sweep_plain::first_difference(before);
        if (!diff.empty()) {
            std::fprintf(stderr, "%s kernel: %s\n", wide ? "256-bit" : "narrow", diff.c_str());
            FUZZ_FAIL("the sweep differs from the plain stamping, frames", KDR_COUNT);
        }
    }
    return 0;
}
