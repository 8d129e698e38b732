// Impacts and kill zones: every area effect of a tick (blasts, knife strokes,
// medic kits, claymores, exploding wrecks) is one RoundImpact on a short list;
// once a tick, right after the rounds, kz_ProcessImpacts applies them to the
// people, the moving objects and the static objects around them and empties
// the list. What an impact does comes from its ammunition's kill-zone type.
#pragma once
#include <cstdint>

#include "core/math.h"

struct AmmoDef;
struct Dcb;
struct ModelHeader;

enum
{
    ROUND_IMPACTS = 30, // one tick's list; the 31st is dropped
};

// Kill-zone types, the ammunition's "kztype".
enum : uint32_t
{
    KZ_NULL = 0,
    KZ_KNIFE = 1,
    KZ_STANDARD = 2,
    KZ_MEDIC = 3,
    KZ_RADIUSBLAST = 4,
    KZ_C4 = 5,
    KZ_BULLETS = 6,
    KZ_SLASH = 7,
};

// Ammunition flags that leave a pool out of the kill zone.
enum : uint32_t
{
    AMMO_NO_OITEMS = 0x1000000,
    AMMO_NO_MITEMS = 0x2000000,
    AMMO_NO_DITEMS = 0x4000000,
};

struct RoundImpact
{
    int32_t x, y, z; // 16.16 centre
    BinAngle yaw, pitch, roll; // yaw is the middle of a pie slice
    uint32_t kind; // low 16 bits of the ammunition's kztype
    AmmoDef* ammo;
    Dcb* owner; // who caused it: the shooter or the exploding object
    Dcb* other; // what the round struck or came from
    int16_t weaponStat; // copied into every victim
    float radius; // units; 0 = the ammunition's kz_maxradius
};
extern RoundImpact RoundImpacts[ROUND_IMPACTS];
extern int32_t RoundImpactCount;

// The adders: nothing when the list is full. An impact without ammunition
// would do nothing but take a place from a real one, so it is refused.
//
// At a point, no orientation, no other object.
void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* owner, int32_t weaponStat, float radius);
// At the launch point plus an offset (16.16), with its orientation; the
// ammunition's own radius.
void round_AddImpactAt(AmmoDef* ammo, const Orient* launch, Dcb* owner, Dcb* other, int32_t weaponStat,
    int32_t dx, int32_t dy, int32_t dz);
// One impact of radius 5.0, no owner, at every point of the model with that
// name (case ignored), through the object's transform.
void round_ImpactAtNamedPart(
    AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t weaponStat);

// Once a tick after the rounds: applies every listed impact in order, then
// empties the list.
void kz_ProcessImpacts();

// The per-victim callbacks (victim, impact, distance D and radius R, 16.16).
void kz_KnifeHit(Dcb* victim, const RoundImpact* impact, int32_t distance, int32_t radius);
void kz_MedicHeal(Dcb* victim, const RoundImpact* impact, int32_t distance, int32_t radius);
void kz_BlastHit(Dcb* victim, const RoundImpact* impact, int32_t distance, int32_t radius);

// The damage a kill zone of this ammunition does for this owner:
// "kz_AI_damage" for a person that is not a player's body, else "kz_damage";
// 0 on a network client.
int32_t kz_DamageFor(const AmmoDef* ammo, const Dcb* owner);
