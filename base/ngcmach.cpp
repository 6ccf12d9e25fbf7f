// Machine positions of RS274/NGC programs: the parameter file and the retract marks.
#include "base/ngcmach.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "base/kdr.h"
#include "base/sysio.h"

// Two independent jobs share this code. Loading parameters collects number and value pairs in a
// map and replaces NGC_VARS only after the whole file has parsed, so a failed load leaves the
// earlier values standing. The retract side keeps a list of frame ranges and the highest level
// reached: a reset starts a load, a begin must precede its marks, and resolving rewrites the
// heights in the frame store.
NGC_VARS_T NGC_VARS;

namespace {

const int NGC_VAR_HOME[2] = {5161, 5181};
const int NGC_VAR_G92_ON = 5210, NGC_VAR_G92 = 5211, NGC_VAR_COORD = 5220;
const int NGC_VAR_G5X = 5221, NGC_VAR_G5X_STEP = 20, NGC_VAR_ROTATION = 9;  // R follows X .. W

// One line "number value"; false for anything else (blank lines are passed over by the caller).
bool var_line(const char *text, long &number, double &value) {
    char *end;
    errno = 0;
    number = std::strtol(text, &end, 10);
    // errno was cleared above, so a number out of range is told apart from a valid one; no digits
    // at all leaves end at text.
    if (end == text || errno) return false;
    const char *v = end;
    value = std::strtod(v, &end);
    if (end == v || errno || !std::isfinite(value)) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0';
}

// A parameter the file does not list counts as zero.
double var_at(const std::map<long, double> &p, long n) {
    auto it = p.find(n);
    return it == p.end() ? 0.0 : it->second;
}

}  // namespace

bool NGC_VAR_LOAD(const std::string &path, std::string &error) {
    std::FILE *fp = IO_FOPEN(path, "r");
    if (!fp) {
        error = "cannot read " + path;
        return false;
    }
    std::map<long, double> p;
    char buf[512];
    int line = 0;
    bool ok = true;
    while (ok && std::fgets(buf, sizeof buf, fp)) {
        ++line;
        const char *t = buf;
        while (*t == ' ' || *t == '\t') ++t;
        if (*t == '\0' || *t == '\r' || *t == '\n') continue;
        long n;
        double v;
        ok = var_line(t, n, v);
        // A number given twice keeps its later value.
        if (ok) p[n] = v;
    }
    std::fclose(fp);
    if (!ok) {
        error = path + ", line " + std::to_string(line) + ": not a LinuxCNC parameter line \"NUMBER VALUE\"";
        return false;
    }
    NGC_VARS_T v;
    v.known = true;
    for (int k = 0; k < 9; ++k) {
        // Systems lie 20 apart: k = 1 has its offsets from 5241 and its rotation at 5250.
        long base = NGC_VAR_G5X + NGC_VAR_G5X_STEP * k;
        for (int a = 0; a < 3; ++a) v.g5x[k][a] = var_at(p, base + a);
        v.rotated = v.rotated || var_at(p, base + NGC_VAR_ROTATION) != 0;
    }
    for (int h = 0; h < 2; ++h)
        for (int a = 0; a < 3; ++a) v.home[h][a] = var_at(p, NGC_VAR_HOME[h] + a);
    for (int a = 0; a < 3; ++a) v.g92[a] = var_at(p, NGC_VAR_G92 + a);
    v.g92_on = var_at(p, NGC_VAR_G92_ON) != 0;
    long coord = std::lround(var_at(p, NGC_VAR_COORD));
    // The file counts systems from 1, NGC_VARS from 0; a missing or out-of-range number falls back
    // to the first.
    v.coord = coord >= 1 && coord <= 9 ? static_cast<int>(coord - 1) : 0;
    NGC_VARS = v;
    return true;
}

// ---------------------------------------------------------------- retract marks

namespace {

struct NGC_RETRACT_REC {
    int32_t first, last;  // frames
    bool have_high;       // a frame was reached before it
    double high;          // the highest such frame
    double stand_in;      // height the frames were written at
    double lift = 0;      // what NGC_RETRACT_RESOLVE has added to them so far
};

std::vector<NGC_RETRACT_REC> ngc_retracts;
bool ngc_have_high = false;
double ngc_high = 0;

}  // namespace

void NGC_RETRACT_RESET() {
    ngc_retracts.clear();
    ngc_have_high = false;
    ngc_high = 0;
}

void NGC_RETRACT_REACHED(double z) {
    // The first height is taken whatever its sign, since the initial 0 is no height reached.
    if (!ngc_have_high || z > ngc_high) ngc_high = z;
    ngc_have_high = true;
}

bool NGC_RETRACT_HIGH(double &z) {
    z = ngc_high;
    return ngc_have_high;
}

void NGC_RETRACT_BEGIN(double stand_in) {
    int32_t next = KDR_COUNT + 1;
    // The range starts empty, last one below first, and the highest level is copied now so that
    // later frames cannot raise this retract.
    ngc_retracts.push_back(NGC_RETRACT_REC{next, next - 1, ngc_have_high, ngc_high, stand_in});
}

void NGC_RETRACT_MARK(int32_t first, int32_t last) {
    if (ngc_retracts.empty() || last < first) return;
    NGC_RETRACT_REC &r = ngc_retracts.back();
    // Frames may have been written since the begin, so the first mark replaces the provisional
    // start.
    if (r.last < r.first) r.first = first;  // the first frames of this retract
    if (last > r.last) r.last = last;
}

bool NGC_RETRACT_AT(int32_t frame) {
    // The search finds the first retract starting after the frame, so the candidate is the one
    // before it; this needs the list in ascending order of first.
    auto it = std::upper_bound(ngc_retracts.begin(), ngc_retracts.end(), frame,
                               [](int32_t f, const NGC_RETRACT_REC &r) { return f < r.first; });
    if (it == ngc_retracts.begin()) return false;
    --it;
    return frame >= it->first && frame <= it->last && frame <= KDR_COUNT;
}

void NGC_RETRACT_RESOLVE(float blank_top) {
    for (NGC_RETRACT_REC &r : ngc_retracts) {
        double level = blank_top + static_cast<double>(NGC_RETRACT_CLEARANCE);
        // With the blank's top at 5 the level is 15, but a frame reached earlier at 20 raises it
        // to 20.
        if (r.have_high && r.high > level) level = r.high;
        double lift = level - r.stand_in;
        double add = lift - r.lift;
        r.lift = lift;
        if (add == 0) continue;
        // Frames cut off by a shortened toolpath are left alone, and a retract never marked has an
        // empty range.
        int32_t last = std::min(r.last, KDR_COUNT);
        for (int32_t k = r.first; k <= last; ++k) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(k, x, y, z, feed, kind, tool);
            KDR_PUT(k, x, y, static_cast<float>(z + add), feed, kind, tool);
        }
    }
}
