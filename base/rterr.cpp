// Fatal run-time errors and the common end of the program.
#include "base/rterr.h"

#include <cstdio>
#include <cstdlib>

static void rt_no_end(bool) {}
void (*RT_AT_END)(bool normal) = rt_no_end;

void (*RT_SCREEN_CLOSE)() = nullptr;

static bool rt_ending = false;

void RT_EXIT(int status, bool normal) {
    if (!rt_ending) {
        rt_ending = true;  // an error inside an end hook must not loop
        RT_AT_END(normal);
    }
    RT_TEMP_DROP();
    std::fflush(stdout);
    std::exit(status);
}

void RT_ERROR(int code) {
    // One report: a second error while the first one's end hooks run (a dump that cannot be
    // written either) is the same failure's echo.
    static bool reported = false;
    if (!reported) std::fprintf(stderr, "Runtime error %d\n", code);
    reported = true;
    if (!rt_ending && RT_SCREEN_CLOSE) RT_SCREEN_CLOSE();
    RT_EXIT(code, false);
}
