// Fuzz target: the findings of `torvelina-cli check`, CHECK_FINDINGS, over a fuzzed blank,
// clamps, cutter table and frame store on the blank built as check builds it. Every finding must
// name frames of the store in order (a move's findings the frame it ends at, 2 .. count; a run of
// undefined tools frames first .. last of it, a tool the table does not define), a clamp of the
// table, and read as text and JSON; the sweep's own HMAP_MIN must be back afterwards.
// Input: blank bytes, clamp bytes, grid step, the cutter table, then 16-byte frames.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ngcmach.h"
#include "fuzz/harness.h"
#include "batch/batch.h"
#include "base/kdr.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

// Each move near a clamp is walked in steps of 0.05 mm: frames within ±100 mm, two dozen of
// them and two clamps at most keep an input to milliseconds. A rapid is swept through the
// check's own hook cell by cell, so the grid is no finer than 1 mm: at 0.5 mm, 48 moves of a
// cutter 100 cells wide took 25 s under the sanitizers, past the fuzzer's time limit.
const float CHECK_RANGE = 100;
const int32_t CHECK_FRAMES = 24;
const int CHECK_CLAMPS = 2;
// Each cutter change rebuilds the stamping tables: three a run, as in fuzz_sweep.
const int TOOL_CHANGES = 3;

// A length in -100 .. 100 from a byte, in steps of about 0.8.
float take_len(const uint8_t *&data, size_t &size) {
    return (static_cast<float>(FUZZ_TAKE_BYTE(data, size)) - 127.5f) * 0.785f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_START_SIM();
    ZAG_INIT();
    float c[6];
    for (float &v : c) v = take_len(data, size);
    ZAG_BOX = {c[0], c[1], c[2] / 4, c[3], c[4], c[5] / 4};
    PRIZH_TAB.count = 0;
    int clamps = FUZZ_TAKE_BYTE(data, size) % (CHECK_CLAMPS + 1);
    for (int k = 0; k < clamps; ++k) {
        float q[6];
        for (float &v : q) v = take_len(data, size);
        PRIZH_ADD(q[0], q[1], q[2], q[3], std::fabs(q[4]) / 4, std::fabs(q[5]) / 8);
    }
    float step = static_cast<float>(1 + FUZZ_TAKE_BYTE(data, size) % 8);
    FUZZ_TAKE_CUTTERS(data, size, 40);
    NGC_RETRACT_RESET();
    if (FUZZ_PUT_FRAMES(data, size, CHECK_RANGE, CHECK_FRAMES)) FUZZ_FAR_FRAMES_FARTHER(CHECK_RANGE);
    FUZZ_LIMIT_TOOL_CHANGES(TOOL_CHANGES);
    const ZAG_BOX_T &b = ZAG_BOX;
    RASCH_ZAG(std::min(b.xmin, b.xmax), std::max(b.xmin, b.xmax), std::min(b.ymin, b.ymax), std::max(b.ymin, b.ymax),
              b.zmin, b.zmax, step, step, 0.01f);
    std::vector<CHECK_FINDING> found;
    FUZZ_GUARD({}, [&] { CHECK_FINDINGS(found, nullptr); });
    if (HMAP_MIN != HMAP_PLAIN_MIN) FUZZ_FAIL("the check left its own HMAP_MIN plugged", 0);
    int32_t prev = 0;
    for (const CHECK_FINDING &f : found) {
        if (f.kind < FIND_RAPID_CUT || f.kind > FIND_NO_TOOL) FUZZ_FAIL("finding of unknown kind", f.kind);
        if (f.frame < prev) FUZZ_FAIL("findings out of frame order at frame", f.frame);
        prev = f.frame;
        if (f.frame < (f.kind == FIND_NO_TOOL ? 1 : 2) || f.frame > KDR_COUNT) FUZZ_FAIL("finding outside the frames:", f.frame);
        if (f.last_frame < f.frame || f.last_frame > KDR_COUNT) FUZZ_FAIL("finding's last frame outside:", f.last_frame);
        if (f.kind != FIND_NO_TOOL && f.last_frame != f.frame) FUZZ_FAIL("a move's finding spans frames to", f.last_frame);
        if (f.kind == FIND_CLAMP && (f.clamp < 1 || f.clamp > PRIZH_TAB.count)) FUZZ_FAIL("finding of clamp", f.clamp);
        if (f.kind == FIND_RAPID_CUT && f.cells < 1) FUZZ_FAIL("a rapid cut that lowered cells:", static_cast<long>(f.cells));
        if (f.kind == FIND_NO_TOOL && FREZA_DEFINED(f.tool == 0 ? 1 : f.tool)) FUZZ_FAIL("defined tool told undefined:", f.tool);
        if (BATCH_FINDING_TEXT(f).empty() || BATCH_FINDING_JSON(f).empty()) FUZZ_FAIL("finding without a text", f.frame);
    }
    return 0;
}
