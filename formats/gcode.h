// G-code reader for .N33, .CNC, .TAP and .TRM programs, and the line-scanning routines
// that every text reader of the formats shares.
#pragma once
#include <string>

#include "base/txtfile.h"

// Positions in a line are 1-based: the first character is at pos 1, the last at
// pos == line.size(), and "past the end" is line.size() + 1. Every routine below takes and
// returns positions that way; LINE_CH reads a character by such a position.

// Parameter values L0 .. L100 set by "Ln=v" lines; all 0 at start-up and never reset, so the
// later parts of a multi-part program see what the earlier parts set.
constexpr int L_TAB_SIZE = 101;
extern float L_TAB[L_TAB_SIZE];

// The character at 1-based pos, or '\0' when pos lies outside 1 .. size.
inline char LINE_CH(const std::string &line, int pos) {
    return pos >= 1 && pos <= static_cast<int>(line.size()) ? line[pos - 1] : '\0';
}
// True when the characters from 1-based pos on begin with key (case-sensitive prefix match).
bool LINE_HAS(const std::string &line, int pos, const char *key);

// Removes leading spaces, but never the last character: a line of one space stays " ".
void DEL_PROB(std::string &line);
// Advances pos over spaces; stops on a non-space or on the last character.
void PROP_PROB(const std::string &line, int &pos);
// Scans a number that starts after pos (pos stays on the word's letter); leaves pos on the first
// character not used, size + 1 when the number ran to the end. No digits read as 0.
float CHISLO(const std::string &line, int &pos);
// Up to three numbers from pos: a always, b and c only while pos is still before the last
// character; values not scanned keep what the caller had in them. pos ends after the last one.
void TRI_CHISLA(const std::string &line, int &pos, float &a, float &b, float &c);
// The feed of a three-digit N33 feed code: 4mm gives mm/10, 5mm mm, 6mm mm*10, others mm*100.
float F_KOD(float code);

// Angle of the plane vector (x, y) in [0, 2*pi), pi/2 or 3*pi/2 on the Y axis (the zero vector
// gives 3*pi/2); the arc code of this reader and of the N33 writer agree on it.
double UGOL(double x, double y);

// Chord points of an arc: n points at the angles a0 + step, a0 + 2 step, ... (each the one
// before plus step, in double), x = single(rho cos a + kx), y = single(rho sin a + ky).
// GC_CHORDS_EXACT evaluates just that; GC_CHORDS, which the reader uses, gives the same bits
// faster and is checked against it.
void GC_CHORDS_EXACT(double rho, double a0, double step, int n, float kx, float ky, float *px, float *py);
void GC_CHORDS(double rho, double a0, double step, int n, float kx, float ky, float *px, float *py);
// The chord computation the reader calls: GC_CHORDS unless a test puts GC_CHORDS_EXACT there to
// compare whole programs.
extern void (*GC_CHORDS_HOOK)(double rho, double a0, double step, int n, float kx, float ky, float *px, float *py);

// Reads an opened G-code program to its end (or its M2 / M02 line), appending every point to the
// frame store after KDR_COUNT. absolute_at_start: G90 in force at the start; centres_relative:
// I and J always relative to the start point (.TAP); divisor: units per millimetre (0 means 1).
// Feed words are N33 feed codes exactly when both flags are 0. The caller closes the file.
void WWODNC(TXT_FILE &f, int absolute_at_start, int centres_relative, float divisor);
