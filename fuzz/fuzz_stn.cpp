// Fuzz target: the STN reader WWODSTN.
#include <cstddef>
#include <cstdint>

#include "formats/frnstn.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODSTN(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.STN", fuzz_reader, {}, FUZZ_FINITE_SHORT_NUMBERS);
    return 0;
}
