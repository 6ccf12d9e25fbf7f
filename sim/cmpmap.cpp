// Plan-view map of a comparison: every cell coloured by its deviation band, with the legend
// of the bands and a scale in millimetres, drawn on the current screen device.
#include "sim/cmpmap.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/cp866.h"
#include "base/numfmt.h"
#include "sim/compare.h"
#include "sim/hmap.h"
#include "panel/dev.h"
#include "panel/font.h"

namespace {

// Scales the height map's grid to the free part of the screen and gives each pixel the band of the
// worst cell under it, then adds the legend column on the right and the scale bar below. Bands,
// limits and statistics come from the state the last CMP_RUN left, so that has to run first;
// before it every cell shows as off the model. The palette is loaded before drawing, since
// band_colour yields register numbers that stand for bands only under CMP_PALETTE.
constexpr int MAP_MARGIN = 12;
constexpr int MAP_LEGEND_W = 200;  // pixels right of the map for the legend
constexpr int MAP_TEXT_H = 10, MAP_CHAR_W = 7;

int band_colour(int band) { return 2 + 2 * band; }  // the light shade of the band palette

void box(int x1, int y1, int x2, int y2, int colour) {
    const DEV_POINT p[4] = {{static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
                            {static_cast<int16_t>(x2), static_cast<int16_t>(y1)},
                            {static_cast<int16_t>(x2), static_cast<int16_t>(y2)},
                            {static_cast<int16_t>(x1), static_cast<int16_t>(y2)}};
    DEV_COLOR(colour);
    DEV_FILLPOLY(4, p);
}

void text(const std::string &t, int x, int y) {
    DEV_COLOR(15);
    TEXT_OUT(t, x, y, MAP_TEXT_H, MAP_CHAR_W);
}

std::string mm(double v) { return NUM_FIX(v, 0, 3); }

std::string band_label(int band) {
    // CMP_OFF is caught first because both its limits are infinite. With a tolerance of 0.05 band
    // 0 reads "< -0.150" and band 5 "> 0.500".
    if (band == CMP_OFF) return std::string(T866("вне модели"));
    double lo, hi;
    CMP_BAND_LIMITS(band, lo, hi);
    if (!std::isfinite(lo)) return "< " + mm(hi);
    if (!std::isfinite(hi)) return "> " + mm(lo);
    return mm(lo) + " .. " + mm(hi);
}

// The cells a pixel column or row covers, 1 .. n.
void cells_of(double a, double b, float origin, float step, int32_t n, int32_t &lo, int32_t &hi) {
    // Takes the cells whose centres lie in [a, b), so neighbouring pixels never share a centre.
    // With origin 0 and step 1, a pixel from 2 to 4 gives lo = ceil(1.5) + 1 = 3 and hi =
    // ceil(3.5) = 4, the centres 2.5 and 3.5.
    lo = static_cast<int32_t>(std::clamp(std::ceil((a - origin) / step - 0.5) + 1, 1.0, static_cast<double>(n)));
    hi = static_cast<int32_t>(std::clamp(std::ceil((b - origin) / step - 0.5), 0.0, static_cast<double>(n)));
    if (hi < lo) hi = lo;  // a pixel finer than a cell shows the nearest
}

void draw_cells(int x0, int y0, int pw, int ph, double per_px) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::vector<int32_t> ilo(pw), ihi(pw);
    for (int c = 0; c < pw; ++c)
        cells_of(g.Xmin - 0.5 * g.sx + c * per_px, g.Xmin - 0.5 * g.sx + (c + 1) * per_px, g.Xmin - 0.5f * g.sx, g.sx,
                 g.NX, ilo[c], ihi[c]);
    for (int r = 0; r < ph; ++r) {
        int32_t jlo, jhi;  // row 0 at the top: the highest Y
        double ytop = g.Ymin - 0.5 * g.sy + (ph - r) * per_px;
        cells_of(ytop - per_px, ytop, g.Ymin - 0.5f * g.sy, g.sy, g.NY, jlo, jhi);
        for (int c = 0; c < pw; ++c) {
            // CMP_OFF has the lowest severity, so a single compared cell is enough to replace it.
            int worst = CMP_OFF;
            for (int32_t i = ilo[c]; i <= ihi[c]; ++i)
                for (int32_t j = jlo; j <= jhi; ++j) {
                    worst = CMP_WORSE(worst, CMP_BAND(i, j));
                }
            DEV_PUTPIXEL(x0 + c, y0 + r, band_colour(worst));
        }
    }
}

void draw_legend(int x, int y) {
    text(std::string(T866("Отклонение, мм")), x, y);
    text(std::string(T866("(деталь - модель)")), x, y + 14);
    const CMP_STATS_T &s = CMP_STATS;
    for (int band = 0; band < CMP_BANDS; ++band) {
        int top = y + 28 + band * 20;
        box(x, top, x + 16, top + 12, band_colour(band));
        text(band_label(band), x + 24, top + 11);
    }
    int below = y + 28 + CMP_BANDS * 20 + 14;
    text(std::string(T866("допуск ")) + mm(s.tolerance), x, below);
    text(std::string(T866("зарез ")) + mm(s.gouge_depth), x, below + 14);
    text(std::string(T866("припуск ")) + mm(s.excess_height), x, below + 28);
}

void draw_scale(int x, int y, double per_px, int room) {
    double len = CMP_MAP_SCALE_LENGTH(room * per_px);
    int px = static_cast<int>(std::lround(len / per_px));
    DEV_COLOR(15);
    DEV_LINE(x, y, x + px, y);
    DEV_LINE(x, y - 4, x, y + 4);
    DEV_LINE(x + px, y - 4, x + px, y + 4);
    text(NUM_FIX(len, 0, len < 1 ? 3 : 0) + std::string(T866(" мм")), x + px + 8, y + 4);
}

}  // namespace

double CMP_MAP_SCALE_LENGTH(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 1;
    // A span of 100 gives limit 33.3 and p = 10; 50 is too long, so the bar is 20.
    double limit = span / 3, p = std::pow(10.0, std::floor(std::log10(limit)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= limit) return m * p;
    return p;
}

void CMP_MAP_DRAW(int w, int h) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    CMP_PALETTE();
    DEV_VIEWPORT(0, 0, w - 1, h - 1);
    DEV_CLEAR();
    int room_w = std::max(16, w - 3 * MAP_MARGIN - MAP_LEGEND_W), room_h = std::max(16, h - 2 * MAP_MARGIN - 24);
    double span_x = static_cast<double>(g.NX) * g.sx, span_y = static_cast<double>(g.NY) * g.sy;
    // The tighter axis decides, so the whole blank fits undistorted. A 404 x 216 blank on a 640 x
    // 480 screen has room 404 x 432: the ratios are 1 and 0.5, and the map takes 404 x 216 pixels.
    double per_px = std::max(span_x / room_w, span_y / room_h);  // model units per pixel, one for both axes
    if (!(per_px > 0)) per_px = 1;
    // The clamp absorbs a ceil that rounding pushes one pixel past the room.
    int pw = std::clamp(static_cast<int>(std::ceil(span_x / per_px)), 1, room_w);
    int ph = std::clamp(static_cast<int>(std::ceil(span_y / per_px)), 1, room_h);
    if (g.NX >= 1 && g.NY >= 1) draw_cells(MAP_MARGIN, MAP_MARGIN, pw, ph, per_px);
    // Placed by the room and not by pw, so the legend keeps its column when the map is narrow.
    draw_legend(MAP_MARGIN * 2 + room_w, MAP_MARGIN + MAP_TEXT_H);
    draw_scale(MAP_MARGIN, MAP_MARGIN + ph + 14, per_px, pw);
    DEV_COLOR(15);
}
