// Frame store: the toolpath as 16-byte records in the temporary file KDR.TMP.
// Records go through one cached window of the file so that walking or loading
// a toolpath costs a system call per window, not per frame; the file's layout
// is unchanged and KDR_FLUSH makes it complete on disk.
#include "shell/kdr.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/rawio.h"
#include "shell/rterr.h"

int32_t KDR_COUNT = 0;

namespace {

const int64_t KDR_WINDOW = 65536;  // records per cached window (1 MiB)

struct KDR_CACHE {
    int fd = -1;
    std::string path;
    int64_t file_records = 0;   // records the file holds, counting unflushed ones
    int64_t win_first = -1;     // first record of the cached window, -1 for none
    int64_t win_dirty_end = 0;  // one past the last dirty record of the window
    int64_t win_dirty_first = 0;
    KDR_REC win[KDR_WINDOW];
};

KDR_CACHE kdr;  // static storage: the window is too large for the stack

void kdr_flush_window() {
    if (kdr.win_first < 0 || kdr.win_dirty_end <= kdr.win_dirty_first) return;
    size_t bytes = static_cast<size_t>(kdr.win_dirty_end - kdr.win_dirty_first) * sizeof(KDR_REC);
    const KDR_REC *src = &kdr.win[kdr.win_dirty_first - kdr.win_first];
    if (!RAW_WRITE_AT(kdr.fd, src, bytes, static_cast<off_t>(kdr.win_dirty_first) * 16)) RT_ERROR(RT_DISK_WRITE);
    kdr.win_dirty_first = kdr.win_dirty_end = 0;
}

// Makes the window that holds record n current.
void kdr_window(int64_t n) {
    int64_t first = n - n % KDR_WINDOW;
    if (first == kdr.win_first) return;
    kdr_flush_window();
    int64_t have = kdr.file_records - first;
    if (have > KDR_WINDOW) have = KDR_WINDOW;
    if (have < 0) have = 0;
    // Records the file does not hold yet read back as zeros, as a sparse file's gap would.
    std::memset(&kdr.win[have], 0, static_cast<size_t>(KDR_WINDOW - have) * sizeof(KDR_REC));
    size_t bytes = static_cast<size_t>(have) * sizeof(KDR_REC);
    if (have > 0 && !RAW_READ_AT(kdr.fd, kdr.win, bytes, static_cast<off_t>(first) * 16)) RT_ERROR(RT_DISK_READ);
    kdr.win_first = first;
}

int16_t kdr_feed(float feed) {
    if (std::isnan(feed)) return 0;
    if (feed >= 32767.0f) return 32767;
    if (feed <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::nearbyint(feed));  // default rounding: ties to even
}

// Opens and locks the file, emptying it only once it is ours: a second copy of the
// program in the same directory must not wipe the first one's toolpath.
}  // namespace

void KDR_INIT() {
    if (kdr.fd >= 0) ::close(kdr.fd);
    kdr.fd = -1;
    // A read-only current directory, or one whose KDR.TMP another copy of the program
    // holds, still gets a frame store: in the temporary directory.
    kdr.fd = RAW_CREATE_PRIVATE("KDR.TMP", kdr.path);
    if (kdr.fd < 0) RT_ERROR(RT_ACCESS_DENIED);
    kdr.file_records = 0;
    kdr.win_first = -1;
    kdr.win_dirty_first = kdr.win_dirty_end = 0;
    KDR_COUNT = 0;
    KDR_PUT(0, 0, 0, 0, 0, 0, 0);
    KDR_FLUSH();
}

void KDR_PUT(int32_t n, float x, float y, float z, float feed, int kind, int tool) {
    if (kdr.fd < 0) RT_ERROR(RT_FILE_NOT_OPEN);
    if (n < 0) RT_ERROR(RT_DISK_WRITE);
    kdr_window(n);
    KDR_REC &r = kdr.win[n - kdr.win_first];
    r.x = x;
    r.y = y;
    r.z = z;
    r.feed = kdr_feed(feed);
    r.tool = static_cast<uint8_t>(tool & 0xFF);
    r.kind = static_cast<uint8_t>(kind & 0xFF);
    if (kdr.win_dirty_end <= kdr.win_dirty_first) {
        kdr.win_dirty_first = n;
        kdr.win_dirty_end = n + 1;
    } else {
        if (n < kdr.win_dirty_first) kdr.win_dirty_first = n;
        if (n + 1 > kdr.win_dirty_end) kdr.win_dirty_end = n + 1;
    }
    // Records skipped over read back as zeros, as the gap of a sparse file would.
    if (n + 1 > kdr.file_records) kdr.file_records = n + 1;
}

void KDR_GET(int32_t n, float &x, float &y, float &z, float &feed, int &kind, int &tool) {
    if (static_cast<uint64_t>(n - kdr.win_first) >= static_cast<uint64_t>(KDR_WINDOW) || kdr.win_first < 0) {
        if (kdr.fd < 0) RT_ERROR(RT_FILE_NOT_OPEN);
        if (n < 0 || n >= kdr.file_records) RT_ERROR(RT_DISK_READ);
        kdr_window(n);
    } else if (n >= kdr.file_records) {
        RT_ERROR(RT_DISK_READ);
    }
    const KDR_REC &r = kdr.win[n - kdr.win_first];
    x = r.x;
    y = r.y;
    z = r.z;
    feed = static_cast<float>(r.feed);
    kind = r.kind;
    tool = r.tool;
}

bool KDR_LAST(float pos[3], int &tool) {
    if (KDR_COUNT < 1) return false;
    float feed;
    int kind;
    KDR_GET(KDR_COUNT, pos[0], pos[1], pos[2], feed, kind, tool);
    return true;
}

void KDR_TOTALS(float &length, float &time) {
    length = 0;
    time = 0;
    if (KDR_COUNT < 1) return;
    float xp, yp, zp, f;
    int kind, tool;
    KDR_GET(1, xp, yp, zp, f, kind, tool);
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        float x, y, z;
        KDR_GET(n, x, y, z, f, kind, tool);
        float d2 = (x - xp) * (x - xp) + (y - yp) * (y - yp) + (z - zp) * (z - zp);
        float d = d2 > 0 ? std::sqrt(d2) : 0.0f;
        if (f > 0) time += d / f;
        length += d;
        xp = x;
        yp = y;
        zp = z;
    }
}

void KDR_FLUSH() {
    if (kdr.fd >= 0) kdr_flush_window();
}

void KDR_DONE() {
    if (kdr.fd < 0) return;
    ::close(kdr.fd);
    kdr.fd = -1;
    kdr.win_first = -1;
    ::unlink(kdr.path.c_str());
}

const std::string &KDR_PATH() { return kdr.path; }
