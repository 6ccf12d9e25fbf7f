// Projection and view state: screen layout, the view of the model, the work
// plane, stored and standard views, and the projected drawing operations.
#include "view/view.h"

#include <cmath>

#include "panel/dev.h"
#include "panel/msg.h"
#include "base/numfmt.h"

VIEW_STATE_T VIEW_STATE;
WORK_PLANE_T WORK_PLANE;
VIEW_CURSOR_T VIEW_CURSOR = {{0, 0, 0}, 10, 10, 10, 10, 10, 10, 10};
VIEW_SLOT VIEW_USER_SLOTS[10];
VIEW_SLOT VIEW_WINDOW_SLOTS[8];

const float STD_VIEWS[10][3][3] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{0.707107f, 0, 0.707107f}, {0.5f, 0.707107f, -0.5f}, {-0.5f, 0.707107f, 0.5f}},
    {{0.866025f, 0, 0.5f}, {0.25f, 0.866025f, -0.433013f}, {-0.433013f, 0.5f, 0.75f}},
    {{0.866025f, 0, -0.5f}, {-0.25f, 0.866025f, -0.433013f}, {0.433013f, 0.5f, 0.75f}},
    {{0.707107f, 0.707107f, 0}, {-0.5f, 0.5f, 0.707107f}, {0.5f, -0.5f, 0.707107f}},
    {{0.866025f, 0.5f, 0}, {-0.25f, 0.433013f, 0.866025f}, {0.433013f, -0.75f, 0.5f}},
    {{0.866025f, -0.5f, 0}, {0.25f, 0.433013f, 0.866025f}, {-0.433013f, -0.75f, 0.5f}},
};

namespace {

// Real to 16-bit pixel, nearest with ties to even, held inside the 16-bit range
// so that far-away points stay far away instead of wrapping onto the screen.
int16_t wid_round16(double v) {
    return static_cast<int16_t>(NUM_ROUND_SAT(v, INT16_MIN, INT16_MAX));
}

double dot3(const double a[3], double x, double y, double z) { return a[0] * x + a[1] * y + a[2] * z; }

void wid_identity(double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

}  // namespace

namespace {

void wid_set_window(int x0, int y0, int w, int h) {
    VIEW_STATE_T &v = VIEW_STATE;
    v.x0 = static_cast<int16_t>(x0);
    v.y0 = static_cast<int16_t>(y0);
    v.w = static_cast<int16_t>(w);
    v.h = static_cast<int16_t>(h);
    v.cx = static_cast<int16_t>(w / 2 - 1);
    v.cy = static_cast<int16_t>(h / 2 - 1);
    v.pan_x = static_cast<int16_t>(w / 4);
    v.pan_y = static_cast<int16_t>(h / 4);
}

void wid_start_graphics() {
    DEV_OPEN();
    WID_LAYOUT();
    wid_set_window(0, 0, DEV_MAXX(), SCREEN_LAYOUT.panel_top);
    VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1;
}

}  // namespace

void WID_UV(float x, float y, float z, float &u, float &v) {
    u = static_cast<float>(dot3(VIEW_STATE.r[0], x, y, z));
    v = static_cast<float>(dot3(VIEW_STATE.r[1], x, y, z));
}

void WID_UVW(float x, float y, float z, float &u, float &v, float &w) {
    WID_UV(x, y, z, u, v);
    w = static_cast<float>(dot3(VIEW_STATE.r[2], x, y, z));
}

void WID_XYZ(float u, float v, float w, float &x, float &y, float &z) {
    const double(&r)[3][3] = VIEW_STATE.r;
    x = static_cast<float>(r[0][0] * u + r[1][0] * v + r[2][0] * w);
    y = static_cast<float>(r[0][1] * u + r[1][1] * v + r[2][1] * w);
    z = static_cast<float>(r[0][2] * u + r[1][2] * v + r[2][2] * w);
}

namespace {

inline void wid_uv_to_pix(const VIEW_STATE_T &s, float u, float v, int16_t &sx, int16_t &sy) {
    sx = wid_round16(static_cast<double>(wid_round16((u - s.off_x) / s.scale_x)) + s.cx);
    sy = wid_round16(s.cy - static_cast<double>(wid_round16((v - s.off_y) / s.scale_y)));
}

inline void wid_ekr3(const VIEW_STATE_T &s, float x, float y, float z, int16_t &sx, int16_t &sy, int16_t &sz) {
    float u = static_cast<float>(dot3(s.r[0], x, y, z)), v = static_cast<float>(dot3(s.r[1], x, y, z));
    float w = static_cast<float>(dot3(s.r[2], x, y, z));
    wid_uv_to_pix(s, u, v, sx, sy);
    sz = wid_round16(w / s.scale_z);
}

}  // namespace

void WID_UV_TO_PIX(float u, float v, int16_t &sx, int16_t &sy) { wid_uv_to_pix(VIEW_STATE, u, v, sx, sy); }

void WID_PIX_TO_UV(int sx, int sy, float &u, float &v) {
    const VIEW_STATE_T &s = VIEW_STATE;
    u = (sx - s.cx) * s.scale_x + s.off_x;
    v = s.off_y - (sy - s.cy) * s.scale_y;
}

void WID_EKR(float x, float y, float z, int16_t &sx, int16_t &sy) {
    float u, v;
    WID_UV(x, y, z, u, v);
    WID_UV_TO_PIX(u, v, sx, sy);
}

void WID_EKR3(float x, float y, float z, int16_t &sx, int16_t &sy, int16_t &sz) {
    wid_ekr3(VIEW_STATE, x, y, z, sx, sy, sz);
}

void WID_EKR3_RUN(int n, const float *x, const float *y, const float *z, int16_t *sx, int16_t *sy, int16_t *sz) {
    const VIEW_STATE_T &s = VIEW_STATE;
    for (int k = 0; k < n; ++k) wid_ekr3(s, x[k], y[k], z[k], sx[k], sy[k], sz[k]);
}

float WID_WIDTH() { return VIEW_STATE.w * VIEW_STATE.scale_x; }

void WID_MOVE3(float x, float y, float z) {
    int16_t sx, sy, sz;
    WID_EKR3(x, y, z, sx, sy, sz);
    DEV_MOVETO3(sx, sy, sz);
}

void WID_LINE3(float x, float y, float z) {
    int16_t sx, sy, sz;
    WID_EKR3(x, y, z, sx, sy, sz);
    DEV_LINETO3(sx, sy, sz);
}

void WID_MARK(int kind, float x, float y, float z) {
    int16_t sx, sy;
    WID_EKR(x, y, z, sx, sy);
    if (kind == 1) {
        DEV_MOVETO(sx - 2, sy - 2);
        DEV_LINETO(sx + 2, sy + 2);
        DEV_MOVETO(sx - 2, sy + 2);
        DEV_LINETO(sx + 2, sy - 2);
    } else if (kind == 2) {
        DEV_MOVETO(sx - 2, sy - 2);
        DEV_LINETO(sx + 2, sy - 2);
        DEV_LINETO(sx + 2, sy + 2);
        DEV_LINETO(sx - 2, sy + 2);
        DEV_LINETO(sx - 2, sy - 2);
    } else {
        DEV_MOVETO(sx - 2, sy);
        DEV_LINETO(sx, sy - 2);
        DEV_LINETO(sx + 2, sy);
        DEV_LINETO(sx, sy + 2);
        DEV_LINETO(sx - 2, sy);
    }
    DEV_MOVETO(sx, sy);
}

void RP_TO_WORLD(float lx, float ly, float lz, float &x, float &y, float &z) {
    const WORK_PLANE_T &p = WORK_PLANE;
    x = static_cast<float>(p.o[0] + lx * p.a[0][0] + ly * p.a[1][0] + lz * p.a[2][0]);
    y = static_cast<float>(p.o[1] + lx * p.a[0][1] + ly * p.a[1][1] + lz * p.a[2][1]);
    z = static_cast<float>(p.o[2] + lx * p.a[0][2] + ly * p.a[1][2] + lz * p.a[2][2]);
}

void RP_FROM_WORLD(float x, float y, float z, float &lx, float &ly, float &lz) {
    const WORK_PLANE_T &p = WORK_PLANE;
    double dx = x - p.o[0], dy = y - p.o[1], dz = z - p.o[2];
    lx = static_cast<float>(dot3(p.a[0], dx, dy, dz));
    ly = static_cast<float>(dot3(p.a[1], dx, dy, dz));
    lz = static_cast<float>(dot3(p.a[2], dx, dy, dz));
}

void RP_DROP(float x, float y, float z, float &fx, float &fy, float &fz) {
    const WORK_PLANE_T &p = WORK_PLANE;
    double k = dot3(p.a[2], x - p.o[0], y - p.o[1], z - p.o[2]);
    fx = static_cast<float>(x - k * p.a[2][0]);
    fy = static_cast<float>(y - k * p.a[2][1]);
    fz = static_cast<float>(z - k * p.a[2][2]);
}

void RP_EKR(float lx, float ly, float lz, int16_t &sx, int16_t &sy) {
    float x, y, z;
    RP_TO_WORLD(lx, ly, lz, x, y, z);
    WID_EKR(x, y, z, sx, sy);
}

void RP_PICK(int sx, int sy, float h, float &lx, float &ly, float &lz) {
    float u, v, qx, qy, qz;
    WID_PIX_TO_UV(sx, sy, u, v);
    WID_XYZ(u, v, 0, qx, qy, qz);
    const double *n = WORK_PLANE.a[2];
    const double *e = VIEW_STATE.r[2];
    double k = n[0] * e[0] + n[1] * e[1] + n[2] * e[2];
    if (std::fabs(k) > 0.01) {
        double t = (WORK_PLANE.d + h - dot3(n, qx, qy, qz)) / k;
        RP_FROM_WORLD(static_cast<float>(qx + t * e[0]), static_cast<float>(qy + t * e[1]),
                      static_cast<float>(qz + t * e[2]), lx, ly, lz);
        return;
    }
    // Plane seen edge-on: a point on the line of sight at the depth of the plane's origin.
    const float *o = WORK_PLANE.o;
    float w = static_cast<float>(dot3(e, qx - o[0], qy - o[1], qz - o[2]));
    float x, y, z;
    WID_XYZ(u, v, w, x, y, z);
    RP_FROM_WORLD(x, y, z, lx, ly, lz);
}

void WID_FIT(float umin, float vmin, float umax, float vmax) {
    VIEW_STATE_T &s = VIEW_STATE;
    float aspect = SCREEN_LAYOUT.aspect;
    s.scale_x = (umax - umin) / static_cast<float>(s.w - 7);
    s.scale_y = (vmax - vmin) / static_cast<float>(s.h - 7);
    if (aspect * s.scale_y < s.scale_x) s.scale_y = s.scale_x / aspect;
    // A rectangle of no size (or no numbers) still leaves a usable view.
    if (s.scale_y == 0 || !std::isfinite(s.scale_y)) s.scale_y = 1;
    s.scale_x = s.scale_y * aspect;
    s.scale_z = s.scale_x;
    s.off_x = (umin + umax) / 2;
    s.off_y = (vmin + vmax) / 2;
}

void WID_POV(int axis, double s, double c) {
    if (axis < 1 || axis > 3) return;
    double t[3][3] = {{c, 0, 0}, {0, c, 0}, {0, 0, c}};
    int a = axis - 1;
    t[a][a] = 1;
    int p = axis == 1 ? 1 : 0, q = axis == 3 ? 1 : 2;  // the two other axes
    t[p][q] = -s;
    t[q][p] = s;
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = t[i][0] * VIEW_STATE.r[0][j] + t[i][1] * VIEW_STATE.r[1][j] + t[i][2] * VIEW_STATE.r[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) VIEW_STATE.r[i][j] = r[i][j];
}

void WID_STD(int k) {
    if (k < 1 || k > 9) return;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) VIEW_STATE.r[i][j] = STD_VIEWS[k][i][j];
}

void WID_SAVE(int bank, int n) {
    VIEW_SLOT *slot = nullptr;
    if (bank == 1 && n >= 1 && n <= 9) slot = &VIEW_USER_SLOTS[n];
    if (bank == 2 && n >= 1 && n <= 7) slot = &VIEW_WINDOW_SLOTS[n];
    if (!slot) return;
    slot->scale_x = VIEW_STATE.scale_x;
    slot->scale_y = VIEW_STATE.scale_y;
    slot->off_x = VIEW_STATE.off_x;
    slot->off_y = VIEW_STATE.off_y;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) slot->r[i][j] = static_cast<float>(VIEW_STATE.r[i][j]);
}

void WID_LOAD(int bank, int n) {
    if (bank == 0) {
        WID_STD(n);
        return;
    }
    const VIEW_SLOT *slot = nullptr;
    if (bank == 1 && n >= 1 && n <= 9) slot = &VIEW_USER_SLOTS[n];
    if (bank == 2 && n >= 1 && n <= 7) slot = &VIEW_WINDOW_SLOTS[n];
    if (!slot) return;
    VIEW_STATE.scale_x = slot->scale_x;
    VIEW_STATE.scale_y = slot->scale_y;
    VIEW_STATE.off_x = slot->off_x;
    VIEW_STATE.off_y = slot->off_y;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) VIEW_STATE.r[i][j] = slot->r[i][j];
}

void WID_OKNO(int n) {
    if (n < 1 || n > 7) return;
    VIEW_STATE_T &s = VIEW_STATE;
    DEV_VIEWPORT(s.x0, s.y0, s.x0 + s.w, s.y0 + s.h - 1);
    DEV_COLOR(0);
    for (int i = 2; i <= 10; ++i) DEV_LINE(2, i, 25, i);
    DEV_COLOR(15);
    int mx = DEV_MAXX(), t = SCREEN_LAYOUT.panel_top;
    const int rect[8][4] = {{0, 0, 0, 0},
                            {0, 0, mx, t - 1},
                            {0, 0, 5 * mx / 8 - 2, t - 1},
                            {5 * mx / 8, 0, 3 * mx / 8, t - 1},
                            {0, 0, mx / 2 - 2, t / 2 - 2},
                            {mx / 2, 0, mx / 2, t / 2 - 2},
                            {0, t / 2, mx / 2 - 2, t / 2},
                            {mx / 2, t / 2, mx / 2, t / 2}};
    wid_set_window(rect[n][0], rect[n][1], rect[n][2], rect[n][3]);
    VIEW_INNER();
    if (n != 1) WID_LOAD(2, n);
    s.window = static_cast<int16_t>(n);
}

void WID_SET_CURSOR_STEP(float step) {
    if (!(step > 0)) return;
    VIEW_CURSOR.step = VIEW_CURSOR.sx = VIEW_CURSOR.sy = VIEW_CURSOR.sz = step;
}

void WID_SET_GRID_STEP(float g) {
    VIEW_CURSOR.grid = VIEW_CURSOR.gx = VIEW_CURSOR.gy = g;
    WID_SET_CURSOR_STEP(g);
}

void WID_INIT() {
    wid_start_graphics();
    VIEW_SLOT unit = {1, 1, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (VIEW_SLOT &s : VIEW_USER_SLOTS) s = unit;
    for (VIEW_SLOT &s : VIEW_WINDOW_SLOTS) s = unit;
    WID_STD(4);
    WID_SAVE(2, 7);
    wid_identity(WORK_PLANE.a);
    wid_identity(VIEW_STATE.r);
    VIEW_STATE.pan_x = static_cast<int16_t>(VIEW_STATE.w / 4);
    VIEW_STATE.pan_y = static_cast<int16_t>(VIEW_STATE.h / 4);
    WORK_PLANE.o[0] = WORK_PLANE.o[1] = WORK_PLANE.o[2] = 0;
    WORK_PLANE.d = 0;
    VIEW_CURSOR.p[0] = VIEW_CURSOR.p[1] = VIEW_CURSOR.p[2] = 0;
    WID_SET_GRID_STEP(10);
    VIEW_STATE.arrow_mode = 1;
    VIEW_STATE.window = 1;
    if (VIEW_STATE.rot_s == 0 && VIEW_STATE.rot_c == 0) {
        VIEW_STATE.rot_s = std::sin(M_PI / 12);
        VIEW_STATE.rot_c = std::cos(M_PI / 12);
    }
}

namespace {

void wid_window_rect(int16_t &x0, int16_t &y0, int16_t &w, int16_t &h) {
    x0 = VIEW_STATE.x0;
    y0 = VIEW_STATE.y0;
    w = VIEW_STATE.w;
    h = VIEW_STATE.h;
}

// The panel gives the viewport back to the current window after every message and menu, in
// any program that links the view: plugged before main, whatever the start-up order.
[[maybe_unused]] const bool wid_window_plugged = (PANEL_WINDOW_HOOK = wid_window_rect, true);

}  // namespace
