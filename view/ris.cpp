// Picture drawing: the whole picture of the 3D view, blank and clamps, part
// image and the toolpath in runs coloured by the feed changes.
#include "view/ris.h"

#include "base/kdr.h"
#include "base/prog.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menu.h"
#include "view/polybuf.h"
#include "view/view.h"

namespace {
void ris_nothing() {}
}  // namespace

void (*RIS_ZAG_HOOK)() = ris_nothing;
void (*RIS_DET_HOOK)() = ris_nothing;

namespace {

// Window 1 is the whole graphics area as the picture has always had it; the
// windows of the layouts keep their rectangles, so each shows its own view
// instead of the last one drawn covering them all.
void ris_reset_window() {
    VIEW_STATE_T &v = VIEW_STATE;
    if (v.window <= 1) {
        v.x0 = v.y0 = 0;
        v.w = static_cast<int16_t>(DEV_MAXX());
        v.h = SCREEN_LAYOUT.panel_top;
        v.cx = static_cast<int16_t>(v.w / 2 - 1);
        v.cy = static_cast<int16_t>(v.h / 2 - 1);
    }
    int w = v.w, h = v.h;
    DEV_VIEWPORT(v.x0, v.y0, v.x0 + w, v.y0 + h - 1);
    WID_CLEAR_FRAMED(0, 0, w - 2, h - 3);
}

void ris_add_frame(int32_t n, float &feed) {
    float x, y, z;
    int kind, tool;
    KDR_GET(n, x, y, z, feed, kind, tool);
    BUF_ADD(x, y, z);
}

}  // namespace

namespace {

// The extents of points not yet flushed: what the buffer would measure at its next flush.
// A value that is not a number moves no bound there, so it starts none here either.
struct RIS_PENDING {
    bool any = false, has_u = false, has_v = false;
    float umin, vmin, umax, vmax;
    float u1, v1;  // the first point, which starts the extents when none were measured yet
};

void ris_bound(bool &has, float &lo, float &hi, float a) {
    if (a != a) return;
    if (!has) {
        has = true;
        lo = hi = a;
    }
    if (a < lo) lo = a;
    if (a > hi) hi = a;
}

void ris_pend(RIS_PENDING &p, float x, float y, float z) {
    float u, v;
    WID_UV(x, y, z, u, v);
    if (!p.any) {
        p.any = true;
        p.u1 = u, p.v1 = v;
    }
    ris_bound(p.has_u, p.umin, p.umax, u);
    ris_bound(p.has_v, p.vmin, p.vmax, v);
}

// The pending points measured, as a flush of the buffer measures them.
void ris_measure(RIS_PENDING &p) {
    if (!p.any) return;
    BUF_EXTENTS_T &e = BUF_EXTENTS;
    if (e.first) {
        e.umin = e.umax = p.u1;
        e.vmin = e.vmax = p.v1;
        e.first = false;
    }
    if (p.has_u && p.umin < e.umin) e.umin = p.umin;
    if (p.has_u && p.umax > e.umax) e.umax = p.umax;
    if (p.has_v && p.vmin < e.vmin) e.vmin = p.vmin;
    if (p.has_v && p.vmax > e.vmax) e.vmax = p.vmax;
    p = RIS_PENDING{};
}

// RIS_PATH while the picture is measured: the same points measured as through the buffer
// (runs flushed at every feed change, the run in hand left out when a key stops it), the
// same colours set, without the buffer.
bool ris_measure_path(int32_t count) {
    RIS_PENDING p;
    float feed, prev = 0, x, y, z;
    int kind, tool;
    DEV_COLOR(14);
    KDR_GET(1, x, y, z, feed, kind, tool);
    ris_pend(p, x, y, z);
    if (count >= 2) {
        KDR_GET(2, x, y, z, feed, kind, tool);
        ris_pend(p, x, y, z);
        prev = feed;
    }
    for (int32_t n = 3; n <= count; ++n) {
        KDR_GET(n, x, y, z, feed, kind, tool);
        ris_pend(p, x, y, z);
        if (feed != prev) {
            DEV_COLOR(feed < prev ? 14 : 13);
            ris_measure(p);
            ris_pend(p, x, y, z);  // the next run starts where this one ended
        }
        prev = feed;
        if (DEV_KEYPRESSED()) {
            DEV_COLOR(15);
            return false;
        }
    }
    ris_measure(p);
    return true;
}

}  // namespace

// Only frames 1 .. KDR_COUNT are read: no frames draw nothing, one frame is a
// single-point polyline (a diamond) and two frames one line, both in 14.
bool RIS_PATH() {
    int32_t count = KDR_COUNT;
    if (count < 1) return true;
    if (DRAW_MODE == 1 && BUF_FLUSH_HOOK == BUF_DRAW) return ris_measure_path(count);
    float feed, prev = 0;
    DEV_COLOR(14);
    BUF_CLEAR();
    BUF_BEGIN();
    ris_add_frame(1, feed);
    if (count >= 2) {
        ris_add_frame(2, feed);
        prev = feed;
    }
    for (int32_t n = 3; n <= count; ++n) {
        float x, y, z;
        int kind, tool;
        KDR_GET(n, x, y, z, feed, kind, tool);
        BUF_ADD(x, y, z);
        if (feed != prev) {
            DEV_COLOR(feed < prev ? 14 : 13);
            BUF_END();
            BUF_FLUSH();
            BUF_CLEAR();
            BUF_BEGIN();
            BUF_ADD(x, y, z);  // the next run starts where this one ended
        }
        prev = feed;
        if (DEV_KEYPRESSED()) {  // the key stays waiting for whoever reads next
            DEV_COLOR(15);
            return false;
        }
    }
    BUF_END();
    BUF_FLUSH();
    return true;
}

void RIS_TRAEKT() {
    ris_reset_window();
    RIS_ZAG_HOOK();
    if (DRAW_MODE == 0) RIS_DET_HOOK();
    if (SHOW_PATH > 0 && !RIS_PATH()) return;
    DEV_COLOR(15);
}
