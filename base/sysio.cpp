// The program's one door to the disk: the table of calls and the helpers built on it.
#include "base/sysio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

int sys_open(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sys_fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }
int sys_stat(const char *path, struct stat *st) { return ::stat(path, st); }
int sys_lstat(const char *path, struct stat *st) { return ::lstat(path, st); }
int sys_fstat(int fd, struct stat *st) { return ::fstat(fd, st); }

// A stream's own record: its descriptor and a buffer of its own, as large as the text files
// want (stdio would give a stream it cannot stat a small one, and read large blocks through it).
struct IO_STREAM_T {
    int fd;
    char buf[1 << 16];
};

int io_fd(void *cookie) { return static_cast<IO_STREAM_T *>(cookie)->fd; }

// The stream's hooks: stdio's buffer stays, only what reaches the disk goes through IO.
ssize_t io_stream_read(void *cookie, char *buf, size_t bytes) { return IO.read(io_fd(cookie), buf, bytes); }

ssize_t io_stream_write(void *cookie, const char *buf, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t w = IO.write(io_fd(cookie), buf + done, bytes - done);
        if (w <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;  // stdio marks the stream failed
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

int io_stream_seek(void *cookie, off64_t *at, int whence) {
    off_t to = IO.lseek(io_fd(cookie), static_cast<off_t>(*at), whence);
    if (to < 0) return -1;
    *at = to;
    return 0;
}

// stdio is done with the buffer once it asks for the close.
int io_stream_close(void *cookie) {
    IO_STREAM_T *s = static_cast<IO_STREAM_T *>(cookie);
    int r = IO.close(s->fd);
    delete s;
    return r;
}

// open(2) flags for an fopen mode.
int io_flags(const char *mode) {
    bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC;
    switch (mode[0]) {
        case 'r': return flags | (plus ? O_RDWR : O_RDONLY);
        case 'w': return flags | (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a': return flags | (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return -1;
    }
}

}  // namespace

const IO_TABLE IO_SYSTEM = {
    sys_open,  ::close,   ::read,    ::write,    ::pread,   ::pwrite,   ::lseek,    ::fsync,
    ::ftruncate, ::fchmod, sys_fcntl, ::flock,   sys_fstat, sys_stat,   sys_lstat,  ::rename,
    ::unlink,  ::rmdir,   ::mkdir,   ::mkstemp,  ::mkdtemp, ::opendir,  ::readdir,  ::closedir,
    ::getcwd,  ::chdir,   ::realpath, ::readlink,
};

IO_TABLE IO = IO_SYSTEM;

std::FILE *IO_STREAM(int fd, const char *mode) {
    cookie_io_functions_t hooks{io_stream_read, io_stream_write, io_stream_seek, io_stream_close};
    IO_STREAM_T *s = new IO_STREAM_T;
    s->fd = fd;
    std::FILE *fp = ::fopencookie(s, mode, hooks);
    if (!fp) {
        delete s;
        return nullptr;
    }
    std::setvbuf(fp, s->buf, _IOFBF, sizeof s->buf);
    return fp;
}

std::FILE *IO_FOPEN(const std::string &os_path, const char *mode) {
    int flags = io_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = IO.open(os_path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    std::FILE *fp = IO_STREAM(fd, mode);
    if (!fp) {
        int err = errno ? errno : ENOMEM;
        IO.close(fd);
        errno = err;
    }
    return fp;
}

std::string IO_CWD() {
    char buf[PATH_MAX];
    return IO.getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool IO_CHDIR(const std::string &os_path) { return IO.chdir(os_path.c_str()) == 0; }

bool IO_LEXISTS(const std::string &os_path) {
    struct stat st;
    return IO.lstat(os_path.c_str(), &st) == 0;
}

bool IO_IS_REGULAR(const std::string &os_path) {
    struct stat st;
    return IO.stat(os_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IO_IS_DIR(const std::string &os_path) {
    struct stat st;
    return IO.stat(os_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> IO_LIST(const std::string &os_dir, bool up) {
    std::vector<std::string> names;
    DIR *d = IO.opendir(os_dir.c_str());
    if (!d) return names;
    while (dirent *e = IO.readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && (up || std::strcmp(e->d_name, "..") != 0)) names.push_back(e->d_name);
    IO.closedir(d);
    return names;
}

void IO_REMOVE_TREE(const std::string &os_path) {
    struct stat st;
    if (IO.lstat(os_path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string &name : IO_LIST(os_path)) IO_REMOVE_TREE(os_path + "/" + name);
        IO.rmdir(os_path.c_str());
        return;
    }
    IO.unlink(os_path.c_str());
}

std::string IO_REAL_PATH(const std::string &os_path) {
    char buf[PATH_MAX];
    if (IO.realpath(os_path.c_str(), buf)) return buf;
    // A dangling link: where it points, in its directory made real.
    std::string to = os_path;
    ssize_t n = IO.readlink(os_path.c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        to.assign(buf, static_cast<size_t>(n));
        size_t slash = os_path.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = os_path.substr(0, slash + 1) + to;
    }
    size_t slash = to.rfind('/');
    if (slash == std::string::npos) return to;
    std::string dir = slash == 0 ? "/" : to.substr(0, slash);
    if (!IO.realpath(dir.c_str(), buf)) return to;
    std::string real = buf;
    return (real == "/" ? "" : real) + to.substr(slash);
}
