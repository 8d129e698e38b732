// Object shadows. An image shadow is the item type's fixed shadow picture
// laid flat under the object and turned with its heading; a rendered shadow
// (people) is the model's silhouette drawn from the light into a small
// render target every few frames and projected along the light. The light is
// the sun or the strongest dynamic light that reaches the caster. The terrain
// takes both through ground patches (small vertex grids that follow the
// ground under each shadow, one shared vertex buffer); buildings and objects
// take rendered shadows by being drawn again per shadow (the receiver calls).
// Everything runs only while the shadow-quality setting is above 0.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;
struct GMaterial;
struct GTarget;
struct GTexture;
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;

enum
{
    SHADOW_RECORDS = 256,
    SHADOW_HANDLE_BIT = 0x8000,
    SHADOW_PATCHES = 48,
    SHADOW_TARGETS = 12,
    SHADOW_RECEIVERS = 48,
    SHADOW_GRID_MAX = 20,
    SHADOW_PATCH_VERTICES = (SHADOW_GRID_MAX + 1) * (SHADOW_GRID_MAX + 1), // 441
    SHADOW_VERTEX_BYTES = 40, // position, normal, two coordinate pairs
    SHADOW_FVF = 0x212,
    SHADOW_VB_BYTES = SHADOW_PATCHES * SHADOW_PATCH_VERTICES * SHADOW_VERTEX_BYTES, // 846720
    SHADOW_INDICES = 17220, // 6 n^2 for n = 1..20
    SHADOW_IB_BYTES = SHADOW_INDICES * 2, // 34440
    SHADOW_SLOT_TARGET = 8, // texture slots the receivers' surfaces sample
    SHADOW_SLOT_ZTEX = 9,
    SHADOW_POLYGON_BUDGET = 10000,
};

struct ShadowRecord
{
    int32_t kind; // 0 image, 1 rendered
    int32_t hasTarget;
    int32_t targetIndex; // 0..11, -1 none
    int32_t targetChanged;
    Dcb* object; // null: a freed record
    int32_t patchHeld;
    int32_t x, y, z; // caster, 16.16 world
    int32_t gridSize; // cells a side: 8 rendered, 2..20 image
    int32_t gridPoints;
    int32_t patchSlot;
    int32_t patchBase; // slot x 441
    int32_t groundX, groundY; // 16.16
    int32_t cellX, cellY; // the patch corner built last; -1 forces a rebuild
    float X, Y, Z; // caster in render axes (X = -y, Y = z, Z = x), units
    float halfSize; // of the silhouette projection, units
    float dirX, dirY, dirZ; // the way the light travels, render axes
    int32_t light; // dynamic-light handle, 0 = the sun
    int32_t indoorUnlit;
};

struct ShadowState
{
    int32_t count; // records 0..count-1 in use (freed ones have no object)
    float defaultDir[3];
    uint8_t slotTaken[SHADOW_PATCHES];
    int32_t detail; // 1..12: receivers take targets below it
    int32_t average; // polygons per receiver redraw
    int32_t frame;
    ShadowRecord* receivers[SHADOW_RECEIVERS];
    int32_t receiverCount;
    int32_t cursor;
    GTarget* targets[SHADOW_TARGETS];
    GTexture* targetSlot; // slot 8's record: the bound target's texture
    GTexture* ztex; // "shadowztex"
    GMaterial* patchMaterial;
    GMaterial* receiverMaterial;
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
};

extern ShadowRecord ShadowRecords[SHADOW_RECORDS];
extern ShadowState Shadows;
// Shadows are kept (the shadow-quality setting is above 0; gpm_SetShadows).
extern int32_t ShadowsOn;
// The size of each target: 256, 256, 128, 128, 64, 64, then 32.
extern const int32_t ShadowTargetSizes[SHADOW_TARGETS];

// Handle (index | 0x8000), 0 when all 256 records are taken. An object
// registered again keeps its record.
uint16_t shadow_Register(Dcb* object, int32_t kind);
// Frees the record the object's shadow handle names.
void shadow_Unregister(Dcb* object);
// Per tick: position, light and ground point.
void shadow_UpdateCaster(uint16_t handle, Dcb* object);

void shadow_Reset();
void shadow_InitTextures();
// The type's image material from its shadow picture, NULL when it cannot be
// loaded.
GMaterial* shadow_LoadImageMaterial(const char* name);
void shadow_InitBuffers();
void shadow_CreateBuffers();
void shadow_ReleaseBuffers();
void shadow_DeviceRestore();
void shadow_CreateTargets();
void shadow_DestroyTargets();

// Per frame before the scene: priorities, ground patches, silhouettes.
void shadow_RenderPass(int32_t enabled);
void shadow_Prioritise();
void shadow_RebuildPatch(ShadowRecord* record);
void shadow_RenderSilhouette(int32_t index, Dcb* object, ModelHeader* model);
// Every ground patch of the view; the terrain view draws it.
void shadow_DrawAll();
void shadow_DrawImagePatch(ShadowRecord* record);
void shadow_DrawRenderedPatch(ShadowRecord* record);
// First index of grid size n (1..20) in the shared index buffer.
int32_t shadow_GridStartIndex(int32_t n);
// The index buffer's contents.
void shadow_BuildIndices(uint16_t out[SHADOW_INDICES]);

// The receivers: 1 when a rendered shadow may fall on the box round
// position; the shadows are listed for the redraws.
int shadow_TouchesBox(const FixedVec* position, int32_t radius);
void shadow_BeginReceiver();
// 1 with the caster of the next listed shadow of the wanted light (dynamic
// set: dynamic lights, else the sun) and the device set for the redraw.
int shadow_NextOnReceiver(Dcb** caster, int32_t dynamic);
void shadow_EndReceiver();
// Start of each world render, with the last frame's receiver totals.
void shadow_AdjustDetail(int32_t polygons, int32_t draws);
// The object set-up's part: people get a rendered shadow, other objects whose
// type names a shadow image an image shadow (its material made once).
void shadow_SetupObject(Dcb* object);
