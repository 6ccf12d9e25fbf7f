// Output dialog "Вывод в файл": the table of output formats, the output menu, the
// file-name prompts, the CNC-family settings, and the one sequence of file steps
// that the dialog and the batch tool share so that both write the same bytes.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "base/txtfile.h"

// What the dialog asks for a format after the file name.
enum WYWOD_ASKS : unsigned {
    WYWOD_ASK_ARCS = 1,  // " 1 - Круговая интерполяция, 0 - Нет": the N33 arc fitting
    WYWOD_ASK_POST = 2,  // the settings menu, then " Номер программы :" and " Заголовок :"; the
                         // number replaces "@" in the header and trailer, the date and the title
                         // are comment lines after the header
};

struct WYWOD_JOB;

// One output format: what the dialog shows and asks for it, and how its file is written.
struct WYWOD_FORMAT {
    const char *name = "";          // "APT": the extension after its dot; `convert --to` in either case
    // The output menu's line; empty for another member of the item above, which the type question
    // " 1 - CNC, 2 - HDN, 3 - FRN " (built from the members' names) chooses.
    std::string_view item = {};
    std::string_view prompt = {};   // file-name prompt; empty for " Вывод в файл (.NAME) :"
    const char *stem = nullptr;     // header STEM.BEG and trailer STEM.END copied around it; null: none
    bool at = false;                // "@" in them replaced by the program number (by nothing unless asked)
    unsigned asks = 0;              // WYWOD_ASKS
    // The CNC family: absolute values when chosen, block numbers from 100, the size guard, and the
    // output menu shown again afterwards.
    bool post = false;
    void (*write)(TXT_FILE &f, const WYWOD_JOB &job) = nullptr;  // the writer over the whole frame store
};

// Every output format, in the output menu's order.
extern const std::span<const WYWOD_FORMAT> WYWOD_FORMATS;

// What one output writes, as the dialog's answers or the batch tool's options give it.
struct WYWOD_JOB {
    const WYWOD_FORMAT *format = nullptr;  // a row of WYWOD_FORMATS
    std::string program_number;  // replaces "@" in the header and trailer (WYWOD_ASK_POST formats)
    std::string title;           // second comment line when not empty (WYWOD_ASK_POST formats)
    int arcs = 0;                // N33 arc fitting
};

// The format of that name (ASCII letters in either case), or null.
const WYWOD_FORMAT *WYWOD_FIND(std::string_view name);
// The extension an output of the job gets, with its dot (".CNC"); empty without a format.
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
