// APT source files: the reader WWODAPT (GOTO, FROM and feed statements) and the APT writer.
#include "formats/apt.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "formats/gcode.h"
#include "formats/rdwarn.h"
#include "base/kdr.h"
#include "base/numfmt.h"

namespace {

enum APT_ACTION {
    APT_POINT,       // numbers into X, Y, Z, then one point
    APT_SET,         // numbers into X, Y, Z only
    APT_FEDRAT_SET,  // FEDRAT/: work feed, and the rapid rule
    APT_RAPID_SET,   // RAPID/: rapid feed
    APT_FEDRAT,      // bare FEDRAT: back to the work feed
    APT_RAPID,       // bare RAPID: back to the rapid feed
    APT_TOOL,        // TOOL/: numbers into X, Y, Z, tool = X
    APT_NOTHING,     // STOP
    APT_END,         // reading ends
};

struct APT_WORD {
    std::string_view key;      // with its length: the match costs no count of its characters
    int numbers_from;          // 1-based position TRI_CHISLA starts from (0: no numbers)
    float APT_STATE::*first;   // register the first number goes to; Y and Z take the next two
    APT_ACTION action;
};

// Matched at the line's start in this order; the first match decides, so "FEDRAT/" must come
// before "FEDRAT" and "RAPID/" before "RAPID".
const APT_WORD APT_WORDS[] = {
    {"GOTO", 5, &APT_STATE::x, APT_POINT},
    {"GTN", 4, &APT_STATE::x, APT_SET},
    {"GTZ", 4, &APT_STATE::x, APT_SET},
    {"ZFR", 4, &APT_STATE::x, APT_SET},
    {"ZFZ", 4, &APT_STATE::x, APT_SET},
    {"FROM", 5, &APT_STATE::x, APT_POINT},
    {"FEDRAT/", 7, &APT_STATE::work_feed, APT_FEDRAT_SET},
    {"RAPID/", 6, &APT_STATE::rapid_feed, APT_RAPID_SET},
    {"FEDRAT", 0, nullptr, APT_FEDRAT},
    {"RAPID", 0, nullptr, APT_RAPID},
    {"TOOL/", 5, &APT_STATE::x, APT_TOOL},
    {"STOP", 0, nullptr, APT_NOTHING},
    {"END", 0, nullptr, APT_END},
};

int apt_tool_number(float v) {
    if (std::isnan(v)) return 0;
    if (v >= INT16_MAX) return INT16_MAX;
    if (v <= INT16_MIN) return INT16_MIN;
    return static_cast<int>(std::nearbyint(v));  // halves to even
}

void apt_put(const APT_STATE &st) {
    KDR_APPEND(st.x, st.y, st.z, st.feed, st.kind, st.tool);  // nothing once the 32-bit counter is full
}

// Whether any number follows position pos: a statement such as "RAPID/" with nothing after its
// slash leaves its registers as they were instead of reading a 0 into the first one.
bool apt_numbers_follow(const std::string &line, int pos) {
    for (int i = pos + 1; i <= static_cast<int>(line.size()); ++i)
        if (LINE_CH(line, i) != ' ' && LINE_CH(line, i) != ',') return true;
    return false;
}

// Carries out one statement; false when reading ends.
bool apt_do(APT_STATE &st, const APT_WORD &w, const std::string &line) {
    if (w.first && apt_numbers_follow(line, w.numbers_from)) {
        int pos = w.numbers_from;
        TRI_CHISLA(line, pos, st.*w.first, st.y, st.z);
    }
    switch (w.action) {
    case APT_POINT: apt_put(st); break;
    case APT_SET: break;
    case APT_FEDRAT_SET:
        // The largest feed met so far counts as rapid.
        if (st.work_feed > st.rapid_feed) st.rapid_feed = st.work_feed;
        st.kind = st.work_feed < st.rapid_feed ? 1 : 0;
        st.feed = st.work_feed;
        break;
    case APT_RAPID_SET:
        st.feed = st.rapid_feed;
        st.kind = 0;
        break;
    case APT_FEDRAT:
        st.feed = st.work_feed;
        st.kind = 1;
        break;
    case APT_RAPID:
        st.feed = st.rapid_feed;
        st.kind = 0;
        break;
    case APT_TOOL: st.tool = apt_tool_number(st.x); break;
    case APT_NOTHING: break;
    case APT_END: return false;
    }
    return true;
}

// A statement whose token bad, at bad_at in the line, is no number: the line is told. A point
// statement is then left out (false), so no point lands where a misread number puts it; any
// other statement keeps the numbers before the token in part (the unit word of
// "FEDRAT/ 250,MMPM"), and line points to it.
bool apt_bad_numbers(const TXT_FILE &f, const APT_WORD &w, std::string_view bad, size_t bad_at,
                     const std::string *&line, std::string &part) {
    bool point = w.action == APT_POINT || w.action == APT_SET;
    RD_NOT_A_NUMBER(TXT_NAME(f), f.line_no, bad, !point);
    if (point) return false;
    size_t end = bad_at;
    while (end > 0 && ((*line)[end - 1] == ' ' || (*line)[end - 1] == ',')) --end;
    part = line->substr(0, end);
    line = &part;
    return true;
}

bool apt_digit(char c) { return c >= '0' && c <= '9'; }

std::string apt_xyz(float x, float y, float z) {
    return NUM_FIX(x, 5, 3) + "," + NUM_FIX(y, 5, 3) + "," + NUM_FIX(z, 5, 3);
}

std::string apt_feed(float feed) { return " FEDRAT/ " + std::to_string(NUM_ROUND(feed)); }

}  // namespace

bool APT_PLAIN_NUMBERS(const std::string &line, size_t from) {
    const size_t n = line.size();
    for (size_t i = from;;) {
        while (i < n && (line[i] == ' ' || line[i] == ',')) ++i;
        if (i == n) return true;
        if (line[i] == '-' || line[i] == '+') ++i;
        size_t digits = 0;
        for (; i < n && apt_digit(line[i]); ++i) ++digits;
        if (i < n && line[i] == '.')
            for (++i; i < n && apt_digit(line[i]); ++i) ++digits;
        if (digits == 0 || (i < n && line[i] != ' ' && line[i] != ',')) return false;
    }
}

APT_LINE_RESULT APT_LINE(const TXT_FILE &f, APT_STATE &st, std::string &line, bool hold_bad) {
    DEL_PROB(line);
    for (const APT_WORD &w : APT_WORDS) {
        if (line[0] != w.key[0] || line.size() < w.key.size() || line.compare(0, w.key.size(), w.key) != 0) continue;
        const std::string *text = &line;
        // The usual statement: its word, a slash, and numbers alone.
        const bool plain = w.first && LINE_CH(line, w.numbers_from) == '/' && APT_PLAIN_NUMBERS(line, w.numbers_from);
        std::string_view bad;
        size_t bad_at = 0;
        if (w.first && !plain && !RD_NUMBERS_OK(line, w.numbers_from, 3, bad, bad_at)) {
            if (hold_bad) return APT_LINE_HELD;
            if (!apt_bad_numbers(f, w, bad, bad_at, text, st.part)) return APT_LINE_DONE;
        }
        if (!apt_do(st, w, *text)) return APT_LINE_END;
        return plain ? APT_LINE_PLAIN : APT_LINE_DONE;
    }
    return APT_LINE_DONE;
}

void WWODAPT(TXT_FILE &f) {
    APT_STATE st;
    std::string line;
    line.reserve(256);
    while (TXT_READLN(f, line))
        if (APT_LINE(f, st, line, false) == APT_LINE_END) return;
}

void WYWOD_APT(TXT_FILE &out) {
    const int32_t n = KDR_COUNT;
    float x = 0, y = 0, z = 0, feed = 0, prev_feed = 0;
    int kind = 0, tool = 0;
    TXT_WRITELN(out, " PARTNO/ APT");
    // With no frames there is no FROM point, and with one there is no second feed to announce:
    // records above KDR_COUNT belong to an earlier program and are never written.
    if (n >= 1) {
        KDR_GET(1, x, y, z, prev_feed, kind, tool);
        TXT_WRITELN(out, " FROM/ " + apt_xyz(x, y, z));
    }
    if (n >= 2) {
        KDR_GET(2, x, y, z, feed, kind, tool);
        TXT_WRITELN(out, apt_feed(feed));
    }
    // Record 2's feed is announced once more here when it differs from record 1's.
    for (int32_t i = 2; i <= n; ++i) {
        KDR_GET(i, x, y, z, feed, kind, tool);
        if (feed != prev_feed) TXT_WRITELN(out, apt_feed(feed));
        TXT_WRITELN(out, " GOTO/ " + apt_xyz(x, y, z));
        prev_feed = feed;
    }
    TXT_WRITELN(out, " SPINDL/OFF");
    TXT_WRITELN(out, " END");
    TXT_WRITELN(out, " FINI");
}
