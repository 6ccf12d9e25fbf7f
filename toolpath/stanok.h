// Machine description for cycle-time planning: axis rates and accelerations read from a
// LinuxCNC INI file or a grbl settings dump, or the built-in default.
#pragma once
#include <string>

// Everything in millimetres and seconds, whatever units the file used.
struct STANOK_T {
    double vmax[3];       // X, Y, Z: largest axis speed, mm/s
    double amax[3];       // X, Y, Z: largest axis acceleration, mm/s²
    double vlin;          // largest path speed of every move (INI MAX_LINEAR_VELOCITY); infinite when none
    double alin;          // largest path acceleration of every move (INI MAX_LINEAR_ACCELERATION); infinite when none
    double rapid;         // path speed asked of rapids before the axis limits; infinite: the axes' own rates
    double jd;            // junction deviation, mm
    std::string source;   // what the description is, for the user: the file and its kind, or the default
};

// Largest machine description file read; real ones are a few kilobytes.
inline constexpr long STANOK_FILE_MAX = 1L << 20;
// Junction deviation of a file that gives none, mm.
inline constexpr double STANOK_JD_DEFAULT = 0.01;

// The built-in machine: every axis 5000 mm/min and 500 mm/s², rapids 5000 mm/min, 0.01 mm.
void STANOK_DEFAULT(STANOK_T &m);
// Reads a machine description from the text of a file named name (for messages): a grbl
// dump when it holds $N=value lines, else a LinuxCNC INI file. False with a message in error.
bool STANOK_PARSE(const std::string &text, const std::string &name, STANOK_T &m, std::string &error);
// Reads the file at path (UTF-8), a regular file of at most STANOK_FILE_MAX bytes.
bool STANOK_READ(const std::string &path, STANOK_T &m, std::string &error);
// What --machine names: the word "default" for the built-in machine, else a file for STANOK_READ.
bool STANOK_LOAD(const std::string &what, STANOK_T &m, std::string &error);
// Text of a junction deviation given on a command line; false unless a number >= 0.
bool STANOK_PARSE_JD(const std::string &text, double &mm);
