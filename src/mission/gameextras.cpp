// Stand-in of the game's per-tick extras: see gameextras.h.
#include "mission/gameextras.h"

#include "core/svclog.h"

void game_TickExtras()
{
    svclog_Add("game_TickExtras");
}
