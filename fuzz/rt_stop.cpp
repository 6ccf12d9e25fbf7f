// Run-time stops of the fuzz build, in place of base/rterr.cpp. A stop that a format
// prescribes (invalid numeric format in a .CLD or CNC.NFR number) would end the process,
// and libFuzzer counts every exit inside a target as a crash; so RT_ERROR throws its code
// to FUZZ_GUARD, which unwinds the reader (destructors run, nothing leaks) and lets the
// target decide whether that code was allowed. Ending the program in any other way is a finding.
#include "base/rterr.h"

#include "fuzz/harness.h"

static void rt_no_end(bool) {}
void (*RT_AT_END)(bool normal) = rt_no_end;
void (*RT_SCREEN_CLOSE)() = nullptr;

// A stop removes the temporary files noted, as the program's own stop does on its way out.
void RT_ERROR(int code) {
    RT_TEMP_DROP();
    throw FUZZ_STOP{code};
}

void RT_EXIT(int status, bool) { FUZZ_FAIL("the program asked to end with status", status); }
