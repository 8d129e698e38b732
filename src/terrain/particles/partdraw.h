// Particle quads: each particle becomes a camera-facing (or world-aligned,
// or motion-aligned) textured quad of four vertices, its colour from its
// curves and tint, its image from its slot's animation frame.
#pragma once
#include <cstdint>

#include "terrain/particles/partemit.h"

// The fixed-function vertex: position, diffuse, specular, one texture pair.
struct PartVertex
{
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(PartVertex) == 28, "four of them make a 112-byte quad");

// The camera of a frame: the inverse view matrix, rows right, up, look and
// position (row-major, 16 floats).
struct PartCamera
{
    float m[16];
};

// Writes the quads of an emitter's particles (indices: the particles in
// drawing order, or null for all of them in array order; count of them) into
// out, at most maxQuads; the quads written. Particles skipped by the drawing
// density (only ids divisible by 1 / density) write nothing; ONEFRAME
// particles lose their life drawn or not.
// pages (or null): the page of each quad's image, null for none.
int32_t part_BuildQuads(ParticleEmitter* e, const PartCamera* camera, const uint16_t* indices, int32_t count,
    PartVertex* out, int32_t maxQuads, void** pages = nullptr);
// Draws every visible live effect with the camera of the frame being drawn
// (emitters far to near, each emitter's particles far to near). Nothing
// without a device or while drawing is off.
void part_DrawEffects(const PartCamera* camera);
// The six indices of quad q: v, v+1, v+2, v+2, v+3, v with v = 4 q.
void part_QuadIndices(int32_t q, uint16_t out[6]);
