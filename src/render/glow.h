// Light glows: small camera-facing halos drawn at the dynamic lights seen in
// the view, three layers a light stepped toward the camera, in one batch of
// 192 vertices drawn with the light maps' cone material.
#pragma once
#include <cstdint>

#include "core/math.h"

enum
{
    GLOW_BATCH_VERTICES = 192,
    GLOW_LAYERS = 3,
    GLOW_LIGHT_VERTICES = 6 * GLOW_LAYERS, // two triangles a layer
    GLOW_MAX_DISTANCE = 100 << 16, // 16.16: farther lights do not glow
};

// One glow vertex: position (world render axes), colour, no specular, the
// cone's coordinates and a second pair fixed at the centre.
struct GlowVertex
{
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(GlowVertex) == 36, "a glow vertex is 36 bytes");

// Every lit table light within 100 units and in front of the near plane;
// filter non-zero also drops lights bound to a building room the visibility
// walk did not see. Nothing while lights are suppressed.
void light_DrawGlows(int32_t filter);

// The glow of one light for the camera of the view set-up: its three layers
// as two triangles each (18 vertices), or 0 for a free, switched-off or
// reachless light, one at the camera, farther than 100 units or at or in
// front of the near plane. frame: the shimmer's step (the light table's
// frame counter).
struct DynamicLight;
int32_t light_GlowVertices(const DynamicLight* light, int32_t frame, GlowVertex out[GLOW_LIGHT_VERTICES]);

// 16.16 distance between two 16.16 points as the glow test takes it: the
// integer square root, finer below 128 squared units. Axes farther apart
// than 32768 units give INT32_MAX.
int32_t light_GlowDistance(const FixedVec* a, const FixedVec* b);
