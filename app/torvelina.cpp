// torvelina: the interactive milling simulator, in a window or headless.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <sstream>

#include "app/opts.h"
#include "formats/ngcflow.h"
#include "platform/keyscript.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/rterr.h"
#include "base/sysio.h"
#include "shell/shell.h"
#include "sim/compare.h"
#include "sim/hmap.h"
#include "toolpath/plan.h"
#include "sim/image.h"
#include "toolpath/pick.h"
#include "panel/font.h"

namespace {

struct APP_OPTIONS {
    bool headless = false;
    std::string keys, keys_file, screenshot, screen = "640x480", date, dump_hmap, trace_text, file, var, tools, model;
    std::string machine, jd;  // cycle-time planning for "Данные"
    int64_t cells = 0;        // height-map capacity, 0 the usual
};

APP_OPTIONS app;

bool app_shot(const std::string &path) {
    if (RAST_PNG(path)) return true;
    std::fprintf(stderr, "torvelina: cannot write %s\n", path.c_str());
    return false;
}

void app_at_end(bool normal) {
    if (!normal) KDR_FLUSH();  // KDR.TMP stays on disk complete, for whoever looks at it
    if (!app.screenshot.empty()) app_shot(app.screenshot);
    if (!app.dump_hmap.empty() && !HMAP_DUMP(app.dump_hmap))
        std::fprintf(stderr, "torvelina: cannot write %s\n", app.dump_hmap.c_str());
}

std::FILE *app_trace = nullptr;

// One line per text drawn: viewport origin, the vector as passed, colour, mode, the text.
void app_trace_text(const std::string &text, int x0, int y0, int x1, int y1, int x2, int y2) {
    std::fprintf(app_trace, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", RAST.vp_x1, RAST.vp_y1, x0,
                 y0, x1, y1, x2, y2, RAST.colour, RAST.write_mode, CP866_TO_UTF8(text).c_str());
}

// The machine "Данные" plans on: a file, or "default"; error says what is wrong.
bool app_machine(std::string &error) {
    if (app.machine.empty() && app.jd.empty()) return true;
    if (!STANOK_LOAD(app.machine.empty() ? "default" : app.machine, PLAN_MACHINE, error)) return false;
    double mm;
    if (!app.jd.empty() && !OPT_JD(app.jd, mm, error)) return false;
    if (!app.jd.empty()) PLAN_MACHINE.jd = mm;
    PLAN_HAVE_MACHINE = true;
    return true;
}

bool app_script(std::string &error) {
    std::string text = app.keys;
    if (!app.keys_file.empty()) {
        std::FILE *in = IO_FOPEN(app.keys_file, "rb");
        if (!in) {
            error = "cannot read key script " + app.keys_file;
            return false;
        }
        // Bounded, so that a script of endless bytes (/dev/zero) is refused, not read for ever.
        const size_t script_max = size_t{16} << 20;
        std::string file_text(script_max + 1, '\0');
        file_text.resize(std::fread(file_text.data(), 1, file_text.size(), in));
        std::fclose(in);
        if (file_text.size() > script_max) {
            error = "key script " + app.keys_file + " is longer than 16 MB";
            return false;
        }
        // An editor's final line end is not meant as a key.
        if (!file_text.empty() && file_text.back() == '\n') file_text.pop_back();
        if (!file_text.empty() && file_text.back() == '\r') file_text.pop_back();
        text = file_text + text;
    }
    return KS_PARSE(text, error);
}

// "Расчет детали" compares with the design model: exact envelope, band colours, the deviation in "Данные".
void app_plug_model() {
    RASCH_OBR_HOOK = CMP_RASCH_OBR;
    DET_PALETTE = CMP_PALETTE;
    DET_TINT = CMP_TINT;
    DANNYE_NOTE = CMP_NOTE_AT;
}

}  // namespace

int main(int argc, char **argv) {
    // A file-size limit must fail the write (and be reported), not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RT_TEMP_ON_SIGNALS();
    CLI::App cli{"Torvelina 2.1: milling simulation and NC program conversion", "torvelina"};
    cli.set_version_flag("--version", "torvelina 2.1");
    cli.add_flag("--headless", app.headless, "no window: in-memory screen, virtual clock, key script input");
    cli.add_option("--keys", app.keys, "key script played before any real input");
    cli.add_option("--keys-file", app.keys_file, "key script read from a file");
    cli.add_option("--screenshot", app.screenshot, "write the screen as PNG when the program ends");
    cli.add_option("--screen", app.screen, "screen size WxH (default 640x480)");
    cli.add_option("--date", app.date, "the date the program reads, YYYY-MM-DD");
    cli.add_option("--dump-hmap", app.dump_hmap, "write the height map as text when the program ends");
    cli.add_option("--trace-text", app.trace_text, "append a line per text drawn to this file");
    cli.add_option("--var", app.var, "LinuxCNC parameter file (.var, mm): work offsets for G53, G28 and G30");
    cli.add_option("--tools", app.tools, "LinuxCNC tool table (.tbl, mm): diameters for G41/G42, lengths for G43, cutters");
    cli.add_option("--subroutines", NGC_SUB_DIRS, "directory of subroutine files NAME.ngc (after the program's own)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::ExistingDirectory);
    cli.add_option("--machine", app.machine,
                   "LinuxCNC INI file, grbl settings dump or \"default\": \"Данные\" shows the planned time");
    cli.add_option("--junction-deviation", app.jd, "junction deviation in mm, over the machine's");
    cli.add_option("--model", app.model, "STL design model: \"Расчет детали\" shows the deviation from it");
    cli.add_option("--cells", app.cells, "height-map capacity in cells for \"Расчет детали\" (48600 to 100000000)");
    cli.add_option("FILE", app.file, "NC program to load");
    if (int st = OPT_PARSE(cli, argc, argv, 2); st >= 0) return st;
    int w, h;
    if (app.cells != 0 && (app.cells < 48600 || app.cells > 100000000)) {
        std::fprintf(stderr, "torvelina: --cells wants a number of cells from 48600 to 100000000\n");
        return 2;
    }
    std::string error;
    bool options_read = OPT_SCREEN(app.screen, w, h, error) && (app.date.empty() || OPT_DATE(app.date, error)) &&
                        OPT_VAR(app.var, error) && OPT_TOOLS(app.tools, error) && app_machine(error);
    if (!options_read) {
        std::fprintf(stderr, "torvelina: %s\n", error.c_str());
        return 2;
    }
    if (!app_script(error)) {
        std::fprintf(stderr, "torvelina: %s\n", error.c_str());
        return 2;
    }
    if (app.headless) {
        PLAT_USE_HEADLESS();
    } else if (!PLAT_USE_SDL() || !PLAT_SDL_DISPLAY()) {
        // Before anything is read or written: the directory stays as it was.
        std::fprintf(stderr, "no display: start it in a graphical session, or use --headless\n");
        return 1;
    }
    if (!app.trace_text.empty()) {
        app_trace = IO_FOPEN(app.trace_text, "a");
        if (!app_trace) {
            std::fprintf(stderr, "torvelina: cannot write %s\n", app.trace_text.c_str());
            return 2;
        }
        std::setvbuf(app_trace, nullptr, _IOLBF, 1 << 14);
        TEXT_TRACE = app_trace_text;
    }
    if (!app.model.empty()) {
        const float no_offset[3] = {0, 0, 0};
        if (!CMP_LOAD_MODEL(app.model, no_offset, error)) {
            std::fprintf(stderr, "torvelina: %s\n", error.c_str());
            return 2;
        }
    }
    RAST_INIT(w, h);
    KS_SHOT_HOOK = app_shot;
    RT_AT_END = app_at_end;
    SHELL_OPTIONS opt;
    opt.have_file = !app.file.empty();
    opt.file = CP866_FROM_UTF8(app.file);
    if (!app.model.empty()) opt.plug = app_plug_model;
    opt.cells = static_cast<int32_t>(app.cells);
    SHELL_RUN(opt);
}
