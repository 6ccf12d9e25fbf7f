// Fuzz target: [ ] expressions and O-word control flow of RS274/NGC programs. The input is first
// evaluated as one value (compacted as a line is): it must come out finite, or fail with its
// reason; then it is run as a program, whose loops and calls must end within the bound on lines
// run and leave only finite frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ngc.h"
#include "formats/ngcexpr.h"
#include "formats/ngcflow.h"
#include "fuzz/harness.h"

static void fuzz_reader(TXT_FILE &f) { WWODNGC(f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Loops of many passes cost the fuzzer time, not coverage.
    NGC_FLOW_LINES_MAX = 20000;
    std::string code;
    NGC_COMPACT(std::string_view(reinterpret_cast<const char *>(data), size), code);
    NGC_PARAMS_RESET();
    NGC_EXPR_ERROR.clear();
    size_t at = 0;
    double v = 0;
    int r = NGC_VALUE(code, at, v);
    if (at > code.size()) FUZZ_FAIL("the value read past the text:", static_cast<long>(at));
    if (r == NGC_VALUE_OK && !std::isfinite(v)) FUZZ_FAIL("a value that is not finite", 0);
    if (r == NGC_VALUE_ERROR && NGC_EXPR_ERROR.empty()) FUZZ_FAIL("a failed value without its reason", 0);
    if (r == NGC_VALUE_NONE && at != 0) FUZZ_FAIL("no value, yet text was taken:", static_cast<long>(at));
    FUZZ_READ_PROGRAM(data, size, "FUZZ.NGC", fuzz_reader, {}, FUZZ_FINITE_ALWAYS);
    return 0;
}
