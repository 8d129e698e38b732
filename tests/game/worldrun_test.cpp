// The starter mission run as a player runs it draws its world every frame:
// the whole game starts headless from WinMain on the starter mission and,
// inside the "Game Loop" state, every frame's world render draws the
// mission's crate through the object pass and a building through the
// building pass, and their models reach the recording device.
//
// The mission's bunker has no model in the built data and the player's body
// waits inactive at the origin, so the run stands the body up on open ground
// facing +x, puts the crate 6 units ahead and gives the bunker the crate's
// model 14 units ahead, as a mission with a modelled building would place it.
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "gfx/ghw.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "render/objlod.h"
#include "render/render.h"
#include "render/vis.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

// The frame the player began to leave the mission on (0: not yet).
int32_t g_quitFrom;

const int32_t U = 65536;
const int32_t FIRST_COUNTED = 6, LAST_COUNTED = 25;

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t setUp; // the spot, the crate and the bunker were found
    int32_t framesCounted;
    int32_t framesWithBoth; // frames in which the world drew the crate and the building
    int32_t crateDraws, buildingDraws;
    int32_t buildingListed; // the building was on the frame's building list
    int32_t modelCalls; // indexed draws on the device made by those object draws
};

RunResult g_run;
Dcb* g_crate;
Dcb* g_bunker;
int32_t g_frameCrate, g_frameBuilding;

// Every object the passes draw goes on to the object draw; the crate and the
// building are counted, with the device's indexed draws they cause.
void CountingDraw(Dcb* object, int32_t size, int32_t frustum)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    const size_t first = dev ? d3dtest_CallCount(dev) : 0;
    render_DrawObject(object, size, frustum);
    const bool ours = object == g_crate || object == g_bunker;
    if (!ours) return;
    if (object == g_crate) g_frameCrate++;
    if (object == g_bunker) g_frameBuilding++;
    for (size_t i = first; dev && i < d3dtest_CallCount(dev); i++)
        if (d3dtest_Call(dev, i)->op == D3DOP_DrawIndexedPrimitive) g_run.modelCalls++;
}

Dcb* FindById(Dcb* pool, int32_t count, int32_t shortId)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index && pool[i].def && pool[i].def->id == shortId) return &pool[i];
    return nullptr;
}

// Dry ground that stays within a unit of its height for 16 units along +x.
bool FindOpenGround(int32_t* x, int32_t* y, int32_t* h)
{
    for (int32_t cy = -300; cy <= 300; cy += 20)
        for (int32_t cx = -300; cx <= 300; cx += 20) {
            const int32_t h0 = polytrn_HeightAt(cx * U, cy * U);
            bool open = h0 > EnvSettings.waterHeight + U;
            for (int32_t d = 0; d <= 16 && open; d += 2) {
                const int32_t hd = polytrn_HeightAt((cx + d) * U, cy * U) - h0;
                open = hd > -U && hd < U;
            }
            if (open) {
                *x = cx * U;
                *y = cy * U;
                *h = h0;
                return true;
            }
        }
    return false;
}

void PlaceOn(Dcb* o, int32_t x, int32_t y, int32_t z)
{
    o->place = { x, y, z, 0, 0, 0 };
    o->prev_place = o->place;
    o->flags &= ~DCB_INACTIVE;
    move_BuildTransform(o);
}

void SetUpWorld()
{
    Dcb* body = LocalPlayer.body;
    g_crate = FindById(MItems, MItemCount, 2001);
    g_bunker = FindById(DItems, DItemCount, 4001);
    int32_t x, y, h;
    if (!body || !g_crate || !g_crate->model || !g_bunker || !FindOpenGround(&x, &y, &h)) return;
    PlaceOn(body, x, y, h + ORG_ROOT_HEIGHT);
    PlaceOn(g_crate, x + 6 * U, y, polytrn_HeightAt(x + 6 * U, y));
    g_bunker->model = g_crate->model;
    g_bunker->radius = 0;
    PlaceOn(g_bunker, x + 14 * U, y + 2 * U, polytrn_HeightAt(x + 14 * U, y + 2 * U));
    world_RebuildNearLists();
    WorldRenderDraw = CountingDraw;
    g_run.setUp = 1;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f >= FIRST_COUNTED && f <= LAST_COUNTED && g_run.setUp) {
        g_run.framesCounted++;
        g_run.crateDraws += g_frameCrate;
        g_run.buildingDraws += g_frameBuilding;
        if (g_frameCrate && g_frameBuilding) g_run.framesWithBoth++;
        for (int32_t i = 0; i < VisState.buildingCount; i++)
            if (VisState.buildings[i].object == g_bunker) g_run.buildingListed++;
    }
    g_frameCrate = g_frameBuilding = 0;
    if (f == 3) SetUpWorld();
    if (f == LAST_COUNTED + 1) {
        WorldRenderDraw = render_DrawObject;
        if (!g_quitFrom) g_quitFrom = f;
    }
    if (!g_quitFrom && f == 2000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class WorldRun : public GameRunTest
{
};

TEST_F(WorldRun, EveryFrameDrawsTheMissionsBuildingAndCrate)
{
    RunResult r = {};
    gamerun_KeepCalls = 1; // the frames read the device's calls
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "world.run"));
    ASSERT_GT(r.gameFrames, LAST_COUNTED) << "the mission did not run";
    ASSERT_EQ(r.setUp, 1) << "no crate, bunker or open ground in the starter mission";
    const int32_t frames = LAST_COUNTED - FIRST_COUNTED + 1;
    EXPECT_EQ(r.framesCounted, frames);
    EXPECT_EQ(r.framesWithBoth, frames);
    EXPECT_EQ(r.buildingListed, frames);
    // Without an interior the building is drawn once a frame, like the crate
    // (the settings' shadows redraw neither: no shadow reaches them).
    EXPECT_EQ(r.crateDraws, frames);
    EXPECT_EQ(r.buildingDraws, frames);
    EXPECT_GT(r.modelCalls, 0) << "the models reached the device";
}

} // namespace
