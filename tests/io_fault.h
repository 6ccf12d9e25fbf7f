// Tests: faults injected through the table of file calls (base/sysio.h). The Nth call that
// changes the disk for a chosen file fails with a chosen errno, as a full disk, a quota or a
// failing device would make it fail; the run happens in a child process, so that a stop of the
// program (a run-time error) is seen as its exit status and leaves the test's state alone.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/sysio.h"

// What the injector does and what it saw; kept in memory shared with the child.
struct IO_FAULT_T {
    int nth = 0;         // the call that fails, 1 = the first; 0 none
    int err = ENOSPC;    // the errno it fails with
    bool sticky = false; // every later call fails too (a disk that stays full)
    char only[64] = "";  // only calls on files whose name begins so are counted
    int calls = 0;       // calls counted
    int failed = 0;      // calls made to fail
    char first[16] = ""; // the call that failed first
    bool written[1024] = {};  // descriptors of counted files
    bool dirty[1024] = {};    // ... that have been written to since they were opened
};

inline IO_FAULT_T *IO_FAULT = nullptr;

namespace io_fault {

inline bool named(const char *path) {
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    return std::strncmp(base, IO_FAULT->only, std::strlen(IO_FAULT->only)) == 0;
}

inline bool fd_named(int fd) { return fd >= 0 && fd < 1024 && IO_FAULT->written[fd]; }

// A descriptor of a counted file takes data: its close may then fail too (the data lost).
inline bool fd_writes(int fd) {
    if (!fd_named(fd)) return false;
    IO_FAULT->dirty[fd] = true;
    return true;
}

// Counts one call; true when it is to fail (errno then set).
inline bool hit(const char *what) {
    int n = ++IO_FAULT->calls;
    if (n != IO_FAULT->nth && !(IO_FAULT->sticky && IO_FAULT->nth > 0 && n > IO_FAULT->nth)) return false;
    if (IO_FAULT->failed++ == 0) std::snprintf(IO_FAULT->first, sizeof IO_FAULT->first, "%s", what);
    errno = IO_FAULT->err;
    return true;
}

inline int open(const char *path, int flags, mode_t mode) {
    bool changes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    if (changes && named(path) && hit("open")) return -1;
    int fd = IO_SYSTEM.open(path, flags, mode);
    if (fd >= 0 && fd < 1024) IO_FAULT->written[fd] = changes && named(path);
    return fd;
}
inline int close(int fd) {
    // Closing what was never written loses nothing, whatever close reports: not counted.
    bool counted = fd_named(fd) && IO_FAULT->dirty[fd];
    if (fd >= 0 && fd < 1024) IO_FAULT->written[fd] = IO_FAULT->dirty[fd] = false;
    int r = IO_SYSTEM.close(fd);  // closed whatever it reports, as the system does
    return counted && r == 0 && hit("close") ? -1 : r;
}
inline ssize_t write(int fd, const void *buf, size_t bytes) {
    return fd_writes(fd) && hit("write") ? -1 : IO_SYSTEM.write(fd, buf, bytes);
}
inline ssize_t pwrite(int fd, const void *buf, size_t bytes, off_t at) {
    return fd_writes(fd) && hit("pwrite") ? -1 : IO_SYSTEM.pwrite(fd, buf, bytes, at);
}
inline int fsync(int fd) { return fd_named(fd) && hit("fsync") ? -1 : IO_SYSTEM.fsync(fd); }
inline int ftruncate(int fd, off_t length) {
    return fd_named(fd) && hit("ftruncate") ? -1 : IO_SYSTEM.ftruncate(fd, length);
}
inline int rename(const char *from, const char *to) {
    return (named(from) || named(to)) && hit("rename") ? -1 : IO_SYSTEM.rename(from, to);
}
inline int mkstemp(char *tmpl) {
    if (named(tmpl) && hit("mkstemp")) return -1;
    bool counted = named(tmpl);
    int fd = IO_SYSTEM.mkstemp(tmpl);
    if (fd >= 0 && fd < 1024) IO_FAULT->written[fd] = counted;
    return fd;
}

}  // namespace io_fault

// What a run under a fault did.
struct IO_FAULT_RUN {
    int status = -1;    // the child's exit status (-1: killed by a signal)
    int calls = 0;      // calls counted
    bool fired = false; // a call was made to fail
    std::string first;  // which
};

// Runs body (its return value the exit status) in a child process in dir, with the nth counted
// call on files named only... failing with err; standard error goes to err_path.
inline IO_FAULT_RUN IO_FAULT_FORK(const std::string &dir, const std::string &only, int nth, int err, bool sticky,
                                  const std::string &err_path, const std::function<int()> &body) {
    void *mem = ::mmap(nullptr, sizeof(IO_FAULT_T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    IO_FAULT_RUN r;
    if (mem == MAP_FAILED) return r;
    IO_FAULT = new (mem) IO_FAULT_T{};
    IO_FAULT->nth = nth;
    IO_FAULT->err = err;
    IO_FAULT->sticky = sticky;
    std::snprintf(IO_FAULT->only, sizeof IO_FAULT->only, "%s", only.c_str());
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(e, 2);
        IO.open = io_fault::open;
        IO.close = io_fault::close;
        IO.write = io_fault::write;
        IO.pwrite = io_fault::pwrite;
        IO.fsync = io_fault::fsync;
        IO.ftruncate = io_fault::ftruncate;
        IO.rename = io_fault::rename;
        IO.mkstemp = io_fault::mkstemp;
        int status = body();
        std::fflush(nullptr);
        std::exit(status);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.calls = IO_FAULT->calls;
    r.fired = IO_FAULT->failed > 0;
    r.first = IO_FAULT->first;
    ::munmap(mem, sizeof(IO_FAULT_T));
    IO_FAULT = nullptr;
    return r;
}
