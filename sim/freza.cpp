// Cutter table: defaults and the one-line summary of a cutter.
#include "sim/freza.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/cp866.h"
#include "base/numfmt.h"

FREZA_TABLE FREZA_TAB;

namespace {

// A value in units of the last decimal the cutter list writes it with.
double fz_units(float v, int decimals) {
    double scale = decimals == 1 ? 10.0 : 100.0;
    return std::round(std::strtod(NUM_FIX(v, 0, decimals).c_str(), nullptr) * scale);
}

std::string fz_shown(float v, int decimals) { return std::isfinite(v) ? NUM_FIX(v, 0, decimals) : "?"; }

}  // namespace

void FREZA_INIT() {
    for (FREZA_REC &f : FREZA_TAB.cutter)
        f = FREZA_REC{std::string(T866("Фреза")), 0.0f, 0.0f, 0.0f, 0.0f, 100, 0, false};
    FREZA_TAB.cutter[1].D = 20.0f;
    FREZA_TAB.cutter[1].R = 10.0f;
    FREZA_TAB.cutter[1].defined = true;
    FREZA_TAB.cutter[2].D = 10.0f;
    FREZA_TAB.cutter[2].defined = true;
    FREZA_TAB.maxnum = 2;
}

void FREZA_START_CUTTER1() {
    FREZA_TAB.cutter[1].D = 20.0f;
    FREZA_TAB.cutter[1].R = 10.0f;
}

bool FREZA_IN_TABLE(int n) { return n >= 1 && n <= FREZA_MAX; }

int FREZA_TOOL_OF(int tool) {
    // Tool 0 means "the first cutter"; a number with no row must not read past
    // the table, and cutting with cutter 1 keeps such a program visible.
    return FREZA_IN_TABLE(tool) ? tool : 1;
}

std::string FREZA_SUMMARY(int n) {
    if (!FREZA_IN_TABLE(n) || n > FREZA_TAB.maxnum || !FREZA_TAB.cutter[n].defined)
        return std::string(T866("Фреза не задана"));
    const FREZA_REC &f = FREZA_TAB.cutter[n];
    return f.name + "@" + NUM_FIX(f.D, 4, 1) + " R" + NUM_FIX(f.R, 4, 2) + " F" + NUM_INT(f.feed, 3);
}

bool FREZA_DEFINED(int n) {
    return FREZA_IN_TABLE(n) && FREZA_TAB.cutter[n].defined && n <= FREZA_TAB.maxnum;
}

void FREZA_FROM_FILE(int n, float diameter, float corner_radius) {
    if (!FREZA_IN_TABLE(n)) return;
    FREZA_REC &c = FREZA_TAB.cutter[n];
    c.D = diameter;
    c.R = corner_radius;
    c.defined = true;
    if (n > FREZA_TAB.maxnum) FREZA_TAB.maxnum = static_cast<int16_t>(n);
}

std::string FREZA_CHECK(FREZA_REC &c) {
    double d = fz_units(c.D, 2), r = fz_units(c.R, 2), a = fz_units(c.A, 2), h = fz_units(c.H, 1);
    if (!std::isfinite(c.D) || d <= 0)
        return std::string(T866("Диаметр ")) + fz_shown(c.D, 2) + std::string(T866(" недопустим: нужен больше 0"));
    // Half the diameter has three decimals, the written radius two: one hundredth of slack.
    if (!std::isfinite(c.R) || r < 0 || 2 * r > d + 1)
        return std::string(T866("Радиус ")) + fz_shown(c.R, 2) + std::string(T866(" недопустим: нужен от 0 до ")) +
               NUM_FIX(c.D / 2.0, 0, 2) + std::string(T866(" (половины диаметра)"));
    if (!std::isfinite(c.A) || a < 0 || a >= 9000)
        return std::string(T866("Угол ")) + fz_shown(c.A, 2) + std::string(T866(" недопустим: нужен от 0 до 90, меньше 90"));
    if (!std::isfinite(c.H) || h < 0)
        return std::string(T866("Высота ")) + fz_shown(c.H, 1) + std::string(T866(" недопустима: нужна не меньше 0"));
    c.R = std::clamp(c.R, 0.0f, c.D / 2.0f);
    return {};
}
