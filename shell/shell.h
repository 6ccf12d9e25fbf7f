// Start-up and main flow: module start order, hooks, format and file choice,
// the main menu, the prompt and the exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the executable hands to the shell.
struct SHELL_OPTIONS {
    bool have_file = false;
    std::string file;  // the command-line parameter (code page 866)
    void (*plug)() = nullptr;  // further hooks, plugged after the shell's own (a design model to compare)
    int32_t cells = 0;  // height-map capacity asked for (--cells); 0 is the usual 48600
};

// Starts every module in order, then runs the program until its exit. Never returns.
[[noreturn]] void SHELL_RUN(const SHELL_OPTIONS &opt);
// The normal exit: settings saved, graphics left, the frame store deleted, status 0.
[[noreturn]] void SHELL_EXIT();
