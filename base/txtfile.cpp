// Text files of code page 866 lines, as the readers, writers and settings use them.
#include "base/txtfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/dosfs.h"
#include "base/cp866.h"
#include "base/rterr.h"
#include "base/sysio.h"

namespace {

const size_t TXT_LINE_MAX = 255;

// A file just opened taken into the record, every field of the one before forgotten.
void txt_take(TXT_FILE &f, std::FILE *fp, int fd, const std::string &name, bool writing) {
    f.fp = fp;
    f.fd = fd;
    f.name = name;
    f.line_no = 0;
    f.read_failed = false;
    f.writing = writing;
    f.replace_path.clear();
    f.temp_path.clear();
    f.error = 0;
}

// open(2) flags for the modes the text files use ("rb", "wb", "ab").
int txt_open_flags(const char *mode) {
    if (mode[0] == 'w') return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (mode[0] == 'a') return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    return O_RDONLY | O_CLOEXEC;
}

// The buffered stream over fd; fd is closed, errno kept, when none can be made.
std::FILE *txt_stream(int fd, const char *mode) {
    std::FILE *fp = IO_STREAM(fd, mode);
    if (!fp) {
        int err = errno ? errno : EMFILE;
        IO.close(fd);
        errno = err;
        return nullptr;
    }
    return fp;
}

bool txt_open(TXT_FILE &f, const std::string &os_path, const std::string &name, const char *mode,
              bool writing) {
    if (f.fp) TXT_CLOSE(f);
    int fd = IO.open(os_path.c_str(), txt_open_flags(mode), 0666);
    if (fd < 0) return false;
    std::FILE *fp = txt_stream(fd, mode);
    if (!fp) return false;
    txt_take(f, fp, fd, name, writing);
    return true;
}

// The file a replacement is put in place of: absolute, so that a change of the current
// directory while it is written (the batch tool's header directory) does not move it, and
// through a symbolic link to the file it names, so that the link stays a link. Only a link of
// this user's (or the system's) is followed: one another user planted is replaced, not written
// through into a file of ours it points at.
std::string txt_target(const std::string &os_path) {
    std::string p = os_path;
    std::string cwd = os_path.empty() || os_path[0] == '/' ? std::string() : IO_CWD();
    if (!cwd.empty()) p = cwd + (cwd == "/" ? "" : "/") + os_path;
    struct stat link;
    if (IO.lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && (link.st_uid == ::geteuid() || link.st_uid == 0))
        p = IO_REAL_PATH(p);
    return p;
}

// An existing target that is no regular file is not replaced: a FIFO would hang the writer's
// caller or a device be renamed away. ENODEV for those, EISDIR for a directory; 0 when fine.
int txt_target_kind(const std::string &target) {
    struct stat st;
    // A link left as the target (another user's) is itself replaced, whatever it names.
    if (IO.lstat(target.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : ENODEV;
}

// Permissions of the new file: the old file's, or what a plain create would give.
mode_t txt_mode(const std::string &target) {
    struct stat st;
    if (IO.stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool txt_open_replace(TXT_FILE &f, const std::string &os_path, const std::string &name) {
    if (f.fp) TXT_CLOSE(f);
    std::string target = txt_target(os_path);
    if (int kind = txt_target_kind(target)) {
        errno = kind;
        return false;
    }
    std::vector<char> temp(target.begin(), target.end());
    for (char c : std::string(TXT_TEMP_MARK) + "XXXXXX") temp.push_back(c);
    temp.push_back('\0');
    // A signal between the file's creation and its note would leave it behind: none is taken
    // until the file is noted, and one that came meanwhile then removes it.
    sigset_t before;
    RT_STOPS_HOLD(before);
    int fd = IO.mkstemp(temp.data());
    bool noted = fd >= 0 && RT_TEMP_NOTE(temp.data());
    int err = errno ? errno : EMFILE;
    RT_STOPS_RELEASE(before);
    if (fd < 0) return false;
    if (!noted) {
        IO.close(fd);
        IO.unlink(temp.data());
        errno = err;
        return false;
    }
    // A disk that keeps no permissions (a FAT stick) refuses this; the file then keeps the
    // temporary file's owner-only mode, which discloses nothing.
    IO.fchmod(fd, txt_mode(target));
    std::FILE *fp = txt_stream(fd, "wb");
    if (!fp) {
        err = errno;
        IO.unlink(temp.data());
        RT_TEMP_FORGET(temp.data());
        errno = err;
        return false;
    }
    f.fp = fp;
    f.fd = fd;
    f.name = name;
    f.line_no = 0;
    f.writing = true;
    f.replace_path = target;
    f.temp_path = temp.data();
    f.error = 0;
    return true;
}

// A plain file of this user's that has more names than this one.
bool txt_hard_linked(const std::string &target) {
    struct stat st;
    return IO.lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 && st.st_uid == ::geteuid();
}

// Copies the complete temporary file over the contents of target, under target's lock so that two
// copies of the program saving at once leave one text whole. False with errno on a failure.
bool txt_write_in_place(const std::string &temp, const std::string &target) {
    int in = IO.open(temp.c_str(), O_RDONLY | O_CLOEXEC, 0);
    int out = IO.open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    bool ok = in >= 0 && out >= 0 && IO.flock(out, LOCK_EX) == 0;
    off_t at = 0;
    char buf[1 << 16];
    while (ok) {
        ssize_t r = IO.read(in, buf, sizeof buf);
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < r;) {
            ssize_t w = IO.pwrite(out, buf + done, static_cast<size_t>(r - done), at);
            ok = w > 0;
            if (ok) done += w, at += w;
        }
    }
    ok = ok && IO.ftruncate(out, at) == 0 && IO.fsync(out) == 0;
    int err = errno;
    if (in >= 0) IO.close(in);
    if (out >= 0 && IO.close(out) != 0 && ok) ok = false, err = errno;  // the lock goes with it
    errno = err;
    return ok;
}

void txt_drop_temp(TXT_FILE &f) {
    IO.unlink(f.temp_path.c_str());
    RT_TEMP_FORGET(f.temp_path.c_str());
    f.temp_path.clear();
}

// The bytes of a line up to its end, appended to line while it holds fewer than keep_max;
// seen counts them all. Stops on the line's end character (returned), EOF (returned), or
// after TXT_ENDLESS_LINE bytes (returns EOF with too_long set).
int txt_line_bytes(TXT_FILE &f, std::string &line, size_t keep_max, size_t &seen, bool &too_long) {
    for (;;) {
#if defined(__GLIBC__)
        // What stdio holds already is scanned in place, a vector of bytes at a time: the bytes
        // are the same ones getc would give, and the stream stays where getc would leave it.
        char *from = f.fp->_IO_read_ptr, *stop = f.fp->_IO_read_end;
        if (from < stop) {
            const char *at = TXT_LINE_END(from, stop);
            const size_t n = static_cast<size_t>(at - from);
            if (line.size() < keep_max) line.append(from, std::min(n, keep_max - line.size()));
            seen += n;
            if (seen > line.size()) f.line_cut = true;
            f.fp->_IO_read_ptr = const_cast<char *>(at);
            if (seen > TXT_ENDLESS_LINE) {
                too_long = true;
                return EOF;
            }
            if (at < stop) {
                ++f.fp->_IO_read_ptr;
                return static_cast<unsigned char>(*at);
            }
        }
#endif
        int c = getc_unlocked(f.fp);  // refills the buffer
        if (c == EOF || c == '\n' || c == '\r') return c;
        if (line.size() < keep_max)
            line.push_back(static_cast<char>(c));
        else
            f.line_cut = true;
        if (++seen > TXT_ENDLESS_LINE) {
            too_long = true;
            return EOF;
        }
    }
}

// Reads one line; keep_max bytes at most are stored, the rest of the line is skipped.
// A line ends at LF, CR LF or a lone CR (files from old Macintosh editors). One that goes on
// past TXT_ENDLESS_LINE bytes (a device of endless bytes) ends the file as a read error
// would: skipping it could take for ever.
bool txt_read(TXT_FILE &f, std::string &line, size_t keep_max) {
    f.line_cut = false;
    if (!f.fp || f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
#if defined(__GLIBC__)
    // The usual line: whole in the buffer with its LF or CR LF, and short enough to keep.
    {
        char *from = f.fp->_IO_read_ptr, *stop = f.fp->_IO_read_end;
        const char *at = TXT_LINE_END(from, stop);
        const size_t n = static_cast<size_t>(at - from);
        if (stop - at >= 2 && n <= keep_max && (at[0] == '\n' || at[1] == '\n')) {
            line.assign(from, n);
            f.fp->_IO_read_ptr = const_cast<char *>(at) + (at[0] == '\n' ? 1 : 2);
            ++f.line_no;
            return true;
        }
    }
#endif
    line.clear();
    size_t seen = 0;
    bool too_long = false;
    int c = txt_line_bytes(f, line, keep_max, seen, too_long);
    if (too_long) {
        errno = EFBIG;
        TXT_READ_ERROR(f);
        line.clear();
        return false;
    }
    if (c == EOF && seen == 0) {
        if (std::ferror(f.fp)) TXT_READ_ERROR(f);
        return false;
    }
    if (c == '\r') {
        int next = getc_unlocked(f.fp);
        if (next != '\n' && next != EOF) ungetc(next, f.fp);
    }
    if (c == EOF && std::ferror(f.fp)) {
        TXT_READ_ERROR(f);  // the part of the line before the error is not given out
        line.clear();
        return false;
    }
    ++f.line_no;
    return true;
}

}  // namespace

const char *TXT_LINE_END(const char *from, const char *stop) {
    const char *at = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; stop - at >= 16; at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (hit) return at + __builtin_ctz(static_cast<unsigned>(hit));
    }
#endif
    while (at < stop && *at != '\n' && *at != '\r') ++at;
    return at;
}

bool TXT_OPEN_READ(TXT_FILE &f, const std::string &path) {
    return txt_open(f, DOS_RESOLVE(path), path, "rb", false);
}

bool TXT_OPEN_WRITE(TXT_FILE &f, const std::string &path) {
    return txt_open(f, DOS_CREATE_PATH(path), path, "wb", true);
}

bool TXT_OPEN_REPLACE(TXT_FILE &f, const std::string &path) {
    return txt_open_replace(f, DOS_CREATE_PATH(path), path);
}

bool TXT_OPEN_REPLACE_OS(TXT_FILE &f, const std::string &os_path) {
    return txt_open_replace(f, os_path, CP866_FROM_UTF8(os_path));
}

bool TXT_CAN_REPLACE_OS(const std::string &os_path) {
    TXT_FILE probe;
    if (!txt_open_replace(probe, os_path, os_path)) return false;
    TXT_ABANDON(probe);
    return true;
}

int TXT_OPEN_SOURCE(TXT_FILE &f, const std::string &path) {
    if (f.fp) TXT_CLOSE(f);
    std::string os_path = DOS_RESOLVE(path);
    // Not O_NOFOLLOW alone: a header kept as a link to a shared one is common. A link planted by
    // another user could make the copy disclose a file only we may read, so it is not followed.
    struct stat link;
    if (IO.lstat(os_path.c_str(), &link) != 0) return ENOENT;
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0) return EPERM;
    // O_NONBLOCK: opening a FIFO nobody writes to must not wait; fstat then turns it away.
    int fd = IO.open(os_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return errno ? errno : EIO;
    struct stat st;
    if (IO.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool dir = S_ISDIR(st.st_mode);
        IO.close(fd);
        return dir ? EISDIR : ENODEV;
    }
    IO.fcntl(fd, F_SETFL, IO.fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    std::FILE *fp = txt_stream(fd, "rb");
    if (!fp) return EMFILE;
    txt_take(f, fp, fd, path, false);
    return 0;
}

bool TXT_CREATE_EMPTY(const std::string &path) {
    // O_EXCL and O_NOFOLLOW: a dangling link at the name must not create a file where it points.
    int fd = IO.open(DOS_CREATE_PATH(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    return IO.close(fd) == 0;
}

bool TXT_READLN(TXT_FILE &f, std::string &line) { return txt_read(f, line, TXT_LINE_MAX); }

bool TXT_READLN_LONG(TXT_FILE &f, std::string &line) { return txt_read(f, line, TXT_LONG_LINE_MAX); }

void TXT_READ_ERROR(TXT_FILE &f) {
    if (!f.soft_read) RT_ERROR(RT_DISK_READ);
    f.read_failed = true;
}

void TXT_WRITE(TXT_FILE &f, const std::string &text) { TXT_WRITE_BYTES(f, text.data(), text.size()); }

void TXT_WRITE_BYTES(TXT_FILE &f, const void *data, size_t bytes) {
    if (f.error) return;  // a failed file takes no more, even once it is closed
    if (!f.fp || !f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
    if (bytes == 0) return;
    // stdio may count bytes as taken when they were copied into its buffer and the flush that
    // made room failed; the stream's error flag tells what the count does not.
    if (std::fwrite(data, 1, bytes, f.fp) == bytes && !std::ferror(f.fp)) return;
    // A replacing file keeps the failure for TXT_COMMIT, which reports it and keeps the old file.
    if (f.temp_path.empty() && !f.soft) RT_ERROR(RT_DISK_WRITE);
    f.error = errno ? errno : EIO;
}

void TXT_WRITELN(TXT_FILE &f, const std::string &text) {
    TXT_WRITE(f, text);
    TXT_WRITE(f, "\r\n");
}

bool TXT_COMMIT(TXT_FILE &f) {
    if (!f.fp) return false;
    if (f.temp_path.empty()) {
        bool flushed = (std::fflush(f.fp) == 0 && !std::ferror(f.fp)) || !f.writing;
        if (!flushed) f.error = errno ? errno : EIO;
        bool closed = std::fclose(f.fp) == 0 || !f.writing;
        if (!closed && !f.error) f.error = errno ? errno : EIO;
        f.fp = nullptr;
        return flushed && closed;
    }
    // On the disk before it takes the old file's name, so a crash leaves one of the two whole.
    if (!f.error && (std::fflush(f.fp) != 0 || std::ferror(f.fp) || IO.fsync(f.fd) != 0)) f.error = errno ? errno : EIO;
    if (std::fclose(f.fp) != 0 && !f.error) f.error = errno ? errno : EIO;
    f.fp = nullptr;
    if (!f.error && f.keep_links && txt_hard_linked(f.replace_path)) {
        if (!txt_write_in_place(f.temp_path, f.replace_path)) f.error = errno ? errno : EIO;
        txt_drop_temp(f);
        return !f.error;
    }
    if (!f.error && IO.rename(f.temp_path.c_str(), f.replace_path.c_str()) != 0) f.error = errno ? errno : EIO;
    if (f.error) {
        txt_drop_temp(f);
        return false;
    }
    RT_TEMP_FORGET(f.temp_path.c_str());
    f.temp_path.clear();
    return true;
}

void TXT_ABANDON(TXT_FILE &f) {
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
    if (!f.temp_path.empty()) txt_drop_temp(f);
}

void TXT_CLOSE(TXT_FILE &f) {
    if (!f.fp) return;
    if (!f.writing) {
        std::fclose(f.fp);
        f.fp = nullptr;
        return;
    }
    if (!TXT_COMMIT(f) && !f.soft) RT_ERROR(RT_DISK_WRITE);
}

std::string TXT_REASON(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return std::string(T866("нет прав на запись"));
        case EROFS: return std::string(T866("диск только для чтения"));
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return std::string(T866("нет места на диске"));
        case EFBIG: return std::string(T866("файл больше допустимого размера"));
        case EISDIR: return std::string(T866("на месте файла каталог"));
        case ENOENT:
        case ENOTDIR: return std::string(T866("каталог не найден"));
        case EIO: return std::string(T866("ошибка ввода-вывода"));
        case ENODEV: return std::string(T866("на месте файла устройство или канал"));
        case E2BIG: return std::string(T866("вывод превысил бы 2 ГБ или 100 млн кадров"));
        default: return CP866_FROM_UTF8(std::strerror(err));
    }
}
