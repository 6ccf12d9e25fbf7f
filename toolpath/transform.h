// Toolpath transforms: shift, rotation, mirror and scale of every frame, in place.
#pragma once

// X, Y, Z of every frame moved by (dx, dy, dz).
void TRANS_SHIFT(float dx, float dy, float dz);
// Every frame turned by angle degrees about the vertical axis through (cx, cy).
void TRANS_ROTATE(float cx, float cy, float angle);
// Every frame mirrored in the vertical plane through the plan line (x1, y1)-(x2, y2);
// false (nothing changed) when the two points coincide in plan.
bool TRANS_MIRROR(float x1, float y1, float x2, float y2);
// Every frame scaled about the origin.
void TRANS_SCALE(float kx, float ky, float kz);
// Main-menu item 7 "Пересчет ".
void PERESCHET();
