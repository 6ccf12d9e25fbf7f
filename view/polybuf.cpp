// Polyline buffer: every picture's lines are collected here and flushed, either
// drawn through the projection or measured for the picture's extents.
//
// Points beyond the 1400 in memory live in BUF.TMP, a file of 4-byte singles in
// which point n holds records 3(n - 1400) + 1 .. + 3. The record number is kept
// in 64 bits, so a run of any length fits (the 16-bit numbering of old stopped
// at point 12322). The file is reached through one cached window of points, so
// a long run costs a system call per window rather than three per point.
#include "view/polybuf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "base/dosfs.h"
#include "base/rawio.h"
#include "base/cp866.h"
#include "base/rterr.h"
#include "base/sysio.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/view.h"

POLY_BUF_T POLY_BUF;
int16_t DRAW_MODE = 0;
BUF_EXTENTS_T BUF_EXTENTS = {0, 0, 0, 0, false};
void (*BUF_FLUSH_HOOK)() = BUF_DRAW;

namespace {

constexpr int64_t BUF_WIN = 16384;  // points per cached window of BUF.TMP

struct BUF_FILE {
    int fd = -1;
    std::string path;
    int64_t held = BUF_MEM_POINTS;  // highest point the file holds, cached ones included
    int64_t win_first = -1;         // first point of the cached window, -1 for none
    int64_t dirty_first = 0;        // points dirty_first .. dirty_end - 1 are still to be written
    int64_t dirty_end = 0;
    float win[BUF_WIN][3];
};

BUF_FILE bf;  // static storage: the window is too large for the stack

// Byte offset of point n's x record.
int64_t buf_offset(int64_t n) { return 4 * (3 * (n - BUF_MEM_POINTS) + 1); }

int buf_open_error(int err) {
    if (err == ENOENT || err == ENOTDIR) return RT_PATH_NOT_FOUND;
    if (err == ENOSPC || err == EIO || err == EDQUOT) return RT_DISK_WRITE;
    return RT_ACCESS_DENIED;
}

// Creates BUF.TMP with the message of old; the producer's colour survives the message.
void buf_create() {
    int colour = DEV_GETCOLOR();
    SOOBSH(0, T866("BUF_PUT-Открытие файла"));
    DEV_DELAY(500);
    DEV_COLOR(colour);
    // Like the frame store: here when possible, else in the temporary directory.
    std::string note;
    bf.fd = RAW_CREATE_PRIVATE("BUF.TMP", bf.path, note);
    if (!note.empty()) {
        int err = errno;
        std::fprintf(stderr, "%s\n", note.c_str());
        SOOBSH(0, bf.fd < 0 ? T866("BUF.TMP: нет каталога для файла") : T866("BUF.TMP чужой: файл во временном каталоге"));
        DEV_DELAY(500);
        DEV_COLOR(colour);
        errno = err;
    }
    if (bf.fd < 0) RT_ERROR(buf_open_error(errno));
    RT_TEMP_PRIVATE(bf.path);
    bf.held = BUF_MEM_POINTS;
    bf.win_first = -1;
    bf.dirty_first = bf.dirty_end = 0;
}

void buf_write_back() {
    if (bf.fd < 0 || bf.dirty_end <= bf.dirty_first) return;
    size_t bytes = static_cast<size_t>(bf.dirty_end - bf.dirty_first) * 12;
    off_t at = static_cast<off_t>(buf_offset(bf.dirty_first));
    if (!RAW_WRITE_AT(bf.fd, bf.win[bf.dirty_first - bf.win_first], bytes, at)) RT_ERROR(RT_DISK_WRITE);
    bf.dirty_first = bf.dirty_end = 0;
}

// Makes the window holding point n (> 1400) current.
void buf_window(int64_t n) {
    int64_t first = BUF_MEM_POINTS + 1 + (n - BUF_MEM_POINTS - 1) / BUF_WIN * BUF_WIN;
    if (first == bf.win_first) return;
    buf_write_back();
    int64_t have = bf.held - first + 1;
    if (have > BUF_WIN) have = BUF_WIN;
    if (have < 0) have = 0;
    std::memset(bf.win[have], 0, static_cast<size_t>(BUF_WIN - have) * 12);
    size_t bytes = static_cast<size_t>(have) * 12;
    if (bytes > 0 && !RAW_READ_AT(bf.fd, bf.win, bytes, static_cast<off_t>(buf_offset(first)))) RT_ERROR(RT_DISK_READ);
    bf.win_first = first;
}

void buf_point(int32_t n, float &x, float &y, float &z) {
    if (n >= 0 && n <= BUF_MEM_POINTS) {
        x = POLY_BUF.x[n];
        y = POLY_BUF.y[n];
        z = POLY_BUF.z[n];
        return;
    }
    BUF_GET(n, x, y, z);
}

// Last point of polyline i, never beyond the points the buffer holds.
int32_t buf_last(int i) {
    int32_t b = POLY_BUF.start[i + 1] - 1;
    return b > POLY_BUF.n ? POLY_BUF.n : b;
}

// The last point a run in memory drew, with the view it was projected by: the toolpath's
// runs start where the run before ended, and that point need not be projected again.
struct BUF_LAST_POINT {
    bool valid = false;
    float xyz[3];
    int16_t sx, sy, sz;
    VIEW_STATE_T view;
};
BUF_LAST_POINT buf_last_point;

// Points a .. b (a < b) of memory as one polyline, projected a batch at a time.
void buf_draw_run(int32_t a, int32_t b) {
    constexpr int BATCH = 256;
    int16_t sx[BATCH], sy[BATCH], sz[BATCH];
    BUF_LAST_POINT &m = buf_last_point;
    const float first[3] = {POLY_BUF.x[a], POLY_BUF.y[a], POLY_BUF.z[a]};
    if (m.valid && std::memcmp(m.xyz, first, sizeof first) == 0 && std::memcmp(&m.view, &VIEW_STATE, sizeof m.view) == 0) {
        DEV_MOVETO3(m.sx, m.sy, m.sz);
    } else {
        WID_EKR3_RUN(1, first, first + 1, first + 2, sx, sy, sz);
        DEV_MOVETO3(sx[0], sy[0], sz[0]);
    }
    int n = 0;
    for (int32_t k = a + 1; k <= b; k += n) {
        n = static_cast<int>(std::min<int32_t>(BATCH, b - k + 1));
        WID_EKR3_RUN(n, &POLY_BUF.x[k], &POLY_BUF.y[k], &POLY_BUF.z[k], sx, sy, sz);
        for (int j = 0; j < n; ++j) DEV_LINETO3(sx[j], sy[j], sz[j]);
    }
    m.valid = true;
    m.xyz[0] = POLY_BUF.x[b], m.xyz[1] = POLY_BUF.y[b], m.xyz[2] = POLY_BUF.z[b];
    m.sx = sx[n - 1], m.sy = sy[n - 1], m.sz = sz[n - 1];
    m.view = VIEW_STATE;
}

void buf_draw_lines() {
    for (int i = 1; i <= POLY_BUF.count; ++i) {
        int32_t a = POLY_BUF.start[i], b = buf_last(i);
        if (a < 1 || a > b) continue;  // a polyline without points draws nothing
        float x, y, z;
        buf_point(a, x, y, z);
        if (a == b) {
            WID_MARK(0, x, y, z);
            continue;
        }
        if (b <= BUF_MEM_POINTS) {
            buf_draw_run(a, b);
            continue;
        }
        WID_MOVE3(x, y, z);
        for (int32_t j = a + 1; j <= b; ++j) {
            buf_point(j, x, y, z);
            WID_LINE3(x, y, z);
        }
    }
    DEV_LINESTYLE(0, 0, 1);
}

void buf_measure() {
    if (POLY_BUF.count < 1 || POLY_BUF.n < 1) return;
    BUF_EXTENTS_T &e = BUF_EXTENTS;
    float x, y, z, u, v;
    if (e.first) {
        buf_point(1, x, y, z);
        WID_UV(x, y, z, u, v);
        e.umin = e.umax = u;
        e.vmin = e.vmax = v;
        e.first = false;
    }
    for (int32_t n = 1; n <= POLY_BUF.n; ++n) {
        buf_point(n, x, y, z);
        WID_UV(x, y, z, u, v);
        if (u < e.umin) e.umin = u;
        else if (u > e.umax) e.umax = u;
        if (v < e.vmin) e.vmin = v;
        else if (v > e.vmax) e.vmax = v;
    }
}

// Squared distance from p to the segment ab, all in the view plane.
double buf_seg_d2(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double apx = ax - px, apy = ay - py, bpx = bx - px, bpy = by - py;
    double l2 = dx * dx + dy * dy;
    double da = apx * apx + apy * apy, db = bpx * bpx + bpy * bpy;
    double d = da;
    if (l2 != 0) {
        double cross = dx * apy - dy * apx;
        d = cross * cross / l2;
    }
    if (dx * apx + dy * apy > 0 || dx * bpx + dy * bpy < 0) d = da < db ? da : db;
    return d;
}

}  // namespace

void BUF_INIT() {
    if (bf.fd >= 0) IO.close(bf.fd);
    bf.fd = -1;
    bf.path.clear();
    bf.held = BUF_MEM_POINTS;
    bf.win_first = -1;
    bf.dirty_first = bf.dirty_end = 0;
    POLY_BUF.n = 0;
    POLY_BUF.count = 0;
    std::memset(POLY_BUF.start, 0, sizeof POLY_BUF.start);
    DRAW_MODE = 0;
    BUF_EXTENTS = {0, 0, 0, 0, false};
    BUF_FLUSH_HOOK = BUF_DRAW;
}

void BUF_CLEAR() {
    POLY_BUF.n = 0;
    POLY_BUF.count = 0;
}

void BUF_BEGIN() {
    if (POLY_BUF.count < BUF_MAX_LINES) ++POLY_BUF.count;
    POLY_BUF.start[POLY_BUF.count] = POLY_BUF.n + 1;
    // Until BUF_END the polyline is empty, so a forgotten end draws nothing stale.
    POLY_BUF.start[POLY_BUF.count + 1] = POLY_BUF.n + 1;
}

void BUF_ADD(float x, float y, float z) {
    if (POLY_BUF.n == INT32_MAX) return;  // beyond any frame store; nothing can address it
    ++POLY_BUF.n;
    BUF_PUT(POLY_BUF.n, x, y, z);
}

void BUF_END() { POLY_BUF.start[POLY_BUF.count + 1] = POLY_BUF.n + 1; }

void BUF_FLUSH() { BUF_FLUSH_HOOK(); }

void BUF_DRAW() {
    if (DRAW_MODE == 1) buf_measure();
    else buf_draw_lines();
    BUF_SYNC();
}

void BUF_PUT(int32_t n, float x, float y, float z) {
    if (n < 0) return;
    if (n <= BUF_MEM_POINTS) {
        POLY_BUF.x[n] = x;
        POLY_BUF.y[n] = y;
        POLY_BUF.z[n] = z;
        return;
    }
    if (bf.fd < 0) buf_create();
    buf_window(n);
    float *p = bf.win[n - bf.win_first];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    if (bf.dirty_end <= bf.dirty_first) {
        bf.dirty_first = n;
        bf.dirty_end = n + 1;
    } else {
        if (n < bf.dirty_first) bf.dirty_first = n;
        if (n + 1 > bf.dirty_end) bf.dirty_end = n + 1;
    }
    if (n > bf.held) bf.held = n;
}

void BUF_GET(int32_t n, float &x, float &y, float &z) {
    x = y = z = 0;
    if (n < 0) return;
    if (n <= BUF_MEM_POINTS) {
        buf_point(n, x, y, z);
        return;
    }
    if (bf.fd < 0) {
        SOOBSH(0, T866("BUF_GET-Файл не открыт"));
        DEV_DELAY(500);
        RT_ERROR(RT_FILE_NOT_OPEN);
    }
    if (n > bf.held) RT_ERROR(RT_DISK_READ);  // past the end of the file
    buf_window(n);
    const float *p = bf.win[n - bf.win_first];
    x = p[0];
    y = p[1];
    z = p[2];
}

void BUF_GRAN(float &umin, float &vmin, float &umax, float &vmax) {
    DRAW_MODE = 1;
    BUF_EXTENTS.first = true;
    WID_RIS();
    DRAW_MODE = 0;
    umin = BUF_EXTENTS.umin;
    vmin = BUF_EXTENTS.vmin;
    umax = BUF_EXTENTS.umax;
    vmax = BUF_EXTENTS.vmax;
}

void BUF_NEAR(float u, float v, int item, int &best_item, int &best_line, int32_t &best_point,
              float &best_d2) {
    double w = WID_WIDTH();
    for (int i = 1; i <= POLY_BUF.count; ++i) {
        int32_t a = POLY_BUF.start[i], b = buf_last(i);
        if (a < 1 || a > b) continue;
        float x, y, z, pu, pv;
        buf_point(a, x, y, z);
        WID_UV(x, y, z, pu, pv);
        double d;
        int32_t point = a;
        if (a == b) {
            d = (u - pu) * static_cast<double>(u - pu) + (v - pv) * static_cast<double>(v - pv);
        } else {
            d = w * w;
            for (int32_t j = a + 1; j <= b; ++j) {
                float qu, qv;
                buf_point(j, x, y, z);
                WID_UV(x, y, z, qu, qv);
                double e = buf_seg_d2(u, v, pu, pv, qu, qv);
                if (e <= d) {
                    d = e;
                    point = j;
                }
                pu = qu;
                pv = qv;
            }
        }
        if (static_cast<float>(d) <= best_d2) {
            best_d2 = static_cast<float>(d);
            best_item = item;
            best_line = i;
            best_point = point;
        }
    }
}

void BUF_SYNC() { buf_write_back(); }

