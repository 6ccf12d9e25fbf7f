// End-to-end: torvelina started without --headless where no display can show its window
// says so and ends at once, instead of waiting on a window nobody sees for keys that never come.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const char *const NO_DISPLAY = "no display: start it in a graphical session, or use --headless\n";

std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> s;
    for (const auto &e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
}

// The real binary with no display at all; driver is SDL_VIDEODRIVER's value, empty for unset.
// The timeout turns the old fault, a wait without end, into a failure instead of a hang.
E2E_RUN run_without_display(const std::string &dir, const std::string &driver) {
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                      (driver.empty() ? std::string("-u SDL_VIDEODRIVER") : "SDL_VIDEODRIVER=" + driver);
    std::string cmd = "cd '" + dir + "' && " + env + " timeout -s KILL 60 '" TORVELINA_BIN
                      "' --trace-text trace.txt PART.N33 >stdout.txt 2>stderr.txt </dev/null";
    int rc = std::system(cmd.c_str());
    E2E_RUN r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = E2E_READ(dir + "/stdout.txt");
    r.err = E2E_READ(dir + "/stderr.txt");
    fs::remove(dir + "/stdout.txt");
    fs::remove(dir + "/stderr.txt");
    return r;
}

TEST(NoDisplay, RefusesDriversThatShowNoWindow) {
    TEST_TMPDIR tmp("nodisplay");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "%\r\nN10 G0 X0 Y0\r\nN20 G1 X1000 F450\r\nN30 M02\r\n");
    for (std::string driver : {"dummy", "offscreen", "evdev", ""}) {
        SCOPED_TRACE("SDL_VIDEODRIVER=" + (driver.empty() ? std::string("(unset)") : driver));
        E2E_RUN r = run_without_display(dir, driver);
        EXPECT_EQ(r.status, 1);
        // Libraries may add lines of their own; ours is the last.
        ASSERT_GE(r.err.size(), std::string(NO_DISPLAY).size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - std::string(NO_DISPLAY).size()), NO_DISPLAY) << r.err;
        EXPECT_EQ(r.out, "");
        // Refused before anything was read or written: no settings, no frame store, no trace.
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"PART.N33"}));
    }
}

TEST(NoDisplay, HeadlessStillRunsThere) {
    TEST_TMPDIR tmp("nodisplay-headless");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "%\r\nN10 G0 X0 Y0\r\nN20 G1 X1000 F450\r\nN30 M02\r\n");
    E2E_WRITE(dir + "/keys.txt", "{Esc}0");
    std::string cmd = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy '" TORVELINA_BIN
                      "' --headless --keys-file keys.txt PART.N33 >stdout.txt 2>stderr.txt </dev/null";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << E2E_READ(dir + "/stderr.txt");
    EXPECT_TRUE(fs::exists(dir + "/CNC.NFR"));  // a normal exit
}

}  // namespace
