// Fuzz target: the CL data reader WWODCLD; a token that is no number stops the program (106) by design.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "formats/cld.h"
#include "shell/rterr.h"

static void fuzz_reader(TXT_FILE &f) { WWODCLD(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CLD", fuzz_reader, {RT_BAD_NUMBER}, FUZZ_FINITE_ALWAYS);
    return 0;
}
