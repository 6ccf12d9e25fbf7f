// The blank box and the clamp table.
#include "sim/zagbox.h"

#include <cmath>

ZAG_BOX_T ZAG_BOX = {-10, -10, -50, 300, 200, 0};
PRIZH_TAB_T PRIZH_TAB;

void ZAG_INIT() {
    ZAG_BOX = ZAG_BOX_T{-10, -10, -50, 300, 200, 0};
    PRIZH_TAB = PRIZH_TAB_T{};
}

bool PRIZH_ADD(float x1, float y1, float x2, float y2, float b, float h) {
    if (PRIZH_TAB.count < 0) PRIZH_TAB.count = 0;
    if (PRIZH_TAB.count >= PRIZH_MAX) return false;
    ++PRIZH_TAB.count;
    PRIZH_TAB.clamp[PRIZH_TAB.count] = PRIZH_REC{x1, y1, x2, y2, b, h};
    return true;
}

bool PRIZH_DELETE(int k) {
    int n = PRIZH_TAB.count > PRIZH_MAX ? PRIZH_MAX : PRIZH_TAB.count;
    if (k < 1 || k > n) return false;
    for (int m = k; m < n; ++m) PRIZH_TAB.clamp[m] = PRIZH_TAB.clamp[m + 1];
    PRIZH_TAB.count = static_cast<int16_t>(n - 1);
    return true;
}

void PRIZH_CORNERS(const PRIZH_REC &c, float x[4], float y[4]) {
    float dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    float len = std::sqrt(dx * dx + dy * dy);
    float u = 0, v = 0;
    if (len > 0) {
        u = dx / len;
        v = dy / len;
    }
    float b = c.b / 2;
    x[0] = c.x1 - v * b;
    y[0] = c.y1 + u * b;
    x[1] = c.x1 + v * b;
    y[1] = c.y1 - u * b;
    x[2] = c.x2 + v * b;
    y[2] = c.y2 - u * b;
    x[3] = c.x2 - v * b;
    y[3] = c.y2 + u * b;
}

// BUF_NEAR lets a polyline farther than the window width tie with that bound,
// so a clamp counts as found only when it came strictly nearer.
