// Segmented 3DI models built from plain triangle meshes: how the project
// makes its own models (the model tool's importer, fixtures, fuzz seeds).
// Each mesh becomes one segment of its LOD with one surface and a named node;
// all meshes share the model's one vertex array; the collision model is the
// box around LOD 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/models/gpmfile.h"

struct ByteBuffer;

struct GpmSourceVertex
{
    float pos[3];
    float normal[3];
    float uv[2];
};

struct GpmSourceMesh
{
    const char* name; // the node and segment name (at most 15 characters kept)
    const GpmSourceVertex* vertices;
    int32_t vertexCount;
    const uint32_t* indices; // a triangle list into this mesh's vertices
    int32_t indexCount;
    const char* texture; // file name with extension, NULL or "" for none
};

struct GpmSourceLod
{
    const GpmSourceMesh* meshes;
    int32_t meshCount;
};

struct GpmModelSource
{
    const GpmSourceLod* lods;
    int32_t lodCount; // 1..4
};

// Writes the model as a 3DI file. 0 on success; -1 with the reason in err
// when the source does not fit the format (too many vertices, LODs,
// segments or textures, a texture name too long, an index past its mesh).
int gpm_BuildSegmented(const GpmModelSource* src, ByteBuffer* out, char* err, size_t errCap);

// The box lo..hi (units, model space) as a collision model of one part with
// one solid volume: 8 corners, 6 face normals with their projection flags,
// 12 faces, 6 volume planes. The record points into itself: build it where
// it stays.
struct GpmBoxCollision
{
    CollisionModel model;
    CollisionVertex vertices[8];
    FaceNormal normals[6];
    CollisionFace faces[12];
    CollisionPart part;
    VolumePlane planes[6];
    CollisionVolume volume;
};
void gpm_BuildBoxCollision(GpmBoxCollision* box, const float lo[3], const float hi[3]);
