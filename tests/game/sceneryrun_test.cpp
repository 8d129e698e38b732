// Scenery that falls in the running game: "Scenery Drill" (iascenery.bms,
// instant action) starts headless from WinMain. East of the player
// stand two palm trees, a warehouse and a crane (its mast and, at the mast's
// top, its boom). Once the mission runs, each takes the blow that ends its
// hit points as rounds deal them (hit points, then the hit event):
// - the first palm falls: it is down (flags 0xC) and its leaves fly (the
//   foliage effects spread over its crown), while the second stands;
// - the warehouse collapses: it tells the clients, runs its 64 steps of dust
//   along its walls, an alarm goes up where it stood, and then it shows its
//   rubble (flags 0xC, the husk model);
// - the crane's mast falls: the boom, linked to it by standing on its x and
//   y, drops the twelve units to the terrain and lies there.
// - behind the player a locomotive of team 5, whose train speed the
//   mission's start event sets to 20 km/h, runs north along y on marker
//   path 2: passing the path's first marker sets the mission fact of (team
//   5, path 2, marker 0); destroyed, it stops.
// A second run draws on the OpenGL device at 1024 x 768: the view east
// before and after, kept as reference pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "mission/event.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/roundhit.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

const int32_t U = 65536;
// A static object thinks on every eighth tick, so the collapse's 64 steps of
// 8 ticks take about 1024.
const int32_t kFind = 3, kBlow = 20, kQuit = 1300;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found; // bit 0, 1 the palms, 2 the warehouse, 3 the mast, 4 the boom
    int32_t linked; // the mast and the boom are partners
    uint32_t palmFlags, otherPalmFlags;
    int32_t leaves, pieces; // the falling palm's effects seen in the spawn record
    uint32_t shedFlagsDying; // the frame after the blow
    int32_t shedAlarm; // an alarm row over the warehouse in the tick after its death
    int32_t shedCounterLast; // its collapse counter at the end
    uint32_t shedFlagsEnd;
    int32_t shedHusk; // it has a husk model to show
    int32_t shedTimerEnd;
    int32_t boomStartZ, boomLowestZ, boomEndZ, groundZ; // 16.16
    int32_t boomFalling; // the boom had the falling mover the frame after the blow
    int32_t boomLanded; // it ended with the effect carrier
    int32_t locoFound, locoStartY, locoWant, locoFactFrame, locoIndex;
    int32_t locoBlowY, locoEndY, locoEndSpeed;
    uint32_t locoFlags;
};

RunResult g_run;
Dcb *g_palm, *g_otherPalm, *g_shed, *g_mast, *g_boom, *g_loco;
const int32_t kLocoBlow = 600; // frames: the locomotive has passed its first marker

Dcb* ById(Dcb* pool, int32_t count, int32_t cap, int32_t id)
{
    for (int32_t i = 0; pool && i < count && i < cap; i++)
        if (pool[i].type_index && pool[i].mission_id == id) return &pool[i];
    return nullptr;
}

void Blow(Dcb* o)
{
    RoundHit* h = round_GetLastHit();
    memset(h, 0, sizeof *h);
    h->victim = o;
    h->damage = o->hit_points;
    o->hit_points = 0;
    if (o->event_handler) o->event_handler(o, DCBEV_HIT, 0);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    RunResult& r = g_run;
    const int32_t f = ++r.gameFrames;
    if (f == kFind) {
        g_palm = ById(DItems, DItemCount, DCB_DITEMS, 501);
        g_otherPalm = ById(DItems, DItemCount, DCB_DITEMS, 502);
        g_shed = ById(DItems, DItemCount, DCB_DITEMS, 601);
        g_mast = ById(MItems, MItemCount, DCB_MITEMS, 701);
        g_boom = ById(MItems, MItemCount, DCB_MITEMS, 702);
        const Dcb* all[5] = { g_palm, g_otherPalm, g_shed, g_mast, g_boom };
        for (int i = 0; i < 5; i++)
            if (all[i] && all[i]->model) r.found |= 1 << i;
        g_loco = ById(MItems, MItemCount, DCB_MITEMS, 801);
        if (g_loco) {
            r.locoFound = 1;
            r.locoStartY = g_loco->place.y;
        }
        if (g_boom) {
            r.boomStartZ = r.boomLowestZ = g_boom->place.z;
            r.groundZ = polytrn_HeightAt(g_boom->place.x, g_boom->place.y);
        }
    }
    if (r.found != 0x1F || f < kFind) {
        gamerun_QuitMission(f, kFind + 1);
        return;
    }
    if (f == kBlow) {
        r.linked = g_mast->work_ptr == g_boom && g_boom->work_ptr == g_mast;
        part_ClearSpawns();
        Blow(g_palm);
        for (int32_t i = 0; i < part_SpawnCount(); i++) {
            const EffectSpawn* s = part_SpawnAt(i);
            r.leaves += strcmp(s->name, "Effect_TreeFoliageExp") == 0;
            r.pieces += strcmp(s->name, "Effect_TreeWoodExp") == 0;
        }
        r.palmFlags = g_palm->flags;
        Blow(g_shed);
        Blow(g_mast);
    }
    if (f == kBlow + 1) {
        r.shedFlagsDying = g_shed->flags;
        r.boomFalling = g_boom->move_fn == move_CraneBoomFall;
    }
    if (f > kBlow && f < kBlow + 100) {
        // The collapse's first step raises the alarm over the warehouse (the
        // list lasts a tick).
        for (int32_t i = 0; i < AlarmList1Count && i < ALARM_ROWS; i++) {
            const AlarmRow& a = AlarmList1[i];
            r.shedAlarm |= a.xMin <= g_shed->place.x && a.xMax >= g_shed->place.x && a.yMin <= g_shed->place.y
                && a.yMax >= g_shed->place.y;
        }
    }
    if (f > kBlow && g_boom->place.z < r.boomLowestZ) r.boomLowestZ = g_boom->place.z;
    if (g_loco) {
        if (!r.locoFactFrame && event_GroupClassFact(5, 2, 0)) {
            r.locoFactFrame = f;
            r.locoWant = dcb_WantSpeed(g_loco);
            r.locoIndex = g_loco->ai_data ? g_loco->ai_data->path_start : -1;
        }
        if (f == kLocoBlow) {
            r.locoBlowY = g_loco->place.y;
            Blow(g_loco);
        }
    }
    if (f == kQuit - 1) {
        r.otherPalmFlags = g_otherPalm->flags;
        r.shedCounterLast = g_shed->class_block.class_word[0];
        r.shedFlagsEnd = g_shed->flags;
        r.shedHusk = g_shed->husk_model != nullptr;
        r.shedTimerEnd = g_shed->think_timer;
        r.boomEndZ = g_boom->place.z;
        r.boomLanded = g_boom->move_fn == move_EffectCarrier;
        if (g_loco) {
            r.locoEndY = g_loco->place.y;
            r.locoEndSpeed = dcb_Speed(g_loco);
            r.locoFlags = g_loco->flags;
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

// The drawn run: looking east at the scenery before the blows and once the
// warehouse has collapsed and the boom lies on the ground.
const int32_t W = 1024, H = 768;
const int32_t kBefore = 15, kAfter = 1250, kDrawnQuit = 1260;
const RefShotRect kView = { 0, 100, 1023, 700 };

struct DrawnResult
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    int32_t changed; // pixels of the view that changed between the two frames
    RefShot before, after;
};
DrawnResult g_drawn;
std::vector<uint32_t> g_beforePixels;

void DrawnFrame()
{
    if (!gamerun_InMission(g_drawn.gameFrames, &g_drawn.menuFrames)) return;
    DrawnResult& r = g_drawn;
    const int32_t f = ++r.gameFrames;
    if (Dcb* body = LocalPlayer.body) {
        body->place.yaw = 0; // east
        body->place.pitch = 0x04000000; // a little up: the crane's top in view
    }
    if (f == kFind) {
        g_palm = ById(DItems, DItemCount, DCB_DITEMS, 501);
        g_shed = ById(DItems, DItemCount, DCB_DITEMS, 601);
        g_mast = ById(MItems, MItemCount, DCB_MITEMS, 701);
    }
    if (f == kBlow && g_palm && g_shed && g_mast) {
        Blow(g_palm);
        Blow(g_shed);
        Blow(g_mast);
    }
    int32_t w = 0, h = 0;
    if (f == kBefore) {
        g_beforePixels = gamerun_ReadBackBuffer(&w, &h);
        r.before = refshot_Check(g_beforePixels, w, h, kView, "scenery_before", 48);
    }
    if (f == kAfter) {
        std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H && px.size() == g_beforePixels.size();
        if (r.read) {
            r.changed = refshot_CountChanged(g_beforePixels, px, W, kView, 24);
            r.after = refshot_Check(px, w, h, kView, "scenery_after", 48);
        }
    }
    gamerun_QuitMission(f, kDrawnQuit);
    gamerun_QuitMission(f, 3000);
}

class SceneryRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SceneryRun, ATreeFallsAWarehouseCollapsesAndACranesBoomDrops)
{
    gamerun_Mission = "iascenery.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "scenery.run"));
    ASSERT_EQ(r.found, 0x1F) << "two palms, the warehouse, the mast and the boom, each with its model";
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";

    EXPECT_EQ(r.palmFlags & 0xC, 0xCu) << "the palm is down";
    EXPECT_GT(r.leaves, 0) << "its crown's leaves fly";
    EXPECT_EQ(r.otherPalmFlags & 0xC, 0u) << "the other palm stands";

    EXPECT_EQ(r.shedFlagsDying & 0xC, 0xCu);
    EXPECT_EQ(r.shedAlarm, 1) << "whoever is near hears the collapse";
    EXPECT_EQ(r.shedCounterLast, 64) << "the collapse ran its 64 steps";
    EXPECT_EQ(r.shedFlagsEnd & 0xC, 0xCu);
    EXPECT_EQ(r.shedHusk, 1) << "its rubble shows";
    EXPECT_LE(r.shedTimerEnd, 64);

    EXPECT_EQ(r.linked, 1) << "the boom stands on the mast's x and y";
    EXPECT_EQ(r.boomFalling, 1);
    EXPECT_NEAR((double)(r.boomStartZ - r.groundZ) / U, 12.0, 0.1) << "the boom starts at the mast's top";
    EXPECT_EQ(r.boomEndZ, r.groundZ) << "and lies on the terrain";
    EXPECT_EQ(r.boomLowestZ, r.groundZ) << "never below it";
    EXPECT_EQ(r.boomLanded, 1);

    ASSERT_EQ(r.locoFound, 1);
    EXPECT_GT(r.locoFactFrame, 0) << "the locomotive passed its path's first marker";
    EXPECT_EQ(r.locoWant, world_KmhToSpeed(20)) << "its team's train speed";
    EXPECT_EQ(r.locoIndex, 1) << "and heads for the second";
    EXPECT_GT(r.locoBlowY - r.locoStartY, 10 * U) << "north along y";
    EXPECT_EQ(r.locoFlags & 0xC, 0xCu) << "destroyed";
    EXPECT_EQ(r.locoEndSpeed, 0) << "it has stopped";
    EXPECT_LT(r.locoEndY - r.locoBlowY, 4 * U);
}

TEST_F(SceneryRun, TheViewEastBeforeAndAfterTheFalls)
{
    gamerun_Mission = "iascenery.bms";
    gamerun_UseOpenGl(6);
    DrawnResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, DrawnFrame, g_drawn, &r, "scenerydrawn.run"));
    ASSERT_GT(r.gameFrames, kDrawnQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.changed, 2000) << "the fallen palm, the rubble and the boom on the ground";
    for (const RefShot* s : { &r.before, &r.after }) {
        EXPECT_EQ(s->found, 1);
        EXPECT_LE(s->differing, s->pixels / 50);
    }
}

} // namespace
