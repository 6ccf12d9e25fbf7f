// Cutter table: defaults and the one-line summary of a cutter.
#include "sim/freza.h"

#include "shell/cp866.h"
#include "shell/numfmt.h"

FREZA_TABLE FREZA_TAB;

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
