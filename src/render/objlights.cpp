// Lights objects carry: see objlights.h.
#include "render/objlights.h"

#include "core/svclog.h"
#include "render/lightsel.h"
#include "world/dcb.h"

void light_PlaceObjectLight(Dcb* object, const FixedVec* position, int32_t)
{
    if (!object || !position) return;
    int32_t h = (uint16_t)object->light;
    if (h == 0) {
        // With the table full or lights off the handle stays 0 and the next shot tries again.
        h = light_Add(position, 0x18000, 0xFFE0A0, LIGHT_ONE_FRAME, -1);
        if (h == 0) return;
        object->light = (int16_t)(uint16_t)h;
    }
    light_SetFade(h, LIGHT_HOLD, 5);
    light_SetBuilding(h, object, 0);
    light_SetPosition(h, position);
    light_SetIntensity(h, 1.0f);
}

void light_AddModelLights(Dcb* object)
{
    if (object) svclog_Add("light_AddModelLights %d", (int)dcb_NetIndex(object));
}
