// The models' shared vertex and index buffers. While a model is read, its
// draw paths and memory pools are planned from the capabilities; once the
// mission's models are loaded they are sorted into twelve lists (six vertex
// layouts x two pools) and packed, list by list, into buffers of at most
// 32766 vertices that many models share. Each model's ModelBinding (in its
// ModelResource) says where its vertices and indices went; a batch is drawn
// with the binding's base vertex and base index added to its own.
//
// Skinned models the processor skins are drawn from two dynamic pools
// instead: 44-byte vertices of format 0x252 and 16-bit indices.
//
// Everything here is released before a device reset and at mission end and
// built again afterwards (gpm_CreateBuffers, gpm_OnDeviceRestore).
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "render/models/gpm.h"

class VertexPool;
class IndexPool;

// Memory pools of a model's two binding halves (ModelResource primaryPool,
// secondaryPool).
enum : int32_t
{
    GPM_POOL_NONE = 0,
    GPM_POOL_SYSTEM = 1, // software vertex processing, system memory
    GPM_POOL_VIDEO = 2, // hardware, default pool
    GPM_POOL_COUNT = 2,
};

// The six layouts of the shared buffers, in the order each pool's lists are
// built.
enum GpmVertexKind : int32_t
{
    GPM_VK_SEGMENTED1, // 'M', one texture set: 32 bytes, format 0x112
    GPM_VK_SEGMENTED2, // 'M' with a second layer: 40 bytes, format 0x212
    GPM_VK_SEG_TANGENT, // 'M' with tangents on T&L hardware: 64 bytes
    GPM_VK_SKINNED, // 'P': 56 bytes, Skinned fixed-function declaration
    GPM_VK_SKIN_TANGENT, // 'P' with tangents on T&L hardware: 80 bytes
    GPM_VK_SKINNED_OLD, // 'S': 44 bytes, format 0x216
    GPM_VK_COUNT,
};

enum : int32_t
{
    GPM_VB_MAX_VERTICES = GPM_MAX_VERTICES, // 16-bit indices plus a base vertex reach them all
    GPM_VB_MAX_PAIRS = 64,
    GPM_DRAW_POOL_STRIDE = 44,
    GPM_DRAW_POOL_MIN_VERTICES = 200,
};

enum : DWORD
{
    GPM_FVF_SEGMENTED1 = 0x112,
    GPM_FVF_SEGMENTED2 = 0x212,
    GPM_FVF_SKINNED_OLD = 0x216,
    GPM_FVF_DRAW_POOL = 0x252, // position, normal, diffuse, two texture sets
};

// One created pair of the buffer table.
struct GpmVertexBufferEntry
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t vertexBytes;
};

// ---- planning while a model is read --------------------------------------------------------

// Sets every segment's draws-on-primary and draws-on-secondary bytes, the
// model's usesSecondaryPath and its two pools from the capabilities.
void gpm_PlanModelPaths(ModelResource* res, const ModelCaps* caps);
// The layout the model's vertices take in the shared buffers (a vertex
// stream counts only with hardware T&L); -1 for an unknown kind byte.
int32_t gpm_VertexKindOf(const ModelResource* res, const ModelCaps* caps);
// Bytes of one vertex of a layout; 0 out of range.
int32_t gpm_VertexKindStride(int32_t kind);
// The name the trace lines give a layout ("Segmented1" ... "Skinned Old").
const char* gpm_VertexKindName(int32_t kind);
// What SetVertexShader takes to draw a layout with the fixed-function
// pipeline: the format word, or the declaration handle (0 while the
// declarations are not created).
uintptr_t gpm_VertexKindHandle(int32_t kind);

// ---- building --------------------------------------------------------------------------------

// Puts every model whose buffersBuilt is clear into the lists and traces
// the twelve list lengths.
void gpm_PlanVertexBuffers();
// Empties the lists into shared buffers: the video lists first, then the
// system ones; traces every pair made and the total size.
void gpm_BuildVertexBuffers();
// Releases every pair (last first), empties the table and the lists and
// releases the draw pools.
void gpm_ReleaseVertexBuffers();
// Forgets the table without releasing anything (the pairs went at the last
// mission end or device loss).
void gpm_ForgetVertexBuffers();
// Models waiting in a list; 0 out of range.
int32_t gpm_ModelListLength(int32_t kind, int32_t pool);

// Copies the model's drawn indices in numbering order into dest (room for
// cap indices): for each LOD the first group of the skin block or of each
// segment, first list then second, then the loose batches. The number
// copied; it stops at cap.
int32_t gpm_GatherIndices(const ModelResource* res, uint16_t* dest, int32_t cap);
// Fills the binding half (or halves) whose pool is `pool`, then the handle
// and the model's vertex-array pointer.
void gpm_SetBinding(ModelResource* res, IDirect3DVertexBuffer8* vb, int32_t baseVertex, IDirect3DIndexBuffer8* ib,
                    int32_t baseIndex, int32_t stride, uintptr_t handle, int32_t pool);

// The created pairs, in the order made.
int32_t gpm_VertexBufferCount();
const GpmVertexBufferEntry* gpm_VertexBufferAt(int32_t index);

// ---- draw pools of processor-skinned models -------------------------------------------------

// Vertex capacity the larger of 200 and the largest skinned batch span read
// so far; index capacity the largest skinned batch index count. 0 on
// success, -1 when either pool cannot be made.
int gpm_CreateDrawPools();
void gpm_ReleaseDrawPools();
// NULL while not created.
VertexPool* gpm_DrawVertexPool();
IndexPool* gpm_DrawIndexPool();
