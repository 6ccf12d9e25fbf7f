// The formats a program is read from, the read of a program and its continuation
// files, and the start of the modules below both executables.
#include "formats/load.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "base/prog.h"
#include "formats/apt.h"
#include "formats/aptcam.h"
#include "formats/cld.h"
#include "formats/cls.h"
#include "formats/frnstn.h"
#include "formats/gcode.h"
#include "formats/ngc.h"
#include "base/ngcmach.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "panel/dev.h"
#include "panel/font.h"
#include "panel/msg.h"
#include "panel/progress.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "view/polybuf.h"

namespace {

void rd_n33(TXT_FILE &f) { WWODNC(f, 0, 0, 100.0f); }
void rd_cnc(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }
void rd_tap(TXT_FILE &f) { WWODNC(f, 1, 1, 100.0f); }
void rd_trm(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }

}  // namespace

const LOAD_FORMAT LOAD_FORMATS[] = {
    {T866("Ввод из файла .APT"), ".APT", WWODAPT_ANY, {}},  // CAM systems' CL source too
    {T866("Ввод из файла .N33"), ".N33", rd_n33, {}},
    {T866("Ввод из файла .CNC"), ".CNC", rd_cnc, {}},
    {T866("Ввод из файла .CLD"), ".CLD", WWODCLD, {}},
    {T866("Ввод из файла .STN"), ".STN", WWODSTN, {}},
    {T866("Ввод из файла .TAP"), ".TAP", rd_tap, {}},
    {T866("Ввод из файла .FRN"), ".FRN", WWODFRN, " WWODFRN"},
    {T866("Ввод из файла .TRM"), ".TRM", rd_trm, {}},
    {T866("Ввод из файла .NC"), ".NC", WWODNGC, {}},
    // Today's names for the same two kinds of program, chosen by the command line.
    {{}, ".NGC", WWODNGC, {}},
    {{}, ".GCODE", WWODNGC, {}},
    {{}, ".CLS", WWODCLS, {}},
    {{}, ".NCL", WWODCLS, {}},
    {{}, ".CLT", WWODCLS, {}},
};
const int LOAD_FORMAT_COUNT = sizeof LOAD_FORMATS / sizeof LOAD_FORMATS[0];

namespace {

// Whether the file gives its first byte (or is empty); a read error marks it failed.
bool load_readable(TXT_FILE &f) {
    int c = std::getc(f.fp);
    if (c != EOF) std::ungetc(c, f.fp);
    if (!std::ferror(f.fp)) return true;
    f.read_failed = true;
    return false;
}

}  // namespace

void LOAD_START_MODULES(void (*frame_store)()) {
    DEV_START();
    DEV_INSTALL_STUBS();
    FONT_LOAD();
    BUF_INIT();
    frame_store();
    POST_RESET();
    ZAG_INIT();
    FREZA_INIT();
    HMAP_INIT();
    FREZA_PROF_INIT();
    SLED_INIT();
}

namespace {

void load_progress(int32_t n) { PROGRESS_AT(n); }

int load_read_files(const std::string &dir, const std::string &stem, const std::string &ext, int fmt) {
    PART_SUFFIX.clear();
    NGC_RETRACT_RESET();
    char letter = 64;
    int files = 0;
    std::string shown = stem.substr(0, 8);
    do {
        TXT_FILE f;
        if (!TXT_OPEN_READ(f, dir + stem + PART_SUFFIX + ext)) break;
        ++files;
        SOOBSH(0, std::string(T866(" Файл ")) + shown + PART_SUFFIX + ext);
        if (fmt >= 0 && fmt < LOAD_FORMAT_COUNT && LOAD_FORMATS[fmt].reader) {
            if (!LOAD_FORMATS[fmt].announce.empty()) SOOBSH(1, LOAD_FORMATS[fmt].announce);
            // A read error ends this file with what it gave so far; a file that gives nothing
            // at all (a directory of that name) is not handed to a reader, which might empty the
            // store before its first line.
            f.soft_read = true;
            KDR_LINE_SOURCE = &f.line_no;  // frames remember the line they were read from
            KDR_FILE_SOURCE = files - 1;   // and the file
            if (load_readable(f)) LOAD_FORMATS[fmt].reader(f);
            KDR_LINE_SOURCE = nullptr;
            if (f.read_failed) RD_READ_FAILED(TXT_NAME(f), f.line_no + 1);
        }
        TXT_CLOSE(f);
        ++letter;
        PART_SUFFIX = std::string("-") + letter;
    } while (stem.size() <= 6);
    return files;
}

}  // namespace

int LOAD_READ_PROGRAM(const std::string &dir, const std::string &stem, const std::string &ext, int fmt) {
    // A long read counts its frames on message line 2.
    PROGRESS_BEGIN(2, T866(" Прочитано кадров "), 0);
    KDR_GROW_HOOK = load_progress;
    int files = load_read_files(dir, stem, ext, fmt);
    KDR_GROW_HOOK = nullptr;
    PROGRESS_END();
    return files;
}

int LOAD_FORMAT_OF(const std::string &ext) {
    for (int i = 0; i < LOAD_FORMAT_COUNT; ++i)
        if (ext == LOAD_FORMATS[i].ext || ext == CP866_ASCII_LOWER(LOAD_FORMATS[i].ext)) return i;
    return -1;
}

std::string LOAD_FORMAT_NAMES() {
    std::string names;
    for (const LOAD_FORMAT &f : LOAD_FORMATS) names += std::string(names.empty() ? "" : " ") + (f.ext + 1);
    return names;
}

std::string LOAD_HEADER() {
    std::string h(T866("Файл "));
    h += CUR_NAME + CUR_EXT;
    h += T866(" Кадров");
    h += NUM_INT(KDR_COUNT, 4);
    h += T866(" Время");
    h += NUM_FIX(PATH_TIME, 5, 1);
    h += T866(" Длина");
    h += NUM_INT(NUM_ROUND(PATH_LEN), 3);
    return h;
}

