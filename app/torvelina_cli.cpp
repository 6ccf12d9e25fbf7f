// torvelina-cli: the batch tool: describes, converts, machines and checks NC programs, never opening a window.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>

#include "app/opts.h"
#include "formats/ngcflow.h"
#include "platform/plat.h"
#include "batch/batch.h"
#include "batch/batchsim.h"
#include "base/cp866.h"
#include "panel/msg.h"

namespace {

const char *const CLI_FOOTER =
    "Exit status: 0 success, 1 findings (check) or a gouge deeper than the tolerance (compare), 2 bad\n"
    "usage or a file that cannot be read, otherwise the run-time error number: 3 a directory that does\n"
    "not exist (--headers, the output's), 5 access denied, 100 read error, 101 write error, 103 file not\n"
    "open, 106 bad number, 203 heap overflow.\n"
    "Input formats go by the extension (APT N33 CNC CLD STN TAP FRN TRM NC NGC GCODE CLS NCL CLT, either\n"
    "case) or by --from NAME; NAME-A, NAME-B ... continuation files are read after NAME when the name\n"
    "has at most six characters. Messages are UTF-8 on standard error; files keep code page 866.";

// The option texts as typed; numbers are read after parsing so that they are read the way
// the program's own value prompts read them.
struct CLI_ARGS {
    bool verbose = false, json = false;
    std::vector<std::string> files;
    std::string in, out, from, date, screen = "640x480", step, blank, axes, var, tools;
    BATCH_CONVERT_T conv;
    BATCH_MACHINE_T machine;
    BATCH_SIMULATE_T sim;
    std::string eob, method = "stamp";
    BATCH_PLAN_T plan;
    std::string jd;
    BATCH_COMPARE_T cmp;
    std::string tolerance, offset;
};

CLI_ARGS args;

int usage(const std::string &text) {
    std::fprintf(stderr, "torvelina-cli: %s\n", text.c_str());
    return BATCH_USAGE;
}

// A step that is given must lay a grid or a staircase.
int cli_step(CLI::App *cmd, std::optional<float> &step) {
    if (cmd->count("--step") == 0) return BATCH_OK;
    float v;
    if (!BATCH_PARSE_REAL(args.step, v) || !(v > 0)) return usage("--step wants a number above 0, e.g. 0.25");
    step = v;
    return BATCH_OK;
}

int cli_blank(CLI::App *cmd) {
    if (cmd->count("--blank") == 0) return BATCH_OK;
    std::vector<float> v;
    if (!BATCH_PARSE_REALS(args.blank, 6, v)) return usage("--blank wants X1,Y1,Z1,X2,Y2,Z2");
    args.machine.blank = v;
    return BATCH_OK;
}

void add_var(CLI::App *cmd) {
    cmd->add_option("--var", args.var, "LinuxCNC parameter file (.var, mm): work offsets for G53, G28 and G30");
    cmd->add_option("--tools", args.tools, "LinuxCNC tool table (.tbl, mm): diameters for G41/G42, lengths for G43, cutters");
    cmd->add_option("--subroutines", NGC_SUB_DIRS, "directory of subroutine files NAME.ngc (after the program's own)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::ExistingDirectory);
}

void add_input(CLI::App *cmd) {
    cmd->add_option("IN", args.in, "the program (its continuation files follow it)")->required();
    cmd->add_option("--from", args.from, "input format by name (apt, n33, cnc, ngc, cls ...) instead of the extension");
    add_var(cmd);
}

void add_machine(CLI::App *cmd) {
    cmd->add_option("--cutters", args.machine.cutters,
                    "cutter table from a .TOL file, or a CNC.NFR read whole as --nfr reads it");
    cmd->add_option("--nfr", args.machine.nfr, "CNC.NFR read as at start-up: cutters, blank and clamps");
    cmd->add_option("--blank", args.blank, "blank box X1,Y1,Z1,X2,Y2,Z2 (else sized from the toolpath)");
    cmd->add_option("--step", args.step, "grid step (else the one that fills the capacity)");
    cmd->add_option("--cells", args.machine.cells, "height-map capacity in cells (simulate: 48600, check: 1000000)")
        ->check(CLI::Range(int64_t{1}, int64_t{2000000000}));
}

CLI::App *add_info(CLI::App &app) {
    CLI::App *cmd = app.add_subcommand("info", "format, frames, length, time, extents, tools and feeds of programs");
    cmd->add_option("FILE", args.files, "programs to describe")->required();
    cmd->add_option("--from", args.from, "input format by name instead of the extension");
    cmd->add_flag("--json", args.json, "one JSON object (an array of them for several files)");
    add_var(cmd);
    cmd->add_option("--machine", args.plan.machine,
                    "plan the cycle time on this machine: a LinuxCNC INI file, a grbl settings dump ($$), or "
                    "\"default\" for the built-in one");
    cmd->add_option("--junction-deviation", args.jd, "junction deviation in mm, over the machine's (default 0.01)");
    cmd->add_option("--times", args.plan.times, "CSV of every move: frame, line, its planned time (s), end speed (mm/min)");
    cmd->add_option("--plot", args.plan.plot, "PNG of the planned speed over time beside the programmed feed");
    return cmd;
}

CLI::App *add_convert(CLI::App &app) {
    CLI::App *cmd = app.add_subcommand(
        "convert", "write the program in another format, byte for byte as \"Вывод в файл\" does");
    add_input(cmd);
    cmd->add_option("OUT", args.out, "the file to write")->required();
    cmd->add_option("--to", args.conv.to, "output format: apt cld n33 cnc hdn frn stn ugf (else OUT's extension)");
    cmd->add_option("--interp", args.conv.interp, "0 linear, 1 Z stepped apart, 2 smallest-move axis stepped")
        ->check(CLI::Range(0, 2));
    cmd->add_option("--step", args.step, "largest step of the stepped axis (default 0.5)");
    cmd->add_option("--eob", args.eob, "end-of-block characters");
    cmd->add_flag("--spaces", args.conv.spaces, "a space before each word and between letter and value");
    cmd->add_option("--decimals", args.conv.decimals, "digits after the decimal point (default 3)")
        ->check(CLI::Range(0, 9));
    cmd->add_flag("--no-point", args.conv.no_point, "integers in units of the precision");
    cmd->add_flag("--incremental", args.conv.incremental, "increments instead of absolute values");
    cmd->add_option("--axes", args.axes, "axis letters X,Y,Z (up to 8 characters each)");
    cmd->add_flag("--arcs", args.conv.arcs, "N33: fit circular arcs");
    cmd->add_option("--program-number", args.conv.program_number, "replaces @ in the CNC and HDN headers");
    cmd->add_option("--title", args.conv.title, "CNC and HDN: a second comment line");
    cmd->add_option("--date", args.date, "the date of the comment line, YYYY-MM-DD (else today)");
    cmd->add_option("--view", args.conv.view, "UGF: standard view 1 .. 9 whose plane is plotted (default 8)")
        ->check(CLI::Range(1, 9));
    cmd->add_option("--headers", args.conv.headers,
                    "directory of N33.BEG, CNC.BEG, CNC.END ... (else the current one; missing ones are "
                    "created empty)");
    cmd->add_flag("--force", args.conv.force,
                  "write over OUT even when it is the input file or one of its continuation files");
    return cmd;
}

CLI::App *add_simulate(CLI::App &app) {
    CLI::App *cmd = app.add_subcommand(
        "simulate", "machine the program into the blank as \"Расчет детали\" does and write the part");
    add_input(cmd);
    add_machine(cmd);
    cmd->add_option("--png", args.sim.png, "the shaded part image as the program draws it");
    cmd->add_option("--view", args.sim.view, "standard view 1 .. 9 of the image (default 8)")->check(CLI::Range(1, 9));
    cmd->add_option("--screen", args.screen, "screen of the image, WxH (default 640x480)");
    cmd->add_option("--stl", args.sim.stl, "binary STL of the machined part: top surface, walls, bottom");
    cmd->add_option("--method", args.method, "stamp: the program's own sweep (default); envelope: the exact swept "
                                         "envelope, multi-core, for fine grids")
        ->check(CLI::IsMember({"stamp", "envelope"}));
    cmd->add_option("--threads", args.machine.threads, "threads of the envelope (default one per processor)")
        ->check(CLI::Range(0, 1024));
    cmd->add_option("--animate", args.sim.animate,
                    "an animation of the cut, GIF (.gif) or animated PNG (.png): the part image at evenly "
                    "spaced moments with the cutter drawn, the last one the finished part");
    cmd->add_option("--pictures", args.sim.pictures, "pictures of the animation (default 100)")
        ->check(CLI::Range(1, 10000));
    cmd->add_option("--fps", args.sim.fps, "pictures a second of the animation (default 10)")->check(CLI::Range(1, 100));
    cmd->add_option("--heights", args.sim.heights,
                    "heights as a 16-bit PGM: pixel (c, r) is cell (c + 1, NY - r), value = height in 0.01 above "
                    "the grid's Zmin (below it: 0)");
    return cmd;
}

CLI::App *add_check(CLI::App &app) {
    CLI::App *cmd = app.add_subcommand(
        "check", "report rapids into stock, cuts below the blank, clamp hits and undefined tools (exit 1 if any)");
    add_input(cmd);
    add_machine(cmd);
    cmd->add_flag("--json", args.json, "the findings as one JSON object");
    return cmd;
}

CLI::App *add_compare(CLI::App &app) {
    CLI::App *cmd = app.add_subcommand(
        "compare", "machine the program and measure the part against its STL design model (exit 1 on a gouge)");
    add_input(cmd);
    add_machine(cmd);
    cmd->add_option("--model", args.cmp.model, "the design model: binary or ASCII STL in the program's coordinates")
        ->required();
    cmd->add_option("--model-offset", args.offset, "X,Y,Z added to the model's coordinates");
    cmd->add_option("--tolerance", args.tolerance, "deviations within +-T are on size; a gouge deeper fails (default 0.05)");
    cmd->add_option("--method", args.method, "envelope: the exact swept envelope (default); stamp: the program's own sweep")
        ->check(CLI::IsMember({"stamp", "envelope"}));
    cmd->add_option("--threads", args.machine.threads, "threads (default one per processor)")->check(CLI::Range(0, 1024));
    cmd->add_option("--png", args.cmp.png, "plan-view deviation map with its legend and scale");
    cmd->add_option("--shaded", args.cmp.shaded, "the part image coloured by deviation band");
    cmd->add_option("--view", args.cmp.view, "standard view 1 .. 9 of the part image (default 8)")->check(CLI::Range(1, 9));
    cmd->add_option("--screen", args.screen, "size of both pictures, WxH (default 640x480)");
    cmd->add_flag("--json", args.cmp.json, "the result as one JSON object");
    return cmd;
}

void trace_message(int line, std::string_view text) {
    std::fprintf(stderr, "[%d] %s\n", line, CP866_TO_UTF8(text).c_str());
}

int run_convert(CLI::App *cmd) {
    if (cmd->count("--step")) {
        if (int st = cli_step(cmd, args.conv.step)) return st;
    }
    if (cmd->count("--eob")) args.conv.eob = args.eob;
    if (cmd->count("--axes")) {
        std::vector<std::string> a;
        std::stringstream in(args.axes);
        for (std::string part; std::getline(in, part, ',');) a.push_back(part);
        if (a.size() != 3 || args.axes.back() == ',') return usage("--axes wants three letters, e.g. X,Y,Z");
        args.conv.axes = a;
    }
    std::string error;
    if (cmd->count("--date") && !OPT_DATE(args.date, error)) return usage(error);
    return BATCH_RUN_CONVERT(BATCH_PROGRAM_T{args.in, args.from}, args.out, args.conv);
}

// Planning options without --machine plan on the built-in machine.
int run_info(CLI::App *cmd) {
    if (cmd->count("--junction-deviation")) {
        double mm;
        std::string error;
        if (!OPT_JD(args.jd, mm, error)) return usage(error);
        args.plan.jd = mm;
    }
    if (args.plan.machine.empty() && (args.plan.jd || !args.plan.times.empty() || !args.plan.plot.empty()))
        args.plan.machine = "default";
    return BATCH_RUN_INFO(args.files, args.from, args.json, stdout, args.plan);
}

int run_machine_options(CLI::App *cmd) {
    if (int st = cli_step(cmd, args.machine.step)) return st;
    return cli_blank(cmd);
}

int run_simulate(CLI::App *cmd) {
    if (int st = run_machine_options(cmd)) return st;
    args.machine.envelope = args.method == "envelope";
    if ((cmd->count("--pictures") || cmd->count("--fps")) && args.sim.animate.empty())
        return usage("--pictures and --fps belong to --animate");
    std::string error;
    if (!OPT_SCREEN(args.screen, args.sim.screen_w, args.sim.screen_h, error)) return usage(error);
    return BATCH_RUN_SIMULATE(BATCH_PROGRAM_T{args.in, args.from}, args.machine, args.sim, stdout);
}

int run_compare(CLI::App *cmd) {
    if (int st = run_machine_options(cmd)) return st;
    args.machine.envelope = cmd->count("--method") == 0 || args.method == "envelope";
    if (cmd->count("--tolerance")) {
        float t;
        if (!BATCH_PARSE_REAL(args.tolerance, t) || t < 0) return usage("--tolerance wants a number of 0 or more, e.g. 0.05");
        args.cmp.tolerance = t;
    }
    if (cmd->count("--model-offset")) {
        std::vector<float> v;
        if (!BATCH_PARSE_REALS(args.offset, 3, v)) return usage("--model-offset wants X,Y,Z");
        for (int a = 0; a < 3; ++a) args.cmp.offset[a] = v[a];
    }
    std::string error;
    if (!OPT_SCREEN(args.screen, args.cmp.screen_w, args.cmp.screen_h, error)) return usage(error);
    return BATCH_RUN_COMPARE(BATCH_PROGRAM_T{args.in, args.from}, args.machine, args.cmp, stdout);
}

int run_check(CLI::App *cmd) {
    if (int st = run_machine_options(cmd)) return st;
    return BATCH_RUN_CHECK(BATCH_PROGRAM_T{args.in, args.from}, args.machine, args.json, stdout);
}

}  // namespace

int main(int argc, char **argv) {
    // A file-size limit makes a write fail (EFBIG) instead of killing the tool, so the output
    // being written is dropped and an old file of that name stays as it was.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"torvelina-cli 2.1: NC programs described, converted, machined and checked", "torvelina-cli"};
    app.footer(CLI_FOOTER);
    app.set_version_flag("--version", "torvelina-cli 2.1");
    app.require_subcommand(1);
    app.add_flag("-v,--verbose", args.verbose, "show the program's own messages on standard error");
    CLI::App *info = add_info(app);
    CLI::App *convert = add_convert(app);
    CLI::App *simulate = add_simulate(app);
    CLI::App *check = add_check(app);
    CLI::App *compare = add_compare(app);
    if (int st = OPT_PARSE(app, argc, argv, BATCH_USAGE); st >= 0) return st;
    BATCH_PROGRESS_BAR = ::isatty(2) != 0;
    if (args.verbose) SOOBSH_TRACE = trace_message;
    std::string error;
    if (!OPT_VAR(args.var, error)) return usage(error);
    if (!OPT_TOOLS(args.tools, error)) return usage(error);
    int status = BATCH_USAGE;
    if (info->parsed()) status = run_info(info);
    if (convert->parsed()) status = run_convert(convert);
    if (simulate->parsed()) status = run_simulate(simulate);
    if (check->parsed()) status = run_check(check);
    if (compare->parsed()) status = run_compare(compare);
    BATCH_END();
    std::fflush(stdout);
    return status;
}
