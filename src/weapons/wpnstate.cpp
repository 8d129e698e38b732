// Stand-ins of the weapon state machine: see wpnstate.h.
#include "weapons/wpnstate.h"

#include "core/svclog.h"

void wpn_UpdateAll()
{
    svclog_Add("wpn_UpdateAll");
}
void wpn_UpdateSlot(WeaponSlot*) { }
int wpn_RequestFire(WeaponSlot*)
{
    svclog_Add("wpn_RequestFire");
    return 0;
}
int wpn_PullTrigger(WeaponSlot*, int32_t command, int32_t)
{
    svclog_Add("wpn_PullTrigger %d", (int)command);
    return 0;
}
int wpn_IsReady(const WeaponSlot*)
{
    return 0;
}
void wpn_RequestReload(WeaponSlot*)
{
    svclog_Add("wpn_RequestReload");
}
int wpn_RequestSwitchFrom(WeaponSlot*)
{
    return 0;
}
void wpn_RequestSwitchRank(WeaponSlot*) { }
int wpn_CanFire(WeaponSlot*, Dcb*)
{
    return 0;
}
