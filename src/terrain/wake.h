// Water wakes: expanding rings on the water surface, one shared ring mesh
// drawn at each ring's place, growing for 12 updates and fading for 20 more.
// Also the shared pool through which callers draw their own 36-byte vertices.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

enum
{
    WAKE_RINGS = 128,
    WAKE_MESH_RINGS = 9,
    WAKE_MESH_SPOKES = 19,
    WAKE_VERTICES = WAKE_MESH_RINGS * WAKE_MESH_SPOKES, // 171
    WAKE_INDICES = 8 * 18 * 6, // 864
    WAKE_TRIANGLES = WAKE_INDICES / 3, // 288
    WAKE_VERTEX_SIZE = 36,
    WAKE_FVF = 0x2C2, // position, diffuse, specular, two coordinate pairs
    WAKE_LIFE = 32, // updates from creation to removal
    WAKE_POOL_VERTICES = 1024,
    WAKE_POOL_INDICES = 1024,
    WAKE_WADE_DEPTH = 0x20000, // 2.0 units, 16.16
};

// One ring; the table is filled from the front, a free entry has active 0.
struct WakeRing
{
    uint32_t active;
    int32_t x, y; // 16.16, low 17 bits cleared (a multiple of 2 units)
    int32_t age; // updates since creation
    float strength;
    float value; // current opacity
};
extern WakeRing WakeRings[WAKE_RINGS];

// One ring-mesh vertex, in render axes (Y up) round the ring's centre.
struct WakeVertex
{
    float x, y, z;
    uint32_t diffuse; // 0xFF606060
    uint32_t specular; // 0
    float tu0, tv0; // j / 18, i / 8
    float tu1, tv1; // j x 2/9, i / 8
};
static_assert(sizeof(WakeVertex) == WAKE_VERTEX_SIZE, "a ring vertex is 36 bytes");

// The first free ring: position snapped down to 2 units, age 0. Nothing when
// all are in use.
void wake_Add(int32_t x, int32_t y, float strength);
// Once a game update: every ring one update older, its opacity growing, then
// fading; a ring 32 updates old is removed and the later ones move up.
void wake_Update();
// People wading leave rings: on every eighth update, each live person who
// moved in this update and stands (less than WAKE_WADE_DEPTH over the
// ground) where the water over the ground is less than WAKE_WADE_DEPTH deep
// gets a ring of strength 1 where he stands.
void wake_AddWaders(uint32_t update);
// Every active ring at the water height; nothing without the wake material.
void wake_DrawAll();
// Empties the ring table (mission start: no ring of the last mission shows).
void wake_Reset();
// "wake5.tga" and "wakegrad.tga" and the material over both.
void wake_LoadTextures();
void wake_ReleaseTextures();
// The ring mesh buffers, filled; again after a device reset.
void wake_CreateBuffers();
// The ring mesh, then the shared user-primitive pools.
void wake_Init();
// The shared pools, then the ring mesh buffers.
void wake_Release();
// Rings drawn by the last wake_DrawAll (for tests and the frame statistics).
int32_t wake_DrawnLastFrame();

// The mesh as the buffers take it.
void wake_BuildVertices(WakeVertex out[WAKE_VERTICES]);
void wake_BuildIndices(uint16_t out[WAKE_INDICES]);

// Draws count 36-byte vertices (format 0x2C2) unindexed through the shared
// pool: type 2 line list, 3 line strip, 4 triangle list, 5 strip, 6 fan.
// Returns the primitives drawn (0 for another type, too few vertices, more
// than the pool holds or a failed lock).
int32_t fx_DrawUserPrimitives(int32_t type, const void* vertices, int32_t count);
