// Command-line values both executables share.
#include "app/opts.h"

#include <sstream>

#include "base/ngcmach.h"
#include "formats/tooltab.h"
#include "platform/plat.h"
#include "toolpath/stanok.h"

// Turns option texts into checked values and reports failure through the return value and an error
// string, leaving printing to the caller. OPT_PARSE runs first and fills the strings the other
// functions read. OPT_VAR and OPT_TOOLS treat an empty path as success and prefix the loader's
// message with the option name. OPT_DATE stores its result in the platform's date, which all later
// readers share.
int OPT_PARSE(CLI::App &app, int argc, char **argv, int usage_status) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // This prints the message; the library's own exit code is dropped for usage_status. The
        // help and version types derive from ParseError, so their handlers must come first.
        app.exit(e);
        return usage_status;
    }
    return -1;
}

bool OPT_SCREEN(const std::string &text, int &w, int &h, std::string &error) {
    char x = 0;
    std::istringstream in(text);
    // eof() holds only if the last digit ends the text, so "640x480" passes and "640x480 " fails.
    bool ok = (in >> w >> x >> h) && (x == 'x' || x == 'X') && in.eof();
    if (ok && w >= 160 && h >= 100 && w <= 4096 && h <= 4096) return true;
    error = "--screen wants WxH from 160x100 to 4096x4096, e.g. 640x480";
    return false;
}

bool OPT_DATE(const std::string &text, std::string &error) {
    int y, m, d;
    char a = 0, b = 0;
    std::istringstream in(text);
    if (!(in >> y >> a >> m >> b >> d) || a != '-' || b != '-' || m < 1 || m > 12 || d < 1 || d > 31 ||
        !in.eof()) {
        error = "--date wants YYYY-MM-DD";
        return false;
    }
    PLAT_FIXED_DATE[0] = y;
    PLAT_FIXED_DATE[1] = m;
    PLAT_FIXED_DATE[2] = d;
    return true;
}

bool OPT_VAR(const std::string &path, std::string &error) {
    if (path.empty() || NGC_VAR_LOAD(path, error)) return true;
    error = "--var: " + error;
    return false;
}

bool OPT_TOOLS(const std::string &path, std::string &error) {
    if (path.empty() || TOOLTAB_LOAD(path, error)) return true;
    error = "--tools: " + error;
    return false;
}

bool OPT_JD(const std::string &text, double &mm, std::string &error) {
    if (STANOK_PARSE_JD(text, mm)) return true;
    error = "--junction-deviation wants a number of 0 or more, e.g. 0.01";
    return false;
}
