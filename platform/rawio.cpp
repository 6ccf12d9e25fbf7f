// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#include "platform/rawio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at) {
    const char *src = static_cast<const char *>(buf);
    while (bytes > 0) {
        ssize_t w = ::pwrite(fd, src, bytes, at);
        if (w <= 0) return false;
        bytes -= static_cast<size_t>(w);
        src += w;
        at += w;
    }
    return true;
}

bool RAW_READ_AT(int fd, void *buf, size_t bytes, off_t at) {
    char *dst = static_cast<char *>(buf);
    while (bytes > 0) {
        ssize_t r = ::pread(fd, dst, bytes, at);
        if (r <= 0) return false;
        bytes -= static_cast<size_t>(r);
        dst += r;
        at += r;
    }
    return true;
}

namespace {

// Opens and locks the file, emptying it only once it is ours: a second copy of the program
// in the same directory must not wipe the first one's records.
int raw_create_locked(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (regular && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int RAW_CREATE_PRIVATE(const std::string &name, std::string &path) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    path = cwd + "/" + name;
    int fd = raw_create_locked(path);
    if (fd >= 0) return fd;
    const char *tmp = std::getenv("TMPDIR");
    std::string stem = name.substr(0, name.rfind('.'));
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "." + std::to_string(::getpid()) + ".TMP";
    fd = raw_create_locked(path);
    // Nobody else can find this one, so it goes with the process instead of piling up.
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}
