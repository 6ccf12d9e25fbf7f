// Fuzz target: the G-code reader in its .N33 mode (incremental, hundredths, feed codes).
#include <cstddef>
#include <cstdint>

#include "formats/gcode.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODNC(f, 0, 0, 100.0f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.N33", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
