// Death behaviours of destroyed objects. A destructible object is not
// removed when it dies: it swaps to its husk model, throws the nodes of that
// model off as debris, flashes and blasts, starts effects at its named parts
// and gets a per-tick behaviour picked by its definition's unit_type: a wreck
// falls to the ground, a boat drifts and sinks, a ship heels, upends and goes
// under (removed by the host once deep below the terrain), a bridge span
// sends shock waves over the water.
//
// Storage on the Dcb while a death runs: spin[0] roll rate, spin[1] pitch
// rate, spin[2] roll target (BinAngle words), broken_parts the nodes that
// flew off (bit n = node n), class_words_a[1] the death tick, char_class the
// ship's stage bits (DEATH_STATE_*), death_fx and hull_smoke the running
// effects.
#pragma once
#include <cstdint>

#include "world/dcb.h"

struct DebrisPiece;
struct EffectInstance;

enum : int32_t
{
    DESTRUCT_QUIET = 0x1, // argument bit 0: no death sound, part effects or debris trails
};

// The four groups of death_fx.
enum
{
    DEATH_FX_WATER = 0,
    DEATH_FX_FIRE = 1,
    DEATH_FX_DEAD = 2,
    DEATH_FX_OTHER = 3,
};

// Stage bits of the ships (char_class), so that each sound loop starts once.
enum : uint32_t
{
    DEATH_STATE_HEELING = 0x1,
    DEATH_STATE_HEELED = 0x2,
    DEATH_STATE_HEEL_SOUND = 0x4,
    DEATH_STATE_UPENDED = 0x8,
    DEATH_STATE_ALARMS = 0x10,
    DEATH_STATE_HEEL_SOUND2 = 0x20,
    DEATH_STATE_GONE = 0x40, // the top went under: no loop starts again
};

enum
{
    DESTRUCT_NODE_LIMIT = 32, // nodes 1..31 can fly off: the hidden-node mask has 32 bits
    DESTRUCT_SUB_PART_TYPES = 16,
};

typedef void (*DestructStartFn)(Dcb* object, DcbMoveFn tick, int32_t argument);

struct DeathBehaviourEntry
{
    int32_t unit_type; // 0 ends the table
    uint32_t flags; // DcbFlags set after the start
    DcbMoveFn tick; // the new move function, or none
    DestructStartFn start;
};
extern const DeathBehaviourEntry DeathBehaviours[];
// The row of a unit type, or null when the table has none (the closing row
// is never found).
const DeathBehaviourEntry* destruct_FindBehaviour(int32_t unitType);

// Starts the death of an object (nothing for null).
void destruct_OnDeath(Dcb* object, int32_t argument);
// The common start: flash, blast, debris; tick becomes the move function.
void destruct_Explode(Dcb* object, DcbMoveFn tick, int32_t argument);
// Death sound and the effects at the "Dead", "Fire" and "Other" parts.
void destruct_StartPartEffects(Dcb* object, int32_t argument);
// Keeps the part effects on their parts; effects under the water stop.
void destruct_UpdateDeadParts(Dcb* object);
// Ends the death behaviour: the object rests as a husk.
void destruct_FinalStop(Dcb* object);
// Move callback of the debris pieces a death throws.
void destruct_PieceMove(DebrisPiece* piece);
// End callback of an effect held in a slot (a pointer to the slot's
// EffectInstance pointer): the slot is emptied when it still holds it.
void destruct_EffectEnded(EffectInstance* effect, void* slot);

void destruct_StartUnit5(Dcb* object, DcbMoveFn tick, int32_t argument);
void destruct_StartUnit6(Dcb* object, DcbMoveFn tick, int32_t argument);
void destruct_StartUnit7(Dcb* object, DcbMoveFn tick, int32_t argument);
void destruct_StartUnit8(Dcb* object, DcbMoveFn tick, int32_t argument);
void destruct_StartWreck(Dcb* object, DcbMoveFn tick, int32_t argument);
void destruct_StartUnit11(Dcb* object, DcbMoveFn tick, int32_t argument);

void destruct_TickUnit5(Dcb* object); // boat: drifts, sinks, keeps its model
void destruct_TickUnit6(Dcb* object); // small ship: heels and sinks
void destruct_TickUnit7(Dcb* object); // large ship: fires, alarms, heels, upends
void destruct_TickUnit8(Dcb* object); // ship that burns, rolls and settles
void destruct_TickWreck(Dcb* object); // falls to the ground

// The sound trigger a hit on an unbroken model part plays.
#define DESTRUCT_HIT_PART_SOUND "IMP_HIT_PART"
// A hit on model part 1..31 at a point (the direction the blow came from):
// unless the part's bit in broken_parts is set, or the object has no
// definition or model, the hit-part sound plays at the point.
void destruct_HitPartEffect(Dcb* object, int32_t part, const FixedVec* direction, const FixedVec* point);

// The half size of the alarm zone a part broken off by a blast raises (20.0).
#define DESTRUCT_PART_ALARM_SIZE (20 << 16)
// A blast of radius `radius` (16.16) centred at `centre` on an object: every
// breakable node of its item (breakable_parts, nodes 1..31 of its model) not
// yet broken whose centre lies within the radius of the blast on each axis
// breaks off: the hit-part effect at the node, an alarm zone around it, and
// its bit set in broken_parts and in the part mask (the draw hides it, rounds
// pass where it was). The number of parts broken.
int32_t destruct_BreakPartsInBlast(Dcb* object, const FixedVec* centre, int32_t radius, Dcb* owner);

// The bursts the host's debris messages make, at a point for an owner (whose
// fourth class_words_b word names the ammunition whose dirt sound plays):
// the effect, the sound with its distance delay and an alarm of
// DESTRUCT_BLAST_ALARM half size. A blast also queues an impact of that
// ammunition (which glass sees) and, outside network games, throws count / 2
// fragment rounds pitched 0 to 180 degrees (the upper half) and count / 2
// pitched anywhere, at (r | 256) x 20; a cloud of small debris throws count
// fragments pitched 0 to 90 degrees at (r | 256) x 30, in any game. Counts
// above DESTRUCT_BURST_MOST count as that; yaw, pitch and speed draw r
// (0..65535) from generator C in that order, the yaw r x 65536.
enum : int32_t
{
    DESTRUCT_BURST_MOST = 8,
    DESTRUCT_BLAST_ALARM = 30 << 16,
};
#define DESTRUCT_BLAST_EFFECT "Effect_DebrisExp"
#define DESTRUCT_SMALL_EFFECT "Effect_DemoDust"
void destruct_BlastDebris(Dcb* object, const FixedVec* at, int32_t count);
void destruct_SmallDebris(Dcb* object, const FixedVec* at, int32_t count);
