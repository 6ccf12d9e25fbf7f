// The loaded program: its name and the totals every layer shows of it.
#pragma once

#include <cstdint>
#include <string>

extern std::string CUR_NAME;     // name of the current input file: no directory, no extension
extern std::string CUR_EXT;      // its extension with the dot (".APT" at start)
extern std::string PART_SUFFIX;  // "" for the first file, then "-A", "-B", ...
extern float PATH_LEN;           // toolpath length from KDR_TOTALS
extern float PATH_TIME;          // machining time from KDR_TOTALS
extern int16_t SHOW_PATH;        // 1 the toolpath is drawn, 0 hidden
