// Post-processor settings of the output dialog, shared with the writers.
#include "formats/postust.h"

POST_UST_T POST_UST;

void POST_RESET() { POST_UST = POST_UST_T{}; }

void POST_SET_DECIMALS(int decimals) {
    // Beyond nine digits a single cannot tell the values apart, and a unit of zero
    // would divide the writers' numbers by nothing.
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    POST_UST.decimals = static_cast<int16_t>(decimals);
    float precision = 1;
    for (int i = 0; i < decimals; ++i) precision /= 10;
    POST_UST.precision = precision;
}
