// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#include "base/rawio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/sysio.h"

bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at) {
    const char *src = static_cast<const char *>(buf);
    while (bytes > 0) {
        ssize_t w = IO.pwrite(fd, src, bytes, at);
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
        ssize_t r = IO.pread(fd, dst, bytes, at);
        if (r <= 0) return false;
        bytes -= static_cast<size_t>(r);
        dst += r;
        at += r;
    }
    return true;
}

namespace {

std::string raw_private_dir;  // this process's own directory under $TMPDIR, once made

// Takes the lock and makes sure the name still leads to the file locked: a second copy that
// clears its own leftover at the same moment must not leave us with a file nobody can find.
bool raw_lock_named(int fd, const std::string &path) {
    struct stat held, named;
    return IO.flock(fd, LOCK_EX | LOCK_NB) == 0 && IO.fstat(fd, &held) == 0 && IO.lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Creates the file new, never through a link, readable by this user only.
int raw_create_new(const std::string &path) {
    int fd = IO.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (!raw_lock_named(fd, path)) {
        IO.close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

// What stands at path and whether it is a leftover of this program for this user: a plain
// file of ours with no other name, that no running copy holds. Nothing is opened through a
// link, and a FIFO is not waited on.
enum RAW_FOUND { RAW_LEFTOVER, RAW_HELD, RAW_FOREIGN };

RAW_FOUND raw_examine(const std::string &path) {
    int fd = IO.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return RAW_FOREIGN;
    struct stat st;
    RAW_FOUND found = RAW_FOREIGN;
    if (IO.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1)
        found = raw_lock_named(fd, path) ? RAW_LEFTOVER : RAW_HELD;
    // The leftover goes while still locked, so no other copy takes it up meanwhile.
    if (found == RAW_LEFTOVER && IO.unlink(path.c_str()) != 0) found = RAW_HELD;
    IO.close(fd);
    return found;
}

// The file made new in the current directory; a leftover of an earlier run is replaced.
// Sets foreign when something not ours stands there.
int raw_create_here(const std::string &path, bool &foreign) {
    foreign = false;
    int fd = raw_create_new(path);
    if (fd >= 0 || errno != EEXIST) return fd;
    RAW_FOUND found = raw_examine(path);
    foreign = found == RAW_FOREIGN;
    return found == RAW_LEFTOVER ? raw_create_new(path) : -1;
}

}  // namespace

const std::string &RAW_PRIVATE_DIR() { return raw_private_dir; }

bool RAW_MAKE_PRIVATE_DIR(std::string &note) {
    if (!raw_private_dir.empty()) return true;
    const char *env = std::getenv("TMPDIR");
    std::string base = env && *env ? env : "/tmp";
    std::string tmpl = base + "/torvelina-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!IO.mkdtemp(buf.data())) {  // mode 0700: nobody else can list it or plant a name in it
        int err = errno;
        note = "cannot make a private directory in " + base + (env && *env ? " (TMPDIR)" : "") + ": " +
               std::strerror(err);
        errno = err;
        return false;
    }
    raw_private_dir = buf.data();
    return true;
}

void RAW_DROP_PRIVATE_DIR() {
    if (raw_private_dir.empty()) return;
    IO.rmdir(raw_private_dir.c_str());
    raw_private_dir.clear();
}

int RAW_CREATE_PRIVATE(const std::string &name, std::string &path, std::string &note) {
    note.clear();
    std::string cwd = IO_CWD();
    path = cwd + "/" + name;
    bool foreign = false;
    int fd = raw_create_here(path, foreign);
    if (fd >= 0) return fd;
    std::string refused = path;
    bool made = raw_private_dir.empty();
    if (!RAW_MAKE_PRIVATE_DIR(note)) return -1;
    path = raw_private_dir + "/" + name;
    fd = raw_create_new(path);
    if (fd < 0) {
        int err = errno;
        if (made) RAW_DROP_PRIVATE_DIR();  // made for this file alone: nothing else will remove it
        note = "cannot create " + path + ": " + std::strerror(err);
        errno = err;
        return -1;
    }
    if (foreign)
        note = refused + " is not this program's file (another user's, a link or not a plain file): left alone, " +
               name + " is kept in " + path;
    return fd;
}
