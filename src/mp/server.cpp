#include "mp/server.h"

#include <cstdio>
#include <cstring>

#include "core/str.h"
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
