// The pass-context stack, the sorted draw queue and the frame's draw
// counters. Special passes (shadow maps, visibility masks, reflections) push
// a context that the model drawing reads instead of taking options through
// every call; translucent batches are not drawn where the model is drawn but
// queued with their view depth and drawn far to near by whoever renders the
// view.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct GMaterial;
struct GTexture;
struct ModelSegment;
struct ModelBinding;
struct ModelSurface;
struct PrimitiveBatch;
struct RenderModel;

enum
{
    // The base record and room for 255 pushed ones above it.
    TEX_PASS_STACK = 256,
    TEX_QUEUE_MAX = 4096,
};

// Copied whole on every push. The base record comes from tex_ResetPassStack.
struct PassContext
{
    uint32_t excludeMask; // surfaces whose flags share a bit are not drawn (base 0x10000)
    uint32_t requireMask; // surfaces must carry all of these bits
    int32_t texFrames; // texture-frame selectors apply
    int32_t materialSelect; // each pass selects its own material
    GMaterial* materialOverride; // used when materialSelect is off; NULL none
    int32_t alphaTests; // the surfaces' own alpha tests apply
    int32_t texAnim;
    int32_t materialColours;
    GTexture* textureOverride; // NULL none
    int32_t forceTransform; // every segment through SetTransform WORLD and the fixed format
    int32_t altSet; // alternative surface set: second lists and shader skinning skipped
    int32_t drawNow; // second lists drawn in place instead of queued
    int32_t thirdSet; // third surface set: shader skinning skipped
    int32_t firstPassOnly;
    int32_t alphaRef; // alpha reference override, 0 none
};

struct SortedDrawEntry
{
    const ModelSegment* segment;
    Matrix4 matrix; // the segment's node matrix when it was queued
    const ModelBinding* binding;
    const PrimitiveBatch* batch;
    float key; // view depth; larger is farther
    const ModelSurface* surface; // after texture-frame selection
    float colour[4]; // animated colour and alpha, evaluated when queued
    float alpha;
};

struct TexDrawCounters
{
    uint32_t triangles;
    uint32_t vertices;
    uint32_t listCalls;
    uint32_t stripCalls;
};

extern TexDrawCounters TexCountersNow;
extern TexDrawCounters TexCountersLast; // the previous frame's

// The graphics layer's render-state reset: only the base record, with its
// start values.
void tex_ResetPassStack();
// The context the model drawing reads.
const PassContext* tex_CurrentPass();
// Records on the stack, the base included.
int32_t tex_PassDepth();

// Each pushes a copy of the current context with its changes; 0, or -1 when
// 255 pushes are outstanding. A refused push is still owed its pop: that pop
// leaves the stack alone, so the pushes below it keep their contexts.
// Exclude mask gains 0x20000, material colours off, alternative set on.
int32_t tex_PushPassAltSet();
int32_t tex_PushPassForceTransform();
// Second lists drawn at once, third set on, alpha reference 128, texture
// matrix 12 = matrix.
int32_t tex_PushPassTexMatrix(const Matrix4* matrix);
// Any copy with material colours off (the queue's own draw).
int32_t tex_PushPassNoColours();
// Never below the base.
void tex_PopPass();

// Queues a batch of the model being drawn. The surface goes through the
// texture-frame selection and its animated colour and alpha are evaluated
// now. 0, or -1 when the queue is full (the batch is dropped).
int32_t tex_QueueSurface(const RenderModel* model, const ModelSegment* segment, const Matrix4* matrix,
    const ModelBinding* binding, const PrimitiveBatch* batch, float key);
int32_t tex_QueueCount();
const SortedDrawEntry* tex_QueueEntry(int32_t index);
// The queue's order of drawing, far to near, equal keys in queue order:
// order[0..count) receives entry numbers; returns count.
int32_t tex_SortQueue(int32_t* order);
// Draws the queue far to near and empties it.
void tex_DrawSortedQueue();

// Once per frame: the counters become last frame's, the queue is emptied.
void tex_ResetDrawCounters();
void tex_SaveDrawCounters();
void tex_RestoreDrawCounters();
// Triangles, vertices and draw calls (lists and strips) of the frame so far.
void tex_GetDrawCounters(uint32_t out[3]);
// One draw of the model renderer.
void tex_CountDraw(int32_t strip, uint32_t triangles, uint32_t vertices);
