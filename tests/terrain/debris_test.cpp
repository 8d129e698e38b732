// Loose debris pieces and the list of the pieces in sight, on a world
// without a terrain height field (the ground is at 0 everywhere, so a piece
// rests 1638, 1/40 unit, above it). Expected values are worked out by hand
// from the piece's tick: x and y move by their speeds, the fall gains 334 a
// tick, and what the piece spawns depends on where its new height is.
#include <gtest/gtest.h>

#include <cstring>

#include "core/rand.h"
#include "core/svclog.h"
#include "render/models/gpmfile.h"
#include "support/partfixture.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "world/frustum.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
const int32_t kFloor = 1638;

class DebrisTest : public ::testing::Test
{
protected:
    ModelHeader model {};
    uint16_t rest = 0, air = 0, trail = 0, impactA = 0, impactB = 0, splash = 0;

    void SetUp() override
    {
        math_InitSinTable();
        fx_ResetDebris();
        svclog_Clear();
        partfixture_Reset();
        rest = partfixture_Add("Rest");
        air = partfixture_Add("Air");
        trail = partfixture_Add("Trail");
        impactA = partfixture_Add("ImpactA");
        impactB = partfixture_Add("ImpactB");
        splash = partfixture_Add("Splash");
        EnvSettings.waterHeight = -100 * U;
        EnvSettings.fogDistance = 200 * U;
        WorldTick.tickCount = 2; // even: no trail
        model.radius = 2 * U;
        math_LibSeed(3);
    }
    void TearDown() override
    {
        part_KillAllEffects();
        fx_ResetDebris();
    }
    DebrisPiece* Throw(int32_t x, int32_t y, int32_t z, FixedVec v)
    {
        const Orient at = { x, y, z, 0, 0, 0 };
        return fx_SpawnDebris(&model, 2, &v, &at);
    }
    static int Count(const char* name) { return partfixture_CountSpawns(name, 0); }
};

TEST_F(DebrisTest, APieceIsThrownShowingItsNodeAndSpinning1_5To3DegreesATick)
{
    for (int i = 0; i < 40; i++) {
        DebrisPiece* p = Throw(U, 2 * U, 3 * U, FixedVec { 10, 20, 30 });
        ASSERT_EQ(p->model, &model);
        EXPECT_EQ(p->node, 2);
        EXPECT_EQ(p->radius, 2 * U);
        EXPECT_EQ(p->place.z, 3 * U);
        EXPECT_EQ(p->velocity.y, 20);
        EXPECT_EQ(p->bouncesLeft, 0);
        EXPECT_EQ(p->scale, 1.0f);
        EXPECT_EQ(p->move, fx_MoveSpawnedDebris);
        EXPECT_NE(p->draw, nullptr) << "it draws its one node";
        for (BinAngle s : p->spin) {
            ASSERT_GE(s, 0x1111110u) << "1.5 degrees";
            ASSERT_LT(s, 35791392u) << "3 degrees";
        }
    }
}

TEST_F(DebrisTest, APieceLandingWithoutBouncesLeavesAScorchAndGoesOrStaysAsItsFlagSays)
{
    for (const bool stays : { false, true }) {
        SCOPED_TRACE(stays);
        svclog_Clear();
        part_ClearSpawns();
        DebrisPiece* p = Throw(5 * U, 6 * U, U / 2, FixedVec { 100, 0, -U });
        p->restEffect = rest;
        p->flags = stays ? DEBRIS_STAYS : 0;
        fx_TickDebris();
        EXPECT_EQ(svclog_CountPrefix("polytrn_AddScorchByKind 327780 393216 7"), 1);
        EXPECT_EQ(Count("Rest"), 1);
        if (!stays) {
            EXPECT_EQ(p->model, nullptr) << "gone in the tick it lands";
            continue;
        }
        EXPECT_EQ(p->model, &model);
        EXPECT_EQ(p->move, nullptr) << "lies still";
        EXPECT_EQ(p->place.z, kFloor);
        EXPECT_EQ(p->velocity.x, 0);
        EXPECT_EQ(p->spin[0], 0u);
        EXPECT_EQ(p->spin[1], 0u);
        fx_TickDebris();
        EXPECT_EQ(p->model, &model) << "and stays";
        EXPECT_EQ(Count("Rest"), 1);
    }
}

TEST_F(DebrisTest, ABounceSpawnsItsImpactsOnlyEarlyAndSlowsThePiece)
{
    DebrisPiece* p = Throw(0, 0, U / 4, FixedVec { 1000, -2000, -U });
    p->impactA = impactA;
    p->impactB = impactB;
    p->bouncesLeft = p->bouncesTotal = 7;
    const BinAngle spin = p->spin[0];
    fx_TickDebris();
    // 7 / 7 above 0.85: both impacts.
    EXPECT_EQ(Count("ImpactA"), 1);
    EXPECT_EQ(Count("ImpactB"), 1);
    EXPECT_EQ(p->bouncesLeft, 6);
    EXPECT_EQ(p->spin[0], spin / 2);
    EXPECT_EQ(p->velocity.x, 950);
    EXPECT_EQ(p->velocity.y, -1900);
    EXPECT_EQ(p->velocity.z, -U - 334 - 642252);
    EXPECT_EQ(p->place.z, kFloor);
    // 6 / 7 is 0.857: still above 0.85; 5 / 7 is not.
    fx_TickDebris();
    EXPECT_EQ(Count("ImpactA"), 2);
    fx_TickDebris();
    EXPECT_EQ(Count("ImpactA"), 2);
    EXPECT_EQ(p->bouncesLeft, 4);
}

TEST_F(DebrisTest, InTheAirAPieceSpawnsItsAirEffectEachTickAndItsTrailOnOddTicks)
{
    DebrisPiece* p = Throw(0, 0, 100 * U, FixedVec { 0, 0, 0 });
    p->airEffect = air;
    p->trailEffect = trail;
    for (uint32_t t = 10; t < 16; t++) {
        WorldTick.tickCount = t;
        fx_TickDebris();
    }
    EXPECT_EQ(Count("Air"), 6);
    EXPECT_EQ(Count("Trail"), 3);
    EXPECT_EQ(p->place.z, 100 * U - 334 * (1 + 2 + 3 + 4 + 5 + 6));
}

TEST_F(DebrisTest, APieceFallingIntoWaterSplashesOnceAndIsGoneAtTheBottom)
{
    EnvSettings.waterHeight = 2 * U;
    DebrisPiece* p = Throw(0, 0, 2 * U + 200, FixedVec { 0, 0, -400 });
    p->splashEffect = splash;
    p->airEffect = air;
    int32_t ticks = 0;
    while (p->model && ticks < 100) {
        fx_TickDebris();
        ticks++;
    }
    EXPECT_EQ(Count("Splash"), 1) << "on the tick it crosses the surface";
    EXPECT_EQ(Count("Air"), 0) << "under water it is not in the air";
    EXPECT_EQ(p->model, nullptr);
    // After n ticks it has fallen 400 n + 334 n (n + 1) / 2; it is below the
    // floor once 131272 less that is below 1638: first at n = 27 (n = 26
    // leaves 3638).
    EXPECT_EQ(ticks, 27);
}

// A view from the origin along +x at 640 x 480, 90 degrees wide.
void View()
{
    ViewParams v {};
    v.camera = Orient { 0, 0, 0, 0, 0, 0 };
    v.screenWidth = 640;
    v.screenHeight = 480;
    v.right = 639;
    v.bottom = 479;
    v.fov = 90 * U;
    ViewFrustum f;
    world_BuildViewFrustum(&f, &v);
}

TEST_F(DebrisTest, TheViewListsThePiecesInSightWithinTheFog)
{
    View();
    const struct
    {
        const char* name;
        int32_t x, y, z;
        bool listed;
    } cases[] = {
        { "ahead", 20 * U, 0, 0, true },
        { "ahead to the left", 20 * U, 15 * U, 0, true },
        { "behind", -20 * U, 0, 0, false },
        { "far out to the side", 20 * U, 100 * U, 0, false },
        { "beyond the fog", 250 * U, 0, 0, false },
        { "beside the fog's edge by its radius", 201 * U, 0, 0, true },
    };
    for (const auto& c : cases) {
        fx_ResetDebris();
        DebrisPiece* p = Throw(c.x, c.y, c.z, FixedVec {});
        fx_CollectVisibleDebris();
        ASSERT_EQ(DebrisDrawCount, c.listed ? 1 : 0) << c.name;
        if (!c.listed) continue;
        EXPECT_EQ(DebrisDrawList[0].piece, p) << c.name;
        EXPECT_GT(DebrisDrawList[0].size, 0) << c.name;
    }
    // A piece straight ahead projects onto the middle of the view; a piece
    // to the left lies left of it.
    fx_ResetDebris();
    Throw(20 * U, 0, 0, FixedVec {});
    Throw(20 * U, 10 * U, 0, FixedVec {});
    fx_CollectVisibleDebris();
    ASSERT_EQ(DebrisDrawCount, 2);
    EXPECT_NEAR(DebrisDrawList[0].screenX, 320, 1);
    EXPECT_NEAR(DebrisDrawList[0].screenY, 240, 1);
    EXPECT_LT(DebrisDrawList[1].screenX, 320 - 100);
    // A freed record is not listed, and a piece without a level to draw is
    // listed but not drawn.
    DebrisPieces[1] = DebrisPiece {};
    fx_CollectVisibleDebris();
    EXPECT_EQ(DebrisDrawCount, 1);
    fx_DrawDebris();
    EXPECT_EQ(DebrisDrawn, 0);
}

} // namespace
