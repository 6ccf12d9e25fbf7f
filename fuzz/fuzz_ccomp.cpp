// Fuzz target: the cutter radius compensator fed moves made from the input, and the tool table
// and tool-comment readers fed the input as text. Every move given out starts where the one
// before it ended and holds finite numbers; a refusal says why; a tool comment read gives a
// tool number, a diameter above 0 and a corner radius from 0 to half the diameter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/tooltab.h"
#include "fuzz/harness.h"
#include "toolpath/ccomp.h"

namespace {

struct SEEN {
    double last[3];
};

void check_move(const CCOMP_MOVE &m, const double start[3], void *ctx) {
    SEEN &seen = *static_cast<SEEN *>(ctx);
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(m.end[a]) || !std::isfinite(start[a])) FUZZ_FAIL("a move that is no number, axis", a);
        if (std::fabs(start[a] - seen.last[a]) > 1e-6 * (1 + std::fabs(seen.last[a])))
            FUZZ_FAIL("a move starts away from where the last one ended, axis", a);
        seen.last[a] = m.end[a];
    }
    if (m.arc && !(std::isfinite(m.centre[0]) && std::isfinite(m.centre[1]))) FUZZ_FAIL("an arc's centre is no number", 0);
}

// Small numbers from the bytes: coordinates on a 0.5 mm grid within +-64 mm.
double coord(uint8_t b) { return (static_cast<int>(b) - 128) * 0.5; }

void run_moves(const uint8_t *data, size_t size) {
    SEEN seen{{0, 0, 0}};
    CCOMP_T c;
    double pos[3] = {0, 0, 0};
    CCOMP_START(c, pos, check_move, &seen);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint8_t op = data[i];
        if (op % 8 == 0) {
            int side = data[i + 1] % 3;
            double radius = data[i + 2] * 0.1;
            bool ok = CCOMP_SET(c, side, radius, pos);
            if (!ok && c.error.empty()) FUZZ_FAIL("refused without a reason", 0);
            if (ok) std::memcpy(seen.last, c.pos, sizeof seen.last);  // the caller says where the cutter is
            continue;
        }
        CCOMP_MOVE m;
        m.end[0] = coord(data[i + 1]);
        m.end[1] = coord(data[i + 2]);
        m.end[2] = op % 8 == 1 ? coord(data[i + 3]) : pos[2];
        if (op % 8 >= 5) {  // an arc about a centre on the bisector of its chord
            m.arc = true;
            m.cw = op & 0x80;
            double mx = (pos[0] + m.end[0]) / 2, my = (pos[1] + m.end[1]) / 2, t = coord(data[i + 3]) / 16;
            m.centre[0] = mx - t * (m.end[1] - pos[1]);
            m.centre[1] = my + t * (m.end[0] - pos[0]);
        }
        if (!CCOMP_ON(c)) std::memcpy(seen.last, c.pos, sizeof seen.last);
        if (!CCOMP_ADD(c, m, pos)) {
            if (c.error.empty()) FUZZ_FAIL("refused without a reason", 0);
            return;
        }
        std::memcpy(pos, m.end, sizeof pos);
    }
    if (!CCOMP_FLUSH(c) && c.error.empty()) FUZZ_FAIL("refused without a reason", 0);
}

void run_text(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size), error;
    TOOLTAB_T t;
    if (TOOLTAB_PARSE(text, "FUZZ.TBL", t, error)) {
        for (const TOOLTAB_REC &r : t.tools)
            if (!(r.d >= 0) || !(r.r >= 0) || r.r > r.d / 2 + 1e-9) FUZZ_FAIL("a tool table row with no cutter shape, tool", r.tool);
    } else if (error.empty()) {
        FUZZ_FAIL("a tool table refused without a reason", 0);
    }
    TOOL_NOTE_T n;
    if (TOOL_NOTE_PARSE(text, static_cast<int>(size % 4), n) && (n.tool < 1 || !(n.d > 0) || !(n.r >= 0) || n.r > n.d / 2))
        FUZZ_FAIL("a tool comment read to no cutter, tool", n.tool);
    TOOL_NOTE_LINE(text, "FUZZ.NC", 1);  // the hooks offer nothing by default
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run_moves(data, size);
    run_text(data, size);
    return 0;
}
