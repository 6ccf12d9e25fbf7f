// Control flow of RS274/NGC programs: O-word subroutines (sub, endsub, return, call), branches
// (if, elseif, else, endif) and loops (while, do, repeat, break, continue) over the lines of
// the program and of the subroutine files it calls, plus "%"-delimited programs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/txtfile.h"

// Directories searched for a subroutine file NAME.ngc after the program's own (--subroutines).
extern std::vector<std::string> NGC_SUB_DIRS;
// Lines one load may run, loops and calls counted: past it the load stops, told, with what was
// read kept, so that a runaway loop can never hang it. A setting so that a fuzzer can keep it short.
extern int64_t NGC_FLOW_LINES_MAX;  // 100 million
// Calls open at once (a deeper call is refused, as LinuxCNC refuses it).
inline constexpr int NGC_CALL_DEPTH_MAX = 9;
inline constexpr int NGC_CALL_ARGS_MAX = 30;

// What the reader does with a line of words (compacted: upper case, no blanks or comments,
// never empty): false ends the program (an end word, an error it has told).
using NGC_LINE_FN = bool (*)(std::string_view code);

// Sees each raw line of the program itself as it is read (not block-deleted ones, not those of
// subroutine files): tool comments are taken from there. Null: none.
extern void (*NGC_FLOW_NOTE)(std::string_view line, std::string_view file, int32_t line_no);

// Runs the open program from its first line to its end, an end word, a closing "%" or the
// first error; errors are told with their file and line. The caller closes the file.
void NGC_FLOW_RUN(TXT_FILE &f, NGC_LINE_FN run_line);
// The file (as opened) and line of the line being run, for messages; after the run, those of
// the last line it ran.
const std::string &NGC_FLOW_FILE();
int32_t NGC_FLOW_LINE();
// The number of open calls (0 in the program itself).
int NGC_FLOW_DEPTH();
// An error that ends the reading, told with the file and line of the line being run.
void NGC_FLOW_FAIL(std::string_view text_cp866);
// Copies the code of a line without blanks, comments and lower case.
void NGC_COMPACT(std::string_view line, std::string &out);
// NGC_COMPACT into out, which has room for line.size() + NGC_COMPACT_SLACK bytes (it may store
// a block of bytes past the code's end): the length of the code, and whether the line has a
// "(" or ";" (a comment, or a stray one).
inline constexpr size_t NGC_COMPACT_SLACK = 16;
size_t NGC_COMPACT_TO(std::string_view line, char *out, bool &comment);
// Compaction takes sixteen bytes at a time where the processor can (set at start-up); tests
// turn it off to check the byte-by-byte way against it.
extern bool NGC_COMPACT_WIDE;
