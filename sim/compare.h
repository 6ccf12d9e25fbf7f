// Comparison of the machined part with its design model: the deviation machined - model over
// every cell, its statistics in bands of the tolerance, the move that cut deepest at the
// largest gouge, and the part image coloured by band.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/stlread.h"

// Bands of the deviation d (T the tolerance): deep gouge d < -3T, gouge -3T <= d < -T, within
// |d| <= T, excess T < d <= 3T, 3T < d <= 10T, d > 10T; then cells the model does not cover.
enum CMP_BAND_ID { CMP_DEEP, CMP_GOUGE, CMP_WITHIN, CMP_EXCESS, CMP_MORE, CMP_MOST, CMP_OFF, CMP_BANDS };

// The last comparison. Lengths in model units (mm), areas in their squares.
struct CMP_STATS_T {
    double tolerance = 0.05;
    int64_t cells = 0;          // cells compared: under the model, not on the blank's outer ring
    bool model_on_blank = false;  // the model's plan meets the blank at all
    bool touched = false;       // the program removed material from the blank
    bool have_gouge = false;    // some cell lies below the model
    double gouge_depth = 0, gouge_x = 0, gouge_y = 0, gouge_z = 0;  // deepest: -d, place, machined Z
    int32_t gouge_i = 0, gouge_j = 0;
    int32_t gouge_frame = 0;    // frame ending the move that cut deepest there; 0 unknown
    int32_t gouge_line = 0;     // its line in its file (1-based); 0 unknown
    int gouge_file = -1;        // the file's number in the program (0 the first, 1 NAME-A ...)
    bool have_excess = false;   // some cell lies above the model
    double excess_height = 0, excess_x = 0, excess_y = 0, excess_z = 0;
    double gouge_area = 0, gouge_volume = 0, excess_area = 0, excess_volume = 0;  // beyond T
    int64_t band_cells[CMP_BANDS] = {};
};
extern CMP_STATS_T CMP_STATS;

// The design model in the program's coordinates, and the top surface of the last comparison.
extern STL_MODEL_T CMP_MODEL;
extern std::vector<float> CMP_TOP;  // per cell as TOP_SURFACE gives it
// True when the comparison's colours replace the depth shading of the part image.
extern bool CMP_ACTIVE;

// Reads the model and moves it by the offset; false with a message (UTF-8) when it cannot
// be used (unreadable, no STL, no triangles).
bool CMP_LOAD_MODEL(const std::string &path, const float offset[3], std::string &error);
// Compares the built map with the model: the top surface, every cell's deviation, the bands,
// areas and volumes beyond the tolerance. threads <= 0: one per processor.
void CMP_RUN(double tolerance, int threads);
// The frame of the move that cut deepest at the largest gouge, by running every move near it
// again over that cell alone: the exact envelope's height (or the stamping's, when stamped
// or a cutter lies outside the envelope's formulas). Fills gouge_frame, gouge_line, gouge_file.
void CMP_FIND_FRAME(bool stamped);
// Deviation of cell (i, j) in model units; false where it is not compared.
bool CMP_DEVIATION(int32_t i, int32_t j, double &d);
// Band of cell (i, j) (CMP_OFF where not compared).
int CMP_BAND(int32_t i, int32_t j);
// Band of a deviation.
int CMP_BAND_OF(double d);
// Of two bands the one a face or a pixel over both shows: gouges first, then the most excess.
int CMP_WORSE(int a, int b);
// Lower and upper limits of a band in model units (infinite at the open ends).
void CMP_BAND_LIMITS(int band, double &lo, double &hi);
// Colour of a band as 8-bit red, green, blue; light when bright is set (faces turned to the light).
void CMP_BAND_RGB(int band, bool bright, uint8_t rgb[3]);

// The interactive "Расчет детали" with a model: the exact envelope, the comparison, the
// result on message line 1 (the shell plugs it as RASCH_OBR_HOOK when a model is given).
void CMP_RASCH_OBR();
// The band palette in colours 1 .. 14, two shades a band (the part image's palette hook).
void CMP_PALETTE();
// Colour of a face of the part image between cells (i - 1, j - 1) and (i, j), from its
// depth-shading colour: the band of its worst corner, the shade from the light.
int CMP_TINT(int32_t i, int32_t j, int shade);
// The deviation at a model point for the point inspection, as a message text (code page 866);
// empty while no comparison is shown.
std::string CMP_NOTE_AT(float x, float y);
// The result as the message line shows it (code page 866).
std::string CMP_SUMMARY();
