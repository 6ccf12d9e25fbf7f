// Fuzz target: the .APT reader of the format table, WWODAPT_ANY: the system's own files through
// WWODAPT, those of CAM systems through the CL source reader, with the cutter hooks plugged the
// way the shell plugs them.
#include <cstddef>
#include <cstdint>

#include "formats/aptcam.h"
#include "formats/cls.h"
#include "formats/tooltab.h"
#include "fuzz/harness.h"
#include "sim/freza.h"

static void fuzz_reader(TXT_FILE &f) { WWODAPT_ANY(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TOOL_DEFINED_HOOK = FREZA_DEFINED;
    TOOL_CUTTER_HOOK = FREZA_FROM_FILE;
    FUZZ_READ_PROGRAM(data, size, "FUZZ.APT", fuzz_reader, {}, FUZZ_FINITE_SHORT_NUMBERS);
    return 0;
}
