// Output dialog "Вывод в файл": the output menu, the file-name prompts, the
// CNC-family settings, and the one sequence of file steps that the dialog and
// the batch tool share so that both write the same bytes.
#pragma once
#include <string>

#include "base/txtfile.h"

// Output menu items in the dialog's order.
enum WYWOD_ITEM { WYWOD_APT_ITEM = 1, WYWOD_N33_ITEM, WYWOD_CNC_ITEM, WYWOD_CLD_ITEM, WYWOD_UGF_ITEM, WYWOD_STN_ITEM };

// What one output writes, as the dialog's answers give it.
struct WYWOD_JOB {
    int item = WYWOD_APT_ITEM;   // WYWOD_ITEM
    int cnc_type = 1;            // 1 CNC, 2 HDN, 3 FRN (CNC family only)
    std::string program_number;  // replaces "@" in CNC.BEG / HDN.BEG and their trailers
    std::string title;           // second comment line when not empty (CNC and HDN)
    int arcs = 0;                // N33 arc fitting
};

// The extension an output of the job gets, with its dot (".CNC", ".HDN", ".FRN" by type).
std::string WYWOD_EXT(const WYWOD_JOB &job);
// Writes the job over the whole frame store with POST_UST as it is (headers and trailers, the
// date comment lines, the writer) into f, opened by TXT_OPEN_REPLACE or TXT_OPEN_REPLACE_OS, and
// puts it in place. False when that failed: f.error says why, and the old file is as it was.
// Headers and trailers skipped or cut are left in KOPIR_NOTES (formats/kopir.h).
bool WYWOD_WRITE(const WYWOD_JOB &job, TXT_FILE &f);
// True when the job's output would pass CNC_MAX_BLOCKS or CNC_MAX_BYTES (a staircase of tiny
// steps); WYWOD_WRITE then refuses it with f.error E2BIG.
bool WYWOD_TOO_BIG(const WYWOD_JOB &job);
// The main-menu command "Вывод в файл".
void WYWOD();
