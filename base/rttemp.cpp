// Temporary files that a stop of the program removes. Apart from the run-time stop itself, so
// that builds that stop differently (the fuzz targets) keep the same registry.
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <string>

#include "base/rawio.h"
#include "base/rterr.h"
#include "base/sysio.h"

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

void RT_TEMP_PRIVATE(const std::string &path) {
    const std::string &dir = RAW_PRIVATE_DIR();
    if (dir.empty() || path.compare(0, dir.size() + 1, dir + "/") != 0) return;
    RT_TEMP_FORGET(path.c_str());  // each noted once: a store made again takes no further slot
    RT_TEMP_NOTE(path.c_str());
    RT_TEMP_FORGET(dir.c_str());
    RT_TEMP_NOTE(dir.c_str());
}

void RT_TEMP_DROP() {
    for (char *slot : rt_temps)
        if (slot[0] && IO.unlink(slot) == 0) slot[0] = '\0';
    for (char *slot : rt_temps)  // what unlink left: the directories, their files gone now
        if (slot[0]) {
            IO.rmdir(slot);
            slot[0] = '\0';
        }
}

namespace {

void rt_on_signal(int sig) {
    RT_TEMP_DROP();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void RT_STOPS_HOLD(sigset_t &before) {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
}

void RT_STOPS_RELEASE(const sigset_t &before) { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }

void RT_TEMP_ON_SIGNALS() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, rt_on_signal);
}
