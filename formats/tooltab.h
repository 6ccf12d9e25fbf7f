// The cutters a program names: a LinuxCNC tool table (--tools), the tool comments that CAM
// post-processors write before each tool, and the offer of their geometry to the cutter table
// for tools that have no cutter of their own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Gives a tool without a cutter of its own the diameter and corner radius (mm) a program file
// tells; the shell plugs the cutter table's setter. Default: nothing.
extern void (*TOOL_CUTTER_HOOK)(int tool, float diameter, float corner_radius);
// True when the tool already has a cutter of its own; the shell plugs the cutter table's test.
// Default: true, so nothing is offered until it is plugged.
extern bool (*TOOL_DEFINED_HOOK)(int tool);

// One tool of the table; lengths in mm.
struct TOOLTAB_REC {
    int tool = 0;
    double d = 0;         // diameter (D)
    double z = 0;         // length offset (Z)
    double r = 0;         // corner radius, from the comment's words (ball, bull R)
    bool has_d = false, has_z = false;
    std::string note;     // the comment after ";"
};

struct TOOLTAB_T {
    bool known = false;              // a table was read (--tools)
    std::vector<TOOLTAB_REC> tools;
};
extern TOOLTAB_T TOOLTAB;

// Reads a LinuxCNC tool table ("T1 P1 D6 Z12.5 ;comment" lines; values taken as mm, as a metric
// machine keeps them) into TOOLTAB; false with error (UTF-8) naming the file and line.
bool TOOLTAB_LOAD(const std::string &path, std::string &error);
// The same from text; name is what messages call it.
bool TOOLTAB_PARSE(const std::string &text, const std::string &name, TOOLTAB_T &out, std::string &error);
// The table's row of tool n; nullptr when there is none.
const TOOLTAB_REC *TOOLTAB_FIND(int n);

// What a tool comment says: tool number, diameter, corner radius (mm as written), and which
// post-processor's shape it had.
struct TOOL_NOTE_T {
    int tool = 0;
    double d = 0, r = 0;
    const char *shape = "";
};
// Reads one comment's text (without its brackets); line_tool is the T word on the same line
// (0 when none), which some posts put before a comment that holds only the geometry.
bool TOOL_NOTE_PARSE(std::string_view comment, int line_tool, TOOL_NOTE_T &out);
// The comments of one program line ("(...)" and after ";"): a tool comment among them offers
// its cutter, unless the tool table has the tool. file and line_no say where, for the message.
void TOOL_NOTE_LINE(std::string_view line, std::string_view file, int32_t line_no);
// A tool of the tool table was selected: its cutter is offered.
void TOOLTAB_OFFER(int tool, std::string_view file, int32_t line_no);
// Offers a cutter (mm) for a tool without one of its own, telling the load's list where it came
// from (source: code page 866, "CUTTER/", "таблицы инструментов" ...); a cutter the user set is
// never touched, and a tool offered once has its cutter, so the first word on it stands.
void TOOL_OFFER(int tool, double d, double r, std::string_view source, std::string_view file, int32_t line_no);
