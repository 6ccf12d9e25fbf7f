// Shared harness of the fuzz targets: inputs as files, run-time stops caught, frames checked.
// Each process has a scratch directory; an input is written there and opened the way the
// program opens its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "shell/txtfile.h"

// What RT_ERROR throws in the fuzz build instead of ending the process (rt_stop.cpp).
struct FUZZ_STOP {
    int code;
};

// Prints the reason and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] void FUZZ_FAIL(const char *what, long value);

// The scratch directory of this process: created on first use under $TMPDIR, removed at exit.
const std::string &FUZZ_DIR();
// Writes the input as file `name` in the scratch directory (replacing it) and returns its path.
std::string FUZZ_PUT_FILE(const std::string &name, const uint8_t *data, size_t size);
// Files opened so far and not closed (a mark for FUZZ_CLOSE_SINCE).
int FUZZ_OPEN_FILES();
// Closes the files opened after the mark, as the end of the process would after a stop.
void FUZZ_CLOSE_SINCE(int mark);

// Runs body. A run-time stop whose code is listed in `allowed` is an end the format
// prescribes and is returned, with the files opened meanwhile closed; any other stop is a
// finding and aborts. 0 when none came.
template <class BODY> int FUZZ_GUARD(std::initializer_list<int> allowed, BODY &&body) {
    const int mark = FUZZ_OPEN_FILES();
    try {
        body();
        return 0;
    } catch (const FUZZ_STOP &stop) {
        for (int code : allowed)
            if (code == stop.code) {
                FUZZ_CLOSE_SINCE(mark);
                return code;
            }
        FUZZ_FAIL("run-time error where the format allows none:", stop.code);
    }
}

// Creates the frame store in the scratch directory once, and quiets reader warnings.
void FUZZ_START_FRAMES();

// When every coordinate of the frames must be finite: always (readers that refuse or clamp
// numbers beyond any machine), or when no run of digits in the input is longer than 18
// (readers that scan digits into a single, where 39 digits rightly give infinity).
enum FUZZ_FINITE { FUZZ_FINITE_ALWAYS, FUZZ_FINITE_SHORT_NUMBERS };
// One program reader on one input: the load's fresh state (no frames, parameters 0,
// warnings forgotten, default cutters), the input as file `name`, the reader under
// FUZZ_GUARD, then every frame read back as the shell's totals after a load read them.
void FUZZ_READ_PROGRAM(const uint8_t *data, size_t size, const std::string &name, void (*reader)(TXT_FILE &),
                       std::initializer_list<int> allowed, FUZZ_FINITE finite);
// Reads frames 1 .. KDR_COUNT back (a count beyond the records the store holds stops with a read
// error, which is a finding) and checks what every frame must hold: a kind 0 .. 3, and finite
// coordinates when `finite` says so.
void FUZZ_CHECK_FRAMES(bool finite);
