// Start-up and main flow: module start order, hooks, format and file choice,
// the main menu, the prompt and the exit.
#include "shell/shell.h"

#include "base/prog.h"
#include "formats/load.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/cls.h"
#include "formats/tooltab.h"
#include "base/ngcmach.h"
#include "formats/rdwarn.h"
#include "formats/postust.h"
#include "formats/wywod.h"
#include "shell/banner.h"
#include "sim/blank.h"
#include "sim/frezlist.h"
#include "sim/nfr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/pokaz.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "view/cmd.h"
#include "platform/plat.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "shell/rdshow.h"
#include "base/rterr.h"
#include "toolpath/pick.h"
#include "toolpath/transform.h"
#include "panel/dev.h"
#include "panel/filedlg.h"
#include "panel/msg.h"
#include "panel/menu.h"
#include "panel/menutab.h"
#include "platform/keys.h"
#include "view/polybuf.h"
#include "view/ris.h"
#include "view/view.h"

namespace {

// ---- the shell's own state

struct SHELL_STATE {
    char dialog_choice = '0';   // '0' command line, '1' another file, else the format digit
    std::string load_dir;       // where the command-line file lives ("" for the current directory)
    std::string load_stem;      // the file's name as given, before the eight-character cut
    std::string load_ext;       // its extension as given, before the four-character cut
};

SHELL_STATE sh;

// ---- start-up

void shell_command_line(const SHELL_OPTIONS &opt) {
    if (!opt.have_file) return;
    std::string param = opt.file.substr(0, 79);
    std::string name, ext;
    SPLIT_NAME(param, name, ext);
    CUR_NAME = name;
    if (ext != "." && !ext.empty()) CUR_EXT = ext;
    // Today's users name a file by its path; the DOS world looked only in the current
    // directory, so the directory part is kept aside for the load alone.
    size_t sep = param.find_last_of("/\\:");
    std::string full = opt.file.substr(sep == std::string::npos ? 0 : sep + 1);
    size_t dot = full.rfind('.');
    sh.load_stem = dot == std::string::npos ? full : full.substr(0, dot);
    if (sh.load_stem.substr(0, 8) != CUR_NAME) sh.load_stem = CUR_NAME;
    sh.load_ext = dot == std::string::npos ? std::string() : full.substr(dot);
    if (sh.load_ext.substr(0, 4) != CUR_EXT) sh.load_ext.clear();
    if (sep != std::string::npos && opt.file.find('/') != std::string::npos)
        sh.load_dir = opt.file.substr(0, opt.file.rfind('/') + 1);
}

}  // namespace

namespace {

// ---- load

void shell_read_files() {
    std::string stem = sh.load_stem.empty() ? CUR_NAME : sh.load_stem;
    std::string ext = sh.load_ext.empty() ? CUR_EXT : sh.load_ext;
    int fmt = LOAD_FORMAT_OF(ext);
    RD_WARN_RESET();
    int files = LOAD_READ_PROGRAM(sh.load_dir, stem, ext, fmt);
    // An empty picture alone would not say why: the file is named, and for an extension the
    // formats there are.
    for (const std::string &line : LOAD_PROBLEM(sh.load_dir + stem + ext, ext, files, fmt)) RD_WARN_LOAD(line);
    RD_SHOW(false);
}

bool shell_load() {
    if (sh.dialog_choice != '0') {
        std::string chosen = FILE_DIALOG(1, "*" + CUR_EXT);
        // A cancelled choice keeps the loaded program: its frames, name, totals and settings.
        if (chosen.empty()) return false;
        CUR_NAME = chosen;
        sh.load_stem = FILE_DIALOG_STEM;  // the name on disk, which may be longer than 8
        sh.load_dir.clear();
        sh.load_ext.clear();
        KDR_CLEAR();
    }
    if (CUR_NAME.empty()) return false;
    POST_RESET();
    shell_read_files();
    WID_STD(8);
    GABARIT_TRAEKT();
    NGC_RETRACT_RESOLVE(std::max(ZAG_BOX.zmin, ZAG_BOX.zmax));  // G53 retracts over the blank
    KDR_TOTALS(PATH_LEN, PATH_TIME);
    float umin, vmin, umax, vmax;
    WID_GRAN(umin, vmin, umax, vmax);
    WID_FIT(umin, vmin, umax, vmax);
    // No picture here: the main menu, which always follows a load, draws it at once with the
    // menu's trace and palette, over every pixel this one would have set.
    return true;
}

// ---- menus

// A dialog that hands back "~" leaves the main menu for the prompt.
const MENU_ROW SHELL_ROWS[] = {
    {.key = '1', .text = T866("Фрезы"), .act_key = [](char) { return FREZA_LIST(); }, .after = MENU_PASS},
    {.key = '2',
     .label = [](char) { return MENU_NUM_TEXT(std::string(T866("Контр. слой Z=")), SLED_STATE.zc, 7, 2); },
     .act = [](char) { SLED_LEVEL_COMMAND(); }},
    {.key = '3', .text = T866("Тип следа"), .act = [](char) { SLED_NEXT_TYPE(); }},
    {.key = '4',
     .label = [](char) { return std::string(SHOW_PATH > 0 ? T866("Убрать траекторию") : T866("Показать траекторию")); },
     .act = [](char) {
         SHOW_PATH = static_cast<int16_t>(1 - SHOW_PATH);
         WID_REDRAW();
     }},
    {.key = '5', .text = T866("Расчет детали"), .act = [](char) { RASCH_DET(); }},
    {.key = '6', .text = T866("Данные"), .act = [](char) { DANNYE(); }},
    {.key = '7', .text = T866("Пересчет "), .act = [](char) { PERESCHET(); }},
    {.key = '8', .text = T866("Заготовка"), .act_key = [](char) { return ZAG_DIALOG(); }, .after = MENU_PASS},
    {.key = '9', .text = T866("Вывод в файл"), .act = [](char) { WYWOD(); }},
    {.key = KEY_CTRL_P, .act = [](char) { POKAZ_OBR(); }},  // the machining played back
    // The load's warnings again (the Cyrillic Ш on the same key arrives as I or i).
    {.key = 'I', .act = [](char) { RD_SHOW(true); }},
    {.key = 'i', .act = [](char) { RD_SHOW(true); }},
    {.key = KEY_ESC, .after = MENU_LEAVE},
};
const MENU_TABLE SHELL_MENU = {
    .title_label = LOAD_HEADER,
    .rows = SHELL_ROWS,
    .other = MENU_STAY,
    .passes = [](char key) { return key == '~'; },
};

void shell_main_menu() {
    SLED_MENU_ENTRY();
    DET_FORGET();
    PAL_STD();
    WID_REDRAW();
    MENU_WALK(SHELL_MENU);
}

// The format menu's rows are the first lines of the format table.
char shell_format_menu() {
    static std::vector<MENU_ROW> rows;
    if (rows.empty()) {
        for (int i = 0; i < LOAD_MENU_FORMATS; ++i)
            rows.push_back({.key = static_cast<char>('1' + i), .text = LOAD_FORMATS[i].item, .after = MENU_LEAVE});
        rows.push_back({.key = KEY_ESC, .after = MENU_LEAVE});
    }
    char key = MENU_WALK({.title = T866(" Т О Р В Е Л И Н А"), .rows = rows, .other = MENU_STAY});
    return key == KEY_ESC ? 0 : key;
}

// The prompt: true to load another file, false to stay with the loaded program.
bool shell_prompt() {
    for (;;) {
        SOOBSH(0, T866(" 1 - Другой файл, 0 - Выход"));
        uint8_t key = DEV_READKEY();
        if (key == '1') {
            sh.dialog_choice = '1';
            return true;
        }
        if (key == '0') SHELL_EXIT();
        return false;
    }
}

void shell_quit_from_window() { SHELL_EXIT(); }

// Warnings are shown together once the files are read (RD_SHOW), not one by one.
void shell_warning_later(const std::string &) {}

void shell_hooks() {
    WID_RIS = RIS_TRAEKT;
    WID_GRAN = BUF_GRAN;
    RIS_ZAG_HOOK = RIS_ZAG;
    RIS_DET_HOOK = RIS_DET;
    RASCH_OBR_HOOK = RASCH_OBR;
    RIS_SLED_HOOK = RIS_SLED;
    RD_WARN = shell_warning_later;
    TOOL_DEFINED_HOOK = FREZA_DEFINED;
    TOOL_CUTTER_HOOK = FREZA_FROM_FILE;
}

}  // namespace

void SHELL_EXIT() {
    NFR_WRITE_EXIT();
    DEV_CLOSE();
    KDR_DONE();
    RT_EXIT(0, true);
}

void SHELL_RUN(const SHELL_OPTIONS &opt) {
    LOAD_START_MODULES(KDR_INIT);
    DEV_INSTALL_SCREEN();
    HMAP_ALLOC(opt.cells > 0 ? HMAP_EXTRA_FOR(opt.cells) : 2);
    CUR_EXT = ".APT";
    shell_command_line(opt);
    WID_INIT();
    SHELL_BANNER(T866("Моделирование фрезерной обработки"), 2.1f, 2004);
    PLAT_QUIT_HOOK = shell_quit_from_window;
    shell_hooks();
    if (opt.plug) opt.plug();
    FREZA_START_CUTTER1();
    HMAP_GRID.h0 = 32000;
    SHOW_PATH = 1;
    NFR_READ_STARTUP();
    bool loaded_state = false;  // true once a Load or the prompt has run
    if (opt.have_file) {
        sh.dialog_choice = '0';
        loaded_state = true;
    } else {
        char key = shell_format_menu();
        if (key) {
            CUR_EXT = LOAD_FORMATS[key - '1'].ext;
            sh.dialog_choice = key;
            loaded_state = true;
        }
    }
    bool want_load = loaded_state;
    for (;;) {
        if (want_load && shell_load()) shell_main_menu();
        want_load = shell_prompt();
        if (!want_load) shell_main_menu();
    }
}
