#include "mp/server.h"

#include <cstdio>
#include <cstring>

#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"

char ServerTeamNames[SERVER_TEAMS][SERVER_TEAM_NAME];

int server_WritePuntLog()
{
    // No server has run, so there is no record to write: the log is emptied,
    // as it is after a session without punts.
    FILE* f = fopen("punt.log", "w");
    if (!f)
        return 0;
    return fclose(f);
}

void server_Init() { }

void server_LoadTeamNames()
{
    for (int i = 0; i < SERVER_TEAMS; i++) {
        char key[16];
        str_Format(key, sizeof key, "TEAM%03i", i);
        str_Copy(ServerTeamNames[i], sizeof ServerTeamNames[i], text_GameString("Team Names", key));
    }
}

int32_t MissionOutcome;
int32_t GameOptionFlags;

void server_EndMissionWithResult(int32_t result)
{
    if (MissionOver)
        return;
    svclog_Add("server_EndMissionWithResult %d", result);
    MissionOutcome = result;
    MissionOver = 1;
}

void server_SendDialogLine(const char* dialogName, int32_t lineIndex)
{
    svclog_Add("server_SendDialogLine %s %d", dialogName ? dialogName : "", lineIndex);
}
