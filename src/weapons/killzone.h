// The impact list: blasts, knife cuts and medic kits of one tick, applied to
// the people and objects around them at the end of the world tick.
#pragma once
#include <cstdint>

#include "core/math.h"

struct AmmoDef;
struct Dcb;
struct ModelHeader;

// The blasts and kill zones of one tick, applied by kz_ProcessImpacts.
enum
{
    ROUND_IMPACTS = 30
};
struct RoundImpact
{
    FixedVec position;
    int32_t kind; // the ammunition's kill-zone type
    AmmoDef* ammo;
    Dcb* object;
    int16_t value;
    float override; // kill-zone radius in units; 0 = the ammunition's
};
extern RoundImpact RoundImpacts[ROUND_IMPACTS];
extern int32_t RoundImpactCount;
// Queues an impact; nothing for a null ammunition or a full queue.
void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* object, int32_t value, float override);
// A round's impact at the launch point plus the offset, with its yaw, pitch
// and roll; nothing without an ammunition or with a full list.
void round_AddImpactAt(AmmoDef* ammo, const Orient* launch, Dcb* owner, Dcb* other, int32_t weaponStat, int32_t offsetX,
    int32_t offsetY, int32_t offsetZ);
// An impact (override 5.0) at every point of the model with that name
// (case ignored), through the object's transform.
void round_ImpactAtNamedPart(
    AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t value);

// Once a tick after the rounds. Least form until the kill zones are built:
// logs "round_Impact <kind> <x> <y> <z> <override>" for each and empties the
// list.
void kz_ProcessImpacts();
