// Post-processor settings of the output dialog, shared with the writers.
#include "formats/postust.h"

POST_UST_T POST_UST;

void POST_RESET() { POST_UST = POST_UST_T{}; }
