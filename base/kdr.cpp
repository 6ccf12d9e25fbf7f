// Frame store: the toolpath as 16-byte records in the temporary file KDR.TMP.
// Records go through one cached window of the file so that walking or loading
// a toolpath costs a system call per window, not per frame; the file's layout
// is unchanged and KDR_FLUSH makes it complete on disk.
#include "base/kdr.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/rawio.h"
#include "base/rterr.h"
#include "base/sysio.h"

int32_t KDR_COUNT = 0;
uint64_t KDR_GENERATION = 0;
void (*KDR_GROW_HOOK)(int32_t n) = nullptr;
const int32_t *KDR_LINE_SOURCE = nullptr;
int KDR_FILE_SOURCE = 0;

namespace {

const int64_t KDR_WINDOW = 65536;  // records per cached window (1 MiB)

struct KDR_CACHE {
    int fd = -1;
    std::string path;
    int64_t file_records = 0;   // records the file holds, counting unflushed ones
    int64_t win_first = -1;     // first record of the cached window, -1 for none
    int64_t win_dirty_end = 0;  // one past the last dirty record of the window
    int64_t win_dirty_first = 0;
    int64_t win_valid = 0;      // records from the window's start the cache holds (all once read)
    int64_t reserved = 0;       // bytes from the file's start its disk is taken for (beyond its end too)
    KDR_REC win[KDR_WINDOW];
};

KDR_CACHE kdr;  // static storage: the window is too large for the stack

// Source lines of the frames, by frame number: 4 bytes a frame in memory, beside the file.
std::vector<int32_t> kdr_lines;

// The files of the frames as runs: frames from `first` to the next run's first came from one
// file (a program has few), a frame written again forgetting the runs from it on.
struct KDR_FILE_RUN {
    int64_t first;
    int file;
};
std::vector<KDR_FILE_RUN> kdr_files;

void kdr_note_file(int64_t first) {
    while (!kdr_files.empty() && kdr_files.back().first >= first) kdr_files.pop_back();
    if (kdr_files.empty() || kdr_files.back().file != KDR_FILE_SOURCE) kdr_files.push_back({first, KDR_FILE_SOURCE});
}

void kdr_note_lines(int64_t first, int64_t count) {
    kdr_note_file(first);
    const int64_t end = first + count;
    if (end > static_cast<int64_t>(kdr_lines.size()))
        kdr_lines.resize(static_cast<size_t>(std::max<int64_t>(end, 2 * static_cast<int64_t>(kdr_lines.size()))));
    std::fill(kdr_lines.begin() + first, kdr_lines.begin() + end, *KDR_LINE_SOURCE);
}

// A store that grows by a window at a time would have the file system find room for every
// window as it comes; the disk is taken ahead in steps of a quarter of what the file holds
// (1 MiB at least), so the growth of a large program costs the same per frame as a small
// one's, and a small program, or many runs side by side on a nearly full disk, takes no more
// than it uses. The file's size stays the records written: the room ahead lies beyond its end.
const int64_t KDR_RESERVE_MIN = int64_t{1} << 20;

void kdr_reserve(int64_t end_bytes) {
    if (end_bytes <= kdr.reserved) return;
    const int64_t step = std::max(KDR_RESERVE_MIN, kdr.reserved / 4);
    const int64_t want = std::max(end_bytes, kdr.reserved + step);
#if defined(__linux__)
    // Where the file system cannot reserve (no support, too little room for a whole step), the
    // writes go on as before and report a full disk themselves.
    if (::fallocate(kdr.fd, FALLOC_FL_KEEP_SIZE, kdr.reserved, want - kdr.reserved) != 0) {
        kdr.reserved = want;  // not asked again until the file has grown past this step
        return;
    }
#endif
    kdr.reserved = want;
}

void kdr_flush_window() {
    if (kdr.win_first < 0 || kdr.win_dirty_end <= kdr.win_dirty_first) return;
    kdr_reserve(kdr.win_dirty_end * static_cast<int64_t>(sizeof(KDR_REC)));
    size_t bytes = static_cast<size_t>(kdr.win_dirty_end - kdr.win_dirty_first) * sizeof(KDR_REC);
    const KDR_REC *src = &kdr.win[kdr.win_dirty_first - kdr.win_first];
    if (!RAW_WRITE_AT(kdr.fd, src, bytes, static_cast<off_t>(kdr.win_dirty_first) * 16)) RT_ERROR(RT_DISK_WRITE);
    kdr.win_dirty_first = kdr.win_dirty_end = 0;
}

// Reads the records of the current window that the cache does not hold yet. None of them is
// dirty: writes to a window not read in full only ever extend its leading run.
void kdr_complete_window() {
    const int64_t from = kdr.win_first + kdr.win_valid, room = KDR_WINDOW - kdr.win_valid;
    int64_t have = kdr.file_records - from;
    if (have > room) have = room;
    if (have < 0) have = 0;
    KDR_REC *dst = &kdr.win[kdr.win_valid];
    // Records the file does not hold yet read back as zeros, as a sparse file's gap would.
    std::memset(dst + have, 0, static_cast<size_t>(room - have) * sizeof(KDR_REC));
    size_t bytes = static_cast<size_t>(have) * sizeof(KDR_REC);
    if (have > 0 && !RAW_READ_AT(kdr.fd, dst, bytes, static_cast<off_t>(from) * 16)) RT_ERROR(RT_DISK_READ);
    kdr.win_valid = KDR_WINDOW;
}

// Makes the window that holds record n current, read in full.
void kdr_window(int64_t n) {
    int64_t first = n - n % KDR_WINDOW;
    if (first != kdr.win_first) {
        kdr_flush_window();
        kdr.win_first = first;
        kdr.win_valid = 0;
    }
    if (kdr.win_valid < KDR_WINDOW) kdr_complete_window();
}

// Makes the window of record n current for writing it. A window entered at its first record is
// not read: a reader appending frames is about to overwrite it from the start, and reading
// back an earlier program's frames only to replace them would cost as much as the writing.
void kdr_window_to_write(int64_t n) {
    if (n % KDR_WINDOW == 0 && n != kdr.win_first) {
        kdr_flush_window();
        kdr.win_first = n;
        kdr.win_valid = 0;
        return;
    }
    kdr_window(n);
}

// Within the clamped range, adding and taking away 1.5 * 2^23 in singles rounds to an integer
// the way nearbyint does (nearest, ties to even), without a library call for every frame.
const float KDR_ROUNDER = 12582912.0f;

int16_t kdr_feed(float feed) {
    if (std::isnan(feed)) return 0;
    if (feed >= 32767.0f) return 32767;
    if (feed <= -32768.0f) return -32768;
    return static_cast<int16_t>((feed + KDR_ROUNDER) - KDR_ROUNDER);
}

}  // namespace

namespace {

// The store fresh on the file just opened: record 0 all zero, no frames.
void kdr_start(int fd) {
    kdr.fd = fd;
    kdr.file_records = 0;
    kdr.reserved = 0;
    kdr_lines.clear();
    kdr_files.clear();
    kdr.win_first = -1;
    kdr.win_valid = 0;
    kdr.win_dirty_first = kdr.win_dirty_end = 0;
    KDR_COUNT = 0;
    ++KDR_GENERATION;
    KDR_PUT(0, 0, 0, 0, 0, 0, 0);
    KDR_FLUSH();
}

void kdr_close() {
    if (kdr.fd >= 0) IO.close(kdr.fd);
    kdr.fd = -1;
    kdr.path.clear();
}

}  // namespace

void KDR_INIT() {
    kdr_close();
    // A read-only current directory, or one whose KDR.TMP another copy of the program
    // holds, still gets a frame store: in the temporary directory.
    std::string note;
    int fd = RAW_CREATE_PRIVATE("KDR.TMP", kdr.path, note);
    // Before the screen starts: the note goes to standard error.
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    if (fd < 0) RT_ERROR(RT_ACCESS_DENIED);
    RT_TEMP_PRIVATE(kdr.path);
    kdr_start(fd);
}

bool KDR_INIT_NAMELESS(const std::string &os_dir) {
    kdr_close();
#if defined(O_TMPFILE)
    int fd = IO.open(os_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        kdr_start(fd);
        return true;
    }
#else
    (void)os_dir;
    errno = EOPNOTSUPP;
#endif
    return false;
}

void KDR_PUT(int32_t n, float x, float y, float z, float feed, int kind, int tool) {
    // A reader appends millions of frames: one that falls in the current window costs no
    // more than the stores (a closed store has no window, so it is checked on the slow way).
    if (kdr.win_first < 0 || static_cast<uint64_t>(n - kdr.win_first) >= static_cast<uint64_t>(KDR_WINDOW)) {
        if (kdr.fd < 0) RT_ERROR(RT_FILE_NOT_OPEN);
        if (n < 0) RT_ERROR(RT_DISK_WRITE);
        kdr_window_to_write(n);
        if (KDR_GROW_HOOK) KDR_GROW_HOOK(n);
    } else if (n - kdr.win_first > kdr.win_valid) {
        kdr_complete_window();  // a write that would leave a gap in the run the cache holds
    }
    ++KDR_GENERATION;
    const int64_t at = n - kdr.win_first;
    if (at == kdr.win_valid) ++kdr.win_valid;
    KDR_REC &r = kdr.win[at];
    r.x = x;
    r.y = y;
    r.z = z;
    r.feed = kdr_feed(feed);
    r.tool = static_cast<uint8_t>(tool & 0xFF);
    r.kind = static_cast<uint8_t>(kind & 0xFF);
    if (n == kdr.win_dirty_end && n > kdr.win_dirty_first) {
        kdr.win_dirty_end = n + 1;  // the usual case: appending behind the dirty records
    } else if (kdr.win_dirty_end <= kdr.win_dirty_first) {
        kdr.win_dirty_first = n;
        kdr.win_dirty_end = n + 1;
    } else {
        if (n < kdr.win_dirty_first) kdr.win_dirty_first = n;
        if (n + 1 > kdr.win_dirty_end) kdr.win_dirty_end = n + 1;
    }
    // Records skipped over read back as zeros, as the gap of a sparse file would.
    if (n + 1 > kdr.file_records) kdr.file_records = n + 1;
    if (KDR_LINE_SOURCE) kdr_note_lines(n, 1);
}

void KDR_PUT_RUN(int32_t first, int count, const float *x, const float *y, float z, float feed, int kind, int tool) {
    const int16_t stored_feed = kdr_feed(feed);
    int k = 0;
    while (k < count) {
        // The first record of every window goes the checked way and makes its window current;
        // the others of the same window only need storing.
        const int64_t n = static_cast<int64_t>(first) + k;
        KDR_PUT(static_cast<int32_t>(n), x[k], y[k], z, feed, kind, tool);
        ++k;
        const int64_t room = kdr.win_first + KDR_WINDOW - (n + 1);
        const int take = static_cast<int>(std::min<int64_t>(room, count - k));
        KDR_REC *r = &kdr.win[n + 1 - kdr.win_first];
        for (int j = 0; j < take; ++j, ++k) {
            r[j].x = x[k];
            r[j].y = y[k];
            r[j].z = z;
            r[j].feed = stored_feed;
            r[j].tool = static_cast<uint8_t>(tool & 0xFF);
            r[j].kind = static_cast<uint8_t>(kind & 0xFF);
        }
        // KDR_PUT left record n dirty and held, so the dirty and the held records still form
        // one run each.
        const int64_t end = n + 1 + take;
        if (end > kdr.win_dirty_end) kdr.win_dirty_end = end;
        if (end - kdr.win_first > kdr.win_valid) kdr.win_valid = end - kdr.win_first;
        if (end > kdr.file_records) kdr.file_records = end;
        if (KDR_LINE_SOURCE) kdr_note_lines(n + 1, take);
    }
}

bool KDR_APPEND(float x, float y, float z, float feed, int kind, int tool) {
    if (KDR_COUNT == INT32_MAX) return false;
    KDR_PUT(KDR_COUNT + 1, x, y, z, feed, kind, tool);
    ++KDR_COUNT;
    return true;
}

int KDR_APPEND_RUN(int count, const float *x, const float *y, float z, float feed, int kind, int tool) {
    const int fit = static_cast<int>(std::min<int64_t>(count, INT32_MAX - static_cast<int64_t>(KDR_COUNT)));
    if (fit <= 0) return 0;
    KDR_PUT_RUN(KDR_COUNT + 1, fit, x, y, z, feed, kind, tool);
    KDR_COUNT += fit;
    return fit;
}

void KDR_CLEAR() {
    KDR_COUNT = 0;
    ++KDR_GENERATION;
}

void KDR_TRUNCATE(int32_t n) {
    if (n < 0 || n >= KDR_COUNT) return;
    KDR_COUNT = n;
    ++KDR_GENERATION;
}

void KDR_GET(int32_t n, float &x, float &y, float &z, float &feed, int &kind, int &tool) {
    if (kdr.win_first < 0 || static_cast<uint64_t>(n - kdr.win_first) >= static_cast<uint64_t>(kdr.win_valid)) {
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

namespace {

// The last survey and the frames it was taken of: the store's generation and count.
struct KDR_SURVEY_KEPT {
    bool valid = false;
    uint64_t generation = 0;
    int32_t count = 0;
    KDR_SURVEY_T survey{};
};
KDR_SURVEY_KEPT kdr_survey;

void kdr_bound(float &lo, float &hi, float a) {
    if (a < lo) lo = a;
    else if (a > hi) hi = a;
}

}  // namespace

const KDR_SURVEY_T &KDR_SURVEY() {
    KDR_SURVEY_KEPT &k = kdr_survey;
    if (k.valid && k.generation == KDR_GENERATION && k.count == KDR_COUNT) return k.survey;
    KDR_SURVEY_T s{};
    if (KDR_COUNT >= 1) {
        float xp, yp, zp, f;
        int kind, tool;
        KDR_GET(1, xp, yp, zp, f, kind, tool);
        s.xlo = s.xhi = xp;
        s.ylo = s.yhi = yp;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z;
            KDR_GET(n, x, y, z, f, kind, tool);
            float d2 = (x - xp) * (x - xp) + (y - yp) * (y - yp) + (z - zp) * (z - zp);
            float d = d2 > 0 ? std::sqrt(d2) : 0.0f;
            if (f > 0) s.time += d / f;
            s.length += d;
            kdr_bound(s.xlo, s.xhi, x);
            kdr_bound(s.ylo, s.yhi, y);
            xp = x;
            yp = y;
            zp = z;
        }
    }
    k.survey = s;
    k.generation = KDR_GENERATION;
    k.count = KDR_COUNT;
    k.valid = true;
    return k.survey;
}

void KDR_TOTALS(float &length, float &time) {
    const KDR_SURVEY_T &s = KDR_SURVEY();
    length = s.length;
    time = s.time;
}

void KDR_FLUSH() {
    if (kdr.fd >= 0) kdr_flush_window();
}

void KDR_DONE() {
    if (kdr.fd < 0) return;
    KDR_DETACH();
    IO.close(kdr.fd);
    kdr.fd = -1;
    kdr.win_first = -1;
}

int KDR_FILE(int32_t n) {
    if (KDR_LINE(n) <= 0) return -1;
    auto after = std::upper_bound(kdr_files.begin(), kdr_files.end(), static_cast<int64_t>(n),
                                  [](int64_t k, const KDR_FILE_RUN &r) { return k < r.first; });
    return after == kdr_files.begin() ? -1 : (after - 1)->file;
}

int32_t KDR_LINE(int32_t n) {
    return n >= 0 && static_cast<size_t>(n) < kdr_lines.size() ? kdr_lines[static_cast<size_t>(n)] : 0;
}

const std::string &KDR_PATH() { return kdr.path; }

bool KDR_DETACH() {
    if (kdr.path.empty()) return true;
    // Removed while still locked: once closed, another copy may take the name for its own store.
    const bool gone = IO.unlink(kdr.path.c_str()) == 0 || errno == ENOENT;
    RT_TEMP_FORGET(kdr.path.c_str());
    kdr.path.clear();
    return gone;
}
