// Batch tool torvelina-cli compare: the machined part measured against its design model, as a
// report, a JSON object, a plan-view deviation map and the part image coloured by band.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/dosfs.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "batch/batch.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/rterr.h"
#include "base/sysio.h"
#include "sim/cmpmap.h"
#include "sim/compare.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "panel/dev.h"

namespace {

// A comparison on a grid this fine by default: 1 mm features of a 300 x 300 part stay apart.
constexpr int64_t COMPARE_CELLS = 1000000;

// Three fixed decimals for the figures of the text report and the messages; the grid step in the
// head line goes to BATCH_FIX itself with four.
std::string fx(double v) { return BATCH_FIX(v, 3); }
std::string jn(double v) { return BATCH_JSON_NUM(v); }

// Opens the model once just to tell a file that cannot be opened (RT_FILE_NOT_FOUND) from one
// whose contents the loader refuses (RT_BAD_NUMBER); the probe is closed before CMP_LOAD_MODEL
// gets the path and the offset. The loaded model is then read from the global CMP_MODEL.
int model_load(const BATCH_COMPARE_T &c) {
    std::FILE *probe = IO_FOPEN(DOS_RESOLVE(c.model), "rb");
    if (!probe) {
        BATCH_SAY("cannot open " + c.model);
        return RT_FILE_NOT_FOUND;
    }
    std::fclose(probe);
    std::string error;
    if (!CMP_LOAD_MODEL(c.model, c.offset, error)) {
        BATCH_SAY(error);
        return RT_BAD_NUMBER;
    }
    const STL_MODEL_T &m = CMP_MODEL;
    // Left-out or missing facets are only warned about: the status stays BATCH_OK and the
    // comparison goes on with the facets that remain.
    if (m.non_finite > 0)
        BATCH_SAY("warning: " + c.model + ": " + std::to_string(m.non_finite) +
                  " facets with corners that are no finite numbers were left out");
    if (m.truncated > 0)
        BATCH_SAY("warning: " + c.model + ": the file ends " + std::to_string(m.truncated) +
                  " facets short of the count in its header; the facets it holds are used");
    return BATCH_OK;
}

// gouge_file is an index into the list of files BATCH_MACHINE_LOAD filled, so that list must be
// passed on in the same order. An index outside it gives an empty string, which report_json writes
// as null.
std::string source_of(const std::vector<std::string> &files) {
    const CMP_STATS_T &s = CMP_STATS;
    if (s.gouge_file < 0 || s.gouge_file >= static_cast<int>(files.size())) return "";
    return files[static_cast<size_t>(s.gouge_file)];
}

std::string histogram_text() {
    const CMP_STATS_T &s = CMP_STATS;
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::string t = "histogram (d = machined - model):\n";
    for (int b = 0; b < CMP_BANDS; ++b) {
        double lo, hi;
        CMP_BAND_LIMITS(b, lo, hi);
        // The order of the tests matters: CMP_OFF is named before its limits are looked at, and
        // the open-ended bands before both limits are printed. The inequality signs give a limit
        // shared by two bands to the one nearer CMP_WITHIN, so with a band from -0.050 to 0.050 a
        // deviation of exactly 0.050 is shown as within.
        std::string range = b == CMP_OFF ? std::string("not compared")
                            : !std::isfinite(lo) ? "d < " + fx(hi)
                            : !std::isfinite(hi) ? "d > " + fx(lo)
                                                 : fx(lo) + (b == CMP_WITHIN ? " <= d <= " : b < CMP_WITHIN ? " <= d < " : " < d <= ") + fx(hi);
        char line[160];
        // Area is cells times the cell's two steps, computed in double because of the cast: 250
        // cells of 0.5 x 0.5 give 62.500 mm2.
        std::snprintf(line, sizeof line, "  %-26s %12lld cells %14s mm2\n", range.c_str(),
                      static_cast<long long>(s.band_cells[b]),
                      fx(static_cast<double>(s.band_cells[b]) * g.sx * g.sy).c_str());
        t += line;
    }
    return t;
}

std::string report_text(const std::vector<std::string> &files) {
    const CMP_STATS_T &s = CMP_STATS;
    const STL_MODEL_T &m = CMP_MODEL;
    std::string t = "model: " + std::to_string(m.tri.size()) + " triangles (" + (m.ascii ? "ASCII" : "binary") +
                    "), X " + fx(m.lo[0]) + " .. " + fx(m.hi[0]) + ", Y " + fx(m.lo[1]) + " .. " + fx(m.hi[1]) +
                    ", Z " + fx(m.lo[2]) + " .. " + fx(m.hi[2]) + "\n";
    t += "compared: " + std::to_string(s.cells) + " cells, tolerance " + fx(s.tolerance) + "\n";
    if (s.have_gouge) {
        t += "largest gouge: " + fx(s.gouge_depth) + " at X" + fx(s.gouge_x) + " Y" + fx(s.gouge_y) + " Z" + fx(s.gouge_z);
        // Frames count from 1, so a gouge_frame of 0 or less means no move was found for the
        // gouge; the line and its file are added only when a line number is known too.
        if (s.gouge_frame > 0) {
            t += " (frame " + std::to_string(s.gouge_frame);
            if (s.gouge_line > 0) t += ", line " + std::to_string(s.gouge_line) + " of " + source_of(files);
            t += ")";
        } else {
            t += " (no move cuts there: the model rises above the blank)";
        }
        t += "\n";
    } else {
        t += "largest gouge: none\n";
    }
    t += s.have_excess ? "largest excess: " + fx(s.excess_height) + " at X" + fx(s.excess_x) + " Y" + fx(s.excess_y) +
                             " Z" + fx(s.excess_z) + "\n"
                       : std::string("largest excess: none\n");
    t += "beyond the tolerance: gouges " + fx(s.gouge_area) + " mm2, " + fx(s.gouge_volume) + " mm3; excess " +
         fx(s.excess_area) + " mm2, " + fx(s.excess_volume) + " mm3\n";
    return t + histogram_text();
}

// One object on one line. Depths, areas and volumes are written as numbers even without a gouge or
// excess, while the coordinates become null then, so a reader can tell "none" from a point at
// zero.
std::string report_json(const BATCH_PROGRAM_T &in, const BATCH_COMPARE_T &c, const std::vector<std::string> &files) {
    const CMP_STATS_T &s = CMP_STATS;
    const HMAP_GRID_REC &g = HMAP_GRID;
    auto opt = [](bool have, double v) { return have ? jn(v) : std::string("null"); };
    std::string src = source_of(files);
    std::string t = "{\"file\":" + BATCH_JSON_STR(in.path) + ",\"model\":" + BATCH_JSON_STR(c.model) +
                    ",\"model_triangles\":" + std::to_string(CMP_MODEL.tri.size()) +
                    ",\"tolerance\":" + jn(s.tolerance) + ",\"step\":" + jn(g.sx) + ",\"cells\":" +
                    std::to_string(s.cells) + ",\"touched\":" + (s.touched ? "true" : "false") +
                    ",\"gouge_depth\":" + jn(s.gouge_depth) + ",\"gouge_x\":" + opt(s.have_gouge, s.gouge_x) +
                    ",\"gouge_y\":" + opt(s.have_gouge, s.gouge_y) + ",\"gouge_z\":" + opt(s.have_gouge, s.gouge_z) +
                    ",\"gouge_frame\":" + (s.gouge_frame > 0 ? std::to_string(s.gouge_frame) : "null") +
                    ",\"gouge_line\":" + (s.gouge_line > 0 ? std::to_string(s.gouge_line) : "null") +
                    ",\"gouge_file\":" + (src.empty() ? std::string("null") : BATCH_JSON_STR(src)) +
                    ",\"excess_height\":" + jn(s.excess_height) + ",\"excess_x\":" + opt(s.have_excess, s.excess_x) +
                    ",\"excess_y\":" + opt(s.have_excess, s.excess_y) + ",\"excess_z\":" + opt(s.have_excess, s.excess_z) +
                    ",\"gouge_area\":" + jn(s.gouge_area) + ",\"gouge_volume\":" + jn(s.gouge_volume) +
                    ",\"excess_area\":" + jn(s.excess_area) + ",\"excess_volume\":" + jn(s.excess_volume) +
                    ",\"histogram\":[";
    for (int b = 0; b < CMP_BANDS; ++b) {
        double lo, hi;
        CMP_BAND_LIMITS(b, lo, hi);
        // The std::string around the comma makes the chain a string concatenation; two bare
        // literals cannot be added. Infinite limits come out of BATCH_JSON_NUM as null, just like
        // those of CMP_OFF, so "compared" is what tells the unmeasured band from an open-ended
        // one.
        t += std::string(b ? "," : "") + "{\"from\":" + (b == CMP_OFF ? "null" : jn(lo)) + ",\"to\":" +
             (b == CMP_OFF ? "null" : jn(hi)) + ",\"compared\":" + (b == CMP_OFF ? "false" : "true") +
             ",\"cells\":" + std::to_string(s.band_cells[b]) + ",\"area\":" +
             jn(static_cast<double>(s.band_cells[b]) * g.sx * g.sy) + "}";
    }
    return t + "]}\n";
}

// Copies the device table before the screen device is installed and puts it back before returning,
// whether or not the PNG could be written.
bool map_png(const BATCH_COMPARE_T &c) {
    DEVICE_OPS quiet = DEVICE_TABLE;
    PLAT_USE_HEADLESS();
    RAST_INIT(c.screen_w, c.screen_h);
    DEV_INSTALL_SCREEN();
    CMP_MAP_DRAW(c.screen_w, c.screen_h);
    bool ok = RAST_PNG(c.png);
    DEVICE_TABLE = quiet;
    return ok;
}

// Reuses the part image of simulate by filling its options from those of compare. Palette and tint
// travel through the globals DET_PALETTE and DET_TINT, which are set back to the ramp and no tint
// afterwards, so that later part images are not coloured by band.
bool shaded_png(const BATCH_COMPARE_T &c) {
    BATCH_SIMULATE_T s;
    s.png = c.shaded;
    s.view = c.view;
    s.screen_w = c.screen_w, s.screen_h = c.screen_h;
    DET_PALETTE = CMP_PALETTE;
    DET_TINT = CMP_TINT;
    bool ok = BATCH_PART_PNG(s);
    DET_PALETTE = PAL_RAMP;
    DET_TINT = nullptr;
    return ok;
}

// The first picture that fails ends the writing: when the map cannot be written, the part image is
// not tried.
int write_outputs(const BATCH_COMPARE_T &c) {
    if (!c.png.empty() && !map_png(c)) {
        BATCH_SAY("cannot write " + c.png);
        return RT_DISK_WRITE;
    }
    if (!c.shaded.empty() && !shaded_png(c)) {
        BATCH_SAY("cannot write " + c.shaded);
        return RT_DISK_WRITE;
    }
    return BATCH_OK;
}

// Model cells that rise above the blank's top cannot be made from it, whatever the program does.
void warn_above_blank() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t above = 0;
    // Half a height step of slack keeps rounding from counting as a rise: with Zmax 20 and sz
    // 0.01, a top at 20.004 passes and one at 20.006 counts. Cells without a finite model top are
    // skipped.
    for (float t : CMP_TOP) above += std::isfinite(t) && t > g.Zmax + 0.5f * g.sz;
    if (above > 0)
        BATCH_SAY("warning: the model rises above the blank's top Z" + fx(g.Zmax) + " over " + std::to_string(above) +
                  " cells; they count as gouges no move made");
}

}  // namespace

int BATCH_RUN_COMPARE(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, const BATCH_COMPARE_T &c, std::FILE *out) {
    std::vector<std::string> files;
    int st = BATCH_MACHINE_LOAD(in, m, COMPARE_CELLS, &files);
    if (st != BATCH_OK) return st;
    // The model is read before the machining, so a wrong path or bad file ends the run without
    // waiting for the cut.
    if ((st = model_load(c)) != BATCH_OK) return st;
    BATCH_MACHINE(m);
    // Needs both the machined map and the loaded model; the reports and the exit status below read
    // its results from CMP_STATS.
    CMP_RUN(c.tolerance, m.threads);
    const CMP_STATS_T &s = CMP_STATS;
    const HMAP_GRID_REC &g = HMAP_GRID;
    // With no cell compared there is nothing to report, so the user gets both extents to see which
    // way to move the model or the blank.
    if (s.cells == 0) {
        const STL_MODEL_T &md = CMP_MODEL;
        BATCH_SAY("the model lies outside the blank: model X " + fx(md.lo[0]) + " .. " + fx(md.hi[0]) + ", Y " +
                  fx(md.lo[1]) + " .. " + fx(md.hi[1]) + "; blank X " + fx(g.Xmin) + " .. " + fx(g.Xmax) + ", Y " +
                  fx(g.Ymin) + " .. " + fx(g.Ymax) + " (--model-offset moves the model, --blank the blank)");
        return BATCH_USAGE;
    }
    warn_above_blank();
    if (!s.touched) BATCH_SAY("the program touches nothing: no move removes material from the blank");
    // Runs before either report is built, since both print the gouge's frame and line; the
    // argument tells whether the part was machined by stamping rather than by the exact envelope.
    CMP_FIND_FRAME(!m.envelope);
    std::string text;
    if (c.json) {
        text = report_json(in, c, files);
    } else {
        char head[512];
        std::snprintf(head, sizeof head, "grid %d x %d cells, step %s; blank X %s .. %s, Y %s .. %s, Z %s .. %s\n",
                      static_cast<int>(g.NX), static_cast<int>(g.NY), BATCH_FIX(g.sx, 4).c_str(), fx(g.Xmin).c_str(),
                      fx(g.Xmax).c_str(), fx(g.Ymin).c_str(), fx(g.Ymax).c_str(), fx(g.Zmin).c_str(), fx(g.Zmax).c_str());
        text = head + report_text(files);
        if (!s.touched) text += "the program touches nothing: no move removes material from the blank\n";
    }
    // The report goes out before the pictures are written, so a failed picture still leaves it;
    // the status is then the write error, even when there are gouges.
    std::fputs(text.c_str(), out);
    if ((st = write_outputs(c)) != BATCH_OK) return st;
    // Excess never changes the status, and the comparison is strict: at tolerance 0.05 a gouge of
    // 0.04 gives BATCH_OK and one of 0.06 BATCH_FINDINGS.
    return s.gouge_depth > c.tolerance ? BATCH_FINDINGS : BATCH_OK;
}
