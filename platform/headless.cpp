// Headless backend: the frame buffer stays in memory, the clock is virtual
// and input comes only from the key script.
#include <cstdio>

#include "platform/plat.h"
#include "base/rterr.h"

namespace {

// Virtual time of day: starts at noon and moves only while the program waits.
int64_t hl_clock = 12LL * 3600 * 1000;
const int64_t HL_DAY = 24LL * 3600 * 1000;

bool hl_open(int, int) { return true; }
void hl_close() {}
void hl_pump() {}

void hl_idle() {
    if (PLAT_SCRIPT_NEXT()) return;
    std::fprintf(stderr, "key script exhausted\n");
    RT_EXIT(3, false);
}

int64_t hl_clock_ms() { return hl_clock - hl_clock % 10; }
void hl_clock_wait() { hl_clock = (hl_clock + 10) % HL_DAY; }

}  // namespace

extern const PLAT_BACKEND PLAT_HEADLESS = {
    .name = "headless",
    .open = hl_open,
    .close = hl_close,
    .pump = hl_pump,
    .idle = hl_idle,
    .clock_ms = hl_clock_ms,
    .clock_wait = hl_clock_wait,
};

// Until the shell chooses, the program runs headless.
PLAT_BACKEND PLAT = PLAT_HEADLESS;
