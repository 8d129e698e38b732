// The map marker table: the objects the game server has each client show on
// its maps. Least form until the map markers are built: the entries are
// those the client's status handlers keep (mp/clstatus.h), drawing is
// written to the service log.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    MAP_MARKERS = 512
};
// The object of a table entry; null for a free entry, an entry outside
// 0..MAP_MARKERS-1 or an object index that names nothing.
Dcb* mapmark_Object(int32_t entry);
void mapmark_DrawAll(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
