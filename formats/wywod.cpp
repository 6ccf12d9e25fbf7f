// Output dialog "Вывод в файл": the table of output formats, the output menu, the
// file-name prompts, the CNC-family settings, and the one sequence of file steps
// that the dialog and the batch tool share so that both write the same bytes.
#include "formats/wywod.h"

#include <cerrno>
#include <vector>

#include "formats/apt.h"
#include "formats/cld.h"
#include "formats/cncw.h"
#include "formats/frnstn.h"
#include "formats/kopir.h"
#include "formats/n33w.h"
#include "formats/postust.h"
#include "formats/ugf.h"
#include "base/dosfs.h"
#include "platform/plat.h"
#include "base/cp866.h"
#include "base/numfmt.h"
#include "base/prog.h"
#include "formats/load.h"
#include "base/txtfile.h"
#include "sim/image.h"
#include "panel/ask.h"
#include "panel/dev.h"
#include "panel/edit.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menutab.h"
#include "platform/keys.h"

namespace {

// The comment lines after the CNC or HDN header: the date, then the title when there is one.
void wywod_comments(TXT_FILE &f, const std::string &title) {
    int y, m, d;
    PLAT_TODAY(y, m, d);
    TXT_WRITELN(f, "(" + NUM_INT(d, 2) + "/" + NUM_INT(m, 2) + "/" + NUM_INT(y, 4) + ")");
    if (!title.empty()) TXT_WRITELN(f, "(" + title + ")");
}

void wywod_cnc_family(TXT_FILE &f, int type) {
    const POST_UST_T &p = POST_UST;
    WYWOD_CNC(f, type, p.block_no, p.interp, p.step, p.eob);
}

const WYWOD_FORMAT WYWOD_TABLE[] = {
    {.name = "APT", .item = T866("Вывод .APT"), .write = [](TXT_FILE &f, const WYWOD_JOB &) { WYWOD_APT(f); }},
    {.name = "N33",
     .item = T866("Вывод .N33"),
     .stem = "N33",
     .asks = WYWOD_ASK_ARCS,
     .write = [](TXT_FILE &f, const WYWOD_JOB &job) { WYWOD_N33(f, job.arcs); }},
    {.name = "CNC",
     .item = T866("Вывод .CNC"),
     .stem = "CNC",
     .at = true,
     .asks = WYWOD_ASK_POST,
     .post = true,
     .write = [](TXT_FILE &f, const WYWOD_JOB &) { wywod_cnc_family(f, CNC_TYPE_CNC); }},
    {.name = "HDN",
     .stem = "HDN",
     .at = true,
     .asks = WYWOD_ASK_POST,
     .post = true,
     .write = [](TXT_FILE &f, const WYWOD_JOB &) { wywod_cnc_family(f, CNC_TYPE_HDN); }},
    {.name = "FRN",
     .stem = "FRN",
     .at = true,
     .post = true,
     .write = [](TXT_FILE &f, const WYWOD_JOB &) { wywod_cnc_family(f, CNC_TYPE_FRN); }},
    {.name = "CLD", .item = T866("Вывод .CLD"), .write = [](TXT_FILE &f, const WYWOD_JOB &) { WYWOD_CLD(f); }},
    {.name = "UGF",
     .item = T866("Графопостроитель"),
     .prompt = T866(" Вывод в файл для графопостроителя (.UGF) :"),
     .write = [](TXT_FILE &f, const WYWOD_JOB &) { WYWOD_UGF(f); }},
    {.name = "STN", .item = T866("Вывод .STN"), .write = [](TXT_FILE &f, const WYWOD_JOB &) { WYWOD_STN(f); }},
};

// Header, comment lines, writer, trailer: the steps of every output.
void wywod_body(TXT_FILE &f, const WYWOD_JOB &job) {
    const WYWOD_FORMAT &fmt = *job.format;
    bool post = (fmt.asks & WYWOD_ASK_POST) != 0;
    std::string number = post ? job.program_number : std::string();
    if (fmt.stem) KOPIR_ZAG(std::string(fmt.stem) + ".BEG", f, number, fmt.at);
    if (post) wywod_comments(f, job.title);
    fmt.write(f, job);
    if (fmt.stem) KOPIR_ZAG(std::string(fmt.stem) + ".END", f, number, fmt.at);
}

// ---- the dialog

// The output's name, and leave to write over a file of that name; false to give up.
bool wywod_ask_name(std::string_view prompt, const std::string &ext, std::string &stem) {
    ASK_FILE_T ask;
    ask.prompt = prompt;
    ask.ext = ext;
    ask.question = ASK_REPLACE_QUESTION;
    stem = CUR_NAME;
    return ASK_OUTPUT_NAME(ask, stem);
}

// Headers skipped or cut: told on the message line, one key each, so that none goes unseen.
void wywod_tell_notes() {
    for (const std::string &note : KOPIR_NOTES) {
        SOOBSH(0, note);
        DEV_READKEY();
    }
}

// Writes a job the user has confirmed whole. A name the disk refuses, or a write that fails
// (a full disk), is the user's to correct, not a reason to stop the program: it is told, and a
// file of that name stays as it was.
void wywod_output(const WYWOD_JOB &job, const std::string &stem) {
    std::string path = stem + WYWOD_EXT(job);
    bool existed = DOS_EXISTS(path);
    TXT_FILE f;
    errno = 0;
    if (!TXT_OPEN_REPLACE(f, path)) {
        int err = errno;
        SOOBSH(0, std::string(T866(" Не удается создать файл ")) + path + ": " + TXT_REASON(err));
        DEV_READKEY();
        return;
    }
    if (WYWOD_WRITE(job, f)) {
        wywod_tell_notes();
        return;
    }
    SOOBSH(0, std::string(T866(" Не удается записать файл ")) + path + ": " + TXT_REASON(f.error));
    if (existed) SOOBSH(1, std::string(T866(" Файл ")) + path + std::string(T866(" не изменен")));
    DEV_READKEY();
}

// ---- the axis-letter menu and the settings menu of the CNC family

const char WYWOD_AXES[3] = {'X', 'Y', 'Z'};

std::string wywod_axis_label(char key) {
    int i = key - '1';
    return std::string(T866("Обозначение оси ")) + WYWOD_AXES[i] + " " + POST_UST.axis[i];
}

void wywod_axis_edit(char key) {
    int i = key - '1';
    std::string letter = POST_UST.axis[i];
    EDIT_LINE(std::string(T866(" Обозначение оси ")) + WYWOD_AXES[i] + " ", letter);
    POST_UST.axis[i] = letter.substr(0, 8);
}

const MENU_ROW WYWOD_AXIS_ROWS[] = {
    {.key = '1', .label = wywod_axis_label, .act = wywod_axis_edit},
    {.key = '2', .label = wywod_axis_label, .act = wywod_axis_edit},
    {.key = '3', .label = wywod_axis_label, .act = wywod_axis_edit},
};
const MENU_TABLE WYWOD_AXIS_MENU = {.title = T866("Обозначения осей"), .rows = WYWOD_AXIS_ROWS, .other = MENU_LEAVE};

std::string_view wywod_interp_name(int mode) {
    if (mode == 1) return T866("Лин.инт.только в пл.XOY");
    if (mode == 2) return T866("Лин.инт.в любой плоскости");
    return T866("Линейная интерполяция");
}

std::string wywod_settings_file;  // the output the settings menu is for, shown in its title

std::string wywod_settings_title() {
    return std::string(T866("     Вывод в файл ")) + wywod_settings_file + std::string(T866("      ] - Вывод"));
}

void wywod_step(char) { ZAPROS(T866(" Высота ступеньки "), POST_UST.step); }

void wywod_eob(char) {
    std::string eob = POST_UST.eob;
    EDIT_LINE(T866(" Символы в конце кадра :"), eob);
    POST_UST.eob = eob;
}

void wywod_decimals(char) {
    int16_t d = POST_UST.decimals;
    ZAPROS_INT(T866(" Число знаков после запятой "), d);
    POST_SET_DECIMALS(d);
}

int16_t wywod_flip(int16_t v) { return static_cast<int16_t>(1 - v); }

const MENU_ROW WYWOD_SETTINGS_ROWS[] = {
    {.key = '1',
     .label = [](char) { return std::string(wywod_interp_name(POST_UST.interp)); },
     .act = [](char) { POST_UST.interp = static_cast<int16_t>((POST_UST.interp + 1) % 3); }},
    {.key = '2',
     .label = [](char) { return std::string(T866("Высота ступеньки ")) + NUM_FIX(POST_UST.step, 7, 4); },
     .act = wywod_step},
    {.key = '3',
     .label = [](char) { return std::string(T866("Символы в конце кадра ")) + POST_UST.eob; },
     .act = wywod_eob},
    {.key = '4',
     .label = [](char) { return std::string(POST_UST.spaces ? T866("С пробелами") : T866("Без пробелов")); },
     .act = [](char) { POST_UST.spaces = wywod_flip(POST_UST.spaces); }},
    {.key = '5',
     .label = [](char) { return std::string(T866("Точность ")) + NUM_FIX(POST_UST.precision, 10, 6); },
     .act = wywod_decimals},
    {.key = '6',
     .label = [](char) { return std::string(POST_UST.point ? T866("С дес.точкой") : T866("Без дес.точки")); },
     .act = [](char) { POST_UST.point = wywod_flip(POST_UST.point); }},
    {.key = '7',
     .label = [](char) {
         return std::string(POST_UST.absolute ? T866("В абсолютных коорд.") : T866("В приращениях"));
     },
     .act = [](char) { POST_UST.absolute = wywod_flip(POST_UST.absolute); }},
    {.key = '8', .text = T866("Обозначения осей"), .act = [](char) { MENU_WALK(WYWOD_AXIS_MENU); }},
    {.key = KEY_ENTER, .after = MENU_LEAVE},
    {.key = ']', .after = MENU_LEAVE},
    {.key = KEY_ESC, .after = MENU_LEAVE},
    {.key = '[', .after = MENU_LEAVE},
};
const MENU_TABLE WYWOD_SETTINGS_MENU = {
    .title_label = wywod_settings_title,
    .rows = WYWOD_SETTINGS_ROWS,
    .other = MENU_STAY,
};

// The settings menu: true when confirmed, false when cancelled.
bool wywod_settings(const std::string &file) {
    wywod_settings_file = file;
    return KEY_IS_CONFIRM(MENU_WALK(WYWOD_SETTINGS_MENU));
}

// ---- the output menu

// The file-name prompt of a format.
std::string wywod_prompt(const WYWOD_FORMAT &fmt) {
    if (!fmt.prompt.empty()) return std::string(fmt.prompt);
    return std::string(T866(" Вывод в файл (.")) + fmt.name + ") :";
}

// The first format of the output menu's item of that key.
size_t wywod_first_of(char key) {
    int item = 0;
    for (size_t i = 0; i < WYWOD_FORMATS.size(); ++i)
        if (!WYWOD_FORMATS[i].item.empty() && ++item == key - '0') return i;
    return 0;
}

// The member of the item starting at first that the type question chooses (any other answer
// as the first), or -1 when it was cancelled; an item of one format asks nothing.
int wywod_member(size_t first) {
    size_t n = 1;
    while (first + n < WYWOD_FORMATS.size() && WYWOD_FORMATS[first + n].item.empty()) ++n;
    if (n == 1) return 0;
    std::string question = " ";
    for (size_t k = 0; k < n; ++k)
        question += (k ? ", " : "") + std::to_string(k + 1) + " - " + WYWOD_FORMATS[first + k].name;
    int16_t type = 1;
    if (ZAPROS_INT(question + " ", type) < 0) return -1;
    return type >= 1 && type <= static_cast<int>(n) ? type - 1 : 0;
}

// One item of the output menu: the format, its name and its questions, then the output;
// nothing is written until all of them are answered, and a cancel writes nothing.
void wywod_item(char key) {
    size_t first = wywod_first_of(key);
    if (WYWOD_FORMATS[first].post) POST_UST.absolute = 1;
    int member = wywod_member(first);
    if (member < 0) return;
    WYWOD_JOB job;
    job.format = &WYWOD_FORMATS[first + static_cast<size_t>(member)];
    const WYWOD_FORMAT &fmt = *job.format;
    if (fmt.post) POST_UST.block_no = 100;
    std::string stem;
    if (!wywod_ask_name(wywod_prompt(fmt), WYWOD_EXT(job), stem)) return;
    if (fmt.asks & WYWOD_ASK_ARCS) {
        int16_t arcs = 0;
        if (ZAPROS_INT(T866(" 1 - Круговая интерполяция, 0 - Нет"), arcs) < 0) return;
        job.arcs = arcs;
    }
    if (fmt.asks & WYWOD_ASK_POST) {
        if (!wywod_settings(stem + WYWOD_EXT(job))) return;
        EDIT_LINE(T866(" Номер программы :"), job.program_number);
        EDIT_LINE(T866(" Заголовок :"), job.title);
    }
    wywod_output(job, stem);
}

// The output menu's rows, one per item of the format table; the CNC family comes back to it.
std::vector<MENU_ROW> wywod_menu_rows() {
    std::vector<MENU_ROW> rows;
    for (const WYWOD_FORMAT &fmt : WYWOD_FORMATS)
        if (!fmt.item.empty())
            rows.push_back({.key = static_cast<char>('1' + rows.size()),
                            .text = fmt.item,
                            .act = wywod_item,
                            .after = fmt.post ? MENU_STAY : MENU_LEAVE});
    return rows;
}

}  // namespace

const std::span<const WYWOD_FORMAT> WYWOD_FORMATS = WYWOD_TABLE;

const WYWOD_FORMAT *WYWOD_FIND(std::string_view name) {
    std::string wanted = CP866_ASCII_LOWER(std::string(name));
    for (const WYWOD_FORMAT &fmt : WYWOD_FORMATS)
        if (CP866_ASCII_LOWER(fmt.name) == wanted) return &fmt;
    return nullptr;
}

std::string WYWOD_EXT(const WYWOD_JOB &job) { return job.format ? std::string(".") + job.format->name : ""; }

bool WYWOD_TOO_BIG(const WYWOD_JOB &job) {
    if (!job.format || !job.format->post) return false;
    const POST_UST_T &p = POST_UST;
    int64_t blocks = CNC_BLOCKS_ESTIMATE(p.interp, p.step);
    int64_t block_bytes = CNC_BLOCK_MIN_BYTES + static_cast<int64_t>(p.eob.size());
    return blocks > CNC_MAX_BLOCKS || blocks > CNC_MAX_BYTES / block_bytes;
}

bool WYWOD_WRITE(const WYWOD_JOB &job, TXT_FILE &f) {
    KOPIR_NOTES.clear();
    if (!job.format || WYWOD_TOO_BIG(job)) {
        TXT_ABANDON(f);
        f.error = job.format ? E2BIG : EINVAL;
        return false;
    }
    if (job.format->post) POST_UST.block_no = 100;
    if (job.format->asks & WYWOD_ASK_ARCS) POST_UST.arcs = static_cast<int16_t>(job.arcs);
    wywod_body(f, job);
    return TXT_COMMIT(f);
}

void WYWOD() {
    static const std::vector<MENU_ROW> rows = wywod_menu_rows();
    DET_FORGET();
    PAL_STD();
    WID_REDRAW();
    MENU_WALK({.title_label = LOAD_HEADER, .rows = rows, .other = MENU_LEAVE});
}
