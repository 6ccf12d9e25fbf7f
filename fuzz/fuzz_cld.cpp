// Fuzz target: the CL data reader WWODCLD; a token that is no number leaves its line out and is
// told, so no input may stop the program.
#include <cstddef>
#include <cstdint>

#include "formats/cld.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODCLD(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CLD", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
