// Fuzz target: the writers of "Вывод в файл" (APT, N33 with and without arc fitting, CNC, HDN,
// FRN, CLD, UGF, STN) over a fuzzed frame store, through WYWOD_WRITE as the dialog and `convert`
// write. The output must be put in place whole, and where the program reads the format back, the
// reader must take it without a stop; with the default settings and frames within range the
// last point read back is the last frame's (N33 and STN, which start at the first point: the
// offset between them; FRN, which writes no line for an arc point: the last frame of a line),
// to within the unit the format writes.
// Input: format byte, settings byte (interpolation, step, decimals, spaces, point, increments),
// then 16-byte frames.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/apt.h"
#include "formats/cld.h"
#include "formats/frnstn.h"
#include "formats/gcode.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "formats/wywod.h"
#include "fuzz/harness.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "sim/freza.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

const float WRITE_RANGE = 1000;
const int32_t WRITE_FRAMES = 128;
// A staircase writes a block pair for every step along the stepped axis: at steps of 0.5 mm
// frames within ±1000 mm gave half a million blocks an input (written and read back: a tenth of
// a second under the sanitizers). Within ±25 mm and three dozen frames an input stays at a few
// thousand blocks at worst and still steps every axis both ways.
const float STAIRS_RANGE = 25;
const int32_t STAIRS_FRAMES = 36;

// One output: the job, the reader of its format (nullptr where the program has none) and the
// unit to which the read-back point must come.
struct WRITE_CASE {
    WYWOD_JOB job;
    void (*reader)(TXT_FILE &);
    float unit;
    bool from_first;  // positions read back are offsets from the first frame
    bool lines_only;  // arc points (kinds 2, 3) are not written: the last point is the last line's
    bool arcs_unread; // arc points are written as G02 / G03 with no centre, which the reader does not
                      // take as a move to the point: the last point is checked without arc points only
};

void rd_n33(TXT_FILE &f) { WWODNC(f, 0, 0, 100.0f); }
void rd_cnc(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }

WRITE_CASE write_case(int k) {
    WRITE_CASE c{};
    switch (k % 9) {
        case 0: c = {{}, WWODAPT, 0.001f, false}; c.job.format = WYWOD_FIND("APT"); break;
        case 1: c = {{}, rd_n33, 0.01f, true}; c.job.format = WYWOD_FIND("N33"); break;
        case 2: c = {{}, rd_n33, 0.01f, true}; c.job.format = WYWOD_FIND("N33"); c.job.arcs = 1; break;
        case 3: c = {{}, rd_cnc, 0.001f, false, false, true}; c.job.format = WYWOD_FIND("CNC"); break;
        case 4: c = {{}, nullptr, 0, false}; c.job.format = WYWOD_FIND("HDN"); break;
        case 5: c = {{}, WWODFRN, 0.01f, false, true}; c.job.format = WYWOD_FIND("FRN"); break;
        case 6: c = {{}, WWODCLD, 0.001f, false}; c.job.format = WYWOD_FIND("CLD"); break;
        case 7: c = {{}, nullptr, 0, false}; c.job.format = WYWOD_FIND("UGF"); break;
        default: c = {{}, WWODSTN, 0.005f, true}; c.job.format = WYWOD_FIND("STN"); break;
    }
    c.job.program_number = "7";
    c.job.title = "FUZZ";
    return c;
}

// The CNC family's settings from a byte; 0 leaves the defaults.
void take_settings(uint8_t s) {
    if (s == 0) return;
    POST_UST.interp = static_cast<int16_t>(s % 3);
    POST_UST.step = 0.5f * static_cast<float>(1 + (s >> 2) % 4);
    POST_SET_DECIMALS((s >> 4) % 5);
    POST_UST.spaces = static_cast<int16_t>((s >> 5) & 1);
    POST_UST.point = static_cast<int16_t>(1 - ((s >> 6) & 1));
    POST_UST.absolute = static_cast<int16_t>(1 - (s >> 7));
}

void warn_quiet(const std::string &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        DEV_INSTALL_STUBS();
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        WID_STD(8);
    }
    WRITE_CASE c = write_case(FUZZ_TAKE_BYTE(data, size));
    uint8_t settings = FUZZ_TAKE_BYTE(data, size);
    POST_RESET();
    FREZA_INIT();
    take_settings(settings);
    const bool stairs = POST_UST.interp != 0;
    bool extreme = FUZZ_PUT_FRAMES(data, size, stairs ? STAIRS_RANGE : WRITE_RANGE, stairs ? STAIRS_FRAMES : WRITE_FRAMES);
    // A staircase between far-away frames is billions of blocks: its bound is the output's
    // budget, tested on its own; here such frames go out in linear mode.
    if (extreme) POST_UST.interp = 0;
    const int32_t frames = KDR_COUNT;
    float first[3] = {}, last[3] = {}, feed;
    int kind, tool;
    if (frames > 0) KDR_GET(1, first[0], first[1], first[2], feed, kind, tool);
    bool arcs = false;
    for (int32_t n = frames; n >= 1; --n) {
        KDR_GET(n, last[0], last[1], last[2], feed, kind, tool);
        if (!c.lines_only || kind <= 1) break;
    }
    for (int32_t n = 1; n <= frames && !arcs; ++n) {
        float x, y, z;
        KDR_GET(n, x, y, z, feed, kind, tool);
        arcs = kind >= 2;
    }
    std::string path = FUZZ_DIR() + "/OUT" + WYWOD_EXT(c.job);
    bool written = false;
    FUZZ_GUARD({}, [&] {
        TXT_FILE f;
        if (!TXT_OPEN_REPLACE(f, path)) FUZZ_FAIL("the output does not open, errno", errno);
        written = WYWOD_WRITE(c.job, f);
    });
    if (!written) FUZZ_FAIL("the output was not put in place, frames", frames);
    if (!c.reader) return 0;
    KDR_COUNT = 0;
    RD_WARN = warn_quiet;
    RD_WARN_RESET();
    POST_RESET();
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) FUZZ_FAIL("the output does not open to be read, frames", frames);
    FUZZ_GUARD({}, [&] { c.reader(f); });
    TXT_CLOSE(f);
    FUZZ_CHECK_FRAMES(!extreme);
    if (extreme || settings != 0 || frames == 0 || KDR_COUNT == 0 || (arcs && c.arcs_unread)) return 0;
    float got[3];
    KDR_GET(KDR_COUNT, got[0], got[1], got[2], feed, kind, tool);
    for (int a = 0; a < 3; ++a) {
        float want = c.from_first ? last[a] - first[a] : last[a];
        float tol = c.unit + 2e-6f * (std::fabs(last[a]) + std::fabs(first[a]));
        if (!(std::fabs(got[a] - want) <= tol)) {
            std::fprintf(stderr, "format %s axis %d: read back %.6f, written %.6f\n", WYWOD_EXT(c.job).c_str(), a,
                         got[a], want);
            FUZZ_FAIL("the last point read back is not the last frame's, frames", frames);
        }
    }
    return 0;
}
