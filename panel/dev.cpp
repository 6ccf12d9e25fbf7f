// Device layer: the table of operations, its stubs, the screen device built
// on the rasteriser and the platform backend, the palette loaders and path splitting.
#include "panel/dev.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/dosfs.h"
#include "platform/input.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "base/cp866.h"
#include "base/rterr.h"
#include "base/sysio.h"

DEVICE_OPS DEVICE_TABLE;

namespace {

// ---- the device layer's own state

struct DEV_STATE {
    uint8_t pending = 32;  // 0 after the first half of an extended key
    uint8_t last_scan = 0;
    bool mouse_present = false;
    bool open = false;
    std::vector<std::string> listing;  // names of the running directory listing
    std::vector<int> listing_attr;
    size_t listing_next = 0;
};

DEV_STATE dev;

// ---- stubs: key reads give a blank, tests give false, getters 0

uint8_t stub_key() { return 32; }
bool stub_false() { return false; }
int stub_zero() { return 0; }
void stub_none() {}
void stub_int(int) {}
void stub_int2(int, int) {}
void stub_int3(int, int, int) {}
void stub_int4(int, int, int, int) {}
void stub_style(int, unsigned, int) {}
void stub_line3(int, int, int, int, int, int) {}
void stub_mouse(int &x, int &y, int &b) { x = y = b = 0; }
void stub_poly(int, const DEV_POINT *) {}
void stub_first(int, const std::string &, std::string &n, std::string &e, int &a) {
    n.clear();
    e.clear();
    a = -1;
}
void stub_next(std::string &n, std::string &e, int &a) {
    n.clear();
    e.clear();
    a = -1;
}

// ---- the screen device

void scr_delay(int ms);

int scr_buttons_to_key(int b) {
    if (b == 2) return 13;
    if (b == 4) return 67;
    return 32;
}

uint8_t scr_getkey() {
    if (dev.pending == 0) {
        dev.pending = dev.last_scan;
        return dev.last_scan;
    }
    for (;;) {
        PLAT.pump();
        int b = dev.mouse_present ? INPUT_READ_BUTTONS() : 0;
        if (b != 0) {
            uint8_t key = static_cast<uint8_t>(scr_buttons_to_key(b));
            scr_delay(200);  // a held button repeats about five times a second
            dev.pending = key;
            return key;
        }
        uint8_t ch, scan;
        if (INPUT_POP_KEY(ch, scan)) {
            // Backends deliver grey keys with character 0, so 0xE0 stays the letter р.
            dev.last_scan = scan;
            dev.pending = ch;
            return ch;
        }
        PLAT.idle();
    }
}

uint8_t scr_readkey() {
    uint8_t k = DEV_GETKEY();
    return k == 0 ? 0 : DEV_COMMAND_LETTER(k);
}

bool scr_keypressed() {
    PLAT.pump();
    if (INPUT_HAS_KEY()) return true;
    return dev.mouse_present && INPUT_PEEK_BUTTONS() != 0;
}

bool scr_mousepresent() { return dev.mouse_present; }
int scr_getcolor() { return RAST.colour; }
int scr_maxx() { return RAST.width - 1; }
int scr_maxy() { return RAST.height - 1; }
void scr_clear() { RAST_CLEAR(); }

void scr_open() {
    if (dev.open) return;
    // Without a screen nobody could answer the program, so it says so and stops.
    if (!PLAT.open(RAST.width, RAST.height)) RT_EXIT(1, false);
    dev.open = true;
}

void scr_close() {
    if (!dev.open) return;
    PLAT.close();
    dev.open = false;
}

// Waits by the time of day as the clock gives it, hundredths of a second.
void scr_delay(int ms) {
    if (ms < 0) return;
    int64_t start = PLAT.clock_ms();
    for (;;) {
        PLAT.clock_wait();
        int64_t now = PLAT.clock_ms();
        if (now < start) {  // midnight passed
            if (now > ms) return;
        } else if (now > start + ms) {
            return;
        }
    }
}

void scr_mouseoff2(int) {}
void scr_moveto3(int x, int y, int) { RAST_MOVETO(x, y); }
void scr_lineto3(int x, int y, int) { RAST_LINETO(x, y); }
void scr_putpixel3(int x, int y, int, int c) { RAST_PUTPIXEL(x, y, c); }
void scr_line3(int x1, int y1, int, int x2, int y2, int) { RAST_LINE(x1, y1, x2, y2); }
void scr_setmouse(int x, int y) {
    INPUT.mouse_x = x;
    INPUT.mouse_y = y;
}

void scr_getmouse(int &x, int &y, int &b) {
    if (!dev.mouse_present) {
        x = y = b = 0;
        return;
    }
    PLAT.pump();
    x = INPUT.mouse_x;
    y = INPUT.mouse_y;
    b = INPUT_READ_BUTTONS();
}

void scr_fillpoly(int n, const DEV_POINT *pts) {
    if (n < 0) n = -n;
    // Footprints of the trace come by the ten thousand: their few points need no heap.
    int16_t small[2 * 64] = {};
    std::vector<int16_t> big;
    int16_t *xy = small;
    if (n > 64) {
        big.resize(2 * static_cast<size_t>(n));
        xy = big.data();
    }
    for (int i = 0; i < n; ++i) {
        xy[2 * i] = pts[i].x;
        xy[2 * i + 1] = pts[i].y;
    }
    RAST_FILLPOLY(n, xy);
}

void scr_list_take(std::string &name, std::string &ext, int &attr) {
    if (dev.listing_next >= dev.listing.size()) {
        name.clear();
        ext.clear();
        attr = -1;
        return;
    }
    SPLIT_NAME(dev.listing[dev.listing_next], name, ext);
    attr = dev.listing_attr[dev.listing_next];
    ++dev.listing_next;
}

void scr_findfirst(int dirs, const std::string &mask, std::string &name, std::string &ext,
                   int &attr) {
    dev.listing.clear();
    dev.listing_attr.clear();
    dev.listing_next = 0;
    for (const std::string &os_name : IO_LIST(".", true)) {
        struct stat st;
        if (IO.stat(os_name.c_str(), &st) != 0) continue;
        bool is_dir = S_ISDIR(st.st_mode);
        std::string dos_name = CP866_FROM_UTF8(os_name);
        if (dirs == 0 && (is_dir || !DOS_MATCH(mask, dos_name))) continue;
        dev.listing.push_back(dos_name);
        dev.listing_attr.push_back(is_dir ? 16 : 32);
    }
    scr_list_take(name, ext, attr);
}

void scr_findnext(std::string &name, std::string &ext, int &attr) { scr_list_take(name, ext, attr); }

// A run-time error leaves graphics mode through whatever device is installed.
void dev_close_screen() { DEV_CLOSE(); }

}  // namespace

void DEV_INSTALL_STUBS() {
    DEVICE_TABLE = DEVICE_OPS{
        .getkey = stub_key,
        .readkey = stub_key,
        .keypressed = stub_false,
        .mousepresent = stub_false,
        .getcolor = stub_zero,
        .maxx = stub_zero,
        .maxy = stub_zero,
        .after_clear = stub_none,
        .mouseon = stub_none,
        .mouseoff = stub_none,
        .clear = stub_none,
        .open = stub_none,
        .close = stub_none,
        .mouseon2 = stub_none,
        .bkcolor = stub_int,
        .delay = stub_int,
        .color = stub_int,
        .writemode = stub_int,
        .mouseoff2 = stub_int,
        .palreg = stub_int2,
        .moveto = stub_int2,
        .lineto = stub_int2,
        .setmouse = stub_int2,
        .putpixel = stub_int3,
        .linestyle = stub_style,
        .putpixel3 = stub_int4,
        .moveto3 = stub_int3,
        .lineto3 = stub_int3,
        .line3 = stub_line3,
        .dac = stub_int4,
        .line = stub_int4,
        .viewport = stub_int4,
        .getmouse = stub_mouse,
        .getmouse2 = stub_mouse,
        .fillpoly = stub_poly,
        .findfirst = stub_first,
        .findnext = stub_next,
    };
    RT_SCREEN_CLOSE = dev_close_screen;
}

void DEV_START() {
    dev.pending = 32;
    dev.last_scan = 0;
    dev.mouse_present = true;  // both backends provide a pointer, shown from the start
}

bool DEV_ON_SCREEN() {
    const DEVICE_OPS &d = DEVICE_TABLE;
    return d.fillpoly == scr_fillpoly && d.line == RAST_LINE && d.color == RAST_COLOR && d.moveto == RAST_MOVETO &&
           d.lineto == RAST_LINETO && d.viewport == RAST_VIEWPORT;
}

void DEV_INSTALL_SCREEN() {
    DEVICE_TABLE = DEVICE_OPS{
        .getkey = scr_getkey,
        .readkey = scr_readkey,
        .keypressed = scr_keypressed,
        .mousepresent = scr_mousepresent,
        .getcolor = scr_getcolor,
        .maxx = scr_maxx,
        .maxy = scr_maxy,
        .after_clear = stub_none,
        .mouseon = stub_none,
        .mouseoff = stub_none,
        .clear = scr_clear,
        .open = scr_open,
        .close = scr_close,
        .mouseon2 = stub_none,
        .bkcolor = RAST_BKCOLOR,
        .delay = scr_delay,
        .color = RAST_COLOR,
        .writemode = RAST_WRITEMODE,
        .mouseoff2 = scr_mouseoff2,
        .palreg = RAST_PALREG,
        .moveto = RAST_MOVETO,
        .lineto = RAST_LINETO,
        .setmouse = scr_setmouse,
        .putpixel = RAST_PUTPIXEL,
        .linestyle = RAST_LINESTYLE,
        .putpixel3 = scr_putpixel3,
        .moveto3 = scr_moveto3,
        .lineto3 = scr_lineto3,
        .line3 = scr_line3,
        .dac = RAST_DAC,
        .line = RAST_LINE,
        .viewport = RAST_VIEWPORT,
        .getmouse = scr_getmouse,
        .getmouse2 = scr_getmouse,
        .fillpoly = scr_fillpoly,
        .findfirst = scr_findfirst,
        .findnext = scr_findnext,
    };
    RT_SCREEN_CLOSE = dev_close_screen;
}

// ---- plain operations

void DEV_IDLE() { PLAT.idle(); }

int64_t DEV_CLOCK_MS() { return PLAT.clock_ms(); }

void SPLIT_NAME(const std::string &path, std::string &name, std::string &ext) {
    size_t dot = path.rfind('.');
    size_t end;  // one past the last character of the name
    if (dot == std::string::npos) {
        ext = ".";
        end = path.size();
    } else {
        ext = path.substr(dot, 4);
        end = dot;
    }
    // DOS separators, and the slash of today's paths, which no DOS name holds.
    size_t start = end;
    while (start > 0 && path[start - 1] != '\\' && path[start - 1] != ':' && path[start - 1] != '/')
        --start;
    name = path.substr(start, std::min<size_t>(end - start, 8));
}

void PAL_STD() {
    static const uint8_t levels[16][3] = {
        {0, 0, 0},    {0, 0, 48},   {0, 48, 0},   {0, 48, 48}, {48, 0, 0},   {48, 0, 48},
        {48, 48, 0},  {48, 48, 48}, {24, 24, 24}, {0, 0, 63},  {0, 63, 0},   {0, 63, 63},
        {63, 0, 0},   {63, 0, 63},  {63, 63, 0},  {63, 63, 63}};
    for (int i = 1; i <= 15; ++i) {
        DEV_DAC(i, levels[i][0], levels[i][1], levels[i][2]);
        DEV_PALREG(i, i);
    }
}

void PAL_RAMP() {
    for (int i = 1; i <= 14; ++i) {
        DEV_DAC(i, 4 * i, 4 * i, 60 - 4 * i);
        DEV_PALREG(i, i);
    }
}

uint8_t DEV_COMMAND_LETTER(uint8_t code) {
    // The Latin capital on the key of each Cyrillic capital А .. Я of the
    // Russian layout; '_' marks letters whose key is no command letter.
    static const char on_key[33] = "F_DULT_PBQRKVYJGHCNEA[WXIO]SM__Z";
    int cap = -1;
    if (code >= 0x80 && code <= 0x9F) cap = code - 0x80;
    else if (code >= 0xA0 && code <= 0xAF) cap = code - 0xA0;
    else if (code >= 0xE0 && code <= 0xEF) cap = code - 0xE0 + 16;
    if (cap < 0 || on_key[cap] == '_') return code;
    return static_cast<uint8_t>(on_key[cap]);
}
