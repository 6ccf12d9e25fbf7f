// Fuzz target: the CL data reader WWODCLD; a token that is no number stops the program
// (invalid numeric format, 106) by design.
#include <cstddef>
#include <cstdint>

#include "formats/cld.h"
#include "fuzz/harness.h"
#include "shell/rterr.h"

static void fuzz_reader(TXT_FILE &f) { WWODCLD(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CLD", fuzz_reader, {RT_BAD_NUMBER}, FUZZ_FINITE_ALWAYS);
    return 0;
}
