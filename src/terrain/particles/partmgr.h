// The particle manager: the one record that owns the particle system's
// registrations, definitions, live effects, texture records and pages, the
// memory the particles live in and the light colours that tint them.
// Definitions are read once per program run; effects, pages and device
// buffers belong to a mission.
#pragma once
#include <cstdint>

#include "terrain/particles/partdef.h"
#include "terrain/particles/tgaimage.h"

struct PartManager;
struct ParticleEmitter;

typedef ParticleEmitter* (*EmitterFactory)(PartManager* manager, ParticleDef* def, void* extra);
typedef int (*EmitterAccept)(uint32_t flags, uint32_t moves, void* extra);

struct EmitterClass
{
    EmitterFactory factory;
    EmitterAccept accept; // null: every definition inside the masks
    uint32_t flagMask;
    uint32_t moveMask;
    void* extra;
    int32_t kind; // 0 built-in, 1 first emitter class, 2 second (TOPALIGN)
};

enum
{
    PART_POOL_BYTES = 2097152, // "particle pool": every emitter's particle array
    PART_QUAD_CAPACITY = 10000,
    // Views kept for the updates' visibility test: a frame draws up to three
    // (the water's mirrored scene, a night-vision picture and the main view).
    PART_VIEWS_KEPT = 4,
};

// A view particles are drawn for: the planes left, right, bottom, top, near
// and far as a, b, c, d (render axes; a point p is inside when
// a px + b py + c pz + d >= 0), each normal of unit length. A plane of no
// normal (a projection that was never set) culls nothing.
struct PartFrustum
{
    float plane[6][4];
};

struct PartManager
{
    IntrusiveList classes; // EmitterClass, registration order
    IntrusiveList effectDefs, particleDefs, tableDefs;
    IntrusiveList liveEffects; // EffectInstance, spawn order
    IntrusiveList pages, textures;
    float camera[16]; // inverse view: right, up, look, position rows
    char textureFolder[268];
    uint32_t lightOutdoor, lightIndoor, lightPlain;
    float wind[3]; // weather wind x 62, render axes
    float density;
    uint32_t loaded;
    int32_t poolUsed; // bytes of "particle pool" in use
    // What the pools turned away: spawns whose particle did not fit its
    // emitter, and particle arrays the pool had no room for.
    int32_t droppedParticles;
    int32_t refusedArrays;
    // The last view's (a frame draws its main view last): quads, draw calls,
    // and runs of one emitter's particles (a merged list switches between
    // its emitters run by run).
    int32_t quadsDrawn, drawCalls, runsDrawn;
    // Quads of every view drawn since the manager was made (the water's
    // mirrored scene and the night-vision pictures too; wraps).
    uint32_t quadsEveryView;
    // The last views drawn, newest at (viewCount - 1) % PART_VIEWS_KEPT.
    PartFrustum views[PART_VIEWS_KEPT];
    int32_t viewCount;
};

extern PartManager* ParticleManager;

// Creates the manager (and registers the built-in class) when none exists.
PartManager* part_CreateManager();
// Deletes every live effect, definition, texture record and page, and the manager.
void part_Shutdown();
EmitterClass* part_RegisterClass(EmitterFactory factory, EmitterAccept accept, uint32_t flagMask, uint32_t moveMask,
    void* extra, int32_t kind);
// The class with the fewest mask bits that takes these flags and moves, the
// earlier registration on a tie; null when none does.
const EmitterClass* part_ChooseClass(uint32_t flags, uint32_t moves);
// Takes bytes of the particle pool (16-byte aligned, zeroed), or null when
// the pool has no room for them; part_PoolFree gives them back.
void* part_PoolAlloc(int32_t bytes);
void part_PoolFree(void* block, int32_t bytes);

// A texture record: one per texture file name and blend mode, placed on a
// page when pages are built.
struct PartTexture
{
    void* page; // null: not placed, its particles draw untextured
    float left, top, right, bottom, inset;
    char name[PART_FILE];
    int32_t blend;
    int32_t width, height;
    int32_t references;
};

// The record for a name and blend, made when new; its reference count + 1.
PartTexture* part_TakeTexture(const char* name, int32_t blend);
// Reference count - 1; at 0 the record leaves the list and is freed.
void part_ReleaseTexture(PartTexture* texture);
// Takes the texture records of every frame of every slot of a definition.
void part_LoadGraphicTextures(ParticleDef* def);

// Registers the two emitter classes (at the first load).
void part_RegisterEmitterClasses();

struct Dcb;
struct EffectInstance;
// Runs once, just before the effect is freed.
typedef void (*EffectEndFn)(EffectInstance* effect, void* argument);

// A live effect: one emitter per particle definition of its effect
// definition (children included, each after its parent).
struct EffectInstance
{
    int32_t serial; // running number of the spawn, from 1
    Dcb* owner;
    uint32_t cells[4]; // building cells over its start point; 0 none
    EffectDef* definition;
    PartManager* manager;
    IntrusiveList emitters; // ParticleEmitter
    int32_t visible;
    EffectEndFn destroyCallback;
    void* destroyArg;
};

// A live effect of a resolved definition at a point (render axes), aimed
// along dir; emitting 0 makes a manual effect (it emits only when asked).
// Null for a null or unresolved definition or when no memory.
EffectInstance* part_CreateEffect(EffectDef* def, const float* position, const float* direction, int32_t emitting);
// Advances every live effect by dt; an effect whose emitters have all
// finished is freed (its destroy callback first).
void part_UpdateEffects(float dt);
// Removes every live effect at once (destroy callbacks run).
void part_KillEffects();
// Removes an effect's emitters at once; the effect is freed by the next update.
void part_KillEffectEmitters(EffectInstance* effect);
// Every emitter that is not a child stops emitting.
void part_StopEffectEmitting(EffectInstance* effect);
// Moves every emitter to p (particles already out stay where they are).
void part_MoveEffect(EffectInstance* effect, const float* p);
// Aims the emitters whose definition has EMITVECTOR along d.
void part_AimEffect(EffectInstance* effect, const float* d);
void part_EffectAddEmitter(EffectInstance* effect, ParticleEmitter* emitter);
int part_EffectVisible(const EffectInstance* effect);
int part_EffectIndoors(const EffectInstance* effect);
// The view of a view-times-projection matrix (row-major, row vectors: a
// point's clip coordinates are [x y z 1] times it, depth 0 to w).
void part_FrustumFromMatrix(const float* viewProjection, PartFrustum* out);
// Whether a sphere (centre in render axes) reaches into the view: culled
// only when wholly outside one of its planes.
int part_SphereVisible(const PartFrustum* view, const float* centre, float radius);
// The sphere around a box: its centre and half its diagonal (0.01 for a
// point).
float part_BoundsSphere(const float* boundsMin, const float* boundsMax, float* centre);
// Keeps a view drawn for the updates' test below.
void part_KeepView(const PartFrustum* view);
// Whether a box of particles was seen by any of the last views drawn; every
// box while none has been drawn.
int part_BoundsVisible(const float* boundsMin, const float* boundsMax);
// Live particles of every effect.
int32_t part_LiveParticleCount();

// ---- texture pages ----

enum
{
    PART_PAGE_SIZE = 512,
};

struct GTexture;

// A 512 x 512 page of particle textures of one blend family.
struct PartPage
{
    int32_t blend;
    GTexture* texture; // null until made (or when the graphics layer refused it)
    struct GMaterial* material; // the texture with the blend's render states
    int32_t columns[PART_PAGE_SIZE]; // filled height of each pixel column
    uint32_t* pixels; // while it is being built
    int32_t number; // running page number from 1
};

// Places a w x h rectangle in the page: 1 with its top-left pixel, 0 when it
// does not fit (the column heights then stay as they were).
int part_PlaceInPage(PartPage* page, int32_t w, int32_t h, int32_t* x, int32_t* y);
// Packs every texture record into pages (reading each TGA from the texture
// folder, or by its bare name from the archive); a record whose file cannot be
// read, or that is larger than a page, stays unplaced. Frees earlier pages.
void part_BuildPages();
// Frees the pages and marks every texture record unplaced.
void part_FreePages();

// The particle tints from the environment's colours (each 0xRRGGBB; gain
// keeps its alpha byte): outdoor from sun and ambient, indoor from the
// ceiling and floor, plain from the gain colour.
void part_SetLightColours(uint32_t sun, uint32_t ambient, uint32_t ceiling, uint32_t floor, uint32_t gain);

// The effect interface's side of freeing an effect (its owner's word) and of
// shutting down (its stock table).
void part_EffectFreed(EffectInstance* effect);
void part_ForgetStockTable();
