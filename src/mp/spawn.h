// Where a player's body comes (back) into the world: spawn markers by game
// type and team, vehicle spawn points, respawns with their protection, the
// bodies of every player at mission start, robots, and the medic's revive
// and heal.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;

enum
{
    SPAWN_PROTECT = 620, // frames after a spawn
    REVIVE_PROTECT = 310, // frames after a revive
    SPAWN_TARGET_END = 2656, // vehicle spawn points lie below the markers
    MARKER_HIGH_SPAWN = 0x20, // a marker 99 units or more above the terrain
};

// The spawn marker item ids: index 0..11 = DM first, DM second, COOP first,
// COOP second, then first and second of teams 1..4.
int32_t spawn_MarkerId(int32_t index);
// Mission start: the markers of the twelve ids are counted, high ones flagged.
void server_CountSpawnMarkers();
// The count of markers with that item id (counted at mission start).
int32_t spawn_MarkerCount(int32_t itemId);
// The n-th marker of that id in pool order, or null.
Dcb* spawn_MarkerAt(int32_t itemId, int32_t n);
// The server-wide round-robin counter of marker choices.
extern int32_t SpawnRoundRobin;

// Places the slot's body: a vehicle spawn point of its team (0 < index <
// 2656), else a marker of its game type and team.
void server_ChooseSpawnPoint(PlayerSlot* slot, int32_t requested);
// Places the body on the marker of that id whose nearest other player's
// body is farthest away.
void server_FarthestSpawnMarker(Dcb* body, int32_t itemId);
// A dead player comes back (a revived one where he fell).
void server_Respawn(PlayerSlot* slot, int32_t requested);
// Start rounds and clips (mission entry, respawn).
void server_RestockSlot(PlayerSlot* slot);
// A new body for the slot's player, of its class, owned by it and named for
// it (not yet placed); null when there is no body to make.
Dcb* server_SpawnBody(PlayerSlot* slot);
// Mission start while hosting: a body for every slot in use (the host's own
// only when it plays), on a spawn point, owned by the slot.
void server_SpawnAllPlayers();
// How many robots a hosted network game keeps in its empty slots (set by
// the host's start-up; 0 none).
extern int32_t ServerRobotsWanted;
// Mission start of a hosted network game: robots join until there are as
// many as wanted or no slot is free.
void server_AddRobots();
// Mission start: every robot slot enters the game.
void server_RobotsEnter();
// Every server frame: a robot with an enemy in the game walks toward the
// nearest one and fires at him when it sees him; one without turns as it
// walks; a dead one respawns once dead long enough.
void server_DriveRobots();
// A medic's treatment reached a dead body (revive) or a live one (heal).
void server_Revive(Dcb* dead, Dcb* medic);
void server_Heal(Dcb* patient, Dcb* healer);
