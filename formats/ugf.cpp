// Plotter file (.UGF): the toolpath in the plane of the current view as pen commands.
#include "formats/ugf.h"

#include <string>

#include "base/kdr.h"
#include "base/numfmt.h"
#include "view/view.h"

namespace {

const int UGF_PEN_UP = 0;
const int UGF_PEN_DRAW = 9;

struct UGF_POINT {
    float u, v, w;
};

UGF_POINT ugf_point(int32_t n, float &feed) {
    float x, y, z;
    int kind, tool;
    KDR_GET(n, x, y, z, feed, kind, tool);
    UGF_POINT p;
    WID_UVW(x, y, z, p.u, p.v, p.w);
    return p;
}

bool same(const UGF_POINT &a, const UGF_POINT &b) { return a.u == b.u && a.v == b.v && a.w == b.w; }

void pen(TXT_FILE &f, const UGF_POINT &p, int pen_no) {
    TXT_WRITELN(f, NUM_FIX(p.u, 5, 3) + " " + NUM_FIX(p.v, 5, 3) + " " + NUM_INT(pen_no, 0));
}

}  // namespace

void WYWOD_UGF(TXT_FILE &f) {
    TXT_WRITELN(f, "      X     Y   PenNo (0-Pen up, -1-Stop)");
    if (KDR_COUNT >= 1) {
        float feed;
        UGF_POINT last = ugf_point(1, feed);
        pen(f, last, UGF_PEN_UP);
        float last_feed = 0;
        bool have_mark = false;
        UGF_POINT mark{};
        for (int32_t n = 2; n <= KDR_COUNT; ++n) {
            UGF_POINT p = ugf_point(n, feed);
            const bool end_on = p.u == last.u && p.v == last.v && p.w != last.w;
            if (feed != last_feed || end_on) {
                // Lift the pen where the feed changes or the tool moves along the line of sight,
                // so the plot shows the spot.
                pen(f, p, UGF_PEN_DRAW);
                pen(f, p, UGF_PEN_UP);
                mark = {p.u, p.v, last.w};
                have_mark = true;
            } else if (!same(p, last) && !(have_mark && same(p, mark))) {
                pen(f, p, UGF_PEN_DRAW);
            }
            last = p;
            last_feed = feed;
        }
    }
    TXT_WRITELN(f, " 0.0 0.0 -1");
}
