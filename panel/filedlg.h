// File selection dialog: a sorted list of file or directory names on the panel,
// with walking through the directory tree.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int FILE_LIST_MAX = 100;  // names the list holds

struct FILE_LIST_T {
    std::string name[FILE_LIST_MAX + 1];  // 1 .. count in ascending byte order, at most 8 each; the rest empty
    int count = 0;
    bool cut = false;      // the listing held more names than the list
    std::string ext;       // extension of the first entry listed: opens each file for its first line
    int16_t dir_mode = 0;  // 0 files matching the mask, 1 subdirectories
};
extern FILE_LIST_T FILE_LIST;

// The chosen file's name on the disk without its extension: the shown name, or the
// longer name it was cut from; empty when nothing was chosen. Open this, not the shown name.
extern std::string FILE_DIALOG_STEM;

// form > 0 two columns with each file's first line, else eight narrow columns. Returns the
// chosen name (at most 8, no extension), or empty for Escape or an empty cell. The directory
// walked into stays current for the rest of the run.
std::string FILE_DIALOG(int form, const std::string &mask);
// Fills FILE_LIST from the current directory for FILE_LIST.dir_mode.
void FILE_LIST_COLLECT(const std::string &mask);
// The current directory as the header shows it (code page 866).
std::string FILE_DIALOG_DIR();
