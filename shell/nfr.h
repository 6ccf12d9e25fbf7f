// Settings file CNC.NFR: the cutter list block (shared with .TOL files) and the
// blank and clamps section, written in fixed columns and read free-form.
#pragma once
#include <cstdint>
#include <string>

#include "shell/txtfile.h"

struct NFR_STATE_T {
    std::string start_dir;  // operating-system path of the directory CNC.NFR was read from
};
extern NFR_STATE_T NFR_STATE;

// Writes the defined cutters 1 .. maxnum with their count line and heading.
void FREZA_WRITE(TXT_FILE &f);
// Reads a cutter list into FREZA_TAB: the defined flags and maxnum are replaced; lines with
// numbers outside 1 .. 40 are read and dropped; a list that ends early keeps the lines read.
void FREZA_READ(TXT_FILE &f);
// Writes the blank box line, the clamp count line and one line per clamp.
void ZAG_WRITE(TXT_FILE &f);
// Reads the blank box and the clamps; clamps beyond 16 are read and dropped; an early
// end keeps what was read whole.
void ZAG_READ(TXT_FILE &f);

// Free-form numbers: blanks and line ends before a number are skipped and it ends at the
// next blank or line end. False at the end of the file; a text that is no number stops
// the program (invalid numeric format).
bool NFR_READ_REAL(TXT_FILE &f, float &value);
bool NFR_READ_INT(TXT_FILE &f, int32_t &value);
// The rest of the current line (without its line end), and the reader on the next line.
std::string NFR_REST_OF_LINE(TXT_FILE &f);

// Start-up: notes the current directory and reads CNC.NFR from it when it opens.
void NFR_READ_STARTUP();
// Normal exit: writes CNC.NFR into the start-up directory, wherever the dialog has walked.
void NFR_WRITE_EXIT();
