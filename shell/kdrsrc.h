// Frame sources: the file each frame of the store was read from (its line is KDR_LINE), for
// the messages that name where a move came from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KDR_SRC_FILE {
    int32_t first;     // the first frame the file may have given
    std::string name;  // as the load showed it (code page 866)
};

// The files of the loaded program in the order read, continuation files included.
extern std::vector<KDR_SRC_FILE> KDR_SRC_FILES;

// Forgets the files (a new program is loaded into the emptied store).
void KDR_SRC_RESET();
// Frames from KDR_COUNT + 1 on come from the file name (the shell, before each reader runs).
void KDR_SRC_BEGIN(const std::string &name);
// File name and line of frame k; false when no reader wrote it.
bool KDR_SRC_OF(int32_t k, std::string &file, int32_t &line);
