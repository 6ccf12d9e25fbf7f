// The loaded program's record.
#include "base/prog.h"

std::string CUR_NAME;
std::string CUR_EXT = ".APT";
std::string PART_SUFFIX;
float PATH_LEN = 0;
float PATH_TIME = 0;
int16_t SHOW_PATH = 1;
