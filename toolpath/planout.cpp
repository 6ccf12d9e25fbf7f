// Files of a cycle-time plan: the time of every move as CSV, the planned speed as a picture.
#include "toolpath/planout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/plat.h"
#include "platform/raster.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "base/txtfile.h"
#include "toolpath/plan.h"
#include "panel/dev.h"
#include "panel/font.h"

namespace {

// ---- the CSV

bool write_row(const PLAN_MOVE_T &mv, void *ctx) {
    TXT_FILE &f = *static_cast<TXT_FILE *>(ctx);
    TXT_WRITELN(f, std::to_string(mv.frame) + "," + std::to_string(KDR_LINE(mv.frame)) + "," + NUM_FIX(mv.time, 0, 6) +
                       "," + NUM_FIX(mv.v_exit * 60, 0, 3));
    return true;
}

// ---- the plot

const int PLOT_LEFT = 90, PLOT_RIGHT = 24, PLOT_TOP = 44, PLOT_BOTTOM = 56;
const int PLOT_TEXT_H = 10, PLOT_TEXT_W = 8;
// Colours of the standard palette: frame and grid, programmed feed, planned speed, texts.
const int PLOT_GRID = 8, PLOT_AXES = 7, PLOT_FEED = 14, PLOT_SPEED = 10, PLOT_TEXT = 15;

// What the first pass learns: the time axis and the speed axis.
struct PLOT_RANGE {
    double time = 0, speed = 0;
};

bool range_of(const PLAN_MOVE_T &mv, void *ctx) {
    PLOT_RANGE &r = *static_cast<PLOT_RANGE *>(ctx);
    r.time += mv.time;
    if (mv.length > 0) r.speed = std::max({r.speed, mv.feed, mv.v_peak});
    return true;
}

// Per pixel column, the least and the largest planned speed and programmed feed, mm/s.
struct PLOT_COLUMNS {
    int w;
    double t_per_px, now = 0;
    std::vector<double> lo, hi, feed_lo, feed_hi;
};

void column_note(PLOT_COLUMNS &c, int col, double v, double feed) {
    col = std::clamp(col, 0, c.w - 1);
    c.lo[col] = std::min(c.lo[col], v);
    c.hi[col] = std::max(c.hi[col], v);
    c.feed_lo[col] = std::min(c.feed_lo[col], feed);
    c.feed_hi[col] = std::max(c.feed_hi[col], feed);
}

// The speed of a trapezoid at time t of the move: it changes linearly between its corners.
double speed_at(const PLAN_MOVE_T &mv, double ta, double tc, double t) {
    if (t <= ta) return mv.v_entry + mv.accel * t;
    if (t <= ta + tc) return mv.v_peak;
    return std::max(mv.v_exit, mv.v_peak - mv.accel * (t - ta - tc));
}

bool columns_of(const PLAN_MOVE_T &mv, void *ctx) {
    PLOT_COLUMNS &c = *static_cast<PLOT_COLUMNS *>(ctx);
    if (mv.length <= 0 || mv.time <= 0) return true;
    double ta = (mv.v_peak - mv.v_entry) / mv.accel, td = (mv.v_peak - mv.v_exit) / mv.accel;
    double tc = std::max(0.0, mv.time - ta - td);
    int first = static_cast<int>(c.now / c.t_per_px), last = static_cast<int>((c.now + mv.time) / c.t_per_px);
    last = std::min(last, c.w - 1);
    for (int col = first; col <= last; ++col) {
        // Within the column: its ends and the trapezoid's corners bound the speed.
        double t0 = std::max(0.0, col * c.t_per_px - c.now), t1 = std::min(mv.time, (col + 1) * c.t_per_px - c.now);
        for (double t : {t0, t1, ta, ta + tc})
            if (t >= t0 && t <= t1) column_note(c, col, speed_at(mv, ta, tc, t), mv.feed);
    }
    c.now += mv.time;
    return true;
}

// A step of 1, 2 or 5 times a power of ten that cuts span into at most about n parts.
double nice_step(double span, int n) {
    double raw = span / n, p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double k : {1.0, 2.0, 5.0, 10.0})
        if (k * p >= raw) return k * p;
    return 10 * p;
}

std::string tick_text(double v, double step) { return NUM_FIX(v, 0, step >= 1 ? 0 : step >= 0.1 ? 1 : 2); }

void text(const std::string &utf8, int x, int y, int colour) {
    DEV_COLOR(colour);
    TEXT_OUT(CP866_FROM_UTF8(utf8), x, y, PLOT_TEXT_H, PLOT_TEXT_W);
}

void draw_axes(int x0, int y0, int x1, int y1, const PLOT_RANGE &r, double vmax_mm_min) {
    double ts = nice_step(r.time, 8), vs = nice_step(vmax_mm_min, 6);
    for (double t = 0; t <= r.time * 1.0000001; t += ts) {
        int x = x0 + static_cast<int>(std::lround(t / r.time * (x1 - x0)));
        DEV_COLOR(PLOT_GRID);
        DEV_LINE(x, y0, x, y1);
        std::string s = tick_text(t, ts);
        text(s, x - static_cast<int>(s.size()) * PLOT_TEXT_W / 2, y1 + PLOT_TEXT_H + 6, PLOT_TEXT);
    }
    for (double v = 0; v <= vmax_mm_min * 1.0000001; v += vs) {
        int y = y1 - static_cast<int>(std::lround(v / vmax_mm_min * (y1 - y0)));
        DEV_COLOR(PLOT_GRID);
        DEV_LINE(x0, y, x1, y);
        std::string s = tick_text(v, vs);
        text(s, x0 - 6 - static_cast<int>(s.size()) * PLOT_TEXT_W, y + PLOT_TEXT_H / 2, PLOT_TEXT);
    }
    DEV_COLOR(PLOT_AXES);
    DEV_MOVETO(x0, y0);
    DEV_LINETO(x0, y1);
    DEV_LINETO(x1, y1);
    text("время, с", (x0 + x1) / 2 - 4 * PLOT_TEXT_W, y1 + 2 * PLOT_TEXT_H + 18, PLOT_TEXT);
    text("скорость, мм/мин", 4, y0 - 14, PLOT_TEXT);
}

void draw_columns(const PLOT_COLUMNS &c, int x0, int y1, double px_per_mm_s) {
    auto y_of = [&](double v) { return y1 - static_cast<int>(std::lround(v * px_per_mm_s)); };
    for (int pass = 0; pass < 2; ++pass) {
        DEV_COLOR(pass == 0 ? PLOT_FEED : PLOT_SPEED);
        const std::vector<double> &lo = pass == 0 ? c.feed_lo : c.lo, &hi = pass == 0 ? c.feed_hi : c.hi;
        int prev = -1;
        for (int col = 0; col < c.w; ++col) {
            if (lo[col] > hi[col]) {
                prev = -1;  // no move in this column
                continue;
            }
            int ya = y_of(lo[col]), yb = y_of(hi[col]);
            // Joined to the column before, so a line stays a line where it jumps.
            if (prev >= 0) ya = std::max(ya, std::min(prev, ya)), yb = std::min(yb, std::max(prev, yb));
            DEV_LINE(x0 + col, ya, x0 + col, yb);
            prev = y_of((lo[col] + hi[col]) / 2);
        }
    }
}

void draw_plot(const STANOK_T &m, const PLOT_RANGE &r) {
    const int x0 = PLOT_LEFT, y0 = PLOT_TOP, x1 = PLAN_PLOT_W - PLOT_RIGHT, y1 = PLAN_PLOT_H - PLOT_BOTTOM;
    DEV_VIEWPORT(0, 0, PLAN_PLOT_W - 1, PLAN_PLOT_H - 1);
    DEV_BKCOLOR(0);
    DEV_CLEAR();
    double top_mm_min = std::max(1.0, r.speed * 60 * 1.05);
    draw_axes(x0, y0, x1, y1, r, top_mm_min);
    if (r.time > 0) {
        PLOT_COLUMNS c;
        c.w = x1 - x0 + 1;
        c.t_per_px = r.time / (c.w - 1);
        c.lo.assign(c.w, INFINITY);
        c.hi.assign(c.w, -INFINITY);
        c.feed_lo = c.lo;
        c.feed_hi = c.hi;
        PLAN_RUN(m, columns_of, &c);
        draw_columns(c, x0, y1, (y1 - y0) / (top_mm_min / 60));
    }
    text("подача программы", x1 - 40 * PLOT_TEXT_W, 20, PLOT_FEED);
    text("скорость по станку", x1 - 20 * PLOT_TEXT_W, 20, PLOT_SPEED);
    text("время " + NUM_FIX(r.time, 0, 1) + " с", PLOT_LEFT + 16 * PLOT_TEXT_W, 20, PLOT_TEXT);
}

}  // namespace

bool PLAN_WRITE_TIMES(const STANOK_T &m, const std::string &path) {
    TXT_FILE f;
    if (!TXT_OPEN_REPLACE(f, path)) return false;
    TXT_WRITELN(f, "frame,line,time_s,end_speed_mm_min");
    PLAN_RUN(m, write_row, &f);
    TXT_CLOSE(f);
    return true;
}

bool PLAN_WRITE_PLOT(const STANOK_T &m, const std::string &path) {
    PLOT_RANGE r;
    PLAN_RUN(m, range_of, &r);
    DEVICE_OPS saved = DEVICE_TABLE;
    RAST_STATE screen = RAST;  // the batch tool's own screen, if any, stays as it was
    PLAT_USE_HEADLESS();
    RAST_INIT(PLAN_PLOT_W, PLAN_PLOT_H);
    DEV_INSTALL_SCREEN();
    draw_plot(m, r);
    bool ok = RAST_PNG(path);
    DEVICE_TABLE = saved;
    RAST = screen;
    return ok;
}
