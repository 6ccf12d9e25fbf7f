// Fuzz target: the RS274/NGC reader of .NC, .NGC and .GCODE programs.
#include <cstddef>
#include <cstdint>

#include "formats/ngc.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODNGC(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_READ_PROGRAM(data, size, "FUZZ.NC", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
