// The planes an occluder hides things behind, for one placement and one eye:
// the planes of its faces that point away from the eye, and the planes
// through the eye and each silhouette edge.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct Occluder;

enum
{
    // Faces one occluder may have; larger ones are refused, so the work
    // arrays stay fixed-size. The silhouette of a convex shape has at most
    // as many edges as its faces have edges.
    GPM_OCC_MAX_FACES = 255,
    GPM_OCC_MAX_EDGES = 3 * GPM_OCC_MAX_FACES,
};

// An outline's edge set: an edge already in it (the orientation bit aside)
// is shared by two faces and leaves, the last entry taking its place; any
// other joins. The set must have room for one more.
void gpm_ToggleEdge(uint16_t* edges, int32_t* count, uint16_t code);

// Placement: world = model x matrix (translation in row 3); eye in world
// space. Plane output: normal x, y, z and distance d, with normal . p + d = 0.
// Writes at most silCap and faceCap planes but reports the full counts, so a
// caller with short arrays sees that it lost some. 0, or -1 for an occluder
// with more than GPM_OCC_MAX_FACES faces (both counts 0).
int gpm_BuildOccluderPlanes(const Occluder* occ, const Matrix4* placement, const Vec3* eye, float (*sil)[4],
    int32_t silCap, int32_t* silCount, float (*faces)[4], int32_t faceCap, int32_t* faceCount);
