// Temporary files that a stop of the program removes. Apart from the run-time stop itself, so
// that builds that stop differently (the fuzz targets) keep the same registry.
#include <unistd.h>

#include <cstring>

#include "shell/rterr.h"

// Fixed buffers: RT_TEMP_DROP may run in a signal handler, which must not allocate.
static char rt_temps[RT_TEMP_MAX][4096];

bool RT_TEMP_NOTE(const char *os_path) {
    if (std::strlen(os_path) >= sizeof rt_temps[0]) return false;
    for (char *slot : rt_temps)
        if (!slot[0]) {
            std::strcpy(slot, os_path);
            return true;
        }
    return false;
}

void RT_TEMP_FORGET(const char *os_path) {
    for (char *slot : rt_temps)
        if (slot[0] && std::strcmp(slot, os_path) == 0) slot[0] = '\0';
}

void RT_TEMP_DROP() {
    for (char *slot : rt_temps)
        if (slot[0]) {
            ::unlink(slot);
            slot[0] = '\0';
        }
}
