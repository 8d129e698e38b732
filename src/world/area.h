// The mission's area table: boxes that event triggers, actions and the
// script name by id, and the out-of-bounds count of the boundary areas.
// Until the mission reader is built the table is handed over whole with
// world_SetAreas.
#pragma once
#include <cstdint>

struct MissionArea
{
    int32_t id; // the key triggers and actions name the area by
    int32_t xMin, xMax, yMin, yMax; // 16.16
    int32_t zMin, zMax; // used only with AREA_Z_VALID
    uint8_t flags; // AREA_*
    uint8_t reserved[3];
};
static_assert(sizeof(MissionArea) == 32, "an area row is 32 bytes");
enum
{
    AREA_ROW_BYTES = 32,
    AREA_BOUNDARY = 1,
    AREA_Z_VALID = 2
};
// Without AREA_Z_VALID the z range is -16384.0 .. +16384.0.
enum : int32_t
{
    AREA_Z_DEFAULT_MIN = -16384 * 65536,
    AREA_Z_DEFAULT_MAX = 16384 * 65536
};

// The table as the mission reader keeps it (at most 65535 rows).
int32_t world_AreaCount();
const MissionArea* world_Area(int32_t row); // NULL outside 0..count-1
// Copies count rows in (count 0 or rows NULL empties the table); -1 when
// count is negative or above 65535.
int world_SetAreas(const MissionArea* rows, int32_t count);
void world_ClearAreas();
// The first row with the id, or -1.
int32_t world_FindArea(int32_t id);
// Inclusive on every side; z against the row's range or the default one.
int world_PointInArea(const MissionArea* area, int32_t x, int32_t y, int32_t z);

// True when the local player exists, at least one boundary area exists and
// the player's x and y lie inside none of them.
int world_PlayerOutsideBounds();
// Adds 1 to the out-of-bounds counter when the player is outside, else sets
// it to 0; the test's result.
int world_UpdateOutOfBounds();
int32_t world_OutOfBoundsCount();
void world_ResetOutOfBounds();
