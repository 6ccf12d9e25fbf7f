// Animations of the 16-colour screen: an animated GIF (giflib) or an animated PNG (chunks
// written with zlib, as Debian's libpng has no APNG), picture by picture.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/txtfile.h"

enum ANIM_KIND { ANIM_GIF, ANIM_APNG };

struct ANIM_T {
    int kind = ANIM_GIF;
    int width = 0, height = 0;
    int pictures = 0;              // pictures the file announces (APNG acTL) and takes
    int added = 0;                 // pictures written so far
    int delay_cs = 10;             // GIF: hundredths of a second per picture
    int fps = 10;                  // APNG: pictures per second
    std::vector<uint8_t> last;     // the previous picture, to write only what changed
    void *gif = nullptr;           // GifFileType while a GIF is open
    TXT_FILE file;                 // the file written (in place of the old one when complete); not moved while open
    uint32_t sequence = 0;         // APNG chunk sequence number
    bool ok = true;                // no write has failed
    std::string path;
};

// The kind an output name asks for by its extension (.gif, .png, either case); -1 for neither.
int ANIM_KIND_OF(const std::string &path);
// Creates the file for pictures of width x height palette indices with the 16 colours of
// rgb (8-bit levels), played at fps pictures a second and looped; false when it cannot.
bool ANIM_OPEN(ANIM_T &a, const std::string &path, int kind, int width, int height, const uint8_t rgb[16][3],
               int pictures, int fps);
// Adds one picture (width * height indices 0 .. 15, row-major).
bool ANIM_ADD(ANIM_T &a, const uint8_t *pix);
// Finishes the file and puts it in place; false (and the old file left as it was) when any
// write failed or fewer pictures were added than announced.
bool ANIM_CLOSE(ANIM_T &a);
