// Reader warnings: what a program reader cannot honour or could not read, kept for the load.
#include "formats/rdwarn.h"

#include <cstdio>
#include <set>

#include "base/cp866.h"

namespace {

void rd_warn_stderr(const std::string &text_cp866) {
    std::string utf8 = CP866_TO_UTF8(text_cp866);
    std::fprintf(stderr, "%s\n", utf8.c_str());
}

// Kinds told during the current load; a handful at most, so a set is plenty.
std::set<std::string, std::less<>> rd_told;
int64_t rd_bad_told = 0;

std::string rd_text(std::string_view file, int32_t line, std::string_view text_cp866) {
    size_t cut = file.find_last_of("/\\");
    if (cut != std::string_view::npos) file.remove_prefix(cut + 1);
    std::string msg(text_cp866);
    msg += T866(" (файл ");
    msg += file;
    msg += T866(", строка ");
    msg += std::to_string(line);
    msg += ')';
    return msg;
}

// Counts one warning, keeps it while there is room and tells it when asked; its text is made
// only when it is kept or told, so a program of millions of such lines stays quick.
void rd_note(std::string_view file, int32_t line, std::string_view text_cp866, bool tell) {
    ++RD_LOAD.total;
    bool keep = RD_LOAD.kept.size() < RD_KEEP_MAX;
    if (!tell && !keep) return;
    std::string msg = rd_text(file, line, text_cp866);
    if (tell) {
        RD_LOAD.told.push_back(msg);
        RD_WARN(msg);
    }
    if (keep) RD_LOAD.kept.push_back(std::move(msg));
}

bool rd_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void (*RD_WARN)(const std::string &text_cp866) = rd_warn_stderr;
RD_LOAD_T RD_LOAD;

void RD_WARN_ONCE(std::string_view kind, std::string_view file, int32_t line, std::string_view text_cp866) {
    bool first = rd_told.find(kind) == rd_told.end();
    if (first) rd_told.emplace(kind);
    rd_note(file, line, text_cp866, first);
}

void RD_BAD_LINE(std::string_view file, int32_t line, std::string_view text_cp866) {
    ++RD_LOAD.bad_lines;
    bool tell = rd_bad_told < RD_LINES_TOLD;
    if (tell) ++rd_bad_told;
    rd_note(file, line, text_cp866, tell);
}

void RD_NOT_A_NUMBER(std::string_view file, int32_t line, std::string_view token, bool rest_only) {
    std::string text(T866("Не число "));
    text += RD_QUOTE(token);
    text += rest_only ? T866(": конец строки пропущен") : T866(": строка пропущена");
    RD_BAD_LINE(file, line, text);
}

void RD_READ_FAILED(std::string_view file, int32_t line) {
    ++RD_LOAD.bad_lines;
    std::string kind = "READ ";
    kind += file;
    RD_WARN_ONCE(kind, file, line, T866("Ошибка чтения: остаток файла не прочитан"));
}

void RD_WARN_LOAD(std::string_view text_cp866) {
    ++RD_LOAD.total;
    std::string msg(text_cp866);
    RD_LOAD.told.push_back(msg);
    RD_WARN(msg);
    if (RD_LOAD.kept.size() < RD_KEEP_MAX) RD_LOAD.kept.push_back(std::move(msg));
}

void RD_WARN_RESET() {
    rd_told.clear();
    rd_bad_told = 0;
    RD_LOAD = RD_LOAD_T{};
}

std::string RD_QUOTE(std::string_view text) {
    std::string q = "\"";
    for (size_t i = 0; i < text.size() && i < 16; ++i)
        q += static_cast<unsigned char>(text[i]) < 32 ? '?' : text[i];
    if (text.size() > 16) q += "...";
    return q + "\"";
}

std::string RD_SUMMARY() {
    const RD_LOAD_T &l = RD_LOAD;
    if (l.bad_lines == 0 && l.total == static_cast<int64_t>(l.told.size())) return {};
    std::string s(T866(" Замечаний при вводе: "));
    s += std::to_string(l.total);
    if (l.bad_lines > 0) {
        s += T866(", не прочитано строк: ");
        s += std::to_string(l.bad_lines);
        if (l.bad_lines > RD_LINES_TOLD) {
            s += T866(", показаны первые ");
            s += std::to_string(RD_LINES_TOLD);
        }
    }
    return s;
}

bool RD_IS_NUMBER(std::string_view t) {
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && rd_digit(t[i]); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && rd_digit(t[i]); ++i) ++digits;
    return digits > 0 && i == t.size();
}

bool RD_NUMBERS_OK(const std::string &line, int pos, int count, std::string_view &bad, size_t &bad_at) {
    size_t i = pos < 0 ? 0 : static_cast<size_t>(pos);
    for (int n = 0; n < count; ++n) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
        if (i >= line.size()) return true;
        size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != ',') ++i;
        std::string_view tok = std::string_view(line).substr(from, i - from);
        if (!RD_IS_NUMBER(tok)) {
            bad = tok;
            bad_at = from;
            return false;
        }
    }
    return true;
}

bool RD_NUMBERS(const TXT_FILE &f, const std::string &line, int pos, int count) {
    std::string_view bad;
    size_t bad_at = 0;
    if (RD_NUMBERS_OK(line, pos, count, bad, bad_at)) return true;
    RD_NOT_A_NUMBER(TXT_NAME(f), f.line_no, bad);
    return false;
}
