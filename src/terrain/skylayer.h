// The cloud layer: a shallow dome of 17 x 17 vertices over the camera, a
// spherical cap of radius 3840 cut at a horizontal radius of 1280 and squashed
// so that its apex stands at the layer height and its rim at 0. One or two
// cloud maps from the environment scroll over it at different speeds, tinted
// with the cloud colour and fogged with the sky-fog colour.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct GTexture;
struct GMaterial;

enum
{
    SKY_GRID = 17, // vertices a ring and rings a dome
    SKY_VERTICES = SKY_GRID * SKY_GRID, // 289
    SKY_INDICES = 16 * 16 * 6, // 1536
    SKY_TRIANGLES = SKY_INDICES / 3, // 512
    SKY_VERTEX_SIZE = 36,
    SKY_VERTEX_BYTES = SKY_VERTICES * SKY_VERTEX_SIZE, // 10,404
    SKY_INDEX_BYTES = SKY_INDICES * 2, // 3,072
    SKY_FVF = 0x2C2, // position, diffuse, specular, two coordinate pairs
};

// What one dome vertex holds, in render axes (Y up).
struct SkyVertex
{
    float x, y, z;
    uint32_t diffuse; // 0xFF606060
    uint32_t specular; // 0
    float tu0, tv0; // x / 480, z / 480
    float tu1, tv1; // x / 1024, z / 1024
};
static_assert(sizeof(SkyVertex) == SKY_VERTEX_SIZE, "a dome vertex is 36 bytes");

struct SkyLayer
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    GTexture* texture1;
    GTexture* texture2; // may be null: the layer draws with one map
    GMaterial* material; // null when sky map 1 did not load: nothing is drawn
    float height; // world units; 500 at program start
};
extern SkyLayer Sky;

// Zeroes the record (without releasing anything) and sets the height to 500.
void sky_Init();
// The environment's two sky maps and the material over them.
void sky_LoadTextures();
void sky_ReleaseTextures();
// Device buffers: made at mission start and again after a device reset,
// released before a reset and at mission end.
void sky_CreateBuffers();
void sky_ReleaseBuffers();
// Writes the dome for the current height; nothing unless both buffers exist.
void sky_FillBuffers();
void sky_SetHeight(float height);
// A 2-D texture matrix that moves the coordinates by (u, v) (the cloud
// layers' drift, the wakes' ripples).
D3DMATRIX sky_ScrollMatrix(float u, float v);
// The dome's indices and vertices for a height, as the buffers take them.
void sky_BuildIndices(uint16_t out[SKY_INDICES]);
void sky_BuildVertices(float height, SkyVertex out[SKY_VERTICES]);
// Draws the layer around the camera of RenderView with the fog colour the
// device has; nothing without a material.
void sky_Draw();
// sky_Draw under the sky-fog colour, then the fog colour back.
void sky_DrawFogged();
