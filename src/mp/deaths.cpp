// Stand-ins of deaths and kills: see deaths.h.
#include "mp/deaths.h"

#include "core/svclog.h"
#include "world/dcb.h"
#include "world/health.h"

void server_CreditKill(Dcb*, Dcb*, float weight)
{
    svclog_Add("server_CreditKill %g", (double)weight);
}
void server_MedicHeal(Dcb* victim, Dcb*)
{
    svclog_Add("server_MedicHeal");
    if (victim) dcb_ResetHealth(victim);
}
void server_MedicRevive(Dcb*, Dcb*)
{
    svclog_Add("server_MedicRevive");
}
int32_t server_AnnounceReset(Dcb* person)
{
    svclog_Add("server_AnnounceReset %d", dcb_NetIndex(person));
    return 1;
}
void server_OnPlayerHitPlayer(int32_t, Dcb*, Dcb*, int32_t weaponStat)
{
    svclog_Add("server_OnPlayerHitPlayer %d", (int)weaponStat);
}
void server_SendObjectDeath(Dcb*)
{
    svclog_Add("server_SendObjectDeath");
}
