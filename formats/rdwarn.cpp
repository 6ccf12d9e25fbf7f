// Reader warnings: what a program reader cannot honour, told once per kind and load.
#include "formats/rdwarn.h"

#include <cstdio>
#include <set>

#include "shell/cp866.h"

namespace {

void rd_warn_stderr(const std::string &text_cp866) {
    std::string utf8 = CP866_TO_UTF8(text_cp866);
    std::fprintf(stderr, "%s\n", utf8.c_str());
}

// Kinds told during the current load; a handful at most, so a set is plenty.
std::set<std::string, std::less<>> rd_told;

}  // namespace

void (*RD_WARN)(const std::string &text_cp866) = rd_warn_stderr;

void RD_WARN_ONCE(std::string_view kind, std::string_view file, int32_t line, std::string_view text_cp866) {
    if (rd_told.find(kind) != rd_told.end()) return;
    rd_told.emplace(kind);
    size_t cut = file.find_last_of("/\\");
    if (cut != std::string_view::npos) file.remove_prefix(cut + 1);
    std::string msg(text_cp866);
    msg += T866(" (файл ");
    msg += file;
    msg += T866(", строка ");
    msg += std::to_string(line);
    msg += ')';
    RD_WARN(msg);
}

void RD_WARN_RESET() { rd_told.clear(); }
