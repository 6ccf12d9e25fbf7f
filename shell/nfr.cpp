// Settings file CNC.NFR: the cutter list block shared with .TOL files, the blank
// and clamps section, and the free-form number reading of both.
#include "shell/nfr.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <filesystem>

#include "shell/cp866.h"
#include "shell/numfmt.h"
#include "shell/rterr.h"
#include "sim/blank.h"
#include "sim/freza.h"

NFR_STATE_T NFR_STATE;

namespace {

const char *const NFR_NAME = "CNC.NFR";

// ---- characters; a Ctrl-Z ends a text file as it did on DOS disks

int nfr_peek(TXT_FILE &f) {
    if (!f.fp || f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
    int c = std::getc(f.fp);
    if (c == EOF) {
        if (std::ferror(f.fp)) RT_ERROR(RT_DISK_READ);
        return EOF;
    }
    std::ungetc(c, f.fp);
    return c == 0x1A ? EOF : c;
}

int nfr_get(TXT_FILE &f) {
    int c = nfr_peek(f);
    if (c != EOF) std::getc(f.fp);
    return c;
}

bool nfr_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next number's text; false at the end of the file. The character that ends it stays unread.
bool nfr_token(TXT_FILE &f, std::string &tok) {
    tok.clear();
    while (nfr_blank(nfr_peek(f))) nfr_get(f);
    if (nfr_peek(f) == EOF) return false;
    while (nfr_peek(f) != EOF && !nfr_blank(nfr_peek(f))) tok.push_back(static_cast<char>(nfr_get(f)));
    return true;
}

// Takes the line end that c began: LF, CR LF, or a lone CR as the text files read it.
void nfr_line_end(TXT_FILE &f, int c) {
    if (c == '\r' && nfr_peek(f) == '\n') nfr_get(f);
}

void nfr_skip_line(TXT_FILE &f) { NFR_REST_OF_LINE(f); }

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

int16_t nfr_int16(int32_t v) {
    // The fields are 16-bit; a larger number is a number still, and is held at the limit.
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// ---- the two sections

std::string nfr_cutter_line(int i, const FREZA_REC &c) {
    return NUM_INT(i, 5) + " " + NUM_FIX(c.D, 9, 2) + " " + NUM_FIX(c.R, 6, 2) + " " + NUM_FIX(c.A, 6, 2) +
           " " + NUM_FIX(c.H, 6, 1) + " " + NUM_INT(c.feed, 6) + " " + NUM_INT(c.plunge, 6) + " " + c.name;
}

int nfr_maxnum() {
    int m = FREZA_TAB.maxnum;
    return m < 0 ? 0 : m > FREZA_MAX ? FREZA_MAX : m;
}

// One cutter line read whole; false when the file ends inside it.
bool nfr_read_cutter(TXT_FILE &f) {
    int32_t i, feed, plunge;
    float d, r, a, h;
    if (!NFR_READ_INT(f, i) || !NFR_READ_REAL(f, d) || !NFR_READ_REAL(f, r) || !NFR_READ_REAL(f, a) ||
        !NFR_READ_REAL(f, h) || !NFR_READ_INT(f, feed) || !NFR_READ_INT(f, plunge))
        return false;
    std::string name = NFR_REST_OF_LINE(f);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    // A number the table has no row for is dropped with its line, so the rest still reads.
    if (!FREZA_IN_TABLE(i)) return true;
    FREZA_REC &c = FREZA_TAB.cutter[i];
    c.D = d;
    c.R = r;
    c.A = a;
    c.H = h;
    c.feed = nfr_int16(feed);
    c.plunge = nfr_int16(plunge);
    c.name = name.substr(0, 8);
    c.defined = true;
    if (i > FREZA_TAB.maxnum) FREZA_TAB.maxnum = static_cast<int16_t>(i);
    return true;
}

bool nfr_read_six(TXT_FILE &f, float v[6]) {
    for (int k = 0; k < 6; ++k)
        if (!NFR_READ_REAL(f, v[k])) return false;
    NFR_REST_OF_LINE(f);
    return true;
}

std::string nfr_six(const float v[6]) {
    std::string s = NUM_FIX(v[0], 6, 3);
    for (int k = 1; k < 6; ++k) s += " " + NUM_FIX(v[k], 6, 3);
    return s;
}

// The run-time error for a file that cannot be created, as DOS numbered them.
int nfr_create_error(int err) {
    if (err == ENOENT || err == ENOTDIR) return RT_PATH_NOT_FOUND;
    if (err == EACCES || err == EPERM || err == EROFS || err == EISDIR) return RT_ACCESS_DENIED;
    return RT_DISK_WRITE;
}

}  // namespace

// ---- free-form reading

bool NFR_READ_REAL(TXT_FILE &f, float &value) {
    std::string tok;
    if (!nfr_token(f, tok)) return false;
    bool negative_exponent = false;
    if (!nfr_is_real(tok, negative_exponent)) RT_ERROR(RT_BAD_NUMBER);
    const char *first = tok.data() + (tok[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, tok.data() + tok.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond what a single holds: the nearest it does hold.
        float big = tok[0] == '-' ? -FLT_MAX : FLT_MAX;
        value = negative_exponent ? 0.0f : big;
    } else if (res.ec != std::errc()) {
        RT_ERROR(RT_BAD_NUMBER);
    }
    return true;
}

bool NFR_READ_INT(TXT_FILE &f, int32_t &value) {
    std::string tok;
    if (!nfr_token(f, tok)) return false;
    if (!nfr_is_int(tok)) RT_ERROR(RT_BAD_NUMBER);
    const char *first = tok.data() + (tok[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, tok.data() + tok.size(), value);
    if (res.ec == std::errc::result_out_of_range) value = tok[0] == '-' ? INT32_MIN : INT32_MAX;
    return true;
}

std::string NFR_REST_OF_LINE(TXT_FILE &f) {
    std::string line;
    int c = nfr_get(f);
    for (; c != EOF && c != '\n' && c != '\r'; c = nfr_get(f)) line.push_back(static_cast<char>(c));
    nfr_line_end(f, c);
    return line;
}

// ---- the cutter list

void FREZA_WRITE(TXT_FILE &f) {
    int m = nfr_maxnum(), count = 0;
    for (int i = 1; i <= m; ++i) count += FREZA_TAB.cutter[i].defined ? 1 : 0;
    TXT_WRITELN(f, NUM_INT(count, 0));
    TXT_WRITELN(f, std::string(T866(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название")));
    for (int i = 1; i <= m; ++i)
        if (FREZA_TAB.cutter[i].defined) TXT_WRITELN(f, nfr_cutter_line(i, FREZA_TAB.cutter[i]));
}

void FREZA_READ(TXT_FILE &f) {
    FREZA_TAB.maxnum = 0;
    int32_t n;
    if (!NFR_READ_INT(f, n)) return;
    nfr_skip_line(f);
    nfr_skip_line(f);  // the heading
    for (int i = 1; i <= FREZA_MAX; ++i) FREZA_TAB.cutter[i].defined = false;
    for (int32_t k = 0; k < n; ++k)
        if (!nfr_read_cutter(f)) return;
}

// ---- the blank and clamps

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

void ZAG_READ(TXT_FILE &f) {
    float v[6];
    if (!nfr_read_six(f, v)) return;
    ZAG_BOX = ZAG_BOX_T{v[0], v[1], v[2], v[3], v[4], v[5]};
    int32_t n;
    if (!NFR_READ_INT(f, n)) return;
    NFR_REST_OF_LINE(f);
    PRIZH_TAB.count = 0;
    // Clamps beyond the table's 16 are read past, so that what follows them stays in step.
    for (int32_t k = 1; k <= n; ++k) {
        if (!nfr_read_six(f, v)) return;
        if (k > PRIZH_MAX) continue;
        PRIZH_TAB.clamp[k] = PRIZH_REC{v[0], v[1], v[2], v[3], v[4], v[5]};
        PRIZH_TAB.count = static_cast<int16_t>(k);
    }
}

// ---- the file

void NFR_READ_STARTUP() {
    std::error_code ec;
    NFR_STATE.start_dir = std::filesystem::current_path(ec).string();
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, NFR_NAME)) return;  // no settings yet: the defaults stay
    FREZA_READ(f);
    ZAG_READ(f);
    TXT_CLOSE(f);
}

void NFR_WRITE_EXIT() {
    // The dialog may have walked elsewhere; the settings belong where they were read.
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    bool moved = false;
    if (!NFR_STATE.start_dir.empty() && std::filesystem::path(NFR_STATE.start_dir) != here) {
        std::filesystem::current_path(NFR_STATE.start_dir, ec);
        if (ec) RT_ERROR(RT_PATH_NOT_FOUND);
        moved = true;
    }
    TXT_FILE f;
    errno = 0;
    // Written beside the old file and put in its place only when complete: a full disk
    // leaves the previous settings as they were.
    if (!TXT_OPEN_REPLACE(f, NFR_NAME)) RT_ERROR(nfr_create_error(errno));
    FREZA_WRITE(f);
    ZAG_WRITE(f);
    TXT_CLOSE(f);
    if (moved) std::filesystem::current_path(here, ec);
}
