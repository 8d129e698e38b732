// Debris, rotor downwash and the effects' device-loss hooks, as mission
// start, the world tick and teardown ask for them (the wakes are
// terrain/wake.h). Downwash is in least form until it is built: each call is
// written to the service log. The debris ring, its kinds and the periodic sounds at objects
// run here; drawing the pieces belongs to the model renderer, and a sound or
// effect is named, not yet a loaded handle.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;
struct EffectInstance;

// Device-loss hooks of the effects; the light table's device objects are
// released and its maps rebuilt through them.
void fx_ReleaseDeviceObjects();
void fx_RestoreDeviceObjects();
void fx_ResetDownwash();
// One tick of the debris pieces (each piece's move callback) and then of
// the periodic sounds.
void fx_TickDebris();
// One tick of the rotor downwash volumes.
void fx_TickDownwashVolumes();
// The debris pieces of the current view: the list, then the drawing; least
// form: logged.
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
typedef void (*DebrisMoveFn)(DebrisPiece* piece);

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
    const DebrisKind* kind;
    DebrisMoveFn move; // null = lies still
};
extern DebrisPiece DebrisPieces[DEBRIS_PIECES];

// Mission start: the ring, its position and the sound slots are emptied.
void fx_ResetDebris();
// The next piece of the ring, cleared, scale 1.0; the oldest is overwritten
// once all are in use, so this never fails.
DebrisPiece* fx_TakeDebrisPiece();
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
