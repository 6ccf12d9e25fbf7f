// Control flow of RS274/NGC programs.
//
// Lines are compacted once as they are read and kept in texts: the program itself (read on
// demand, and forgotten once nothing can jump back into it), a copy of each subroutine it
// defines, and each subroutine file it calls. A control stack holds the open branches and
// loops, a call stack the open calls; a line of words goes to the reader's hook.
#include "formats/ngcflow.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NGC_COMPACT_SSSE3 1  // the wide compaction, for processors that have SSSE3
#else
#define NGC_COMPACT_SSSE3 0
#endif

#include "base/cp866.h"
#include "formats/ngcexpr.h"
#include "formats/rdwarn.h"

std::vector<std::string> NGC_SUB_DIRS;
int64_t NGC_FLOW_LINES_MAX = 100000000;
void (*NGC_FLOW_NOTE)(std::string_view line, std::string_view file, int32_t line_no) = nullptr;

namespace {

enum FL_KIND : uint8_t {
    FK_CODE, FK_EMPTY, FK_PERCENT, FK_SUB, FK_ENDSUB, FK_RETURN, FK_CALL, FK_IF, FK_ELSEIF, FK_ELSE,
    FK_ENDIF, FK_WHILE, FK_ENDWHILE, FK_DO, FK_REPEAT, FK_ENDREPEAT, FK_BREAK, FK_CONTINUE, FK_BAD
};

// Keywords after an O label; longer ones before those they begin with.
const struct {
    const char *word;
    FL_KIND kind;
} FL_WORDS[] = {
    {"ENDSUB", FK_ENDSUB}, {"ENDWHILE", FK_ENDWHILE}, {"ENDREPEAT", FK_ENDREPEAT}, {"ENDIF", FK_ENDIF},
    {"ELSEIF", FK_ELSEIF}, {"ELSE", FK_ELSE},         {"SUB", FK_SUB},             {"RETURN", FK_RETURN},
    {"CALL", FK_CALL},     {"IF", FK_IF},             {"WHILE", FK_WHILE},         {"DO", FK_DO},
    {"REPEAT", FK_REPEAT}, {"BREAK", FK_BREAK},       {"CONTINUE", FK_CONTINUE},
};

struct FL_LINE {
    size_t off;        // code in the text's arena
    uint32_t len;
    int32_t line_no;
    FL_KIND kind;
    uint32_t label_len;  // label after the "O": "<NAME>" or digits
    uint32_t rest;       // where the words after the keyword begin
};

struct FL_TEXT {
    std::string file;  // as opened, for messages
    std::string arena;
    std::vector<FL_LINE> lines;
    size_t first = 0;          // index of lines[0]: the program forgets lines it has run
    TXT_FILE *src = nullptr;   // read on demand (the program itself)
    bool eof = false;
};

struct FL_SUB {
    int text;
    size_t start;  // index of its "sub" line in the text
};

// An open branch or loop.
struct FL_CTRL {
    FL_KIND kind;  // FK_IF, FK_WHILE, FK_DO, FK_REPEAT
    bool taken;    // if: a branch has run
    std::string label;
    size_t head;   // its opening line
    long count;    // repeat: passes left
};

struct FL_FRAME {
    int text;
    size_t ret;        // line after the call
    size_t ctrl_base;  // control stack of the caller
    std::string label;
};

struct FL_RUN {
    std::deque<FL_TEXT> texts;
    std::unordered_map<std::string, FL_SUB> subs;
    std::unordered_map<size_t, size_t> prog_defs;  // "sub" line of the program -> its "endsub"
    std::vector<FL_CTRL> ctrl;
    std::vector<FL_FRAME> frames;
    int text = 0;
    size_t pc = 0;
    int64_t lines_run = 0;
    bool done = false;
    bool percent = false;
    std::string dir;  // the program's directory
    const std::string *file = nullptr;
    int32_t line = 0;
    std::string raw;
    std::string o_code, o_label;  // the O line being run (its text may move as lines are read)
};

FL_RUN *fl = nullptr;
std::string fl_last_file;  // where the last run stopped
int32_t fl_last_line = 0;

std::string_view fl_code(const FL_TEXT &t, const FL_LINE &l) { return {t.arena.data() + l.off, l.len}; }

std::string_view fl_label(const FL_TEXT &t, const FL_LINE &l) { return fl_code(t, l).substr(1, l.label_len); }

bool fl_digit(char c) { return c >= '0' && c <= '9'; }

void fl_classify(std::string_view c, FL_LINE &l) {
    l.kind = FK_CODE;
    if (c.empty()) {
        l.kind = FK_EMPTY;
        return;
    }
    if (c[0] == '%') {
        l.kind = FK_PERCENT;
        return;
    }
    if (c[0] != 'O') return;
    size_t i = 1;
    if (i < c.size() && c[i] == '<') {
        size_t close = c.find('>', i);
        i = close == std::string_view::npos ? c.size() : close + 1;
    } else {
        while (i < c.size() && fl_digit(c[i])) ++i;
    }
    l.label_len = static_cast<uint32_t>(i - 1);
    std::string_view key = c.substr(i);
    l.kind = key.empty() ? FK_EMPTY : FK_BAD;  // a bare O number names the program
    for (const auto &w : FL_WORDS) {
        std::string_view word(w.word);
        if (key.substr(0, word.size()) != word) continue;
        l.kind = w.kind;
        l.rest = static_cast<uint32_t>(i + word.size());
        break;
    }
}

// Keeps one raw line in the text, compacted (straight into the text's arena) and classified;
// noted when note is set.
void fl_keep(FL_TEXT &t, const std::string &raw, int32_t line_no, bool note) {
    const size_t at = t.arena.size();
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] != '/') {  // not deleted by block delete
        t.arena.resize(at + raw.size() + NGC_COMPACT_SLACK);
        bool comment;
        t.arena.resize(at + NGC_COMPACT_TO(raw, t.arena.data() + at, comment));
        // only a comment can describe a tool
        if (comment && note && NGC_FLOW_NOTE) NGC_FLOW_NOTE(raw, t.file, line_no);
    }
    std::string_view c(t.arena.data() + at, t.arena.size() - at);
    size_t drop = 0;  // leading bytes that are not the line's code
    if (c.size() > 1 && c[0] == 'N' && fl_digit(c[1])) {  // O words may follow a block number
        size_t i = 1;
        while (i < c.size() && (fl_digit(c[i]) || c[i] == '.')) ++i;
        if (i < c.size() && c[i] == 'O') drop = i;
    }
    size_t zeros = 1;  // O0100 and O100 are one label: numbers compare as numbers
    while (c.size() > drop + zeros + 1 && c[drop] == 'O' && c[drop + zeros] == '0' && fl_digit(c[drop + zeros + 1]))
        ++zeros;
    if (zeros > 1) {
        t.arena.erase(at + drop + 1, zeros - 1);  // the "O" stays, its leading zeros go
    }
    if (drop) t.arena.erase(at, drop);
    c = std::string_view(t.arena.data() + at, t.arena.size() - at);
    FL_LINE &l = t.lines.emplace_back();  // filled in place: a copy of it costs a stall here
    l.off = at;
    l.len = static_cast<uint32_t>(c.size());
    l.line_no = line_no;
    l.label_len = 0;
    l.rest = 0;
    fl_classify(c, l);
}

// Line idx of text t, read from its file when it is not yet; null past the end.
const FL_LINE *fl_get(FL_TEXT &t, size_t idx) {
    while (idx >= t.first + t.lines.size()) {
        if (t.eof || !t.src) return nullptr;
        if (!TXT_READLN_LONG(*t.src, fl->raw)) {
            t.eof = true;
            return nullptr;
        }
        if (t.src->line_cut)
            RD_WARN_ONCE("LONG", t.file, t.src->line_no, T866("Строка длиннее 64 МБ: ее конец пропущен"));
        fl_keep(t, fl->raw, t.src->line_no, true);
    }
    return &t.lines[idx - t.first];
}

void fl_fail_label(std::string_view text, std::string_view label) {
    std::string t(text);
    t += 'O';
    t += label;
    NGC_FLOW_FAIL(t);
}

// The first line from begin on in text t of one of the kinds with the label; npos when none.
size_t fl_scan(FL_TEXT &t, size_t begin, const std::string &label, FL_KIND k1, FL_KIND k2 = FK_BAD,
               FL_KIND k3 = FK_BAD) {
    for (size_t i = begin;; ++i) {
        const FL_LINE *l = fl_get(t, i);
        if (!l) return std::string::npos;
        if ((l->kind == k1 || l->kind == k2 || l->kind == k3) && fl_label(t, *l) == label) return i;
    }
}

size_t fl_find(FL_TEXT &t, size_t from, const std::string &label, FL_KIND k1, FL_KIND k2 = FK_BAD,
               FL_KIND k3 = FK_BAD) {
    return fl_scan(t, from + 1, label, k1, k2, k3);
}

// A definition met while running: passed over, and, in the program, its lines copied (once)
// so that the program's own may be forgotten. False when it has no end (told).
bool fl_define(int text, size_t start, size_t &end) {
    FL_TEXT &t = fl->texts[text];
    auto known = fl->prog_defs.find(start);
    if (text == 0 && known != fl->prog_defs.end()) {
        end = known->second;
        return true;
    }
    std::string label(fl_label(t, *fl_get(t, start)));
    end = fl_find(t, start, label, FK_ENDSUB);
    if (end == std::string::npos) {
        fl_fail_label(T866("Нет конца подпрограммы (endsub): "), label);
        return false;
    }
    if (text != 0) return true;  // a file's subroutines are known from its reading
    FL_TEXT &copy = fl->texts.emplace_back();
    FL_TEXT &src = fl->texts[0];
    copy.file = src.file;
    copy.eof = true;
    for (size_t i = start; i <= end; ++i) {
        FL_LINE l = src.lines[i - src.first];
        std::string_view c = fl_code(src, l);
        l.off = copy.arena.size();
        copy.arena.append(c);
        copy.lines.push_back(l);
    }
    fl->subs[label] = {static_cast<int>(fl->texts.size() - 1), 0};
    fl->prog_defs[start] = end;
    return true;
}

// Reads a subroutine file whole; every subroutine in it becomes known.
bool fl_load_file(const std::string &path) {
    TXT_FILE f;
    if (TXT_OPEN_SOURCE(f, path) != 0) return false;
    f.soft_read = true;
    FL_TEXT &t = fl->texts.emplace_back();
    t.file = TXT_NAME(f);
    t.eof = true;
    while (TXT_READLN_LONG(f, fl->raw)) fl_keep(t, fl->raw, f.line_no, false);
    TXT_CLOSE(f);
    int index = static_cast<int>(fl->texts.size() - 1);
    for (size_t i = 0; i < t.lines.size(); ++i)
        if (t.lines[i].kind == FK_SUB) fl->subs.try_emplace(std::string(fl_label(t, t.lines[i])), FL_SUB{index, i});
    return true;
}

// Where the subroutine of the label is: defined already, further on in the program, or in a
// file NAME.ngc of the program's directory or of a --subroutines directory.
const FL_SUB *fl_find_sub(const std::string &label) {
    auto it = fl->subs.find(label);
    if (it != fl->subs.end()) return &it->second;
    FL_TEXT &prog = fl->texts[0];
    size_t at = fl_scan(prog, prog.first, label, FK_SUB);
    if (at != std::string::npos) {
        size_t end;
        if (!fl_define(0, at, end)) return nullptr;
        return &fl->subs[label];
    }
    if (label.size() > 2 && label[0] == '<') {
        std::string name = label.substr(1, label.size() - 2);
        for (char &c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        std::vector<std::string> dirs{fl->dir};
        dirs.insert(dirs.end(), NGC_SUB_DIRS.begin(), NGC_SUB_DIRS.end());
        for (const std::string &d : dirs) {
            std::string path = d.empty() ? name + ".ngc" : d + "/" + name + ".ngc";
            if (!fl_load_file(path)) continue;
            it = fl->subs.find(label);
            if (it != fl->subs.end()) return &it->second;
        }
    }
    fl_fail_label(T866("Подпрограмма не найдена: "), label);
    return nullptr;
}

// The value of an optional [ ] after the keyword; false on an error (told).
bool fl_optional(std::string_view c, size_t &i, bool &has, double &v) {
    has = i < c.size() && c[i] == '[';
    if (!has) return true;
    if (NGC_BRACKETS(c, i, v) != NGC_VALUE_OK) {
        NGC_FLOW_FAIL(NGC_EXPR_ERROR);
        return false;
    }
    return true;
}

bool fl_condition(std::string_view c, size_t i, bool &truth) {
    double v = 0;
    bool has;
    if (!fl_optional(c, i, has, v)) return false;
    if (!has || i != c.size()) {
        NGC_FLOW_FAIL(T866("Ошибка в O-слове"));
        return false;
    }
    truth = v != 0;
    return true;
}

void fl_misplaced() { NGC_FLOW_FAIL(T866("O-слово не на своем месте")); }

bool fl_call(std::string_view c, const FL_LINE &l, const std::string &label) {
    double args[NGC_CALL_ARGS_MAX];
    int count = 0;
    size_t i = l.rest;
    while (i < c.size()) {
        if (c[i] != '[') {
            NGC_FLOW_FAIL(T866("Ошибка в O-слове"));
            return false;
        }
        if (count == NGC_CALL_ARGS_MAX) {
            NGC_FLOW_FAIL(T866("Больше 30 аргументов в вызове"));
            return false;
        }
        if (NGC_BRACKETS(c, i, args[count]) != NGC_VALUE_OK) {
            NGC_FLOW_FAIL(NGC_EXPR_ERROR);
            return false;
        }
        ++count;
    }
    if (fl->frames.size() >= static_cast<size_t>(NGC_CALL_DEPTH_MAX)) {
        NGC_FLOW_FAIL(T866("Слишком много вложенных вызовов подпрограмм"));
        return false;
    }
    std::string key(label);
    const FL_SUB *sub = fl_find_sub(key);
    if (!sub) return false;
    fl->frames.push_back({fl->text, fl->pc + 1, fl->ctrl.size(), key});
    NGC_CALL_ENTER(args, count);
    fl->text = sub->text;
    fl->pc = sub->start + 1;
    return true;
}

// endsub names its subroutine; return may carry any label (rs274 takes that of an enclosing
// if, as LinuxCNC's own examples write it).
bool fl_return(std::string_view c, const FL_LINE &l, const std::string &label) {
    if (fl->frames.empty() || (l.kind == FK_ENDSUB && fl->frames.back().label != label)) {
        fl_misplaced();
        return false;
    }
    size_t i = l.rest;
    bool has;
    double v = 0;
    if (!fl_optional(c, i, has, v)) return false;
    FL_FRAME f = fl->frames.back();
    fl->frames.pop_back();
    NGC_CALL_LEAVE();
    NGC_NAMED_SET("_VALUE", has ? v : 0.0);
    NGC_NAMED_SET("_VALUE_RETURNED", has ? 1.0 : 0.0);
    fl->ctrl.resize(f.ctrl_base);
    fl->text = f.text;
    fl->pc = f.ret;
    return true;
}

// The innermost open construct of the call with the label and kind (FK_BAD: a while or do
// loop, the ones break and continue act on, as rs274 has it).
FL_CTRL *fl_open(std::string_view label, FL_KIND kind) {
    size_t base = fl->frames.empty() ? 0 : fl->frames.back().ctrl_base;
    for (size_t k = fl->ctrl.size(); k > base; --k) {
        FL_CTRL &e = fl->ctrl[k - 1];
        if (e.label != label) continue;
        if (kind == FK_BAD ? e.kind == FK_WHILE || e.kind == FK_DO : e.kind == kind) return &e;
    }
    return nullptr;
}

void fl_pop_to(const FL_CTRL *e, bool inclusive) {
    fl->ctrl.resize(static_cast<size_t>(e - fl->ctrl.data()) + (inclusive ? 0 : 1));
}

// Past the end of the construct e: its endwhile, endrepeat or closing while.
bool fl_leave_loop(FL_TEXT &t, const FL_CTRL *e) {
    std::string label = e->label;
    FL_KIND end = e->kind == FK_WHILE ? FK_ENDWHILE : e->kind == FK_REPEAT ? FK_ENDREPEAT : FK_WHILE;
    size_t at = fl_find(t, fl->pc, label, end);
    fl_pop_to(e, true);
    if (at == std::string::npos) {
        fl_fail_label(T866("Нет конца цикла: "), label);
        return false;
    }
    fl->pc = at + 1;
    return true;
}

// if / elseif / else: the first true branch runs, the others are passed over.
bool fl_branch(FL_TEXT &t, std::string_view c, const FL_LINE &l, const std::string &label) {
    FL_CTRL *e = l.kind == FK_IF ? nullptr : fl_open(label, FK_IF);
    if (l.kind != FK_IF && !e) {
        fl_misplaced();
        return false;
    }
    if (l.kind == FK_ENDIF) {
        fl_pop_to(e, true);
        ++fl->pc;
        return true;
    }
    bool truth = true;
    bool skip = e && e->taken;
    if (!skip && l.kind != FK_ELSE && !fl_condition(c, l.rest, truth)) return false;
    if (l.kind == FK_IF) {
        fl->ctrl.push_back({FK_IF, false, std::string(label), fl->pc, 0});
        e = &fl->ctrl.back();
    }
    if (!skip && truth) {
        e->taken = true;
        ++fl->pc;
        return true;
    }
    size_t at = skip ? fl_find(t, fl->pc, label, FK_ENDIF) : fl_find(t, fl->pc, label, FK_ELSEIF, FK_ELSE, FK_ENDIF);
    if (at == std::string::npos) {
        fl_fail_label(T866("Не закрыт if: "), label);
        return false;
    }
    fl->pc = at;
    return true;
}

bool fl_loop(FL_TEXT &t, std::string_view c, const FL_LINE &l, const std::string &label) {
    switch (l.kind) {
    case FK_DO:
        fl->ctrl.push_back({FK_DO, false, std::string(label), fl->pc, 0});
        ++fl->pc;
        return true;
    case FK_WHILE: {
        FL_CTRL *e = fl_open(label, FK_DO);
        if (!e) e = fl_open(label, FK_WHILE);
        if (e && e->kind == FK_WHILE && e->head != fl->pc) e = nullptr;  // another loop of the same name
        bool truth;
        if (!fl_condition(c, l.rest, truth)) return false;
        if (e && e->kind == FK_DO) {  // the test of a do loop
            if (truth) {
                fl_pop_to(e, false);
                fl->pc = e->head + 1;
            } else {
                fl_pop_to(e, true);
                ++fl->pc;
            }
            return true;
        }
        if (!e) {
            fl->ctrl.push_back({FK_WHILE, false, std::string(label), fl->pc, 0});
            e = &fl->ctrl.back();
        }
        if (truth) {
            fl_pop_to(e, false);
            ++fl->pc;
            return true;
        }
        return fl_leave_loop(t, e);
    }
    case FK_REPEAT: {
        double n = 0;
        size_t i = l.rest;
        bool has;
        if (!fl_optional(c, i, has, n)) return false;
        if (!has || i != c.size()) {
            NGC_FLOW_FAIL(T866("Ошибка в O-слове"));
            return false;
        }
        fl->ctrl.push_back({FK_REPEAT, false, std::string(label), fl->pc, n >= 1e9 ? 1000000000L : std::lround(n)});
        if (fl->ctrl.back().count > 0) {
            ++fl->pc;
            return true;
        }
        return fl_leave_loop(t, &fl->ctrl.back());
    }
    default: break;
    }
    FL_KIND want = l.kind == FK_ENDWHILE ? FK_WHILE : l.kind == FK_ENDREPEAT ? FK_REPEAT : FK_BAD;
    FL_CTRL *e = fl_open(label, want);
    if (!e) {
        fl_misplaced();
        return false;
    }
    if (l.kind == FK_BREAK) return fl_leave_loop(t, e);
    fl_pop_to(e, false);
    if (e->kind == FK_WHILE) {  // endwhile and continue test again
        fl->pc = e->head;
        return true;
    }
    if (e->kind == FK_DO) {  // continue goes to the test
        size_t at = fl_find(t, fl->pc, label, FK_WHILE);
        if (at == std::string::npos) return fl_leave_loop(t, e);
        fl->pc = at;
        return true;
    }
    if (--e->count > 0) {
        fl->pc = e->head + 1;
        return true;
    }
    fl_pop_to(e, true);  // the last pass ends at this endrepeat
    ++fl->pc;
    return true;
}

bool fl_o_line(FL_TEXT &t, const FL_LINE &l) {
    fl->o_code.assign(fl_code(t, l));
    fl->o_label.assign(fl_label(t, l));
    std::string_view c = fl->o_code;
    const std::string &label = fl->o_label;
    switch (l.kind) {
    case FK_SUB: {
        size_t end;
        if (!fl_define(fl->text, fl->pc, end)) return false;
        fl->pc = end + 1;
        return true;
    }
    case FK_ENDSUB:
    case FK_RETURN: return fl_return(c, l, label);
    case FK_CALL: return fl_call(c, l, label);
    case FK_IF:
    case FK_ELSEIF:
    case FK_ELSE:
    case FK_ENDIF: return fl_branch(t, c, l, label);
    case FK_BAD: NGC_FLOW_FAIL(T866("Ошибка в O-слове")); return false;
    default: return fl_loop(t, c, l, label);
    }
}

// Nothing can jump back into the program's lines run so far: they are forgotten.
void fl_forget() {
    FL_TEXT &t = fl->texts[0];
    if (fl->text != 0 || !fl->ctrl.empty() || !fl->frames.empty()) return;
    if (t.lines.size() < 4096 || fl->pc != t.first + t.lines.size()) return;
    t.first = fl->pc;
    t.lines.clear();
    t.arena.clear();
}

const char *fl_kind_name(FL_KIND k) {
    switch (k) {
    case FK_IF: return "if";
    case FK_WHILE: return "while";
    case FK_DO: return "do";
    default: return "repeat";
    }
}

void fl_step(NGC_LINE_FN run_line) {
    FL_TEXT &t = fl->texts[fl->text];
    const FL_LINE *at = fl_get(t, fl->pc);
    if (!at) {
        if (fl->text != 0 || !fl->frames.empty()) {  // a subroutine file ends inside the call
            fl_misplaced();
        } else if (!fl->ctrl.empty()) {  // told at the line that opened it
            const FL_LINE *head = fl_get(t, fl->ctrl.back().head);
            if (head) fl->line = head->line_no;
            std::string text(T866("Не закрыт блок "));
            text += fl_kind_name(fl->ctrl.back().kind);
            text += " O" + fl->ctrl.back().label;
            NGC_FLOW_FAIL(text);
        }
        fl->done = true;
        return;
    }
    // The fields one by one: the record was just stored field by field, and a copy of it whole
    // would wait for those stores to land.
    const FL_KIND kind = at->kind;
    fl->file = &t.file;
    fl->line = at->line_no;
    if (++fl->lines_run > NGC_FLOW_LINES_MAX) {
        NGC_FLOW_FAIL(T866("Выполнено слишком много кадров (бесконечный цикл?): остаток не прочитан"));
        return;
    }
    switch (kind) {
    case FK_EMPTY: ++fl->pc; break;
    case FK_PERCENT:  // the second "%" of the program closes it
        if (fl->text == 0) {
            if (fl->percent) fl->done = true;
            fl->percent = true;
        }
        ++fl->pc;
        break;
    case FK_CODE:
        if (!run_line(fl_code(t, *at))) fl->done = true;
        ++fl->pc;
        break;
    default: {
        const FL_LINE line = *at;  // the text may grow (and move) while the O line runs
        if (!fl_o_line(t, line)) fl->done = true;
        break;
    }
    }
}

}  // namespace

namespace {

// What compaction does with each byte: kept (upper-cased), dropped, or the start of a comment.
enum FL_BYTE : uint8_t { FB_KEEP = 0, FB_DROP = 1, FB_PAREN = 2, FB_SEMI = 3 };

constexpr std::array<uint8_t, 256> fl_byte_table() {
    std::array<uint8_t, 256> t{};
    t[' '] = t['\t'] = t['\r'] = FB_DROP;
    t['('] = FB_PAREN;
    t[';'] = FB_SEMI;
    return t;
}
constexpr std::array<uint8_t, 256> FL_BYTE_KIND = fl_byte_table();

constexpr std::array<char, 256> fl_upper_table() {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return t;
}
constexpr std::array<char, 256> FL_UPPER = fl_upper_table();

}  // namespace

namespace {

// The bytes from p on, as if the line had no comment, into o: every byte is stored and the end
// moves on only for one that stays, so no byte takes a branch. False when a "(" or ";" came.
bool fl_compact_plain(const char *p, const char *end, char *&o) {
    unsigned marks = 0;
    for (; p < end; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        const uint8_t kind = FL_BYTE_KIND[ch];
        *o = FL_UPPER[ch];
        o += kind == FB_KEEP;
        marks |= kind;
    }
    return (marks & FB_PAREN) == 0;  // FB_PAREN and FB_SEMI, and only they, have this bit
}

#if NGC_COMPACT_SSSE3
// For each half of a block, by which of its eight bytes stay: where they are, in order, and
// how many.
struct FL_GATHER_T {
    uint8_t at[256][8];
    uint8_t count[256];
};

constexpr FL_GATHER_T fl_gather_table() {
    FL_GATHER_T g{};
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int b = 0; b < 8; ++b)
            if (m >> b & 1) g.at[m][n++] = static_cast<uint8_t>(b);
        for (int k = n; k < 8; ++k) g.at[m][k] = 0x80;  // no byte
        g.count[m] = static_cast<uint8_t>(n);
    }
    return g;
}
constexpr FL_GATHER_T FL_GATHER = fl_gather_table();

// fl_compact_plain sixteen bytes at a time: upper case, the blanks found and the bytes that
// stay gathered to the front by one shuffle per block. The last block is the line's last
// sixteen bytes (or the whole of a shorter line), of which only those not yet taken count; it
// may store up to NGC_COMPACT_SLACK bytes past what it keeps.
__attribute__((target("ssse3"))) bool fl_compact_wide(const char *p, const char *end, char *&o) {
    const __m128i before_a = _mm_set1_epi8('a' - 1), after_z = _mm_set1_epi8('z' + 1), case_bit = _mm_set1_epi8(0x20);
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
    const __m128i paren = _mm_set1_epi8('('), semi = _mm_set1_epi8(';'), high_half = _mm_set_epi64x(0x0808080808080808LL, 0);
    const char *const begin = p;
    char *q = o;
    for (;;) {
        __m128i x;
        unsigned valid = 0xFFFF;  // bytes of the block not yet taken
        const ptrdiff_t rest = end - p;
        if (rest >= 16) {
            x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        } else if (rest == 0) {
            break;
        } else if (end - begin >= 16) {
            x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
            valid = (0xFFFFu << (16 - rest)) & 0xFFFF;
        } else {
            alignas(16) char tail[16] = {};
            std::memcpy(tail, p, static_cast<size_t>(rest));
            x = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
            valid = (1u << rest) - 1;
        }
        // signed bytes: those from 0x80 up are below 'a' and stay as they are
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, before_a), _mm_cmpgt_epi8(after_z, x));
        x = _mm_sub_epi8(x, _mm_and_si128(lower, case_bit));
        const __m128i gone = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(x, tab)), _mm_cmpeq_epi8(x, cr));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(x, paren), _mm_cmpeq_epi8(x, semi));
        if (static_cast<unsigned>(_mm_movemask_epi8(marks)) & valid) return false;
        const unsigned keep = ~static_cast<unsigned>(_mm_movemask_epi8(gone)) & valid, lo = keep & 0xFF, hi = keep >> 8;
        uint64_t at_lo, at_hi;
        std::memcpy(&at_lo, FL_GATHER.at[lo], 8);
        std::memcpy(&at_hi, FL_GATHER.at[hi], 8);
        const __m128i order = _mm_add_epi8(_mm_set_epi64x(static_cast<long long>(at_hi), static_cast<long long>(at_lo)), high_half);
        const __m128i packed = _mm_shuffle_epi8(x, order);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q), packed);
        q += FL_GATHER.count[lo];
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q), _mm_unpackhi_epi64(packed, packed));
        q += FL_GATHER.count[hi];
        if (rest <= 16) break;
        p += 16;
    }
    o = q;
    return true;
}

#endif

}  // namespace

#if NGC_COMPACT_SSSE3
// Until this is set (before main) compaction goes byte by byte, which is as right.
bool NGC_COMPACT_WIDE = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
#else
bool NGC_COMPACT_WIDE = false;
#endif

size_t NGC_COMPACT_TO(std::string_view line, char *out, bool &comment) {
    const char *p = line.data(), *end = p + line.size();
    char *o = out;
    // The usual line first, as if it had no comment; a line that had one is done again.
#if NGC_COMPACT_SSSE3
    comment = !(NGC_COMPACT_WIDE ? fl_compact_wide(p, end, o) : fl_compact_plain(p, end, o));
#else
    comment = !fl_compact_plain(p, end, o);
#endif
    if (!comment) return static_cast<size_t>(o - out);
    o = out;
    for (; p < end; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        const uint8_t kind = FL_BYTE_KIND[ch];
        if (kind >= FB_PAREN) {
            if (kind == FB_SEMI) break;
            p = static_cast<const char *>(std::memchr(p + 1, ')', static_cast<size_t>(end - p - 1)));
            if (!p) break;
            continue;
        }
        *o = FL_UPPER[ch];
        o += kind == FB_KEEP;
    }
    return static_cast<size_t>(o - out);
}

void NGC_COMPACT(std::string_view line, std::string &out) {
    out.resize(line.size() + NGC_COMPACT_SLACK);
    bool comment;
    out.resize(NGC_COMPACT_TO(line, out.data(), comment));
}

void NGC_FLOW_RUN(TXT_FILE &f, NGC_LINE_FN run_line) {
    FL_RUN run;
    FL_RUN *outer = fl;
    fl = &run;
    FL_TEXT &prog = run.texts.emplace_back();
    prog.file = TXT_NAME(f);
    prog.src = &f;
    size_t slash = prog.file.find_last_of('/');
    run.dir = slash == std::string::npos ? std::string() : prog.file.substr(0, slash);
    if (slash == 0) run.dir.assign(1, '/');  // not = "/", which GCC 12 takes for an overlapping copy
    while (!run.done) {
        fl_step(run_line);
        fl_forget();
    }
    fl_last_file = run.file ? *run.file : prog.file;
    fl_last_line = run.line;
    fl = outer;
}

const std::string &NGC_FLOW_FILE() { return fl && fl->file ? *fl->file : fl_last_file; }

int32_t NGC_FLOW_LINE() { return fl ? fl->line : fl_last_line; }

int NGC_FLOW_DEPTH() { return fl ? static_cast<int>(fl->frames.size()) : 0; }

void NGC_FLOW_FAIL(std::string_view text_cp866) {
    RD_WARN_ONCE(text_cp866, NGC_FLOW_FILE(), NGC_FLOW_LINE(), text_cp866);
    if (fl) fl->done = true;
}
