// Fuzz target: the FRN reader WWODFRN.
#include <cstddef>
#include <cstdint>

#include "formats/frnstn.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODFRN(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.FRN", fuzz_reader, {}, FUZZ_FINITE_SHORT_NUMBERS);
    return 0;
}
