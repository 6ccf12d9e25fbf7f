// Point picking and inspection: a point from the cursor, typed, or the nearest
// toolpath point; the "Данные" command that shows toolpath points.
#include "toolpath/pick.h"

#include <string>

#include "platform/keys.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "toolpath/plan.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cursor.h"
#include "view/view.h"

namespace {

// On entry x, y and z hold the cursor's point, since UKAZ_TOCHKI calls this after WID_CURSOR has
// filled them.
void pick_typed(float &x, float &y, float &z) {
    ZAPROS(T866(" X= "), x);
    ZAPROS(T866(" Y= "), y);
    ZAPROS(T866(" Z= "), z);
}

// Keys the table does not list end the pick as an ended pick, so no caller takes
// them for a point.
int32_t pick_number(int key) {
    // 'U' and 'u' also fall to the default -1 here; UKAZ_TOCHKI then replaces that with the frame
    // number.
    switch (key) {
        case KEY_ESC: case '[': return -2;
        case ' ': case 'K': case 'k': case 'G': case 'g': return 0;
        default: return -1;
    }
}

}  // namespace

int32_t UKAZ_NEAREST(float &x, float &y, float &z) {
    if (KDR_COUNT < 1) return 1;  // frame 1, beyond an empty store: callers then see n > count
    float u, v;
    WID_UV(x, y, z, u, v);
    float radius = WID_WIDTH();
    // Distances are compared squared, so no root is needed. The strict test below means a frame
    // exactly one window width away does not count, and of equally near frames the lowest number
    // wins.
    float best_d = radius * radius;
    int32_t best = 1;
    float bx = x, by = y, bz = z;
    bool read_best = false;
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        float fx, fy, fz, feed;
        int kind, tool;
        KDR_GET(k, fx, fy, fz, feed, kind, tool);
        // Frame 1 seeds the point, so that it agrees with best = 1 when no frame passes the
        // distance test.
        if (k == 1 && !read_best) {
            bx = fx;
            by = fy;
            bz = fz;
            read_best = true;
        }
        float fu, fv;
        WID_UV(fx, fy, fz, fu, fv);
        float d = (fu - u) * (fu - u) + (fv - v) * (fv - v);
        if (d < best_d) {
            best_d = d;
            best = k;
            bx = fx;
            by = fy;
            bz = fz;
        }
    }
    x = bx;
    y = by;
    z = bz;
    return best;
}

UKAZ_RESULT UKAZ_TOCHKI(std::string_view prompt) {
    SOOBSH(0, prompt);
    SOOBSH(1, T866(" U - точка траектории "));
    UKAZ_RESULT r;
    WID_CURSOR(r.x, r.y, r.z, r.key);
    r.n = pick_number(r.key);
    if (r.key == 'K' || r.key == 'k' || r.key == 'G' || r.key == 'g') pick_typed(r.x, r.y, r.z);
    // This must come after pick_number, whose -1 for this key it overwrites.
    if (r.key == 'U' || r.key == 'u') r.n = UKAZ_NEAREST(r.x, r.y, r.z);
    return r;
}

std::string (*DANNYE_NOTE)(float x, float y) = nullptr;

void DANNYE() {
    for (;;) {
        UKAZ_RESULT r = UKAZ_TOCHKI(T866(" Укажите точку"));
        // A free point (0) ends the command too, so only a toolpath point goes on. With an empty
        // store the pick gives 1, and 1 > 0 returns before KDR_GET.
        if (r.n <= 0 || r.n > KDR_COUNT) return;
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(r.n, x, y, z, feed, kind, tool);
        SOOBSH(0, std::string(T866(" Точка траектории ")) + NUM_INT(r.n, 4));
        SOOBSH(1, " X = " + NUM_FIX(x, 10, 4) + "  Y = " + NUM_FIX(y, 10, 4) + "  Z = " + NUM_FIX(z, 10, 4) +
                      "  V = " + NUM_FIX(feed, 10, 4));
        // The time is planned afresh from the program's start for each point shown; frame 1 gives
        // 0.
        if (PLAN_HAVE_MACHINE)
            SOOBSH(2, std::string(T866(" Время по станку до точки ")) + NUM_FIX(PLAN_TIME_TO(PLAN_MACHINE, r.n), 10, 2) +
                          std::string(T866(" с")));
        if (DANNYE_NOTE) SOOBSH(3, DANNYE_NOTE(x, y));
        // Both WID_MARK calls take the same arguments under write mode 1; mode 0 comes back before
        // the loop can leave or prompt again.
        DEV_WRITEMODE(1);
        DEV_COLOR(15);
        WID_MARK(2, x, y, z);
        uint8_t key = DEV_READKEY();
        // After a zero byte a second one is read and dropped, so the next pick does not receive
        // it; key stays 0 for the test below.
        if (key == 0) DEV_READKEY();
        WID_MARK(2, x, y, z);
        DEV_WRITEMODE(0);
        if (KEY_ENDS_PROMPT(key)) return;
    }
}
