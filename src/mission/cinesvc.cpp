/*
 * Logs each call of the two per-tick entry points by name.
 */
#include "mission/cinesvc.h"

#include "core/svclog.h"

void game_TickExtras()
{
    svclog_Add("game_TickExtras");
}

void cine_Tick()
{
    svclog_Add("cine_Tick");
}
