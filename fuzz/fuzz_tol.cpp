// Fuzz target: a .TOL cutter-list file (title line, then the cutter list). A damaged file leaves
// the table as it was. The table read is saved again as a .TOL file, which must load back
// whole, without a word, to the same title and the same defined cutters.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "base/rterr.h"
#include "sim/freza.h"
#include "sim/frezlist.h"

namespace {

// Loads a .TOL file; what it found.
NFR_REPORT tol_read(const std::string &path, std::string &title) {
    FREZA_INIT();
    bool opened = true;
    NFR_REPORT r;
    FUZZ_GUARD({}, [&] { opened = FREZA_TOL_READ(path, title, &r); });
    if (!opened) FUZZ_FAIL("the .TOL file does not open", 0);
    if (title.size() > FREZA_TITLE_MAX) FUZZ_FAIL("title longer than 80:", title.size());
    if (FREZA_TAB.maxnum < 0 || FREZA_TAB.maxnum > FREZA_MAX) FUZZ_FAIL("maxnum outside 0 .. 40:", FREZA_TAB.maxnum);
    if (r.damaged && (FREZA_TAB.maxnum != 2 || !FREZA_TAB.cutter[1].defined)) FUZZ_FAIL("a damaged file changed the table", 0);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string title;
    if (tol_read(FUZZ_PUT_FILE("FUZZ.TOL", data, size), title).damaged) return 0;
    const int maxnum = FREZA_TAB.maxnum;
    bool defined[FREZA_MAX + 1] = {};
    for (int i = 1; i <= maxnum; ++i) defined[i] = FREZA_TAB.cutter[i].defined;
    std::string again = FUZZ_DIR() + "/AGAIN.TOL";
    FUZZ_GUARD({}, [&] { FREZA_TOL_WRITE(again, title); });
    std::string title2;
    if (!tol_read(again, title2).problems.empty()) FUZZ_FAIL("the .TOL file written back does not read whole", 0);
    if (title2 != title) FUZZ_FAIL("title changed by saving and loading, length now", title2.size());
    if (FREZA_TAB.maxnum != maxnum) FUZZ_FAIL("maxnum changed by saving and loading, now", FREZA_TAB.maxnum);
    for (int i = 1; i <= maxnum; ++i)
        if (FREZA_TAB.cutter[i].defined != defined[i]) FUZZ_FAIL("defined flag changed, cutter", i);
    return 0;
}
