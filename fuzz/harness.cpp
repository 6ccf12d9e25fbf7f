// Shared harness of the fuzz targets: scratch directory, input files, reader runs, frame checks.
#include "fuzz/harness.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "formats/gcode.h"
#include "formats/ngc.h"
#include "formats/ngcflow.h"
#include "base/ngcmach.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

std::string fuzz_dir;

void fuzz_remove_dir() {
    KDR_DONE();
    std::error_code ec;
    std::filesystem::remove_all(fuzz_dir, ec);
}

// Warnings are formatted as in a real load and then dropped: printing them would cost
// more than the reading.
size_t fuzz_warned_bytes = 0;
void fuzz_warn_sink(const std::string &text_cp866) { fuzz_warned_bytes += CP866_TO_UTF8(text_cp866).size(); }

// Files the program has open. A stop ends the process in the program, and the process's end
// closes its files; here a stop only unwinds, so fopen and fclose are wrapped at link time
// (--wrap=fopen,--wrap=fclose) and what a caught stop left open is closed by FUZZ_CLOSE_SINCE.
const int FUZZ_FILES_MAX = 64;
std::FILE *fuzz_files[FUZZ_FILES_MAX];
int fuzz_file_count = 0;

// True when no run of digits in the input is longer than 18: every number scanned digit by
// digit then stays below 1e18, far from where a single overflows.
bool fuzz_short_numbers(const uint8_t *data, size_t size) {
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        run = data[i] >= '0' && data[i] <= '9' ? run + 1 : 0;
        if (run > 18) return false;
    }
    return true;
}

}  // namespace

extern "C" std::FILE *__real_fopen(const char *path, const char *mode);
extern "C" int __real_fclose(std::FILE *fp);

extern "C" std::FILE *__wrap_fopen(const char *path, const char *mode) {
    std::FILE *fp = __real_fopen(path, mode);
    if (!fp) return fp;
    if (fuzz_file_count == FUZZ_FILES_MAX) FUZZ_FAIL("files open at once above", FUZZ_FILES_MAX);
    fuzz_files[fuzz_file_count++] = fp;
    return fp;
}

extern "C" int __wrap_fclose(std::FILE *fp) {
    for (int k = fuzz_file_count - 1; k >= 0; --k)
        if (fuzz_files[k] == fp) {
            fuzz_files[k] = nullptr;
            break;
        }
    while (fuzz_file_count > 0 && !fuzz_files[fuzz_file_count - 1]) --fuzz_file_count;
    return __real_fclose(fp);
}

int FUZZ_OPEN_FILES() { return fuzz_file_count; }

void FUZZ_CLOSE_SINCE(int mark) {
    for (int k = fuzz_file_count - 1; k >= mark; --k)
        if (fuzz_files[k]) __wrap_fclose(fuzz_files[k]);
}

void FUZZ_FAIL(const char *what, long value) {
    std::fprintf(stderr, "FUZZ FAILURE: %s %ld\n", what, value);
    std::abort();
}

const std::string &FUZZ_DIR() {
    if (!fuzz_dir.empty()) return fuzz_dir;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvelina-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) FUZZ_FAIL("cannot create the scratch directory, errno", errno);
    fuzz_dir = pattern;
    std::atexit(fuzz_remove_dir);
    return fuzz_dir;
}

std::string FUZZ_PUT_FILE(const std::string &name, const uint8_t *data, size_t size) {
    std::string path = FUZZ_DIR() + "/" + name;
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) FUZZ_FAIL("cannot create the input file, errno", errno);
    if (size > 0 && std::fwrite(data, 1, size, fp) != size) FUZZ_FAIL("cannot write the input file, bytes", size);
    if (std::fclose(fp) != 0) FUZZ_FAIL("cannot close the input file, errno", errno);
    return path;
}

void FUZZ_START_SIM() {
    static bool started = false;
    if (started) return;
    started = true;
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    HMAP_INIT();
    HMAP_ALLOC(8);
    FREZA_PROF_INIT();
}

void FUZZ_START_FRAMES() {
    static bool started = false;
    if (started) return;
    started = true;
    // KDR_INIT puts KDR.TMP in the current directory; libFuzzer's own paths may be relative,
    // so the current directory is restored at once.
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(FUZZ_DIR());
    KDR_INIT();
    std::filesystem::current_path(here);
    RD_WARN = fuzz_warn_sink;
    // A load's frame budget far below the program's: an input of a million frames costs a
    // second under the sanitizers, and the fuzzer, drawn to such inputs, would spend most of
    // its time writing frames instead of finding new paths. The block's own budget is the
    // unit tests' business.
    // 20,000 frames still take a few dozen full arcs or a loop of a few hundred turns, and cost
    // milliseconds where 200,000 cost a tenth of a second: the fuzzer reaches the budget's own
    // path either way.
    NGC_LOAD_FRAMES_MAX = 20000;
    NGC_FLOW_LINES_MAX = 20000;  // likewise the lines a program's loops may run
}

void FUZZ_CHECK_FRAMES(bool finite) {
    if (KDR_COUNT < 0) FUZZ_FAIL("negative frame count", KDR_COUNT);
    FUZZ_GUARD({}, [finite] {
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            if (kind < 0 || kind > 3) FUZZ_FAIL("frame kind outside 0 .. 3:", kind);
            if (finite && !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)))
                FUZZ_FAIL("coordinate not finite in frame", n);
        }
    });
}

void FUZZ_READ_PROGRAM(const uint8_t *data, size_t size, const std::string &name, void (*reader)(TXT_FILE &),
                       std::initializer_list<int> allowed, FUZZ_FINITE finite) {
    FUZZ_START_FRAMES();
    KDR_COUNT = 0;
    std::fill(L_TAB, L_TAB + L_TAB_SIZE, 0.0f);  // else one input's parameters would leak into the next
    RD_WARN_RESET();
    NGC_RETRACT_RESET();  // as a load begins, so no input's retract marks outlive it
    POST_RESET();
    FREZA_INIT();
    std::string path = FUZZ_PUT_FILE(name, data, size);
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) FUZZ_FAIL("the input file does not open, bytes", size);
    FUZZ_GUARD(allowed, [&] { reader(f); });
    TXT_CLOSE(f);
    NGC_RETRACT_RESOLVE(0);  // the G53 retracts over a blank, as the load puts them
    FUZZ_CHECK_FRAMES(finite == FUZZ_FINITE_ALWAYS || fuzz_short_numbers(data, size));
}

bool FUZZ_PUT_FRAMES(const uint8_t *data, size_t size, float range, int32_t max_frames) {
    FUZZ_START_FRAMES();
    KDR_COUNT = 0;
    bool extreme = false;
    for (size_t at = 0; at + 16 <= size && KDR_COUNT < max_frames; at += 16) {
        KDR_REC r;
        std::memcpy(&r, data + at, 16);
        const bool keep = (r.kind & 0xFC) == 0x80;
        float *c[3] = {&r.x, &r.y, &r.z};
        for (float *v : c) {
            if (!std::isfinite(*v)) *v = 0;
            else if (std::fabs(*v) > range && keep) extreme = true;
            else if (std::fabs(*v) > range) *v = std::fmod(*v, range);
        }
        KDR_PUT(KDR_COUNT + 1, r.x, r.y, r.z, r.feed, r.kind & 3, r.tool);
        ++KDR_COUNT;
    }
    return extreme;
}

void FUZZ_FAR_FRAMES_FARTHER(float range) {
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        float p[3], feed;
        int kind, tool;
        KDR_GET(k, p[0], p[1], p[2], feed, kind, tool);
        bool far = false;
        for (float &v : p)
            if (std::fabs(v) > range) {
                v = std::copysign(std::max(std::fabs(v), 1e12f), v);
                far = true;
            }
        if (far) KDR_PUT(k, p[0], p[1], p[2], feed, kind, tool);
    }
}

void FUZZ_LIMIT_TOOL_CHANGES(int changes) {
    int current = -1, prev_tool = 0;
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(n, x, y, z, feed, kind, tool);
        const int cutter = FREZA_TOOL_OF(tool);
        if (current >= 0 && cutter != current) {
            if (changes == 0) {
                KDR_PUT(n, x, y, z, feed, kind, prev_tool);
                continue;
            }
            --changes;
        }
        current = cutter;
        prev_tool = tool;
    }
}

uint8_t FUZZ_TAKE_BYTE(const uint8_t *&data, size_t &size) {
    if (size == 0) return 0;
    --size;
    return *data++;
}

void FUZZ_TAKE_CUTTERS(const uint8_t *&data, size_t &size, float dmax) {
    FREZA_INIT();
    int count = FUZZ_TAKE_BYTE(data, size) % 4;
    for (int k = 0; k < count; ++k) {
        int n = 1 + FUZZ_TAKE_BYTE(data, size) % FREZA_MAX;
        FREZA_REC c = FREZA_TAB.cutter[n];
        c.D = dmax * static_cast<float>(FUZZ_TAKE_BYTE(data, size)) / 255;
        c.R = c.D / 2 * static_cast<float>(FUZZ_TAKE_BYTE(data, size)) / 255;
        c.A = static_cast<float>(FUZZ_TAKE_BYTE(data, size) % 90);
        c.H = dmax * static_cast<float>(FUZZ_TAKE_BYTE(data, size)) / 255;
        c.defined = true;
        if (!FREZA_CHECK(c).empty()) continue;
        FREZA_TAB.cutter[n] = c;
        FREZA_TAB.maxnum = static_cast<int16_t>(std::max<int>(FREZA_TAB.maxnum, n));
    }
}
