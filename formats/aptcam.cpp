// .APT files of either kind: the system's own are read as they always were; those a CAM
// system wrote go to the CL source reader, which knows their arcs, tools and cycles.
#include "formats/aptcam.h"

#include <string_view>

#include "formats/apt.h"
#include "formats/cls.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"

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

}  // namespace

bool APT_IS_CL_SOURCE(const std::string &path, int32_t &line, std::string &word) {
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) return false;
    std::string text;
    bool found = false;
    bool end = false;  // WWODAPT reads no further than END
    while (!found && !end && TXT_READLN_LONG(f, text)) {
        const std::string_view major = apt_major(text);
        const std::string_view mark = apt_foreign(text, major);
        found = !mark.empty();
        if (found) word.assign(mark);
        end = major == "END";
    }
    line = f.line_no;
    TXT_CLOSE(f);
    return found;
}

void WWODAPT_ANY(TXT_FILE &f) {
    int32_t line = 0;
    std::string word;
    if (!APT_IS_CL_SOURCE(TXT_NAME(f), line, word)) return WWODAPT(f);
    std::string text(T866("APT из САПР (есть "));
    text += word;
    text += T866("): прочитан как CL-текст");
    RD_WARN_ONCE("APT-CL", TXT_NAME(f), line, text);
    WWODCLS(f);
}
