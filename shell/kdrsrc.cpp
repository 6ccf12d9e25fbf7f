// Frame sources: the file each frame of the store was read from.
#include "shell/kdrsrc.h"

#include "shell/kdr.h"

std::vector<KDR_SRC_FILE> KDR_SRC_FILES;

void KDR_SRC_RESET() { KDR_SRC_FILES.clear(); }

void KDR_SRC_BEGIN(const std::string &name) { KDR_SRC_FILES.push_back(KDR_SRC_FILE{KDR_COUNT + 1, name}); }

bool KDR_SRC_OF(int32_t k, std::string &file, int32_t &line) {
    if (k < 1 || k > KDR_COUNT) return false;
    line = KDR_LINE(k);
    if (line <= 0) return false;
    // The last file that began at or before k; a file that gave nothing is passed over by the next.
    for (size_t f = KDR_SRC_FILES.size(); f-- > 0;)
        if (KDR_SRC_FILES[f].first <= k) {
            file = KDR_SRC_FILES[f].name;
            return true;
        }
    return false;
}
