// Fuzz target: the APT CL source reader of .CLS, .NCL and .CLT files, with the cutter hooks
// plugged the way the shell plugs them, so CUTTER/ statements reach a real cutter table.
#include <cstddef>
#include <cstdint>

#include "formats/cls.h"
#include "fuzz/harness.h"
#include "sim/freza.h"

namespace {

bool fuzz_tool_defined(int tool) {
    return FREZA_IN_TABLE(tool) && FREZA_TAB.cutter[tool].defined && tool <= FREZA_TAB.maxnum;
}

void fuzz_cutter_from_file(int tool, float diameter, float corner_radius) {
    if (!FREZA_IN_TABLE(tool)) return;
    FREZA_REC &c = FREZA_TAB.cutter[tool];
    c.D = diameter;
    c.R = corner_radius;
    c.defined = true;
    if (tool > FREZA_TAB.maxnum) FREZA_TAB.maxnum = static_cast<int16_t>(tool);
}

void fuzz_reader(TXT_FILE &f) { WWODCLS(f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CLS_TOOL_DEFINED = fuzz_tool_defined;
    CLS_CUTTER_HOOK = fuzz_cutter_from_file;
    FUZZ_READ_PROGRAM(data, size, "FUZZ.CLS", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
