/*
 * Keeps the list of missions a server plays in turn and counts the games started in the operator's
 * run. cycle_Create must come first, since a capacity of 0 makes cycle_Add refuse; cycle_Select
 * then sets where cycle_Next goes on from.
 */
#include "mp/servercycle.h"

#include <cstring>

#include "core/str.h"
#include "mp/server.h"
#include "mp/serverlog.h"

MissionCycle ServerCycle;
ServerRun_t ServerRun;

void cycle_Create(int32_t capacity)
{
    memset(&ServerCycle, 0, sizeof ServerCycle);
    ServerCycle.capacity = capacity < 1 ? 1 : capacity > CYCLE_MAX ? CYCLE_MAX : capacity;
    ServerCycle.current = -1;
}

int32_t cycle_Add(const char* name, int32_t value)
{
    MissionCycle& c = ServerCycle;
    if (!name || c.count >= c.capacity || c.count >= CYCLE_MAX) return 0;
    CycleEntry& e = c.entries[c.count++];
    str_Copy(e.name, sizeof e.name, name);
    e.value = value;
    return 1;
}

void cycle_Select(const char* name)
{
    MissionCycle& c = ServerCycle;
    // With no match the current entry stays none, so the next cycle_Next starts at the first
    // mission.
    c.current = -1;
    for (int32_t i = 0; name && i < c.count; i++)
        if (strcmp(c.entries[i].name, name) == 0) {
            c.current = i;
            return;
        }
}

int32_t cycle_Next(char* name, int32_t nameCap, int32_t* value)
{
    MissionCycle& c = ServerCycle;
    if (c.count <= 0) return 0;
    // With 3 entries, -1 gives 0, 0 gives 1, and 2 goes back to 0.
    c.current = c.current < 0 || c.current + 1 >= c.count ? 0 : c.current + 1;
    if (name && nameCap > 0) str_Copy(name, (size_t)nameCap, c.entries[c.current].name);
    if (value) *value = c.entries[c.current].value;
    return 1;
}

void server_CountGameStart(const char* mission)
{
    ServerRun.gamesStarted++;
    serverlog_Line("game %d %s", (int)ServerRun.gamesStarted, mission ? mission : "");
    // A limit of 0 leaves the flag alone.
    if (ServerRun.gamesLimit > 0 && ServerRun.gamesStarted >= ServerRun.gamesLimit) ServerState.lastGame = 1;
}
