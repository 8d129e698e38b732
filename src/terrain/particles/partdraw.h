// Particle quads: each particle becomes a camera-facing (or world-aligned,
// or motion-aligned) textured quad of four vertices, its colour from its
// curves and tint, its image from its slot's animation frame.
#pragma once
#include <cstdint>
#include <vector>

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
// An emitter's place in the view for the drawing order: its extents on the
// screen's x and y (view x and y over the depth) and in depth (axis 2, the
// far side low: minus the view depth).
struct PartSortEntry
{
    float lo[3], hi[3];
};
// The drawing order of the entries: lists drawn one after the other, each
// list's entries merged (their particles interleaved by depth). Entries are
// separated recursively, depth first, then x, then y: along an axis a run of
// entries whose intervals overlap stays together and is separated again on
// the next axis; a run that no axis separates is one merged list. Every
// entry is in exactly one list; apart, far entries come first.
std::vector<std::vector<int32_t>> part_OrderEntries(const std::vector<PartSortEntry>& entries);
// The one dynamic vertex buffer (PART_QUAD_CAPACITY quads of 112 bytes) and
// 16-bit index buffer (6 indices a quad) every particle is drawn from, made
// in the default pool on the graphics layer's device: 1 when both exist, 0
// (with the failing one named in the graphics log) when not; particles then
// draw nothing. Releasing draws what is written first.
int part_CreateBuffers();
void part_ReleaseBuffers();
// Draws every visible live effect with the camera of the view being drawn,
// leaving out the emitters whose bounding sphere lies outside that view:
// emitters in the order above, the particles of a merged list (or of an
// emitter alone) far to near, through the buffers above in batches that
// break where the page (and so the material) changes or the buffers wrap.
// Nothing without a device or buffers.
void part_DrawEffects(const PartCamera* camera, const PartFrustum* view);
// The six indices of quad q: v, v+1, v+2, v+2, v+3, v with v = 4 q.
void part_QuadIndices(int32_t q, uint16_t out[6]);
