// Rounds in flight: ids and the ring, launch speed and spread, pellets and
// tracers, the frame step (gravity, drag, the world's floor, terrain and water
// crossings), the decoy ring and the tracer's registers. Expected values are
// worked out by hand from the units: 62 frames a second, 16.16 positions,
// sines and cosines of 2^22.
#include "weapons/round.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mp/client.h"
#include "mp/server.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/devfixture.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"

namespace {

class RoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        round_ForcedId = 0xFFFF;
        // A plain bullet: 62 units a second is one unit a frame.
        bullet = devtest_Ammo("rocket");
        AmmoDef* d = ammo_GetDef(bullet);
        d->frndlyTrcrID = d->foeTrcrID = 0;
        d->velocity = 62;
        d->max_age = 100;
        d->flag = 0;
        d->drag = 0x10000;
        d->kztype = 0;
        d->error = 0;
        d->bullet_mass = 0x10000;
        d->arm_age = 0;
        d->tracerRate = 0;
        d->light_moveRadius = 0;
        d->moveParticle = 0;
        d->zipRange = 0;
        d->spread_count = 0;
        d->impact_damage = 50;
    }
    void TearDown() override
    {
        round_ForcedId = 0xFFFF;
        NetGame = 0;
        devtest_End();
    }
    AmmoDef* Def() { return ammo_GetDef(bullet); }
    // Launches the bullet; the slot's record, or null.
    Dcb* Fire(Orient at, Dcb* shooter = nullptr, uint8_t speedScale = 0, const WeaponType* weapon = nullptr)
    {
        RoundLaunch l = {};
        l.launchPoint = &at;
        l.shooter = shooter;
        l.ammo = bullet;
        l.weapon = weapon ? weapon : round_NoSpread();
        l.speedScale = speedScale;
        const int32_t slot = round_Create(&l);
        return slot == ROUND_NONE ? nullptr : &round_GetPool()[slot];
    }
    int32_t bullet = 0;
};

TEST_F(RoundTest, IdsArePlayerNumberAndA9BitSequenceAndAForcedIdIsKept)
{
    Dcb* a = Fire({});
    Dcb* b = Fire({});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(round_Id(a) >> 9, 0u) << "player 0 in single player";
    EXPECT_EQ(round_Id(b) & 0x1FF, (round_Id(a) + 1) & 0x1FF);
    EXPECT_EQ(round_FindById((uint16_t)round_Id(b)), b);

    // A network client numbers its rounds with its slot: player 5, so 5 << 9.
    NetGame = 1;
    LocalServer = 0;
    Client.playerNumber = 5;
    Dcb* c = Fire({});
    EXPECT_EQ(round_Id(c), (5u << 9) | ((round_Id(b) + 1) & 0x1FF));
    NetGame = 0;
    LocalServer = 1;
    Client.playerNumber = 0;

    // A forced id is taken as it stands, by every pellet of a shot.
    Def()->flag = ROUND_SHOTGUN;
    Def()->spread_count = 3;
    Dcb shooter = {};
    round_ForcedId = 0xABCD;
    Dcb* last = Fire({}, &shooter);
    ASSERT_NE(last, nullptr);
    const int32_t s = round_SlotOf(last);
    for (int32_t k = 0; k < 3; k++)
        EXPECT_EQ(round_Id(&round_GetPool()[s - k]), 0xABCDu);
}

TEST_F(RoundTest, TheRingComesBackToItsFirstSlotAndFreesALiveRoundItOverwrites)
{
    Dcb* first = Fire({});
    ASSERT_NE(first, nullptr);
    DecoyRecord* decoy = round_SetDecoy(first, nullptr, 10);
    ASSERT_NE(decoy, nullptr);
    round_Decoy(first) = decoy;
    const uint32_t firstId = round_Id(first);
    for (int32_t i = 1; i < ROUND_TABLE; i++)
        Fire({});
    EXPECT_EQ(worldtest_LiveRounds(), ROUND_TABLE);
    EXPECT_EQ(decoy->object, first) << "still live";
    Dcb* again = Fire({});
    EXPECT_EQ(again, first) << "512 creations later the ring is back";
    EXPECT_EQ(decoy->object, nullptr) << "the overwritten round's decoy entry is released";
    EXPECT_EQ(round_Id(again), (firstId + ROUND_TABLE) & 0x1FF) << "the sequence runs on mod 512";
    EXPECT_EQ(worldtest_LiveRounds(), ROUND_TABLE);
}

TEST_F(RoundTest, NoRoundIsItsOwnValueNotSlotZero)
{
    EXPECT_EQ(round_Create(nullptr), ROUND_NONE);
    // Slot 0 is a real slot like any other.
    while (round_RingIndex() != ROUND_TABLE - 1)
        Fire({});
    round_ClearAll();
    Dcb* r = Fire({});
    EXPECT_EQ(round_SlotOf(r), 0);
    EXPECT_TRUE(round_IsLive(r));
    Orient at = {};
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.ammo = devtest_Ammo("detonator");
    EXPECT_EQ(round_Create(&l), ROUND_NONE) << "a detonation makes no round";
    Def()->flag = ROUND_INSTANTKILLZONE;
    Def()->kztype = 1;
    const int32_t before = RoundImpactCount;
    at = { U(1), U(2), U(3), 0, 0, 0 };
    l.ammo = bullet;
    l.offsetX = U(-1);
    EXPECT_EQ(round_Create(&l), ROUND_NONE);
    ASSERT_EQ(RoundImpactCount, before + 1);
    EXPECT_EQ(RoundImpacts[before].x, 0) << "at the launch point plus the offset";
    EXPECT_EQ(RoundImpacts[before].y, U(2));
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    EXPECT_EQ(round_RingIndex(), 0) << "nothing taken";
}

TEST_F(RoundTest, LaunchSpeedIsVelocityShifted16Over62AndSpeedScaleTakesAShare)
{
    struct Case
    {
        int32_t velocity;
        uint8_t scale;
        int32_t vx;
    } cases[] = {
        { 62, 0, 65536 }, // 62 << 16 / 62
        { 62, 255, 65536 }, // 255 is full speed too
        { 62, 128, 32768 }, // (65536 x (128 << 8)) >> 16
        { 100, 0, 105703 }, // 6553600 / 62 = 105703.2, truncated
        { 100, 128, 52851 }, // 105703 / 2 rounded down
    };
    for (const Case& c : cases) {
        Def()->velocity = c.velocity;
        Dcb* r = Fire({ 0, 0, U(10), 0, 0, 0 }, nullptr, c.scale);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->velocity.x, c.vx) << c.velocity << " scale " << (int)c.scale;
        EXPECT_EQ(r->velocity.y, 0);
        EXPECT_EQ(r->velocity.z, 0);
    }
    // Straight up: yaw 90, pitch 90 degrees.
    Def()->velocity = 62;
    Dcb* up = Fire({ 0, 0, U(10), 0x40000000, 0x40000000, 0 });
    EXPECT_EQ(up->velocity.z, 65536);
    EXPECT_EQ(round_Life(up), 100);
    EXPECT_EQ(round_MaxAge(up), 100);
    EXPECT_EQ(round_StateCounter(up), 3);
}

TEST_F(RoundTest, SpreadFollowsTheSharedGeneratorAndRepeatsFromTheSameState)
{
    // error 1.0 degree; generator C from state 0 gives u = 1, v = 32785:
    // m = cos(1 x pi/2 / 65536) x 65536 x 182.0444 = 11930464 (single
    // precision), a = 32785 x 2 pi / 65536 just past pi, so the yaw moves by
    // trunc(sin(a) x m) = -19445 and the pitch by trunc(cos(a) x m) = -11930448.
    Def()->error = 0x10000;
    RandomStateC = 0;
    Orient at = { 0, 0, U(10), 0, 0, 0 };
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.ammo = bullet; // weapon null: the ammunition's error
    ASSERT_NE(round_Create(&l), ROUND_NONE);
    EXPECT_EQ((int32_t)at.yaw, -19445);
    EXPECT_EQ((int32_t)at.pitch, -11930448);

    int32_t dy = 0, dp = 0;
    RandomStateC = 0;
    round_RandomConeOffset(&dy, &dp, 0x10000);
    EXPECT_EQ(dy, -19445);
    EXPECT_EQ(dp, -11930448);
    round_RandomConeOffset(&dy, &dp, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(dp, 0);

    // No spread at all for round_NoSpread().
    at = { 0, 0, U(10), 0, 0, 0 };
    l.weapon = round_NoSpread();
    round_Create(&l);
    EXPECT_EQ(at.yaw, 0u);
    EXPECT_EQ(at.pitch, 0u);
}

TEST_F(RoundTest, PelletCountIsSpreadCountClampedAndNegativeGivesNone)
{
    Def()->flag = ROUND_SHOTGUN;
    Dcb shooter = {};
    struct Case
    {
        int32_t spread;
        int32_t rounds;
    } cases[] = { { 0, 1 }, { 1, 1 }, { 9, 9 }, { 32, 32 }, { 40, 32 }, { -1, 0 } };
    for (const Case& c : cases) {
        round_ClearAll();
        Def()->spread_count = c.spread;
        Dcb* last = Fire({}, &shooter);
        EXPECT_EQ(worldtest_LiveRounds(), c.rounds) << "spread_count " << c.spread;
        EXPECT_EQ(last == nullptr, c.rounds == 0);
    }
    EXPECT_NE(shooter.flags & ROUND_SHOOTER_FIRED, 0u);
    EXPECT_NE(shooter.flags & ROUND_SHOOTER_AUDIBLE, 0u) << "not silenced";
    // Without a shooter there are no pellets.
    round_ClearAll();
    Def()->spread_count = 4;
    EXPECT_EQ(Fire({}), nullptr);
    // A claymore fans its rounds the same way.
    Def()->flag = ROUND_CLAYMORE;
    Def()->spread_count = 40;
    Fire({});
    EXPECT_EQ(worldtest_LiveRounds(), 32);
}

TEST_F(RoundTest, EveryTracerRateThRoundIsATracerAndTheFirstAfterAPause)
{
    static ModelHeader model;
    const int32_t item = devtest_Item(6105);
    ItemDefs[item].model_normal = &model;
    Def()->frndlyTrcrID = item;
    Def()->tracerRate = 3;
    Dcb shooter = {};
    ItemAiData ai = {};
    shooter.ai_data = &ai;
    std::string seen;
    UpdateCount = 1000; // long after the last shot (frame 0)
    for (int i = 0; i < 10; i++) {
        Dcb* r = Fire({}, &shooter);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type_index, item) << "every round keeps its item";
        seen += r->model ? 'T' : '.';
        UpdateCount++;
    }
    EXPECT_EQ(seen, "T..T..T..T");
    // 248 frames without a shot is no pause; 249 is.
    UpdateCount += 248 - 1;
    seen.clear();
    seen += Fire({}, &shooter)->model ? 'T' : '.';
    UpdateCount += 249;
    seen += Fire({}, &shooter)->model ? 'T' : '.';
    EXPECT_EQ(seen, ".T");
    // A rate of 0 makes every round a tracer.
    Def()->tracerRate = 0;
    EXPECT_NE(Fire({}, &shooter)->model, nullptr);
    // The server's tracers-off option drops the item unless forced.
    GameOptionFlags = ROUND_OPT_NO_TRACERS;
    EXPECT_EQ(Fire({}, &shooter)->type_index, 0);
    Def()->flag = ROUND_FORCETRACER;
    EXPECT_EQ(Fire({}, &shooter)->type_index, item);
}

TEST_F(RoundTest, AStillRoundFallsAndAMovingOneTakesGravityAfterItsStep)
{
    Def()->velocity = 0;
    Dcb* r = Fire({ U(5), U(-5), U(10), 0, 0, 0 });
    ASSERT_NE(r, nullptr);
    round_UpdateAll();
    EXPECT_EQ(r->velocity.z, -167);
    EXPECT_EQ(r->place.z, U(10)) << "no step in the frame it starts to fall";
    EXPECT_EQ(round_Life(r), 99);
    round_UpdateAll();
    EXPECT_EQ(r->place.z, U(10) - 167);
    EXPECT_EQ(r->velocity.z, -334);

    Def()->velocity = 62;
    Dcb* m = Fire({ U(5), U(-5), U(10), 0, 0, 0 });
    round_UpdateAll();
    EXPECT_EQ(m->place.x, U(6));
    EXPECT_EQ(m->prev_place.x, U(5));
    EXPECT_EQ(m->velocity.z, -167);
    Def()->flag = ROUND_NOGRAVITY;
    Dcb* n = Fire({ U(5), U(-5), U(10), 0, 0, 0 });
    round_UpdateAll();
    EXPECT_EQ(n->velocity.z, 0);

    // Drag 0.5 with no wind halves the velocity after the step.
    Def()->flag = 0;
    Def()->drag = 0x8000;
    Dcb* d = Fire({ U(5), U(-5), U(10), 0, 0, 0 });
    round_UpdateAll();
    EXPECT_EQ(d->velocity.x, 32768);
    EXPECT_EQ(d->velocity.z, -84) << "-167 x 0.5, rounded down";
}

TEST_F(RoundTest, ARoundBelowTheWorldIsFreedAndOneOutOfLifeEnds)
{
    Dcb* r = Fire({ U(5), U(-5), -0x10001, 0, 0, 0 });
    round_UpdateAll();
    EXPECT_FALSE(round_IsLive(r));
    EXPECT_EQ(round_FindById((uint16_t)round_Id(r)), r) << "found by id even after it ended";
    Dcb* s = Fire({ U(5), U(-5), -0x10000, 0, 0, 0 });
    s->velocity = { 0, 0, 0 };
    round_UpdateAll();
    EXPECT_TRUE(round_IsLive(s)) << "at -1.0 itself it is still in the world";
    Def()->max_age = 2;
    Dcb* t = Fire({ U(5), U(-5), U(50), 0, 0, 0 });
    round_UpdateAll();
    round_UpdateAll();
    EXPECT_EQ(round_Life(t), 0);
    round_UpdateAll();
    EXPECT_FALSE(round_IsLive(t));
}

TEST_F(RoundTest, ARoundHittingTheGroundStopsAHairShortOfItAndLeavesTheHitRecord)
{
    // Down at one unit a frame from 0.5 over flat ground at 0: the hit is 0.5
    // along, the impact point 0x800 short of it.
    Dcb shooter = {};
    Dcb* r = Fire({ U(5), U(-5), U(0.5), 0, (BinAngle)0xC0000000, 0 }, &shooter);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->velocity.z, -65536);
    round_UpdateAll();
    EXPECT_FALSE(round_IsLive(r));
    const RoundHit* h = round_GetLastHit();
    EXPECT_EQ(h->round, r);
    EXPECT_EQ(h->shooter, &shooter);
    EXPECT_EQ(h->victim, nullptr);
    EXPECT_EQ(h->damage, 0);
    EXPECT_EQ(h->position[2], U(0.5)) << "where the step began";
    EXPECT_EQ(h->motion[2], -65536);
}

TEST_F(RoundTest, CrossingTheWaterEitherWayIsReportedAheadOfTheStart)
{
    EnvSettings.waterHeight = U(20);
    for (int up = 0; up < 2; up++) {
        round_ClearAll();
        memset(round_GetLastHit(), 0, sizeof(RoundHit));
        // 0.25 from the surface, a unit a frame toward it.
        const int32_t z = up ? U(19.75) : U(20.25);
        Dcb* r = Fire({ U(5), U(-5), z, 0, up ? 0x40000000u : 0xC0000000u, 0 });
        round_UpdateAll();
        EXPECT_FALSE(round_IsLive(r)) << "a round in the water is spent";
        EXPECT_EQ(round_Flags(r) & ROUND_IGNOREDMG, ROUND_IGNOREDMG) << (up ? "upward" : "downward");
    }
}

TEST_F(RoundTest, TheDecoyRingRefreshesFreesAndRefusesAnotherObjectsEntry)
{
    Dcb flare = {}, other = {};
    flare.place = { U(1), U(2), U(3), 0, 0, 0 };
    flare.box_radius = U(0.5);
    DecoyRecord* d = round_SetDecoy(&flare, nullptr, 10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, U(0.5));
    EXPECT_EQ(round_DecoyCount(), 1);
    flare.place.x = U(4);
    EXPECT_EQ(round_SetDecoy(&flare, d, 10), d);
    EXPECT_EQ(d->x, U(4));
    EXPECT_EQ(d->size, 0x20000) << "2.0 after a refresh";
    EXPECT_EQ(round_SetDecoy(&other, d, 10), nullptr);
    // Ten frames of countdown, then the entry is let go.
    for (int i = 0; i < 9; i++)
        round_UpdateAll();
    EXPECT_EQ(d->object, &flare);
    round_UpdateAll();
    EXPECT_EQ(d->object, nullptr);
    for (int i = 0; i < DECOY_ENTRIES + 5; i++)
        round_SetDecoy(&other, nullptr, 3);
    EXPECT_EQ(round_DecoyCount(), DECOY_ENTRIES);
}

TEST_F(RoundTest, ClearingForAMissionKeepsTheRingAndSequenceGoing)
{
    Dcb* a = Fire({});
    const uint32_t id = round_Id(a);
    round_ClearAll();
    EXPECT_EQ(worldtest_LiveRounds(), 0);
    EXPECT_EQ(round_FindById((uint16_t)id), nullptr);
    Dcb* b = Fire({});
    EXPECT_EQ(round_SlotOf(b), round_SlotOf(a) + 1);
    EXPECT_EQ(round_Id(b), id + 1);
}

TEST_F(RoundTest, TheTracerStreakAndFadeGoToRegistersOneAndTwo)
{
    Dcb r = {};
    r.prev_place = { 0, 0, 0, 0, 0, 0 };
    r.place = { U(1), 0, 0, 0, 0, 0 };
    r.velocity = { U(2), 0, 0 };
    FollowCamState.place = { U(-19), 0, 0, 0, 0, 0 };
    round_TracerRenderHook(&r);
    // min(1.0, 2.0): (65536 - 2114) x 65536 / 1353001 = 3072
    EXPECT_EQ(CtrlRegValues[1], 3072);
    // 20 units from the camera: (1310720 - 655360) x 65536 / 83886080 = 512
    EXPECT_EQ(CtrlRegValues[2], 512);
    r.velocity = { 0, 0, 0 };
    FollowCamState.place = r.place;
    round_TracerRenderHook(&r);
    EXPECT_EQ(CtrlRegValues[1], 0);
    EXPECT_EQ(CtrlRegValues[2], 0);
    r.velocity = { U(30), 0, 0 };
    r.prev_place.x = U(-40);
    FollowCamState.place.x = U(2000);
    round_TracerRenderHook(&r);
    EXPECT_EQ(CtrlRegValues[1], 0xFFFF);
    EXPECT_EQ(CtrlRegValues[2], 0xFFFF);
}

TEST_F(RoundTest, TheToolShowsTheRingTheImpactsAndTheHitRecord)
{
    // Level ground at 0; 14.5 units a frame, 20 degrees down from 10 units
    // up reaches it in the third frame.
    const std::string ammo = std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/ammo.def";
    int status = -1;
    std::string out = test_RunTool("weapontool rounds " + ammo + " bullet_556 1 0 0 10 0 -20", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("live rounds: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("bullet_556 at 13.6"), std::string::npos) << out;
    EXPECT_NE(out.find("hit: none"), std::string::npos) << out;
    out = test_RunTool("weapontool rounds " + ammo + " bullet_556 5 0 0 10 0 -20", &status);
    EXPECT_NE(out.find("live rounds: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("hit: round slot 0"), std::string::npos) << out;
    EXPECT_NE(out.find("victim none"), std::string::npos) << out;
    out = test_RunTool("weapontool rounds " + ammo + " nosuchammo 5", &status);
    EXPECT_NE(status, 0);
    out = test_RunTool("weapontool rounds " + ammo + " bullet_556 -5", &status);
    EXPECT_NE(status, 0) << "a negative frame count is refused";
}

} // namespace
