// Cutter table: up to 40 cutters by number, their defaults and the one-line summary.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int FREZA_MAX = 40;  // cutters are numbered 1 .. FREZA_MAX

// One cutter; lengths in model units.
struct FREZA_REC {
    std::string name;  // at most 8 characters, code page 866
    float D;           // end-face diameter
    float R;           // corner radius
    float A;           // angle between the axis and the side's generatrix, degrees
    float H;           // height of the cutting part
    int16_t feed;      // feed rate
    int16_t plunge;    // feed rate of vertical plunging
    bool defined;      // the cutter has been set
};

// The whole table. cutter[0] is never used: numbers are 1 .. 40 as the user sees them.
struct FREZA_TABLE {
    FREZA_REC cutter[FREZA_MAX + 1];
    int16_t maxnum;  // highest cutter number in use; cutters above it count as not set
};

extern FREZA_TABLE FREZA_TAB;

// Start-up defaults: every cutter "Фреза", D R A H 0, feed 100, not defined;
// cutter 1 ball-nosed D 20 R 10, cutter 2 flat D 10, both defined; maxnum 2.
void FREZA_INIT();
// The shell's own start-up step: cutter 1 becomes D 20.0, R 10.0 (before CNC.NFR is read).
void FREZA_START_CUTTER1();
// True for a number that has a row in the table (1 .. 40).
bool FREZA_IN_TABLE(int n);
// The cutter whose geometry a frame's tool number cuts with: 0 and numbers
// beyond the table are machined as cutter 1.
int FREZA_TOOL_OF(int tool);
// True for a cutter of the table that has been set and lies within the numbers in use.
bool FREZA_DEFINED(int n);
// A program file describes cutter n (a CL file's CUTTER statement): diameter and corner
// radius taken, the cutter marked defined, the numbers in use raised to n.
void FREZA_FROM_FILE(int n, float diameter, float corner_radius);
// Why cutter c cannot cut, naming the value as the message line shows it (code page 866):
// D <= 0, R < 0, R > D/2, A outside 0 <= A < 90, H < 0, or a value that is no finite number;
// empty when it can cut. Values are judged as the cutter list stores them (D, R, A with two
// decimals, H with one), so a cutter taken is taken again when read back; a corner radius
// beyond half the diameter by no more than that rounding is then made exactly D/2 (a ball).
std::string FREZA_CHECK(FREZA_REC &c);
// One-line summary as the cutter list shows it (code page 866):
// name@D R<radius> F<feed>, or "Фреза не задана" for a cutter not set or above maxnum.
std::string FREZA_SUMMARY(int n);
