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
        if (w == own) return true;
    return false;
}

bool apt_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The major word of a line: its first run of letters, digits and "_" when a letter begins it.
std::string_view apt_major(std::string_view l) {
    size_t i = l.find_first_not_of(" \t");
    if (i == std::string_view::npos) return {};
    char c = l[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return {};
    size_t j = i;
    while (j < l.size() && apt_word_char(l[j])) ++j;
    return l.substr(i, j - i);
}

// The foreign mark of one line, empty when the line is one WWODAPT may read: a "$$" comment,
// a "$" at the end that continues the statement, or a major word of none of the own statements.
// Lines that begin with no letter are passed over by both readers alike.
std::string apt_foreign(std::string_view l) {
    if (l.find("$$") != std::string_view::npos) return "$$";
    size_t end = l.find_last_not_of(" \t\r");
    if (end != std::string_view::npos && l[end] == '$') return "$";
    std::string_view word = apt_major(l);
    if (word.empty()) return {};
    if (!apt_own_word(word)) return std::string(word);
    // The own statements with numbers take nothing else: FEDRAT/263.65,MMPM is a CAM system's.
    if (word == "PARTNO" || word == "SPINDL") return {};
    size_t slash = l.find('/');
    if (slash == std::string_view::npos) return {};
    // A word is a token that begins with a letter; "5x" is a number misread, which the own
    // reader tells as such.
    std::string_view args = l.substr(slash + 1);
    for (size_t a = 0; a < args.size();) {
        size_t start = args.find_first_not_of(" \t,", a);
        if (start == std::string_view::npos) break;
        size_t stop = args.find_first_of(" \t,", start);
        std::string_view token = args.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        std::string_view word = apt_major(token);
        if (!word.empty()) return std::string(word);
        a = stop == std::string_view::npos ? args.size() : stop;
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
        word = apt_foreign(text);
        found = !word.empty();
        end = apt_major(text) == "END";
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
