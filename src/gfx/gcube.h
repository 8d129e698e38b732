// Environment cubes: a cube-map texture filled on the CPU from light lobes
// or with the normalisation lookup, or rendered face by face from a point.
// The texture manager makes the sky, sun and normaliser cubes with these.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

// One light lobe: the direction the light travels, its colour, intensity and
// exponent.
struct LightLobe
{
    float x, y, z;
    uint8_t blue, green, red, unused;
    float intensity;
    int32_t exponent;
};

// Draws the scene for one face: the view matrix, the face (0 +X, 1 -X, 2 +Y,
// 3 -Y, 4 +Z, 5 -Z) and the edge in texels.
typedef void (*GEnvCubeFaceCallback)(const D3DMATRIX* view, int face, int edge);

struct GEnvCube
{
    GObjectHeader header;
    IDirect3DCubeTexture8* cubeTexture;
    int32_t width, height; // the edge, twice
    int32_t bytes; // edge x edge x 26, in memory category 4
    IDirect3DSurface8* depthSurface;
    uint32_t nextFace;
    GEnvCube* next;

    explicit GEnvCube(int32_t edge);
    ~GEnvCube();
    GEnvCube(const GEnvCube&) = delete;
    GEnvCube& operator=(const GEnvCube&) = delete;

    // 0; -1 without a cube texture; RIRA_E_TARGETDEPTH when no depth format works.
    int CreateResources();
    void ReleaseResources();
    void Fill(const LightLobe* lobes, int count);
    void FillNormalizer();
    void RenderFaces(float x, float y, float z, GEnvCubeFaceCallback callback);
};

GEnvCube* gcube_First();
// The face basis: normal n and up u of a face; right = n x u.
void gcube_FaceBasis(int face, float n[3], float u[3]);
void gcube_ReleaseAll();
void gcube_RecreateAll();
