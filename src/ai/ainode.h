// The navigation graph: a mission's ".ain" nodes and links (ai/ainfile.h),
// indexed in a k-d tree for nearest-node queries, per-group lists of room,
// look, grenade and stack nodes, node occupancy, best-first path and cover
// searches with edge penalties and crowding, the groups' flags in save games,
// and the markers of a room attack drawn at the stack points. One graph is
// held at a time, the running mission's; with no graph every query answers
// "no node" (AINODE_NONE) or 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/ainfile.h"
#include "core/math.h"

struct Dcb;

// No node: every query's answer when there is none.
inline constexpr uint16_t AINODE_NONE = 0xFFFF;

enum : int32_t
{
    AINODE_NEAREST_SCORE = 0x80000, // 8.0: the nearest-node limit callers pass
    AINODE_TURN_PENALTY = 0x1900000, // 400.0: a blocked person's edge
    AINODE_PENALTY_DECAY = 0x40000, // 4.0 each decay
    AINODE_PATH_GROW = 100,
    AINODE_NAME_MAX = 32, // the node file's name, with its terminator
    AINODE_MARKER_ITEM = 2143, // the room-entry marker's item id
};

// AINodeGroupInfo flags (the trailing block of the file; bits 2-4 run time).
enum : uint32_t
{
    AIGROUP_ROOM = 0x01, // a team attacks it when its leader enters it
    AIGROUP_AUTO_ATTACK = 0x02, // an automatic room attack may take it
    AIGROUP_AUTO_ANNOUNCED = 0x04,
    AIGROUP_AUTO_STARTED = 0x08,
    AIGROUP_ANNOUNCED = 0x10,
};

struct AINodeList
{
    uint16_t* items;
    int32_t count;
    int32_t capacity;
};

// The special nodes of one group, in file order.
struct AINodeGroup
{
    AINodeList room; // kind 6
    AINodeList look; // kind 7
    AINodeList grenade; // kind 8
    AINodeList stack; // kind 9
};

// One per OITEMS slot. nodes[0] is the goal, nodes[count - 1] the first node
// to walk to.
struct AIPathRecord
{
    int32_t count;
    int32_t capacity;
    uint16_t* nodes;
    int32_t found; // the last search found a path
    int32_t goal[3]; // 16.16
};

// ---- lifecycle ----
// Loads "<mission>.ain" (the mission file's name up to its first point).
// The name must fit AINODE_NAME_MAX bytes; a longer one loads no graph.
int ainode_LoadForMission();
// 1 when loaded; 0 when the file is missing, refused or the nodes cannot be
// had (the mission then runs with no nodes). Every person first leaves its
// node.
int ainode_LoadFile(const char* path);
// The graph from a whole ".ain" image (name only for the error log); 1, or
// 0 with no nodes when the reader refuses it.
int ainode_LoadImage(const void* data, size_t size, const char* name);
// Frees the nodes, the visited map and the tree; the count becomes 0.
void ainode_Reset();
// Mission end: the group lists and group flags as well.
void ainode_Shutdown();
// Mission start: no edge penalties, every path array grown by 100 entries
// and its found flag cleared. Mission end frees both.
void ainode_MissionStart();
void ainode_MissionEnd();
// Every node's occupancy to 0 (the people then take their nodes again).
void ainode_ResetOccupancy();

// ---- nodes ----
int32_t ainode_Count();
// The node, or null for AINODE_NONE and indices at or past the count.
const AINode* ainode_Node(uint16_t node);
// 16.16; 0 for no node.
int32_t ainode_Radius(uint16_t node);
// Fast distance between the two nodes' positions; 0 when either is none.
int32_t ainode_Distance(uint16_t a, uint16_t b);
// i with link i of a = b; -1 when none.
int ainode_LinkIndex(uint16_t a, uint16_t b);
// 0 when i is outside the node's links.
uint8_t ainode_LinkByte(uint16_t a, int i);
AINodeGroup* ainode_GroupLists(int32_t group);
// The group's flags word (AIGROUP_*); 0 outside 0..255.
uint32_t ainode_GroupFlags(int32_t group);
void ainode_SetGroupFlags(int32_t group, uint32_t flags);
// Sorts the node indices by fast distance from the point, nearest first.
void ainode_SortByDistance(const FixedVec* point, uint16_t* list, int32_t count);

// ---- queries ----
// The nearest usable node to a position within maxScore (16.16; callers pass
// AINODE_NEAREST_SCORE), or AINODE_NONE. With a looker, a node whose line to
// the position is blocked gives way to the second best.
uint16_t ainode_FindNearest(const FixedVec* position, int32_t maxScore, Dcb* looker);
// How well the node covers against the threat: 0 outside its arc or in view
// of the threat, else 1.0 (3.0 / occupancy when more than three hold it).
float ainode_CoverQuality(uint16_t node, Dcb* threat);
// 1 when a path was written into the person's path record (found flag set).
int ainode_FindPath(Dcb* person, uint16_t from, uint16_t to);
int ainode_FindCoverPath(Dcb* person, uint16_t from, Dcb* threat);
// Element 0 of the person's found path (its goal), else AINODE_NONE.
uint16_t ainode_PathGoal(Dcb* person);
// The person's path record; null for anything outside the people pool.
AIPathRecord* ainode_PathRecord(Dcb* person);

// ---- occupancy ----
void ainode_TakeOccupancy(Dcb* person);
void ainode_ReleaseOccupancy(Dcb* person);

// ---- edge penalties ----
void ainode_AddEdgePenalty(uint16_t from, uint16_t to, int32_t amount);
// The (from, to) penalty, 0 when none.
int32_t ainode_EdgePenalty(uint16_t from, uint16_t to);
// World update, every 64th update: 4.0 off every penalty; those below 1 go.
void ainode_DecayEdgePenalties();

// ---- saves ----
// 1024; with out, the flags word of groups 0..255.
int ainode_SaveGroupFlags(uint32_t* out);
// Restores only a block of exactly 1024 bytes.
void ainode_RestoreGroupFlags(const uint32_t* in, int32_t size);

// The index within marker path `group` of the marker nearest to the object
// (squared whole-unit distances, the later index on a tie); 0 when the object
// has no AI record or the path is empty.
int32_t ainode_NearestMarkerInGroup(Dcb* object, int32_t group);

// The "nodes" debug switch on and an automatic room attack pending: the
// marker model of item AINODE_MARKER_ITEM at every stack point of its group,
// facing the node's way (a ring and an arrow in the world's debug lines when
// the item has no model).
void ainode_DebugDraw();
