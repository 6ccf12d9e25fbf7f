// Header and trailer files of the output formats (N33.BEG, CNC.END ...) copied into the output.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/txtfile.h"

// Copies the file name of the current directory line by line into out, every "@" replaced by
// program_number when replace_at is set (CNC family; FRN passes an empty number) and left alone
// otherwise (N33). A missing file is created empty and nothing is copied. Only a regular file is
// read (not a directory, device or FIFO, nor another user's link), and at most KOPIR_MAX_BYTES of
// it are written; what was skipped or cut is noted in KOPIR_NOTES.
void KOPIR_ZAG(const std::string &name, TXT_FILE &out, const std::string &program_number, bool replace_at);
// Most bytes one header or trailer puts into an output: far beyond any real header.
inline constexpr size_t KOPIR_MAX_BYTES = size_t{1} << 20;
// Headers and trailers that were skipped or cut (code page 866 lines to show), since the caller
// last cleared it.
extern std::vector<std::string> KOPIR_NOTES;
