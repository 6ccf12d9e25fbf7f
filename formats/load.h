// The formats a program is read from, the read of a program with its continuation files,
// and the start of the modules both executables stand on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/txtfile.h"

// One input format: what the format menu shows, its extension and its reader.
struct LOAD_FORMAT {
    std::string_view item;       // format menu line; empty for a name chosen by the command line
    const char *ext;             // upper-case extension; the lower-case one selects it too
    void (*reader)(TXT_FILE &);  // null while the format has no reader in this build
    std::string_view announce;   // message line 1 before reading, empty for none
};
extern const LOAD_FORMAT LOAD_FORMATS[];  // the format menu's entries first
extern const int LOAD_FORMAT_COUNT;
inline constexpr int LOAD_MENU_FORMATS = 9;  // entries shown in the format menu

// Starts the modules in their order (device layer, stubs, font, polyline buffer, the
// frame store through frame_store, readers, blank, cutters, height map, trace).
void LOAD_START_MODULES(void (*frame_store)());
// Reads dir + stem + ext and its continuation files (stem-A, stem-B, ... while the stem has
// at most 6 characters) with the reader of format fmt, appending to the frame store; the
// number of files opened. Messages name each file on message line 0. A read error ends a file
// with the frames it gave and is told with its file and line (RD_READ_FAILED).
int LOAD_READ_PROGRAM(const std::string &dir, const std::string &stem, const std::string &ext, int fmt);
// Index of the format whose extension (exactly upper or lower case) is ext; -1 for none.
int LOAD_FORMAT_OF(const std::string &ext);
// The formats' names (their extensions without the dot) in the table's order, blank-separated.
std::string LOAD_FORMAT_NAMES();
// Message lines (code page 866) for a load of path that read nothing: files is what
// LOAD_READ_PROGRAM opened, fmt the format of ext; a file that is not text (UTF-16, NULs) or
// gave no frame is told too; none when the load was sound.
std::vector<std::string> LOAD_PROBLEM(const std::string &path, const std::string &ext, int files, int fmt);
// The main-menu header line for the loaded program.
std::string LOAD_HEADER();
