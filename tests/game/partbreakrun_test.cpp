// A vehicle part shot off, as a player sees it, on the OpenGL device from
// WinMain: "Gunship" (iagunship.bms) with its gunship held in the air 14
// units in front of the player, rotor stopped, nose down toward him so that
// its tail rotor shows over the fin. A rocket of the player's is fired at the
// tail rotor from beside the helicopter; it strikes the helicopter and its
// blast breaks the tail rotor off (the item names node 3 breakable): the
// part's bit is set in the part mask and in the broken parts, an alarm zone
// of half size 20.0 stands around the part, the blast's full damage (the
// rocket does 250 to a vehicle within 1.0) comes off the helicopter's 300,
// and the tail rotor is no longer drawn. The frame after is kept as the
// picture "part_tailshot" beside the test and compared with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/aivair.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/heldgunship.h"
#include "support/refshot.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/targetscan.h"

namespace {

const int32_t U = 65536;
const int32_t W = 1024, H = 768;
const int32_t kGunship = 2051; // the light gunship's item
const int32_t kWholeAt = 40, kFireAt = 45, kShotAt = 200, kQuit = 210;
const int32_t kTailRotorNode = 3;
const int32_t kHitPoints = 300, kRocketDamage = 250;
const RefShotRect kGunshipRect = { 280, 150, 740, 400 };
// Around the tail rotor's blade over the fin (about 2 by 5 pixels at this
// distance, edge on); the smoke of the blast drifts well left of it.
const RefShotRect kTailRect = { 500, 178, 520, 198 };

struct Result
{
    int32_t gameFrames, menuFrames;
    int32_t found, breakable, fired;
    int32_t brokeAt; // the frame the part's bit was first seen, 0 never
    uint32_t partMask, brokenParts;
    int32_t hitPoints, alive;
    int32_t zoneAround; // an alarm zone of half size 20.0 centred on the part
    int32_t shots;
    RefShot tailShot;
    int32_t wholeToShot; // pixels changed over the tail rotor
};
Result g_run;
std::vector<uint32_t> g_whole;
FixedVec g_tail;

std::vector<uint32_t> Frame()
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H) return {};
    g_run.shots++;
    return px;
}

int32_t ZoneAround(const FixedVec& c)
{
    const int64_t half = 20 * U, slack = U / 16;
    for (const AlarmRow& z : AlarmZones) {
        if (z.lifetime == 0) continue;
        if (llabs((int64_t)z.xMin - (c.x - half)) <= slack && llabs((int64_t)z.xMax - (c.x + half)) <= slack
            && llabs((int64_t)z.yMin - (c.y - half)) <= slack
            && llabs((int64_t)z.zMax - (c.z + half)) <= slack)
            return 1;
    }
    return 0;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Result& r = g_run;
    Dcb* heli = heldgunship_Find(kGunship);
    Dcb* body = LocalPlayer.body;
    AivehRotor* rotor = heli ? aiveh_Rotor(heli) : nullptr;
    if (!heli || !body || !rotor || !heli->model || heli->model->nodeCount <= kTailRotorNode) {
        gamerun_QuitMission(f, 10);
        return;
    }
    r.found = 1;
    r.breakable = heli->def && (heli->def->breakable_parts >> kTailRotorNode & 1) ? 1 : 0;
    GameOptionBits |= GAMEOPT_PLAYER_UNTARGETABLE;
    body->hit_points = 100;
    heldgunship_Hold(heli, body);
    rotor->speed = 0;
    Orient tail;
    model_NodeWorldPos(&tail, nullptr, heli, &heli->model->nodes[kTailRotorNode], heli->model);
    g_tail = FixedVec { tail.x, tail.y, tail.z };
    if (f == kWholeAt) g_whole = Frame();
    if (f == kFireAt) {
        // From 12 units to the side of the tail rotor, level, straight at it.
        const Orient from { tail.x, tail.y + 12 * U, tail.z, heldgunship_Angle(-M_PI / 2), 0, 0 };
        const int32_t rocket = ammo_FindIndex("rocket");
        if (rocket > 0) {
            wpn_LaunchAmmo(&from, body, rocket);
            r.fired = 1;
        }
    }
    if (!r.brokeAt && (heli->part_mask >> kTailRotorNode & 1)) {
        r.brokeAt = f;
        r.zoneAround = ZoneAround(g_tail);
    }
    if (f == kShotAt) {
        r.partMask = heli->part_mask;
        r.brokenParts = heli->broken_parts;
        r.hitPoints = heli->hit_points;
        r.alive = heli->flags & DCB_NOT_ALIVE ? 0 : 1;
        const std::vector<uint32_t> shot = Frame();
        if (!shot.empty()) {
            r.tailShot = refshot_Check(shot, W, H, kGunshipRect, "part_tailshot");
            if (!g_whole.empty()) r.wholeToShot = refshot_CountChanged(g_whole, shot, W, kTailRect, 24);
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

// The plain run's device and mission come back with GameRunTest's TearDown.
class PartBreakRun : public GameRunTest
{
};

TEST_F(PartBreakRun, ARocketAtTheTailRotorBreaksItOffAndItIsNoLongerDrawn)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iagunship.bms";
    Result r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "partbreak.run"));
    ASSERT_EQ(r.found, 1) << "no gunship or player";
    ASSERT_EQ(r.breakable, 1) << "the gunship's tail rotor is not breakable";
    ASSERT_EQ(r.fired, 1) << "no rocket";
    ASSERT_GT(r.brokeAt, kFireAt) << "the tail rotor never broke off";
    // 12 units at 150 a second: the rocket strikes within half a second.
    EXPECT_LT(r.brokeAt, kFireAt + 62);
    EXPECT_EQ(r.zoneAround, 1) << "no alarm zone around the broken part";
    EXPECT_EQ(r.partMask, 1u << kTailRotorNode) << "only the tail rotor is hidden";
    EXPECT_EQ(r.brokenParts & (1u << kTailRotorNode), 1u << kTailRotorNode);
    EXPECT_EQ(r.hitPoints, kHitPoints - kRocketDamage);
    EXPECT_EQ(r.alive, 1);
    ASSERT_EQ(r.shots, 2) << "a frame was not read";
    ASSERT_EQ(r.tailShot.found, 1) << "no reference picture";
    EXPECT_LE(r.tailShot.differing, r.tailShot.pixels / 50);
    // Held still with its rotor stopped, nothing but the blade changes there.
    EXPECT_GE(r.wholeToShot, 8) << "the broken tail rotor is still drawn";
}

} // namespace
