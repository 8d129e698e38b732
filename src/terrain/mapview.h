// The terrain's map views: the terrain drawn from above into a screen window
// and the transform that places world points in that window. Least form
// until the map views are built: the transform is kept and converts, the
// terrain quad and the icon load are written to the service log.
#pragma once
#include <cstdint>

#include "core/math.h"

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
// writes; without it no depth test. colour ARGB.
void polytrn_DrawMapQuad(const FixedVec* origin, const float rect[4], float scale, BinAngle heading,
    int32_t blend, uint32_t colour);
// The window point of a world point (out[2]: its z scaled like a distance).
void polytrn_WorldToMap(float out[3], const FixedVec* p);
void polytrn_WorldToMapRotated(float out[3], const FixedVec* p, float cosine, float sine);
// A 16.16 world length in pixels.
float polytrn_WorldToMapScale(int32_t length);
