/*
 * Logs each call through svclog; the attached-effect step logs nothing for a null object or one
 * without an effect.
 */
#include "terrain/fxsvc.h"

#include "core/svclog.h"
#include "world/dcb.h"

void fx_TickDebris()
{
    svclog_Add("fx_TickDebris");
}

void fx_TickDownwashVolumes()
{
    svclog_Add("fx_TickDownwashVolumes");
}

int32_t part_UpdateAttachedEffect(Dcb* object)
{
    if (!object || !object->effect) return 0;
    svclog_Add("part_UpdateAttachedEffect %d", dcb_NetIndex(object));
    return 0;
}
