#include "weapons/killzone.h"

#include "core/svclog.h"
#include "terrain/fx.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"

RoundImpact RoundImpacts[ROUND_IMPACTS];
int32_t RoundImpactCount;

void kz_ProcessImpacts()
{
    svclog_Add("kz_ProcessImpacts");
    for (int32_t i = 0; i < RoundImpactCount; i++) {
        const RoundImpact& r = RoundImpacts[i];
        svclog_Add("round_Impact %d %d %d %d %g", (int)r.kind, (int)r.position.x, (int)r.position.y,
            (int)r.position.z, (double)r.override);
    }
    RoundImpactCount = 0;
}

void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* object, int32_t value, float override)
{
    if (!ammo || !position || RoundImpactCount >= ROUND_IMPACTS) return;
    RoundImpact& r = RoundImpacts[RoundImpactCount++];
    r.position = *position;
    r.kind = ammo->kztype;
    r.ammo = ammo;
    r.object = object;
    r.value = (int16_t)value;
    r.override = override;
}

void round_ImpactAtNamedPart(
    AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t value)
{
    FixedVec at;
    for (int32_t n = 0; fx_FindObjectPart(object, model, name, &at, n); n++)
        round_AddImpact(ammo, &at, object, value, 5.0f);
}

void round_AddImpactAt(AmmoDef* ammo, const Orient* launch, Dcb* owner, Dcb*, int32_t weaponStat, int32_t offsetX,
    int32_t offsetY, int32_t offsetZ)
{
    if (!launch) return;
    const FixedVec at = { launch->x + offsetX, launch->y + offsetY, launch->z + offsetZ };
    round_AddImpact(ammo, &at, owner, weaponStat, 0.0f);
}
