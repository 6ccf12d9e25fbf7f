// Batch tool torvelina-cli: the subcommands info, convert, simulate and check as operations on
// the program's own modules, so that the executable and the tests run the same code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/check.h"
#include "toolpath/plan.h"

// Exit statuses besides the run-time error numbers (base/rterr.h).
enum { BATCH_OK = 0, BATCH_FINDINGS = 1, BATCH_USAGE = 2 };

// Where messages for the user go (UTF-8); the default prints "torvelina-cli: TEXT" on standard error.
extern void (*BATCH_SAY)(const std::string &utf8);
// Progress bars on standard error; the executable sets it when standard error is a terminal.
extern bool BATCH_PROGRESS_BAR;

// A program to load. Texts are UTF-8, as the command line gives them.
struct BATCH_PROGRAM_T {
    std::string path;  // the first file; its continuation files NAME-A, NAME-B ... follow it
    std::string from;  // format by name (APT, N33, NGC ...) instead of by the extension
};

// The machine around the program and the grid it is machined on (simulate, check).
struct BATCH_MACHINE_T {
    std::string cutters;  // .TOL file whose cutter list replaces the table's; any other file as nfr
    std::string nfr;      // CNC.NFR read as at start-up: cutter list, blank and clamps
    std::optional<std::vector<float>> blank;  // X1 Y1 Z1 X2 Y2 Z2; else sized from the toolpath
    std::optional<float> step;                // grid step; else the one that fills the capacity
    int64_t cells = 0;                        // capacity asked for; 0 keeps the command's own
    bool envelope = false;  // simulate: the exact swept envelope instead of the program's stamping
    int threads = 0;        // threads of the envelope; 0 one per processor
};

// What the loaded program is (info).
struct BATCH_INFO_T {
    std::string file, format;        // as given; the format's name (extension without the dot)
    std::vector<std::string> files;  // every file read, continuations included
    int32_t frames = 0;
    float length = 0, time = 0;      // KDR_TOTALS
    float lo[3] = {}, hi[3] = {};    // extents of frames 1 .. frames in X, Y, Z
    std::vector<int> tools;          // tool numbers of the frames, ascending, each once
    bool have_feed = false;          // a frame other than a rapid exists
    float feed_min = 0, feed_max = 0;  // feeds of the frames that are not rapids (kind 0)
    int32_t rapids = 0;              // frames of kind 0
    std::vector<std::string> warnings;  // every warning of the load (UTF-8), as far as it kept them
    int64_t warnings_total = 0;         // warnings of the load, kept or not
    int64_t unread_lines = 0;           // lines of the load that could not be read
    bool planned = false;            // a machine was given: the plan's figures below hold
    STANOK_T machine;                // the machine planned on
    PLAN_TOTALS_T plan;              // planned times, seconds
};

// Cycle-time planning for info; nothing is planned while machine is empty.
struct BATCH_PLAN_T {
    std::string machine;            // --machine FILE, or "default" for the built-in machine
    std::optional<double> jd;       // --junction-deviation, mm: overrides the machine's
    std::string times, plot;        // --times FILE.csv, --plot FILE.png; empty: not written
};

// Output settings of convert; an option left out keeps what the dialog starts with.
struct BATCH_CONVERT_T {
    std::string to;  // apt cld n33 cnc hdn frn stn ugf; empty: by the output's extension
    std::optional<int> interp;
    std::optional<float> step;
    std::optional<std::string> eob;  // UTF-8
    bool spaces = false, no_point = false, incremental = false, arcs = false;
    std::optional<int> decimals;
    std::optional<std::vector<std::string>> axes;  // three letters, UTF-8
    std::string program_number, title;            // UTF-8
    int view = 8;                                 // standard view of the plotter file
    std::string headers;                          // directory of N33.BEG, CNC.END ...; empty: current
    bool force = false;                           // OUT may be the input file or one of its continuations
};

// Pictures and solids simulate writes; empty paths are skipped.
struct BATCH_SIMULATE_T {
    std::string png, stl, heights;
    int view = 8;                     // standard view of the picture
    int screen_w = 640, screen_h = 480;
    std::string animate;              // .gif or .png animation of the cut (batch/batchanim.h)
    int pictures = 100, fps = 10;     // its pictures and their pace
};

// The design model compare measures the part against, and what it writes.
struct BATCH_COMPARE_T {
    std::string model;                // STL file, binary or ASCII, in the program's coordinates
    float offset[3] = {0, 0, 0};      // added to every corner of the model
    double tolerance = 0.05;          // deviations within +-tolerance are on size
    std::string png, shaded;          // deviation map (plan) and coloured part image; empty: none
    int view = 8;                     // standard view of the part image
    int screen_w = 640, screen_h = 480;
    bool json = false;
};

// Frame store closed; also run at every end of the program.
void BATCH_END();
// Builds the whole blank on the grid of the step (default from the capacity) and machines the
// program into it with the sweep of "Расчет детали" (or the exact envelope when asked).
void BATCH_MACHINE(const BATCH_MACHINE_T &m);
// Only the blank of BATCH_MACHINE: the grid laid and filled, cutters too wide for it told.
void BATCH_BUILD_BLANK(const BATCH_MACHINE_T &m);
// The headless screen the part image is drawn on: view s.view fitted to the grid's box, the
// ramp palette, no keyboard; BATCH_PART_SCREEN_END gives the device table back.
void BATCH_PART_SCREEN(const BATCH_SIMULATE_T &s);
void BATCH_PART_SCREEN_END();
// The progress bar on standard error (when BATCH_PROGRESS_BAR): begin, done so far, end.
void BATCH_BAR_BEGIN(const std::string &label, int64_t total);
void BATCH_BAR_STEP(int64_t done);
void BATCH_BAR_END();

// Describes the loaded program, the warnings of its load included.
void BATCH_INFO_OF(BATCH_INFO_T &info);
// The description as text lines or as one JSON object.
std::string BATCH_INFO_TEXT(const BATCH_INFO_T &info);

// One finding as a line of text (no line end), and as a JSON object.
std::string BATCH_FINDING_TEXT(const CHECK_FINDING &f);
std::string BATCH_FINDING_JSON(const CHECK_FINDING &f);

// The subcommands whole: load, work, write; each returns the exit status.
int BATCH_RUN_INFO(const std::vector<std::string> &files, const std::string &from, bool json, std::FILE *out,
                   const BATCH_PLAN_T &plan = {});
int BATCH_RUN_CONVERT(const BATCH_PROGRAM_T &in, const std::string &out_path, const BATCH_CONVERT_T &c);
int BATCH_RUN_CHECK(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, bool json, std::FILE *out);
// compare: machines the program (the exact envelope unless m says the stamping), reads the model
// and measures the part against it; 1 when a gouge deeper than the tolerance exists.
int BATCH_RUN_COMPARE(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, const BATCH_COMPARE_T &c,
                      std::FILE *out);

// For the subcommands in files of their own: settings, program (the files read listed), blank
// and the map's blocks (default_cells when m asks for none); the part image of s as simulate
// draws it; numbers as the reports write them (fixed; JSON, null when not finite); a JSON string.
int BATCH_MACHINE_LOAD(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, int64_t default_cells,
                       std::vector<std::string> *files);
bool BATCH_PART_PNG(const BATCH_SIMULATE_T &s);
std::string BATCH_FIX(double v, int decimals);
std::string BATCH_JSON_NUM(double v);
std::string BATCH_JSON_STR(const std::string &s);
// The exit status for an output that cannot be created (errno err), and why, for the message.
int BATCH_CREATE_ERROR(int err);
std::string BATCH_WRITE_REASON(int err);

// Command-line numbers: [sign] digits [. digits], read as the value prompts read them; false
// for anything else (exponents included).
bool BATCH_PARSE_REAL(const std::string &text, float &value);
// Comma-separated reals; false unless there are exactly n of them.
bool BATCH_PARSE_REALS(const std::string &text, size_t n, std::vector<float> &values);
