// The start-up banner: block-letter logo, title, version and place lines.
#pragma once
#include <string_view>

// Draws the banner over the reset screen and waits briefly (a key ends the wait and stays queued).
void SHELL_BANNER(std::string_view title, float version, int year);
