// FRN and STN files: the readers WWODFRN and WWODSTN and the STN writer.
#include "formats/frnstn.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "formats/cncw.h"
#include "formats/gcode.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "view/view.h"

namespace {

const int32_t STN_MAX_SPEED = 1000;

std::string num(int64_t v) { return NUM_INT(v, 0); }

// STN speed of a feed in mm/min, in units of 0.005 mm per second, capped at 1000.
int32_t stn_speed(float feed) {
    int32_t s = NUM_ROUND(static_cast<double>(feed) / 60.0 / STN_UNIT);
    return s < STN_MAX_SPEED ? s : STN_MAX_SPEED;
}

// The step of axis i: the fixed STN step, or the unit should that field ever be unusable.
double stn_step(int i) {
    float s = POST_UST.stn_step[i];
    return s > 0 && std::isfinite(s) ? s : STN_UNIT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FRN

void WWODFRN(TXT_FILE &f) {
    KDR_CLEAR();
    float x = 0, y = 0, z = 0, feed = 0;
    std::string line;
    while (TXT_READLN(f, line)) {
        DEL_PROB(line);
        char c = LINE_CH(line, 1);
        // A line whose numbers cannot be read is told and left out.
        if ((c == 'U' || c == 'D') && RD_NUMBERS(f, line, 1, 3)) {
            int pos = 1;
            float dx = CHISLO(line, pos);
            float dy = CHISLO(line, pos);
            float dz = pos < static_cast<int>(line.size()) ? CHISLO(line, pos) : 0.0f;
            x += dx / FRN_UNITS;
            y += dy / FRN_UNITS;
            z += dz / FRN_UNITS;
            KDR_APPEND(x, y, z, feed, c == 'U' ? 0 : 1, 1);
        } else if ((c == 'V' || c == 'I') && RD_NUMBERS(f, line, 1, 1)) {
            int pos = 1;
            feed = CHISLO(line, pos);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// STN

void WWODSTN(TXT_FILE &f) {
    KDR_CLEAR();
    KDR_APPEND(0, 0, 0, 0, 0, 1);
    float pos[3] = {0, 0, 0};
    float inc[3] = {0, 0, 0};
    float v = 0;
    // A "*" opens a block and the record is numbered by its "crc", so a block left without
    // one leaves no record of unknown contents behind; a second "crc" rewrites the same record.
    bool block_open = false;
    std::string line;
    while (TXT_READLN(f, line)) {
        DEL_PROB(line);
        int p = 1;
        char c = LINE_CH(line, 1);
        if (LINE_HAS(line, 1, "crc")) {
            for (int a = 0; a < 3; ++a)
                pos[a] = static_cast<float>(pos[a] + static_cast<double>(inc[a]) * STN_UNIT);
            float feed = static_cast<float>(static_cast<double>(v) * 60.0 * STN_UNIT);
            if (block_open) KDR_APPEND(pos[0], pos[1], pos[2], feed, 0, 1);
            else KDR_PUT(KDR_COUNT, pos[0], pos[1], pos[2], feed, 0, 1);
            block_open = false;
        } else if (c == '*') {
            inc[0] = inc[1] = inc[2] = 0;
            block_open = true;
        } else if ((c == 'x' || c == 'y' || c == 'z' || c == 'v') && !RD_NUMBERS(f, line, 1, 1)) {
            // a number that cannot be read leaves the block as it was; the line is told
        } else if (c == 'x') {
            inc[0] = CHISLO(line, p);
        } else if (c == 'y') {
            inc[1] = CHISLO(line, p);
        } else if (c == 'z') {
            inc[2] = CHISLO(line, p);
        } else if (c == 'v') {
            v = CHISLO(line, p);
        }
    }
}

void WYWOD_STN(TXT_FILE &f) {
    if (KDR_COUNT < 2) return;
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(1, x, y, z, feed, kind, tool);
    const double start[3] = {x, y, z};
    // The increments written so far, summed exactly: L of every block is start + sum * step.
    int64_t sum[3] = {0, 0, 0};
    float last_feed = feed;
    for (int32_t n = 2; n <= KDR_COUNT; ++n) {
        KDR_GET(n, x, y, z, feed, kind, tool);
        const float t[3] = {x, y, z};
        static const char *const letters[3] = {"x", "y", "z"};
        TXT_WRITELN(f, "*");
        for (int a = 0; a < 3; ++a) {
            double from = start[a] + static_cast<double>(sum[a]) * stn_step(a);
            int32_t i = NUM_ROUND((t[a] - from) / stn_step(a));
            if (i != 0) TXT_WRITELN(f, letters[a] + num(i));
            sum[a] += i;
        }
        int32_t s = stn_speed(feed);
        if (s != stn_speed(last_feed)) TXT_WRITELN(f, "v" + num(s));
        TXT_WRITELN(f, "crc");
        last_feed = feed;
    }
}
