// 3D cursor and window zoom: picking a model point in the work plane by keys
// (snapped to the cursor steps) or by mouse, with the view commands at hand.
//
// The mouse works in screen pixels and the figures in pixels of the drawing
// viewport; the cursor converts between them with the window's inner corner,
// so the mouse follows the cursor in every window of a layout.
#include "view/cursor.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/keys.h"
#include "platform/keys.h"
#include "base/cp866.h"
#include "base/numfmt.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/font.h"
#include "view/view.h"

void (*CURSOR_HOOK)(float lx, float ly, float lz) = CURSOR_CROSS;

namespace {

// Where the pick stands: the work-plane point and the mouse pixel last placed or seen.
struct CURSOR_PICK {
    float l[3];
    int mx, my;
};

// What the pick does next: draw the figure (step 3), show (step 4), read a key, or end.
enum CURSOR_NEXT { CUR_DRAW, CUR_SHOW, CUR_KEY, CUR_FINISH };

// The first corner's pixel while WID_OKNO_ZOOM runs.
int16_t ZOOM_A = 0, ZOOM_B = 0;

void cursor_dashed() {
    DEV_COLOR(15);
    DEV_WRITEMODE(1);
    DEV_LINESTYLE(4, 0x7777, 1);
}

void cursor_plain() {
    DEV_WRITEMODE(0);
    DEV_LINESTYLE(0, 0, 1);
}

void cursor_origin(int &ox, int &oy) {
    ox = VIEW_STATE.x0 + MSG_BORDER;
    oy = VIEW_STATE.y0 + MSG_BORDER;
}

bool cursor_in_window(int sx, int sy) {
    return sx >= 0 && sx <= VIEW_STATE.w && sy >= 0 && sy <= VIEW_STATE.h;
}

bool cursor_inside(const float l[3]) {
    int16_t sx, sy;
    RP_EKR(l[0], l[1], l[2], sx, sy);
    return cursor_in_window(sx, sy);
}

void cursor_figure(const CURSOR_PICK &c) { CURSOR_HOOK(c.l[0], c.l[1], c.l[2]); }

// Step 4: the mouse onto the cursor and the coordinates on the panel.
void cursor_show(CURSOR_PICK &c) {
    int16_t sx, sy;
    RP_EKR(c.l[0], c.l[1], c.l[2], sx, sy);
    if (cursor_in_window(sx, sy) && DEV_MOUSEPRESENT()) {
        int ox, oy;
        cursor_origin(ox, oy);
        DEV_SETMOUSE(sx + ox, sy + oy);
        c.mx = sx;
        c.my = sy;
    }
    WID_CURSOR_READOUT(c.l[0], c.l[1], c.l[2]);
}

// The cursor to the point under mouse pixel (x, y), unsnapped.
void cursor_track(CURSOR_PICK &c, int x, int y) {
    cursor_figure(c);
    c.mx = x;
    c.my = y;
    if (x < 1) x = 1;
    if (x > VIEW_STATE.w) x = VIEW_STATE.w;
    if (y < 1) y = 1;
    if (y > VIEW_STATE.h) y = VIEW_STATE.h;
    float h = c.l[2];
    RP_PICK(x, y, h, c.l[0], c.l[1], c.l[2]);
    cursor_figure(c);
}

int cursor_button_key(int b) {
    int key = ' ';
    if (b & 2) key = KEY_ENTER;
    if (b & 4) key = 'C';
    return key;
}

// Step 5: waits for a key, a button or a move of the mouse. A click inside the
// window picks the point under it, also when the pointer jumped there at once.
CURSOR_NEXT cursor_wait(CURSOR_PICK &c, int &key) {
    int ox, oy;
    cursor_origin(ox, oy);
    for (;;) {
        if (!DEV_MOUSEPRESENT()) return CUR_KEY;
        int x, y, b;
        DEV_GETMOUSE2(x, y, b);
        x -= ox;
        y -= oy;
        if (b != 0) {
            bool inside = x >= 1 && x <= VIEW_STATE.w && y >= 1 && y <= VIEW_STATE.h;
            if (inside && (x != c.mx || y != c.my)) cursor_track(c, x, y);
            key = cursor_button_key(b);
            DEV_DELAY(201);
            return CUR_FINISH;
        }
        if (DEV_KEYPRESSED()) return CUR_KEY;
        if (x == c.mx && y == c.my) {
            DEV_IDLE();
            continue;
        }
        cursor_track(c, x, y);
        return CUR_SHOW;
    }
}

float cursor_snap(float v, float step) {
    if (!(step != 0) || !std::isfinite(step)) return v;
    return static_cast<float>(std::nearbyint(v / step) * step);
}

// Step 6, the moves: true when code moved (or tried to move) the cursor.
bool cursor_move(CURSOR_PICK &c, uint8_t code) {
    const VIEW_CURSOR_T &s = VIEW_CURSOR;
    float n[3] = {c.l[0], c.l[1], c.l[2]};
    switch (code) {
        case KEY_UP: n[1] += s.sy; break;
        case KEY_DOWN: n[1] -= s.sy; break;
        case KEY_LEFT: n[0] -= s.sx; break;
        case KEY_RIGHT: n[0] += s.sx; break;
        case KEY_ALT_UP: n[2] += s.sz; break;
        case KEY_ALT_DOWN: n[2] -= s.sz; break;
        case KEY_END: n[2] = 0; break;
        default: return false;
    }
    cursor_figure(c);
    if (cursor_inside(n)) {
        c.l[0] = cursor_snap(n[0], s.sx);
        c.l[1] = cursor_snap(n[1], s.sy);
        c.l[2] = cursor_snap(n[2], s.sz);
    }
    cursor_figure(c);
    return true;
}

void cursor_zoom_pan(uint8_t code) {
    VIEW_STATE_T &v = VIEW_STATE;
    switch (code) {
        case KEY_PGDN:
            v.scale_x *= 1.5f;
            v.scale_y *= 1.5f;
            v.scale_z *= 1.5f;
            break;
        case KEY_PGUP:
            if (v.scale_x > 0.000001f) {
                v.scale_x /= 1.5f;
                v.scale_y /= 1.5f;
                v.scale_z /= 1.5f;
            }
            break;
        case KEY_CTRL_UP: v.off_y -= v.pan_y * v.scale_y; break;
        case KEY_CTRL_DOWN: v.off_y += v.pan_y * v.scale_y; break;
        case KEY_CTRL_LEFT: v.off_x += v.pan_x * v.scale_x; break;
        case KEY_CTRL_RIGHT: v.off_x -= v.pan_x * v.scale_x; break;
        default: break;
    }
}

void cursor_scale_steps(float f) {
    VIEW_CURSOR_T &s = VIEW_CURSOR;
    s.step *= f;
    s.sx *= f;
    s.sy *= f;
    s.sz *= f;
}

void cursor_step_prompt() {
    VIEW_CURSOR_T &s = VIEW_CURSOR;
    float v = s.step;
    if (ZAPROS(T866("Шаг курсора"), v) != 1) return;
    s.step = v;
    if (v > 0) s.sx = s.sy = s.sz = v;
}

// The view commands the cursor hands on; the other characters end the pick.
bool cursor_view_key(uint8_t k) {
    static const uint8_t keys[] = {'B', 'b', 2, 'R', 'r', 18, 14, 'Z', 'z', 'V',
                                   'v', 22,  5, 4,   9,   '!', '@', '$'};
    for (uint8_t v : keys)
        if (v == k) return true;
    return false;
}

// Steps 6 and 7: one key.
CURSOR_NEXT cursor_key(CURSOR_PICK &c, int &key) {
    uint8_t k = DEV_READKEY();
    if (k == 0) {
        uint8_t code = DEV_GETKEY();
        if (cursor_move(c, code)) return CUR_SHOW;
        cursor_zoom_pan(code);
        WID_REDRAW();
        return CUR_DRAW;
    }
    if (k == '+' || k == '=') {
        cursor_scale_steps(4);
        return CUR_SHOW;
    }
    if (k == '-' || k == '_') {
        cursor_scale_steps(0.25f);
        return CUR_SHOW;
    }
    if (k == 'X' || k == 'x') {
        cursor_step_prompt();
        return CUR_SHOW;
    }
    if (cursor_view_key(k)) {
        cursor_figure(c);
        WID_KOMANDA(k);
        return CUR_DRAW;
    }
    key = k;
    return CUR_FINISH;
}

void zoom_first_corner(float lx, float ly, float lz) {
    int16_t sx, sy;
    RP_EKR(lx, ly, lz, sx, sy);
    cursor_dashed();
    DEV_LINE(0, sy, VIEW_STATE.w, sy);
    DEV_LINE(sx, 0, sx, VIEW_STATE.h);
    cursor_plain();
    ZOOM_A = sx;
    ZOOM_B = sy;
}

void zoom_second_corner(float lx, float ly, float lz) {
    int16_t sx, sy;
    RP_EKR(lx, ly, lz, sx, sy);
    int a = ZOOM_A, b = ZOOM_B;
    cursor_dashed();
    DEV_LINE(a, b, a, sy);
    DEV_LINE(a, b, sx, b);
    DEV_LINE(a, sy, sx, sy);
    DEV_LINE(sx, b, sx, sy);
    cursor_plain();
}

}  // namespace

void CURSOR_CROSS(float lx, float ly, float lz) {
    cursor_dashed();
    int16_t ax, ay, bx, by;
    RP_EKR(lx, ly, lz, ax, ay);
    RP_EKR(lx, ly, 0, bx, by);
    if (ax != bx || ay != by) DEV_LINE(ax, ay, bx, by);
    float d = WID_WIDTH();
    RP_EKR(lx - d, ly, lz, ax, ay);
    RP_EKR(lx + d, ly, lz, bx, by);
    DEV_LINE(ax, ay, bx, by);
    RP_EKR(lx, ly - d, lz, ax, ay);
    RP_EKR(lx, ly + d, lz, bx, by);
    DEV_LINE(ax, ay, bx, by);
    cursor_plain();
}

void WID_CURSOR_READOUT(float lx, float ly, float lz) {
    float p[3];
    RP_TO_WORLD(lx, ly, lz, p[0], p[1], p[2]);
    const SCREEN_LAYOUT_T &l = SCREEN_LAYOUT;
    int bw = (l.char_w + 1) * 12, max_x = DEV_MAXX(), lp = l.pitch;
    DEV_VIEWPORT(max_x - bw, l.panel_top, max_x, DEV_MAXY());
    FILL_BOX(0, 0, bw, l.panel_h);
    static const char *const names[3] = {"X=", "Y=", "Z="};
    for (int i = 0; i < 3; ++i)
        TEXT_OUT(std::string(names[i]) + NUM_FIX(p[i], 10, 4), 1, (i + 1) * lp + i, l.text_h, l.char_w);
    VIEW_INNER();
}

void WID_CURSOR(float &x, float &y, float &z, int &key) {
    VIEW_INNER();
    DEV_MOUSEOFF2(VIEW_STATE.y0 + VIEW_STATE.h);
    if (VIEW_CURSOR.step == 0) WID_SET_CURSOR_STEP(10);
    CURSOR_PICK c;
    const float *p = VIEW_CURSOR.p;
    RP_FROM_WORLD(p[0], p[1], p[2], c.l[0], c.l[1], c.l[2]);
    if (!cursor_inside(c.l)) {
        float h = c.l[2];
        RP_PICK(VIEW_STATE.w / 2, VIEW_STATE.h / 2, h, c.l[0], c.l[1], c.l[2]);
    }
    int16_t sx, sy;
    RP_EKR(c.l[0], c.l[1], c.l[2], sx, sy);
    c.mx = sx;
    c.my = sy;
    CURSOR_NEXT next = CUR_DRAW;
    for (;;) {
        if (next == CUR_DRAW) {
            VIEW_INNER();  // a view command may have left another viewport or window
            cursor_figure(c);
        }
        cursor_show(c);
        next = cursor_wait(c, key);
        if (next == CUR_KEY) next = cursor_key(c, key);
        if (next == CUR_FINISH) break;
    }
    cursor_figure(c);
    float *q = VIEW_CURSOR.p;
    RP_TO_WORLD(c.l[0], c.l[1], c.l[2], q[0], q[1], q[2]);
    x = q[0];
    y = q[1];
    z = q[2];
    cursor_plain();
    DEV_MOUSEON2();
}

void WID_OKNO_ZOOM(float &umin, float &vmin, float &umax, float &vmax, int &key) {
    void (*kept)(float, float, float) = CURSOR_HOOK;
    int16_t kept_a = ZOOM_A, kept_b = ZOOM_B;  // a zoom inside this one's pick keeps ours
    key = ' ';
    CURSOR_HOOK = zoom_first_corner;
    SOOBSH(0, T866("Окно. Укажите угол"));
    float x, y, z;
    WID_CURSOR(x, y, z, key);
    WID_UV(x, y, z, umin, vmin);
    umax = umin;
    vmax = vmin;
    if (!KEY_ENDS_PROMPT(key)) {
        CURSOR_HOOK = zoom_second_corner;
        SOOBSH(0, T866("Окно. Укажите другой угол"));
        key = 'Z';
        WID_CURSOR(x, y, z, key);
        WID_UV(x, y, z, umax, vmax);
        if (umin > umax) std::swap(umin, umax);
        if (vmin > vmax) std::swap(vmin, vmax);
    }
    CURSOR_HOOK = kept;
    ZOOM_A = kept_a;
    ZOOM_B = kept_b;
}

namespace {

// The view's window zoom picks its corners here in any program that links the cursor:
// plugged before main, whatever the start-up order.
[[maybe_unused]] const bool cursor_zoom_plugged = (WID_ZOOM_PICK = WID_OKNO_ZOOM, true);

}  // namespace
