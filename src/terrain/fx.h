// Debris, rotor downwash, water wakes and the effects' device-loss hooks, as
// mission start, the world tick and teardown ask for them. Downwash and wakes
// are in least form until they are built: each call is written to the
// service log. The debris ring, its kinds and the periodic sounds at objects
// run here; debris.cpp throws and moves loose pieces and draws every piece.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;
struct EffectInstance;

// The mission's device-loss hooks (mission start installs them): every
// subsystem's device objects released before a reset, in order, and made
// again after it, the light table's among them.
void fx_ReleaseDeviceObjects();
void fx_RestoreDeviceObjects();
void fx_ResetDownwash();
void fx_ResetWakes();
void fx_CreateWakeTextures();
void fx_ReloadWakes();
void fx_FreeWakeTextures();
void fx_FreeWakes();
// One tick of the debris pieces (each piece's move callback) and then of
// the periodic sounds.
void fx_TickDebris();
// One tick of the rotor downwash volumes.
void fx_TickDownwashVolumes();
// The debris pieces of the current view (the view frustum built last): the
// list of those in sight, then their drawing at a level of detail by size.
void fx_CollectVisibleDebris();
void fx_DrawDebris();

// ---- flying debris ----
enum
{
    DEBRIS_PIECES = 128,
    DEBRIS_KINDS = 12,
    EFFECT_SLOTS = 128,
    DEBRIS_STAYS = 0x1, // DebrisKind.stays and DebrisPiece.flags: lies still at rest
};

// A kind of debris, by the name after "_" in an item's husk_sub_part_types.
struct DebrisKind
{
    char name[16];
    float speed; // scales the launch speed
    float spread; // scales the exploding object's own push added to a piece
    float spinMin, spinMax; // degrees a tick
    float chance; // 1.0 = always
    int32_t bounces;
    float bounceFactor; // vertical restitution
    const char* trail; // effect and sound names, null = none
    const char* bounceEffect;
    const char* bounceSound;
    const char* splashEffect;
    const char* splashSound;
    const char* restEffect;
    int32_t stays; // DEBRIS_STAYS
};

struct DebrisPiece;
struct DebrisDrawEntry;
typedef void (*DebrisMoveFn)(DebrisPiece* piece);
// Draws the piece of an entry at a level of its model.
typedef void (*DebrisDrawFn)(const DebrisDrawEntry* entry, int32_t level);

// One piece of the ring; free when model is null.
struct DebrisPiece
{
    ModelHeader* model;
    Orient place;
    FixedVec velocity; // per tick
    BinAngle spin[3]; // yaw, pitch, roll rates a tick
    uint8_t node; // the model node the piece shows
    int8_t bouncesLeft;
    int8_t bouncesTotal;
    uint8_t flags; // DEBRIS_STAYS
    uint32_t hiddenNodes; // bit n: node n is not drawn
    int32_t active;
    int32_t radius; // 16.16
    float scale;
    EffectInstance* trail;
    // Stock effect handles (0 = none) fx_SpawnDebris's move spawns: at rest,
    // in the air, every second tick along the way, at a bounce, on entering
    // the water.
    uint16_t restEffect, airEffect, trailEffect, impactA, impactB, splashEffect;
    const DebrisKind* kind;
    DebrisMoveFn move; // null = lies still
    DebrisDrawFn draw; // null = every node not in hiddenNodes
};
extern DebrisPiece DebrisPieces[DEBRIS_PIECES];

// One piece in sight: its projected size (16.16 pixels), the frustum test's
// result, its screen position (whole pixels) and view depth (16.16).
struct DebrisDrawEntry
{
    DebrisPiece* piece;
    int32_t size;
    int32_t clip;
    int16_t screenX, screenY;
    int32_t depth;
};
extern DebrisDrawEntry DebrisDrawList[DEBRIS_PIECES];
extern int32_t DebrisDrawCount;
// Pieces drawn by the last fx_DrawDebris (tests and the frame counters).
extern int32_t DebrisDrawn;

// Mission start: the ring, its position and the sound slots are emptied.
void fx_ResetDebris();
// The next piece of the ring, cleared, scale 1.0; the oldest is overwritten
// once all are in use, so this never fails.
DebrisPiece* fx_TakeDebrisPiece();
// A piece of the ring showing one node of the model, thrown from place with
// the velocity (16.16 a tick), spinning 1.5 to 3 degrees a tick about each
// axis; it falls, leaves a scorch mark where it lands and is gone (see the
// effect handles above for what it spawns on the way). Never null.
DebrisPiece* fx_SpawnDebris(ModelHeader* model, uint8_t node, const FixedVec* velocity, const Orient* place);
// The move of fx_SpawnDebris's pieces, one tick.
void fx_MoveSpawnedDebris(DebrisPiece* piece);
// Row of a kind name (letter case ignored); 0 (the hull row) when unknown.
int32_t fx_FindDebrisKind(const char* name);
// The row of a kind number; row 0 for a number outside the table.
const DebrisKind* fx_DebrisKindAt(int32_t kind);
// A random angle rate between a and b degrees a tick: the larger of a and
// (rand() mod 100) percent of b, as a BinAngle.
BinAngle fx_RandomDebrisSpeed(float a, float b);

// ---- periodic sounds at objects ----
struct EffectSlot
{
    int32_t minimum, maximum; // seconds
    int32_t countdown; // ticks
    Dcb* object; // null = free
    const char* sound;
};
extern EffectSlot EffectSlots[EFFECT_SLOTS];
// Plays the sound at the object every minimum to maximum seconds, the first
// time within a second. The maximum used (0 or less counts as 1), or
// EFFECT_SLOTS when every slot is taken.
int32_t fx_AddEffectSlot(int32_t minimum, int32_t maximum, const char* sound, Dcb* object);
void fx_RemoveObjectEffectSlots(Dcb* object);
// Only the object's slots that play that sound (names compared without case).
void fx_RemoveObjectEffectSlot(Dcb* object, const char* sound);

// World position of the n-th (from 0) node of the model named name (case
// ignored), through the object's transform (rebuilt first unless the
// object keeps it, flag 0x80000). 1 found, 0 none.
int fx_FindObjectPart(Dcb* object, const ModelHeader* model, const char* name, FixedVec* out, int32_t n);

// The rotor downwash at a point: the push (16.16, 0 = none) and, when there
// is one, its unit direction (16.16, world axes). Least form until downwash
// volumes are kept: no push anywhere.
int32_t fx_DownwashAt(const FixedVec* at, FixedVec* direction);
