// Stand-ins of the surface pass records, the texture-animation matrix and
// the skinned draw pool until the material and buffer set-up land.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct GMaterial;
struct NodeController;
class VertexPool;

enum
{
    SURFACE_PASSES_MAX = 4
};

struct SurfacePass
{
    GMaterial* material;
    uint8_t flagsA;
    uint8_t unused5;
    uint8_t flagsB;
    uint8_t fogMode;
    uint32_t shader[4];
    uint8_t unused24[8];
    uint8_t colour[12];
};

struct SurfacePassSet
{
    SurfacePass pass[SURFACE_PASSES_MAX];
    uint8_t used;
    uint8_t passCount;
};

void gpm_TexAnimMatrix(Matrix4* out, uint32_t t, const NodeController* u, const NodeController* v);
VertexPool* gpm_SkinDrawPool();
