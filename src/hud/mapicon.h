// The objects, hill circles, roster players and building outlines the map
// views draw over the terrain, in the map transform the view has just set.
// Least form until the map icons are built: each call is written to the
// service log. Rectangles are screen pixels; angle is the view's map angle;
// alpha 0..255.
#pragma once
#include <cstdint>

struct Dcb;

// Draws and empties the shared building-outline lists.
void hud_FlushMapLists();
void hud_DrawHillCircle(const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t alpha);
void hud_DrawMapObject(
    const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
void hud_DrawRosterIcons(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
