// Message lines of the panel and value prompts.
#include "ui/msg.h"

void (*SOOBSH_TRACE)(int line, std::string_view text) = nullptr;

void SOOBSH(int line, std::string_view text) {
    if (SOOBSH_TRACE) SOOBSH_TRACE(line, text);
}
