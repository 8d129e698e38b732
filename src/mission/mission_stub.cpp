// Stand-ins: see mission_stub.h.
#include "mission/mission_stub.h"

#include "core/str.h"
#include "core/svclog.h"

int16_t SaveSlotSelected;
int32_t SaveLoadPending;

// Every slot reads as a failure, with -1. The name is made an empty string first, but only when
// cap leaves room for the terminating zero.
int save_ReadSlotHeader(int32_t slot, char* missionName, int32_t cap)
{
    svclog_Add("save_ReadSlotHeader %d", slot);
    if (cap > 0) missionName[0] = 0;
    return -1;
}

void save_ApplyPending()
{
    svclog_Add("save_ApplyPending");
}

void save_ReportResult()
{
    svclog_Add("save_ReportResult");
}

void score_CloseMatch()
{
    svclog_Add("score_CloseMatch");
}

void cine_Load()
{
    svclog_Add("cine_Load");
}

void cine_Stop()
{
    svclog_Add("cine_Stop");
}

// The log line carries the argument, so a start and a restart in place can be told apart there.
void cine_LoadMissionCinematics(int32_t full)
{
    svclog_Add("cine_LoadMissionCinematics %d", full);
}

void cine_FreeTargets()
{
    svclog_Add("cine_FreeTargets");
}

void cine_FreeData()
{
    svclog_Add("cine_FreeData");
}
