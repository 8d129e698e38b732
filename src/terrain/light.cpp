#include "terrain/light.h"

#include "core/svclog.h"

int32_t LightSwitches[LIGHT_GROUPS];

void light_SetSwitch(int32_t group, int32_t on)
{
    svclog_Add("light_SetSwitch %d %d", group, on ? 1 : 0);
    if (group >= 0 && group < LIGHT_GROUPS) LightSwitches[group] = on ? 1 : 0;
}
