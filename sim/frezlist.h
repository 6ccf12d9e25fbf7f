// Cutter list of main-menu item 1: pages of five cutters, the editor of one
// cutter, setting all cutters alike, and .TOL cutter-list files.
#pragma once
#include <cstdint>
#include <string>

#include "sim/nfr.h"

struct FREZA_LIST_T {
    int16_t page = 0;       // 0 .. 7, five cutters a page
    std::string tol_name;   // last .TOL file name, at most 8, without extension
    std::string tol_title;  // last .TOL title line, at most 80
};
extern FREZA_LIST_T FREZA_LIST_STATE;

inline constexpr int FREZA_PAGE_LAST = 7;
inline constexpr size_t FREZA_NAME_MAX = 8;
inline constexpr size_t FREZA_TITLE_MAX = 80;

// Main-menu item 1: the list until a key it does not use, which it returns for the shell.
char FREZA_LIST();
// The editor of cutter n (1 .. 40): marks it defined; "Удалить" marks it not defined.
void FREZA_EDIT(int n);
// Asks, then sets maxnum, edits cutter 1 and copies it into cutters 2 .. maxnum.
void FREZA_SET_ALL();
// Writes the table to a .TOL file named in the line editor, with a title line.
void FREZA_TOL_SAVE();
// Reads the table from a .TOL file chosen in the file dialog.
void FREZA_TOL_LOAD();
// Writes a .TOL file: the title line, then the cutter list, replacing an old file only when
// complete. A failure stops the program, or with error given is kept there (errno) and false.
bool FREZA_TOL_WRITE(const std::string &path, const std::string &title, int *error = nullptr);
// Reads a .TOL file: its title (first 80 characters) and the cutter list, taken only when the
// whole file reads (NFR_READ_SECTIONS); what it found goes to report. False when it does not open.
bool FREZA_TOL_READ(const std::string &path, std::string &title, NFR_REPORT *report = nullptr);
