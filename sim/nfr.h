// Settings file CNC.NFR: the cutter list block (shared with .TOL files) and the
// blank and clamps section, written in fixed columns and read free-form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/txtfile.h"

struct NFR_STATE_T {
    std::string start_dir;  // operating-system path of the directory CNC.NFR was read from
    bool keep_bad = false;  // CNC.NFR was not taken whole: the exit keeps it as CNC.NFR.BAD
};
extern NFR_STATE_T NFR_STATE;

// One thing a reading found (texts in code page 866).
struct NFR_PROBLEM {
    int32_t line;      // line of the file
    std::string what;  // what is wrong there
    std::string why;   // for a cutter or clamp not taken: the reason; else empty
};

// What reading a cutter list, a .TOL file or a settings file found.
struct NFR_REPORT {
    std::string file;       // the name the file was opened by
    bool damaged = false;   // a line did not read, or the file ended early: nothing was taken
    bool unreadable = false;  // damaged because the disk would not give it (a directory, an I/O error)
    std::vector<NFR_PROBLEM> problems;  // the damage alone, or each cutter and clamp not taken
};

// Writes the defined cutters 1 .. maxnum with their count line and heading.
void FREZA_WRITE(TXT_FILE &f);
// Writes the blank box line, the clamp count line and one line per clamp.
void ZAG_WRITE(TXT_FILE &f);
// Reads the sections of a file from its current position: the cutter list when cutters, then
// the blank and clamps when blank. Everything is read first; the tables are replaced only when
// the whole of it reads. A cutter line that reads but describes no possible cutter (FREZA_CHECK)
// or a number outside 1 .. 40, and clamps beyond 16, are left out and reported, the rest taken.
// Cutters not in the list keep their values but are not defined; maxnum is the highest taken.
NFR_REPORT NFR_READ_SECTIONS(TXT_FILE &f, bool cutters, bool blank);
// The cutter list alone, and the blank and clamps alone (NFR_READ_SECTIONS).
NFR_REPORT FREZA_READ(TXT_FILE &f);
NFR_REPORT ZAG_READ(TXT_FILE &f);
// " Файл NAME, строка N: WHAT" for one problem of a report.
std::string NFR_PROBLEM_LINE(const NFR_REPORT &r, const NFR_PROBLEM &p);
// Shows a report on the message lines: the first problem and its reason, how many more, then
// kept_damaged or note_refused as the case is, and waits for a key. Nothing when nothing was found.
void NFR_TELL(const NFR_REPORT &r, std::string_view kept_damaged, std::string_view note_refused);

// Why a file operation failed (errno), in words for the user (UTF-8).
std::string NFR_REASON(int err);

// Start-up: notes the current directory and reads CNC.NFR from it when it opens; what it
// could not take is told on the message lines.
void NFR_READ_STARTUP();
// Normal exit: writes CNC.NFR into the start-up directory, wherever the dialog has walked,
// first keeping a file not taken whole as CNC.NFR.BAD. A file that cannot be written is
// told on standard error and the previous file stays; the program goes on to its end.
void NFR_WRITE_EXIT();
