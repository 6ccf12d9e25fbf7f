// Plan-view map of a comparison: every cell coloured by its deviation band, with the legend
// of the bands and a scale in millimetres, drawn on the current screen device.
#pragma once

// Draws the map of the last comparison over the whole screen (width w, height h pixels)
// with the band palette loaded; a pixel over several cells shows the worst of them.
void CMP_MAP_DRAW(int w, int h);
// Length in model units of the scale bar for a map showing span units across: 1, 2 or 5
// times a power of ten, at most a third of the span.
double CMP_MAP_SCALE_LENGTH(double span);
