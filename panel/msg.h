// Message lines of the panel, the drawing viewports, boxes, and value prompts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

extern int16_t MSG_BORDER;          // border width of the graphics area (1)
extern int16_t CORNER_BOX_COLOUR;   // 15 at start-up, 13 while the part image shows
extern int16_t CORNER_BOX_NUMBER;   // always 0

// Viewport := panel, cleared and filled with the background colour.
void PANEL_CLEAR();
// Viewport := the current window.
void VIEW_AREA();
// Viewport := the current window inside its frame (the normal drawing viewport).
void VIEW_INNER();
// A box filled in the background colour; the colour is then the text colour.
void FILL_BOX(int x1, int y1, int x2, int y2);
// The corner box of the current viewport.
void CORNER_BOX();
// Shows a code page 866 text on message line 0 .. 3 of the panel (0 clears the panel first).
void SOOBSH(int line, std::string_view text);
// Hook every message passes through first (for the batch tool and traces); may be null.
extern void (*SOOBSH_TRACE)(int line, std::string_view text);
// Value prompt: 1 a number was stored, 0 empty input, -1 cancelled (value unchanged).
int ZAPROS(std::string_view prompt, float &value);
// Value prompt for an integer; the value is stored rounded (ties to even).
int ZAPROS_INT(std::string_view prompt, int16_t &value);
// The prompt's number parsing of a typed text.
float ZAPROS_PARSE(const std::string &typed);
