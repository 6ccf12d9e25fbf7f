// Blank and clamps: the block of material, the bars that hold it, their
// dialog and their drawing under the toolpath.
#include "sim/blank.h"

ZAG_BOX_T ZAG_BOX = {-10, -10, -50, 300, 200, 0};
PRIZH_TAB_T PRIZH_TAB;

void ZAG_INIT() {
    ZAG_BOX = ZAG_BOX_T{-10, -10, -50, 300, 200, 0};
    PRIZH_TAB = PRIZH_TAB_T{};
}
