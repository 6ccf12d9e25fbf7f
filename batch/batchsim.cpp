// The simulate command: the program machined into its blank, picture by picture when an
// animation is asked, and the pictures and solids written.
#include "batch/batchsim.h"

#include <cerrno>

#include "base/rterr.h"
#include "base/txtfile.h"
#include "batch/batchanim.h"
#include "sim/hmap.h"
#include "sim/stl.h"

namespace {

int write_output(const std::string &path, bool ok) {
    if (ok) return BATCH_OK;
    BATCH_SAY("cannot write " + path);
    return RT_DISK_WRITE;
}

int simulate_outputs(const BATCH_SIMULATE_T &s) {
    int st = BATCH_OK;
    if (!s.heights.empty() && st == BATCH_OK) st = write_output(s.heights, STL_WRITE_PGM(s.heights));
    if (!s.stl.empty() && st == BATCH_OK) {
        if (STL_TRIANGLES() == 0) {
            BATCH_SAY("the grid is narrower than two cells; it bounds no solid for " + s.stl);
            return RT_DISK_WRITE;
        }
        st = write_output(s.stl, STL_WRITE(s.stl));
    }
    if (!s.png.empty() && st == BATCH_OK) st = write_output(s.png, BATCH_PART_PNG(s));
    return st;
}

}  // namespace

int BATCH_RUN_SIMULATE(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s,
                       std::FILE *out) {
    // An output that cannot be written is told before the run prints or computes anything.
    for (const std::string *path : {&s.png, &s.stl, &s.heights}) {
        errno = 0;
        if (path->empty() || TXT_CAN_REPLACE_OS(*path)) continue;
        int err = errno;
        BATCH_SAY("cannot write " + *path + ": " + BATCH_WRITE_REASON(err));
        return BATCH_CREATE_ERROR(err);
    }
    if (!s.animate.empty())
        if (int st = BATCH_ANIMATE_CHECK(m, s)) return st;
    int st = BATCH_MACHINE_LOAD(in, m, 0, nullptr);
    if (st != BATCH_OK) return st;
    if (!s.animate.empty()) st = BATCH_ANIMATE(m, s);  // machines the program picture by picture
    else BATCH_MACHINE(m);
    if (st != BATCH_OK) return st;
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::fprintf(out, "grid %d x %d cells, step %s, capacity %d; blank X %s .. %s, Y %s .. %s, Z %s .. %s\n",
                 static_cast<int>(g.NX), static_cast<int>(g.NY), BATCH_FIX(g.sx, 4).c_str(),
                 static_cast<int>(HMAP_CAPACITY), BATCH_FIX(g.Xmin, 3).c_str(), BATCH_FIX(g.Xmax, 3).c_str(), BATCH_FIX(g.Ymin, 3).c_str(),
                 BATCH_FIX(g.Ymax, 3).c_str(), BATCH_FIX(g.Zmin, 3).c_str(), BATCH_FIX(g.Zmax, 3).c_str());
    return simulate_outputs(s);
}
