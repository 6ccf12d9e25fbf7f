// Fuzz target: machine descriptions (LinuxCNC INI files, grbl settings dumps) read from text
// and from a file, as torvelina-cli info --machine and torvelina --machine read them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "toolpath/stanok.h"

namespace {

// A machine the planner may use: every rate and acceleration above 0, none a NaN.
void check_machine(const STANOK_T &m) {
    for (int a = 0; a < 3; ++a) {
        if (!(m.vmax[a] > 0) || !std::isfinite(m.vmax[a])) FUZZ_FAIL("axis rate not a finite number above 0", a);
        if (!(m.amax[a] > 0) || !std::isfinite(m.amax[a])) FUZZ_FAIL("axis acceleration not above 0", a);
    }
    if (!(m.vlin > 0) || !(m.alin > 0) || !(m.rapid > 0)) FUZZ_FAIL("path limit not above 0", 0);
    if (!(m.jd >= 0) || !std::isfinite(m.jd)) FUZZ_FAIL("junction deviation not a number of 0 or more", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size), error;
    STANOK_T m;
    STANOK_DEFAULT(m);
    bool ok = false;
    FUZZ_GUARD({}, [&] { ok = STANOK_PARSE(text, "m.ini", m, error); });
    if (ok) check_machine(m);
    else if (error.empty()) FUZZ_FAIL("description refused without a message, bytes", static_cast<long>(size));
    std::string path = FUZZ_PUT_FILE("M.INI", data, size), file_error;
    STANOK_T f;
    bool file_ok = false;
    FUZZ_GUARD({}, [&] { file_ok = STANOK_READ(path, f, file_error); });
    if (file_ok != ok) FUZZ_FAIL("the file and its text read differently, ok", ok);
    if (file_ok) check_machine(f);
    return 0;
}
