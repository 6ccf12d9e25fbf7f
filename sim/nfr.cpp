// Settings file CNC.NFR: the cutter list block shared with .TOL files, the blank
// and clamps section, and the free-form reading of both into scratch tables.
#include "sim/nfr.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstring>

#include "base/dosfs.h"
#include "base/cp866.h"
#include "base/numfmt.h"
#include "base/sysio.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "panel/dev.h"
#include "panel/msg.h"

NFR_STATE_T NFR_STATE;

namespace {

const char *const NFR_NAME = "CNC.NFR";
const char *const NFR_BAD_NAME = "CNC.NFR.BAD";
const int NFR_BAD_MAX = 9999;  // CNC.NFR.BAD1 .. CNC.NFR.BAD9999 keep the older ones

// A reading in progress: the file, what it found, and its line count (TXT_FILE.line_no holds
// the line ends passed, so the current line is line_no + 1).
struct NFR_IN {
    TXT_FILE &f;
    NFR_REPORT &rep;
    bool read_error = false;
    int err = 0;
};

// ---- characters; a Ctrl-Z ends a text file as it did on DOS disks

int nfr_peek(NFR_IN &in) {
    if (in.read_error || !in.f.fp) return EOF;
    int c = std::getc(in.f.fp);
    if (c == EOF) {
        if (std::ferror(in.f.fp)) {
            in.read_error = true;
            in.err = errno;
        }
        return EOF;
    }
    std::ungetc(c, in.f.fp);
    return c == 0x1A ? EOF : c;
}

// Takes one character; a line end (LF, CR LF or a lone CR) counts one line.
int nfr_get(NFR_IN &in) {
    int c = nfr_peek(in);
    if (c == EOF) return c;
    std::getc(in.f.fp);
    if (c == '\n' || (c == '\r' && nfr_peek(in) != '\n')) ++in.f.line_no;
    return c;
}

bool nfr_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int32_t nfr_line(const NFR_IN &in) { return in.f.line_no + 1; }

// Longest token or rest of a line kept: beyond any number or name, and a file of one endless
// token cannot take all memory.
const size_t NFR_TOKEN_MAX = 255;
// A token or line going on past this is endless bytes (a device), not a settings file.
const size_t NFR_ENDLESS = TXT_LONG_LINE_MAX;

// Endless bytes (a device) end the reading as a read error does.
void nfr_endless(NFR_IN &in) {
    in.read_error = true;
    in.err = EFBIG;
}

// The next number's text and its line; false at the end of the file.
bool nfr_token(NFR_IN &in, std::string &tok, int32_t &line) {
    tok.clear();
    while (nfr_blank(nfr_peek(in))) nfr_get(in);
    line = nfr_line(in);
    if (nfr_peek(in) == EOF) return false;
    size_t seen = 0;
    while (nfr_peek(in) != EOF && !nfr_blank(nfr_peek(in))) {
        char c = static_cast<char>(nfr_get(in));
        if (tok.size() < NFR_TOKEN_MAX) tok.push_back(c);
        if (++seen > NFR_ENDLESS) nfr_endless(in);
    }
    // A token too long for any number stays no number once cut.
    if (seen > NFR_TOKEN_MAX) tok += "...";
    return true;
}

// The rest of the current line (without its line end); the reader is then on the next line.
std::string nfr_rest_of_line(NFR_IN &in) {
    std::string line;
    size_t seen = 0;
    for (int c = nfr_peek(in); c != EOF && c != '\n' && c != '\r'; c = nfr_peek(in)) {
        c = nfr_get(in);
        if (line.size() < NFR_TOKEN_MAX) line.push_back(static_cast<char>(c));
        if (++seen > NFR_ENDLESS) nfr_endless(in);
    }
    if (nfr_peek(in) == '\r') nfr_get(in);
    if (nfr_peek(in) == '\n') nfr_get(in);
    return line;
}

// ---- what a reading found

// The file cannot be taken: this problem replaces whatever was noted before. Always false.
bool nfr_damage(NFR_IN &in, int32_t line, std::string what) {
    if (in.read_error) {
        line = nfr_line(in);
        what = std::string(T866("файл не читается: ")) + std::strerror(in.err);
        in.rep.unreadable = true;
    }
    in.rep.damaged = true;
    in.rep.problems.assign(1, NFR_PROBLEM{line, std::move(what), {}});
    return false;
}

void nfr_refuse(NFR_IN &in, int32_t line, std::string what, std::string why) {
    in.rep.problems.push_back(NFR_PROBLEM{line, std::move(what), std::move(why)});
}

// ---- number syntax: [sign] digits, or for reals [sign] digits [. digits] [e [sign] digits]

size_t nfr_digits(const std::string &t, size_t i) {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i;
}

bool nfr_is_int(const std::string &t) {
    size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    size_t end = nfr_digits(t, i);
    return end > i && end == t.size();
}

// True for a real's text; negative_exponent says whether a number beyond a single's range is tiny or huge.
bool nfr_is_real(const std::string &t, bool &negative_exponent) {
    size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    size_t end = nfr_digits(t, i);
    size_t mantissa = end - i;
    if (end < t.size() && t[end] == '.') {
        size_t frac = nfr_digits(t, end + 1);
        mantissa += frac - end - 1;
        end = frac;
    }
    if (mantissa == 0) return false;
    negative_exponent = false;
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        size_t j = end + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) negative_exponent = t[j++] == '-';
        end = nfr_digits(t, j);
        if (end == j) return false;
    }
    return end == t.size();
}

// The next token, or the damage it makes: the end of the file, or a text that is no number.
bool nfr_number_text(NFR_IN &in, std::string &tok, int32_t &line) {
    if (!nfr_token(in, tok, line)) return nfr_damage(in, line, std::string(T866("неожиданный конец файла")));
    return true;
}

bool nfr_not_number(NFR_IN &in, int32_t line, const std::string &tok) {
    return nfr_damage(in, line, std::string(T866("не число \"")) + tok.substr(0, 20) + "\"");
}

bool nfr_real(NFR_IN &in, float &value, int32_t &line) {
    std::string tok;
    if (!nfr_number_text(in, tok, line)) return false;
    bool negative_exponent = false;
    if (!nfr_is_real(tok, negative_exponent)) return nfr_not_number(in, line, tok);
    const char *first = tok.data() + (tok[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, tok.data() + tok.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond what a single holds: the nearest it does hold.
        float big = tok[0] == '-' ? -FLT_MAX : FLT_MAX;
        value = negative_exponent ? 0.0f : big;
    } else if (res.ec != std::errc()) {
        return nfr_not_number(in, line, tok);
    }
    return true;
}

bool nfr_real(NFR_IN &in, float &value) {
    int32_t line;
    return nfr_real(in, value, line);
}

bool nfr_int(NFR_IN &in, int32_t &value, int32_t &line) {
    std::string tok;
    if (!nfr_number_text(in, tok, line)) return false;
    if (!nfr_is_int(tok)) return nfr_not_number(in, line, tok);
    const char *first = tok.data() + (tok[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, tok.data() + tok.size(), value);
    if (res.ec == std::errc::result_out_of_range) value = tok[0] == '-' ? INT32_MIN : INT32_MAX;
    return true;
}

int16_t nfr_int16(int32_t v) {
    // The fields are 16-bit; a larger number is a number still, and is held at the limit.
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// A count line: a number not below 0, then the rest of the line skipped.
bool nfr_count(NFR_IN &in, int32_t &n, std::string_view of) {
    int32_t line;
    if (!nfr_int(in, n, line)) return false;
    if (n < 0)
        return nfr_damage(in, line, std::string(of) + " " + std::to_string(n) + std::string(T866(": нужно не меньше 0")));
    nfr_rest_of_line(in);
    return true;
}

// ---- the cutter list

std::string nfr_cutter_line(int i, const FREZA_REC &c) {
    return NUM_INT(i, 5) + " " + NUM_FIX(c.D, 9, 2) + " " + NUM_FIX(c.R, 6, 2) + " " + NUM_FIX(c.A, 6, 2) +
           " " + NUM_FIX(c.H, 6, 1) + " " + NUM_INT(c.feed, 6) + " " + NUM_INT(c.plunge, 6) + " " + c.name;
}

int nfr_maxnum() {
    int m = FREZA_TAB.maxnum;
    return m < 0 ? 0 : m > FREZA_MAX ? FREZA_MAX : m;
}

// One cutter line read whole into t, or left out with its reason; false when the file is damaged.
bool nfr_read_cutter(NFR_IN &in, FREZA_TABLE &t) {
    int32_t i, feed, plunge, line;
    float d, r, a, h;
    if (!nfr_int(in, i, line) || !nfr_real(in, d) || !nfr_real(in, r) || !nfr_real(in, a) || !nfr_real(in, h))
        return false;
    int32_t ignore;
    if (!nfr_int(in, feed, ignore) || !nfr_int(in, plunge, ignore)) return false;
    std::string name = nfr_rest_of_line(in);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    std::string not_taken = std::string(T866("фреза ")) + std::to_string(i) + std::string(T866(" не взята"));
    // A number the table has no row for is left out with its line, so the rest still reads.
    if (!FREZA_IN_TABLE(i)) {
        nfr_refuse(in, line, not_taken,
                   std::string(T866("Номер ")) + std::to_string(i) + std::string(T866(" недопустим: нужен от 1 до 40")));
        return true;
    }
    FREZA_REC c{name.substr(0, 8), d, r, a, h, nfr_int16(feed), nfr_int16(plunge), true};
    std::string why = FREZA_CHECK(c);
    if (!why.empty()) {
        nfr_refuse(in, line, not_taken, why);
        return true;
    }
    t.cutter[i] = c;
    if (i > t.maxnum) t.maxnum = static_cast<int16_t>(i);
    return true;
}

bool nfr_read_cutters(NFR_IN &in, FREZA_TABLE &t) {
    t.maxnum = 0;
    int32_t n;
    if (!nfr_count(in, n, T866("число фрез"))) return false;
    nfr_rest_of_line(in);  // the heading
    for (int i = 1; i <= FREZA_MAX; ++i) t.cutter[i].defined = false;
    for (int32_t k = 0; k < n; ++k)
        if (!nfr_read_cutter(in, t)) return false;
    return true;
}

// ---- the blank and clamps

bool nfr_read_six(NFR_IN &in, float v[6], int32_t &line) {
    if (!nfr_real(in, v[0], line)) return false;
    for (int k = 1; k < 6; ++k)
        if (!nfr_real(in, v[k])) return false;
    nfr_rest_of_line(in);
    return true;
}

std::string nfr_six(const float v[6]) {
    std::string s = NUM_FIX(v[0], 6, 3);
    for (int k = 1; k < 6; ++k) s += " " + NUM_FIX(v[k], 6, 3);
    return s;
}

bool nfr_read_blank(NFR_IN &in, ZAG_BOX_T &box, PRIZH_TAB_T &clamps) {
    float v[6];
    int32_t line;
    if (!nfr_read_six(in, v, line)) return false;
    box = ZAG_BOX_T{v[0], v[1], v[2], v[3], v[4], v[5]};
    int32_t n;
    if (!nfr_count(in, n, T866("число прижимов"))) return false;
    clamps.count = 0;
    // Clamps beyond the table's 16 are read past, so that the file is still read to its end.
    for (int32_t k = 1; k <= n; ++k) {
        if (!nfr_read_six(in, v, line)) return false;
        if (k == PRIZH_MAX + 1)
            nfr_refuse(in, line, std::string(T866("прижимы с 17-го не взяты")), std::string(T866("Прижимов не больше 16")));
        if (k > PRIZH_MAX) continue;
        clamps.clamp[k] = PRIZH_REC{v[0], v[1], v[2], v[3], v[4], v[5]};
        clamps.count = static_cast<int16_t>(k);
    }
    return true;
}

// ---- the file at exit

}  // namespace

std::string NFR_REASON(int err) { return CP866_TO_UTF8(TXT_REASON(err)); }

namespace {

// Standard error: the settings stay as they were on disk; the program still ends normally.
void nfr_not_saved(const std::string &what, int err) {
    std::fprintf(stderr, "настройки не сохранены: %s: %s\n", what.c_str(), NFR_REASON(err).c_str());
}

bool nfr_exists(const std::string &path) { return IO_LEXISTS(path); }

// The damaged CNC.NFR becomes CNC.NFR.BAD; an older CNC.NFR.BAD moves to the first free
// CNC.NFR.BAD1, .BAD2 ... Nothing is ever renamed over an existing file. False with errno.
bool nfr_keep_bad() {
    std::string cur = DOS_RESOLVE(NFR_NAME);
    if (!nfr_exists(cur)) return true;  // gone meanwhile: nothing left to keep
    std::string bad = DOS_RESOLVE(NFR_BAD_NAME);
    if (nfr_exists(bad)) {
        int n = 1;
        while (n <= NFR_BAD_MAX && nfr_exists(DOS_RESOLVE(std::string(NFR_BAD_NAME) + std::to_string(n)))) ++n;
        if (n > NFR_BAD_MAX) {
            errno = EEXIST;
            return false;
        }
        if (IO.rename(bad.c_str(), (std::string(NFR_BAD_NAME) + std::to_string(n)).c_str()) != 0) return false;
    }
    return IO.rename(cur.c_str(), NFR_BAD_NAME) == 0;
}

void nfr_write_here(const std::string &shown) {
    if (NFR_STATE.keep_bad && !nfr_keep_bad()) {
        nfr_not_saved(shown + " -> " + NFR_BAD_NAME, errno);
        return;
    }
    NFR_STATE.keep_bad = false;
    TXT_FILE f;
    f.soft = true;
    errno = 0;
    // A CNC.NFR that the user has linked under other names too stays one file for all of them.
    f.keep_links = true;
    // Written beside the old file and put in its place only when complete: a full disk
    // leaves the previous settings as they were.
    if (!TXT_OPEN_REPLACE(f, NFR_NAME)) {
        nfr_not_saved(shown, errno != 0 ? errno : EIO);
        return;
    }
    FREZA_WRITE(f);
    ZAG_WRITE(f);
    TXT_CLOSE(f);
    if (f.error != 0) nfr_not_saved(shown, f.error);
}

}  // namespace

// ---- reading

NFR_REPORT NFR_READ_SECTIONS(TXT_FILE &f, bool cutters, bool blank) {
    NFR_REPORT rep;
    rep.file = f.name;
    NFR_IN in{f, rep};
    FREZA_TABLE table = FREZA_TAB;
    ZAG_BOX_T box = ZAG_BOX;
    PRIZH_TAB_T clamps = PRIZH_TAB;
    if (cutters && !nfr_read_cutters(in, table)) return rep;
    if (blank && !nfr_read_blank(in, box, clamps)) return rep;
    if (cutters) FREZA_TAB = table;
    if (blank) {
        ZAG_BOX = box;
        PRIZH_TAB = clamps;
    }
    return rep;
}

NFR_REPORT FREZA_READ(TXT_FILE &f) { return NFR_READ_SECTIONS(f, true, false); }

NFR_REPORT ZAG_READ(TXT_FILE &f) { return NFR_READ_SECTIONS(f, false, true); }

std::string NFR_PROBLEM_LINE(const NFR_REPORT &r, const NFR_PROBLEM &p) {
    return std::string(T866(" Файл ")) + r.file + std::string(T866(", строка ")) + std::to_string(p.line) + ": " +
           p.what;
}

void NFR_TELL(const NFR_REPORT &r, std::string_view kept_damaged, std::string_view note_refused) {
    if (r.problems.empty()) return;
    const NFR_PROBLEM &first = r.problems.front();
    int line = 0;
    SOOBSH(line++, NFR_PROBLEM_LINE(r, first));
    if (!first.why.empty()) SOOBSH(line++, " " + first.why);
    if (r.problems.size() > 1)
        SOOBSH(line++, std::string(T866(" Не взято еще: ")) + std::to_string(r.problems.size() - 1));
    std::string_view last = r.damaged ? kept_damaged : note_refused;
    if (!last.empty()) SOOBSH(line, last);
    if (DEV_READKEY() == 0) DEV_READKEY();  // an extended key is one key
}

// ---- writing

void FREZA_WRITE(TXT_FILE &f) {
    int m = nfr_maxnum(), count = 0;
    for (int i = 1; i <= m; ++i) count += FREZA_TAB.cutter[i].defined ? 1 : 0;
    TXT_WRITELN(f, NUM_INT(count, 0));
    TXT_WRITELN(f, std::string(T866(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название")));
    for (int i = 1; i <= m; ++i)
        if (FREZA_TAB.cutter[i].defined) TXT_WRITELN(f, nfr_cutter_line(i, FREZA_TAB.cutter[i]));
}

void ZAG_WRITE(TXT_FILE &f) {
    const ZAG_BOX_T &b = ZAG_BOX;
    const float box[6] = {b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax};
    TXT_WRITELN(f, nfr_six(box) + std::string(T866(" Заготовка X1,Y1,Z1,X2,Y2,Z2")));
    int count = PRIZH_TAB.count < 0 ? 0 : PRIZH_TAB.count > PRIZH_MAX ? PRIZH_MAX : PRIZH_TAB.count;
    TXT_WRITELN(f, NUM_INT(count, 3) + std::string(T866("  Прижимы: X1,Y1,X2,Y2,B,H")));
    for (int k = 1; k <= count; ++k) {
        const PRIZH_REC &c = PRIZH_TAB.clamp[k];
        const float v[6] = {c.x1, c.y1, c.x2, c.y2, c.b, c.h};
        TXT_WRITELN(f, nfr_six(v));
    }
}

// ---- the file

void NFR_READ_STARTUP() {
    NFR_STATE.start_dir = IO_CWD();
    NFR_STATE.keep_bad = false;
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, NFR_NAME)) return;  // no settings yet: the defaults stay
    NFR_REPORT rep = NFR_READ_SECTIONS(f, true, true);
    TXT_CLOSE(f);
    if (rep.problems.empty()) return;
    // What was not taken would be lost when the exit writes the table: the file is kept.
    NFR_STATE.keep_bad = !rep.unreadable;
    NFR_TELL(rep, rep.unreadable ? T866(" Настройки не взяты") : T866(" Настройки не взяты; при выходе файл станет CNC.NFR.BAD"),
             T866(" При выходе прежний файл станет CNC.NFR.BAD"));
}

void NFR_WRITE_EXIT() {
    // The dialog may have walked elsewhere; the settings belong where they were read.
    std::string here = IO_CWD();
    std::string home = NFR_STATE.start_dir.empty() ? here : NFR_STATE.start_dir;
    std::string shown = home + (home.empty() || home.back() == '/' ? "" : "/") + NFR_NAME;
    bool moved = false;
    if (home != here) {
        if (!IO_CHDIR(home)) {
            nfr_not_saved(shown, errno ? errno : ENOENT);
            return;
        }
        moved = true;
    }
    nfr_write_here(shown);
    if (moved) IO_CHDIR(here);
}
