// Renders the character sheet with our own rasteriser, to look at the glyphs:
//   sheet OUT.png HEIGHT WIDTH [ZOOM] [TEXT]   (TEXT in UTF-8: a sample line instead)
// Build against the core library, e.g.
//   g++ -std=c++20 -I. tools/font/sheet.cpp build/libtorvelina_core.a -lpng -o sheet
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/font.h"

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sheet OUT.png HEIGHT WIDTH [ZOOM] [TEXT]\n");
        return 2;
    }
    int height = std::atoi(argv[2]), width = std::atoi(argv[3]);
    int zoom = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    std::string text = argc > 5 ? CP866_FROM_UTF8(argv[5]) : "";
    FONT_LOAD();
    DEVICE_TABLE.moveto = RAST_MOVETO;
    DEVICE_TABLE.lineto = RAST_LINETO;
    int label = std::max(7, height / 3);
    int w = text.empty() ? 16 * std::max(width * 3 / 2, 3 * label) + 8
                         : static_cast<int>(text.size()) * width + 8;
    // one row of the sheet for every sixteen codes that hold a glyph (the blank has no points)
    bool row_used[16] = {};
    for (int i = 0; i + 1 < FONT_TAB_BYTES && FONT_TAB[i] != 255; i += 2)
        if (FONT_TAB[i + 1] == 255) row_used[FONT_TAB[i] >> 4] = true;
    int rows = static_cast<int>(std::count(std::begin(row_used), std::end(row_used), true));
    int h = text.empty() ? rows * (height * 3 / 2 + 3 + height * 3 / 10 + 3 + label + 4) : 2 * height + 8;
    RAST_INIT(w, h);
    if (text.empty())
        FONT_SHEET(height, width);
    else
        TEXT_OUT(text, 4, height * 3 / 2, height, width);
    std::vector<uint8_t> pix = RAST.pix;
    RAST_INIT(w * zoom, h * zoom);
    for (int y = 0; y < h * zoom; ++y)
        for (int x = 0; x < w * zoom; ++x)
            RAST.pix[size_t(y) * (w * zoom) + x] = pix[size_t(y / zoom) * w + x / zoom];
    return RAST_PNG(argv[1]) ? 0 : 1;
}
