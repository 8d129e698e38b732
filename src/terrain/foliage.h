// Terrain foliage: grass and small plants the terrain scatters itself near
// the camera. Up to four sets come from the definition's "foliage" blocks;
// each is one small 3DI model repeated up to 36 times over every 16 x 16-cell
// leaf of the quadtree near the camera whose cells carry the set's bit in the
// foliage mask map. Placement is a pure function of the leaf's key, so a leaf
// looks the same each time it comes into view. Placed leaves are baked into
// per-set vertex and index buffers, one slot a leaf, kept while the leaf
// stays in view, and drawn after the terrain tiles. Foliage has no collision
// and no game effect.
#pragma once
#include <cstdint>

#include "terrain/trnstate.h"

class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;
struct ModelHeader;
struct ModelSurface;
struct ModelVertexM;
struct RenderModel;
struct TerrainQuadNode;
struct TerrainView;

enum
{
    FOLIAGE_SETS = TERRAIN_FOLIAGE_DEFS,
    FOLIAGE_INSTANCES = 36, // a 6 x 6 grid over the leaf
    FOLIAGE_SLOTS = 128,
    FOLIAGE_CELLS = 128, // leaves collected a view
    FOLIAGE_FVF = 0x152, // position, normal, diffuse, one texture set
    FOLIAGE_VERTEX_LIMIT = 65535, // 16-bit indices
    FOLIAGE_KEY_FLAT = (int32_t)0x80000000, // a leaf of a sector without terrain
};
// Collection stops here (world units, doubled at foliage level 1); the draw
// fades from FOLIAGE_FADE on.
constexpr float FOLIAGE_NEAR = 48.0f;
constexpr float FOLIAGE_FADE = 28.0f;

// Render axes relative to the sector's corner: x along the rows, y up, z
// along the columns.
struct FoliageVertex
{
    float x, y, z;
    float normal[3];
    uint32_t colour; // ARGB
    float u, v;
};
static_assert(sizeof(FoliageVertex) == 36, "the foliage vertex is 36 bytes");

// The model of a set; model null: the set is inactive.
struct FoliageType
{
    ModelHeader* model;
    const ModelVertexM* vertices; // from the first batch's base vertex
    int32_t vertexCount;
    const uint16_t* indices; // the first primitive batch's, a triangle list
    int32_t indexCount;
    const ModelSurface* surface;
    const RenderModel* level; // level 0, which binds the surface
};

struct FoliageSlot
{
    int32_t key; // -1 empty
    uint32_t stamp; // fill counter when last requested
    uint8_t requested; // in the current fill
    int32_t firstIndex;
    int32_t indexCount;
    int32_t vertexCount;
    int32_t strip; // always 0: a triangle list
};

struct FoliageBufferSet
{
    int32_t set;
    IDirect3DVertexBuffer8* vertexBuffer; // null when not created
    IDirect3DIndexBuffer8* indexBuffer;
    uint32_t usage;
    uint32_t lockFlags;
    int32_t verticesPerSlot;
    int32_t indicesPerSlot;
    int32_t slotCount;
    FoliageSlot slots[FOLIAGE_SLOTS];
};

// One leaf of the view's list, in collection order.
struct FoliageCell
{
    int32_t key;
    int32_t depth;
    int32_t zero;
    int32_t rowOffset, columnOffset; // sector x 512
    float distance; // world units, doubled at foliage level 1 or far views
    const TerrainQuadNode* node;
};

struct FoliageDraw
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t baseVertex;
    int32_t vertexCount;
    int32_t firstIndex;
    int32_t indexCount;
    int32_t strip;
};

// The definitions' copy, the sets' models and buffers, the view's lists and
// the fill counter shared by the sets.
extern FoliageDef FoliageDefs[FOLIAGE_SETS];
extern FoliageType FoliageTypes[FOLIAGE_SETS];
extern FoliageBufferSet FoliageBuffers[FOLIAGE_SETS];
extern FoliageCell FoliageCells[FOLIAGE_CELLS];
extern int32_t FoliageCellCount;
extern int32_t FoliageKeys[FOLIAGE_CELLS];
extern int32_t FoliageKeyCount;
extern uint32_t FoliageFillCounter;

// Copies the four definitions (the terrain's load).
void foliage_SetDefinitions(const FoliageDef* defs);
// The sets (bit k = set k) whose model name is not empty and whose codes
// hold the code; 0 for code 0.
uint8_t foliage_MaskForCode(uint8_t code);
// Mission start: loads the four models (alpha-tested, left out of the
// checksums) and creates the buffers.
void foliage_Init();
// One set's buffers, its slots emptied: slots as many as keep 36 instances
// a slot below 65,535 vertices, at most 128. An inactive set gets none.
void foliage_CreateBuffers(FoliageBufferSet* record, int32_t set);
// Every buffer released and the four set records cleared (device loss,
// mission teardown): every slot is forgotten.
void foliage_ReleaseBuffers();
// The device is back: foliage_CreateBuffers for sets 0-3, so leaves are
// placed again when next seen.
void foliage_RecreateBuffers();

// The view's lists emptied (with the terrain's other selection lists).
void foliage_ClearCells();
// The near leaves under a drawn node at sector offsets (sx, sz) (units;
// flat: a sector without terrain) appended to the lists.
void foliage_CollectCells(const TerrainQuadNode* node, int32_t sx, int32_t sz, int32_t flat);
// The fill of set `set` when it has a model and a vertex buffer.
void foliage_Request(int32_t set, const int32_t* keys, int32_t count);
// Makes the leaves resident, evicting the longest unrequested slots; the
// number of leaves placed now.
int32_t foliage_Fill(FoliageBufferSet* record, const int32_t* keys, int32_t count);
// One leaf's instances written; the counts through the outs.
void foliage_Place(const FoliageBufferSet* record, int32_t key, FoliageVertex* vertices, uint16_t* indices,
    int32_t* indexCount, int32_t* vertexCount, int32_t* strip);
// 0 and the leaf's draw record (the set's surface bound for pass 0), or -1
// when the set is inactive or out of range or the leaf not resident.
int32_t foliage_Lookup(int32_t set, int32_t key, FoliageDraw* out);
// The foliage step of the terrain's draw: every collected leaf of every
// set, lit by an ambient light of the terrain's colour, faded from 28 units.
void foliage_Draw(const TerrainView* view);
// The alpha a leaf is drawn at for its (doubled) distance.
float foliage_Alpha(float distance);
