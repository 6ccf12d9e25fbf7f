// Canned-cycle holes and spline chords of RS274/NGC programs.
#include "formats/ngcmove.h"

#include <algorithm>
#include <cmath>
#include <functional>


namespace {

const int HOLE_PECKS_MAX = 1000;  // pecks of one hole

// G73 breaks the chip with a short retract; G83 clears it at the R plane after each peck.
void hole_pecks(const NGC_HOLE_T &h, NGC_HOLE_GO go, void *ctx) {
    int pecks = 0;
    bool more = true;
    for (double d = h.r - h.q; d > h.bottom && pecks < HOLE_PECKS_MAX && more; d -= h.q, ++pecks) {
        go(ctx, 0, 0, d, false);
        if (h.code == 830) go(ctx, 0, 0, h.r, true);
        more = go(ctx, 0, 0, d + h.delta, true);
    }
}

// G87: in beside the hole with the spindle oriented, down below the part, back to the centre,
// cut upward to the back-bore level and down again, and out the same way.
void hole_back_bore(const NGC_HOLE_T &h, NGC_HOLE_GO go, void *ctx) {
    double a = h.back[0], b = h.back[1];
    go(ctx, a, b, h.r, true);
    go(ctx, a, b, h.bottom, true);
    go(ctx, 0, 0, h.bottom, true);
    go(ctx, 0, 0, h.back[2], false);
    go(ctx, 0, 0, h.bottom, false);
    go(ctx, a, b, h.bottom, true);
    go(ctx, a, b, h.clear, true);
    go(ctx, 0, 0, h.clear, true);
}

}  // namespace

void NGC_HOLE_RUN(const NGC_HOLE_T &h, NGC_HOLE_GO go, void *ctx) {
    switch (h.code) {
    case 870: hole_back_bore(h, go, ctx); return;
    case 730:
    case 830: hole_pecks(h, go, ctx); break;
    default: break;
    }
    go(ctx, 0, 0, h.bottom, false);
    switch (h.code) {
    case 850:  // out at the feed to R, then up to the clear level
        go(ctx, 0, 0, h.r, false);
        go(ctx, 0, 0, h.clear, true);
        break;
    case 880: break;  // the operator takes the tool out; the next hole starts from the bottom
    case 740:
    case 840:  // the tap backs out at the feed all the way
    case 890: go(ctx, 0, 0, h.clear, false); break;
    default: go(ctx, 0, 0, h.clear, true); break;
    }
}

bool NGC_HOLE_MANUAL(int code) { return code == 880; }

// ---------------------------------------------------------------- splines

namespace {

NGC_XY lerp(NGC_XY a, NGC_XY b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double line_dist(NGC_XY p, NGC_XY a, NGC_XY b) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 1e-12) return std::hypot(p.x - a.x, p.y - a.y);
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Splits [t0, t1] until each chord stays within tol of the curve at its quarter points
// (a chord of a smooth curve is farthest from it near its middle).
void chords(const std::function<NGC_XY(double)> &at, double t0, NGC_XY p0, double t1, NGC_XY p1, double tol,
            int depth, std::vector<NGC_XY> &out, size_t cap) {
    double tm = (t0 + t1) / 2;
    NGC_XY pm = at(tm);
    bool flat = line_dist(pm, p0, p1) <= tol && line_dist(at(t0 + (t1 - t0) / 4), p0, p1) <= tol &&
                line_dist(at(t1 - (t1 - t0) / 4), p0, p1) <= tol;
    if ((flat && depth >= 2) || depth >= 30 || out.size() >= cap) {
        out.push_back(p1);
        return;
    }
    chords(at, t0, p0, tm, pm, tol, depth + 1, out, cap);
    chords(at, tm, pm, t1, p1, tol, depth + 1, out, cap);
}

void curve(const std::function<NGC_XY(double)> &at, double tol, std::vector<NGC_XY> &out) {
    if (!(tol > 0)) tol = 0.01;
    size_t cap = out.size() + NGC_SPLINE_CHORDS_MAX;
    chords(at, 0, at(0), 1, at(1), tol, 0, out, cap);
}

}  // namespace

void NGC_SPLINE_CUBIC(NGC_XY p0, NGC_XY p1, NGC_XY p2, NGC_XY p3, double tol, std::vector<NGC_XY> &out) {
    curve(
        [&](double t) {
            NGC_XY a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
            return lerp(lerp(a, b, t), lerp(b, c, t), t);
        },
        tol, out);
}

void NGC_SPLINE_QUAD(NGC_XY p0, NGC_XY p1, NGC_XY p2, double tol, std::vector<NGC_XY> &out) {
    curve([&](double t) { return lerp(lerp(p0, p1, t), lerp(p1, p2, t), t); }, tol, out);
}

void NGC_SPLINE_NURBS(const std::vector<NGC_XY> &ctrl, const std::vector<double> &weight, int order, double tol,
                      std::vector<NGC_XY> &out) {
    int n = static_cast<int>(ctrl.size());
    if (n < 2) {
        if (n == 1) out.push_back(ctrl[0]);
        return;
    }
    int k = std::clamp(order, 2, n);  // fewer points than the order: as high an order as they allow
    // clamped uniform knots: k zeros, the inner ones evenly, k ones
    std::vector<double> knot(static_cast<size_t>(n + k));
    int spans = n - k + 1;
    for (int i = 0; i < n + k; ++i) knot[i] = i < k ? 0.0 : i >= n ? 1.0 : static_cast<double>(i - k + 1) / spans;
    auto at = [&](double t) {
        int span = k - 1;
        while (span < n - 1 && t >= knot[span + 1]) ++span;
        // de Boor on the homogeneous points (x w, y w, w)
        std::vector<double> dx(k), dy(k), dw(k);
        for (int j = 0; j < k; ++j) {
            int i = span - k + 1 + j;
            double w = i < static_cast<int>(weight.size()) && weight[i] > 0 ? weight[i] : 1.0;
            dx[j] = ctrl[i].x * w;
            dy[j] = ctrl[i].y * w;
            dw[j] = w;
        }
        for (int r = 1; r < k; ++r)
            for (int j = k - 1; j >= r; --j) {
                int i = span - k + 1 + j;
                double den = knot[i + k - r] - knot[i];
                double a = den > 0 ? (t - knot[i]) / den : 0.0;
                dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
                dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
                dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
            }
        double w = dw[k - 1];
        return w != 0 ? NGC_XY{dx[k - 1] / w, dy[k - 1] / w} : ctrl[n - 1];
    };
    curve(at, tol, out);
    out.back() = ctrl[n - 1];
}
