// Fuzz target: the APT CL source reader of .CLS, .NCL and .CLT files, with the cutter hooks
// plugged the way the shell plugs them, so CUTTER/ statements reach a real cutter table.
#include <cstddef>
#include <cstdint>

#include "formats/cls.h"
#include "formats/tooltab.h"
#include "fuzz/harness.h"
#include "sim/freza.h"

namespace {


void fuzz_reader(TXT_FILE &f) { WWODCLS(f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TOOL_DEFINED_HOOK = FREZA_DEFINED;
    TOOL_CUTTER_HOOK = FREZA_FROM_FILE;
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CLS", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
