// Header and trailer files of the output formats (N33.BEG, CNC.END ...) copied into the output.
#pragma once
#include <string>

#include "shell/txtfile.h"

// Copies the file name of the current directory line by line into out, every "@" replaced by
// program_number when replace_at is set (CNC family; FRN passes an empty number) and left alone
// otherwise (N33). A missing file is created empty and nothing is copied.
void KOPIR_ZAG(const std::string &name, TXT_FILE &out, const std::string &program_number, bool replace_at);
