// The dynamic light table's services that mission events call. Least form
// until the light table is built: the four light-group switches are kept and
// every switch is logged.
#pragma once
#include <cstdint>

enum
{
    LIGHT_GROUPS = 4
};
extern int32_t LightSwitches[LIGHT_GROUPS];
// Group 0..3 on (non-zero) or off; other groups are ignored.
void light_SetSwitch(int32_t group, int32_t on);
