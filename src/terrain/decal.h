// Marks of bullets and blasts on static objects, and breakable glass.
//
// A simple decal is a flat textured square laid on the face a round struck,
// kept in a ring of 1024 slots (the 1025th mark takes the oldest slot). A
// clipped decal copies the triangles of the object's model that lie under
// the mark, maps the mark's texture onto them and is drawn with the object,
// so it follows corners; clipped decals live in a private 1 MB heap and are
// what broken window panes are made of. Which model nodes are panes, and
// what breaking them shows and plays, a static glass table says.
//
// Only objects of the static pool (DItems) take marks. Mission start:
// scar_InitMemory, scar_LoadTextures, scar_CreatePools; every frame
// scar_BeginFrame, then in the world render scar_CollectVisible and
// scar_DrawDecals; objects draw their clipped decals as they are drawn; a
// lost device releases and re-creates the pools; mission end
// scar_ReleasePools, scar_ClearMemory.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct GMaterial;
struct GTexture;
struct ViewFrustum;

enum
{
    SCAR_RING = 1024,
    SCAR_TEXTURES = 27,
    SCAR_HEAP_BYTES = 1 << 20,
    SCAR_HEAP_ID = (int32_t)0xBAD00000,
    SCAR_PATCH_NODES = 16, // render nodes a clipped decal covers
    SCAR_SIMPLE_VERTICES = 1000,
    SCAR_CLIP_VERTICES = 1000,
    SCAR_POOL_INDICES = 2100,
    SCAR_NO_MARKS = 0x10000000, // item attribute: the type takes no marks
    SCAR_FACE_NO_MARKS = 0x400, // collision face flag
    SCAR_EVICT_TRIES = 4, // a full heap frees the oldest object's marks this often
};

// A row of the decal-texture table: the file, its texture and material once
// loaded (null when the file is missing), and the load flags.
struct ScarTexture
{
    char name[16];
    GTexture* texture;
    GMaterial* material;
    uint32_t flags;
};

// A decal kind: a random texture of first..last, half size 16.16.
struct ScarKind
{
    uint8_t type;
    uint8_t first, last;
    int32_t halfSize;
};

// What a round struck: the collision part (model node) and its face; -1
// for none.
struct ScarHit
{
    int32_t node;
    int32_t face;
};

// One slot of the simple-decal ring; a free slot has no object.
struct ScarDecal
{
    int32_t normal[3]; // 16.16 unit vector, world axes
    int32_t tangent[3];
    int32_t bitangent[3];
    FixedVec position;
    int32_t halfSize; // 16.16
    const ScarTexture* texture;
    const Dcb* object;
    int32_t building; // the object is a building (item kind 5)
};

struct ScarRing
{
    ScarDecal slots[SCAR_RING];
    int32_t cursor; // the slot the next mark takes
};
extern ScarRing ScarDecals;

// A clipped-decal vertex: the model's 40-byte layout with the first texture
// pair replaced by the mark's mapping (render axes, model space).
struct ScarVertex
{
    float pos[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(ScarVertex) == 40, "the model's vertex layout");

struct ScarNodeMesh
{
    ScarVertex* vertices; // "SCAR RVERTS"
    int32_t vertexCount, vertexCap;
    uint16_t* faces; // three indices a face; "SCAR RFACES"
    int32_t faceCount, faceCap;
};

struct ScarPatch
{
    ScarPatch* next; // older patch of the same object
    const ScarTexture* texture;
    FixedVec centre;
    int32_t halfSize;
    int32_t nodeCount;
    ScarNodeMesh nodes[SCAR_PATCH_NODES];
};

// The clipped decals of one static object, newest first, and the update
// count of its newest mark (a full heap evicts the object with the oldest).
struct ScarChain
{
    int32_t patchCount;
    ScarPatch* first;
    uint32_t stamp;
};

// The static tables.
const ScarTexture* scar_TextureRow(int32_t index); // null outside 0..26
const ScarKind* scar_FindKind(int32_t type); // null for a type not in the table
int32_t scar_HalfSize(int32_t type); // 1.0 for a type not in the table

void scar_InitMemory();
void scar_ClearMemory();
void scar_LoadTextures();
void scar_CreatePools();
void scar_ReleasePools();
void scar_BeginFrame();

// The mark of a bullet or projectile impact of type t on an object: glass
// "GLASS1".."GLASS4" broken if the point is on a pane, else (t not 2) a
// simple decal of type 1.
void scar_ImpactDecal(Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t);
// 1 when a slot was written.
int32_t scar_AddDecal(Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t, int32_t rotate);
// 1 when a clipped decal was added.
int32_t scar_ClipDecal(Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t);
// Frees every ring slot and clipped decal of the object; the ring slots
// freed.
int32_t scar_RemoveObjectDecals(const Dcb* object);
// The clipped decals of a static object (null when none).
const ScarChain* scar_ChainOf(const Dcb* object);
// Bytes of the clipped-decal heap in use; -1 without a heap.
int32_t scar_HeapUsed();

// The visible simple decals of the view, drawn by scar_DrawDecals.
void scar_CollectVisible(ViewFrustum* view);
int32_t scar_VisibleCount();
void scar_DrawDecals();
// Draws the object's clipped decals (frees them when it is dead or wrecked).
void scar_DrawObjectDecals(Dcb* object);
// Draw calls of clipped decals made so far.
int32_t scar_ClipDrawCount();

// Breaks the panes of a glass class on the object at the point: the number
// broken (a pane already broken still counts).
int32_t glass_BreakAt(
    const char* glassClass, Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t);
// Breaks the panes of a class on a building whose centres lie within the
// radius of the point (each pane once); the number broken.
int32_t glass_BreakInRadius(Dcb* object, const FixedVec* point, int32_t radius, const char* glassClass);

// Unit vector of a float vector and its length.
float fx_NormalizeVec3(const float in[3], float out[3]);
