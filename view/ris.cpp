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

// Only frames 1 .. KDR_COUNT are read: no frames draw nothing, one frame is a
// single-point polyline (a diamond) and two frames one line, both in 14.
bool RIS_PATH() {
    int32_t count = KDR_COUNT;
    if (count < 1) return true;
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
