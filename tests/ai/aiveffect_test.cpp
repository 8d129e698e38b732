// AI vehicle effects on the game's own items: flare salvos over three flare
// nodes (3, 2, 1, then 3 again) and the seeker's warning that starts them,
// the muzzle node the last shot chose, the winch paying out and its rope,
// and the wreck
// of a destroyed helicopter: it falls and lands on dry ground with a scorch
// mark, turns its pitch to the slope's, or splashes into water and sinks.
#include "ai/aiveffect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "render/models/gpmfile.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "terrain/scorch.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t kHeli = 2050;
const int32_t DEG = 11930464;

class AivEffectTest : public AivWorldTest
{
protected:
    int32_t water = 0;
    void SetUp() override
    {
        AivWorldTest::SetUp();
        scorch_Clear();
        water = EnvSettings.waterHeight;
        ASSERT_TRUE(aivtest_WriteKeyed("tcounter.aip", "type HELO\r\nEVADE_FLAGS COUNTER\r\n"));
    }
    void TearDown() override
    {
        EnvSettings.waterHeight = water;
        scorch_Clear();
        AivWorldTest::TearDown();
    }
    Dcb* Heli(double z)
    {
        Dcb* o = devtest_Put(MItems, 0, &MItemCount, kHeli);
        o->side = 2;
        o->hit_points = 100;
        o->place = Orient { U(20), U(-20), U(z), 0, 0, 0 };
        EXPECT_TRUE(aiveh_AttachBrain(o, "tcounter.aip"));
        return o;
    }
};

TEST_F(AivEffectTest, SalvosRunDownTheFlareNodesAndAWarningStartsThem)
{
    Dcb* heli = Heli(30);
    AiVehicleBrain* b = aiveh_Brain(heli);
    ModelNode nodes[3] = {};
    b->flare_nodes.count = 3;
    for (int i = 0; i < 3; i++)
        b->flare_nodes.node[i] = &nodes[i];
    const int32_t salvo[] = { 3, 2, 1, 3, 2 };
    int32_t total = 0;
    for (int32_t n : salvo) {
        aiveh_ReleaseFlares(heli);
        total += n;
        EXPECT_EQ(aivtest_LiveRounds(heli), total);
    }
    // Without flare nodes one flare leaves the vehicle itself.
    b->flare_nodes.count = 0;
    aiveh_ReleaseFlares(heli);
    EXPECT_EQ(aivtest_LiveRounds(heli), total + 1);

    // A seeker homing on a vehicle that counters: flares for 93 updates.
    EXPECT_EQ(b->flare_timer, 0);
    aiveh_MissileWarning(heli);
    EXPECT_EQ(b->flare_timer, AIVEH_FLARE_TIME);
    ASSERT_TRUE(aivtest_WriteKeyed("tcalm.aip", "type HELO\r\nEVADE_FLAGS COUNTER NO_ACTION\r\n"));
    Dcb* calm = devtest_Put(MItems, 1, &MItemCount, kHeli);
    AiVehicleBrain* c = aiveh_AttachBrain(calm, "tcalm.aip");
    ASSERT_TRUE(c);
    aiveh_MissileWarning(calm);
    EXPECT_EQ(c->flare_timer, 0) << "a vehicle that takes no action does not counter";
}

TEST_F(AivEffectTest, TheFireNodeIsTheLastShotsNode)
{
    Dcb* heli = Heli(30);
    AiVehicleBrain* b = aiveh_Brain(heli);
    EXPECT_EQ(aiveh_FireNode(heli, nullptr), -1) << "no shot yet";
    ModelHeader model = {};
    ModelNode nodes[5] = {};
    model.nodeCount = 5;
    model.nodes = nodes;
    heli->model = &model;
    b->primary_nodes.count = 2;
    b->primary_nodes.node[0] = &nodes[1];
    b->primary_nodes.node[1] = &nodes[2];
    b->secondary_nodes.count = 1;
    b->secondary_nodes.node[0] = &nodes[4];
    struct Case
    {
        uint8_t fire;
        int32_t node;
    } cases[] = {
        { 0x80 | 0x40 | 1, 2 }, // primary list, index 1
        { 0x80 | 0, 4 }, // secondary list, index 0
        { 0x80 | 1, -1 }, // past the secondary list
        { 0x40 | 1, -1 }, // no node chosen
    };
    for (const Case& c : cases) {
        b->fire_byte = c.fire;
        const ModelNode* out = nullptr;
        EXPECT_EQ(aiveh_FireNode(heli, &out), c.node) << (int)c.fire;
        if (c.node >= 0) EXPECT_EQ(out, &nodes[c.node]);
    }
    b->fire_byte = 0xC1;
    heli->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(aiveh_FireNode(heli, nullptr), -1) << "a dead vehicle shows no flash";
    heli->model = nullptr;
}

TEST_F(AivEffectTest, AWinchPaysOutInSixteenUpdatesAtRate0x1000)
{
    Dcb* heli = Heli(30);
    AiVehicleBrain* b = aiveh_Brain(heli);
    b->winch_mode[0] = 1;
    b->winch_rate[0] = 0x1000;
    for (int i = 0; i < 15; i++)
        aiveh_WinchUpdate(heli);
    EXPECT_EQ(b->winch_mode[0], 1);
    aiveh_WinchUpdate(heli);
    EXPECT_EQ(b->winch_position[0], 0x10000);
    EXPECT_EQ(b->winch_mode[0], 0) << "paid out: idle";
    // The rope end hangs about 18.7 units under the attach point.
    EXPECT_NEAR((b->winch_attach - b->winch_rope_end) / 65536.0, 18.7, 0.1);
    // The rope paid out: 30 points, the last 29 x 43690 (about 19.3 units)
    // under the first, give or take the bob of 3224.
    FixedVec rope[AIVEH_ROPE_POINTS];
    ASSERT_EQ(aiveh_RopePoints(heli, rope), AIVEH_ROPE_POINTS);
    EXPECT_NEAR((rope[0].z - rope[AIVEH_ROPE_POINTS - 1].z) / 65536.0, 29 * 43690 / 65536.0, 0.1);
    b->winch_mode[0] = -1;
    for (int i = 0; i < 16; i++)
        aiveh_WinchUpdate(heli);
    EXPECT_EQ(b->winch_position[0], 0);
    EXPECT_EQ(b->winch_mode[0], 0);
    // Hauled in, every point hangs on the attach point's vertical, bobbing
    // only.
    ASSERT_EQ(aiveh_RopePoints(heli, rope), AIVEH_ROPE_POINTS);
    for (const FixedVec& p : rope) {
        EXPECT_EQ(p.x, rope[0].x);
        EXPECT_EQ(p.y, rope[0].y);
        EXPECT_LE(std::abs(p.z - rope[0].z), 3224);
    }
}

TEST_F(AivEffectTest, AFallingWreckLandsScorchesAndSettles)
{
    Dcb* heli = Heli(12);
    heli->hit_points = 0;
    aiveh_CrashEffect(heli, 1, 0);
    EXPECT_EQ(heli->move_fn, aiveh_FallingWreckMove);
    EXPECT_TRUE(heli->flags & DCB_NOT_ALIVE);
    const int32_t marks = Scorches.count;
    int32_t t = 0;
    while (heli->move_fn == aiveh_FallingWreckMove && t < 500) {
        heli->move_fn(heli);
        t++;
    }
    ASSERT_EQ(heli->move_fn, aiveh_WreckSettleMove) << "landed on the dry ground";
    // 12 units under a gravity of 334 a tick, thrown up by the blast at
    // first (at most 8192 a tick): 69 to 97 updates.
    EXPECT_GE(t, 68);
    EXPECT_LE(t, 98);
    EXPECT_EQ(heli->place.z, -0x8000) << "dug in half a unit";
    EXPECT_EQ(Scorches.count, marks + 1) << "a scorch mark where it hit";

    // On the flat ground the rest pitch is 0: 10 degrees come down by 2 a
    // tick; 4 off is not yet within 4, 2 off is and takes the rest at once;
    // then the move ends.
    heli->place.pitch = (BinAngle)(10 * DEG);
    const double want[] = { 8, 6, 4, 2, 0 };
    for (double w : want) {
        aiveh_WreckSettleMove(heli);
        EXPECT_NEAR((int32_t)heli->place.pitch / (double)DEG, w, 0.01);
    }
    EXPECT_EQ(heli->move_fn, aiveh_WreckSettleMove);
    aiveh_WreckSettleMove(heli);
    EXPECT_EQ(heli->move_fn, nullptr) << "at rest";
}

TEST_F(AivEffectTest, AWreckFallingIntoWaterSplashesAndSinks)
{
    EnvSettings.waterHeight = U(10);
    Dcb* heli = Heli(10.1);
    aiveh_CrashEffect(heli, 1, 0);
    heli->velocity = FixedVec { 0x4000, 0, -0x4000 };
    heli->move_fn(heli); // falls under the surface
    ASSERT_LT(heli->place.z, U(10));
    EXPECT_EQ(heli->velocity.z, -0x4000 - 334);
    heli->move_fn(heli); // the splash
    EXPECT_EQ(heli->velocity.x, 0x2000);
    EXPECT_EQ(heli->velocity.z, -2);
    const int32_t sinking[] = { -4, -8, -16, -32, -64, -128, -256, -512, -1024, -2048, -2048 };
    for (int32_t v : sinking) {
        heli->move_fn(heli);
        EXPECT_EQ(heli->velocity.z, v);
    }
    EXPECT_EQ(heli->move_fn, aiveh_FallingWreckMove) << "a sunk wreck never settles";
    EXPECT_EQ(Scorches.count, 0);
}

} // namespace
