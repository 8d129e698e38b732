// The local player's waypoint list as mission events see it. Least form until
// the player's waypoints are built: each entry holds only the fields of a
// waypoint marker that the events read and write.
#pragma once
#include <cstdint>

enum
{
    WAYPOINT_LIST = 32
};

struct WaypointEntry
{
    int32_t used; // 0: an empty entry
    int16_t completingEvent; // event index that completes it; <= 0 none
    uint8_t chained; // chained to the next entry
    uint8_t completed;
};

struct WaypointList_t
{
    int32_t current; // index of the current waypoint, -1 none
    int32_t count; // entries in use from 0
    WaypointEntry entries[WAYPOINT_LIST];
};
extern WaypointList_t WaypointList;

void player_ClearWaypoints();
// Makes the next (+1) or previous (-1) used entry current, wrapping around.
void player_SelectWaypoint(int32_t direction);
// Steps the selected goal through the team goals (flags, bases) by +1 or -1.
// Least form until the goal list is built: the call is logged.
void player_StepTeamGoal(int32_t direction);
