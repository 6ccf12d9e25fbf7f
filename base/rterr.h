// Fatal run-time errors: the one way the program stops on an I/O failure.
#pragma once
#include <csignal>
#include <string>

// Classic run-time error numbers.
enum {
    RT_FILE_NOT_FOUND = 2,
    RT_PATH_NOT_FOUND = 3,
    RT_ACCESS_DENIED = 5,
    RT_DISK_READ = 100,
    RT_DISK_WRITE = 101,
    RT_FILE_NOT_OPEN = 103,
    RT_BAD_NUMBER = 106,
    RT_HEAP_OVERFLOW = 203,
};

// Hook run once at every end of the program, normal or not, before the
// process exits (screenshot, dumps, flushing the frame store); set by the shell.
extern void (*RT_AT_END)(bool normal);

// Leaves graphics mode before a run-time error's report ends the program; plugged by the
// device layer once its table is filled, null before.
extern void (*RT_SCREEN_CLOSE)();
// Prints "Runtime error N", closes the screen and exits with status N.
[[noreturn]] void RT_ERROR(int code);

// Ends the program with the given status after running RT_AT_END and RT_TEMP_DROP.
[[noreturn]] void RT_EXIT(int status, bool normal);

// Temporary files that a stop of the program must not leave behind (an output written beside
// the file it is to replace): noted while they exist, forgotten once renamed or removed.
inline constexpr int RT_TEMP_MAX = 8;
// Notes an operating-system path; false when RT_TEMP_MAX are noted already or it is too long.
bool RT_TEMP_NOTE(const char *os_path);
// Forgets a noted path.
void RT_TEMP_FORGET(const char *os_path);
// Notes a file that went to the private directory of temporary files, and that directory:
// nothing of it is left behind by any end the program notices. A file here is not noted.
void RT_TEMP_PRIVATE(const std::string &path);
// Removes every noted file, then every noted directory (once empty); calls nothing but unlink
// and rmdir, so a signal handler may use it.
void RT_TEMP_DROP();
// Holds Ctrl+C, SIGTERM and SIGHUP back while a temporary name is made and noted, so that no
// stop falls between the two; the release lets one that came meanwhile take its course.
void RT_STOPS_HOLD(sigset_t &before);
void RT_STOPS_RELEASE(const sigset_t &before);
// Makes Ctrl+C, SIGTERM and SIGHUP remove the noted files before the signal ends the program.
// SIGKILL cannot be caught: a temporary file it leaves is known by TXT_TEMP_MARK in its name.
void RT_TEMP_ON_SIGNALS();
