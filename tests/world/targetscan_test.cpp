// The seekers' target scan over people and crates on flat ground: how long
// a kill stays a target, the 127 best of an overflowing list, the
// off-boresight angle and the detection modes, the side rules, the scores
// of every kind with the preference penalties, flares, and the pick.
#include "world/targetscan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/gamestate.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "support/queryworld.h"
#include "terrain/env.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objclass.h"
#include "world/tick.h"

namespace {

const BinAngle DEG45 = 0x20000000;

void FlareMove(Dcb*) {}

class TargetScanTest : public QueryWorldTest
{
protected:
    Orient seeker {};
    TargetScan scan {};
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        const FixedVec p = At(0);
        seeker = { p.x, p.y, p.z, 0, 0, 0 };
        scan.orientation = &seeker;
        scan.flags = TSCAN_DIRECT | TSCAN_PEOPLE | TSCAN_STATIC | TSCAN_ANY_SIDE;
        scan.kind = 1;
        scan.directRange = 500 * U;
        WorldTick.tickCount = 1000;
        MissionOver = 0;
        LocalPlayer.object = nullptr;
        RoundAirFlareMove = FlareMove;
    }
    void TearDown() override
    {
        RoundAirFlareMove = nullptr;
        WorldTick.tickCount = 0;
        MissionOver = 0;
        LocalPlayer.object = nullptr;
        ServerDifficulty = 0;
        QueryWorldTest::TearDown();
    }
    // Crates aim at their centre exactly (people's aim point wanders).
    Dcb* C(int32_t i, double x, double y = 0, double z = 0, ItemDef* def = nullptr)
    {
        Dcb* o = D(i, def ? def : &crate, x, y, z);
        o->side = 2;
        o->hit_points = 100;
        return o;
    }
    int Visible(Dcb* c, int32_t* off)
    {
        FixedMatrix m;
        math_OrientToFixedMatrix(&m, &seeker);
        const FixedVec view = At(0);
        TargetAngles a;
        return coll_TargetVisible(c, &scan, &a, &m, &view, off);
    }
};

TEST_F(TargetScanTest, AKillStaysATargetForSixteenTicks)
{
    Dcb* p = P(0, 2, 20);
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), p);
    p->flags |= DCB_NOT_ALIVE;
    p->hit_points = 0;
    const struct
    {
        int32_t died;
        bool chosen;
    } cases[] = { { 1000 - 16, true }, { 1000 - 17, false }, { 1000, true }, { 0, false } };
    for (const auto& c : cases) {
        dcb_DeathTick(p) = c.died;
        EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), c.chosen ? p : nullptr) << c.died;
    }
    // Alive but out of hit points, with no death recorded: not a target.
    p->flags &= ~DCB_NOT_ALIVE;
    dcb_DeathTick(p) = 0;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), nullptr);
}

TEST_F(TargetScanTest, AnOverflowingListKeepsTheBest127)
{
    // 200 people a quarter unit apart, in shuffled pool order.
    Dcb* byRank[200];
    for (int32_t i = 0; i < 200; i++) {
        const int32_t rank = (i * 77) % 200;
        byRank[rank] = P(i, 2, 10 + 0.25 * rank);
    }
    Dcb* out[TSCAN_MAX + 1];
    out[TSCAN_MAX] = &OItems[255]; // must stay untouched
    EXPECT_EQ(coll_RoundVsObjects(&scan, out, 500), byRank[0]); // max taken as 128
    EXPECT_EQ(scan.resultCount, 127);
    for (int32_t k = 0; k < 127; k++) EXPECT_EQ(out[k], byRank[k]) << k;
    EXPECT_EQ(out[127], nullptr);
    EXPECT_EQ(out[TSCAN_MAX], &OItems[255]);
    // A shorter list stops at its size; no list gives a count of 0.
    EXPECT_EQ(coll_RoundVsObjects(&scan, out, 3), byRank[0]);
    EXPECT_EQ(scan.resultCount, 3);
    EXPECT_EQ(out[2], byRank[2]);
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 3), byRank[0]);
    EXPECT_EQ(scan.resultCount, 0);
    EXPECT_EQ(scan.flags & TSCAN_NO_SIGHT, 0u);
}

TEST_F(TargetScanTest, OffAngleAndDetectionModes)
{
    Dcb* side45 = C(0, 10, 10, 0); // 45 degrees left, level
    Dcb* high45 = C(1, 10, 10, 10 * std::sqrt(2.0)); // and 45 degrees up
    int32_t off = 0;
    scan.flags = TSCAN_DIRECT;
    ASSERT_EQ(Visible(side45, &off), 1);
    EXPECT_NEAR((double)(uint32_t)off, (double)DEG45, 0x100000);
    ASSERT_EQ(Visible(high45, &off), 1);
    // larger + smaller x 5/16
    EXPECT_NEAR((double)(uint32_t)off, (double)DEG45 * 21 / 16, 0x100000);

    const BinAngle cone = 0x21000000;
    scan.flags = TSCAN_DIRECT | TSCAN_DIRECT_CONE;
    scan.directCone = cone;
    EXPECT_EQ(Visible(side45, &off), 1);
    EXPECT_EQ(Visible(high45, &off), 0);
    scan.directRange = 14 * U; // side45 is 14.14 away
    EXPECT_EQ(Visible(side45, &off), 0);

    // Heat: inside the cone, the range and the signature (whole units).
    scan.flags = TSCAN_HEAT;
    scan.heatCone = cone;
    scan.heatRange = 100 * U;
    side45->heat_signature = 15;
    high45->heat_signature = 100;
    EXPECT_EQ(Visible(side45, &off), 1);
    EXPECT_EQ(Visible(high45, &off), 0); // outside the cone
    side45->heat_signature = 14;
    EXPECT_EQ(Visible(side45, &off), 0);
    // Radar past its signature finds only what heat found.
    scan.flags = TSCAN_HEAT | TSCAN_RADAR;
    scan.radarCone = 0x7FFFFFFF;
    scan.radarRange = 100 * U;
    side45->radar_signature = 5;
    EXPECT_EQ(Visible(side45, &off), 0);
    side45->heat_signature = 15;
    EXPECT_EQ(Visible(side45, &off), 1);
    side45->heat_signature = 0;
    side45->radar_signature = 15;
    EXPECT_EQ(Visible(side45, &off), 1);
    // A kind-10 seeker always detects what is after its owner.
    Dcb* owner = P(0, 1, 0);
    scan.owner = owner;
    scan.flags = 0;
    scan.kind = 10;
    ItemAiData ai {};
    ai.target = owner;
    side45->ai_data = &ai;
    EXPECT_EQ(Visible(side45, &off), 1);
    side45->ai_data = nullptr;
    EXPECT_EQ(Visible(side45, &off), 0);
    // One candidate alone: its angles are copied out.
    scan.flags = TSCAN_DIRECT;
    scan.directRange = 500 * U;
    TargetAngles angles {};
    EXPECT_EQ(coll_RoundHitsObject(&scan, side45, &angles), 1);
    EXPECT_NEAR(angles.distance / 65536.0, 14.142, 0.01);
    EXPECT_NEAR((double)angles.azimuth, (double)DEG45, 0x100000);
}

TEST_F(TargetScanTest, SidesOwnersAndRestrictions)
{
    Dcb* owner = P(0, 1, 0);
    scan.owner = owner;
    scan.flags = TSCAN_DIRECT | TSCAN_PEOPLE;
    Dcb* neutral = P(1, 0, 10);
    Dcb* friendly = P(2, 1, 11);
    Dcb* hostile = P(3, 2, 12);
    // Side 0 and no AI record: only candidates with another side.
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), friendly);
    scan.side = 1;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), hostile);
    // An AI owner without option 0x200 and a scan of side 0 gathers nothing.
    scan.side = 0;
    ItemAiData ai {};
    owner->ai_data = &ai;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), nullptr);
    ai.options = 0x200;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), friendly);
    // Flag 0x100 opens the scan to AI objects with option 0x200.
    scan.flags |= TSCAN_AI_OPEN;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), neutral);
    scan.flags |= TSCAN_ANY_SIDE;
    // Required team and mission id of the owner.
    friendly->team = 5;
    dcb_TargetOnlyTeam(owner) = 5;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), friendly);
    dcb_TargetOnlyTeam(owner) = 0;
    dcb_TargetOnlyId(owner) = (uint16_t)hostile->mission_id;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), hostile);
    dcb_TargetOnlyId(owner) = 0;
    // The owner's link with flag 0x400, untargetable and hidden things.
    owner->link = neutral;
    scan.flags |= TSCAN_SKIP_LINK;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), friendly);
    friendly->flags |= DCB_NO_TARGET;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), hostile);
    // The local player under the untargetable option or after the game.
    LocalPlayer.object = hostile;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), hostile);
    GameOptionBits = GAMEOPT_PLAYER_UNTARGETABLE;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), nullptr);
    GameOptionBits = 0;
    MissionOver = 1;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), nullptr);
    MissionOver = 0;
    // Types marked with both armour values -1 are never targets.
    ItemDef armoured = person;
    armoured.armor[0] = armoured.armor[1] = -1;
    hostile->def = &armoured;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), nullptr);
}

TEST_F(TargetScanTest, ScoresByKind)
{
    Dcb* c = C(0, 10);
    Dcb* m = C(1, 10, 0, 0, &missile);
    Dcb* v = C(2, 10, 0, 0, &vehicle);
    Dcb* p = P(0, 2, 10);
    Dcb* marked = P(1, 2, 10);
    marked->flags |= DCB_MARKED;
    const int32_t d = 10 * U;
    const int32_t small = 0x08000000, wide = 0x30000000; // 11.25 and 67.5 degrees
    const int32_t NO = TSCAN_NOT_TARGET;
    scan.directCone = 0x10000000;
    const struct
    {
        int32_t kind;
        Dcb* candidate;
        int32_t off;
        int32_t score;
    } cases[] = {
        { 0, c, small, 0 },
        { 1, c, small, -d },
        { 2, c, small, -d },
        { 4, m, small, -d / 16 },
        { 2, marked, small, NO },
        { 5, c, small, 10 * 0x8000 * 2 }, // g = 100 / 10, b = half the cone, not a player body
        { 5, c, 0x10000000, 0 },
        { 6, c, small, -small },
        { 6, marked, small, NO },
        { 7, c, small, -d },
        { 9, c, wide, -2 * d },
        { 7, marked, small, -2 * d },
        { 8, v, small, -d / 2 },
        { 8, v, wide, -d },
        { 8, marked, small, -2 * d },
        { 10, c, small, NO },
        { 10, m, small, -d },
        { 10, marked, small, NO },
        { 11, c, small, 100 + (int32_t)((0u - (uint32_t)small) >> 12) },
        { 11, marked, small, NO },
        { 3, p, small, -d },
    };
    c->heat_signature = 100;
    for (const auto& k : cases) {
        scan.kind = k.kind;
        EXPECT_EQ(coll_TargetScore(&scan, k.candidate, d, k.off), k.score) << "kind " << k.kind;
    }
    // Kind 5: six times for flag 0x4000, half for a player body, b = o
    // with no cone, g = 100 at distance 0.
    scan.kind = 5;
    c->flags |= DCB_DECOY_BONUS;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, small), 10 * 0x8000 * 2 * 6);
    c->flags = DCB_PLAYER_BODY;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, small), 10 * 0x8000);
    scan.directCone = 0;
    EXPECT_EQ(coll_TargetScore(&scan, c, 0, 3), 100 * 3);
    // Kind 7: hit points below 0 double again; AI option 0x10000 refuses people.
    scan.kind = 7;
    c->hit_points = -5;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, wide), -4 * d);
    ItemAiData ai {};
    ai.options = 0x10000;
    p->ai_data = &ai;
    EXPECT_EQ(coll_TargetScore(&scan, p, d, small), NO);
}

TEST_F(TargetScanTest, EachPreferenceMismatchCostsAFactorOfFour)
{
    Dcb* owner = P(0, 1, 0);
    Dcb* c = C(0, 10);
    c->team = 4;
    c->mission_id = 77;
    scan.owner = owner;
    scan.directCone = 0x10000000;
    const int32_t d = 10 * U, off = 0x08000000;
    scan.kind = 5;
    const int32_t best = coll_TargetScore(&scan, c, d, off);
    dcb_TargetPreferredTeam(owner) = 3;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, off), best / 4);
    dcb_TargetPreferredId(owner) = 78;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, off), best / 16);
    dcb_TargetPreferredId(owner) = 77;
    dcb_TargetPreferredTeam(owner) = 4;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, off), best);
    // A distance score is negative: the penalty moves it away from zero,
    // so a nearer candidate the owner does not prefer ranks lower.
    scan.kind = 1;
    dcb_TargetPreferredTeam(owner) = 3;
    EXPECT_EQ(coll_TargetScore(&scan, c, d, off), -4 * d);
    c->team = 3;
    Dcb* other = C(1, 8, 3); // nearer, beside the line to c
    other->team = 4;
    scan.flags = TSCAN_DIRECT | TSCAN_STATIC | TSCAN_ANY_SIDE;
    EXPECT_EQ(coll_RoundVsObjects(&scan, nullptr, 0), c);
}

TEST_F(TargetScanTest, FlaresHighAboveTheGroundDoNotDecoy)
{
    Dcb* pilot = P(0, 1, 0);
    pilot->flags |= DCB_PLAYER_BODY;
    Dcb* flare = C(0, 10);
    flare->heat_signature = 100;
    flare->move_fn = FlareMove;
    flare->link = pilot;
    scan.kind = 11;
    const int32_t off = 0x08000000;
    const int32_t angle = (int32_t)((0u - (uint32_t)off) >> 12);
    const struct
    {
        double height; // above the ground (at 0)
        int32_t score;
    } cases[] = {
        { 12, TSCAN_NOT_TARGET }, // above 11.48
        { 8, 62 + angle }, // fading: 100 x (11.48 - 8) / 5.58
        { 3, 100 + angle },
    };
    for (const auto& c : cases) {
        flare->place.z = (int32_t)(c.height * U);
        EXPECT_EQ(coll_TargetScore(&scan, flare, 10 * U, off), c.score) << c.height;
    }
    // Water above the ground is the floor the height counts from.
    EnvSettings.waterHeight = 5 * U;
    flare->place.z = 12 * U;
    EXPECT_EQ(coll_TargetScore(&scan, flare, 10 * U, off), 80 + angle); // 7 above the water
    // A flare of someone else against a seeker fired at a player: taken
    // at random by the server's difficulty; other settings always take it.
    Dcb* launcher = P(1, 2, 0);
    flare->link = launcher;
    Dcb* missileRound = C(1, 0);
    missileRound->link = pilot;
    scan.owner = missileRound;
    ServerDifficulty = 5;
    EXPECT_NE(coll_TargetScore(&scan, flare, 10 * U, off), TSCAN_NOT_TARGET);
    const struct
    {
        int32_t difficulty;
        int lo, hi; // accepted out of 1000
    } odds[] = { { 0, 60, 140 }, { 2, 440, 560 }, { 3, 740, 860 } };
    for (const auto& o : odds) {
        ServerDifficulty = o.difficulty;
        int taken = 0;
        for (int i = 0; i < 1000; i++) taken += coll_TargetScore(&scan, flare, 10 * U, off) != TSCAN_NOT_TARGET;
        EXPECT_GE(taken, o.lo) << o.difficulty;
        EXPECT_LE(taken, o.hi) << o.difficulty;
    }
}

TEST_F(TargetScanTest, PickTakesTheFirstNotRecentlyPicked)
{
    Dcb* c[3] = { &OItems[0], &OItems[1], &OItems[2] };
    Dcb* recent[3] = { c[0], nullptr, nullptr };
    int32_t n = 1;
    EXPECT_EQ(coll_PickTarget(nullptr, 3, c, recent, &n), c[1]);
    EXPECT_EQ(n, 1);
    recent[1] = c[1];
    recent[2] = c[2];
    n = 3;
    EXPECT_EQ(coll_PickTarget(nullptr, 3, c, recent, &n), c[0]);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(recent[0], nullptr);
    EXPECT_EQ(recent[2], nullptr);
    EXPECT_EQ(coll_PickTarget(nullptr, 0, c, recent, &n), nullptr);
}

} // namespace
