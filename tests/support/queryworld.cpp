/*
 * Sets up the global terrain and object pools for query tests and takes them down again. The
 * height samples stay in a vector of this file that the terrain only points to, so that pointer is
 * detached before the maps are freed. Ground comes first, walls are then cut into it, and objects
 * are placed into pool slots by index.
 */
#include "support/queryworld.h"

#include <cmath>
#include <cstring>

#include <vector>

#include "support/files_env.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "soldiers/player.h"
#include "terrain/env.h"

namespace {
std::vector<uint16_t> g_heights;

int Rebuild()
{
    // The pyramid is a heap block of the maps; the height field is ours.
    Terrain.heightField = nullptr;
    polytrn_FreeMaps();
    Terrain.heightField = g_heights.data();
    const int rc = polytrn_BuildPyramid();
    Terrain.heightField = g_heights.data();
    return rc;
}
} // namespace

int terraintest_Flat(int32_t heightUnits)
{
    filestest_Setup(); // the pyramid is a heap block
    terraintest_Clear();
    // One sample for each of 1024 x 1024 cells, with 8 fraction bits: 10 units are stored as 2560.
    // 255 gives 65280, the last whole unit that fits 16 bits.
    g_heights.assign((size_t)1 << 20, (uint16_t)(heightUnits * 256));
    Terrain.SectorMap[0][0] = 1;
    Terrain.SectorMap[0][1] = 3;
    Terrain.SectorMap[1][0] = 2;
    Terrain.SectorMap[1][1] = 4;
    return Rebuild();
}

int terraintest_Wall(int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t heightUnits)
{
    // Both ends are included and cells off the map are skipped. The heights must already have been
    // filled by terraintest_Flat, as the vector is empty before that.
    for (int32_t r = r0; r <= r1; r++)
        for (int32_t c = c0; c <= c1; c++)
            if (r >= 0 && r < 1024 && c >= 0 && c < 1024) g_heights[(size_t)(r * 1024 + c)] = (uint16_t)(heightUnits * 256);
    return Rebuild();
}

void terraintest_Clear()
{
    Terrain.heightField = nullptr;
    polytrn_FreeMaps();
    polytrn_ClearState(&Terrain);
    g_heights.clear();
}

void boxtest_Model(BoxModel* m, float hx, float hy, float hz)
{
    const float lo[3] = { -hx, -hy, -hz }, hi[3] = { hx, hy, hz };
    gpm_BuildBoxCollision(&m->coll, lo, hi);
    memset(&m->header, 0, sizeof m->header);
    m->header.collision = &m->coll.model;
    // 16.16 fixed point: half sizes 1, 1, 1 give sqrt(3) * 65536, cut to 113511.
    m->header.radius = (int32_t)(std::sqrt((double)hx * hx + (double)hy * hy + (double)hz * hz) * 65536.0);
}

Dcb* boxtest_Place(Dcb* pool, int32_t index, int32_t* used, ItemDef* def, BoxModel* m, double x, double y, double z)
{
    Dcb* o = &pool[index];
    memset(o, 0, sizeof *o);
    o->type_index = 1;
    o->def = def;
    o->model = m ? &m->header : nullptr;
    // Without a model the radius is half a unit.
    o->radius = m ? m->header.radius : 0x8000;
    o->place.x = (int32_t)std::lround(x * 65536.0);
    o->place.y = (int32_t)std::lround(y * 65536.0);
    o->place.z = (int32_t)std::lround(z * 65536.0);
    o->first_door = -1;
    // The count only grows: placing index 5 with 2 in use makes it 6, and slots 2 to 4 keep what
    // they held.
    if (*used <= index) *used = index + 1;
    return o;
}

void QueryWorldTest::SetUp()
{
    math_InitSinTable();
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    ASSERT_EQ(terraintest_Flat(0), 0);
    crate.kind = ITEM_OBJECT;
    building.kind = ITEM_BUILDING;
    person.kind = ITEM_PERSON;
    vehicle.kind = ITEM_VEHICLE;
    missile.kind = ITEM_OBJECT;
    missile.attrib = ITEMA_MISSILE;
    boxtest_Model(&box, 1, 1, 1);
    boxtest_Model(&thin, 0.1f, 1, 1);
}

void QueryWorldTest::TearDown()
{
    terraintest_Clear();
    world_Clear();
    dcb_FreePools();
    // These globals outlive the fixture, so values set by one test would otherwise reach the next.
    EnvSettings.waterHeight = 0;
    ViewDistance = 0x7FFFFFFF;
    GameOptionBits = 0;
}

Dcb* QueryWorldTest::D(int32_t i, ItemDef* def, double x, double y, double z, BoxModel* m)
{
    return boxtest_Place(DItems, i, &DItemCount, def, m ? m : &box, X0 + x, Y0 + y, Z0 + z);
}

Dcb* QueryWorldTest::M(int32_t i, ItemDef* def, double x, double y, double z, BoxModel* m)
{
    return boxtest_Place(MItems, i, &MItemCount, def, m ? m : &box, X0 + x, Y0 + y, Z0 + z);
}

Dcb* QueryWorldTest::P(int32_t i, int8_t side, double x, double y)
{
    Dcb* p = boxtest_Place(OItems, i, &OItemCount, &person, nullptr, X0 + x, Y0 + y, Z0);
    p->side = side;
    p->hit_points = 100;
    // Counted from 1, so the person at index 0 still gets a nonzero id.
    p->mission_id = i + 1;
    return p;
}
