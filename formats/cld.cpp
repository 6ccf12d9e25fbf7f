// CL data files (.CLD): one point "X Y Z feed" per line, ended by a line with a negative feed.
#include "formats/cld.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/rdwarn.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "base/numread.h"

namespace {

const char CLD_EOF_MARK = '\x1A';  // Ctrl-Z ends a DOS text file wherever it stands

// Numbers are read the way the old run time read them from a text file: blanks and line ends
// before a number are skipped, so a point may spread over several lines.
struct CLD_SCAN {
    TXT_FILE *file = nullptr;
    std::string line;  // the line being scanned
    size_t pos = 0;    // 0-based position of the next character
    bool at_end = false;
};

bool cld_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated token; false at the end of the file. quick_read: it is a plain
// decimal, whose nearest double is quick.
bool cld_token(CLD_SCAN &s, std::string_view &tok, bool &quick_read, double &quick) {
    while (!s.at_end) {
        while (s.pos < s.line.size() && cld_blank(s.line[s.pos])) ++s.pos;
        if (s.pos < s.line.size()) {
            if (s.line[s.pos] == CLD_EOF_MARK) break;
            size_t from = s.pos;
            // Mostly a plain decimal: its end is found as it is read, and checked.
            const char *const base = s.line.data(), *const end = base + s.line.size();
            const char *stop = NUM_PLAIN_PREFIX(base + from, end, quick);
            if (stop && (stop == end || cld_blank(*stop) || *stop == CLD_EOF_MARK)) {
                s.pos = static_cast<size_t>(stop - base);
                tok = std::string_view(s.line).substr(from, s.pos - from);
                quick_read = true;
                return true;
            }
            quick_read = false;
            while (s.pos < s.line.size() && !cld_blank(s.line[s.pos]) && s.line[s.pos] != CLD_EOF_MARK)
                ++s.pos;
            tok = std::string_view(s.line).substr(from, s.pos - from);
            return true;
        }
        if (!TXT_READLN_LONG(*s.file, s.line)) break;
        s.pos = 0;
    }
    s.at_end = true;
    return false;
}

bool cld_digit(char c) { return c >= '0' && c <= '9'; }

// A real as the run time accepts it: [sign] digits [. digits] [E [sign] digits], at least one
// digit before the exponent; false for anything else or for a value no single can hold.
bool cld_number(std::string_view t, float &v) {
    double d = 0;
    if (NUM_PLAIN_DECIMAL(t, d)) {  // the usual " 12.500": the same value, sooner
        v = static_cast<float>(d);
        return true;
    }
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && cld_digit(t[i]); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && cld_digit(t[i]); ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        for (; i < t.size() && cld_digit(t[i]); ++i) ++exp_digits;
        if (exp_digits == 0) return false;
    }
    if (i != t.size()) return false;
    std::string_view body = t[0] == '+' ? t.substr(1) : t;  // from_chars takes no plus sign
    auto res = std::from_chars(body.data(), body.data() + body.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
        if (std::fabs(d) > 1) return false;  // overflow; an underflow reads as 0
        d = 0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!(std::fabs(d) <= FLT_MAX)) return false;
    v = static_cast<float>(d);
    return true;
}

}  // namespace

void WWODCLD(TXT_FILE &f) {
    KDR_CLEAR();
    CLD_SCAN s;
    s.file = &f;
    for (;;) {
        float v[4];
        bool read = true;
        for (float &value : v) {
            std::string_view tok;
            bool quick_read = false;
            double quick = 0;
            if (!cld_token(s, tok, quick_read, quick)) return;  // an unfinished point at the end is no point
            if (quick_read) {
                value = static_cast<float>(quick);
                continue;
            }
            if (cld_number(tok, value)) continue;
            // The point is dropped and reading goes on at the next line: the frames around
            // it stay, and the line is told.
            RD_NOT_A_NUMBER(TXT_NAME(f), f.line_no, tok);
            read = false;
            break;
        }
        s.pos = s.line.size();  // the rest of the line is skipped
        if (!read) continue;
        if (v[3] < 0) return;
        if (!KDR_APPEND(v[0], v[1], v[2], v[3], CLD_KIND, 1)) return;  // the 32-bit frame counter is full
    }
}

void WYWOD_CLD(TXT_FILE &out) {
    float x, y, z, feed;
    int kind, tool;
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        KDR_GET(n, x, y, z, feed, kind, tool);
        // A negative feed would end the file at this point when it is read: such a point (a feed
        // that times nothing, as 0 does) is written with 0, so every point after it is kept.
        TXT_WRITELN(out, " " + NUM_FIX(x, 5, 3) + " " + NUM_FIX(y, 5, 3) + " " + NUM_FIX(z, 5, 3) + " " +
                             std::to_string(std::max<int32_t>(NUM_ROUND(feed), 0)));
    }
    TXT_WRITELN(out, " 0.0  0.0  0.0  -1");
}
