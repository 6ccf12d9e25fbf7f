// Reader warnings: what a program reader cannot honour or could not read, kept for the whole
// load so that the user can see them again and the batch tool can list them all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/txtfile.h"

// Shows one warning as it comes (code page 866); the default prints it to standard error in
// UTF-8. Interactive runs show the load's list once the files are read instead.
extern void (*RD_WARN)(const std::string &text_cp866);

inline constexpr int RD_LINES_TOLD = 10;       // unreadable lines told one by one in a load
inline constexpr size_t RD_KEEP_MAX = 100000;  // warnings a load keeps; later ones are only counted

// The warnings of the current load (since RD_WARN_RESET).
struct RD_LOAD_T {
    std::vector<std::string> told;  // what RD_WARN was given, in order
    std::vector<std::string> kept;  // every warning, in order, up to RD_KEEP_MAX
    int64_t total = 0;              // every warning, kept or not
    int64_t bad_lines = 0;          // lines that could not be read
};
extern RD_LOAD_T RD_LOAD;

// A warning: text followed by " (файл NAME, строка LINE)", the file shown without its
// directory. Kept and counted every time; told the first time its kind comes in a load.
void RD_WARN_ONCE(std::string_view kind, std::string_view file, int32_t line, std::string_view text_cp866);
// A line that could not be read: kept and counted; the first RD_LINES_TOLD of a load are told.
void RD_BAD_LINE(std::string_view file, int32_t line, std::string_view text_cp866);
// A line left out, or only its end when rest_only is set, because token stands where a number
// belongs (RD_BAD_LINE).
void RD_NOT_A_NUMBER(std::string_view file, int32_t line, std::string_view token, bool rest_only = false);
// A file that could not be read on from line on: told once per file.
void RD_READ_FAILED(std::string_view file, int32_t line);
// A warning about the load as a whole (a file that is not there, a name of no format): kept,
// counted and told.
void RD_WARN_LOAD(std::string_view text_cp866);
// Forgets the previous load's warnings; called when a program starts loading.
void RD_WARN_RESET();

// A piece of the input shown in a message: quoted, at most 16 characters, control
// characters as "?".
std::string RD_QUOTE(std::string_view text);
// The count line of the load's list: empty when every warning was told and no line was
// lost; otherwise how many warnings and unreadable lines the load had.
std::string RD_SUMMARY();
// Whether a number as CHISLO reads it stands here: [sign] digits [. digits] or [sign] . digits.
bool RD_IS_NUMBER(std::string_view token);
// Whether the first count blank- or comma-separated tokens after 1-based pos (where CHISLO
// starts) are numbers; when one is not, bad is it and bad_at its 0-based place in line.
bool RD_NUMBERS_OK(const std::string &line, int pos, int count, std::string_view &bad, size_t &bad_at);
// As RD_NUMBERS_OK, and a line with a token that is no number is told as left out.
bool RD_NUMBERS(const TXT_FILE &f, const std::string &line, int pos, int count);
