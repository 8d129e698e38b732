/*
 * Logs the object's net index, and does nothing for null.
 */
#include "terrain/modellight.h"

#include "core/svclog.h"
#include "world/dcb.h"

void light_AddModelLights(Dcb* object)
{
    if (object) svclog_Add("light_AddModelLights %d", (int)dcb_NetIndex(object));
}
