// Parameters and [ ] expressions of RS274/NGC programs.
//
// A value is a number, a parameter (#n, #<name>, ##n, #[expr]), a bracketed expression, a
// unary function or a negated value. Binary operators bind in five levels, each left to right:
// ** above * / MOD above + - above the comparisons above AND OR XOR.
#include "formats/ngcexpr.h"

#include <charconv>
#include <iterator>
#include <cmath>

#include "base/cp866.h"
#include "base/numread.h"

// Evaluates a compacted line by recursive descent: a value may hold brackets, brackets hold an
// expression, and an expression is made of values again, all sharing one read position that moves
// past what was accepted. Parameter reads ask the live hooks before the stored tables. Settings
// are evaluated at once but only queued, so they change nothing until the commit applies them in
// order or the drop forgets them. Calls stack the numbered locals and move a base index over one
// shared list of local names, so each enter needs its matching leave. Failures travel up as a
// result code, the reason being left in one shared string.
NGC_PARAMS_T NGC_PARAMS;
// The three hooks may stay null; each use tests for that and then falls back to the stored
// parameters.
bool (*NGC_PAR_LIVE)(int n, double &v) = nullptr;
bool (*NGC_PAR_LIVE_SET)(int n, double v) = nullptr;
bool (*NGC_PAR_NAMED_LIVE)(std::string_view name, double &v) = nullptr;
std::string NGC_EXPR_ERROR;

namespace {

// Radians in one degree: angles are multiplied by it before SIN, COS and TAN, and results of the
// inverse functions are divided by it. 90 * NGC_DEG is pi/2.
const double NGC_DEG = 3.14159265358979323846 / 180.0;
// Also the slack for parameter numbers in ngc_index: 7.00004 is taken as 7, while 7.01 is refused.
const double NGC_EQUAL = 0.0001;  // EQ and NE take numbers this close as equal
// The evaluator recurses for each nested bracket, parameter, function or repeated sign, so this
// bound keeps a long run such as "[[[[..." from exhausting the stack.
const int NGC_DEPTH_MAX = 100;    // nesting of brackets, parameters and functions

enum NGC_OP { OP_NONE, OP_POW, OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB, OP_EQ, OP_NE, OP_GT, OP_GE, OP_LT, OP_LE,
              OP_AND, OP_OR, OP_XOR };

// A row's text length is also how far ngc_expr advances past the operator, and op chooses the case
// in ngc_apply_op.
struct NGC_OPDEF {
    std::string_view text;
    uint8_t op;
    uint8_t level;  // higher binds tighter
};

// Longer spellings first where one begins another ("**" before "*").
const NGC_OPDEF NGC_OPS[] = {
    {"**", OP_POW, 4}, {"*", OP_MUL, 3},  {"/", OP_DIV, 3},  {"MOD", OP_MOD, 3}, {"+", OP_ADD, 2},
    {"-", OP_SUB, 2},  {"EQ", OP_EQ, 1},  {"NE", OP_NE, 1},  {"GT", OP_GT, 1},   {"GE", OP_GE, 1},
    {"LT", OP_LT, 1},  {"LE", OP_LE, 1},  {"AND", OP_AND, 0}, {"OR", OP_OR, 0},  {"XOR", OP_XOR, 0},
};

enum NGC_FN { FN_ABS, FN_ACOS, FN_ASIN, FN_ATAN, FN_COS, FN_EXP, FN_FIX, FN_FUP, FN_ROUND, FN_LN, FN_SIN,
              FN_SQRT, FN_TAN, FN_EXISTS };

struct NGC_FNDEF {
    const char *name;
    uint8_t fn;
};

// Order is free here, unlike in NGC_OPS: a name matches only when "[" follows it directly, so no
// name can be mistaken for the beginning of another.
const NGC_FNDEF NGC_FNS[] = {
    {"ABS", FN_ABS}, {"ACOS", FN_ACOS}, {"ASIN", FN_ASIN},   {"ATAN", FN_ATAN}, {"COS", FN_COS},
    {"EXP", FN_EXP}, {"FIX", FN_FIX},   {"FUP", FN_FUP},     {"ROUND", FN_ROUND}, {"LN", FN_LN},
    {"SIN", FN_SIN}, {"SQRT", FN_SQRT}, {"TAN", FN_TAN},     {"EXISTS", FN_EXISTS},
};

// Returns the error code so that a caller can record the reason and leave in one statement. A
// later failure overwrites the text; success does not clear it, so it means something only after
// an error result.
int ngc_fail(std::string_view text) {
    NGC_EXPR_ERROR.assign(text);
    return NGC_VALUE_ERROR;
}

int ngc_fail_name(std::string_view text, std::string_view name) {
    NGC_EXPR_ERROR.assign(text);
    NGC_EXPR_ERROR += "#<";
    NGC_EXPR_ERROR += name;
    NGC_EXPR_ERROR += '>';
    return NGC_VALUE_ERROR;
}

int ngc_syntax() { return ngc_fail(T866("Ошибка в выражении")); }

bool ngc_digit(char c) { return c >= '0' && c <= '9'; }

// Needs i <= c.size(), as substr throws beyond that. At the very end the piece is empty and simply
// does not match; a word cut short by the end does not match either.
bool ngc_at(std::string_view c, size_t i, std::string_view word) { return c.substr(i, word.size()) == word; }

// Declared ahead because the two call each other: a value may open a bracket, whose expression
// reads values.
int ngc_value(std::string_view c, size_t &i, double &v, int depth);
int ngc_expr(std::string_view c, size_t &i, double &v, int level, int depth);

// "[" expression "]" at i.
int ngc_brackets(std::string_view c, size_t &i, double &v, int depth) {
    if (i >= c.size() || c[i] != '[') return ngc_syntax();
    ++i;
    int r = ngc_expr(c, i, v, 0, depth);
    if (r != NGC_VALUE_OK) return r;
    if (i >= c.size() || c[i] != ']') return ngc_syntax();
    ++i;
    return NGC_VALUE_OK;
}

// "<name>" at i, c[i] being "<".
int ngc_name(std::string_view c, size_t &i, std::string_view &name) {
    size_t close = c.find('>', i + 1);
    // An empty name "<>" is refused here, so a setting with num 0 has a name to go by.
    if (close == std::string_view::npos || close == i + 1) return ngc_syntax();
    // The name is a view into the line, not a copy; it must be copied to outlive the text, as
    // NGC_SETTING does.
    name = c.substr(i + 1, close - i - 1);
    i = close + 1;
    return NGC_VALUE_OK;
}

// The number of a parameter: a value that is a whole number in range.
int ngc_index(std::string_view c, size_t &i, int &n, int depth) {
    double v;
    // One value is read, not an expression, so "#1+2" is parameter 1 plus 2, while "#[1+2]" is
    // parameter 3. In "##2" this call reads #2, and its value becomes the number.
    int r = ngc_value(c, i, v, depth);
    if (r == NGC_VALUE_NONE) return ngc_syntax();
    if (r != NGC_VALUE_OK) return r;
    double whole = std::round(v);
    if (std::fabs(v - whole) > NGC_EQUAL) return ngc_fail(T866("Номер параметра не целый"));
    // Tested while still a double, so the cast cannot overflow and the index stays inside num,
    // whose element 0 is not a parameter.
    if (whole < 1 || whole > NGC_PAR_MAX) return ngc_fail(T866("Номер параметра вне 1..5602"));
    n = static_cast<int>(whole);
    return NGC_VALUE_OK;
}

// n must already be in 1..NGC_PAR_MAX, as ngc_index ensures. The stored copy is used only when the
// live hook does not own n.
double ngc_par_get(int n) {
    double v;
    if (NGC_PAR_LIVE && NGC_PAR_LIVE(n, v)) return v;
    return NGC_PARAMS.num[n];
}

// "#" at i: a parameter read.
int ngc_par_read(std::string_view c, size_t &i, double &v, int depth) {
    ++i;
    if (i < c.size() && c[i] == '<') {
        std::string_view name;
        int r = ngc_name(c, i, name);
        if (r != NGC_VALUE_OK) return r;
        // A missing name is an error, whereas a numbered parameter that was never set reads as the
        // 0 left by the reset.
        if (!NGC_NAMED_GET(name, v)) return ngc_fail_name(T866("Параметр не определен: "), name);
        return NGC_VALUE_OK;
    }
    int n;
    int r = ngc_index(c, i, n, depth);
    if (r == NGC_VALUE_OK) v = ngc_par_get(n);
    return r;
}

// EXISTS[#<name>] (or EXISTS[#n], which always exists once its number is in range).
int ngc_exists(std::string_view c, size_t &i, double &v, int depth) {
    if (!ngc_at(c, i, "[#")) return ngc_syntax();
    i += 2;
    if (i < c.size() && c[i] == '<') {
        std::string_view name;
        int r = ngc_name(c, i, name);
        if (r != NGC_VALUE_OK) return r;
        double ignored;
        // Only the answer of the lookup counts; a missing name gives 0 here instead of the error a
        // plain read would raise.
        v = NGC_NAMED_GET(name, ignored) ? 1.0 : 0.0;
    } else {
        int n;
        int r = ngc_index(c, i, n, depth);
        if (r != NGC_VALUE_OK) return r;
        v = 1.0;
    }
    if (i >= c.size() || c[i] != ']') return ngc_syntax();
    ++i;
    return NGC_VALUE_OK;
}

// Angles are in degrees both ways. Domain errors are refused here with their own text; a result
// too large, such as EXP[1000], is caught by the finite check at the end of ngc_value.
int ngc_apply_fn(int fn, double a, double &v) {
    switch (fn) {
    case FN_ABS: v = std::fabs(a); break;
    case FN_ACOS:
    case FN_ASIN:
        if (a < -1 || a > 1) return ngc_fail(fn == FN_ACOS ? T866("Аргумент ACOS вне -1..1") : T866("Аргумент ASIN вне -1..1"));
        v = (fn == FN_ACOS ? std::acos(a) : std::asin(a)) / NGC_DEG;
        break;
    case FN_COS: v = std::cos(a * NGC_DEG); break;
    case FN_SIN: v = std::sin(a * NGC_DEG); break;
    case FN_TAN: v = std::tan(a * NGC_DEG); break;
    case FN_EXP: v = std::exp(a); break;
    // Rounds down, not towards zero: FIX[-2.8] is -3 and FUP[-2.8] is -2.
    case FN_FIX: v = std::floor(a); break;
    case FN_FUP: v = std::ceil(a); break;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    case FN_ROUND: v = std::round(a); break;
    case FN_LN:
        if (!(a > 0)) return ngc_fail(T866("Логарифм числа не больше нуля"));
        v = std::log(a);
        break;
    case FN_SQRT:
        if (a < 0) return ngc_fail(T866("Корень из отрицательного числа"));
        v = std::sqrt(a);
        break;
    default: return ngc_syntax();
    }
    return NGC_VALUE_OK;
}

// A unary function at i: NAME[expr], ATAN[expr]/[expr], EXISTS[#<name>].
int ngc_function(std::string_view c, size_t &i, double &v, int depth) {
    for (const NGC_FNDEF &f : NGC_FNS) {
        std::string_view name(f.name);
        // The second test runs only after the name matched, which keeps its position within the
        // text.
        if (!ngc_at(c, i, name) || !ngc_at(c, i + name.size(), "[")) continue;
        i += name.size();
        if (f.fn == FN_EXISTS) return ngc_exists(c, i, v, depth);
        double a;
        int r = ngc_brackets(c, i, a, depth);
        if (r != NGC_VALUE_OK) return r;
        if (f.fn != FN_ATAN) return ngc_apply_fn(f.fn, a, v);
        double x;
        // ATAN needs both arguments, and this slash belongs to the function, not to division.
        if (!ngc_at(c, i, "/[")) return ngc_syntax();
        ++i;
        r = ngc_brackets(c, i, x, depth);
        // Both signs are used to find the quadrant, so ATAN[1]/[-1] is 135 degrees, not -45.
        if (r == NGC_VALUE_OK) v = std::atan2(a, x) / NGC_DEG;
        return r;
    }
    // Not a failure: a letter that begins no function may be a word of the line, and the caller
    // decides whether a value was required.
    return NGC_VALUE_NONE;
}

// A sign belongs to the value and so binds tighter than any operator: "-2**2" is (-2)**2 = 4. NONE
// means nothing usable stands here; ngc_expr, ngc_index and NGC_SETTING turn it into a syntax
// error, while NGC_VALUE hands it to its caller.
int ngc_value(std::string_view c, size_t &i, double &v, int depth) {
    if (i >= c.size()) return NGC_VALUE_NONE;
    if (depth > NGC_DEPTH_MAX) return ngc_fail(T866("Выражение вложено слишком глубоко"));
    char ch = c[i];
    int r;
    if (ngc_digit(ch) || ch == '.') {
        r = NGC_NUMBER(c, i, v) ? NGC_VALUE_OK : NGC_VALUE_NONE;
    } else if (ch == '-' || ch == '+') {
        // A sign directly before a number is read with it, without another level of nesting.
        if (i + 1 < c.size() && (ngc_digit(c[i + 1]) || c[i + 1] == '.'))
            return NGC_NUMBER(c, i, v) ? NGC_VALUE_OK : NGC_VALUE_NONE;
        // Works on a copy of the position, so i still points at the sign when nothing valid
        // follows it.
        size_t j = i + 1;
        r = ngc_value(c, j, v, depth + 1);
        if (r != NGC_VALUE_OK) return r;
        if (ch == '-') v = -v;
        i = j;
    } else if (ch == '#') {
        r = ngc_par_read(c, i, v, depth + 1);
    } else if (ch == '[') {
        r = ngc_brackets(c, i, v, depth + 1);
    } else if (ch >= 'A' && ch <= 'Z') {
        r = ngc_function(c, i, v, depth + 1);
    } else {
        return NGC_VALUE_NONE;
    }
    // Catches infinities and NaN from functions and hooks before they can reach arithmetic or a
    // stored parameter.
    if (r == NGC_VALUE_OK && !std::isfinite(v)) return ngc_fail(T866("Число вне диапазона"));
    return r;
}

// The operator at i, found by its first character (this runs for every operand read).
const NGC_OPDEF *ngc_op_at(std::string_view c, size_t i) {
    if (i >= c.size()) return nullptr;
    // Index in NGC_OPS of the first row beginning with this character. These numbers follow the
    // table's order, so adding or moving a row means correcting them; rows that share a first
    // letter must stay adjacent, because the search stops where the letter changes.
    int first;
    switch (c[i]) {
    case '*': first = 0; break;
    case '/': first = 2; break;
    case 'M': first = 3; break;
    case '+': first = 4; break;
    case '-': first = 5; break;
    case 'E': first = 6; break;
    case 'N': first = 7; break;
    case 'G': first = 8; break;
    case 'L': first = 10; break;
    case 'A': first = 12; break;
    case 'O': first = 13; break;
    case 'X': first = 14; break;
    default: return nullptr;
    }
    for (int k = first; k < static_cast<int>(std::size(NGC_OPS)) && NGC_OPS[k].text[0] == c[i]; ++k)
        if (ngc_at(c, i, NGC_OPS[k].text)) return &NGC_OPS[k];
    return nullptr;
}

// Comparisons and logic give 1 or 0, and any nonzero operand counts as true. Both operands are
// already evaluated, so an error on the right of OR fails the expression even when the left is
// true.
int ngc_apply_op(int op, double a, double b, double &v) {
    switch (op) {
    case OP_POW:
        // A negative base has a real power only for whole exponents: [-8]**3 is -512, but
        // [-8]**0.5 is refused.
        if (a < 0 && b != std::floor(b)) return ngc_fail(T866("Отрицательное число в дробной степени"));
        if (a == 0 && b < 0) return ngc_fail(T866("Деление на ноль"));
        v = std::pow(a, b);
        break;
    case OP_MUL: v = a * b; break;
    case OP_DIV:
    case OP_MOD:
        if (b == 0) return ngc_fail(T866("Деление на ноль"));
        if (op == OP_DIV) {
            v = a / b;
        } else {  // never negative, whatever the signs
            v = std::fmod(a, b);
            // fmod keeps the sign of a: -7 MOD 3 gives -1, and adding 3 makes it 2. The size of b
            // is added, so -7 MOD -3 is 2 as well.
            if (v < 0) v += std::fabs(b);
        }
        break;
    case OP_ADD: v = a + b; break;
    case OP_SUB: v = a - b; break;
    case OP_EQ: v = std::fabs(a - b) < NGC_EQUAL; break;
    case OP_NE: v = !(std::fabs(a - b) < NGC_EQUAL); break;
    case OP_GT: v = a > b; break;
    case OP_GE: v = a >= b; break;
    case OP_LT: v = a < b; break;
    case OP_LE: v = a <= b; break;
    case OP_AND: v = a != 0 && b != 0; break;
    case OP_OR: v = a != 0 || b != 0; break;
    case OP_XOR: v = (a != 0) != (b != 0); break;
    default: return ngc_syntax();
    }
    // Even bounded operands can overflow, as in 1000000000**100.
    if (!std::isfinite(v)) return ngc_fail(T866("Число вне диапазона"));
    return NGC_VALUE_OK;
}

// Operands and the operators of level and above, left to right.
int ngc_expr(std::string_view c, size_t &i, double &v, int level, int depth) {
    int r = ngc_value(c, i, v, depth);
    if (r == NGC_VALUE_NONE) return ngc_syntax();
    if (r != NGC_VALUE_OK) return r;
    for (;;) {
        const NGC_OPDEF *o = ngc_op_at(c, i);
        // An operator that binds too loosely is left unread for the calling level, and anything
        // that is no operator, such as "]", ends the expression for ngc_brackets to check.
        if (!o || o->level < level) return NGC_VALUE_OK;
        i += o->text.size();
        double rhs;
        // One level higher makes equal operators group to the left: in 8-3-2 the right side stops
        // after 3, giving 5 and then 3. AND, OR and XOR share a level, so 1 OR 1 AND 0 is 0.
        r = ngc_expr(c, i, rhs, o->level + 1, depth);
        if (r != NGC_VALUE_OK) return r;
        // v is both the left operand and the result; that works because a is passed by value.
        r = ngc_apply_op(o->op, v, rhs, v);
        if (r != NGC_VALUE_OK) return r;
    }
}

// Only names beginning with "_" are offered to the hook, so a local name cannot be taken for one
// of the reader's own.
bool ngc_named_live(std::string_view name, double &v) {
    return !name.empty() && name[0] == '_' && NGC_PAR_NAMED_LIVE && NGC_PAR_NAMED_LIVE(name, v);
}

// Hands out the next queue slot, reusing those of earlier lines so that their strings keep their
// memory. A reused slot holds old contents, so the caller must fill every field; the reference
// lasts only until the queue grows.
NGC_SETTING_T &ngc_pend() {
    NGC_PARAMS_T &p = NGC_PARAMS;
    if (p.pending_count == p.pending.size()) p.pending.emplace_back();
    return p.pending[p.pending_count++];
}

}  // namespace

void NGC_PARAMS_RESET() {
    NGC_PARAMS_T &p = NGC_PARAMS;
    for (double &v : p.num) v = 0;
    p.global.clear();
    p.local.clear();
    p.local_base = 0;
    p.frame_base.clear();
    p.saved.clear();
    // Zeroing the count is enough to empty the queue; the slots stay for reuse.
    p.pending_count = 0;
}

// On failure i is unmoved, but v may already have been overwritten.
bool NGC_NUMBER_GENERAL(std::string_view c, size_t &i, double &v) {
    size_t j = i;
    bool neg = false;
    if (j < c.size() && (c[j] == '+' || c[j] == '-')) neg = c[j++] == '-';
    // from_chars would itself accept a minus, "inf" or "nan"; demanding a digit or point first
    // rules out a second sign and those words.
    if (j >= c.size() || !(ngc_digit(c[j]) || c[j] == '.')) return false;
    // The fixed format reads no exponent, so in "1EQ2" the number ends before the E and the
    // operator remains.
    auto r = std::from_chars(c.data() + j, c.data() + c.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || !(std::fabs(v) <= NGC_NUMBER_MAX)) return false;
    if (neg) v = -v;
    i = static_cast<size_t>(r.ptr - c.data());
    return true;
}

bool NGC_NUMBER(std::string_view c, size_t &i, double &v) {
    // The words of real programs are plain decimals of a few digits, which the quick reader of
    // base/numread takes to the same double as the general route; a sign is ours to read (it
    // knows no "+"), and numbers of many digits take the general route.
    const char *p = c.data() + i, *end = c.data() + c.size();
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p == end || !(ngc_digit(*p) || *p == '.')) return false;
    double x;
    const char *stop = NUM_PLAIN_PREFIX(p, end, x);
    // The general route starts again from i, not from p, because it reads the sign itself.
    if (!stop) return NGC_NUMBER_GENERAL(c, i, v);
    // x has no sign yet, so one upper bound limits both directions.
    if (!(x <= NGC_NUMBER_MAX)) return false;
    v = neg ? -x : x;
    i = static_cast<size_t>(stop - c.data());
    return true;
}

int NGC_VALUE(std::string_view c, size_t &i, double &v) { return ngc_value(c, i, v, 0); }

int NGC_BRACKETS(std::string_view c, size_t &i, double &v) { return ngc_brackets(c, i, v, 0); }

// Takes a single value after "=", so a sum needs brackets: "#1=[2+3]". Since nothing is stored
// yet, in "#1=5#2=#1" the second setting receives the value #1 had before the line.
int NGC_SETTING(std::string_view c, size_t &i) {
    ++i;
    int num = 0;
    std::string_view name;
    int r = i < c.size() && c[i] == '<' ? ngc_name(c, i, name) : ngc_index(c, i, num, 1);
    if (r != NGC_VALUE_OK) return r;
    if (i >= c.size() || c[i] != '=') return ngc_fail(T866("Нет знака = в присваивании параметра"));
    ++i;
    double v;
    r = ngc_value(c, i, v, 0);
    if (r == NGC_VALUE_NONE) return ngc_syntax();
    if (r != NGC_VALUE_OK) return r;
    // A slot is taken only once the whole setting has been read, so a failed one leaves nothing
    // queued.
    NGC_SETTING_T &s = ngc_pend();
    s.num = num;
    s.name.assign(name);
    s.value = v;
    return NGC_VALUE_OK;
}

bool NGC_PAR_COMMIT() {
    NGC_PARAMS_T &p = NGC_PARAMS;
    size_t count = p.pending_count;
    // Emptied before the loop, so leaving early on a read-only name also discards the settings
    // after it; those before it have already taken effect.
    p.pending_count = 0;
    for (size_t k = 0; k < count; ++k) {
        const NGC_SETTING_T &s = p.pending[k];
        if (s.num > 0) {
            // A parameter owned by the reader goes to its hook and the stored copy is left alone;
            // ngc_par_get asks the live hook first in the same way.
            if (!(NGC_PAR_LIVE_SET && NGC_PAR_LIVE_SET(s.num, s.value))) p.num[s.num] = s.value;
            continue;
        }
        double ignored;
        if (ngc_named_live(s.name, ignored)) {
            ngc_fail_name(T866("Параметр только для чтения: "), s.name);
            return false;
        }
        NGC_NAMED_SET(s.name, s.value);
    }
    return true;
}

void NGC_PAR_DROP() { NGC_PARAMS.pending_count = 0; }

bool NGC_NAMED_GET(std::string_view name, double &v) {
    NGC_PARAMS_T &p = NGC_PARAMS;
    if (!name.empty() && name[0] == '_') {
        // The reader's own names come first and hide a stored global of the same name.
        if (ngc_named_live(name, v)) return true;
        auto it = p.global.find(std::string(name));
        if (it == p.global.end()) return false;
        v = it->second;
        return true;
    }
    // The search starts at the innermost call's base, so a caller's local names are not visible
    // inside the call.
    for (size_t k = p.local_base; k < p.local.size(); ++k) {
        if (p.local[k].name == name) {
            v = p.local[k].value;
            return true;
        }
    }
    return false;
}

void NGC_NAMED_SET(std::string_view name, double v) {
    NGC_PARAMS_T &p = NGC_PARAMS;
    if (!name.empty() && name[0] == '_') {
        p.global[std::string(name)] = v;
        return;
    }
    for (size_t k = p.local_base; k < p.local.size(); ++k) {
        if (p.local[k].name == name) {
            p.local[k].value = v;
            return;
        }
    }
    p.local.push_back({std::string(name), v});
}

// args may be shorter than the 30 locals, and values past the thirtieth are ignored. With count 0
// args is not read.
void NGC_CALL_ENTER(const double *args, int count) {
    NGC_PARAMS_T &p = NGC_PARAMS;
    p.saved.insert(p.saved.end(), p.num + 1, p.num + 1 + NGC_PAR_LOCAL);
    for (int k = 0; k < NGC_PAR_LOCAL; ++k) p.num[k + 1] = k < count ? args[k] : 0.0;
    p.frame_base.push_back(p.local_base);
    // The caller's names stay in the list below the new base. With 3 names held, the base becomes
    // 3 and the call's own names are added from there.
    p.local_base = p.local.size();
}

void NGC_CALL_LEAVE() {
    NGC_PARAMS_T &p = NGC_PARAMS;
    // A leave without an open call does nothing; otherwise saved holds exactly NGC_PAR_LOCAL
    // values for each entry in frame_base, and the last block belongs to this caller.
    if (p.frame_base.empty()) return;
    size_t at = p.saved.size() - NGC_PAR_LOCAL;
    for (int k = 0; k < NGC_PAR_LOCAL; ++k) p.num[k + 1] = p.saved[at + k];
    p.saved.resize(at);
    // Must come before the base is restored: local_base still marks where the ending call's names
    // begin, and cutting there removes just those.
    p.local.resize(p.local_base);
    p.local_base = p.frame_base.back();
    p.frame_base.pop_back();
}
