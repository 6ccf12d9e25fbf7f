// Animations of the 16-colour screen: an animated GIF (giflib) or an animated PNG (chunks
// written with zlib, as Debian's libpng has no APNG), picture by picture.
#include "platform/anim.h"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// ---- the part of a picture that changed

struct ANIM_RECT {
    int x = 0, y = 0, w = 0, h = 0;
};

// The rectangle around every pixel that differs from the previous picture (the whole
// picture for the first); one pixel when nothing changed, as a picture needs some area.
ANIM_RECT anim_changed(const ANIM_T &a, const uint8_t *pix) {
    if (a.last.empty()) return ANIM_RECT{0, 0, a.width, a.height};
    int x1 = a.width, y1 = a.height, x2 = -1, y2 = -1;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t *p = pix + static_cast<size_t>(y) * a.width, *q = a.last.data() + static_cast<size_t>(y) * a.width;
        if (std::memcmp(p, q, static_cast<size_t>(a.width)) == 0) continue;
        int l = 0, r = a.width - 1;
        while (p[l] == q[l]) ++l;
        while (p[r] == q[r]) --r;
        x1 = std::min(x1, l), x2 = std::max(x2, r);
        y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
    if (x2 < 0) return ANIM_RECT{0, 0, 1, 1};
    return ANIM_RECT{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

// ---- GIF

GifFileType *gif_of(ANIM_T &a) { return static_cast<GifFileType *>(a.gif); }

// giflib's output: into the file record, so that the file is written as every output is.
int gif_put(GifFileType *g, const GifByteType *data, int bytes) {
    TXT_FILE &f = *static_cast<TXT_FILE *>(g->UserData);
    TXT_WRITE_BYTES(f, data, static_cast<size_t>(bytes));
    return f.error ? 0 : bytes;
}

bool gif_open(ANIM_T &a, const uint8_t rgb[16][3]) {
    int err = 0;
    GifFileType *g = EGifOpen(&a.file, gif_put, &err);
    if (!g) return false;
    a.gif = g;
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = GifColorType{rgb[i][0], rgb[i][1], rgb[i][2]};
    ColorMapObject *map = GifMakeMapObject(16, colours);
    EGifSetGifVersion(g, true);
    bool ok = map && EGifPutScreenDesc(g, a.width, a.height, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // NETSCAPE2.0: play the pictures again and again.
    static const GifByteType app[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(g, sizeof app, app) == GIF_OK && EGifPutExtensionBlock(g, sizeof loop, loop) == GIF_OK &&
         EGifPutExtensionTrailer(g) == GIF_OK;
    return ok;
}

bool gif_add(ANIM_T &a, const uint8_t *pix, const ANIM_RECT &r) {
    GifFileType *g = gif_of(a);
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;  // each picture lies over the one before
    gcb.DelayTime = a.delay_cs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) != GIF_OK) return false;
    if (EGifPutImageDesc(g, r.x, r.y, r.w, r.h, false, nullptr) != GIF_OK) return false;
    std::vector<GifPixelType> row(static_cast<size_t>(r.w));
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::memcpy(row.data(), pix + static_cast<size_t>(y) * a.width + r.x, row.size());
        if (EGifPutLine(g, row.data(), r.w) != GIF_OK) return false;
    }
    return true;
}

bool gif_close(ANIM_T &a) {
    int err = 0;
    bool ok = EGifCloseFile(gif_of(a), &err) == GIF_OK;
    a.gif = nullptr;
    return ok;
}

// ---- APNG

void put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

bool png_chunk(ANIM_T &a, const char type[5], const std::vector<uint8_t> &data) {
    std::vector<uint8_t> head;
    put32(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    std::vector<uint8_t> tail;
    put32(tail, static_cast<uint32_t>(crc));
    TXT_WRITE_BYTES(a.file, head.data(), head.size());
    TXT_WRITE_BYTES(a.file, data.data(), data.size());
    TXT_WRITE_BYTES(a.file, tail.data(), tail.size());
    return !a.file.error;
}

bool apng_open(ANIM_T &a, const uint8_t rgb[16][3]) {
    static const uint8_t sig[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    TXT_WRITE_BYTES(a.file, sig, 8);
    bool ok = !a.file.error;
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(a.width));
    put32(ihdr, static_cast<uint32_t>(a.height));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits per index, palette, deflate, no filter set, no interlace
    std::vector<uint8_t> plte(&rgb[0][0], &rgb[0][0] + 48);
    std::vector<uint8_t> actl;
    put32(actl, static_cast<uint32_t>(a.pictures));
    put32(actl, 0);  // played again and again
    return ok && png_chunk(a, "IHDR", ihdr) && png_chunk(a, "acTL", actl) && png_chunk(a, "PLTE", plte);
}

// The rows of the rectangle, each after its filter byte 0, deflated.
bool apng_deflate(const ANIM_T &a, const uint8_t *pix, const ANIM_RECT &r, std::vector<uint8_t> &out) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(r.w + 1) * r.h);
    for (int y = r.y; y < r.y + r.h; ++y) {
        raw.push_back(0);
        const uint8_t *p = pix + static_cast<size_t>(y) * a.width + r.x;
        raw.insert(raw.end(), p, p + r.w);
    }
    uLongf len = compressBound(static_cast<uLong>(raw.size()));
    out.resize(len);
    if (compress2(out.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    out.resize(len);
    return true;
}

bool apng_add(ANIM_T &a, const uint8_t *pix, const ANIM_RECT &r) {
    std::vector<uint8_t> fctl;
    put32(fctl, a.sequence++);
    put32(fctl, static_cast<uint32_t>(r.w));
    put32(fctl, static_cast<uint32_t>(r.h));
    put32(fctl, static_cast<uint32_t>(r.x));
    put32(fctl, static_cast<uint32_t>(r.y));
    put16(fctl, 1);
    put16(fctl, static_cast<uint16_t>(a.fps));
    fctl.push_back(0);  // dispose: none, the next picture lies over this one
    fctl.push_back(0);  // blend: source, the rectangle replaces what was there
    std::vector<uint8_t> z;
    if (!png_chunk(a, "fcTL", fctl) || !apng_deflate(a, pix, r, z)) return false;
    if (a.added == 0) return png_chunk(a, "IDAT", z);  // the first picture is the plain PNG's image too
    std::vector<uint8_t> fdat;
    put32(fdat, a.sequence++);
    fdat.insert(fdat.end(), z.begin(), z.end());
    return png_chunk(a, "fdAT", fdat);
}

bool apng_close(ANIM_T &a) { return png_chunk(a, "IEND", {}); }

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

int ANIM_KIND_OF(const std::string &path) {
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : lower(path.substr(dot));
    if (ext == ".gif") return ANIM_GIF;
    if (ext == ".png") return ANIM_APNG;
    return -1;
}

bool ANIM_OPEN(ANIM_T &a, const std::string &path, int kind, int width, int height, const uint8_t rgb[16][3],
               int pictures, int fps) {
    a = ANIM_T{};
    a.kind = kind;
    a.width = width;
    a.height = height;
    a.pictures = pictures;
    a.fps = std::clamp(fps, 1, 100);
    a.delay_cs = std::max(1, static_cast<int>(100.0 / a.fps + 0.5));
    a.path = path;
    a.ok = TXT_OPEN_REPLACE_OS(a.file, path) && (kind == ANIM_GIF ? gif_open(a, rgb) : apng_open(a, rgb));
    return a.ok;
}

bool ANIM_ADD(ANIM_T &a, const uint8_t *pix) {
    if (!a.ok || a.added >= a.pictures) return a.ok = false;
    ANIM_RECT r = anim_changed(a, pix);
    a.ok = a.kind == ANIM_GIF ? gif_add(a, pix, r) : apng_add(a, pix, r);
    a.last.assign(pix, pix + static_cast<size_t>(a.width) * a.height);
    ++a.added;
    return a.ok;
}

bool ANIM_CLOSE(ANIM_T &a) {
    bool ok = a.ok && a.added == a.pictures;
    if (a.gif) ok = gif_close(a) && ok;
    else if (a.file.fp && a.kind == ANIM_APNG) ok = apng_close(a) && ok;
    if (!ok) TXT_ABANDON(a.file);
    ok = ok && TXT_COMMIT(a.file);
    a.last.clear();
    return ok;
}
