// Batch tool torvelina-cli: the subcommands info, convert, simulate and check as operations on
// the program's own modules, so that the executable and the tests run the same code.
//
// Sections: messages and progress; start and end; loading; the machine (cutters, blank, grid,
// sweep); info; convert; simulate; check; command-line numbers.
#include "batch/batch.h"

#include "sim/check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "formats/cls.h"
#include "formats/tooltab.h"
#include "base/ngcmach.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "formats/kopir.h"
#include "formats/wywod.h"
#include "base/dosfs.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/nfr.h"
#include "base/rterr.h"
#include "base/prog.h"
#include "base/sysio.h"
#include "formats/load.h"
#include "base/txtfile.h"
#include "sim/blank.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/frezlist.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/sled.h"
#include "sim/stl.h"
#include "sim/sweep.h"
#include "toolpath/planout.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/font.h"
#include "view/polybuf.h"
#include "view/view.h"


namespace {

void batch_say_stderr(const std::string &utf8) { std::fprintf(stderr, "torvelina-cli: %s\n", utf8.c_str()); }

}  // namespace

void (*BATCH_SAY)(const std::string &utf8) = batch_say_stderr;
bool BATCH_PROGRESS_BAR = false;

namespace {

// ---- messages and progress ----------------------------------------------------

// The check runs on a finer grid than the start-up one: a rapid grazing the stock by
// a small cutter must not fall between cells. About 2 MB of heights.
constexpr int64_t BATCH_CHECK_CELLS = 1000000;
constexpr int BATCH_BAR_WIDTH = 40;

struct BATCH_BAR_T {
    std::string label;
    int64_t total = 0, done = 0;
    int shown = -1;  // percentage last drawn
};
BATCH_BAR_T bar;

void bar_draw() {
    int pct = bar.total > 0 ? static_cast<int>(std::min<int64_t>(100, bar.done * 100 / bar.total)) : 100;
    if (pct == bar.shown) return;
    bar.shown = pct;
    int fill = pct * BATCH_BAR_WIDTH / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", bar.label.c_str(), std::string(fill, '#').c_str(),
                 std::string(BATCH_BAR_WIDTH - fill, '.').c_str(), pct);
    std::fflush(stderr);
}

void bar_begin(const std::string &label, int64_t total) {
    bar = BATCH_BAR_T{label, total, 0, -1};
    if (BATCH_PROGRESS_BAR) bar_draw();
}

void bar_step(int64_t done) {
    bar.done = done;
    if (BATCH_PROGRESS_BAR) bar_draw();
}

void bar_end() {
    if (!BATCH_PROGRESS_BAR) return;
    bar.done = bar.total;
    bar_draw();
    std::fprintf(stderr, "\n");
}

void say(const std::string &utf8) { BATCH_SAY(utf8); }

void say_warning(const std::string &cp866) { say("warning: " + CP866_TO_UTF8(cp866)); }

std::string fix(double v, int decimals = 3) {
    if (!std::isfinite(v)) return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);  // no "-0.000"
    return s;
}

// A JSON number: fixed with up to six decimals, trailing zeros dropped; null when not finite.
std::string json_num(double v) {
    if (!std::isfinite(v)) return "null";
    std::string s = fix(v, 6);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// A JSON string, always UTF-8: a name in code page 866 (from a DOS disk) is converted.
std::string json_str(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : CP866_AS_UTF8(s)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string xyz_text(const float p[3]) { return "X" + fix(p[0]) + " Y" + fix(p[1]) + " Z" + fix(p[2]); }

std::string json_xyz(const float p[3]) {
    return "[" + json_num(p[0]) + "," + json_num(p[1]) + "," + json_num(p[2]) + "]";
}

// ---- start and end ------------------------------------------------------------------

struct BATCH_STATE_T {
    bool started = false;
};
BATCH_STATE_T batch;

void batch_at_end(bool) { BATCH_END(); }

// The frame store is a file without a name in the temporary directory, so that two runs in one
// directory never share a KDR.TMP, none is left where the run was started, and even a run
// killed outright leaves nothing. Where the file system has no such files, it is made in a
// directory of its own, and its name and the directory go at once, the store kept by its
// descriptor.
void batch_private_dir() {
    // TMPDIR as given: one that cannot be used is said to be so, not quietly replaced.
    const char *env = std::getenv("TMPDIR");
    const std::string base = env && *env ? env : "/tmp";
    RT_TEMP_ON_SIGNALS();
    if (KDR_INIT_NAMELESS(base)) return;
    std::string tmpl = base + "/torvelina-cli-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // Noted while they have names (a store that fails to start ends the run from inside
    // KDR_INIT), and from the moment the directory is made: an output being written is noted
    // too, and a stop removes them all, the file an output was to replace left as it was.
    sigset_t before;
    RT_STOPS_HOLD(before);
    const bool made = IO.mkdtemp(buf.data()) != nullptr;
    const int err = errno;
    const std::string dir = buf.data(), store = dir + "/KDR.TMP";
    if (made) {
        RT_TEMP_NOTE(store.c_str());
        RT_TEMP_NOTE(dir.c_str());
    }
    RT_STOPS_RELEASE(before);
    if (!made) {
        std::fprintf(stderr, "cannot make a private directory in %s%s: %s\n", base.c_str(),
                     env && *env ? " (TMPDIR)" : "", std::strerror(err));
        RT_ERROR(RT_ACCESS_DENIED);
    }
    std::string here = IO_CWD();
    if (!IO_CHDIR(dir)) RT_ERROR(RT_PATH_NOT_FOUND);
    KDR_INIT();
    const bool detached = KDR_DETACH();
    IO_CHDIR(here);
    // What cannot be removed now stays noted for the end of the run to try again.
    if (detached) RT_TEMP_FORGET(store.c_str());
    if (IO.rmdir(dir.c_str()) == 0) RT_TEMP_FORGET(dir.c_str());
}

}  // namespace

// Module start-up as the program does it, with the do-nothing device: frame store (made in
// a private temporary directory and nameless from then on), readers, blank, cutters, height map.
static void BATCH_START() {
    if (batch.started) BATCH_END();
    LOAD_START_MODULES(batch_private_dir);
    WID_INIT();
    FREZA_START_CUTTER1();
    HMAP_GRID.h0 = 32000;
    RD_WARN = say_warning;
    TOOL_DEFINED_HOOK = FREZA_DEFINED;
    TOOL_CUTTER_HOOK = FREZA_FROM_FILE;
    RT_AT_END = batch_at_end;
    batch.started = true;
}

void BATCH_END() {
    if (!batch.started) return;
    batch.started = false;
    KDR_DONE();
}

// ---- loading ------------------------------------------------------------------------

namespace {

struct BATCH_NAME_T {
    std::string dir, stem, ext;  // "dir/" or "", name without extension, ".EXT" or ""
};

BATCH_NAME_T split_path(const std::string &path) {
    BATCH_NAME_T n;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos) n.dir = path.substr(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        n.stem = name;
    } else {
        n.stem = name.substr(0, dot);
        n.ext = name.substr(dot);
    }
    return n;
}

// The format table's entry for a name or an extension; today's users type either case.
int format_of(const std::string &ext) {
    int f = LOAD_FORMAT_OF(ext);
    return f >= 0 ? f : LOAD_FORMAT_OF(CP866_ASCII_UPPER(ext));
}

}  // namespace

// Reads a program and its continuation files into the emptied frame store; BATCH_OK, or the
// exit status after a message (BATCH_USAGE for an unknown format, 2 for a missing file).
static int BATCH_LOAD(const BATCH_PROGRAM_T &p, std::vector<std::string> *files = nullptr) {
    BATCH_NAME_T n = split_path(p.path);
    int fmt = p.from.empty() ? format_of(n.ext) : format_of("." + p.from);
    if (fmt < 0) {
        if (!p.from.empty()) say("unknown input format \"" + p.from + "\"");
        else if (n.ext.empty()) say(p.path + ": no extension to tell the format by; give --from");
        else say(p.path + ": the extension " + n.ext + " names no input format (" + LOAD_FORMAT_NAMES() + "); give --from");
        return BATCH_USAGE;
    }
    POST_RESET();
    RD_WARN_RESET();
    KDR_CLEAR();
    std::string name, ext;
    SPLIT_NAME(CP866_FROM_UTF8(n.stem + n.ext), name, ext);
    CUR_NAME = name;
    CUR_EXT = ext;
    int read = LOAD_READ_PROGRAM(CP866_FROM_UTF8(n.dir), CP866_FROM_UTF8(n.stem), CP866_FROM_UTF8(n.ext), fmt);
    if (read == 0) {
        say("cannot open " + p.path);
        return RT_FILE_NOT_FOUND;
    }
    std::vector<std::string> problem = LOAD_PROBLEM(CP866_FROM_UTF8(p.path), n.ext, read, fmt);
    for (const std::string &line : problem) say("error: " + CP866_TO_UTF8(line.substr(1)));
    if (!problem.empty()) return RT_FILE_NOT_FOUND;
    // The blank as the program's load sizes it, which fixes the height of G53 retracts.
    GABARIT_TRAEKT();
    NGC_RETRACT_RESOLVE(std::max(ZAG_BOX.zmin, ZAG_BOX.zmax));
    if (files) {
        files->clear();
        for (int k = 0; k < read; ++k)
            files->push_back(n.dir + n.stem + (k == 0 ? "" : std::string("-") + static_cast<char>('A' + k - 1)) +
                             n.ext);
    }
    KDR_TOTALS(PATH_LEN, PATH_TIME);
    return BATCH_OK;
}

// ---- the machine --------------------------------------------------------------------

namespace {

// What a settings or .TOL file could not give: a damaged file is an error (nothing taken),
// cutters and clamps left out are warnings.
int settings_report(const NFR_REPORT &r) {
    for (const NFR_PROBLEM &p : r.problems) {
        std::string line = CP866_TO_UTF8(NFR_PROBLEM_LINE(r, p).substr(1) + (p.why.empty() ? "" : ": " + p.why));
        say((r.damaged ? "error: " : "warning: ") + line);
    }
    return r.damaged ? static_cast<int>(RT_BAD_NUMBER) : static_cast<int>(BATCH_OK);
}

int read_settings(const std::string &path) {
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, CP866_FROM_UTF8(path))) {
        say("cannot open " + path);
        return RT_FILE_NOT_FOUND;
    }
    NFR_REPORT r = NFR_READ_SECTIONS(f, true, true);
    TXT_CLOSE(f);
    return settings_report(r);
}

// The batch tool's device counts the segments the sweep draws, for the progress bar.
int64_t swept_segments = 0;

void count_segment(int, int, int) {
    if ((++swept_segments & 1023) == 0) bar_step(swept_segments);
}

// The cutters the sweep sets up: the tools of frames 2 .. KDR_COUNT.
std::set<int> tools_cut() {
    std::set<int> tools;
    float x, y, z, feed;
    int kind, tool;
    for (int32_t k = 2; k <= KDR_COUNT; ++k) {
        KDR_GET(k, x, y, z, feed, kind, tool);
        tools.insert(FREZA_TOOL_OF(tool));
    }
    return tools;
}

// Cutters wider than 100 cells are cut off by the stamping; fine grids make that likely.
void warn_wide_cutters(const std::string &hint) {
    for (int t : tools_cut()) {
        const FREZA_REC &c = FREZA_TAB.cutter[t];
        FREZA_UST(c.D, c.R, c.A, c.H);
        if (FREZA_NX >= FREZA_EXTENT_MAX || FREZA_NY >= FREZA_EXTENT_MAX)
            say("warning: cutter " + std::to_string(t) + " is wider than " + std::to_string(FREZA_EXTENT_MAX) +
                " cells at this step; it cuts only within " +
                fix(FREZA_EXTENT_MAX * std::min(HMAP_GRID.sx, HMAP_GRID.sy)) + " of its axis" + hint);
    }
}

// The whole blank on the grid, as "Расчет детали" takes it on "]"; a step the user gave
// that the capacity cannot hold is told.
void build_blank(std::optional<float> given, bool asked) {
    const ZAG_BOX_T &b = ZAG_BOX;
    float x1 = std::min(b.xmin, b.xmax), x2 = std::max(b.xmin, b.xmax);
    float y1 = std::min(b.ymin, b.ymax), y2 = std::max(b.ymin, b.ymax);
    float step = given ? *given : DET_DEFAULT_STEP(x1, x2, y1, y2, HMAP_CAPACITY);
    RASCH_ZAG(x1, x2, y1, y2, b.zmin, b.zmax, step, step, 0.01f);
    if (asked && HMAP_GRID.sx != step)
        say("note: the step " + fix(step, 4) + " needs more than " + std::to_string(HMAP_CAPACITY) +
            " cells; the grid uses " + fix(HMAP_GRID.sx, 4) + " (--cells lifts the capacity)");
}

}  // namespace

// The cutter table and settings before a load: nfr first, then cutters over it.
static int BATCH_MACHINE_SETUP(const BATCH_MACHINE_T &m) {
    if (!m.nfr.empty()) {
        int st = read_settings(m.nfr);
        if (st != BATCH_OK) return st;
    }
    if (m.cutters.empty()) return BATCH_OK;
    // A settings file is read whole, as the program reads it at start-up, so that a run with
    // it is the run of the program in that file's directory.
    if (CP866_ASCII_UPPER(split_path(m.cutters).ext) != ".TOL") return read_settings(m.cutters);
    std::string title;
    NFR_REPORT r;
    if (FREZA_TOL_READ(CP866_FROM_UTF8(m.cutters), title, &r)) return settings_report(r);
    say("cannot open " + m.cutters);
    return RT_FILE_NOT_FOUND;
}

// The blank after a load: as given, or sized from the toolpath as a load sizes it.
static void BATCH_BLANK(const BATCH_MACHINE_T &m) {
    if (!m.blank) {
        GABARIT_TRAEKT();
        return;
    }
    const std::vector<float> &v = *m.blank;
    // Typed in either order, a pair of limits still means one box.
    ZAG_BOX = ZAG_BOX_T{std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5]),
                        std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5])};
    NGC_RETRACT_RESOLVE(ZAG_BOX.zmax);
}

// Takes the map's blocks for at least cells cells (the start-up 48600 when 0); the capacity.
static int32_t BATCH_CAPACITY(int64_t cells) {
    int64_t blocks = cells <= 0 ? 3 : (cells + HMAP_BLOCK_CELLS - 1) / HMAP_BLOCK_CELLS;
    // HMAP_ALLOC(0) would mean "all memory allows"; one extra block is the least asked.
    int64_t extra = std::clamp<int64_t>(blocks - 1, 1, INT32_MAX / HMAP_BLOCK_CELLS - 1);
    int32_t got = HMAP_ALLOC(static_cast<int>(extra));
    if (cells > got)
        say("note: memory allows " + std::to_string(got) + " cells of the " + std::to_string(cells) + " asked");
    return got;
}

void BATCH_BUILD_BLANK(const BATCH_MACHINE_T &m) {
    build_blank(m.step, m.step.has_value());
    warn_wide_cutters("");
}

void BATCH_BAR_BEGIN(const std::string &label, int64_t total) { bar_begin(label, total); }
void BATCH_BAR_STEP(int64_t done) { bar_step(done); }
void BATCH_BAR_END() { bar_end(); }

void BATCH_MACHINE(const BATCH_MACHINE_T &m) {
    build_blank(m.step, m.step.has_value());
    if (m.envelope) {
        ENVELOPE_RASCH_OBR(m.threads);
        return;
    }
    warn_wide_cutters(" (--method envelope does not)");
    DEVICE_OPS quiet = DEVICE_TABLE;
    DEVICE_TABLE.lineto3 = count_segment;
    swept_segments = 0;
    bar_begin("machining", KDR_COUNT - 1);
    RASCH_OBR();
    bar_end();
    DEVICE_TABLE = quiet;
}

// ---- info ---------------------------------------------------------------------------

namespace {

int write_failed(const std::string &path) {
    say("cannot write " + path);
    return RT_DISK_WRITE;
}

// The machine for info, read before any program: a bad description ends the run at once.
int plan_setup(const BATCH_PLAN_T &plan, size_t programs, STANOK_T &m) {
    if (plan.machine.empty()) return BATCH_OK;
    if (programs > 1 && (!plan.times.empty() || !plan.plot.empty())) {
        say("--times and --plot describe one program; give one FILE");
        return BATCH_USAGE;
    }
    std::string error;
    if (!STANOK_LOAD(plan.machine, m, error)) {
        say(error);
        return BATCH_USAGE;
    }
    if (plan.jd) m.jd = *plan.jd;
    return BATCH_OK;
}

int plan_run(const BATCH_PLAN_T &plan, const STANOK_T &m, BATCH_INFO_T &info) {
    if (plan.machine.empty()) return BATCH_OK;
    info.planned = true;
    info.machine = m;
    PLAN_TOTALS(m, info.plan);
    if (!plan.times.empty() && !PLAN_WRITE_TIMES(m, CP866_FROM_UTF8(plan.times))) return write_failed(plan.times);
    if (!plan.plot.empty() && !PLAN_WRITE_PLOT(m, plan.plot)) return write_failed(plan.plot);
    return BATCH_OK;
}

std::string plan_text(const BATCH_INFO_T &info) {
    const PLAN_TOTALS_T &p = info.plan;
    std::string s = "machine: " + info.machine.source + ", junction deviation " + fix(info.machine.jd, 4) +
                    " mm\nplanned time: " + fix(p.time) + " s (" + fix(p.time / 60) + " min), rapid " +
                    fix(p.rapid_time) + " s, cutting " + fix(p.time - p.rapid_time) + " s\nplanned by tool:";
    for (const auto &[tool, t] : p.by_tool) s += " " + std::to_string(tool) + " " + fix(t) + " s";
    return s + "\n";
}

std::string plan_json(const BATCH_INFO_T &info) {
    const PLAN_TOTALS_T &p = info.plan;
    std::string s = ",\"machine\":" + json_str(info.machine.source) + ",\"junction_deviation\":" +
                    json_num(info.machine.jd) + ",\"planned_time\":" + json_num(p.time) +
                    ",\"planned_rapid_time\":" + json_num(p.rapid_time) + ",\"planned_by_tool\":{";
    bool first = true;
    for (const auto &[tool, t] : p.by_tool) {
        s += std::string(first ? "" : ",") + "\"" + std::to_string(tool) + "\":" + json_num(t);
        first = false;
    }
    return s + "}";
}

}  // namespace

void BATCH_INFO_OF(BATCH_INFO_T &info) {
    info.frames = KDR_COUNT;
    info.length = PATH_LEN;
    info.time = PATH_TIME;
    info.rapids = 0;
    info.have_feed = false;
    std::set<int> tools;
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        float p[3], feed;
        int kind, tool;
        KDR_GET(k, p[0], p[1], p[2], feed, kind, tool);
        for (int a = 0; a < 3; ++a) {
            if (k == 1 || p[a] < info.lo[a]) info.lo[a] = p[a];
            if (k == 1 || p[a] > info.hi[a]) info.hi[a] = p[a];
        }
        tools.insert(tool);
        if (kind == 0) {
            ++info.rapids;
            continue;
        }
        if (!info.have_feed || feed < info.feed_min) info.feed_min = feed;
        if (!info.have_feed || feed > info.feed_max) info.feed_max = feed;
        info.have_feed = true;
    }
    info.tools.assign(tools.begin(), tools.end());
    info.warnings.clear();
    for (const std::string &w : RD_LOAD.kept) info.warnings.push_back(CP866_TO_UTF8(w));
    info.warnings_total = RD_LOAD.total;
    info.unread_lines = RD_LOAD.bad_lines;
}

std::string BATCH_INFO_TEXT(const BATCH_INFO_T &info) {
    std::string s = "file: " + info.file + "\nformat: " + info.format + "\nfiles:";
    for (const std::string &f : info.files) s += " " + f;
    s += "\nframes: " + std::to_string(info.frames) + "\nlength: " + fix(info.length) + "\ntime: " + fix(info.time);
    if (info.frames > 0) {
        static const char axis[3] = {'X', 'Y', 'Z'};
        s += "\nextents:";
        for (int a = 0; a < 3; ++a)
            s += std::string(a ? ", " : " ") + axis[a] + " " + fix(info.lo[a]) + " .. " + fix(info.hi[a]);
    }
    s += "\ntools:";
    for (int t : info.tools) s += " " + std::to_string(t);
    if (info.have_feed) s += "\nfeed: " + fix(info.feed_min, 0) + " .. " + fix(info.feed_max, 0);
    s += "\nrapids: " + std::to_string(info.rapids) + "\n";
    s += "warnings: " + std::to_string(info.warnings_total) + ", lines not read: " + std::to_string(info.unread_lines) + "\n";
    for (const std::string &w : info.warnings) s += "  " + w + "\n";
    if (info.warnings_total > static_cast<int64_t>(info.warnings.size()))
        s += "  ... " + std::to_string(info.warnings_total - static_cast<int64_t>(info.warnings.size())) + " more\n";
    if (info.planned) s += plan_text(info);
    return s;
}

static std::string BATCH_INFO_JSON(const BATCH_INFO_T &info) {
    std::string s = "{\"file\":" + json_str(info.file) + ",\"format\":" + json_str(info.format) + ",\"files\":[";
    for (size_t k = 0; k < info.files.size(); ++k) s += (k ? "," : "") + json_str(info.files[k]);
    s += "],\"frames\":" + std::to_string(info.frames) + ",\"length\":" + json_num(info.length) +
         ",\"time\":" + json_num(info.time) + ",\"extents\":";
    if (info.frames > 0) {
        s += "{";
        static const char *const axis[3] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a)
            s += std::string(a ? "," : "") + "\"" + axis[a] + "\":[" + json_num(info.lo[a]) + "," +
                 json_num(info.hi[a]) + "]";
        s += "}";
    } else {
        s += "null";
    }
    s += ",\"tools\":[";
    for (size_t k = 0; k < info.tools.size(); ++k) s += (k ? "," : "") + std::to_string(info.tools[k]);
    s += "],\"feed\":";
    s += info.have_feed ? "{\"min\":" + json_num(info.feed_min) + ",\"max\":" + json_num(info.feed_max) + "}"
                        : std::string("null");
    s += ",\"rapids\":" + std::to_string(info.rapids) + ",\"warnings\":[";
    for (size_t k = 0; k < info.warnings.size(); ++k) s += (k ? "," : "") + json_str(info.warnings[k]);
    s += "],\"warnings_total\":" + std::to_string(info.warnings_total) +
         ",\"unread_lines\":" + std::to_string(info.unread_lines);
    if (info.planned) s += plan_json(info);
    return s + "}";
}

int BATCH_RUN_INFO(const std::vector<std::string> &files, const std::string &from, bool json, std::FILE *out,
                   const BATCH_PLAN_T &plan) {
    STANOK_T machine;
    if (int st = plan_setup(plan, files.size(), machine)) return st;
    BATCH_START();
    std::vector<std::string> parts;
    for (const std::string &file : files) {
        BATCH_INFO_T info;
        int st = BATCH_LOAD(BATCH_PROGRAM_T{file, from}, &info.files);
        if (st != BATCH_OK) return st;
        info.file = file;
        info.format = CP866_ASCII_UPPER(from.empty() ? split_path(file).ext.substr(1) : from);
        BATCH_INFO_OF(info);
        if (int st = plan_run(plan, machine, info)) return st;
        parts.push_back(json ? BATCH_INFO_JSON(info) : BATCH_INFO_TEXT(info));
    }
    std::string text;
    if (json && parts.size() != 1) text = "[";
    for (size_t k = 0; k < parts.size(); ++k) text += (k ? (json ? ",\n" : "\n") : "") + parts[k];
    if (json && parts.size() != 1) text += "]";
    if (json) text += "\n";
    std::fputs(text.c_str(), out);
    return BATCH_OK;
}

// ---- convert ------------------------------------------------------------------------

namespace {

// The output formats convert knows, for the message that names them.
std::string out_format_names() {
    std::string names;
    for (const WYWOD_FORMAT &f : WYWOD_FORMATS) names += (names.empty() ? "" : ", ") + CP866_ASCII_LOWER(f.name);
    return names;
}

void apply_settings(const BATCH_CONVERT_T &c) {
    POST_UST_T &p = POST_UST;
    if (c.interp) p.interp = static_cast<int16_t>(*c.interp);
    if (c.step) p.step = *c.step;
    if (c.eob) p.eob = CP866_FROM_UTF8(*c.eob).substr(0, 255);
    if (c.spaces) p.spaces = 1;
    if (c.decimals) POST_SET_DECIMALS(*c.decimals);
    if (c.no_point) p.point = 0;
    p.absolute = c.incremental ? 0 : 1;
    if (c.axes)
        for (int a = 0; a < 3; ++a) p.axis[a] = CP866_FROM_UTF8((*c.axes)[a]).substr(0, 8);
}

// The run-time error for an output that cannot be put in place, as DOS numbered them.
int create_error(int err) {
    if (err == ENOENT || err == ENOTDIR) return RT_PATH_NOT_FOUND;
    if (err == EACCES || err == EPERM || err == EROFS || err == EISDIR || err == ENODEV) return RT_ACCESS_DENIED;
    return RT_DISK_WRITE;
}

// Why an output cannot be written, for the message.
std::string write_reason(int err) {
    if (err == ENODEV) return "it is a device or FIFO, not a file";
    return std::strerror(err);
}

// The output is written beside OUT and takes its place only when complete, as the dialog
// writes: a failure leaves an old OUT as it was.
int write_job(const WYWOD_JOB &job, const std::string &headers, const std::string &out_path) {
    TXT_FILE f;
    errno = 0;
    if (!TXT_OPEN_REPLACE_OS(f, out_path)) {
        int err = errno;
        say("cannot write " + out_path + ": " + write_reason(err));
        return create_error(err);
    }
    std::string here = IO_CWD();
    if (!headers.empty() && !IO_CHDIR(headers)) {
        int err = errno;
        TXT_ABANDON(f);
        say("cannot enter " + headers + ": " + std::strerror(err));
        return create_error(err);
    }
    bool made = WYWOD_WRITE(job, f);
    if (!headers.empty()) IO_CHDIR(here);
    for (const std::string &note : KOPIR_NOTES) say_warning(note.substr(1));
    if (made) return BATCH_OK;
    if (f.error == E2BIG) {
        say("refused to write " + out_path + ": the staircase of --step would pass 100 million blocks or 2 GB");
        return BATCH_USAGE;
    }
    say("cannot write " + out_path + ": " + std::strerror(f.error));
    return create_error(f.error);
}

// OUT must not be a file the program was read from unless --force says so: compared as files
// on the disk (the input found regardless of case, as it was opened), not as names.
bool refuse_own_input(const BATCH_PROGRAM_T &in, const std::vector<std::string> &files, const std::string &out) {
    for (size_t k = 0; k < files.size(); ++k) {
        if (!DOS_SAME_FILE(DOS_RESOLVE(CP866_FROM_UTF8(files[k])), out)) continue;
        std::string as = out == files[k] ? "" : " " + files[k];
        if (k == 0)
            say(out + " is the input file" + as + "; give --force to write over it");
        else
            say(out + " is" + as + (as.empty() ? "" : ",") + " a continuation file of " + in.path +
                "; give --force to write over it");
        return true;
    }
    return false;
}

}  // namespace

int BATCH_RUN_CONVERT(const BATCH_PROGRAM_T &in, const std::string &out_path, const BATCH_CONVERT_T &c) {
    std::string name = c.to;
    if (name.empty()) {
        std::string ext = split_path(out_path).ext;
        name = ext.empty() ? "" : ext.substr(1);
    }
    const WYWOD_FORMAT *f = WYWOD_FIND(name);
    if (!f) {
        say(name.empty() ? out_path + ": no extension to tell the output format by; give --to"
                         : "unknown output format \"" + name + "\" (" + out_format_names() + ")");
        return BATCH_USAGE;
    }
    BATCH_START();
    std::vector<std::string> files;
    int st = BATCH_LOAD(in, &files);
    if (st != BATCH_OK) return st;
    if (!c.force && refuse_own_input(in, files, out_path)) return BATCH_USAGE;
    // A load selects standard view 8; the plotter file is drawn in the plane of the view.
    WID_STD(c.view);
    apply_settings(c);
    WYWOD_JOB job;
    job.format = f;
    job.program_number = CP866_FROM_UTF8(c.program_number);
    job.title = CP866_FROM_UTF8(c.title);
    job.arcs = c.arcs ? 1 : 0;
    return write_job(job, c.headers, out_path);
}

// ---- simulate -----------------------------------------------------------------------

namespace {

// The view fitted to the grid's box from the blank's bottom to its top.
void fit_to_part() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    float umin = 0, vmin = 0, umax = 0, vmax = 0;
    bool first = true;
    for (int32_t i : {int32_t{1}, g.NX})
        for (int32_t j : {int32_t{1}, g.NY})
            for (int32_t h : {int32_t{0}, static_cast<int32_t>(g.h0)}) {
                float x, y, z, u, v;
                HMAP_FROM_CELL(i, j, h, x, y, z);
                WID_UV(x, y, z, u, v);
                umin = first || u < umin ? u : umin;
                umax = first || u > umax ? u : umax;
                vmin = first || v < vmin ? v : vmin;
                vmax = first || v > vmax ? v : vmax;
                first = false;
            }
    WID_FIT(umin, vmin, umax, vmax);
}

bool no_key() { return false; }

DEVICE_OPS part_screen_quiet;  // the device table BATCH_PART_SCREEN replaced

// The part image as the program shows it after "Расчет детали", on a screen of its own.
bool write_png(const BATCH_SIMULATE_T &s) {
    BATCH_PART_SCREEN(s);
    RIS_DET();
    bool ok = RAST_PNG(s.png);
    BATCH_PART_SCREEN_END();
    return ok;
}

}  // namespace

void BATCH_PART_SCREEN(const BATCH_SIMULATE_T &s) {
    part_screen_quiet = DEVICE_TABLE;
    PLAT_USE_HEADLESS();
    RAST_INIT(s.screen_w, s.screen_h);
    DEV_INSTALL_SCREEN();
    DEVICE_TABLE.keypressed = no_key;  // no keyboard to stop the drawing
    WID_INIT();
    WID_STD(s.view);
    WID_SCREEN_RESET();
    fit_to_part();
    DET_PALETTE();
    VIEW_INNER();
}

void BATCH_PART_SCREEN_END() { DEVICE_TABLE = part_screen_quiet; }

namespace {

// Loads the program into the machine: settings, program, blank and the map's blocks.
int machine_load(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, int64_t default_cells,
                 std::vector<std::string> *files = nullptr) {
    BATCH_START();
    int st = BATCH_MACHINE_SETUP(m);
    if (st == BATCH_OK) st = BATCH_LOAD(in, files);
    if (st != BATCH_OK) return st;
    BATCH_BLANK(m);
    BATCH_CAPACITY(m.cells > 0 ? m.cells : default_cells);
    return BATCH_OK;
}

}  // namespace

int BATCH_MACHINE_LOAD(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, int64_t default_cells,
                       std::vector<std::string> *files) {
    return machine_load(in, m, default_cells, files);
}

bool BATCH_PART_PNG(const BATCH_SIMULATE_T &s) { return write_png(s); }
std::string BATCH_FIX(double v, int decimals) { return fix(v, decimals); }
std::string BATCH_JSON_NUM(double v) { return json_num(v); }
std::string BATCH_JSON_STR(const std::string &s) { return json_str(s); }
int BATCH_CREATE_ERROR(int err) { return create_error(err); }
std::string BATCH_WRITE_REASON(int err) { return write_reason(err); }

// ---- check --------------------------------------------------------------------------

namespace {

const char *const FIND_NAMES[4] = {"rapid_cut", "below_bottom", "clamp", "no_tool"};

// The check's progress on the bar: begun with the first move, ended with the last.
void check_progress(int64_t done, int64_t total) {
    if (done == 0) bar_begin("checking", total);
    else if (done == total) bar_end();
    else bar_step(done);
}

}  // namespace

std::string BATCH_FINDING_TEXT(const CHECK_FINDING &f) {
    std::string move = xyz_text(f.to) + " from " + xyz_text(f.from);
    switch (f.kind) {
        case FIND_RAPID_CUT:
            return "frame " + std::to_string(f.frame) + ": rapid move removes material down to Z" + fix(f.z) + " (" +
                   std::to_string(f.cells) + " cells): " + move;
        case FIND_BELOW_BOTTOM:
            return "frame " + std::to_string(f.frame) + ": cut below the blank's bottom Z" + fix(ZAG_BOX.zmin) +
                   ", down to Z" + fix(f.z) + ": " + move;
        case FIND_CLAMP:
            return "frame " + std::to_string(f.frame) + ": cutter enters clamp " + std::to_string(f.clamp) + " at X" +
                   fix(f.at[0]) + " Y" + fix(f.at[1]) + " Z" + fix(f.z) + ": " + move;
        default:
            return (f.last_frame > f.frame ? "frames " + std::to_string(f.frame) + "-" + std::to_string(f.last_frame)
                                           : "frame " + std::to_string(f.frame)) +
                   ": tool " + std::to_string(f.tool) + " is not defined in the cutter table: " + xyz_text(f.to);
    }
}

std::string BATCH_FINDING_JSON(const CHECK_FINDING &f) {
    std::string s = "{\"kind\":" + json_str(FIND_NAMES[f.kind]) + ",\"frame\":" + std::to_string(f.frame) +
                    ",\"last_frame\":" + std::to_string(f.last_frame) + ",\"tool\":" + std::to_string(f.tool) +
                    ",\"from\":" + json_xyz(f.from) + ",\"to\":" + json_xyz(f.to);
    if (f.kind == FIND_RAPID_CUT) s += ",\"z\":" + json_num(f.z) + ",\"cells\":" + std::to_string(f.cells);
    if (f.kind == FIND_BELOW_BOTTOM) s += ",\"z\":" + json_num(f.z) + ",\"bottom\":" + json_num(ZAG_BOX.zmin);
    if (f.kind == FIND_CLAMP) {
        const float at[3] = {f.at[0], f.at[1], f.z};
        s += ",\"clamp\":" + std::to_string(f.clamp) + ",\"at\":" + json_xyz(at);
    }
    return s + "}";
}

namespace {

// The check's own step: the capacity's, but never so fine that a cutter reaches past the
// 100 cells of the stamping, which would leave its rim out of the findings.
float check_step() {
    const ZAG_BOX_T &b = ZAG_BOX;
    float step = DET_DEFAULT_STEP(std::min(b.xmin, b.xmax), std::max(b.xmin, b.xmax), std::min(b.ymin, b.ymax),
                                  std::max(b.ymin, b.ymax), HMAP_CAPACITY);
    for (int t : tools_cut()) {
        const FREZA_REC &c = FREZA_TAB.cutter[t];
        float reach = std::max(c.D / 2, c.A > 0 ? FREZA_SECH(c.H, c.D, c.R, c.A) / 2 : 0.0f);
        if (std::isfinite(reach)) step = std::max(step, reach / (FREZA_EXTENT_MAX - 2));
    }
    return step;
}

}  // namespace

int BATCH_RUN_CHECK(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, bool json, std::FILE *out) {
    int st = machine_load(in, m, BATCH_CHECK_CELLS);
    if (st != BATCH_OK) return st;
    build_blank(m.step ? *m.step : check_step(), m.step.has_value());
    warn_wide_cutters(" (a larger --step keeps it whole)");
    std::vector<CHECK_FINDING> found;
    CHECK_FINDINGS(found, check_progress);
    int count[4] = {};
    for (const CHECK_FINDING &f : found) ++count[f.kind];
    std::string text;
    if (json) {
        text = "{\"file\":" + json_str(in.path) + ",\"findings\":[";
        for (size_t k = 0; k < found.size(); ++k) text += (k ? ",\n" : "\n") + BATCH_FINDING_JSON(found[k]);
        text += "],\"counts\":{";
        for (int k = 0; k < 4; ++k)
            text += (k ? ",\"" : "\"") + std::string(FIND_NAMES[k]) + "\":" + std::to_string(count[k]);
        text += "}}\n";
    } else {
        for (const CHECK_FINDING &f : found) text += BATCH_FINDING_TEXT(f) + "\n";
        text += found.empty() ? std::string("no findings\n")
                              : std::to_string(found.size()) + " findings: " + std::to_string(count[0]) +
                                    " rapid cuts, " + std::to_string(count[1]) + " below the bottom, " +
                                    std::to_string(count[2]) + " clamp hits, " + std::to_string(count[3]) +
                                    " undefined tools\n";
    }
    std::fputs(text.c_str(), out);
    return found.empty() ? BATCH_OK : BATCH_FINDINGS;
}

// ---- command-line numbers -----------------------------------------------------------------

bool BATCH_PARSE_REAL(const std::string &text, float &value) {
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++int_digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++frac_digits;
    }
    if (i != n || int_digits + frac_digits == 0) return false;
    value = ZAPROS_PARSE(text);
    return std::isfinite(value);
}

bool BATCH_PARSE_REALS(const std::string &text, size_t n, std::vector<float> &values) {
    values.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        float v;
        if (!BATCH_PARSE_REAL(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values.size() == n;
}
