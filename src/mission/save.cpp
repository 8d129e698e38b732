// Stand-ins of the save games: see save.h.
#include "mission/save.h"

#include "core/svclog.h"

int16_t SaveSlotSelected;
int32_t SaveLoadPending;

int save_ReadSlotHeader(int32_t slot, char* missionName, int32_t cap)
{
    svclog_Add("save_ReadSlotHeader %d", slot);
    if (cap > 0) missionName[0] = 0;
    return -1;
}

int32_t SaveDisabled;
int32_t SaveCounters[2];

void save_DeleteMissionSaves()
{
    svclog_Add("save_DeleteMissionSaves");
}
