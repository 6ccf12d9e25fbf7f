// Key scripts: keys, mouse events and screenshots typed into the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum KS_KIND { KS_KEY, KS_MOUSE, KS_SHOT };

struct KS_EVENT {
    KS_KIND kind = KS_KEY;
    uint8_t ch = 0, scan = 0;  // KS_KEY: as the PC keyboard delivers it (0 + scan for extended)
    int x = 0, y = 0;          // KS_MOUSE: pointer position
    int buttons = 0;           // KS_MOUSE: button held for the next button read (0 for a move)
    std::string path;          // KS_SHOT: PNG to write
};

struct KS_SCRIPT {
    std::vector<KS_EVENT> events;
    size_t next = 0;  // first event not yet played
};

extern KS_SCRIPT KS;

// Parses a UTF-8 script into KS (appending); false with a message on an unknown name.
bool KS_PARSE(const std::string &text, std::string &error);
// Events left to play.
bool KS_PENDING();
// Plays events up to and including the next key or mouse event; false when none is left.
bool KS_PLAY_NEXT();
// Hook that writes a screenshot for {Shot PATH}; set by the shell.
extern bool (*KS_SHOT_HOOK)(const std::string &path);
