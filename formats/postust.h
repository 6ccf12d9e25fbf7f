// Post-processor settings of the output dialog, shared with the writers.
#pragma once
#include <cstdint>
#include <string>

struct POST_UST_T {
    int16_t interp = 0;          // 0 linear, 1 Z stepped apart, 2 smallest-move axis stepped
    float step = 0.5f;           // largest step of the stepped axis (modes 1 and 2)
    std::string eob;             // end-of-block characters (code page 866, at most 255)
    int16_t spaces = 0;          // 1: a space before each word and between letter and value
    int16_t decimals = 3;        // digits after the decimal point
    float precision = 0.001f;    // 1 / 10^decimals: unit of integer values, smallest change written
    int16_t point = 1;           // 1 values with a decimal point, 0 integers in precision units
    int16_t absolute = 1;        // 1 absolute values, 0 increments (set to 1 when the CNC family is chosen)
    std::string axis[3] = {"X", "Y", "Z"};  // letters written for the axes, at most 8 characters
    int16_t block_no = 100;      // next N number of the CNC family
    int16_t arcs = 0;            // N33 arc fitting, the answer to the arc question
    // Fixed output values no dialog changes, restored with the rest.
    float n33_factor = 100.0f;   // N33 unit: hundredths of a millimetre
    float stn_step[3] = {0.005f, 0.005f, 0.005f};  // STN step on each axis, mm
    float out_pos[3] = {0, 0, 0};                  // N33 / FRN output position
};

extern POST_UST_T POST_UST;

// The defaults, set every time a program is loaded.
void POST_RESET();
// Digits after the point, held to 0 .. 9, and the precision that goes with them:
// one divided by ten that many times, in single precision.
void POST_SET_DECIMALS(int decimals);
