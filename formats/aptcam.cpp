// .APT files of either kind: the system's own are read as they always were; those a CAM
// system wrote go to the CL source reader, which knows their arcs, tools and cycles.
#include "formats/aptcam.h"

#include <sys/types.h>

#include <cstdio>
#include <string_view>

#include "formats/apt.h"
#include "formats/cls.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"

namespace {

// Statements of the system's own APT files: what WWODAPT reads and what its writer writes.
// Compared case-sensitively, as WWODAPT compares them.
const char *const APT_OWN_WORDS[] = {"GOTO", "GTN",  "GTZ",  "ZFR",    "ZFZ",    "FROM", "FEDRAT",
                                     "RAPID", "TOOL", "STOP", "END", "FINI", "PARTNO", "SPINDL"};

bool apt_own_word(std::string_view w) {
    for (const char *own : APT_OWN_WORDS)
        if (!w.empty() && w[0] == own[0] && w == own) return true;
    return false;
}

bool apt_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool apt_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Blanks and tabs, and the commas between arguments: tested by hand, for the library's
// character-set searches look every character up in the set with a call of their own.
bool apt_blank(char c) { return c == ' ' || c == '\t'; }
bool apt_gap(char c) { return c == ' ' || c == '\t' || c == ','; }

// The major word of a line: its first run of letters, digits and "_" when a letter begins it.
std::string_view apt_major(std::string_view l) {
    size_t i = 0;
    while (i < l.size() && apt_blank(l[i])) ++i;
    if (i == l.size() || !apt_letter(l[i])) return {};
    size_t j = i;
    while (j < l.size() && apt_word_char(l[j])) ++j;
    return l.substr(i, j - i);
}

// The foreign mark of one line, empty when the line is one WWODAPT may read: a "$$" comment,
// a "$" at the end that continues the statement, or a major word of none of the own statements.
// Lines that begin with no letter are passed over by both readers alike. major is the line's
// major word (apt_major); the mark points into the line or at a literal.
std::string_view apt_foreign(std::string_view l, std::string_view major) {
    for (size_t d = l.find('$'); d != std::string_view::npos; d = l.find('$', d + 1))
        if (d + 1 < l.size() && l[d + 1] == '$') return "$$";
    size_t end = l.size();
    while (end > 0 && (apt_blank(l[end - 1]) || l[end - 1] == '\r')) --end;
    if (end > 0 && l[end - 1] == '$') return "$";
    if (major.empty()) return {};
    if (!apt_own_word(major)) return major;
    // The own statements with numbers take nothing else: FEDRAT/263.65,MMPM is a CAM system's.
    if (major == "PARTNO" || major == "SPINDL") return {};
    size_t slash = l.find('/');
    if (slash == std::string_view::npos) return {};
    // A word is a token that begins with a letter; "5x" is a number misread, which the own
    // reader tells as such.
    for (size_t a = slash + 1; a < l.size();) {
        while (a < l.size() && apt_gap(l[a])) ++a;
        if (a == l.size()) break;
        if (apt_letter(l[a])) return apt_major(l.substr(a));
        while (a < l.size() && !apt_gap(l[a])) ++a;
    }
    return {};
}

// The foreign mark of a line (apt_foreign); looking ends at the END line, beyond which WWODAPT
// reads nothing.
std::string_view apt_foreign_line(std::string_view l, bool &looking) {
    const std::string_view major = apt_major(l);
    looking = major != "END";
    return apt_foreign(l, major);
}

}  // namespace

bool APT_IS_CL_SOURCE(const std::string &path, int32_t &line, std::string &word) {
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) return false;
    std::string text;
    bool found = false;
    bool looking = true;  // WWODAPT reads no further than END
    while (!found && looking && TXT_READLN_LONG(f, text)) {
        const std::string_view mark = apt_foreign_line(text, looking);
        found = !mark.empty();
        if (found) word.assign(mark);
    }
    line = f.line_no;
    TXT_CLOSE(f);
    return found;
}

namespace {

const size_t APT_LINE_KEPT = 255;  // what TXT_READLN keeps of a line, and so what WWODAPT sees

void apt_told_as_cl(TXT_FILE &f, int32_t line, const std::string &word) {
    std::string text(T866("APT из САПР (есть "));
    text += word;
    text += T866("): прочитан как CL-текст");
    RD_WARN_ONCE("APT-CL", TXT_NAME(f), line, text);
}

// The file is CL source after all: the frames its lines gave as an own file go, and it is read
// again from where it began.
void apt_again_as_cl(TXT_FILE &f, int32_t first_frame, off_t start, int32_t start_line, int32_t line,
                     const std::string &word) {
    KDR_TRUNCATE(first_frame);
    apt_told_as_cl(f, line, word);
    if (fseeko(f.fp, start, SEEK_SET) != 0) return RD_READ_FAILED(TXT_NAME(f), start_line + 1);
    f.line_no = start_line;
    WWODCLS(f);
}

}  // namespace

// Read once: each line is carried out by WWODAPT's own steps and looked at for a foreign
// statement, which gives what looking at the whole file first and then reading it gave, as long
// as nothing is told before the file is known to be its own. So a line WWODAPT would tell is held
// until the whole file has been looked at, as before; and the frames of a file that turns out
// to be CL source are dropped before it is read again.
void WWODAPT_ANY(TXT_FILE &f) {
    const int32_t first_frame = KDR_COUNT, start_line = f.line_no;
    const off_t start = f.fp ? ftello(f.fp) : -1;
    int32_t line = 0;
    std::string word;
    if (start < 0) {  // a stream that cannot go back: looked at whole first
        if (!APT_IS_CL_SOURCE(TXT_NAME(f), line, word)) return WWODAPT(f);
        apt_told_as_cl(f, line, word);
        return WWODCLS(f);
    }
    APT_STATE st;
    std::string text;
    bool looking = true;  // no END line yet: the lines still decide the reader
    while (TXT_READLN_LONG(f, text)) {
        // Leading blanks change nothing of what is looked for, so a line is looked at after WWODAPT
        // took them off; one WWODAPT sees cut is looked at whole first.
        bool seen = false;
        if (looking && text.size() > APT_LINE_KEPT) {
            const std::string_view mark = apt_foreign_line(text, looking);
            if (!mark.empty()) return apt_again_as_cl(f, first_frame, start, start_line, f.line_no, std::string(mark));
            seen = true;
            text.resize(APT_LINE_KEPT);
        }
        APT_LINE_RESULT done = APT_LINE(f, st, text, looking);
        if (looking && !seen && done != APT_LINE_PLAIN) {
            const std::string_view mark = apt_foreign_line(text, looking);
            if (!mark.empty()) return apt_again_as_cl(f, first_frame, start, start_line, f.line_no, std::string(mark));
        }
        if (done == APT_LINE_HELD) {
            if (APT_IS_CL_SOURCE(TXT_NAME(f), line, word))
                return apt_again_as_cl(f, first_frame, start, start_line, line, word);
            looking = false;
            done = APT_LINE(f, st, text, false);
        }
        if (done == APT_LINE_END) return;
    }
}
