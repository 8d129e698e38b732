// Goals and waypoints of the local player. The goal list is LocalPlayer's
// `goals` and `goalCount`: cell 0 is the selected goal (the object the HUD
// points to, or null), cells 1..goalCount the candidates in a fixed order
// (mission waypoints in single player, the server's waypoints in a
// co-operative game, players, flags and bases in the other network games).
// Commands step the selection through the list, flag games pick the nearest
// fitting entry, and a co-operative game moves on by itself when the player
// reaches a waypoint.
//
// Players also place named waypoints of their own: objects of item 6089 in
// the extra pool (128 slots), each with the placing player's body as owner.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    ITEM_PLAYER_WAYPOINT = 6089,
    ITEM_MISSION_WAYPOINT = 6005,
    WAYPOINT_NAME_CHARS = 19, // a longer name is cut
    // Game types the goal rules tell apart.
    GOALGAME_COOP = 2,
    GOALGAME_SEARCH_DESTROY = 5,
    GOALGAME_ATTACK_DEFEND = 6,
    GOALGAME_CTF = 7,
    GOALGAME_FLAGBALL = 8,
};

// Empties the goal list (mission start, tests).
void player_ClearWaypoints();
// Entries in use: goalCount held to the list's cells.
int32_t player_GoalEntries();
// Entry i (1-based), null outside 1..player_GoalEntries().
Dcb* player_GoalEntry(int32_t i);
// The position (1-based) of an object among the entries, 0 when it is none.
int32_t player_GoalIndexOf(const Dcb* object);

// Single-player mission start: the mission's waypoint markers (item 6005)
// become the entries, ordered by their waypoint number; nothing selected.
void player_BuildMissionGoals();

// A network player's spawn: in a co-operative game the server's markers
// (indices into the marker pool, with their waypoint-name numbers) in the
// order received, each named by "STRWPNAME%03i" of "WPNames"; otherwise the
// list the client builds: goal people, the flags and flag-like movers, the
// team bases, the game-mode markers, then the people the game marks as
// targets. In the flag games the nearest flag is then selected. Indices
// outside the pool or of empty slots are dropped.
void player_BuildNetGoals(const int16_t* markers, const int16_t* names, int32_t count);

// A waypoint of a player at (x, y) (16.16; z the terrain's height there)
// named `name` (cut to 19 characters, "Unknown" when empty), owned by
// `owner`. An older waypoint of the same owner at the same spot with the
// same name (case ignored) is removed first. Null when all 128 slots are in
// use or the waypoint item is not defined. One of another player gives the
// received-waypoint message.
Dcb* player_AddWaypoint(int32_t x, int32_t y, const char* name, Dcb* owner);
// A player's waypoint still in its slot (the slot may have been reused).
int player_IsPlayerWaypoint(const Dcb* object);

// A player's body becomes the goal only when it is on the local body's side;
// any other object, or null, always.
void player_SetGoal(Dcb* object);
// The selected goal the HUD points to: an entry of the list that still has
// its definition, or a player's waypoint still in its slot; else null.
Dcb* player_CurrentGoal();

// +1 / -1 through the entries that still have a definition, wrapping; a
// list of fewer than two entries stays; one without any live entry is
// emptied. In search and destroy and attack and defend, dead players are
// passed over. The status record follows the selection.
void player_StepGoal(int32_t direction);
// +1 / -1 through the flags (capture the flag) or the other side's players
// (search and destroy, attack and defend) that the local side aims for.
void player_StepTeamGoal(int32_t direction);
// Capture the flag and flagball: the nearest base of the local side, and the
// nearest visible flag it goes for.
void player_NearestTeamItem();
void player_NearestGoalItem();
// Every frame: a co-operative game moves to the next waypoint once it is
// reached (or its objectives are); otherwise a list of one entry, or one
// with nothing selected, selects its first entry.
void player_AdvanceCoopGoal();
// The next-waypoint command (H; with Shift the previous).
void player_NextWaypoint(int32_t reverse);
// Mission event `eventIndex` fired: the waypoints it completes are done, and
// so is each one before them that may be passed over; a done selection
// moves on to one that is not done.
void player_CompleteWaypoints(int32_t eventIndex);

// The object the status display last described.
extern Dcb* GoalStatusObject;
