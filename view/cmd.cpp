// View commands and redraw: the hooks through which the program plugs its
// picture into the view, the overlays of every redraw, and the single-key commands.
#include "view/cmd.h"

#include <cmath>
#include <string>

#include "platform/keys.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/font.h"
#include "panel/menu.h"
#include "view/view.h"
#include "base/numfmt.h"

namespace {
void cmd_ris_undefined() { NOT_DEFINED("WID_RIS"); }
void cmd_gran_undefined(float &umin, float &vmin, float &umax, float &vmax) {
    umin = vmin = umax = vmax = 0;
    NOT_DEFINED("WID_GRAN");
}
void cmd_dellast_undefined() { NOT_DEFINED("WID_DELLAST"); }
void cmd_cross_and_grid() {
    WID_AXIS_CROSS();
    WID_GRID(15);
}
void cmd_nothing() {}
}  // namespace

void (*WID_RIS)() = cmd_ris_undefined;
void (*WID_ZOOM_PICK)(float &umin, float &vmin, float &umax, float &vmax, int &key) = nullptr;
void (*WID_GRAN)(float &, float &, float &, float &) = cmd_gran_undefined;
void (*WID_DELLAST)() = cmd_dellast_undefined;
void (*HOOK_CTRL_N)() = cmd_cross_and_grid;
void (*HOOK_CTRL_Z)() = cmd_nothing;

namespace {

const double CMD_PI = 3.14159265358979323846;

// Nearest integer, ties to even, held in range so absurd views cannot overflow.
long cmd_round(double v) { return static_cast<long>(NUM_ROUND_SAT(v, -1000000000, 1000000000)); }

// Pixel column and row of a model point, before the 16-bit cut, so that the
// differences the axis figure needs stay right however far away the offsets are.
void cmd_pixel(float x, float y, float z, long &sx, long &sy) {
    float u, v;
    WID_UV(x, y, z, u, v);
    const VIEW_STATE_T &s = VIEW_STATE;
    sx = cmd_round((u - s.off_x) / s.scale_x) + s.cx;
    sy = s.cy - cmd_round((v - s.off_y) / s.scale_y);
}

void cmd_store() { WID_SAVE(2, VIEW_STATE.window); }

// ---- view slots, the prompts that pick them and their thumbnails

// One key for a slot prompt; an extended key is read whole and counts as no digit.
int cmd_read_digit() {
    uint8_t k = DEV_READKEY();
    if (k == 0) {
        DEV_READKEY();
        return -1;
    }
    return k - '0';
}

void cmd_slot_prompt(std::string_view text, bool std_views) {
    PANEL_CLEAR();
    TEXT_OUT(text, 1, 8, 7, 7);
    WID_THUMBNAILS(std_views);
}

void cmd_recall_view() {
    cmd_slot_prompt(T866("Вызвать вид (0-Стандартный, 1...9) :"), false);
    int n = cmd_read_digit();
    if (n == 0) {
        cmd_slot_prompt(T866("Вызвать стандартный вид (1...9) :"), true);
        int k = cmd_read_digit();
        if (k >= 1 && k <= 9) WID_LOAD(0, k);
    } else if (n >= 1 && n <= 9) {
        WID_LOAD(1, n);
    }
    cmd_store();
    VIEW_INNER();
}

void cmd_remember_view() {
    cmd_slot_prompt(T866("Запомнить вид (1...9) :"), false);
    int n = cmd_read_digit();
    WID_SAVE(1, n);
    WID_SAVE(2, n);
    VIEW_INNER();
}

// ---- commands of the table

void cmd_fit() {
    float umin, vmin, umax, vmax;
    WID_GRAN(umin, vmin, umax, vmax);
    WID_FIT(umin, vmin, umax, vmax);
    cmd_store();
    WID_REDRAW();
}

// Does op in every window of the current layout, the current window last.
void cmd_each_window(void (*op)()) {
    int w = VIEW_STATE.window;
    if (w == 2 || w == 3) {
        for (int i = 2; i <= 3; ++i) {
            WID_OKNO(i);
            op();
        }
    } else if (w > 3) {
        for (int i = 4; i <= 7; ++i) {
            WID_OKNO(i);
            op();
        }
    }
    if (w > 1) WID_OKNO(w);
    op();
}

void cmd_fit_all() { cmd_each_window(cmd_fit); }
void cmd_redraw_all() { cmd_each_window(WID_REDRAW); }

void cmd_zoom() {
    float umin, vmin, umax, vmax;
    int key;
    if (!WID_ZOOM_PICK) return;
    WID_ZOOM_PICK(umin, vmin, umax, vmax, key);
    if (KEY_ENDS_PROMPT(key)) return;
    WID_FIT(umin, vmin, umax, vmax);
    cmd_store();
    WID_REDRAW();
}

void cmd_view() {
    cmd_recall_view();
    WID_SCREEN_RESET();
    WID_REDRAW();
}

void cmd_drop_cursor() {
    float *p = VIEW_CURSOR.p;
    RP_DROP(p[0], p[1], p[2], p[0], p[1], p[2]);
}

void cmd_depth() {
    float d = WORK_PLANE.d;
    int r = ZAPROS(T866("Глубина ="), d);
    WID_GRID(0);
    if (r < 0) return;  // the grid stays erased until the next redraw
    WORK_PLANE.d = d;
    for (int i = 0; i < 3; ++i) WORK_PLANE.o[i] = static_cast<float>(d * WORK_PLANE.a[2][i]);
    cmd_drop_cursor();
    WID_GRID(15);
}

void cmd_screen_plane() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) WORK_PLANE.a[i][j] = VIEW_STATE.r[i][j];
    WORK_PLANE.o[0] = WORK_PLANE.o[1] = WORK_PLANE.o[2] = 0;
    WORK_PLANE.d = 0;
    cmd_drop_cursor();
    WID_REDRAW();
}

void cmd_tab() {
    int w = VIEW_STATE.window;
    if (w <= 1) return;
    cmd_store();
    int next = w + 1;
    if (next == 4) next = 2;
    if (next == 8) next = 4;
    WID_OKNO(next);
    WID_REDRAW();
}

void cmd_one_window() {
    cmd_store();
    WID_OKNO(1);
    WID_REDRAW();
}

void cmd_clear_graphics() {
    DEV_VIEWPORT(0, 0, DEV_MAXX(), SCREEN_LAYOUT.panel_top);
    DEV_CLEAR();
}

void cmd_two_windows() {
    cmd_clear_graphics();
    cmd_store();
    for (int w = 2; w <= 3; ++w) {
        WID_OKNO(w);
        WID_REDRAW();
    }
    WID_OKNO(2);
    CORNER_BOX();
}

void cmd_four_windows() {
    cmd_clear_graphics();
    cmd_store();
    for (int k = 1; k <= 3; ++k) {
        WID_STD(k);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                VIEW_WINDOW_SLOTS[k + 3].r[i][j] = static_cast<float>(VIEW_STATE.r[i][j]);
    }
    for (int w = 4; w <= 7; ++w) {
        WID_OKNO(w);
        WID_REDRAW();
    }
    WID_OKNO(4);
    CORNER_BOX();
}

void cmd_dellast() { WID_DELLAST(); }
void cmd_ctrl_n() {
    HOOK_CTRL_N();
    WID_REDRAW();
}
void cmd_ctrl_z() { HOOK_CTRL_Z(); }

void cmd_turn_step(double angle) {
    VIEW_STATE.rot_s = std::sin(angle);
    VIEW_STATE.rot_c = std::cos(angle);
    VIEW_STATE.arrow_mode = 1;
}
void cmd_turn_15() { cmd_turn_step(CMD_PI / 12); }
void cmd_turn_5() { cmd_turn_step(CMD_PI / 36); }

void cmd_pan_step(int div) {
    VIEW_STATE.pan_x = static_cast<int16_t>(VIEW_STATE.w / div);
    VIEW_STATE.pan_y = static_cast<int16_t>(VIEW_STATE.h / div);
    VIEW_STATE.arrow_mode = 0;
}
void cmd_pan_coarse() { cmd_pan_step(4); }
void cmd_pan_fine() { cmd_pan_step(8); }

void cmd_colour_scheme() {
    if (PANEL_COLOURS.text == 0) PANEL_COLOURS = {15, 0, 9, 9, 9};
    else if (PANEL_COLOURS.text == 15) PANEL_COLOURS = {0, 7, 15, 0, 7};
}

struct VIEW_COMMAND {
    int key;
    void (*run)();
};

const VIEW_COMMAND CMD_TAB[] = {
    {'B', cmd_fit},                 {'b', cmd_fit},                {KEY_CTRL_B, cmd_fit_all},
    {'R', WID_REDRAW},              {'r', WID_REDRAW},             {KEY_CTRL_R, cmd_redraw_all},
    {'Z', cmd_zoom},                {'z', cmd_zoom},               {'V', cmd_view},
    {'v', cmd_view},                {KEY_CTRL_V, cmd_remember_view}, {'G', cmd_depth},
    {'g', cmd_depth},               {'E', cmd_screen_plane},       {'e', cmd_screen_plane},
    {KEY_CTRL_E, cmd_screen_plane}, {KEY_TAB, cmd_tab},            {'!', cmd_one_window},
    {'@', cmd_two_windows},         {'$', cmd_four_windows},       {KEY_CTRL_D, cmd_dellast},
    {KEY_CTRL_N, cmd_ctrl_n},       {KEY_CTRL_Z, cmd_ctrl_z},      {',', cmd_turn_15},
    {'<', cmd_turn_5},        {'.', cmd_pan_coarse},   {'>', cmd_pan_fine},
    {';', cmd_colour_scheme},
};

}  // namespace

void NOT_DEFINED(std::string_view name) {
    SOOBSH(0, std::string(T866("Не определена процедура ")) + std::string(name));
    if (DEV_READKEY() == 0) DEV_READKEY();  // an extended key is taken whole
}

void WID_SCREEN_RESET() {
    WID_LAYOUT();
    WID_OKNO(VIEW_STATE.window < 1 ? 1 : VIEW_STATE.window);
    VIEW_AREA();
    WID_CLEAR_FRAMED(1, 1, VIEW_STATE.w - 1, VIEW_STATE.h - 2);
}

void WID_CLEAR_FRAMED(int x1, int y1, int x2, int y2) {
    DEV_BKCOLOR(0);
    DEV_CLEAR();
    DEV_AFTER_CLEAR();
    DEV_COLOR(PANEL_COLOURS.frame);
    DEV_LINESTYLE(0, 0, 3);
    DEV_MOVETO(x1, y1);
    DEV_LINETO(x2, y1);
    DEV_LINETO(x2, y2);
    DEV_LINETO(x1, y2);
    DEV_LINETO(x1, y1);
    DEV_LINESTYLE(0, 0, 1);
    VIEW_INNER();
    CORNER_BOX();
}

void WID_AXIS_FIGURE(int x, int y, int n) {
    float l = static_cast<float>(n) * VIEW_STATE.scale_x;
    long ox, oy;
    cmd_pixel(0, 0, 0, ox, oy);
    const struct {
        float x, y, z;
        const char *label;
    } axes[3] = {{l, 0, 0, "X"}, {0, l, 0, "Y"}, {0, 0, l, "Z"}};
    for (const auto &a : axes) {
        long ex, ey;
        cmd_pixel(a.x, a.y, a.z, ex, ey);
        DEV_LINE(x, y, static_cast<int>(x + ex - ox), static_cast<int>(y + ey - oy));
        cmd_pixel(1.25f * a.x, 1.25f * a.y, 1.25f * a.z, ex, ey);
        TEXT_OUT(a.label, static_cast<int>(x + ex - ox - 2), static_cast<int>(y + ey - oy + 3), 7, 7);
    }
}

void WID_AXIS_CROSS() {
    DEV_WRITEMODE(1);
    DEV_COLOR(15);
    WID_AXIS_FIGURE(50, VIEW_STATE.h - 50, 40);
    DEV_WRITEMODE(0);
}

void WID_THUMBNAILS(bool std_views) {
    // Each figure stands right of its digit: an axis label reaches up to 16 pixels from the
    // figure's origin on any side and the digit's strokes end 10 pixels into its cell, so
    // with the origin under the digit the labels of upright axes would write over it; 30
    // leaves a gap of a few pixels even for an axis pointing straight back at the digit.
    const int figure_dx = 30;
    for (int p = 1; p <= 9; ++p) {
        TEXT_OUT(std::string(1, static_cast<char>('0' + p)), 70 * p - 50, 18, 7, 14);
        VIEW_STATE_T saved = VIEW_STATE;
        WID_LOAD(std_views ? 0 : 1, p);
        WID_AXIS_FIGURE(70 * p - 50 + figure_dx, 30, 12);
        VIEW_STATE = saved;
    }
}

void WID_GRID(int colour) {
    const VIEW_STATE_T &s = VIEW_STATE;
    const VIEW_CURSOR_T &c = VIEW_CURSOR;
    // Dots closer than 4 pixels (or a step that is no number) make no grid.
    if (!(c.gx > 4 * s.scale_x) || !(c.gy > 4 * s.scale_x)) return;
    float cx0, cy0, cz0;
    RP_PICK(s.w / 2, s.h / 2, 0, cx0, cy0, cz0);
    long nx = cmd_round(s.w * s.scale_x / c.gx * 1.2);
    long ny = cmd_round(s.h * s.scale_y / c.gy * 1.2);
    if (nx > 80) return;
    float g = c.grid != 0 ? c.grid : c.gx;
    double x0 = static_cast<double>(cmd_round(cx0 / g) - nx / 2) * c.gx;
    double y0 = static_cast<double>(cmd_round(cy0 / g) - ny / 2) * c.gy;
    if (colour != 0) DEV_WRITEMODE(1);
    for (long i = 1; i <= nx; ++i) {
        for (long j = 1; j <= ny; ++j) {
            int16_t px, py;
            RP_EKR(static_cast<float>(x0 + i * c.gx), static_cast<float>(y0 + j * c.gy), 0, px, py);
            DEV_PUTPIXEL(px, py, colour);
        }
        if (DEV_KEYPRESSED()) break;
    }
    DEV_WRITEMODE(0);
}

void WID_REDRAW() {
    DEV_MOUSEOFF();
    WID_RIS();
    WID_AXIS_CROSS();
    WID_GRID(15);
    DEV_MOUSEON();
}

void WID_KOMANDA(int key) {
    for (const VIEW_COMMAND &c : CMD_TAB)
        if (c.key == key) {
            c.run();
            return;
        }
}

namespace {

// A key of the command table; Ctrl+E is left out, since a menu takes it for a click on a button.
bool wid_view_key(uint8_t key) {
    if (key == KEY_CTRL_E) return false;
    for (const VIEW_COMMAND &c : CMD_TAB)
        if (c.key == key) return true;
    return false;
}

void wid_grid_step() {
    float g = VIEW_CURSOR.grid;
    if (ZAPROS(T866("Шаг сетки"), g) < 0) return;
    SOOBSH(0, "SETKA");
    WID_GRID(0);
    SOOBSH(1, "SETKA 0");
    WID_SET_GRID_STEP(g);
    SOOBSH(2, "SETKA 0");
    WID_GRID(15);
}

// Turns, pans and zooms by an extended code or a pad button.
void wid_turn_pan_zoom(uint8_t code) {
    VIEW_STATE_T &v = VIEW_STATE;
    double s = v.rot_s, c = v.rot_c;
    bool turn = v.arrow_mode == 1;
    if (code == KEY_PGDN) {
        v.scale_x *= 1.5f;
        v.scale_y *= 1.5f;
        v.scale_z *= 1.5f;
    } else if (code == KEY_PGUP) {
        if (v.scale_x > 0.000001f) {
            v.scale_x /= 1.5f;
            v.scale_y /= 1.5f;
            v.scale_z /= 1.5f;
        }
    }
    // Plain arrows turn in turn mode and pan in pan mode; Ctrl+arrows do the other. The arrows
    // up, down, left, right, each with its Ctrl+arrow:
    static const uint8_t arrows[4][2] = {
        {KEY_UP, KEY_CTRL_UP}, {KEY_DOWN, KEY_CTRL_DOWN}, {KEY_LEFT, KEY_CTRL_LEFT}, {KEY_RIGHT, KEY_CTRL_RIGHT}};
    for (int i = 0; i < 4; ++i) {
        bool ctrl = code == arrows[i][1];
        if (code != arrows[i][0] && !ctrl) continue;
        if (ctrl != turn) {
            if (i < 2) WID_POV(1, i == 0 ? -s : s, c);
            else WID_POV(2, i == 2 ? s : -s, c);
        } else if (i < 2) {
            v.off_y += (i == 0 ? -1 : 1) * v.pan_y * v.scale_y;
        } else {
            v.off_x += (i == 2 ? 1 : -1) * v.pan_x * v.scale_x;
        }
    }
    if (code == KEY_ALT_UP || code == KEY_ALT_LEFT) WID_POV(3, s, c);
    if (code == KEY_ALT_DOWN || code == KEY_ALT_RIGHT) WID_POV(3, -s, c);
    WID_SAVE(2, v.window);
    WID_REDRAW();
}

// A key every menu hands to the view: a view command, or X for the grid step.
bool wid_menu_key(uint8_t key) {
    if (wid_view_key(key)) {
        WID_KOMANDA(key);
        return true;
    }
    if (key != 'X' && key != 'x') return false;
    wid_grid_step();
    return true;
}

// Every menu of a program that links the view has its commands at hand: plugged before main,
// so that no start-up order leaves a menu without them.
[[maybe_unused]] const bool wid_menu_plugged =
    (MENU_VIEW_KEY = wid_menu_key, MENU_VIEW_EXTENDED = wid_turn_pan_zoom, true);

}  // namespace

bool WID_IS_VIEW_KEY(uint8_t key) { return wid_view_key(key); }

void WID_EXTENDED(uint8_t code) { wid_turn_pan_zoom(code); }
