// Design models out of STL files: binary and ASCII read into one triangle table, bounded
// against hostile files (sizes checked against the file, lines and counts limited).
#include "sim/stlread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/dosfs.h"
#include "base/sysio.h"

namespace {

constexpr size_t STL_HEADER = 84;  // 80 bytes of text, then the 32-bit facet count
constexpr size_t STL_RECORD = 50;  // normal, three corners (12 singles), 16-bit attribute
constexpr size_t STL_CHUNK = 1 << 16;

// Bytes from a file or from memory, read forward through one buffer.
struct STL_SOURCE {
    std::FILE *fp = nullptr;
    const uint8_t *mem = nullptr;
    size_t size = 0;  // bytes in all
    size_t pos = 0;   // next byte of the file or the memory
    std::vector<uint8_t> buf;
    size_t at = 0, end = 0;  // unread part of buf
    bool failed = false;     // a read error (not the end)
};

bool src_fill(STL_SOURCE &s) {
    s.at = s.end = 0;
    if (s.mem) {
        size_t n = std::min(STL_CHUNK, s.size - std::min(s.size, s.pos));
        s.buf.assign(s.mem + s.pos, s.mem + s.pos + n);
        s.pos += n;
        s.end = n;
        return n > 0;
    }
    s.buf.resize(STL_CHUNK);
    size_t n = std::fread(s.buf.data(), 1, STL_CHUNK, s.fp);
    if (n == 0 && std::ferror(s.fp)) s.failed = true;
    s.pos += n;
    s.end = n;
    return n > 0;
}

// Copies exactly n bytes; false at the end (or an error) before them.
bool src_read(STL_SOURCE &s, uint8_t *out, size_t n) {
    while (n > 0) {
        if (s.at == s.end && !src_fill(s)) return false;
        size_t k = std::min(n, s.end - s.at);
        std::memcpy(out, s.buf.data() + s.at, k);
        s.at += k;
        out += k;
        n -= k;
    }
    return true;
}

// Next byte, or -1 at the end.
int src_get(STL_SOURCE &s) {
    if (s.at == s.end && !src_fill(s)) return -1;
    return s.buf[s.at++];
}

float le_float(const uint8_t *p) {
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Keeps a facet whose corners are all finite numbers.
void add_facet(STL_MODEL_T &m, const float c[9]) {
    for (int k = 0; k < 9; ++k)
        if (!std::isfinite(c[k])) {
            ++m.non_finite;
            return;
        }
    STL_TRI t;
    std::memcpy(t.v, c, sizeof t.v);
    for (int a = 0; a < 3; ++a)
        for (int p = 0; p < 3; ++p) {
            bool first = m.tri.empty() && p == 0;
            m.lo[a] = first ? t.v[p][a] : std::min(m.lo[a], t.v[p][a]);
            m.hi[a] = first ? t.v[p][a] : std::max(m.hi[a], t.v[p][a]);
        }
    m.tri.push_back(t);
}

std::string too_many(const std::string &name) {
    return name + ": more than " + std::to_string(STL_MAX_TRIANGLES) + " facets; this model is refused";
}

bool read_binary(STL_SOURCE &s, const uint8_t header[STL_HEADER], const std::string &name, STL_MODEL_T &m,
                 std::string &error) {
    uint32_t count = static_cast<uint32_t>(header[80]) | static_cast<uint32_t>(header[81]) << 8 |
                     static_cast<uint32_t>(header[82]) << 16 | static_cast<uint32_t>(header[83]) << 24;
    int64_t held = static_cast<int64_t>((s.size - STL_HEADER) / STL_RECORD);
    // The header's count is believed only as far as the file holds records; a count of 0
    // with records present is an exporter that never filled it in.
    int64_t facets = count == 0 ? held : std::min<int64_t>(count, held);
    if (count > held) m.truncated = static_cast<int64_t>(count) - held;
    if (facets > STL_MAX_TRIANGLES) {
        error = too_many(name);
        return false;
    }
    m.tri.reserve(static_cast<size_t>(facets));
    uint8_t rec[STL_RECORD];
    for (int64_t k = 0; k < facets; ++k) {
        if (!src_read(s, rec, STL_RECORD)) {
            error = name + ": cannot read facet " + std::to_string(k + 1);
            return false;
        }
        float c[9];
        for (int q = 0; q < 9; ++q) c[q] = le_float(rec + 12 + 4 * q);
        add_facet(m, c);
    }
    return true;
}

// ---- ASCII

struct STL_LEXER {
    STL_SOURCE *src;
    int64_t line = 1;
    int ahead = -2;  // a byte read and put back, -2 for none
};

int lex_get(STL_LEXER &x) {
    if (x.ahead != -2) {
        int c = x.ahead;
        x.ahead = -2;
        if (c == '\n') ++x.line;
        return c;
    }
    int c = src_get(*x.src);
    if (c == '\n') ++x.line;
    return c;
}

// Next token; false at the end. A token longer than STL_MAX_TOKEN sets too_long.
bool lex_token(STL_LEXER &x, std::string &tok, bool &too_long) {
    tok.clear();
    too_long = false;
    int c;
    do c = lex_get(x);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0);
    if (c < 0) return false;
    while (c >= 0 && !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0)) {
        if (tok.size() < STL_MAX_TOKEN) tok.push_back(static_cast<char>(c));
        else too_long = true;
        c = lex_get(x);
    }
    if (c == '\n') --x.line, x.ahead = c;  // counted again when read
    return true;
}

void lex_skip_line(STL_LEXER &x) {
    int c;
    do c = lex_get(x);
    while (c >= 0 && c != '\n');
}

bool lower_is(const std::string &tok, const char *word) {
    size_t n = std::strlen(word);
    if (tok.size() != n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(tok[k])) != word[k]) return false;
    return true;
}

// A number token as C reads it (exponents allowed); huge values become infinite.
bool lex_number(const std::string &tok, float &v) {
    if (tok.empty()) return false;
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(tok.c_str(), &end);
    if (end != tok.c_str() + tok.size()) return false;
    v = static_cast<float>(d);
    return true;
}

struct STL_ASCII {
    STL_LEXER lex;
    std::string name, tok;
    std::vector<float> loop;  // corners of the open loop, three singles each
    bool in_loop = false;
};

bool ascii_fail(STL_ASCII &a, std::string &error, const std::string &what) {
    error = a.name + " line " + std::to_string(a.lex.line) + ": " + what;
    return false;
}

bool ascii_numbers(STL_ASCII &a, int n, float *out, const char *after, std::string &error) {
    bool too_long;
    for (int k = 0; k < n; ++k)
        if (!lex_token(a.lex, a.tok, too_long) || too_long || !lex_number(a.tok, out[k]))
            return ascii_fail(a, error, std::string("\"") + after + "\" wants " + std::to_string(n) + " numbers");
    return true;
}

// The loop's polygon as a fan of triangles from its first corner.
bool ascii_end_loop(STL_ASCII &a, STL_MODEL_T &m, std::string &error) {
    size_t corners = a.loop.size() / 3;
    if (corners < 3) return ascii_fail(a, error, "a loop with fewer than three vertices");
    for (size_t k = 1; k + 1 < corners; ++k) {
        if (static_cast<int64_t>(m.tri.size()) >= STL_MAX_TRIANGLES) {
            error = too_many(a.name);
            return false;
        }
        float c[9];
        std::memcpy(c, &a.loop[0], 3 * sizeof(float));
        std::memcpy(c + 3, &a.loop[3 * k], 3 * sizeof(float));
        std::memcpy(c + 6, &a.loop[3 * k + 3], 3 * sizeof(float));
        add_facet(m, c);
    }
    a.loop.clear();
    a.in_loop = false;
    return true;
}

bool read_ascii(STL_SOURCE &s, const std::string &name, STL_MODEL_T &m, std::string &error) {
    STL_ASCII a;
    a.lex.src = &s;
    a.name = name;
    m.ascii = true;
    bool too_long;
    bool in_facet = false;
    while (lex_token(a.lex, a.tok, too_long)) {
        if (too_long) return ascii_fail(a, error, "a word longer than " + std::to_string(STL_MAX_TOKEN) + " characters");
        const std::string &t = a.tok;
        float v[3];
        if (lower_is(t, "solid") || lower_is(t, "endsolid")) {
            if (in_facet) return ascii_fail(a, error, "\"" + t + "\" inside a facet");
            if (a.lex.ahead != '\n') lex_skip_line(a.lex);  // the solid's name
        } else if (lower_is(t, "facet")) {
            if (in_facet) return ascii_fail(a, error, "\"facet\" inside a facet");
            in_facet = true;
        } else if (lower_is(t, "normal")) {
            if (!in_facet || a.in_loop) return ascii_fail(a, error, "\"normal\" outside a facet's head");
            if (!ascii_numbers(a, 3, v, "normal", error)) return false;
        } else if (lower_is(t, "outer")) {
            if (!in_facet || a.in_loop || !lex_token(a.lex, a.tok, too_long) || !lower_is(a.tok, "loop"))
                return ascii_fail(a, error, "\"outer\" not followed by \"loop\" in a facet");
            a.in_loop = true;
        } else if (lower_is(t, "vertex")) {
            if (!a.in_loop) return ascii_fail(a, error, "\"vertex\" outside a loop");
            if (static_cast<int>(a.loop.size() / 3) >= STL_MAX_LOOP)
                return ascii_fail(a, error, "a loop of more than " + std::to_string(STL_MAX_LOOP) + " vertices");
            if (!ascii_numbers(a, 3, v, "vertex", error)) return false;
            a.loop.insert(a.loop.end(), v, v + 3);
        } else if (lower_is(t, "endloop")) {
            if (!a.in_loop) return ascii_fail(a, error, "\"endloop\" without \"outer loop\"");
            if (!ascii_end_loop(a, m, error)) return false;
        } else if (lower_is(t, "endfacet")) {
            if (!in_facet || a.in_loop) return ascii_fail(a, error, "\"endfacet\" outside a facet or inside its loop");
            in_facet = false;
        } else {
            std::string shown = t.size() > 40 ? t.substr(0, 40) + "..." : t;
            for (char &c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
            return ascii_fail(a, error, "unexpected \"" + shown + "\"");
        }
    }
    if (s.failed) {
        error = name + ": read error";
        return false;
    }
    if (in_facet) return ascii_fail(a, error, "the file ends inside a facet");
    return true;
}

// ASCII files begin with "solid" after blanks; binary ones may too, but then the file's
// size is exactly what their count says.
bool starts_solid(const uint8_t *p, size_t n) {
    size_t k = 0;
    while (k < n && (p[k] == ' ' || p[k] == '\t' || p[k] == '\r' || p[k] == '\n')) ++k;
    static const char word[] = "solid";
    for (size_t q = 0; q < 5; ++q)
        if (k + q >= n || std::tolower(p[k + q]) != word[q]) return false;
    return true;
}

bool read_source(STL_SOURCE &s, const std::string &name, STL_MODEL_T &m, std::string &error) {
    m = STL_MODEL_T{};
    uint8_t header[STL_HEADER] = {};
    size_t got = std::min(s.size, STL_HEADER);
    if (!src_read(s, header, got)) {
        error = name + ": read error";
        return false;
    }
    uint32_t count = static_cast<uint32_t>(header[80]) | static_cast<uint32_t>(header[81]) << 8 |
                     static_cast<uint32_t>(header[82]) << 16 | static_cast<uint32_t>(header[83]) << 24;
    bool exact_binary = got == STL_HEADER && STL_HEADER + STL_RECORD * static_cast<uint64_t>(count) == s.size;
    if (!exact_binary && starts_solid(header, got)) {
        // Read again from the start as text.
        if (s.fp) std::rewind(s.fp);
        s.pos = 0;
        s.at = s.end = 0;
        return read_ascii(s, name, m, error);
    }
    if (got < STL_HEADER) {
        error = name + ": too short for an STL file (" + std::to_string(s.size) + " bytes)";
        return false;
    }
    return read_binary(s, header, name, m, error);
}

}  // namespace

bool STL_READ(const std::string &path, STL_MODEL_T &m, std::string &error) {
    STL_SOURCE s;
    s.fp = IO_FOPEN(DOS_RESOLVE(path), "rb");  // PART.STL finds part.stl, as the readers do
    if (!s.fp) {
        error = "cannot open " + path;
        return false;
    }
    bool ok = std::fseek(s.fp, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(s.fp) : -1;
    ok = ok && size >= 0 && std::fseek(s.fp, 0, SEEK_SET) == 0;
    if (!ok) {
        std::fclose(s.fp);
        error = path + ": cannot be read (not a regular file)";
        return false;
    }
    s.size = static_cast<size_t>(size);
    ok = read_source(s, path, m, error);
    std::fclose(s.fp);
    if (!ok) m.tri.clear();
    return ok;
}

bool STL_READ_BYTES(const uint8_t *data, size_t size, const std::string &name, STL_MODEL_T &m, std::string &error) {
    STL_SOURCE s;
    static const uint8_t none = 0;
    s.mem = data ? data : &none;
    s.size = data ? size : 0;
    bool ok = read_source(s, name, m, error);
    if (!ok) m.tri.clear();
    return ok;
}

void STL_SHIFT(STL_MODEL_T &m, float dx, float dy, float dz) {
    const float d[3] = {dx, dy, dz};
    for (STL_TRI &t : m.tri)
        for (auto &p : t.v)
            for (int a = 0; a < 3; ++a) p[a] += d[a];
    if (m.tri.empty()) return;
    for (int a = 0; a < 3; ++a) m.lo[a] += d[a], m.hi[a] += d[a];
}
