// Shared harness of the fuzz targets: inputs as files, run-time stops caught, frames checked.
// Each process has a scratch directory; an input is written there and opened the way the
// program opens its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/txtfile.h"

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
// Once: stub devices, a view of scale 1, a small height map and the cutter profiles, for the
// targets that machine or check frames.
void FUZZ_START_SIM();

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

// Frames from fuzz bytes: `size` / 16 records (at most max_frames) laid out as the frame store
// holds them (X, Y, Z singles, feed int16, tool byte, kind byte), put in the emptied store as
// frames 1 .. n. The kind keeps its low two bits. A coordinate that is no finite number becomes 0
// and one beyond ±range is folded into it, so the targets explore logic, not NaN paths; a record
// whose kind byte is 0x80 .. 0x83 keeps its finite coordinates as they are (the extremes a
// real file may hold; a narrow band of kind bytes, so that they stay a small share of the inputs:
// a far-away segment costs millions of steps). True when some frame kept a coordinate beyond ±range.
bool FUZZ_PUT_FRAMES(const uint8_t *data, size_t size, float range, int32_t max_frames);
// Moves every coordinate beyond ±range out to at least ±1e12. The sweep walks a move of fewer
// steps than its limit (67 million) step by step even outside the grid, which is bounded but
// seconds under the sanitizers, and clips a longer one to the grid first: far frames then take
// the clipping, the path such frames are let through for.
void FUZZ_FAR_FRAMES_FARTHER(float range);
// Rewrites the stored frames so that the cutter (FREZA_TOOL_OF of the tool) changes at most
// `changes` times: later frames keep the tool of the frame before. Each change rebuilds the
// stamping tables, which random tool bytes would otherwise ask for at every frame.
void FUZZ_LIMIT_TOOL_CHANGES(int changes);
// Takes a fuzz byte from the front of data (0 once the bytes are used up).
uint8_t FUZZ_TAKE_BYTE(const uint8_t *&data, size_t &size);
// The cutter table from fuzz bytes: a count byte (0 .. 3 cutters), then 5 bytes a cutter (number,
// D, R as a share of D/2, A, H) on a scale of at most dmax; each is taken only when FREZA_CHECK
// lets it cut, as the cutter editor and the readers take cutters. Starts from FREZA_INIT.
void FUZZ_TAKE_CUTTERS(const uint8_t *&data, size_t &size, float dmax);
