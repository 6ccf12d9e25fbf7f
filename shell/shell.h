// Start-up and main flow: module start order, hooks, format and file choice,
// the main menu, the prompt and the exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern std::string CUR_NAME;     // name of the current input file: no directory, no extension
extern std::string CUR_EXT;      // its extension with the dot (".APT" at start)
extern std::string PART_SUFFIX;  // "" for the first file, then "-A", "-B", ...
extern float PATH_LEN;           // toolpath length from KDR_TOTALS
extern float PATH_TIME;          // machining time from KDR_TOTALS
extern int16_t SHOW_PATH;        // 1 the toolpath is drawn, 0 hidden

// What the executable hands to the shell.
struct SHELL_OPTIONS {
    bool have_file = false;
    std::string file;  // the command-line parameter (code page 866)
    void (*plug)() = nullptr;  // further hooks, plugged after the shell's own (a design model to compare)
};

// Starts the modules in their order (device layer, stubs, font, polyline buffer, the
// frame store through frame_store, readers, blank, cutters, height map, trace).
void SHELL_START_MODULES(void (*frame_store)());
// Starts every module in order, then runs the program until its exit. Never returns.
[[noreturn]] void SHELL_RUN(const SHELL_OPTIONS &opt);
// The normal exit: settings saved, graphics left, the frame store deleted, status 0.
[[noreturn]] void SHELL_EXIT();
// The main-menu header line for the loaded program.
std::string SHELL_HEADER();
// Reads dir + stem + ext and its continuation files (stem-A, stem-B, ... while the stem has
// at most 6 characters) with the reader of format fmt, appending to the frame store; the
// number of files opened. Messages name each file on message line 0. A read error ends a file
// with the frames it gave and is told with its file and line (RD_READ_FAILED).
int SHELL_READ_PROGRAM(const std::string &dir, const std::string &stem, const std::string &ext, int fmt);
// Index of the format whose extension (exactly upper or lower case) is ext; -1 for none.
int SHELL_FORMAT_OF(const std::string &ext);
// The formats' names (their extensions without the dot) in the table's order, blank-separated.
std::string SHELL_FORMAT_NAMES();
// Message lines (code page 866) for a load of path that read nothing: files is what
// SHELL_READ_PROGRAM opened, fmt the format of ext; a file that is not text (UTF-16, NULs) or
// gave no frame is told too; none when the load was sound.
std::vector<std::string> SHELL_LOAD_PROBLEM(const std::string &path, const std::string &ext, int files, int fmt);
