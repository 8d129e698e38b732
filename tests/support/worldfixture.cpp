/*
 * Sets the global game state that world and session tests start from, and builds small fixtures to
 * put in it. A session covers the role, the clock and the settings; a world covers the pools,
 * tables and log, and the two are started and ended separately. Objects and weapons are written
 * straight into the global pools and tables, so they need a started world.
 */
#include "worldfixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "core/str.h"
#include "files_env.h"
#include "frontend/cfgfile.h"
#include "platform/platform.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "terrain/trnmaps.h"
#include "testfs.h"
#include "weapons/action.h"
#include "weapons/objwords.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

void worldtest_SetRole(int32_t netGame, int32_t localServer, int32_t serverHasPlayer)
{
    NetGame = netGame;
    LocalServer = localServer;
    ServerHasPlayer = serverHasPlayer;
}

void worldtest_StartSession(uint32_t clockMs, int32_t netGame, int32_t localServer, int32_t serverHasPlayer)
{
    plat_UseTestClock(1);
    plat_SetTestClock(clockMs);
    // Zeroed before the defaults go in, so a field the defaults leave alone cannot carry a value
    // over from an earlier test.
    memset(&GameSettings, 0, sizeof GameSettings);
    cfgfile_SetDefaults();
    worldtest_SetRole(netGame, localServer, serverHasPlayer);
}

void worldtest_EndSession()
{
    worldtest_SetRole(0, 0, 0);
    plat_UseTestClock(0);
}

int worldtest_StartWorld()
{
    filestest_Setup();
    // A fixed address keeps object addresses the same from test to test.
    if (dcb_AllocPoolsAt(0) != 0) return -1;
    world_Clear();
    objw_Reset();
    act_Init();
    item_FreeDefs();
    wpn_ResetRun();
    wpn_ResetTable();
    player_Reset();
    GameRuleFlags = 0;
    for (int32_t c = 0; c < WPN_CLASSES; c++)
        ammoclass_max_carry[c] = 1000;
    ErrLogEnabled = 1;
    std::remove("_errlog.txt");
    return 0;
}

void worldtest_EndWorld()
{
    ErrLogEnabled = 0;
    player_Reset();
    item_FreeDefs();
    dcb_FreePools();
}

WeaponType* worldtest_Weapon(int32_t id, const char* name, int32_t category, int32_t rank)
{
    // The id is used as an index without a check, so it must lie within WeaponTable. The pointer
    // is to the live record, and a test can fill in further fields through it.
    WeaponType* w = &WeaponTable[id];
    memset(w, 0, sizeof *w);
    str_Copy(w->name, sizeof w->name, name);
    w->category = category;
    w->rank = rank;
    return w;
}

bool worldtest_FixtureTerrain(MissionHeader* header)
{
    str_Copy(header->terrain, sizeof header->terrain, "qt");
    if (!test_WriteFile(
            "qt.trn", "polytrn_colormap c.tga\r\npolytrn_detailmap d.tga\r\npolytrn_polydata p.lod\r\n"))
        return false;
    // The two maps hold 1024 x 1024 entries each, so they are written once per working folder and
    // reused; the small definition above is rewritten on each call.
    if (!test_FileExists("c.tga")) {
        std::vector<uint32_t> grey(1024 * 1024, 0xFF808080u);
        if (polytrn_WriteColorTga("c.tga", grey.data(), 1024, 1024) != 0) return false;
    }
    if (!test_FileExists("m.smp")) {
        std::vector<uint16_t> none(1024 * 1024, 0);
        if (polytrn_WriteShadowCache("m.smp", none.data()) != 0) return false;
    }
    return true;
}

int worldtest_BoxModel(ByteBuffer* file, ModelResource* res, const float lo[3], const float hi[3])
{
    std::vector<GpmSourceVertex> v;
    // Bits 0, 1 and 2 of the corner number choose hi over lo for x, y and z: corner 5 is (hi x, lo
    // y, hi z). Corners 0 to 3 thus share the low z and 4 to 7 the high z, and the four triangles
    // below cover those two sides.
    for (int i = 0; i < 8; i++)
        v.push_back(GpmSourceVertex {
            { i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2] }, { 0, 0, 1 }, { 0, 0 } });
    const std::vector<uint32_t> idx = { 0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6 };
    GpmSourceMesh mesh { "Box", v.data(), 8, idx.data(), (int32_t)idx.size(), nullptr };
    GpmSourceLod lod { &mesh, 1 };
    GpmModelSource src { &lod, 1 };
    bytebuf_Init(file);
    char err[128] = "";
    if (gpm_BuildSegmented(&src, file, err, sizeof err) != 0) return -1;
    return gpm_ReadModelBytes(res, bytebuf_GetData(file), (size_t)bytebuf_GetSize(file)) == 0 ? 0 : -1;
}

Dcb* worldtest_PutObject(Dcb* pool, int32_t* used, ItemDef* def, int32_t x, int32_t y, int32_t z)
{
    // The count is not checked against the pool's size, so the caller must leave room. Fields not
    // set here keep what the slot already held.
    Dcb* o = &pool[(*used)++];
    // The index comes from the pointer's distance into ItemDefs, so def must be an element of that
    // table: &ItemDefs[3] gives 3.
    o->type_index = (int32_t)(def - ItemDefs);
    o->def = def;
    o->hit_points = def->hp;
    o->place = { x, y, z, 0, 0, 0 };
    // With both places equal, the object does not seem to have moved since the tick before.
    o->prev_place = o->place;
    move_BuildTransform(o);
    return o;
}

int32_t worldtest_LiveRounds()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        n += round_IsLive(&round_GetPool()[i]) ? 1 : 0;
    return n;
}

Dcb* worldtest_LastRound()
{
    Dcb* made = nullptr;
    // The loop does not stop at the first live round, so with slots 2 and 5 live it returns slot
    // 5.
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        if (round_IsLive(&round_GetPool()[i])) made = &round_GetPool()[i];
    return made;
}
