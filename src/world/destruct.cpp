/*
 * Carries an object from its death to its resting place or its removal from the world.
 * destruct_OnDeath finds the unit type's row in DeathBehaviours, runs its start function and then
 * attaches effects at the model's named parts; the start goes through destruct_Explode, which
 * throws debris and stores the row's tick as the object's move_fn. The tick then drifts, rolls,
 * sinks or drops the wreck until it clears move_fn or has the server remove the object. The stage
 * of sinking lives in fields of the object, reached through small accessors, and running effects
 * live in slots that empty themselves. Debris pieces move separately through destruct_PieceMove;
 * the last functions break single parts in a blast and throw bursts of fragments.
 */
#include "world/destruct.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/aiveffect.h"
#include "audio/sound.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/svclog.h"
#include "mp/server.h"
#include "render/lightsel.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/round.h"
#include "weapons/wsnd.h"
#include "world/alarm.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

// The row with unit type 0 ends the table and must stay last, because the search stops there
// without returning it. Unit type 5 is the one row that does not set DCB_HUSK.
const DeathBehaviourEntry DeathBehaviours[] = {
    { 5, DCB_NOT_ALIVE, destruct_TickUnit5, destruct_StartUnit5 },
    { 6, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickUnit6, destruct_StartUnit6 },
    { 7, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickUnit7, destruct_StartUnit7 },
    { 8, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickUnit8, destruct_StartUnit8 },
    { 1, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickWreck, destruct_StartWreck },
    { 2, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickWreck, destruct_StartWreck },
    { 10, DCB_NOT_ALIVE | DCB_HUSK, destruct_TickWreck, destruct_StartWreck },
    { 11, DCB_NOT_ALIVE | DCB_HUSK, nullptr, destruct_StartUnit11 },
    { 3, DCB_NOT_ALIVE | DCB_HUSK, aiveh_FallingWreckMove, destruct_StartWreck },
    { 0, DCB_NOT_ALIVE | DCB_HUSK, nullptr, destruct_Explode },
};

const DeathBehaviourEntry* destruct_FindBehaviour(int32_t unitType)
{
    // A linear search that ends at the type 0 row, so a type without a row, and type 0 itself,
    // gives nullptr and destruct_OnDeath uses its own fallback.
    for (const DeathBehaviourEntry* row = DeathBehaviours; row->unit_type != 0; row++)
        if (row->unit_type == unitType) return row;
    return nullptr;
}

// ---- small helpers ----

enum : int32_t
{
    // 1.0 in 16.16.
    UNIT = 65536,
    // Angles take the whole 32-bit range for one turn, so 0x10000000 is a sixteenth of a turn.
    // Read as int32_t, angles past a half turn are negative, which the pitch and roll tests rely
    // on.
    DEG22_5 = 0x10000000,
    DEG90 = 0x40000000,
    OIL_FIRE_PITCH = 0x7000000, // about 9.8 degrees
    // 496 ticks in eight seconds make 62 ticks a second, the divisor used for the roll rates
    // below.
    ALARM_DELAY = 496, // ticks: eight seconds
};

static ModelHeader* DeathModel(const Dcb* o)
{
    // Null only when both models are missing. Code that runs after a check of husk_model may
    // therefore use the result without testing it.
    return o->final_husk_model ? o->final_husk_model : o->husk_model;
}

static int32_t Water()
{
    return EnvSettings.waterHeight;
}

static int32_t TerrainUnder(const Dcb* o)
{
    return polytrn_HeightAtSmooth(o->place.x, o->place.y);
}

static uint32_t Now()
{
    return WorldTick.tickCount;
}

static int32_t& RollRate(Dcb* o)
{
    // A dead object's spin and class fields are reused as the state of its sinking. The signed
    // view matters: a negative rate or target means a roll the other way.
    return *(int32_t*)&o->spin[0];
}
static int32_t& PitchRate(Dcb* o)
{
    return *(int32_t*)&o->spin[1];
}
static int32_t& RollTarget(Dcb* o)
{
    // Zero means that no roll is under way; the ship ticks choose between heeling and the later
    // stages by it.
    return *(int32_t*)&o->spin[2];
}
static uint32_t& State(Dcb* o)
{
    // Holds the DEATH_STATE_ bits, which make each sound stage start once.
    return *(uint32_t*)&o->char_class;
}
static int32_t& DeathTick(Dcb* o)
{
    return o->class_words_a[1];
}

static void Sound(const char* name, const Dcb* o)
{
    snd_PlayAtPos(name, o->place.x, o->place.y, o->place.z);
}

static void SoundAt(const char* name, const FixedVec& at)
{
    snd_PlayAtPos(name, at.x, at.y, at.z);
}

static EffectInstance* Effect(const char* name, int32_t x, int32_t y, int32_t z, Dcb* owner)
{
    // A null or empty name spawns nothing and gives nullptr, so optional names from item
    // definitions and debris kinds can be passed unchecked.
    return name && name[0] ? part_SpawnEffectByName(name, x, y, z, owner, nullptr) : nullptr;
}

// An effect kept in a slot that empties itself when the effect ends.
static void EffectInSlot(EffectInstance** slot, const char* name, const FixedVec& at, Dcb* owner)
{
    EffectInstance* e = Effect(name, at.x, at.y, at.z, owner);
    *slot = e;
    // The callback keeps the slot's address, so the slot must stay at the same place for as long
    // as the effect runs.
    if (e) part_SetEffectCallback(e, destruct_EffectEnded, slot);
}

static void Stop(EffectInstance** slot)
{
    if (*slot) part_StopEffect(*slot);
    *slot = nullptr;
}

static void Loop(Dcb* o, const char* sound, int32_t minimum, int32_t maximum)
{
    fx_AddEffectSlot(minimum, maximum, sound, o);
}

static AmmoDef* KillZoneAmmo()
{
    // Searched by name on each call; nullptr when no loaded kill zone has that name.
    for (int i = 0; i < AMMO_NAMED_KZ; i++)
        if (strcmp(AmmoNamedKillZones[i], "kz_OrganicBlast") == 0) return AmmoKillZones[i];
    return nullptr;
}

// The host's kill-zone blast at the object; override 0 = the ammunition's radius.
static void Blast(Dcb* o, float override)
{
    // Machines that are not the host add no impact here.
    if (!LocalServer) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    round_AddImpact(KillZoneAmmo(), &at, o, 0, override);
}

static void Transform(Dcb* o)
{
    move_BuildTransform(o);
}

static void TransformUnlessKept(Dcb* o)
{
    // An object flagged DCB_STATIC keeps the transform it already has.
    if (!(o->flags & DCB_STATIC)) move_BuildTransform(o);
}

static int32_t Scale(int32_t v, int32_t num, int32_t den)
{
    // The product is taken in 64 bits so it can't overflow, and the division truncates toward
    // zero. With num below den each nonzero value therefore shrinks by at least 1: 100 x 995 /
    // 1000 gives 99, and 1 gives 0. Damped velocities thus reach exactly 0, which Drifting waits
    // for.
    return (int32_t)((int64_t)v * num / den);
}

// Position += velocity, the horizontal velocity damped by num/den.
static void Drift(Dcb* o, int32_t num, int32_t den)
{
    // The position moves by the velocity as it stood before damping. The vertical velocity is left
    // alone, since the sinking code builds it up tick by tick.
    o->place.x += o->velocity.x;
    o->place.y += o->velocity.y;
    o->place.z += o->velocity.z;
    o->velocity.x = Scale(o->velocity.x, num, den);
    o->velocity.y = Scale(o->velocity.y, num, den);
}

static bool Drifting(const Dcb* o)
{
    return o->velocity.x != 0 || o->velocity.y != 0;
}

// A point ahead of the object (negative: behind) along its heading, at its height.
static FixedVec Ahead(const Dcb* o, int32_t distance)
{
    FixedVec at;
    math_PointAhead(&at, &o->place, distance);
    // The height is put back because the heading may be pitched while callers want a level offset.
    at.z = o->place.z;
    return at;
}

// Whether a rolling angle has reached its target, moving the target's way.
static bool Reached(int32_t value, int32_t target)
{
    // The sign of the target gives the direction of the roll, so rate and target must have the
    // same sign. With target -50 degrees, -49 is not there yet and -51 is.
    return target >= 0 ? value >= target : value <= target;
}

// Roll by rate until the target is passed; then target and stage go and the
// loops stop. 1 when the target was passed.
static int RollToTarget(Dcb* o, int32_t rate)
{
    o->place.roll += (uint32_t)rate;
    if (!Reached((int32_t)o->place.roll, RollTarget(o))) return 0;
    // A zero target sends the next tick into the heeled branch. Dropping the stage bits and the
    // loops together lets HeeledLoops start its own set afresh.
    RollTarget(o) = 0;
    State(o) &= ~(DEATH_STATE_HEELING | DEATH_STATE_HEELED);
    fx_RemoveObjectEffectSlots(o);
    return 1;
}

// Deep water: the roll goes on at 3/4 of its rate short of a half turn while
// the bow rises, and the pitch rate grows: the ship upends.
static void Upend(Dcb* o, const char* heel)
{
    // The upending ends at a quarter turn; from there on neither roll nor pitch changes.
    if ((int32_t)o->place.pitch >= DEG90) return;
    // Added in 64 bits so that a step past the half turn is seen and dropped. In 32 bits it would
    // wrap to the opposite sign and the ship would appear to roll back.
    const int64_t roll = (int64_t)(int32_t)o->place.roll + (int64_t)RollRate(o) * 3 / 4;
    if (roll > INT32_MIN && roll < INT32_MAX) o->place.roll = (uint32_t)(int32_t)roll;
    // A bit separate from DEATH_STATE_HEEL_SOUND, so the heel sound can play a second time when
    // the bow starts to rise.
    if (heel && !(State(o) & DEATH_STATE_HEEL_SOUND2)) {
        State(o) |= DEATH_STATE_HEEL_SOUND2;
        Sound(heel, o);
    }
    o->place.pitch += (uint32_t)PitchRate(o);
    // The rate grows by the same amount each tick, so the pitch grows with the square of time.
    // From a rate of 0 it takes about 724 ticks, some 12 seconds, to reach 22.5 degrees.
    PitchRate(o) += 0x400;
}

// "Dead" parts under the water leave a bubbling effect at the surface
// above them, one per part.
static void BubblesOverSunkParts(Dcb* o, const char* effect)
{
    const ModelHeader* m = DeathModel(o);
    for (int32_t k = 0; k < 4; k++) {
        FixedVec at;
        // A missing part or one still above the surface is passed over, not taken as the end,
        // because the parts go under one after another.
        if (!fx_FindObjectPart(o, m, "Dead", &at, k) || at.z >= Water()) continue;
        EffectInstance** bubbles = &o->death_fx[DEATH_FX_WATER][k];
        at.z = Water();
        // Existing bubbles follow the part. New ones wait until the part's "Dead" effect is gone,
        // which destruct_UpdateDeadParts sees to when the part sinks, so it has to run earlier in
        // the tick.
        if (*bubbles)
            part_SetEffectPosition(*bubbles, &at);
        else if (!o->death_fx[DEATH_FX_DEAD][k])
            EffectInSlot(bubbles, effect, at, o);
    }
}

// The top of the model went under the water in this tick.
static bool TopWentUnder(const Dcb* o)
{
    const ModelHeader* m = DeathModel(o);
    const int64_t r = m ? m->radius : 0;
    // True for the one tick that crosses the surface, which needs prev_place to hold the position
    // from before this tick's move; Begin stores it. The sums are 64-bit so that a large radius
    // can't overflow.
    return (int64_t)o->prev_place.z + r >= Water() && (int64_t)o->place.z + r < Water();
}

// Removes the object's mounted weapons (the moving objects that share its
// group), then forgets the group.
static void RemoveGroupWeapons(Dcb* o)
{
    // Group 0 means no group. Without this test, every ungrouped weapon store would match.
    if (!o->group) return;
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* w = &MItems[i];
        if (w == o || w->type_index == 0 || w->group != o->group || !w->def) continue;
        if (w->def->attrib & ITEMA_WEAPON_STORE) dcb_Remove(w);
    }
    // With the group gone, the second call from destruct_Explode returns at once.
    o->group = 0;
}

// ---- the start ----

void destruct_OnDeath(Dcb* o, int32_t argument)
{
    if (!o) return;
    RemoveGroupWeapons(o);
    o->prev_place = o->place;
    // A client learns of the death from the host's message; its behaviours
    // still time their alarms from the death.
    if (DeathTick(o) == 0) DeathTick(o) = (int32_t)Now();
    if (o->def) {
        const DeathBehaviourEntry* row = destruct_FindBehaviour(o->def->unit_type);
        if (row) {
            // The start must run before the row's flags are set: destruct_Explode returns early on
            // an object that already has DCB_HUSK, and would then throw no debris and install no
            // tick.
            row->start(o, row->tick, argument);
            o->flags |= row->flags;
        } else {
            // Types without a row explode with no tick, so the wreck stays where it is.
            destruct_Explode(o, nullptr, argument);
            o->flags &= ~DCB_STATIC;
            o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        }
    }
    // Comes after the start and clears the death_fx slots, so a start function must not keep
    // effects of its own in them.
    destruct_StartPartEffects(o, argument);
}

// Up to four effects at the parts of that name; with atObject, one at the
// object when the model has none.
static void EffectsAtParts(Dcb* o, const ModelHeader* m, const char* part, const char* effect, int group, bool atObject)
{
    int32_t found = 0;
    for (int32_t k = 0; k < 4; k++) {
        FixedVec at;
        // Stops at the first missing number, so parts must be numbered without gaps from 0: with
        // 0, 1 and 3 present, part 3 gets no effect.
        if (!fx_FindObjectPart(o, m, part, &at, k)) break;
        EffectInSlot(&o->death_fx[group][k], effect, at, o);
        found++;
    }
    // The fallback takes slot 0, where destruct_UpdateDeadParts looks for part 0.
    if (found == 0 && atObject) EffectInSlot(&o->death_fx[group][0], effect, FixedVec { o->place.x, o->place.y, o->place.z }, o);
}

void destruct_StartPartEffects(Dcb* o, int32_t argument)
{
    if (!o) return;
    const ModelHeader* m = DeathModel(o);
    const ItemDef* def = o->def;
    const bool quiet = argument & DESTRUCT_QUIET;
    if (!quiet && def && def->sounddeath[0]) Sound(def->sounddeath, o);
    // Done even for a quiet death or an object without a model, so the ticks always find valid or
    // empty slots.
    memset(o->death_fx, 0, sizeof o->death_fx);
    if (quiet || !m || !def) return;
    if (def->particledeath[0]) {
        // The object's running effect gives way to the death effect; without a death effect it
        // goes on.
        if (o->effect) part_StopEffect(o->effect);
        o->effect = nullptr;
        EffectsAtParts(o, m, "Dead", def->particledeath, DEATH_FX_DEAD, true);
        round_ImpactAtNamedPart(KillZoneAmmo(), o, m, "KZ", 0);
    }
    // Fire and other effects make no sense without their part, so these have no fallback at the
    // object.
    if (def->particlefire[0]) EffectsAtParts(o, m, "Fire", def->particlefire, DEATH_FX_FIRE, false);
    if (def->particleother[0]) EffectsAtParts(o, m, "Other", def->particleother, DEATH_FX_OTHER, false);
}

// Drawn nodes of a model: the segments of its finest level.
static int32_t NodeCount(const ModelHeader* m)
{
    // Any missing level or segment list counts as 0 nodes, which keeps the loops over nodes from
    // running.
    return m && m->lods[0] && m->lods[0]->segments ? m->lods[0]->segmentCount : 0;
}

static FixedVec NodePivot(const ModelHeader* m, int32_t n)
{
    // Does no checks of its own: n must be below NodeCount of the same model.
    const float* p = m->lods[0]->segments[n].pivot;
    return FixedVec { (int32_t)(p[0] * 65536.0f), (int32_t)(p[1] * 65536.0f), (int32_t)(p[2] * 65536.0f) };
}

static float Random01()
{
    // From 0 up to 65535/65536, so 1 is never reached.
    return (float)(math_Random2() & 0xFFFF) / 65536.0f;
}

static void Normalise2(float& x, float& y)
{
    const float d = std::sqrt(x * x + y * y);
    // A zero vector stays zero instead of being divided by 0.
    if (d > 0) {
        x /= d;
        y /= d;
    }
}

// One debris piece thrown from node n of the husk model.
static void ThrowNode(Dcb* o, ModelHeader* husk, int32_t n, const float drift[2], const float aiDir[3], int32_t argument)
{
    // Nodes past the end of the type list share its last entry.
    const int32_t kindNumber = o->def->husk_sub_part_types[n < DESTRUCT_SUB_PART_TYPES ? n : DESTRUCT_SUB_PART_TYPES - 1];
    const DebrisKind* kind = fx_DebrisKindAt(kindNumber);
    // With a chance of 0.25 a draw above 16384 throws nothing, so about three nodes in four give
    // no piece. The caller hides the node on the wreck all the same. A chance of 1 or more uses up
    // no random number.
    if (kind->chance < 1.0f && (float)(math_Random2() & 0xFFFF) > kind->chance * 65536.0f) return;
    DebrisPiece* p = fx_TakeDebrisPiece();
    p->model = husk;
    p->node = (uint8_t)n;
    p->place = o->place;
    p->scale = o->def->debris_scale != 0.0f ? o->def->debris_scale : 1.0f;
    p->move = destruct_PieceMove;
    p->kind = kind;
    p->radius = husk->radius;
    p->active = 1;
    // A random direction within half a unit each way, shifted by the object's motion. The result
    // is normalised, so the motion changes where the piece flies and not how fast.
    float hx = Random01() - 0.5f + drift[0];
    float hy = Random01() - 0.5f + drift[1];
    Normalise2(hx, hy);
    float dx = hx + aiDir[0] * kind->spread, dy = hy + aiDir[1] * kind->spread;
    Normalise2(dx, dy);
    const float up = Random01();
    p->velocity.x = (int32_t)(dx * kind->speed * 65536.0f);
    p->velocity.y = (int32_t)(dy * kind->speed * 65536.0f);
    // The climb is drawn apart from the heading, from 0 to just under 1.25 times the kind's speed.
    p->velocity.z = (int32_t)(kind->speed * 1.25f * up * 65536.0f);
    p->spin[0] = fx_RandomDebrisSpeed(kind->spinMin, kind->spinMax);
    p->spin[1] = fx_RandomDebrisSpeed(kind->spinMin, kind->spinMax);
    const int32_t most = kind->bounces > 0 ? kind->bounces : 1;
    // With 16 bounces the draw gives 1 to 16, and the next line raises a 1 to 2, an eighth of the
    // most. The cap of 127 is what int8_t can hold.
    int32_t bounces = math_LibRand() % most + 1;
    if (bounces < most / 8) bounces = most / 8;
    p->bouncesLeft = p->bouncesTotal = (int8_t)(bounces < 127 ? bounces : 127);
    // Hides every node but n, so the piece draws just its own part of the shared husk model.
    p->hiddenNodes = ~(1u << n);
    const FixedVec pivot = NodePivot(husk, n);
    FixedVec offset;
    // The pivot is in model space. Turning it by the object's transform starts the piece where the
    // part sat, so the transform has to be up to date before debris is thrown.
    math_RotateVector(&o->transform, &pivot, &offset);
    p->place.x += offset.x;
    p->place.y += offset.y;
    p->place.z += offset.z;
    if (!(argument & DESTRUCT_QUIET) && kind->trail) {
        const FixedVec at = { p->place.x, p->place.y, p->place.z };
        // The trail has no owner, so it isn't tied to the object that died.
        EffectInSlot(&p->trail, kind->trail, at, nullptr);
    }
    const FixedVec at = { p->place.x, p->place.y, p->place.z };
    // Each thrown piece adds an impact of its own, with a radius override of 1.0.
    round_AddImpact(KillZoneAmmo(), &at, o, 0, 1.0f);
}

void destruct_Explode(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    if (!o) return;
    o->prev_place = o->place;
    RemoveGroupWeapons(o);
    TransformUnlessKept(o);
    ModelHeader* husk = o->husk_model;
    // Without a husk model, or for an object that is already a husk, neither debris nor tick
    // follows; the group weapons are gone and the transform is built by then.
    if (!husk || (o->flags & DCB_HUSK)) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    const int32_t light = light_Add(&at, husk->radius * 2, 0xFFC080, 2, 31);
    if (light) light_SetFlags(light, 0x200, 0);
    if (LocalServer) {
        // The item definition's radius wins; 0 there means the husk model's radius, turned from
        // 16.16 into whole units.
        const float kz = o->def && o->def->kz != 0.0f ? o->def->kz : (float)husk->radius / 65536.0f;
        round_AddImpact(KillZoneAmmo(), &at, o, 0, kz);
    }
    // The AI record keeps no impact direction yet: pieces fly without it.
    const float aiDir[3] = { 0, 0, 0 };
    float drift[2] = { 0, 0 };
    const float vx = (float)o->velocity.x / 65536.0f, vy = (float)o->velocity.y / 65536.0f;
    const float s = std::sqrt(vx * vx + vy * vy);
    // A nearly still object adds no drift, which also avoids dividing by 0. Otherwise the drift is
    // twice the velocity: at 0.25 units a tick along x it is 0.5, so hx in ThrowNode runs from 0
    // to just under 1 and no piece flies backward.
    if (s > 1.0f / 1024) {
        drift[0] = vx / s * 2 * s;
        drift[1] = vy / s * 2 * s;
    }
    // Starts from the parts broken off in life, so they don't reappear on the wreck.
    uint32_t hidden = o->broken_parts;
    if (o->def) {
        // Only nodes 1..31 have a bit in the hidden-node mask.
        const int32_t nodes = NodeCount(husk);
        // Node 0 is not thrown or hidden and remains as the body of the wreck.
        for (int32_t n = 1; n < nodes && n < DESTRUCT_NODE_LIMIT; n++) {
            ThrowNode(o, husk, n, drift, aiDir, argument);
            hidden |= 1u << n;
        }
    }
    o->move_word = 0;
    // A null tick leaves the object without a move.
    o->move_fn = tick;
    o->bounce_count = 1;
    o->broken_parts = hidden;
    // Decorations start falling at about 0.25 units a tick. Others are kicked upward by 4096 to
    // 8191, about 0.06 to 0.12 units a tick, on top of the speed they had.
    if (o->def && o->def->kind == ITEM_DECORATION)
        o->velocity.z = -16182;
    else
        o->velocity.z += (math_Random2() & 0xFFFF) / 16 + 4096;
}

// ---- start functions ----

// Roll rate and roll target of a boat: both negated on odd ticks, so the
// heel goes either way.
static void HeelEitherWay(Dcb* o, float rateMin, float rateMax, float targetMin, float targetMax)
{
    // The division by 62 turns a rate per second into a rate per tick. The target is an angle and
    // isn't divided.
    int32_t rate = (int32_t)(fx_RandomDebrisSpeed(rateMin, rateMax) / 62);
    int32_t target = (int32_t)fx_RandomDebrisSpeed(targetMin, targetMax);
    if (Now() & 1) {
        rate = -rate;
        target = -target;
    }
    RollRate(o) = rate;
    RollTarget(o) = target;
}

// The boats' start: they differ only in their explosion's sound.
static void StartBoat(Dcb* o, DcbMoveFn tick, int32_t argument, const char* sound)
{
    destruct_Explode(o, tick, argument);
    Blast(o, 0);
    Sound(sound, o);
    // Cancels the upward kick from destruct_Explode, so it has to come after it; a boat should not
    // leave the water.
    o->velocity.z = 0;
    HeelEitherWay(o, 8, 12, 25, 75);
}

void destruct_StartUnit5(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    // Repeated in each start function, so that an object without a husk gets no blast, sound or
    // effects either.
    if (!o || !o->husk_model) return;
    StartBoat(o, tick, argument, "EXPLO_SHIP_TINY");
    // A quarter of a unit above the surface, whatever the boat's own height.
    Effect("Effect_FireballOnly", o->place.x, o->place.y, Water() + UNIT / 4, o);
}

void destruct_StartUnit6(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    if (!o || !o->husk_model) return;
    StartBoat(o, tick, argument, "EXPLO_SHIP_SM");
}

void destruct_StartUnit7(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    if (!o || !o->husk_model) return;
    destruct_Explode(o, tick, argument);
    Transform(o);
    const int32_t x = o->place.x, y = o->place.y, w = Water();
    Effect("Effect_Boatexp_Oilm", x, y, w, o);
    Effect("Effect_Boatexp_Bubm", x, y, w, o);
    Effect("Effect_Boatexp_Shockm", x, y, w, o);
    Effect("Effect_GiantExp", x, y, w, o);
    const int32_t quarter = DeathModel(o)->radius / 4;
    for (int32_t d : { quarter, -quarter }) {
        const FixedVec at = Ahead(o, d);
        Effect("Effect_Boatexp_Bubm", at.x, at.y, w, o);
    }
    Sound("EXPLO_VEHCL_LG", o);
    // Rate and target are both negative, so this type always heels the same way. At 2 a second
    // toward 50 the roll takes 25 seconds.
    RollRate(o) = -(int32_t)(fx_RandomDebrisSpeed(1.5f, 2.5f) / 62);
    RollTarget(o) = -(int32_t)fx_RandomDebrisSpeed(35, 65);
    o->velocity.z = 0;
}

void destruct_StartUnit8(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    if (!o || !o->husk_model) return;
    destruct_Explode(o, tick, argument);
    Blast(o, 10.0f);
    Transform(o);
    const int32_t w = Water();
    Effect("Effect_Boatexp_Shockm", o->place.x, o->place.y, o->place.z, o);
    Effect("Effect_GiantExp", o->place.x, o->place.y, o->place.z, o);
    const int32_t half = DeathModel(o)->radius / 2;
    // Half the model's radius forward and back along the heading.
    const FixedVec bow = Ahead(o, half), stern = Ahead(o, -half);
    Effect("Effect_Boatexp_Oilm", bow.x, bow.y, w, o);
    Effect("Effect_GiantExp", bow.x, bow.y, o->place.z + 12 * UNIT, o);
    Effect("Effect_Boatexp_Oilm", stern.x, stern.y, w, o);
    Effect("Effect_Boatexp_Shockm", stern.x, stern.y, stern.z, o);
    Effect("Effect_GiantExp", stern.x, stern.y, o->place.z + 8 * UNIT, o);
    Sound("EXPLO_VEHCL_LG", o);
    // An AI-driven parent vehicle would have its brain's move replaced; the
    // vehicle brains are not built, so the object's own move takes the tick.
    HeelEitherWay(o, 0.5f, 1, 35, 55);
}

void destruct_StartWreck(Dcb* o, DcbMoveFn tick, int32_t argument)
{
    if (!o || !o->husk_model) return;
    destruct_Explode(o, tick, argument);
    Blast(o, 0);
}

void destruct_StartUnit11(Dcb* o, DcbMoveFn, int32_t argument)
{
    if (!o || !o->husk_model) return;
    // No tick is installed: this type stays in place once it is destroyed.
    destruct_Explode(o, nullptr, argument);
    const ModelHeader* m = DeathModel(o);
    if (LocalServer) round_ImpactAtNamedPart(KillZoneAmmo(), o, m, "KZ", 0);
    Transform(o);
    FixedVec at;
    // Runs until a part number is missing. These effects are kept in no slot, so the limit of four
    // doesn't apply.
    for (int32_t k = 0; fx_FindObjectPart(o, m, "DEAD", &at, k); k++)
        Effect("Effect_ShockWaterBrdg", at.x, at.y, Water(), o);
}

// ---- per-tick behaviours ----

void destruct_UpdateDeadParts(Dcb* o)
{
    if (!o) return;
    const ModelHeader* m = DeathModel(o);
    if (!m) return;
    const int32_t water = Water();
    static const struct
    {
        const char* part;
        int group;
    } follow[2] = { { "Dead", DEATH_FX_DEAD }, { "Other", DEATH_FX_OTHER } };
    for (const auto& f : follow)
        for (int32_t k = 0; k < 4; k++) {
            EffectInstance** slot = &o->death_fx[f.group][k];
            FixedVec at;
            // An empty slot stays empty here: once a part's effect has ended or gone under water,
            // it isn't started again.
            if (!*slot || !fx_FindObjectPart(o, m, f.part, &at, k)) continue;
            if (at.z < water)
                Stop(slot);
            else
                part_SetEffectPosition(*slot, &at);
        }
    for (int32_t k = 0; k < 4; k++) {
        EffectInstance** fire = &o->death_fx[DEATH_FX_FIRE][k];
        FixedVec at;
        if (!fx_FindObjectPart(o, m, "Fire", &at, k)) continue;
        const bool above = at.z >= water;
        // 16 chances in 65536 for each tick and part, so a burning part blows up about once in 66
        // seconds.
        if (above && (math_Random2() & 0xFFFF) < 16) {
            Effect("Effect_BoatExpSec", at.x, at.y, at.z, o);
            Sound("EXPLO_SHIP_SM", o);
        }
        if (*fire && above) {
            part_SetEffectPosition(*fire, &at);
        } else if (*fire) {
            // Stopping empties the slot, so the steam rises once, as the part goes under.
            Stop(fire);
            Effect("Effect_Boat01Steam", at.x, at.y, at.z, o);
        } else if (above && o->def && o->def->particlefire[0]) {
            // Unlike the two groups above, a fire is lit again when its slot is empty and its part
            // is above water.
            EffectInSlot(fire, o->def->particlefire, at, o);
        }
    }
}

void destruct_FinalStop(Dcb* o)
{
    if (!o) return;
    if (o->def && o->def->particlefinale[0])
        Effect(o->def->particlefinale, o->place.x, o->place.y, o->place.z, o);
    fx_RemoveObjectEffectSlots(o);
    // With both places equal, the object no longer counts as moving in this tick.
    o->prev_place = o->place;
    o->move_fn = nullptr;
    o->move_word = 0;
    // The "Dead" and "Other" effects are left to run on; the water and fire effects end with the
    // wreck's motion.
    for (int32_t k = 0; k < 4; k++) {
        Stop(&o->death_fx[DEATH_FX_WATER][k]);
        Stop(&o->death_fx[DEATH_FX_FIRE][k]);
    }
}

// Every behaviour's first step; no behaviour runs without a husk model.
static bool Begin(Dcb* o)
{
    // TopWentUnder compares against this place later in the same tick, so it must be stored before
    // Drift moves the object.
    o->prev_place = o->place;
    return o->husk_model != nullptr;
}

// More than `depth` of water between the surface and the terrain under the object.
static bool Deep(const Dcb* o, int32_t ground, int32_t depth)
{
    // With water at 12.0 and ground at 1.0, a depth of 10 counts as deep; with ground at 2.0 it
    // doesn't, as the test is strict.
    return (int64_t)Water() - ground > (int64_t)depth * UNIT;
}

// Sunk more than 25.0 below the terrain: the host takes it out of the world.
static bool RemovedWhenDeep(Dcb* o, int32_t ground)
{
    if ((int64_t)o->place.z >= (int64_t)ground - 25 * UNIT) return false;
    // Stops effects and loops first, while the object is still in the world.
    destruct_FinalStop(o);
    server_RemoveObject(o);
    return true;
}

// Settles on the bottom in shallow water.
static bool SettledOnBottom(Dcb* o, int32_t ground)
{
    if (o->place.z >= ground) return false;
    o->place.z = ground;
    destruct_FinalStop(o);
    return true;
}

void destruct_TickUnit5(Dcb* o)
{
    if (!Begin(o)) return;
    // Ground and depth are taken at the place before this tick's move.
    const int32_t ground = TerrainUnder(o);
    const bool deep = Deep(o, ground, 10);
    Drift(o, 97, 100);
    // Cuts off the last slow creep, since the boat doesn't begin to sink until both speeds are
    // exactly 0.
    if (std::abs(o->velocity.x) < 8) o->velocity.x = 0;
    if (std::abs(o->velocity.y) < 8) o->velocity.y = 0;
    TransformUnlessKept(o);
    destruct_UpdateDeadParts(o);
    if (Drifting(o)) return;
    // Takes effect in the next tick's Drift. The speed adds up, so the first unit of depth takes
    // about 115 ticks and ten units about 362.
    o->velocity.z -= 10;
    BubblesOverSunkParts(o, "Effect_Type5Bubs");
    if (deep)
        RemovedWhenDeep(o, ground);
    else
        SettledOnBottom(o, ground);
}

// The sound loops of a sinking ship's stages; the small and the large ship
// have a set each.
struct ShipSounds
{
    const char* waterflow;
    const char* creak;
    const char* gurgle;
    const char* crush;
    const char* watersuck;
    const char* heel;
    const char* gone;
};
static const ShipSounds SmallShipSounds
    = { "SHSM_WATERFLOW", "SHSM_CREAK", "SHSM_GURGLE", "SHSM_CRUSH", "SHSM_WATERSUCK", "SHSM_HEEL", "SHSM_GONE" };
static const ShipSounds LargeShipSounds
    = { "SHIP_WATERFLOW", "SHIP_CREAK", "SHIP_GURGLE", "SHIP_CRUSH", "SHIP_WATERSUCK", "SHIP_HEEL", "SHIP_GONE" };

// Whether a stage's loops start now: once per stage, and never once the
// ship has gone under.
static bool StageStarts(Dcb* o, uint32_t stage)
{
    uint32_t& state = State(o);
    // DEATH_STATE_GONE blocks every stage, so no loop starts after GoneUnder has ended them.
    if (state & (stage | DEATH_STATE_GONE)) return false;
    state |= stage;
    return true;
}

static void HeelingLoops(Dcb* o, const ShipSounds& s)
{
    // Has no guard of its own: the caller must ask StageStarts first, or loops would be added on
    // each tick.
    Loop(o, s.waterflow, 2, 3);
    Loop(o, s.creak, 5, 8);
    Loop(o, s.gurgle, 3, 6);
}

static void HeeledLoops(Dcb* o, const ShipSounds& s)
{
    if (!StageStarts(o, DEATH_STATE_HEELED)) return;
    Loop(o, s.waterflow, 2, 3);
    Loop(o, s.gurgle, 2, 4);
    Loop(o, s.crush, 3, 6);
    Loop(o, s.creak, 3, 6);
}

// Beyond 22.5 degrees of pitch the crushing and the sucking water take over.
static void UpendedLoops(Dcb* o, const ShipSounds& s)
{
    if (!StageStarts(o, DEATH_STATE_UPENDED)) return;
    // Removed under the names they were added with, then the crushing starts again with a shorter
    // range, 2 to 4 in place of 3 to 6.
    fx_RemoveObjectEffectSlot(o, s.crush);
    fx_RemoveObjectEffectSlot(o, s.creak);
    Loop(o, s.crush, 2, 4);
    Loop(o, s.watersuck, 2, 4);
}

// The top went under in this tick: the last sound, and the loops end.
static void GoneUnder(Dcb* o, const ShipSounds& s)
{
    if (!TopWentUnder(o) || (State(o) & DEATH_STATE_GONE)) return;
    Sound(s.gone, o);
    // The stage bits go, but the two heel bits are kept so those sounds don't play again. Losing
    // the alarm bit does no harm, as Alarms also checks DEATH_STATE_GONE.
    State(o) = DEATH_STATE_GONE | (State(o) & (DEATH_STATE_HEEL_SOUND | DEATH_STATE_HEEL_SOUND2));
    fx_RemoveObjectEffectSlots(o);
}

static void HeelSoundOnce(Dcb* o, const ShipSounds& s)
{
    if (State(o) & DEATH_STATE_HEEL_SOUND) return;
    State(o) |= DEATH_STATE_HEEL_SOUND;
    Sound(s.heel, o);
}

void destruct_TickUnit6(Dcb* o)
{
    if (!Begin(o)) return;
    const ShipSounds& s = SmallShipSounds;
    const int32_t ground = TerrainUnder(o);
    const bool deep = Deep(o, ground, 10);
    Drift(o, 995, 1000);
    Transform(o);
    destruct_UpdateDeadParts(o);
    // All heeling and sinking waits until the ship has lost its way; until then it just drifts and
    // burns.
    if (Drifting(o)) return;
    // In shallow water the ship sinks from the start. In deep water it stays afloat until its
    // pitch passes 22.5 degrees.
    bool sinking = !deep;
    if (RollTarget(o) != 0) {
        if (StageStarts(o, DEATH_STATE_HEELING)) HeelingLoops(o, s);
        // Ends the heeling stage by clearing the target, so the heeled branch begins with the next
        // tick.
        RollToTarget(o, RollRate(o));
    } else {
        HeeledLoops(o, s);
        if (deep) {
            Upend(o, s.heel);
            if ((int32_t)o->place.pitch > DEG22_5) {
                UpendedLoops(o, s);
                sinking = true;
            }
        }
    }
    if (sinking) o->velocity.z -= 10;
    BubblesOverSunkParts(o, "Effect_Type6Bubs");
    GoneUnder(o, s);
    if (deep) {
        HeelSoundOnce(o, s);
        RemovedWhenDeep(o, ground);
    } else {
        SettledOnBottom(o, ground);
    }
}

// Fires along the hull of a large ship (nodes 1 to 8 of its model): nodes 1
// to 3, and those marked in the hull-fire mask, smoke above the water and
// now and then blow up; under the water the smoke stops.
static void HullFires(Dcb* o, float secondaryOverride, bool flameSounds)
{
    const ModelHeader* m = DeathModel(o);
    const int32_t nodes = NodeCount(m);
    const int32_t water = Water();
    bool under = false;
    // hull_smoke has one slot for each of nodes 1 to 8, hence n - 1. Smaller models stop at their
    // own node count.
    for (int32_t n = 1; n <= 8 && n < nodes; n++) {
        EffectInstance** smoke = &o->hull_smoke[n - 1];
        const FixedVec pivot = NodePivot(m, n);
        FixedVec at;
        // Uses the object's transform, so the tick has to rebuild it after moving and before
        // calling this.
        math_TransformPoint(&o->transform, &pivot, &at);
        if (at.z < water) {
            under = true;
            if (*smoke) {
                if (flameSounds) SoundAt("FLAME_OFF", at);
                Stop(smoke);
            }
            continue;
        }
        // For each node and tick 1 chance in 20000, about once in five and a half minutes at 62
        // ticks a second.
        if (n <= 3 && math_Random2() % 20000 == 0) {
            SoundAt("EXPLO_VEHCL_LG", at);
            Effect("Effect_FireballOnly", at.x, at.y, at.z, o);
            if (LocalServer) round_AddImpact(KillZoneAmmo(), &at, o, 0, secondaryOverride);
        }
        // The mask's bits for hull nodes start after the model's node count: with 12 nodes, node 5
        // is bit 17. Bits of 32 and above don't exist and must not be shifted.
        const int32_t bit = n + nodes;
        const bool burning = n <= 3 || (bit < 32 && (o->hull_fire_mask & (1u << bit)));
        if (!burning) continue;
        // The smoke is started anew every 64 ticks and just moved along in between. Stop does
        // nothing on an empty slot.
        if ((Now() & 63) == 0) {
            // The renewed smoke takes over from the old one.
            if (!*smoke && flameSounds) SoundAt("FLAME_ON", at);
            Stop(smoke);
            EffectInSlot(smoke, "Effect_ShipSmoke", at, o);
        } else if (*smoke) {
            part_SetEffectPosition(*smoke, &at);
        }
    }
    if (flameSounds && under && !o->oil_fire && (int32_t)o->place.pitch > OIL_FIRE_PITCH && (Now() & 1)) {
        // Set before the draw, so there is one try for each ship: three times in four the oil
        // burns, otherwise it never does.
        o->oil_fire = 1;
        if ((math_Random2() & 3) != 0) {
            Effect("Effect_BoatExp_OilFire", o->place.x, o->place.y, water, o);
            Sound("FLAME_ON", o);
        }
    }
}

static void Alarms(Dcb* o)
{
    // The difference is taken in 64 bits, so a death tick ahead of the local clock gives a
    // negative number and the alarms wait, where unsigned arithmetic would start them at once.
    if ((State(o) & (DEATH_STATE_ALARMS | DEATH_STATE_GONE))
        || (int64_t)Now() - (uint32_t)DeathTick(o) < ALARM_DELAY)
        return;
    State(o) |= DEATH_STATE_ALARMS;
    Loop(o, "SHIP_GNRLALARM", 4, 4);
    Loop(o, "SHIP_FIREALARM", 1, 1);
}

static void SurfaceEffect(Dcb* o, const char* effect)
{
    Effect(effect, o->place.x, o->place.y, Water(), o);
}

void destruct_TickUnit7(Dcb* o)
{
    if (!Begin(o)) return;
    const ShipSounds& s = LargeShipSounds;
    const int32_t ground = TerrainUnder(o);
    const bool deep = Deep(o, ground, 20);
    Alarms(o);
    Drift(o, 995, 1000);
    Transform(o);
    HullFires(o, 5.0f, true);
    if (Drifting(o)) return;
    // Once heeled over, or more than 1.0 below the surface, the ship falls silent. The alarm bit
    // stays set, so Alarms doesn't bring the loops back.
    if (RollTarget(o) == 0 || (int64_t)o->place.z < (int64_t)Water() - UNIT) {
        fx_RemoveObjectEffectSlot(o, "SHIP_GNRLALARM");
        fx_RemoveObjectEffectSlot(o, "SHIP_FIREALARM");
        fx_RemoveObjectEffectSlot(o, "SHIP_HORN");
    }
    if (RollTarget(o) != 0) {
        if (StageStarts(o, DEATH_STATE_HEELING)) {
            Loop(o, "SHIP_HORN", 12, 18);
            HeelingLoops(o, s);
        }
        // Settles slowly while rolling, at a fifth of the gain used in the later stages.
        o->velocity.z -= 1;
        RollToTarget(o, RollRate(o));
    } else {
        HeeledLoops(o, s);
        if (!deep) {
            o->velocity.z -= 5;
        } else {
            HeelSoundOnce(o, s);
            Upend(o, s.heel);
            if ((int32_t)o->place.pitch > DEG22_5) {
                UpendedLoops(o, s);
                o->velocity.z -= 5;
                const uint32_t since = Now() - (uint32_t)DeathTick(o);
                // In the first second after death the mask is 7, an effect every 8 ticks; later it
                // is 31, one every 32 ticks.
                if ((Now() & (since < 62 ? 7 : 31)) == 0) SurfaceEffect(o, "Effect_Boatexp_Bub2m");
                if ((Now() & 7) == 0) SurfaceEffect(o, "Effect_Boatexp_Bubm");
            }
        }
    }
    GoneUnder(o, s);
    // The top of the model must pass below the ground before a ship in deep water is removed, so
    // it doesn't vanish in view.
    const int64_t top = (int64_t)o->place.z + DeathModel(o)->radius;
    if (!deep && o->place.z < ground) {
        SurfaceEffect(o, "Effect_Boatexp_Lastbubm");
        fx_RemoveObjectEffectSlots(o);
        // Ends the motion here without destruct_FinalStop: the last bubbles take the place of the
        // item definition's final effect.
        o->move_fn = nullptr;
        o->move_word = 0;
        o->place.z = ground;
    } else if (deep && top < ground) {
        SurfaceEffect(o, "Effect_Boatexp_Lastbubm");
        fx_RemoveObjectEffectSlots(o);
        server_RemoveObject(o);
    }
}

void destruct_TickUnit8(Dcb* o)
{
    if (!Begin(o)) return;
    Drift(o, 995, 1000);
    Alarms(o);
    TransformUnlessKept(o);
    HullFires(o, 3.0f, false);
    if (Drifting(o)) return;
    if ((Now() & 7) == 0) SurfaceEffect(o, "Effect_Boatexp_Bubm");
    if (RollTarget(o) != 0) {
        // Sets the bit directly because this type has just the horn and none of the other stage
        // loops.
        if (!(State(o) & DEATH_STATE_HEELING)) {
            State(o) |= DEATH_STATE_HEELING;
            Loop(o, "SHIP_HORN", 12, 18);
        }
        o->place.roll += (uint32_t)RollRate(o);
        // Clears the target alone; the loops go on until the closing steps of the next tick.
        if (Reached((int32_t)o->place.roll, RollTarget(o))) RollTarget(o) = 0;
        return;
    }
    SurfaceEffect(o, "Effect_Boatexp_Lastbubm");
    // This type never sinks or gets removed: when the roll is done its tick ends and the wreck
    // stays heeled over.
    o->move_fn = nullptr;
    o->move_word = 0;
    fx_RemoveObjectEffectSlots(o);
}

// How far the model reaches below its origin: the lowest point of its first
// collision part.
static int32_t Underside(const ModelHeader* m)
{
    // A model without collision parts reaches 0 below its origin.
    if (!m || !m->collision || !m->collision->parts || m->collision->partCount <= 0) return 0;
    const int32_t low = m->collision->parts[0].box[4];
    return low < 0 ? -low : low;
}

void destruct_TickWreck(Dcb* o)
{
    if (!Begin(o)) return;
    const int32_t water = Water();
    if (o->place.z < water) {
        // Under water the wreck falls at a steady 1/16 unit a tick, nearly 4 units a second, and
        // loses half its horizontal speed each tick.
        o->velocity.z = -4096;
        o->velocity.x /= 2;
        o->velocity.y /= 2;
    } else {
        // Gravity: 334/65536 a tick, gained 62 times a second, is about 19.6 units per second
        // squared.
        o->velocity.z -= 334;
    }
    // The probe starts one radius above the origin, so a surface the origin has just passed is
    // still below it.
    const FixedVec probe = { o->place.x, o->place.y, o->place.z + o->radius };
    Dcb* standsOn = nullptr;
    const int32_t ground = move_GroundHeight(&probe, o, &standsOn, 0) - Underside(DeathModel(o));
    const FixedVec next = { o->place.x + o->velocity.x, o->place.y + o->velocity.y, o->place.z + o->velocity.z };
    destruct_UpdateDeadParts(o);
    if (o->place.z >= water && next.z < water) {
        // Where the fall crosses the surface.
        const int64_t dz = (int64_t)o->place.z - next.z;
        // The share of this tick's step above the surface, in 16.16. Falling from 0.75 above to
        // 0.25 below gives 49152, three quarters, so the splash lies three quarters along the
        // horizontal step.
        const int64_t t = dz ? (((int64_t)o->place.z - water) << 16) / dz : 0;
        const FixedVec at = { o->place.x + (int32_t)((int64_t)o->velocity.x * t >> 16),
            o->place.y + (int32_t)((int64_t)o->velocity.y * t >> 16), water };
        Effect("Effect_MedSplash", at.x, at.y, at.z, o);
        SoundAt("IMP_DEBLRG_WATER", at);
    }
    if (next.z <= ground) {
        // Clears move_fn, so the landing sound, scorch and blast happen once.
        destruct_FinalStop(o);
        o->place.z = ground;
        // A scorch mark belongs to the terrain, so none is made when the wreck lands on another
        // object.
        if (!standsOn) polytrn_AddScorchByKind(o->place.x, o->place.y, 7);
        Sound("IMP_VCL_DROP", o);
        Blast(o, 0);
    } else {
        o->place = Orient { next.x, next.y, next.z, o->place.yaw, o->place.pitch, o->place.roll };
    }
    o->flags &= ~DCB_STATIC;
}

// ---- debris ----

void destruct_PieceMove(DebrisPiece* p)
{
    if (!p) return;
    // A piece without a kind uses the first debris kind, so kind is not tested again below.
    const DebrisKind* kind = p->kind ? p->kind : fx_DebrisKindAt(0);
    const int32_t water = Water();
    // Read before the move, so the crossing into the water is seen in one tick and splashes once.
    const bool wasAbove = p->place.z >= water;
    if (!wasAbove) {
        p->velocity.x /= 2;
        p->velocity.y /= 2;
        p->velocity.z = -4096;
    } else {
        p->velocity.z -= 334;
    }
    p->place.x += p->velocity.x;
    p->place.y += p->velocity.y;
    p->place.z += p->velocity.z;
    p->place.yaw += p->spin[0];
    p->place.pitch += p->spin[1];
    // 1/64 unit above the terrain, so a resting piece doesn't lie exactly in the surface.
    const int32_t ground = polytrn_HeightAtSmooth(p->place.x, p->place.y) + 0x400;
    FixedVec at = { p->place.x, p->place.y, p->place.z };
    if (p->place.z < water) {
        if (wasAbove) {
            Stop(&p->trail);
            Effect(kind->splashEffect, at.x, at.y, water, nullptr);
            if (kind->splashSound) snd_PlayAtPos(kind->splashSound, at.x, at.y, water);
        }
        if (p->place.z <= ground) {
            // The trail has to be stopped before the record is wiped, as the wipe loses the slot
            // that holds it.
            Stop(&p->trail);
            *p = DebrisPiece {};
        }
        return;
    }
    if (p->place.z <= ground) {
        // A piece with one bounce left bounces on this landing and comes to rest on the next.
        if (p->bouncesLeft <= 0) {
            Stop(&p->trail);
            polytrn_AddScorchByKind(at.x, at.y, 7);
            if (kind->bounceSound) SoundAt(kind->bounceSound, at);
            Effect(kind->restEffect, at.x, at.y, at.z, nullptr);
            if (kind->stays & DEBRIS_STAYS) {
                p->velocity = FixedVec {};
                p->spin[0] = p->spin[1] = p->spin[2] = 0;
                // A piece that stays keeps its place and its record but has no move any more;
                // others free theirs.
                p->move = nullptr;
            } else {
                *p = DebrisPiece {};
            }
            return;
        }
        p->bouncesLeft--;
        // Halved as a signed number, so a backward spin slows toward 0. An unsigned half would
        // turn it into a fast forward spin.
        p->spin[0] = (BinAngle)((int32_t)p->spin[0] / 2);
        p->spin[1] = (BinAngle)((int32_t)p->spin[1] / 2);
        p->velocity.x = Scale(p->velocity.x, 95, 100);
        p->velocity.y = Scale(p->velocity.y, 95, 100);
        // Falling at 0.5 with a factor of 0.4, the piece goes up again at 0.2.
        p->velocity.z = -(int32_t)((float)p->velocity.z * kind->bounceFactor);
        p->place.z = ground;
        at.z = ground;
        Effect(kind->bounceEffect, at.x, at.y, at.z, nullptr);
        const int64_t v2 = (int64_t)p->velocity.x * p->velocity.x + (int64_t)p->velocity.y * p->velocity.y
            + (int64_t)p->velocity.z * p->velocity.z;
        // The squares are 32.32 numbers, so after the shift the root is the speed times 256. The
        // limit of 80 is 0.3125 units a tick, about 19 a second; softer bounces make no sound.
        if (kind->bounceSound && std::sqrt((double)(v2 >> 16)) > 80) SoundAt(kind->bounceSound, at);
        return;
    }
    // Reached on ticks in free air; the landing and water branches return before it.
    if (p->trail) part_SetEffectPosition(p->trail, &at);
}

void destruct_EffectEnded(EffectInstance* effect, void* slot)
{
    EffectInstance** s = (EffectInstance**)slot;
    // The slot may hold a newer effect by now, as when the hull smoke is renewed. Comparing first
    // keeps the end of the old one from clearing it.
    if (s && *s == effect) *s = nullptr;
}

void destruct_HitPartEffect(Dcb* o, int32_t part, const FixedVec*, const FixedVec* point)
{
    // Parts 1..31 have a bit in broken_parts; a part already broken off
    // makes no sound, nor does a part number with no bit to test.
    if (!o || !point || part <= 0 || part > 31 || !o->def || !o->model) return;
    if (o->broken_parts >> part & 1) return;
    SoundAt(DESTRUCT_HIT_PART_SOUND, *point);
}

int32_t destruct_BreakPartsInBlast(Dcb* o, const FixedVec* centre, int32_t radius, Dcb* owner)
{
    const ModelHeader* m = o ? o->model : nullptr;
    if (!m || !m->nodes || !centre || !o->def || radius < 0) return 0;
    // Parts the item definition lets break, less those already gone, so a part is counted and
    // heard once.
    const uint32_t breakable = o->def->breakable_parts & ~o->broken_parts;
    int32_t broken = 0;
    for (int32_t n = 1; n < 32 && n < m->nodeCount; n++) {
        if (!(breakable >> n & 1)) continue;
        Orient at;
        model_NodeWorldPos(&at, nullptr, o, &m->nodes[n], m);
        const int64_t d[3]
            = { (int64_t)at.x - centre->x, (int64_t)at.y - centre->y, (int64_t)at.z - centre->z };
        // The test is a box, not a sphere: with radius 5.0 a part 4.0 away on all three axes
        // breaks, though it is 6.9 away.
        if (llabs(d[0]) > radius || llabs(d[1]) > radius || llabs(d[2]) > radius) continue;
        // The direction the blow came from, a unit vector (16.16); none when
        // the blast sat on the part itself.
        FixedVec dir = { 0, 0, 0 };
        const double len = std::sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
        if (len > 0)
            dir = { (int32_t)(d[0] / len * 65536.0), (int32_t)(d[1] / len * 65536.0),
                (int32_t)(d[2] / len * 65536.0) };
        const FixedVec point = { at.x, at.y, at.z };
        // Must come before the broken_parts bit is set below, since the function stays silent for
        // a part already broken.
        destruct_HitPartEffect(o, n, &dir, &point);
        world_AddAlarmZone(&point, DESTRUCT_PART_ALARM_SIZE, 0, 0, owner, ALARM_ZONE_LIFETIME);
        o->broken_parts |= 1u << n;
        o->part_mask |= 1u << n;
        broken++;
    }
    return broken;
}

// ---- debris bursts ----

// The ammunition index an object keeps for its blasts (0 without one).
static int32_t BurstAmmo(const Dcb* o)
{
    return o ? o->class_words_b[3] : 0;
}

// What both bursts start with: the effect, the ammunition's dirt sound with
// its distance delay, and the alarm the AI hears.
static void BurstStart(Dcb* o, const FixedVec& at, const char* effect)
{
    part_SpawnEffectByHandle(o, nullptr, &at, part_GetStockHandle(effect));
    wsnd_PlayAtObjectDelayed(ammo_GetDirtSound(BurstAmmo(o)), &at, o);
    world_RaiseAlarm(at.x, at.y, at.z, DESTRUCT_BLAST_ALARM, 0, ALARM_ZONE_FLAG, 0, o);
}

// count fragments from the point, each drawing yaw, pitch and speed from
// generator C in that order.
static void Fragments(Dcb* o, const FixedVec& at, int32_t count, int32_t pitchScale, int32_t speedScale)
{
    for (int32_t i = 0; i < count; i++) {
        Orient from = { at.x, at.y, at.z, 0, 0, 0 };
        // A 16-bit draw moved to the top half covers the full turn.
        from.yaw = (BinAngle)((uint32_t)math_Random3() << 16);
        // The scale sets the spread for a 16-bit draw: 65536 gives the full turn, 32768 a half
        // turn and 16384 a quarter turn up from level.
        from.pitch = (BinAngle)((uint32_t)math_Random3() * (uint32_t)pitchScale);
        // Setting bit 256 keeps a fragment from starting at rest: a draw of 0 with scale 20 still
        // gives 5120, about 0.08.
        const int32_t speed = (math_Random3() | 256) * speedScale;
        round_SpawnFragment(&from, o, speed);
    }
}

void destruct_BlastDebris(Dcb* o, const FixedVec* at, int32_t count)
{
    if (!at) return;
    // Caps the top alone; a count of 0 or below throws no fragments, but the effect, sound and
    // alarm still happen.
    if (count > DESTRUCT_BURST_MOST) count = DESTRUCT_BURST_MOST;
    BurstStart(o, *at, DESTRUCT_BLAST_EFFECT);
    round_AddImpact(ammo_GetDef(BurstAmmo(o)), at, o, 0, 0.0f);
    // In a net game the burst ends here, with effect, sound, alarm and impact but no fragments.
    if (NetGame) return;
    // Half over the upper half, half anywhere.
    Fragments(o, *at, count / 2, 32768, 20);
    // Both halves round down, so a count of 7 throws 6.
    Fragments(o, *at, count / 2, 65536, 20);
}

void destruct_SmallDebris(Dcb* o, const FixedVec* at, int32_t count)
{
    if (!at) return;
    if (count > DESTRUCT_BURST_MOST) count = DESTRUCT_BURST_MOST;
    BurstStart(o, *at, DESTRUCT_SMALL_EFFECT);
    // No impact is added here, so what this burst does beyond effect, sound and alarm comes from
    // its fragments. They start between level and straight up, at a higher speed scale than the
    // blast's.
    Fragments(o, *at, count, 16384, 30);
}
