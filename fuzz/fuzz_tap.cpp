// Fuzz target: the G-code reader in its .TAP mode (absolute, centres always relative, hundredths).
#include <cstddef>
#include <cstdint>

#include "formats/gcode.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODNC(f, 1, 1, 100.0f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.TAP", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
