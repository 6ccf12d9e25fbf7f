// Parameters of RS274/NGC programs (#1 .. #5602, #<local>, #<_global>) and the [ ] expressions
// that read them. Texts are compacted code: upper case, without blanks and comments.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr int NGC_PAR_MAX = 5602;    // highest numbered parameter
inline constexpr int NGC_PAR_LOCAL = 30;    // #1 .. #30 belong to the call that set them
inline constexpr double NGC_NUMBER_MAX = 1e9;  // a number beyond any machine; keeps sums finite

// One setting of a line, made when the line ends.
struct NGC_SETTING_T {
    int num = 0;       // numbered parameter, 0 for a named one
    std::string name;  // named parameter (upper case, as compacted)
    double value = 0;
};

struct NGC_NAMED_T {
    std::string name;
    double value = 0;
};

struct NGC_PARAMS_T {
    double num[NGC_PAR_MAX + 1] = {};
    std::unordered_map<std::string, double> global;  // #<_name>
    std::vector<NGC_NAMED_T> local;                  // #<name> of every open call, innermost last
    size_t local_base = 0;                           // where the innermost call's names begin
    std::vector<size_t> frame_base;                  // local_base of each caller
    std::vector<double> saved;                       // #1 .. #30 of each caller
    std::vector<NGC_SETTING_T> pending;              // the line's settings, in order
    size_t pending_count = 0;
};
extern NGC_PARAMS_T NGC_PARAMS;

// Parameters the reader keeps in its own state (positions, offsets, modes). The live hook gives
// the value of n when n is one of them; the set hook takes a setting of n, false when n is not
// one the reader keeps (it then stays a plain parameter).
extern bool (*NGC_PAR_LIVE)(int n, double &v);
extern bool (*NGC_PAR_LIVE_SET)(int n, double v);
// Read-only named parameters the reader knows (#<_x>, #<_feed>, #<_metric> ...): upper case.
extern bool (*NGC_PAR_NAMED_LIVE)(std::string_view name, double &v);

// Why the last evaluation failed (code page 866).
extern std::string NGC_EXPR_ERROR;

enum NGC_VALUE_RESULT {
    NGC_VALUE_ERROR = -1,  // an expression that cannot be evaluated: NGC_EXPR_ERROR says why
    NGC_VALUE_NONE = 0,    // no value stands here (a malformed word)
    NGC_VALUE_OK = 1,
};

// Every parameter zero, no names, no call open: a load begins.
void NGC_PARAMS_RESET();
// A plain number at i: sign, digits, one point, at least one digit, at most NGC_NUMBER_MAX.
bool NGC_NUMBER(std::string_view c, size_t &i, double &v);
// NGC_NUMBER by the general route alone, which it takes for numbers of many digits.
bool NGC_NUMBER_GENERAL(std::string_view c, size_t &i, double &v);
// A real value at i: a number, a parameter, a [ ] expression, a function, or one of them negated.
int NGC_VALUE(std::string_view c, size_t &i, double &v);
// A [ ] expression at i (c[i] is "[").
int NGC_BRACKETS(std::string_view c, size_t &i, double &v);
// A setting "#n=value" or "#<name>=value" at i (c[i] is "#"): kept until NGC_PAR_COMMIT.
int NGC_SETTING(std::string_view c, size_t &i);
// The line's settings take effect, in their order; false (NGC_EXPR_ERROR) for a read-only one.
bool NGC_PAR_COMMIT();
// The line's settings are dropped (the line was not run).
void NGC_PAR_DROP();
// A named parameter's value; false when it does not exist.
bool NGC_NAMED_GET(std::string_view name, double &v);
// Sets a named parameter: local unless the name begins with "_".
void NGC_NAMED_SET(std::string_view name, double v);
// A call begins: #1 .. #30 of the caller are kept, the call's are args (the rest 0), and the
// call's local names start empty.
void NGC_CALL_ENTER(const double *args, int count);
// The call ends: the caller's #1 .. #30 and local names come back.
void NGC_CALL_LEAVE();
