// The program's one door to the disk: every file and directory call of every module goes through
// IO, a plain table of the operating system's calls that a test may replace (to make the Nth
// write fail with a chosen errno, as a full disk or a broken device would).
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

// The calls, with the operating system's signatures and errno conventions.
struct IO_TABLE {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void *buf, size_t bytes);
    ssize_t (*write)(int fd, const void *buf, size_t bytes);
    ssize_t (*pread)(int fd, void *buf, size_t bytes, off_t at);
    ssize_t (*pwrite)(int fd, const void *buf, size_t bytes, off_t at);
    off_t (*lseek)(int fd, off_t at, int whence);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fchmod)(int fd, mode_t mode);
    int (*fcntl)(int fd, int cmd, int arg);
    int (*flock)(int fd, int op);
    int (*fstat)(int fd, struct stat *st);
    int (*stat)(const char *path, struct stat *st);
    int (*lstat)(const char *path, struct stat *st);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*rmdir)(const char *path);
    int (*mkdir)(const char *path, mode_t mode);
    int (*mkstemp)(char *tmpl);
    char *(*mkdtemp)(char *tmpl);
    DIR *(*opendir)(const char *path);
    dirent *(*readdir)(DIR *dir);
    int (*closedir)(DIR *dir);
    char *(*getcwd)(char *buf, size_t size);
    int (*chdir)(const char *path);
    char *(*realpath)(const char *path, char *resolved);
    ssize_t (*readlink)(const char *path, char *buf, size_t size);
};

// The operating system's own calls.
extern const IO_TABLE IO_SYSTEM;
// The calls the program makes; IO_SYSTEM unless a test has put others in.
extern IO_TABLE IO;

// A stream over fd with a 64 KB buffer (fd taken over: closing the stream closes it) whose reads, writes,
// seeks and close go through IO; nullptr with errno when none can be made. mode as fdopen's.
std::FILE *IO_STREAM(int fd, const char *mode);
// fopen through IO ("r", "w", "a", with "b" and "+" as fopen takes them); nullptr with errno.
std::FILE *IO_FOPEN(const std::string &os_path, const char *mode);
// The current directory (empty when it cannot be told), and a change of it (false with errno).
std::string IO_CWD();
bool IO_CHDIR(const std::string &os_path);
// True when something (a link too, even a dangling one) has the name.
bool IO_LEXISTS(const std::string &os_path);
// True when the name leads (through links) to a plain file, a directory.
bool IO_IS_REGULAR(const std::string &os_path);
bool IO_IS_DIR(const std::string &os_path);
// The names in a directory in the order the disk gives, "." left out and ".." too unless up;
// empty when it cannot be listed.
std::vector<std::string> IO_LIST(const std::string &os_dir, bool up = false);
// Removes a directory and all it holds (as far as it can).
void IO_REMOVE_TREE(const std::string &os_path);
// os_path with every link resolved, absolute; a last part that does not exist (a dangling
// link's target) is kept as named. os_path itself when nothing can be resolved.
std::string IO_REAL_PATH(const std::string &os_path);
