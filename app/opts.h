// What both executables read from their command lines the same way: the parse itself, the
// screen size, the fixed date, the parameter file and the junction deviation.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

// Parses the command line; -1 when the run goes on, else the status to exit with (0 after
// --help or --version, usage_status after a message for a bad command line).
int OPT_PARSE(CLI::App &app, int argc, char **argv, int usage_status);
// "WxH" from 160x100 to 4096x4096; false (error says why) for anything else.
bool OPT_SCREEN(const std::string &text, int &w, int &h, std::string &error);
// "YYYY-MM-DD" becomes the date the program reads; false (error says why) for anything else.
bool OPT_DATE(const std::string &text, std::string &error);
// The LinuxCNC parameter file of --var, read when given; false with error ("--var: ...").
bool OPT_VAR(const std::string &path, std::string &error);
// The LinuxCNC tool table of --tools, read when given; false with error ("--tools: ...").
bool OPT_TOOLS(const std::string &path, std::string &error);
// --junction-deviation in mm, 0 or more; false with error.
bool OPT_JD(const std::string &text, double &mm, std::string &error);
