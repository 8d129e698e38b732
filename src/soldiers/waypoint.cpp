#include "soldiers/waypoint.h"

#include <cstring>

#include "core/svclog.h"

WaypointList_t WaypointList = { -1, 0, {} };

void player_ClearWaypoints()
{
    memset(&WaypointList, 0, sizeof WaypointList);
    WaypointList.current = -1;
}

void player_SelectWaypoint(int32_t direction)
{
    int32_t n = WaypointList.count;
    if (n <= 0 || n > WAYPOINT_LIST) return;
    int32_t step = direction < 0 ? n - 1 : 1;
    int32_t at = WaypointList.current < 0 ? n - 1 : WaypointList.current;
    for (int32_t i = 0; i < n; i++) {
        at = (at + step) % n;
        if (WaypointList.entries[at].used) {
            WaypointList.current = at;
            return;
        }
    }
}

void player_StepTeamGoal(int32_t direction)
{
    svclog_Add("player_StepTeamGoal %d", direction);
}
