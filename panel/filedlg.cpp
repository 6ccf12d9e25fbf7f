// File selection dialog: the sorted list of names from the directory listing,
// the header, the first lines of the files, the key loop and directory walking.
#include "panel/filedlg.h"

#include <algorithm>
#include <vector>

#include "platform/keys.h"
#include "base/dosfs.h"
#include "base/cp866.h"
#include "base/numfmt.h"
#include "base/sysio.h"
#include "base/txtfile.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/font.h"
#include "panel/menu.h"
#include "panel/layout.h"

FILE_LIST_T FILE_LIST;
std::string FILE_DIALOG_STEM;

namespace {

const int FDL_ROWS = 3;        // visible rows
const int FDL_NAME_MAX = 8;    // shown and returned name
const int FDL_FIRST_LINE = 34; // of each file in the two-column form

struct FDL_FORM {
    bool two_column;
    int columns;
    int width;  // of a column, pixels
};

FDL_FORM fdl_form(int form) {
    if (form > 0) return {true, 2, DEV_MAXX() / 2};
    return {false, 8, 80};
}

bool fdl_byte_less(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Keeps the list sorted; an equal name goes after those already there.
void fdl_insert(std::string name) {
    if (name == ".") name = "..";  // the parent entry splits into "."
    name.resize(std::min<size_t>(name.size(), FDL_NAME_MAX));
    std::string *first = FILE_LIST.name + 1, *last = first + FILE_LIST.count;
    std::string *at = std::upper_bound(first, last, name, fdl_byte_less);
    std::move_backward(at, last, last + 1);
    *at = name;
    ++FILE_LIST.count;
}

// ---- the disk behind the shown names

// How many entries before entry k show the same name (equal names are neighbours).
int fdl_occurrence(int k) {
    int n = 0;
    while (k - 1 - n >= 1 && FILE_LIST.name[k - 1 - n] == FILE_LIST.name[k]) ++n;
    return n;
}

// The listing gives DOS names, cut to eight characters and without the extension;
// today's disks may hold longer names, which are still opened. Looks up the entry
// shown as `shown` (its occurrence-th twin) and returns its full name, for a file
// without the extension. The shown name itself when nothing better is found.
std::string fdl_disk_name(const std::string &shown, int occurrence, bool dirs, const std::string &mask) {
    if (shown == "..") return shown;
    if (!dirs && shown.size() < static_cast<size_t>(FDL_NAME_MAX)) return shown;
    std::vector<std::string> found;
    for (const std::string &os_name : IO_LIST(".")) {
        std::string dos = CP866_FROM_UTF8(os_name);
        bool is_dir = IO_IS_DIR(os_name);
        if (dirs != is_dir || (!dirs && !DOS_MATCH(mask, dos))) continue;
        std::string name, ext;
        SPLIT_NAME(dos, name, ext);
        if (name != shown) continue;
        size_t dot = dos.rfind('.');
        found.push_back(dirs || dot == std::string::npos ? dos : dos.substr(0, dot));
    }
    if (found.empty()) return shown;
    std::sort(found.begin(), found.end(), fdl_byte_less);
    return found[std::min<size_t>(static_cast<size_t>(occurrence), found.size() - 1)];
}

// First line of a listed file for the two-column form; empty when it cannot be read.
std::string fdl_first_line(int k, const std::string &mask) {
    std::string path = fdl_disk_name(FILE_LIST.name[k], fdl_occurrence(k), false, mask) + FILE_LIST.ext;
    // Only a plain file is opened: a device or pipe in the directory would hang the dialog.
    if (!IO_IS_REGULAR(DOS_RESOLVE(path))) return {};
    TXT_FILE f;
    std::string line;
    // A file that vanished or may not be read shows no first line rather than ending the
    // program with the user's settings unsaved.
    if (!TXT_OPEN_READ(f, path)) return {};
    TXT_READLN(f, line);
    TXT_CLOSE(f);
    line.resize(std::min<size_t>(line.size(), FDL_FIRST_LINE));
    return line;
}

// ---- drawing

void fdl_text(std::string_view t, int x, int y) {
    TEXT_OUT(t, x, y, SCREEN_LAYOUT.text_h, SCREEN_LAYOUT.char_w);
}

int fdl_row_y(int r) { return r * (SCREEN_LAYOUT.pitch + 1) + 2 * SCREEN_LAYOUT.pitch; }

std::string fdl_header() {
    bool dirs = FILE_LIST.dir_mode == 1;
    std::string h = FILE_DIALOG_DIR();
    h += dirs ? T866("  Каталогов ") : T866("   Файлов ");
    h += FILE_LIST.cut ? std::string(T866("больше ")) + NUM_INT(FILE_LIST_MAX, 3) : NUM_INT(FILE_LIST.count, 3);
    h += T866(" Стрелки,Enter-Выбор, TAB-");
    h += dirs ? T866("файлы") : T866("каталоги");
    return h;
}

int fdl_rows(const FDL_FORM &form) { return (FILE_LIST.count + form.columns - 1) / form.columns; }

void fdl_show(const FDL_FORM &form, int t, const std::string &mask) {
    TEXT_ESC = 2;  // paths show their back-slashes
    PANEL_CLEAR();
    int lp = SCREEN_LAYOUT.pitch, cw = SCREEN_LAYOUT.char_w;
    fdl_text(fdl_header(), 90, lp);
    int last_row = std::min(t + FDL_ROWS - 1, fdl_rows(form));
    for (int row = t; row <= last_row; ++row)
        for (int c = 1; c <= form.columns; ++c) {
            int k = (row - 1) * form.columns + c;
            if (k > FILE_LIST.count) break;
            int x = (c - 1) * form.width, y = fdl_row_y(row - t) + 1;
            fdl_text(FILE_LIST.name[k], x + 10, y);
            if (form.two_column && FILE_LIST.dir_mode == 0) fdl_text(fdl_first_line(k, mask), x + 11 * cw, y);
        }
    TEXT_ESC = 0;
}

void fdl_brackets(const FDL_FORM &form, int r, int c, int colour) {
    DEV_COLOR(colour);
    int x = (c - 1) * form.width, y = fdl_row_y(r);
    fdl_text("[", x, y);
    fdl_text("]", x + 10 * SCREEN_LAYOUT.char_w, y);
}

// ---- the key loop

struct FDL_SELECTION {
    int t = 1;    // first visible row
    int row = 1;  // selected row, counted from the first row of the list
    int col = 1;
};

void fdl_key(const FDL_FORM &form, FDL_SELECTION &s, uint8_t code, const std::string &mask) {
    if (code == KEY_LEFT && s.col > 1) --s.col;
    if (code == KEY_RIGHT && s.col < form.columns) ++s.col;
    if (code == KEY_UP) {
        if (s.row > s.t) {
            --s.row;
        } else if (s.t > 1) {
            s.row = --s.t;
            fdl_show(form, s.t, mask);
        }
    }
    if (code == KEY_DOWN) {
        if (s.row < s.t + FDL_ROWS - 1) {
            ++s.row;
        } else if (s.row < fdl_rows(form)) {
            ++s.t;
            s.row = s.t + FDL_ROWS - 1;
            fdl_show(form, s.t, mask);
        }
    }
}

// Runs the keys until Tab, Enter or Escape, which it returns.
uint8_t fdl_choose(const FDL_FORM &form, FDL_SELECTION &s, const std::string &mask) {
    for (;;) {
        fdl_brackets(form, s.row - s.t, s.col, PANEL_COLOURS.text);
        uint8_t key = DEV_READKEY();
        fdl_brackets(form, s.row - s.t, s.col, PANEL_COLOURS.background);
        if (key == 0) fdl_key(form, s, DEV_READKEY(), mask);
        if (key == KEY_TAB || key == KEY_ENTER || key == KEY_ESC) return key;
    }
}

// Makes a listed directory current; the dialog stays where it is when that fails.
void fdl_enter_dir(int k) {
    if (k < 1 || k > FILE_LIST.count) return;  // an empty cell: nothing to enter
    std::string dir = fdl_disk_name(FILE_LIST.name[k], fdl_occurrence(k), true, "*.*");
    if (IO_CHDIR(DOS_RESOLVE(dir))) return;
    SOOBSH(0, std::string(T866(" Нет доступа к каталогу ")) + FILE_LIST.name[k]);
    DEV_DELAY(1500);
}

}  // namespace

std::string FILE_DIALOG_DIR() {
    return CP866_FROM_UTF8(IO_CWD());
}

void FILE_LIST_COLLECT(const std::string &mask) {
    int16_t mode = FILE_LIST.dir_mode;
    FILE_LIST = FILE_LIST_T{};
    FILE_LIST.dir_mode = mode;
    std::string name, ext;
    int attr;
    DEV_FINDFIRST(mode, mask, name, ext, attr);
    FILE_LIST.ext = ext;
    for (; attr >= 0; DEV_FINDNEXT(name, ext, attr)) {
        if (mode == 0 && name.empty() && attr == 0) break;
        if (name.empty() || (mode == 1 && attr != 16)) continue;
        if (FILE_LIST.count == FILE_LIST_MAX) {
            FILE_LIST.cut = true;
            break;
        }
        fdl_insert(name);
    }
}

std::string FILE_DIALOG(int form_no, const std::string &mask) {
    FDL_FORM form = fdl_form(form_no);
    FILE_LIST.dir_mode = 0;
    std::string name;
    FILE_DIALOG_STEM.clear();
    for (;;) {
        PANEL_CLEAR();
        FILE_LIST_COLLECT(mask);
        FDL_SELECTION s;
        fdl_show(form, s.t, mask);
        uint8_t key = fdl_choose(form, s, mask);
        name.clear();
        if (key == KEY_TAB) {
            FILE_LIST.dir_mode = static_cast<int16_t>(1 - FILE_LIST.dir_mode);
            continue;
        }
        if (key == KEY_ESC) break;
        int k = s.col + (s.row - 1) * form.columns;
        if (FILE_LIST.dir_mode == 1) {
            fdl_enter_dir(k);
            continue;
        }
        if (k >= 1 && k <= FILE_LIST.count) {
            name = FILE_LIST.name[k];
            FILE_DIALOG_STEM = fdl_disk_name(name, fdl_occurrence(k), false, mask);
        }
        break;
    }
    VIEW_INNER();
    return name;
}
