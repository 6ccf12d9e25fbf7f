// APT source files: the reader WWODAPT (GOTO, FROM and feed statements) and the APT writer.
#pragma once
#include <string>

#include "base/txtfile.h"

// WWODAPT's registers, created afresh for every file.
struct APT_STATE {
    float x = 0, y = 0, z = 0;  // coordinate registers; statements fill them left to right
    float feed = 0;             // feed given to each point
    float work_feed = 0;        // last FEDRAT/ value
    float rapid_feed = 0;       // largest FEDRAT/ value met, or the RAPID/ value
    int kind = 0;               // 0 rapid, 1 feed move
    int tool = 1;               // 16-bit tool number
    std::string part;           // a statement's text before a word that is no number
};

// What APT_LINE made of a line.
enum APT_LINE_RESULT {
    APT_LINE_DONE,   // carried out, told when unreadable, or passed over
    APT_LINE_PLAIN,  // carried out, and it held only its statement's word, "/" and numbers
    APT_LINE_END,    // the END line: reading ends
    APT_LINE_HELD,   // hold_bad: it would be told as unreadable, and nothing was done
};

// Reads an opened .APT file to its end or its END line, appending one frame per GOTO and FROM
// statement after KDR_COUNT (kind 0 rapid, 1 feed, by the FEDRAT/RAPID rule). The caller closes it.
void WWODAPT(TXT_FILE &f);
// Whether all of line from 0-based from on is numbers as CHISLO reads them ([sign] digits
// [. digits] or [sign] . digits) between blanks and commas: every token is then one, and no word
// stands among them. APT_LINE's quick way past the checks of each token.
bool APT_PLAIN_NUMBERS(const std::string &line, size_t from);
// One line of WWODAPT, the line as TXT_READLN gives it (its leading blanks are taken off). With
// hold_bad, a line whose numbers cannot all be read is neither done nor told, so that the caller
// may first find out which reader the file belongs to.
APT_LINE_RESULT APT_LINE(const TXT_FILE &f, APT_STATE &st, std::string &line, bool hold_bad);
// Writes frames 1 .. KDR_COUNT to a created file: PARTNO, FROM, FEDRAT and GOTO lines, SPINDL/OFF,
// END and FINI. Kinds, tools and arcs are not written.
void WYWOD_APT(TXT_FILE &out);
