// Ammunition definitions: every projectile, blast and melee strike is an
// AmmoDef read from "ammo.def" at mission start, with a per-surface table of
// impact effects. The first definition of the file is the default: its
// effect rows are the default effects table and the fields it sets fill the
// gaps of the others; every unknown name or index falls back to it.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ScarHit;
struct WsndTrigger;

enum
{
    AMMO_MAX_DEFS = 256,
    AMMO_NAME = 32, // at most 31 characters
    AMMO_KINDS = 24, // surface kinds 0..23
    AMMO_KIND_OBJ = 4,
    AMMO_KIND_DIRT = 5,
    AMMO_KZ_TYPES = 8,
    AMMO_NAMED_KZ = 10,
};

enum SurfaceKind
{
    SURF_NULL = 0,
    SURF_MOVE = 1,
    SURF_PLAYER = 2,
    SURF_ZIP = 3,
    SURF_OBJ = 4,
    SURF_DIRT = 5,
    SURF_FLESH = 23,
};

// ImpactRequest flags; the whole word is also the alarm kind.
enum : uint32_t
{
    IMPACT_SOUND = 0x80000000u,
    IMPACT_VISUAL = 0x40000000u,
};

struct AmmoEffect
{
    int32_t kind; // SurfaceKind
    uint16_t particle; // EffectHandle
    const WsndTrigger* sound;
    uint16_t alarmSize; // whole units
};

struct AmmoDef
{
    uint32_t flag;
    int32_t velocity; // whole units per second
    int32_t max_age; // frames
    int32_t arm_age;
    int32_t frndlyTrcrID; // item indexes of the tracer objects
    int32_t foeTrcrID;
    int32_t error; // 16.16
    int32_t drag;
    int32_t bullet_mass;
    int32_t bullet_radius;
    int32_t impact_damage;
    int32_t impact_AI_damage;
    int32_t MF_LightSet;
    int32_t MF_Light;
    uint16_t kztype;
    uint16_t kz_damage;
    uint16_t kz_AI_damage;
    int32_t spread_count;
    int32_t kz_minradius; // 16.16
    int32_t kz_maxradius;
    uint32_t kz_pieslice; // BinAngle, half the slice
    const WsndTrigger* ai_launch;
    uint16_t ai_launcheffect;
    uint16_t secondary_effect;
    const WsndTrigger* kz_sound;
    int32_t turnrate_maxpit; // BinAngle per frame
    int32_t turnrate_maxyaw;
    int32_t boresight_maxang;
    int32_t climb_angle;
    int32_t climb_time; // frames
    uint16_t heat_det_range; // whole units
    uint16_t radar_det_range;
    AmmoEffect* effects;
    uint16_t effectCount;
    int32_t moveParticle;
    uint16_t scorch_id;
    uint16_t scar_type;
    int32_t light_moveRadius; // 16.16
    uint32_t light_moveColour; // 0xRRGGBB
    uint32_t light_impactColour;
    int32_t light_impactRadius;
    int32_t light_impactTime; // frames
    int32_t zipRange; // 16.16, at most 50.0
    char name[AMMO_NAME];
    uint8_t secondary_anim;
    uint8_t kz_physics;
    uint8_t tracerRate;
    uint8_t recoil;
};

struct ImpactRequest
{
    Dcb* decalTarget;
    Dcb* owner;
    int32_t x, y, z; // 16.16
    uint32_t flags; // IMPACT_*
    Dcb* soundSource;
    const ScarHit* hit; // the model node and face struck on the decal target; null: none
};

// Flag names and bits ("ignoredmg" 0x1 ...).
struct AmmoFlagName
{
    const char* name;
    uint32_t bit;
};
extern const AmmoFlagName AmmoFlagNames[26];
extern const char* const AmmoSurfaceNames[AMMO_KINDS];
extern const char* const AmmoKillZoneNames[AMMO_KZ_TYPES];
extern const char* const AmmoNamedKillZones[AMMO_NAMED_KZ];

// The loaded table; NULL before the first load and after ammo_FreeDefs.
extern AmmoDef* AmmoDefs;
extern int32_t AmmoDefCount;
// The named kill-zone definitions in the order of AmmoNamedKillZones.
extern AmmoDef* AmmoKillZones[AMMO_NAMED_KZ];

// Mission start: reads the file (both passes) through the keyed definition
// reader. The reader's result (0 after a complete read).
int ammo_LoadDefs(const char* fileName, uint32_t key);
// After the weapons: looks the named kill zones up.
void ammo_FindKillZones();
void ammo_FreeDefs();
// The definition, or the default definition for an index out of range.
AmmoDef* ammo_GetDef(int32_t index);
// Index of the first definition of that name, 0 when none.
int32_t ammo_FindIndex(const char* name);
// The "dirt" row's sound, else the default table's; null out of range.
const WsndTrigger* ammo_GetDirtSound(int32_t index);
void ammo_PreloadSounds();
// The default effects table, indexed by surface kind.
const AmmoEffect* ammo_DefaultEffects();
void ammo_PlayImpactEffect(AmmoDef* def, int32_t kind, const ImpactRequest* request);
// Launches an AmmoDef without a weapon (AI vehicles, scripts, devices).
void wpn_LaunchAmmo(const Orient* launch, Dcb* shooter, int32_t index);

// Services not built yet, installed by their owners: enabling an item type
// (the tracer objects' models) and the object position.
extern void (*AmmoEnableItemType)(int32_t itemIndex);
extern void (*AmmoObjectPosition)(const Dcb* object, FixedVec* out);
