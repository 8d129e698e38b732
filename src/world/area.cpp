/*
 * Holds the mission's areas in one vector and answers point and boundary questions from it. Row
 * pointers from world_Area last only until the table is set or cleared. The out-of-bounds count is
 * separate state: world_UpdateOutOfBounds raises it on each call in a row that finds the player
 * outside, and clearing the areas does not touch it.
 */
#include "world/area.h"

#include <cstddef>
#include <vector>

#include "world/dcb.h"
#include "world/world.h"

static std::vector<MissionArea> s_areas;
static int32_t s_outOfBounds;

int32_t world_AreaCount()
{
    return (int32_t)s_areas.size();
}

const MissionArea* world_Area(int32_t row)
{
    return row >= 0 && row < (int32_t)s_areas.size() ? &s_areas[(size_t)row] : nullptr;
}

int world_SetAreas(const MissionArea* rows, int32_t count)
{
    if (count < 0 || count > 65535) return -1;
    s_areas.clear();
    if (rows) s_areas.assign(rows, rows + count);
    return 0;
}

void world_ClearAreas()
{
    s_areas.clear();
}

int32_t world_FindArea(int32_t id)
{
    for (size_t i = 0; i < s_areas.size(); i++)
        if (s_areas[i].id == id) return (int32_t)i;
    return -1;
}

int world_PointInArea(const MissionArea* a, int32_t x, int32_t y, int32_t z)
{
    if (!a) return 0;
    int32_t zMin = a->flags & AREA_Z_VALID ? a->zMin : AREA_Z_DEFAULT_MIN;
    int32_t zMax = a->flags & AREA_Z_VALID ? a->zMax : AREA_Z_DEFAULT_MAX;
    return a->xMin <= x && x <= a->xMax && a->yMin <= y && y <= a->yMax && zMin <= z && z <= zMax;
}

int world_PlayerOutsideBounds()
{
    const Dcb* player = world_PlayerObject();
    if (!player) return 0;
    const int32_t x = player->place.x, y = player->place.y;
    bool anyBoundary = false;
    for (const MissionArea& a : s_areas) {
        if (!(a.flags & AREA_BOUNDARY)) continue;
        anyBoundary = true;
        // Lying in one boundary area is enough, so several of them together can form one playing
        // field. Height plays no part, even for a row with AREA_Z_VALID.
        if (a.xMin <= x && x <= a.xMax && a.yMin <= y && y <= a.yMax) return 0;
    }
    return anyBoundary;
}

int world_UpdateOutOfBounds()
{
    int outside = world_PlayerOutsideBounds();
    s_outOfBounds = outside ? s_outOfBounds + 1 : 0;
    return outside;
}

int32_t world_OutOfBoundsCount()
{
    return s_outOfBounds;
}

void world_ResetOutOfBounds()
{
    s_outOfBounds = 0;
}
