// Message lines of the panel and value prompts.
#pragma once
#include <string_view>

// Shows a code page 866 text on message line 0 .. 3 of the panel.
void SOOBSH(int line, std::string_view text);
// Hook every message passes through first (for the batch tool and traces); may be null.
extern void (*SOOBSH_TRACE)(int line, std::string_view text);
