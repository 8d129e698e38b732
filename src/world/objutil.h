// Object utilities shared by the object classes: finding an object by its
// mission id, its centre, the model an observer sees, death animations, the
// hit-part sound, resetting a person for a respawn, the spawn-point list, the
// mission's point total and the ".nfo" object list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;

// The first object with a definition whose mission_id is id, searching the
// whole capacity of OITEMS, MITEMS, DITEMS, the markers and the extra pool in
// that order (used counts are not trusted). Null for id 0 or none.
Dcb* dcb_FindById(int32_t id);
// 1 when the pointer is the start of a record of OITEMS, MITEMS or DITEMS.
int dcb_IsPoolObject(const void* pointer);
// 1 when a height (16.16) is at most half a unit below the water level.
int world_BelowWaterLine(int32_t height);
// The transformed model centre (1), or the position of an object without a
// model (and without a husk model when dead) (2).
int32_t dcb_GetCentre(FixedVec* out, Dcb* object);
// The model an observer sees: the enemy model when a local player of another
// side exists and the definition has one; else the husk model once
// destruction is finished; else the normal model.
ModelHeader* dcb_CurrentModel(const Dcb* object);

// The hit or death animation state for a hit body part (0..31; above counts
// as 0), an attack quadrant (0..3; above counts as 0) and a cause (1
// gunfire, 2 explosion, 3..5 others).
int32_t dcb_PickDeathAnim(const Dcb* object, int32_t part, int32_t quadrant, int32_t cause);

// A person made ready for a respawn: the second class word b = value, the
// first and third 0; people whose AI target it was lose it.
void dcb_ResetForSpawn(Dcb* person, int32_t value);

// ---- spawn points ----
enum
{
    WORLD_SPAWN_POINTS = 66
};
// Mission start: the list of DITEMS then MITEMS objects whose definition has
// the SpawnPoint attribute (the first 66 found), with their x, y box.
void world_BuildSpawnPoints();
int32_t world_SpawnPointCount();
// Null past the end.
Dcb* world_SpawnPoint(int32_t index);

// ---- the mission's point total ----
enum
{
    MISSION_RESULT_COUNTERS = 12
};
// The twelve counters times 0.25 (at least 0), times saves left / saves
// allowed (allowed taken within 1..9), truncated.
int32_t world_MissionScoreOf(
    const int32_t counters[MISSION_RESULT_COUNTERS], int32_t savesLeft, int32_t savesAllowed);

// ---- the object list file ".nfo" ----
// The file name: the first 15 characters of name with the text from its first
// "." replaced by ".nfo" (".nfo" appended when there is none).
void world_NfoFileName(const char* name, char* out, size_t cap);
// The object list of OITEMS, MITEMS and DITEMS as text; the length, or -1
// when cap is too small.
int32_t world_FormatObjects(char* out, size_t cap);
// Writes the object list to the file named from name (temporary file and
// rename); 1, or 0 when it cannot be written.
int world_DumpObjects(const char* name);
// The same under exactly that file name.
int world_WriteObjectList(const char* file);

// What a reader sees in an object list.
struct NfoSummary
{
    int32_t used[3]; // the used count each header gives (OITEMS, MITEMS, DITEMS)
    int32_t lines[3]; // item lines read under each header
    int32_t aiNew, aiOld, statics, free;
    int32_t badLines; // lines that are none of the above
};
// Reads an object list of at most `size` bytes (no terminator needed). 0, or
// -1 when a header is missing, repeated or out of order, or a count is not
// a number in 0..1200 or differs from the lines that follow it.
int nfo_Parse(const char* text, size_t size, NfoSummary* out);
