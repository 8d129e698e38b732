// The terrain's map views: the terrain's colour map drawn from above into a
// screen window, turned with the viewer, and the transform that places world
// points in that window, so that the HUD can put its icons over it.
#pragma once
#include <cstdint>

#include "core/math.h"

struct GImage;
// The map-icon image ("h7mapicn.pcx": palette indices as coverage, frames 12
// pixels high), null when the mission has none. Mission start.
extern GImage* PolytrnMapIcons;
void polytrn_LoadMapIcons();

// What the last polytrn_DrawMapQuad set; the conversions read it.
struct MapTransform
{
    FixedVec origin; // the world point at the window centre
    int32_t centreX, centreY; // pixels, truncated
    float scale; // world units per pixel
    float sine, cosine; // of the heading less a quarter turn
};
extern MapTransform PolytrnMap;

// rect {x0, y0, x1, y1} in pixels; scale in world units per pixel; heading
// a quarter turn draws the map unturned. blend: depth-tested without depth
// writes; without it no depth test. colour ARGB, its colour doubled over the
// picture (0x606060 shows three quarters of the brightness), its alpha the
// blend. Each 512-unit sector shows its colour-map quadrant; a sector
// without terrain the first quadrant's corner colour.
void polytrn_DrawMapQuad(const FixedVec* origin, const float rect[4], float scale, BinAngle heading,
    int32_t blend, uint32_t colour);
// The window point of a world point (out[2]: its z scaled like a distance).
void polytrn_WorldToMap(float out[3], const FixedVec* p);
void polytrn_WorldToMapRotated(float out[3], const FixedVec* p, float cosine, float sine);
// A 16.16 world length in pixels.
float polytrn_WorldToMapScale(int32_t length);
