// Stand-ins: see weapons_stub.h.
#include "weapons/weapons_stub.h"

#include "core/svclog.h"

void wpn_ReloadTable()
{
    svclog_Add("wpn_ReloadTable");
}

void wpn_UpdateAll()
{
    svclog_Add("wpn_UpdateAll");
}

int powerup_LoadDefs(const char* fileName, uint32_t key)
{
    // The log line holds only the file name; the key is dropped, here and in farp_LoadPositions.
    svclog_Add("powerup_LoadDefs %s", fileName);
    (void)key;
    // Zero is the success result, so a caller that checks it carries on with no power-up read.
    return 0;
}

void powerup_InitAll()
{
    svclog_Add("powerup_InitAll");
}

void round_ResetTables()
{
    svclog_Add("round_ResetTables");
}

void farp_LoadPositions(const char* fileName, uint32_t key)
{
    svclog_Add("farp_LoadPositions %s", fileName);
    (void)key;
}

void farp_CreateMarkers()
{
    svclog_Add("farp_CreateMarkers");
}

void loadout_BuildAllowedList()
{
    svclog_Add("loadout_BuildAllowedList");
}
