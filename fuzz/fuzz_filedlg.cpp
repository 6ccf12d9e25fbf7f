// Fuzz target: what the file dialog reads from the disk. The input's first line (at most 64
// bytes) names a file, the rest is that file; the dialog lists the directory in its
// two-column form, which opens the file for its first line and draws it with the stroke
// font, and is then left with Escape. No usable name (empty, "." or "..", a slash or a NUL)
// makes the whole input the file FUZZ.N33; a name the disk refuses skips the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/harness.h"
#include "platform/input.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "panel/dev.h"
#include "panel/filedlg.h"
#include "panel/font.h"
#include "view/view.h"

namespace {

const size_t DLG_NAME_MAX = 64;

int64_t dlg_clock = 0;
bool dlg_open(int, int) { return true; }
void dlg_none() {}
// The dialog waits for a key: Escape, once the first picture is drawn.
void dlg_idle() { INPUT_PUSH_KEY(27, 1); }
int64_t dlg_clock_ms() { return dlg_clock - dlg_clock % 10; }
void dlg_wait() { dlg_clock += 10; }

std::string dlg_dir;

void dlg_start() {
    if (!dlg_dir.empty()) return;
    PLAT = PLAT_BACKEND{"fuzz", dlg_open, dlg_none, dlg_none, dlg_idle, dlg_clock_ms, dlg_wait};
    RAST_INIT(640, 480);
    INPUT_RESET();
    DEV_INSTALL_STUBS();
    DEV_START();
    FONT_LOAD();
    DEV_INSTALL_SCREEN();
    WID_INIT();
    dlg_dir = FUZZ_DIR() + "/dlg";
    std::filesystem::create_directory(dlg_dir);
}

// The file name from the input, or empty when the disk could not hold it.
std::string dlg_name(const uint8_t *data, size_t size, size_t &body) {
    size_t n = 0;
    while (n < size && n < DLG_NAME_MAX && data[n] != '\n') ++n;
    body = n < size && data[n] == '\n' ? n + 1 : n;
    std::string name(reinterpret_cast<const char *>(data), n);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    dlg_start();
    size_t body = 0;
    std::string name = dlg_name(data, size, body);
    if (name.empty()) {
        name = "FUZZ.N33";
        body = 0;
    }
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dlg_dir, ec)) std::filesystem::remove_all(e.path(), ec);
    std::string path = dlg_dir + "/" + name;
    if (std::FILE *fp = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + body, 1, size - body, fp);
        std::fclose(fp);
    } else {
        return 0;  // a name this disk does not take
    }
    std::filesystem::path here = std::filesystem::current_path();
    if (::chdir(dlg_dir.c_str()) != 0) FUZZ_FAIL("cannot enter the dialog directory, errno", errno);
    INPUT_RESET();
    std::string chosen;
    FUZZ_GUARD({}, [&] { chosen = FILE_DIALOG(1, "*.*"); });
    if (::chdir(here.c_str()) != 0) FUZZ_FAIL("cannot leave the dialog directory, errno", errno);
    if (!chosen.empty()) FUZZ_FAIL("Escape chose a file, name bytes", static_cast<long>(chosen.size()));
    if (FILE_LIST.count > 1) FUZZ_FAIL("one file listed as", FILE_LIST.count);
    return 0;
}
