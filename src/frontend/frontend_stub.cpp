// Stand-ins: see frontend_stub.h.
#include "frontend/frontend_stub.h"

#include "core/svclog.h"

// Each of these profile services writes its own name to the service log and changes no profile
// data itself.
void profile_ApplyToSession()
{
    svclog_Add("profile_ApplyToSession");
}

void profile_CopyWeaponList()
{
    svclog_Add("profile_CopyWeaponList");
}

void profile_AddGameStats()
{
    svclog_Add("profile_AddGameStats");
}

void profile_ClearWonMission()
{
    svclog_Add("profile_ClearWonMission");
}
