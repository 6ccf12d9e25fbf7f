// Reader warnings: what a program reader cannot honour, told once per kind and load.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Shows one warning (code page 866); the default prints it to standard error in
// UTF-8, the shell plugs the message line for interactive runs.
extern void (*RD_WARN)(const std::string &text_cp866);

// Tells text followed by " (файл NAME, строка LINE)" through RD_WARN, unless the
// same kind was told already during this load; file is shown without its directory.
void RD_WARN_ONCE(std::string_view kind, std::string_view file, int32_t line, std::string_view text_cp866);
// Forgets the kinds told so far; the shell calls it when a program starts loading.
void RD_WARN_RESET();
