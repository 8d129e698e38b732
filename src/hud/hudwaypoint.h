// The player's own waypoints on the full map, and the command map's mouse:
// while the command map is on and the full map is open, a left click on
// the map places a waypoint there ("WP"), the name prompt asks for its name,
// and the named waypoint becomes the selected goal, which the maps' arrow
// then points to.
#pragma once
#include <cstdint>

struct Dcb;

// Every player waypoint inside the map rectangle (pixels {x0, y0, x1, y1})
// as a square mark with its name, the selected one brighter; while the
// command map is on, the cursor's cross. Called by the full map after its
// markers, with their alpha.
void hud_DrawPlayerWaypoints(const int32_t rect[4], int32_t alpha);

// The world point (16.16) under a pixel of the map drawn last; false when
// the map's scale gives none.
bool hud_MapPixelToWorld(float px, float py, int32_t* x, int32_t* y);

// The command map's mouse: events 1 (move) and 2 (left down). The overlay's
// record of the event is kept as before.
void cmap_Mouse(int32_t event, uint32_t buttons);
// The waypoint waiting for its name, null when none.
Dcb* cmap_NamingWaypoint();
