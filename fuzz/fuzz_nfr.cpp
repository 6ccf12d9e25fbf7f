// Fuzz target: the settings file CNC.NFR as start-up reads it (cutter list, blank, clamps).
// A damaged file must leave every table as it was, and every cutter taken must be one that can
// cut. What was read is then written back as the normal exit writes it, and that file must read
// again, without a word, to the same table: a settings file the program writes and then cannot
// take would be set aside at every later start-up.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "sim/nfr.h"
#include "base/rterr.h"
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

// Reads a settings file as NFR_READ_STARTUP does; what it found.
NFR_REPORT nfr_read(const std::string &path) {
    FREZA_INIT();
    ZAG_INIT();
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) FUZZ_FAIL("the settings file does not open", 0);
    NFR_REPORT r;
    FUZZ_GUARD({}, [&] { r = NFR_READ_SECTIONS(f, true, true); });
    TXT_CLOSE(f);
    if (r.damaged) {
        FREZA_TABLE defaults = FREZA_TAB;
        FREZA_INIT();
        for (int i = 1; i <= FREZA_MAX; ++i)
            if (defaults.cutter[i].defined != FREZA_TAB.cutter[i].defined || defaults.cutter[i].D != FREZA_TAB.cutter[i].D)
                FUZZ_FAIL("a damaged file changed cutter", i);
        if (defaults.maxnum != FREZA_TAB.maxnum || PRIZH_TAB.count != 0 || ZAG_BOX.xmax != 300.0f)
            FUZZ_FAIL("a damaged file changed the table or the blank", 0);
    }
    for (int i = 1; i <= FREZA_TAB.maxnum && !r.damaged; ++i) {
        FREZA_REC c = FREZA_TAB.cutter[i];
        if (c.defined && !FREZA_CHECK(c).empty()) FUZZ_FAIL("a cutter that cannot cut was taken:", i);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (nfr_read(FUZZ_PUT_FILE("CNC.NFR", data, size)).damaged) return 0;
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
    if (!nfr_read(again).problems.empty()) FUZZ_FAIL("the settings written back do not read whole", 0);
    NFR_SEEN second = nfr_seen();
    if (second.maxnum != first.maxnum) FUZZ_FAIL("maxnum changed by writing and reading, now", second.maxnum);
    if (second.clamps != first.clamps) FUZZ_FAIL("clamp count changed by writing and reading, now", second.clamps);
    for (int i = 1; i <= first.maxnum; ++i)
        if (second.defined[i] != first.defined[i]) FUZZ_FAIL("defined flag changed by writing and reading, cutter", i);
    return 0;
}
