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

// The plain stamping is slow: a blank of at most 16 x 16 mm (64 x 64 cells at the finest step),
// cutters of at most 6 mm, frames within ±20 mm and two dozen of them keep an input to about a
// millisecond under the sanitizers; every path of the sweep (cells off the blank's edges, moves
// beyond it, every slope and cutter shape) still fits.
const int SWEEP_SIDE = 16;
const float SWEEP_RANGE = 20;
const int32_t SWEEP_FRAMES = 24;
const float SWEEP_DMAX = 6;
// Each cutter change rebuilds the stamping tables (most of an input's time): three changes
// still cover every change the sweep makes, the first cutter's included.
const int TOOL_CHANGES = 3;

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
    float w = 1 + static_cast<float>(FUZZ_TAKE_BYTE(data, size) % SWEEP_SIDE);
    float d = 1 + static_cast<float>(FUZZ_TAKE_BYTE(data, size) % SWEEP_SIDE);
    float step = 0.25f * static_cast<float>(1 + FUZZ_TAKE_BYTE(data, size) % 8);
    float top = static_cast<float>(FUZZ_TAKE_BYTE(data, size) % 21) - 10;
    FUZZ_TAKE_CUTTERS(data, size, SWEEP_DMAX);
    bool extreme = FUZZ_PUT_FRAMES(data, size, SWEEP_RANGE, SWEEP_FRAMES);
    if (extreme) FUZZ_FAR_FRAMES_FARTHER(SWEEP_RANGE);
    FUZZ_LIMIT_TOOL_CHANGES(TOOL_CHANGES);
    sweep_plain::PlainMap plain;  // the plain stamping's result, the same for every kernel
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
        if (plain.h.empty()) {
            plain = before;
            plain.log_calls = false;  // the cells are compared, not the order they came in
            plain_obr(plain);
        }
        std::string diff = sweep_plain::first_difference(plain);
        if (!diff.empty()) {
            std::fprintf(stderr, "%s kernel: %s\n", wide ? "256-bit" : "narrow", diff.c_str());
            FUZZ_FAIL("the sweep differs from the plain stamping, frames", KDR_COUNT);
        }
    }
    return 0;
}
