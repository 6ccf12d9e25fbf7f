// Fuzz target: the APT source reader WWODAPT.
#include <cstddef>
#include <cstdint>

#include "formats/apt.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODAPT(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.APT", fuzz_reader, {}, FUZZ_FINITE_SHORT_NUMBERS);
    return 0;
}
