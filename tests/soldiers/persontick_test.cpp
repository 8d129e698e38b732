// The computer-driven person's tick on flat ground: its phase and the
// updates its decisions run on, the animation request's rules, turning
// limits, falling off a ledge, death and the guard's settings, and a
// person carried by its clip's root motion with the clip's frame events.
#include <gtest/gtest.h>

#include "badfixture.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/persondcb.h"
#include "soldiers/persontick.h"
#include "soldiers/pose.h"
#include "support/files_env.h"
#include "support/queryworld.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

int g_killed;
void Killed(Dcb*, int32_t event, int32_t)
{
    if (event == 1) g_killed++;
}

// No clips: standing heights and no motion, as a body without a
// controller gets.
void StillStep(Dcb* p, RootMotionSample* s, uint32_t* events)
{
    *s = RootMotionSample { 0, 0, 0, ORG_ROOT_HEIGHT, ORG_TOP_HEIGHT };
    *events = 0;
    (void)p;
}

class PersonTickTest : public QueryWorldTest
{
protected:
    Dcb* p = nullptr;
    ItemAiData ai {};
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        ASSERT_EQ(terraintest_Flat(1), 0);
        EnvSettings.waterHeight = -100 * U;
        OrgAnimStep = StillStep;
        LocalServer = 1;
        NetGame = 0;
        WorldTick.tickCount = 0;
        p = P(0, 1, 0, 0);
        p->place.z = U + ORG_ROOT_HEIGHT; // feet root on the ground at 1.0
        p->ai_data = &ai;
        ai.owner = p;
        person.anim_def[0] = 'x';
        g_killed = 0;
    }
    void TearDown() override
    {
        OrgAnimStep = org_AnimStepDefault;
        person.anim_def[0] = 0;
        QueryWorldTest::TearDown();
    }
};

TEST_F(PersonTickTest, PhaseIsTheTickPlus36TimesTheMissionIdAndDecisionsRunWhenItIsAMultipleOf16)
{
    p->mission_id = 3; // 108: a multiple of 16 four ticks on
    WorldTick.tickCount = 1000;
    EXPECT_EQ(org_Phase(p), 1108u);
    // Nothing requested yet: the first decision leaves the person at ease.
    for (uint32_t t = 0; t < 4; t++) {
        WorldTick.tickCount = t;
        org_Tick(p);
        EXPECT_EQ(p->person.current_anim, 0) << "tick " << t;
    }
    WorldTick.tickCount = 4; // 4 + 108 = 112 = 7 x 16
    org_Tick(p);
    EXPECT_EQ(p->person.current_anim, ORG_ANIM_IDLE);
}

TEST_F(PersonTickTest, NoDecisionOffTheServer)
{
    NetGame = 1;
    LocalServer = 0;
    p->mission_id = 0;
    WorldTick.tickCount = 32;
    org_Tick(p);
    EXPECT_EQ(p->person.current_anim, 0);
    NetGame = 0;
    LocalServer = 1;
}

TEST_F(PersonTickTest, AnimationRequestTakesOverAtOnceOrWaitsByTheFamilies)
{
    struct Case
    {
        int32_t current, requested;
        bool atOnce;
    } cases[] = {
        { 0, 44, true }, // nothing playing
        { 1, 44, true }, // idle to walking
        { 1, 2, false }, // idle to idle
        { 36, 1, true }, // running to standing
        { 36, 74, false }, // run to run
        { 44, 36, false }, // walk waits for a run
        { 44, 82, false }, // and for a jog
        { 44, 1, true }, // walk to standing
        { 82, 36, false }, // jog waits for a run
        { 82, 1, true }, { 85, 2, true }, // guard
        { 115, 44, true }, // jump loop
        { 17, 89, true }, // burning
        { 17, 200, true }, // a death
        { 17, 18, false }, // attack to attack
    };
    for (const Case& c : cases) {
        p->person.current_anim = c.current;
        p->person.queued_anim = 7;
        org_RequestAnimation(p, c.requested);
        if (c.atOnce) {
            EXPECT_EQ(p->person.current_anim, c.requested) << c.current << " -> " << c.requested;
            EXPECT_EQ(p->person.queued_anim, 0) << c.current << " -> " << c.requested;
        } else {
            EXPECT_EQ(p->person.current_anim, c.current) << c.current << " -> " << c.requested;
            EXPECT_EQ(p->person.queued_anim, c.requested) << c.current << " -> " << c.requested;
        }
    }
    // The same id again changes nothing.
    p->person.current_anim = 44;
    p->person.queued_anim = 9;
    org_RequestAnimation(p, 44);
    EXPECT_EQ(p->person.queued_anim, 9);
}

int32_t AngleGap(int32_t a, int32_t b)
{
    const int32_t d = (int32_t)((uint32_t)a - (uint32_t)b);
    return d < 0 ? -d : d;
}

TEST_F(PersonTickTest, YawStaysWithin90DegreesOfTheBodyAndTorsoAndHipsWithin45)
{
    PersonPoseWords* w = person_PoseWords(p);
    p->person.current_anim = ORG_ANIM_IDLE;
    // Legs turn to the north while the aim pulls the other way.
    dcb_Heading(p) = 0x40000000;
    p->person.aim_yaw_target = (int32_t)0xC0000000;
    p->person.fast_aim = 1;
    int32_t maxYawGap = 0, maxTorso = 0, maxHip = 0;
    for (uint32_t t = 1; t < 300; t++) {
        WorldTick.tickCount = t;
        // The decisions (every 16th tick) aim where it heads: keep it pulled.
        p->person.aim_yaw_target = (int32_t)0xC0000000;
        org_Tick(p);
        maxYawGap = std::max(maxYawGap, AngleGap((int32_t)p->place.yaw, w->bodyHeading));
        maxTorso = std::max(maxTorso, AngleGap(w->torsoYaw, w->bodyHeading));
        maxHip = std::max(maxHip, AngleGap(w->hipYaw, w->bodyHeading));
    }
    EXPECT_NEAR(w->bodyHeading, 0x40000000, 2); // arrived, to the rounding of a quarter step
    EXPECT_LE(maxYawGap, 0x40000000);
    EXPECT_EQ(maxYawGap, 0x40000000); // and held at the limit
    EXPECT_LE(maxTorso, 0x20000000);
    EXPECT_LE(maxHip, 0x20000000);
    // The legs turn at most 2.64 degrees an update.
    Dcb* q = P(1, 1, 5, 0);
    q->place.z = U + ORG_ROOT_HEIGHT;
    q->ai_data = nullptr;
    dcb_Heading(q) = 0x7FFFFFFF;
    WorldTick.tickCount = 1;
    org_Tick(q);
    EXPECT_EQ(person_PoseWords(q)->bodyHeading, 0x1E00000);
}

TEST_F(PersonTickTest, AirborneOnlyWhenTheGroundFallsAwayByMoreThan094)
{
    // Every fourth update gravity takes 0xD00 before the ground is sought:
    // a drop of 0xF000 + 0xD00 leaves exactly 0.9375 under the feet.
    struct Case
    {
        int32_t drop;
        bool airborne;
    } cases[] = { { 0xF000 + 0xD00, false }, { 0xF000 + 0xD00 + 1, true }, { 0x8000, false } };
    for (const Case& c : cases) {
        p->flags = 0;
        p->velocity = { 0, 0, 0 };
        p->place.z = U + ORG_ROOT_HEIGHT + c.drop;
        p->mission_id = 0;
        WorldTick.tickCount = 64;
        org_Tick(p);
        EXPECT_EQ((p->flags & DCB_AIRBORNE) != 0, c.airborne) << std::hex << c.drop;
    }
    // It falls and lands: back on the ground, no longer airborne.
    for (uint32_t t = 65; t < 200; t++) {
        WorldTick.tickCount = t;
        org_Tick(p);
    }
    EXPECT_EQ(p->flags & DCB_AIRBORNE, 0u);
    EXPECT_NEAR(p->place.z, U + ORG_ROOT_HEIGHT, U / 16);
}

TEST_F(PersonTickTest, InDeepWaterItFloatsAtTheSurfaceWhereverItStands)
{
    // The float's wave phase grows with x + y: west and south of the origin
    // it is negative, far off it passes a whole turn.
    // The wave moves the body by about 1224 / 65536 of a unit: it floats
    // at the same height everywhere, under the surface.
    EnvSettings.waterHeight = 10 * U;
    const int32_t places[][2] = { { 5, 5 }, { -337, 57 }, { -30000, -30000 }, { 30000, 30000 } };
    int32_t first = 0;
    for (const auto& at : places) {
        p->flags = 0;
        p->velocity = { 0, 0, 0 };
        p->place.x = at[0] * U;
        p->place.y = at[1] * U;
        p->place.z = U + ORG_ROOT_HEIGHT;
        WorldTick.tickCount = 64;
        org_Tick(p);
        EXPECT_NE(p->flags & ORG_IN_WATER, 0u) << at[0] << ", " << at[1];
        EXPECT_LT(p->place.z, 10 * U) << at[0] << ", " << at[1];
        if (!first) first = p->place.z;
        EXPECT_NEAR(p->place.z, first, U / 16) << at[0] << ", " << at[1];
    }
}

TEST_F(PersonTickTest, ShotToZeroHitPointsItDiesOnceAndItsCorpseIsRemovedWhenTheTimeRunsOut)
{
    p->event_handler = Killed;
    p->hit_points = 0;
    p->person.respawns_left = 0;
    WorldTick.tickCount = 5;
    org_Tick(p);
    EXPECT_NE(p->flags & DCB_NOT_ALIVE, 0u);
    EXPECT_EQ(g_killed, 1);
    EXPECT_GT(p->person.current_anim, 177); // a death animation
    EXPECT_EQ(p->person.death_tick, 5);
    EXPECT_GT(org_Countdown(p), ORG_CORPSE_EFFECT_AT);
    const int32_t left = org_Countdown(p);
    for (int32_t i = 0; i < left - 1; i++)
        org_Tick(p);
    EXPECT_EQ(g_killed, 1); // the killed event came once
    EXPECT_EQ(p->type_index, 1);
    org_Tick(p);
    EXPECT_EQ(p->type_index, 0) << "an unseen corpse with no respawns left is removed";
}

TEST_F(PersonTickTest, QuickRemovalShortensTheCorpseTimeAndTakesTheRespawns)
{
    p->hit_points = -3;
    p->person.respawn_options = 1;
    p->person.respawns_left = 4;
    org_Tick(p);
    EXPECT_EQ(p->person.respawns_left, 0);
    EXPECT_EQ(org_Countdown(p), ORG_DEFAULT_CORPSE_TIME - 61 - 1);
}

TEST_F(PersonTickTest, RespawnsAtItsSpawnPointWithFullHealth)
{
    person.hp = 80;
    p->hit_points = 0;
    p->person.respawns_left = 2;
    p->person.spawn_point[0] = p->place.x + 3 * U;
    p->person.spawn_point[1] = p->place.y;
    p->person.spawn_point[2] = U + ORG_ROOT_HEIGHT;
    p->person.spawn_point[3] = 0x40000000;
    org_Tick(p);
    ASSERT_NE(p->flags & DCB_NOT_ALIVE, 0u);
    for (int32_t i = 0; i <= ORG_DEFAULT_CORPSE_TIME && (p->flags & DCB_NOT_ALIVE); i++)
        org_Tick(p);
    EXPECT_EQ(p->flags & DCB_NOT_ALIVE, 0u);
    EXPECT_EQ(p->hit_points, 80);
    EXPECT_EQ(p->person.respawns_left, 1);
    EXPECT_NEAR(p->place.x, p->person.spawn_point[0], U / 16);
    person.hp = 0;
}

TEST_F(PersonTickTest, AGuardSeesAndEngagesTo300UnitsAndHolds)
{
    WorldTick.tickCount = 1;
    org_GuardTick(p);
    for (int32_t d : ai.distance)
        EXPECT_EQ(d, 300 * U);
    EXPECT_EQ(ai.path_group, 126);
}

TEST_F(PersonTickTest, SquaredDistancesDoNotOverflowAcrossTheWorld)
{
    // 30000 units apart on each axis: 2 x (30000 x 65536)^2.
    const int64_t far = org_DistSq2D(-15000 * U, -15000 * U, 15000 * U, 15000 * U);
    EXPECT_EQ(far, 2 * (int64_t)(30000LL * U) * (30000LL * U));
    EXPECT_EQ(org_DistSq2D(0, 0, 3 * U, 4 * U), 25LL * U * U);
}

TEST_F(PersonTickTest, TheClipsRootMotionCarriesThePersonAlongItsBodyHeadingWithItsFrameEvents)
{
    // A walking clip whose keys move 0.046875 forward (x 32768: 0x600 a
    // tick), with a left footstep on frame 0 and a right one on frame 15 of
    // 30 (half a frame a tick).
    filestest_Setup();
    const std::string dir = filestest_Dir("pt");
    ClipSpec walk;
    walk.rootStep = 1;
    walk.rootKeys.assign(31, RootMotionKey { 0, 0, 0.046875f, 0, 0, 0 });
    walk.rootKeys[0].flags = 1;
    walk.rootKeys[15].flags = 2;
    ASSERT_TRUE(badfix_Write(dir + "/walk.bad", walk));
    ASSERT_TRUE(test_WriteFile(dir + "/man.adm", "anim_reset " + dir + "/walk.bad\r\n"));
    anim_Init();
    str_Copy(person.anim_def, sizeof person.anim_def, (dir + "/man").c_str());
    anim_LoadMap((dir + "/man").c_str(), 0, nullptr); // not scrambled: read as the loaders do first
    anim_CreateController(p);
    ASSERT_NE(p->anim, nullptr);
    OrgAnimStep = org_AnimStepDefault;
    NetGame = 1; // no decisions: a client's copy
    LocalServer = 0;
    p->person.current_anim = ORG_ANIM_WALK;
    p->anim->id = ORG_ANIM_WALK; // walking already: no blend in
    p->person.station_phase = 1; // no path refresh turns it
    p->place.yaw = 0x40000000; // north
    dcb_Heading(p) = p->person.aim_yaw_target = 0x40000000;
    person_PoseWords(p)->bodyHeading = 0x40000000;
    p->place.z = U; // clips without heights: the feet are the root
    const int32_t x0 = p->place.x, y0 = p->place.y;
    for (int32_t t = 1; t <= 20; t++) {
        WorldTick.tickCount = (uint32_t)t;
        org_Tick(p);
        EXPECT_EQ(p->place.y - y0, t * 0x600) << "tick " << t;
        EXPECT_EQ(p->place.x, x0) << "tick " << t;
    }
    // The frame events come with the step: frame 0's left footstep, then
    // none, then frame 15's right footstep half a clip later.
    anim_Init(); // back to the start of the clip
    RootMotionSample s;
    uint32_t events = 0, seen[40] = {};
    for (int32_t t = 0; t < 40; t++) {
        org_AnimStepDefault(p, &s, &events);
        seen[t] = events;
        EXPECT_EQ(s.x, 0x600);
    }
    EXPECT_EQ(seen[0], 1u) << "a tick in is frame 0.5: key 0's left footstep";
    int32_t left = 0, right = 0;
    for (int32_t t = 0; t < 40; t++) {
        EXPECT_EQ(seen[t] & ~3u, 0u) << t;
        left += (seen[t] & 1) != 0;
        right += (seen[t] & 2) != 0;
        if (seen[t] & 2) {
            EXPECT_NEAR(t, 29.5, 1.5) << "frame 15 comes 30 ticks in";
        }
    }
    EXPECT_EQ(left, 1);
    EXPECT_GE(right, 1);
    anim_DestroyController(p);
    anim_Shutdown();
    person.anim_def[0] = 'x';
}

} // namespace
