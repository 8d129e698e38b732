#include "terrain/particle.h"

#include "core/svclog.h"

void part_FreeDefinitions() { }

static EffectInstance s_effects[EFFECT_STANDIN_INSTANCES];
static int32_t s_serial;

EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, void* directionSource)
{
    (void)directionSource;
    if (!request || (request->handle == 0 && (!request->definition || !request->definition[0])))
        return nullptr;
    svclog_Add("part_SpawnEffect %s %d %d %d", request->definition ? request->definition : "", request->position[0],
        request->position[1], request->position[2]);
    for (EffectInstance& e : s_effects)
        if (e.serial == 0) {
            e.serial = ++s_serial;
            e.callback = request->callback;
            e.callbackArg = request->callbackArg;
            return &e;
        }
    return nullptr;
}

void part_KillStandInEffect(EffectInstance* effect)
{
    if (!effect || effect->serial == 0)
        return;
    if (effect->callback)
        effect->callback(effect, effect->callbackArg);
    *effect = EffectInstance {};
}

void part_ResetStandInEffects()
{
    for (EffectInstance& e : s_effects)
        e = EffectInstance {};
}
