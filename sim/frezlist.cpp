// Cutter list of main-menu item 1: pages of five cutters, the cutter editor,
// setting all cutters alike, and writing and reading .TOL cutter-list files.
#include "sim/frezlist.h"

#include <algorithm>
#include <cerrno>

#include "base/cp866.h"
#include "sim/nfr.h"
#include "base/rterr.h"
#include "base/txtfile.h"
#include "sim/freza.h"
#include "panel/ask.h"
#include "panel/dev.h"
#include "panel/edit.h"
#include "panel/filedlg.h"
#include "panel/msg.h"
#include "panel/menu.h"
#include "panel/menutab.h"

FREZA_LIST_T FREZA_LIST_STATE;

namespace {

// ---- the editor's value lines 1 .. 6

struct FREZA_FIELD {
    std::string_view label;   // menu line
    std::string_view prompt;  // value prompt
    float FREZA_REC::*real;   // a real field, or
    int16_t FREZA_REC::*whole;  // an integer field stored rounded
    int decimals;
};

const FREZA_FIELD FREZA_FIELDS[6] = {
    {T866("Диаметр"), T866("Диаметр торца "), &FREZA_REC::D, nullptr, 1},
    {T866("Радиус "), T866("Радиус скругления "), &FREZA_REC::R, nullptr, 2},
    {T866("Угол   "), T866("Угол между осью и образующей "), &FREZA_REC::A, nullptr, 1},
    {T866("Высота  "), T866("Высота режущей части фрезы "), &FREZA_REC::H, nullptr, 1},
    {T866("Подача  "), T866("Скорость подачи "), nullptr, &FREZA_REC::feed, 0},
    {T866("Врезание"), T866("Скорость подачи вертикального врезания "), nullptr, &FREZA_REC::plunge, 0},
};

void fl_edit_field(FREZA_REC &c, const FREZA_FIELD &fld) {
    if (fld.real)
        ZAPROS(fld.prompt, c.*fld.real);
    else
        ZAPROS_INT(fld.prompt, c.*fld.whole);
}

// ---- the list

std::string fl_cut(const std::string &s, size_t n) { return s.substr(0, std::min(s.size(), n)); }

void fl_tol_question(const std::string &name, const std::string &ext) {
    SOOBSH(0, std::string(T866(" Файл ")) + name + ext + std::string(T866(" уже есть.")));
    SOOBSH(1, T866(" Выводить в старый файл? (Y/N)"));
}

// Step 1 and 2 of writing a .TOL file: the name, and leave to overwrite. False to give up.
bool fl_tol_name(std::string &name) {
    ASK_FILE_T ask;
    ask.prompt = T866(" Файл для вывода списка инструментов (.TOL)");
    ask.ext = ".TOL";
    ask.max_len = FREZA_NAME_MAX;
    ask.latin = true;
    ask.question = fl_tol_question;
    bool go = ASK_OUTPUT_NAME(ask, FREZA_LIST_STATE.tol_name);
    name = FREZA_LIST_STATE.tol_name;
    return go;
}

bool fl_same(const FREZA_REC &a, const FREZA_REC &b) {
    return a.name == b.name && a.D == b.D && a.R == b.R && a.A == b.A && a.H == b.H && a.feed == b.feed &&
           a.plunge == b.plunge;
}

// Leaving the editor: the cutter is judged whole, so its values may be typed in any order. A
// cutter that cannot cut is refused with the value named; one that was not set and was left
// as it was just stays not set.
bool fl_may_leave(int n, FREZA_REC &c, const FREZA_REC &before) {
    if (!before.defined && fl_same(c, before)) {
        c.defined = false;
        return true;
    }
    std::string why = FREZA_CHECK(c);
    if (why.empty()) return true;
    SOOBSH(0, std::string(T866(" Фреза ")) + std::to_string(n) + ": " + why);
    SOOBSH(1, T866(" Любая клавиша - исправить, 8 - удалить фрезу"));
    ASK_KEY();
    return false;
}

}  // namespace

namespace {

// The cutter the editor works on, and what it was when the editor opened.
struct FL_EDITING {
    int n = 0;
    FREZA_REC before;
};
FL_EDITING fl_editing;

FREZA_REC &fl_cutter() { return FREZA_TAB.cutter[fl_editing.n]; }

std::string fl_field_label(char key) {
    const FREZA_FIELD &fld = FREZA_FIELDS[key - '1'];
    const FREZA_REC &c = fl_cutter();
    double v = fld.real ? static_cast<double>(c.*fld.real) : static_cast<double>(c.*fld.whole);
    return MENU_NUM_TEXT(std::string(fld.label), v, 4, fld.decimals);
}

void fl_field_act(char key) { fl_edit_field(fl_cutter(), FREZA_FIELDS[key - '1']); }

void fl_name_act(char) {
    std::string name = fl_cutter().name;
    EDIT_LINE(T866("Название :"), name);
    fl_cutter().name = fl_cut(name, FREZA_NAME_MAX);
}

const MENU_ROW FL_EDIT_ROWS[] = {
    {.key = '1', .label = fl_field_label, .act = fl_field_act},
    {.key = '2', .label = fl_field_label, .act = fl_field_act},
    {.key = '3', .label = fl_field_label, .act = fl_field_act},
    {.key = '4', .label = fl_field_label, .act = fl_field_act},
    {.key = '5', .label = fl_field_label, .act = fl_field_act},
    {.key = '6', .label = fl_field_label, .act = fl_field_act},
    {.key = '7', .label = [](char) { return std::string(T866("Название ")) + fl_cutter().name; }, .act = fl_name_act},
    {.key = '8', .text = T866("Удалить"), .act = [](char) { fl_cutter().defined = false; }, .after = MENU_LEAVE},
};
// Any other key leaves the editor once the cutter can be left as it is.
const MENU_TABLE FL_EDIT_MENU = {
    .title_label = [] { return MENU_NUM_TEXT(std::string(T866(" Фреза ")), fl_editing.n, 2, 0); },
    .rows = FL_EDIT_ROWS,
    .other = MENU_PASS,
    .passes = [](char) { return fl_may_leave(fl_editing.n, fl_cutter(), fl_editing.before); },
};

}  // namespace

void FREZA_EDIT(int n) {
    if (!FREZA_IN_TABLE(n)) return;
    fl_editing = FL_EDITING{n, FREZA_TAB.cutter[n]};
    fl_cutter().defined = true;
    MENU_WALK(FL_EDIT_MENU);
}

void FREZA_SET_ALL() {
    SOOBSH(0, T866("Задать все инструменты? (Y/N)"));
    if (!ASK_YES(ASK_KEY())) return;
    int16_t count = FREZA_TAB.maxnum;
    ZAPROS_INT(T866("Число фрез "), count);
    // The table has rows 1 .. 40 only; a count outside is held at the nearest end.
    FREZA_TAB.maxnum = static_cast<int16_t>(std::clamp<int>(count, 1, FREZA_MAX));
    FREZA_EDIT(1);
    const FREZA_REC &first = FREZA_TAB.cutter[1];
    for (int i = 2; i <= FREZA_TAB.maxnum; ++i) {
        FREZA_TAB.cutter[i] = first;
        FREZA_TAB.cutter[i].defined = true;
    }
}

bool FREZA_TOL_WRITE(const std::string &path, const std::string &title, int *error) {
    TXT_FILE f;
    f.soft = error != nullptr;
    errno = 0;
    if (!TXT_OPEN_REPLACE(f, path)) {
        if (!error) RT_ERROR(RT_DISK_WRITE);
        *error = errno != 0 ? errno : EIO;
        return false;
    }
    TXT_WRITELN(f, title);
    FREZA_WRITE(f);
    TXT_CLOSE(f);
    if (error) *error = f.error;
    return f.error == 0;
}

bool FREZA_TOL_READ(const std::string &path, std::string &title, NFR_REPORT *report) {
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) return false;
    std::string line;
    TXT_READLN(f, line);
    NFR_REPORT rep = FREZA_READ(f);
    TXT_CLOSE(f);
    if (!rep.damaged) title = fl_cut(line, FREZA_TITLE_MAX);
    if (report) *report = rep;
    return true;
}

void FREZA_TOL_SAVE() {
    std::string name;
    if (!fl_tol_name(name)) return;
    RUS_MODE = 1;
    std::string title = FREZA_LIST_STATE.tol_title;
    EDIT_LINE(T866(" Заголовок файла "), title);
    FREZA_LIST_STATE.tol_title = fl_cut(title, FREZA_TITLE_MAX);
    int error = 0;
    if (FREZA_TOL_WRITE(name + ".TOL", FREZA_LIST_STATE.tol_title, &error)) return;
    // The table stays in the program and in CNC.NFR; only this file could not be made.
    SOOBSH(0, std::string(T866(" Файл ")) + name + std::string(T866(".TOL не записан: ")) +
                  CP866_FROM_UTF8(NFR_REASON(error)));
    ASK_KEY();
}

void FREZA_TOL_LOAD() {
    std::string name = FILE_DIALOG(1, "*.TOL");
    if (name.empty()) return;
    FREZA_LIST_STATE.tol_name = fl_cut(name, FREZA_NAME_MAX);
    // The dialog shows eight characters; the disk may hold the longer name it was cut from.
    std::string stem = FILE_DIALOG_STEM.empty() ? name : FILE_DIALOG_STEM;
    NFR_REPORT rep;
    if (!FREZA_TOL_READ(stem + ".TOL", FREZA_LIST_STATE.tol_title, &rep)) {
        SOOBSH(0, std::string(T866(" Файл ")) + name + std::string(T866(".TOL не открывается")));
        ASK_KEY();
        return;
    }
    rep.file = name + ".TOL";
    NFR_TELL(rep, T866(" Фрезы из файла не взяты, остались прежние"), {});
}

namespace {

// The cutter on the item's line of the current page.
int fl_cutter_of(char key) { return FREZA_LIST_STATE.page * 5 + (key - '0'); }

std::string fl_cutter_label(char key) {
    int n = fl_cutter_of(key);
    return ":" + std::to_string(n) + FREZA_SUMMARY(n);
}

void fl_cutter_act(char key) {
    int n = fl_cutter_of(key);
    FREZA_EDIT(n);
    if (n > FREZA_TAB.maxnum) FREZA_TAB.maxnum = static_cast<int16_t>(n);
}

void fl_page_back(char) {
    if (FREZA_LIST_STATE.page > 0) --FREZA_LIST_STATE.page;
}

void fl_page_on(char) {
    if (FREZA_LIST_STATE.page < FREZA_PAGE_LAST) ++FREZA_LIST_STATE.page;
}

const MENU_ROW FL_ROWS[] = {
    {.key = '1', .label = fl_cutter_label, .act = fl_cutter_act},
    {.key = '2', .label = fl_cutter_label, .act = fl_cutter_act},
    {.key = '3', .label = fl_cutter_label, .act = fl_cutter_act},
    {.key = '4', .label = fl_cutter_label, .act = fl_cutter_act},
    {.key = '5', .label = fl_cutter_label, .act = fl_cutter_act},
    {.key = '6', .text = T866("Задать все фрезы"), .act = [](char) { FREZA_SET_ALL(); }},
    {.key = '7', .text = T866("Вывод фрез в файл"), .act = [](char) { FREZA_TOL_SAVE(); }},
    {.key = '8', .text = T866("Ввод фрез из файла"), .act = [](char) { FREZA_TOL_LOAD(); }},
    {.key = '-', .act = fl_page_back},
    {.key = '_', .act = fl_page_back},
    {.key = '+', .act = fl_page_on},
    {.key = '=', .act = fl_page_on},
};
const MENU_TABLE FL_MENU = {
    .title = T866(" Задать фрезы   -Предыдущие  +Следующие"),
    .rows = FL_ROWS,
    .other = MENU_LEAVE,
};

}  // namespace

char FREZA_LIST() { return MENU_WALK(FL_MENU); }
