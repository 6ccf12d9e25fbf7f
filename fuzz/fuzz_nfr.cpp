// Fuzz target: the settings file CNC.NFR as start-up reads it (cutter list, blank, clamps).
// A text that is no number stops the program (106) by design. What was read is then written
// back as the normal exit writes it, and that file must read again to the same table: a
// settings file the program writes and cannot read would stop every later start-up.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "shell/nfr.h"
#include "shell/rterr.h"
#include "sim/blank.h"
#include "sim/freza.h"

namespace {

struct NFR_SEEN {
    int maxnum;
    bool defined[FREZA_MAX + 1];
    int clamps;
};

NFR_SEEN nfr_seen() {
    NFR_SEEN s{FREZA_TAB.maxnum, {}, PRIZH_TAB.count};
    if (s.maxnum < 0 || s.maxnum > FREZA_MAX) FUZZ_FAIL("cutter maxnum outside 0 .. 40:", s.maxnum);
    if (s.clamps < 0 || s.clamps > PRIZH_MAX) FUZZ_FAIL("clamp count outside 0 .. 16:", s.clamps);
    for (int i = 1; i <= s.maxnum; ++i) s.defined[i] = FREZA_TAB.cutter[i].defined;
    for (int i = 1; i <= FREZA_MAX; ++i)
        if (FREZA_TAB.cutter[i].name.size() > 8) FUZZ_FAIL("cutter name longer than 8, cutter", i);
    return s;
}

// Reads a settings file as NFR_READ_STARTUP does; the stop code, 0 when none.
int nfr_read(const std::string &path) {
    FREZA_INIT();
    ZAG_INIT();
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) FUZZ_FAIL("the settings file does not open", 0);
    int stop = FUZZ_GUARD({RT_BAD_NUMBER}, [&] {
        FREZA_READ(f);
        ZAG_READ(f);
    });
    TXT_CLOSE(f);
    return stop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (nfr_read(FUZZ_PUT_FILE("CNC.NFR", data, size)) != 0) return 0;
    NFR_SEEN first = nfr_seen();
    for (int i = 1; i <= FREZA_MAX; ++i) FREZA_SUMMARY(i);
    std::string again = FUZZ_DIR() + "/AGAIN.NFR";
    FUZZ_GUARD({}, [&] {
        TXT_FILE f;
        if (!TXT_OPEN_WRITE(f, again)) FUZZ_FAIL("cannot write the settings back", 0);
        FREZA_WRITE(f);
        ZAG_WRITE(f);
        TXT_CLOSE(f);
    });
    if (nfr_read(again) != 0) FUZZ_FAIL("the settings written back do not read", 0);
    NFR_SEEN second = nfr_seen();
    if (second.maxnum != first.maxnum) FUZZ_FAIL("maxnum changed by writing and reading, now", second.maxnum);
    if (second.clamps != first.clamps) FUZZ_FAIL("clamp count changed by writing and reading, now", second.clamps);
    for (int i = 1; i <= first.maxnum; ++i)
        if (second.defined[i] != first.defined[i]) FUZZ_FAIL("defined flag changed by writing and reading, cutter", i);
    return 0;
}
