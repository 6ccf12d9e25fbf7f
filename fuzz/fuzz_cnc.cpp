// Fuzz target: the G-code reader in its .CNC mode (absolute, millimetres).
#include <cstddef>
#include <cstdint>

#include "formats/gcode.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CNC", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
