// The map views: the full map that the map key opens (a window in the upper
// left corner, or the whole screen), the mini map that turns with the viewer
// inside the HUD, and the respawn map of a multiplayer player waiting to
// re-enter. Each draws the terrain map, then objects and markers, then its
// own overlay: the full map a lettered grid, spawn letters, hill circles and
// the waypoint arrow; the mini map cross lines, the waypoint arrow and a
// height indicator; the respawn map spawn letters, the respawn countdown and
// cross lines through the player.
//
// Grid cells are 50 world units square, counted from the grid origin: the
// map reference object's x and y truncated to whole cells, or (0, 0).
// Columns right of the origin are named A..Z, AA, AB, ... and those left of
// it ZZ, ZY, ...; the names repeat every 676 columns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;

// The grid's orientation and origin for the mission.
struct HudMapState_t
{
    BinAngle north; // 0, or half a turn: the grid drawn mirrored
    const Dcb* reference; // the grid origin's object, or null
};
extern HudMapState_t HudMapState;

enum
{
    MAP_CELL = 50 << 16, // world units
    MAP_ITEM_REFERENCE = 2043, // item id of the grid origin's object
    MAP_ITEM_HILL = 6006, // item id of a hill marker
    MAP_COLUMN_NAME = 4, // bytes of a column name with its terminator
    MAP_CELL_TEXT = 24,
};

// Sets the north angle and finds the reference object: the first object of
// the marker pool with item id MAP_ITEM_REFERENCE.
void hud_SetMapNorth(BinAngle north);
// The same for the loaded mission: half a turn when its header has flag
// MISSION_MAP_TURNED. Mission start, with the HUD's definitions.
enum : uint32_t
{
    MISSION_MAP_TURNED = 0x20
};
void hud_InitMapGrid();
// The grid origin (16.16).
void hud_GridOrigin(int32_t* x, int32_t* y);

// The column name of a 16.16 x offset from the grid origin.
void hud_GridColumnName(int32_t x, char* out, size_t cap);
// "(column,row)" of a world point.
void hud_GridCellText(int32_t x, int32_t y, char* out, size_t cap);

// The full map's rectangle in pixels {x0, y0, x1, y1} for map mode 1 (the
// window: 360 virtual pixels, never fewer than 360 screen pixels) or 2 (the
// whole screen).
void hud_FullMapRect(int32_t mode, int32_t rect[4]);

// The frame draw's full map (map mode 1 or 2, the player alive).
void hud_DrawFullMap();
// Virtual-screen rectangle; with the mask the terrain shows only inside the
// circle. An empty rectangle draws nothing.
void hud_DrawMiniMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mask);
void hud_DrawCompassRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A picture over the square of that half size round (cx, cy) in pixels,
// turned by phi inside it (the compass ring, the threat ring's slices).
struct GMaterial;
void hud_DrawTurnedSquare(GMaterial* material, float cx, float cy, float half, BinAngle phi, uint32_t colour);
// The bearing of a point seen from another: atan2(dx, -dy) as a turn
// fraction, 0 toward -y.
BinAngle hud_Bearing(const FixedVec* from, const FixedVec* to);
// The viewer's grid cell, right-aligned at a virtual point.
void hud_DrawMapCoords(int32_t x, int32_t y, uint32_t colour);
// A world rectangle (16.16) into the respawn screen's box.
void hud_DrawRespawnMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
