// Output dialog "Вывод в файл": the output menu, the file-name prompts, the
// CNC-family settings, and the one sequence of file steps that the dialog and
// the batch tool share so that both write the same bytes.
#include "formats/wywod.h"

#include <cerrno>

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
#include "panel/menu.h"

namespace {

const char *const WYWOD_TYPE_NAMES[4] = {"CNC", "CNC", "HDN", "FRN"};

int wywod_type(int t) { return t >= 1 && t <= 3 ? t : 1; }

// The comment lines after the CNC or HDN header: the date, then the title when there is one.
void wywod_comments(TXT_FILE &f, const std::string &title) {
    int y, m, d;
    PLAT_TODAY(y, m, d);
    TXT_WRITELN(f, "(" + NUM_INT(d, 2) + "/" + NUM_INT(m, 2) + "/" + NUM_INT(y, 4) + ")");
    if (!title.empty()) TXT_WRITELN(f, "(" + title + ")");
}

void wywod_cnc_body(TXT_FILE &f, const WYWOD_JOB &job) {
    int type = wywod_type(job.cnc_type);
    std::string name = WYWOD_TYPE_NAMES[type];
    const POST_UST_T &p = POST_UST;
    if (type == CNC_TYPE_FRN) {
        KOPIR_ZAG("FRN.BEG", f, "", true);
        WYWOD_CNC(f, type, p.block_no, p.interp, p.step, p.eob);
        KOPIR_ZAG("FRN.END", f, "", true);
        return;
    }
    KOPIR_ZAG(name + ".BEG", f, job.program_number, true);
    wywod_comments(f, job.title);
    WYWOD_CNC(f, type, p.block_no, p.interp, p.step, p.eob);
    KOPIR_ZAG(name + ".END", f, job.program_number, true);
}

void wywod_body(TXT_FILE &f, const WYWOD_JOB &job) {
    switch (job.item) {
        case WYWOD_APT_ITEM: WYWOD_APT(f); break;
        case WYWOD_N33_ITEM:
            KOPIR_ZAG("N33.BEG", f, "", false);
            WYWOD_N33(f, job.arcs);
            KOPIR_ZAG("N33.END", f, "", false);
            break;
        case WYWOD_CNC_ITEM: wywod_cnc_body(f, job); break;
        case WYWOD_CLD_ITEM: WYWOD_CLD(f); break;
        case WYWOD_UGF_ITEM: WYWOD_UGF(f); break;
        case WYWOD_STN_ITEM: WYWOD_STN(f); break;
        default: break;
    }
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

std::string_view wywod_interp_name(int mode) {
    if (mode == 1) return T866("Лин.инт.только в пл.XOY");
    if (mode == 2) return T866("Лин.инт.в любой плоскости");
    return T866("Линейная интерполяция");
}

void wywod_axis_menu() {
    static const char axes[3] = {'X', 'Y', 'Z'};
    for (;;) {
        MENU_ITEM(0, std::string(T866("Обозначения осей")));
        for (int i = 0; i < 3; ++i)
            MENU_ITEM(i + 1, std::string(T866("Обозначение оси ")) + axes[i] + " " + POST_UST.axis[i]);
        char key = MENU_RUN(3);
        if (key < '1' || key > '3') return;
        int i = key - '1';
        std::string letter = POST_UST.axis[i];
        EDIT_LINE(std::string(T866(" Обозначение оси ")) + axes[i] + " ", letter);
        POST_UST.axis[i] = letter.substr(0, 8);
    }
}

void wywod_settings_items(const std::string &file) {
    POST_UST_T &p = POST_UST;
    MENU_ITEM(0, std::string(T866("     Вывод в файл ")) + file + std::string(T866("      ] - Вывод")));
    MENU_ITEM(1, std::string(wywod_interp_name(p.interp)));
    MENU_ITEM(2, std::string(T866("Высота ступеньки ")) + NUM_FIX(p.step, 7, 4));
    MENU_ITEM(3, std::string(T866("Символы в конце кадра ")) + p.eob);
    MENU_ITEM(4, std::string(p.spaces ? T866("С пробелами") : T866("Без пробелов")));
    MENU_ITEM(5, std::string(T866("Точность ")) + NUM_FIX(p.precision, 10, 6));
    MENU_ITEM(6, std::string(p.point ? T866("С дес.точкой") : T866("Без дес.точки")));
    MENU_ITEM(7, std::string(p.absolute ? T866("В абсолютных коорд.") : T866("В приращениях")));
    MENU_ITEM(8, std::string(T866("Обозначения осей")));
}

// The settings menu: true when confirmed, false when cancelled.
bool wywod_settings(const std::string &file) {
    POST_UST_T &p = POST_UST;
    for (;;) {
        wywod_settings_items(file);
        char key = MENU_RUN(8);
        if (key == 13 || key == ']') return true;
        if (key == 27 || key == '[') return false;
        switch (key) {
            case '1': p.interp = static_cast<int16_t>((p.interp + 1) % 3); break;
            case '2': ZAPROS(T866(" Высота ступеньки "), p.step); break;
            case '3': {
                std::string eob = p.eob;
                EDIT_LINE(T866(" Символы в конце кадра :"), eob);
                p.eob = eob;
                break;
            }
            case '4': p.spaces = static_cast<int16_t>(1 - p.spaces); break;
            case '5': {
                int16_t d = p.decimals;
                ZAPROS_INT(T866(" Число знаков после запятой "), d);
                POST_SET_DECIMALS(d);
                break;
            }
            case '6': p.point = static_cast<int16_t>(1 - p.point); break;
            case '7': p.absolute = static_cast<int16_t>(1 - p.absolute); break;
            case '8': wywod_axis_menu(); break;
            default: break;
        }
    }
}

// The CNC family: the type, the name, and for CNC and HDN the settings, the program number and
// the title; nothing is written until all of them are answered, and a cancel writes nothing.
void wywod_cnc_dialog() {
    POST_UST.absolute = 1;
    int16_t type = 1;
    if (ZAPROS_INT(T866(" 1 - CNC, 2 - HDN, 3 - FRN "), type) < 0) return;
    POST_UST.block_no = 100;
    WYWOD_JOB job;
    job.item = WYWOD_CNC_ITEM;
    job.cnc_type = wywod_type(type);
    std::string name = WYWOD_TYPE_NAMES[job.cnc_type];
    std::string stem;
    if (!wywod_ask_name(std::string(T866(" Вывод в файл (.")) + name + ") :", WYWOD_EXT(job), stem)) return;
    if (job.cnc_type != CNC_TYPE_FRN) {
        if (!wywod_settings(stem + "." + name)) return;
        EDIT_LINE(T866(" Номер программы :"), job.program_number);
        EDIT_LINE(T866(" Заголовок :"), job.title);
    }
    wywod_output(job, stem);
}

struct WYWOD_MENU_ROW {
    std::string_view item, prompt;
};

const WYWOD_MENU_ROW WYWOD_ROWS[7] = {
    {{}, {}},
    {T866("Вывод .APT"), T866(" Вывод в файл (.APT) :")},
    {T866("Вывод .N33"), T866(" Вывод в файл (.N33) :")},
    {T866("Вывод .CNC"), {}},
    {T866("Вывод .CLD"), T866(" Вывод в файл (.CLD) :")},
    {T866("Графопостроитель"), T866(" Вывод в файл для графопостроителя (.UGF) :")},
    {T866("Вывод .STN"), T866(" Вывод в файл (.STN) :")},
};

// One output of an item other than the CNC family.
void wywod_simple(int item) {
    WYWOD_JOB job;
    job.item = item;
    std::string stem;
    if (!wywod_ask_name(WYWOD_ROWS[item].prompt, WYWOD_EXT(job), stem)) return;
    if (item == WYWOD_N33_ITEM) {
        int16_t arcs = 0;
        if (ZAPROS_INT(T866(" 1 - Круговая интерполяция, 0 - Нет"), arcs) < 0) return;
        job.arcs = arcs;
    }
    wywod_output(job, stem);
}

}  // namespace

std::string WYWOD_EXT(const WYWOD_JOB &job) {
    static const char *const ext[7] = {"", ".APT", ".N33", "", ".CLD", ".UGF", ".STN"};
    if (job.item == WYWOD_CNC_ITEM) return std::string(".") + WYWOD_TYPE_NAMES[wywod_type(job.cnc_type)];
    return job.item >= 1 && job.item <= 6 ? ext[job.item] : "";
}

bool WYWOD_TOO_BIG(const WYWOD_JOB &job) {
    if (job.item != WYWOD_CNC_ITEM) return false;
    const POST_UST_T &p = POST_UST;
    int64_t blocks = CNC_BLOCKS_ESTIMATE(p.interp, p.step);
    int64_t block_bytes = CNC_BLOCK_MIN_BYTES + static_cast<int64_t>(p.eob.size());
    return blocks > CNC_MAX_BLOCKS || blocks > CNC_MAX_BYTES / block_bytes;
}

bool WYWOD_WRITE(const WYWOD_JOB &job, TXT_FILE &f) {
    KOPIR_NOTES.clear();
    if (WYWOD_TOO_BIG(job)) {
        TXT_ABANDON(f);
        f.error = E2BIG;
        return false;
    }
    if (job.item == WYWOD_CNC_ITEM) POST_UST.block_no = 100;
    if (job.item == WYWOD_N33_ITEM) POST_UST.arcs = static_cast<int16_t>(job.arcs);
    wywod_body(f, job);
    return TXT_COMMIT(f);
}

void WYWOD() {
    DET_FORGET();
    PAL_STD();
    WID_REDRAW();
    for (;;) {
        MENU_ITEM(0, LOAD_HEADER());
        for (int i = 1; i <= 6; ++i) MENU_ITEM(i, std::string(WYWOD_ROWS[i].item));
        char key = MENU_RUN(6);
        if (key == '3') {
            wywod_cnc_dialog();
            continue;  // the CNC family comes back to this menu
        }
        if (key >= '1' && key <= '6') wywod_simple(key - '0');
        return;
    }
}
