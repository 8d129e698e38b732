// AI vehicle targeting and shot preparation on the game's own items: the
// score of a sensed candidate (its angle off the heading, distance, decoy
// bonus and the vehicles already aiming at it), which candidates a convoy
// jeep picks (sensed by its cone, its range and the candidate's own
// detection range, never its own side, players only as air targets), the
// muzzle node of each shot and a slow turret that needs several calls to
// come round before it fires.
#include "ai/aivtarget.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/aivbrain.h"
#include "render/models/gpmfile.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t kJeep = 2090, kPlayer = 1002;

// A gunner on the hull: 120-degree view to 150 units, no radar; people count
// only as air targets, so the air priority is what finds a player.
const char kGunner[] = "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\nview_fov 120\r\nview_dist 150\r\n"
                       "priority_air 1\r\npriority_ground 2\r\npriority_organics 3\r\n"
                       "primary_weap rifle\r\nprimary_ammo 10\r\nprimary_rate 0.25\r\nprimary_fov 90\r\n"
                       "primary_range 120\r\n";

struct ScoreCase
{
    int32_t F, rel, d;
    uint32_t flags;
    int32_t aiming;
    int32_t expected; // by hand, 16.16
};

TEST(AivTargetScore, AngleDistanceDecoyAndCrowdMultiply)
{
    const ScoreCase cases[] = {
        { 255, 0, 100, 0, 0, 65536 }, // straight ahead at 100 units: 1.0
        { 255, 127, 100, 0, 0, 32896 }, // the edge of an all-round cone: about half
        { 255, 0, 50, 0, 0, 131072 }, // half as far: twice
        { 255, 0, 0, 0, 0, 6553600 }, // on top of it: 100.0
        { 255, 0, 100, 0x4000, 0, 393216 }, // a decoy counts six times
        { 255, 0, 100, 0, 1, 32768 }, // one vehicle aims at it: half
        { 255, 0, 100, 0, 2, 49152 }, // two: three quarters
        { 255, 0, 100, 0, 15, 65534 },
        { 255, 0, 100, 0, 16, 0 }, // sixteen: nothing
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(aiveh_TargetScore(c.F, c.rel, c.d, c.flags, c.aiming), c.expected)
            << "F " << c.F << " rel " << c.rel << " d " << c.d << " aiming " << c.aiming;
}

TEST(AivTargetScore, BearingsFoldToHalfATurn)
{
    EXPECT_EQ(aiveh_Off256(0x40000000u, 0), 64);
    EXPECT_EQ(aiveh_Off256(0xC0000000u, 0), 64) << "a quarter turn either way";
    EXPECT_EQ(aiveh_Off256(0x80000000u, 0), 128);
    EXPECT_EQ(aiveh_Off256(0x10000000u, 0xF0000000u), 32) << "across the wrap";
}

class AivTargetTest : public AivWorldTest
{
protected:
    void SetUp() override
    {
        AivWorldTest::SetUp();
        ASSERT_TRUE(aivtest_WriteKeyed("tgunner.aip", kGunner));
        ASSERT_TRUE(aivtest_WriteKeyed("tturret.aip",
            std::string(kGunner) + "primary_flags WEAPON_TURRET WEAPON_SLOW\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("tlocked.aip", std::string(kGunner) + "primary_flags WEAPON_PITCHLOCKED\r\n"));
    }
    // A jeep of side 2 at (x, y), 2 units over the flat ground, facing +x.
    Dcb* Jeep(int32_t slot, const char* aip, double x = 0, double y = 0)
    {
        Dcb* o = devtest_Put(MItems, slot, &MItemCount, kJeep);
        aivtest_Place(o, aip, 2, Orient { U(x), U(y), U(2), 0, 0, 0 });
        EXPECT_TRUE(aiveh_Brain(o));
        return o;
    }
    // A player's body of side 1, seen within `seen` units.
    Dcb* Player(int32_t slot, double x, double y, int16_t seen = 40)
    {
        Dcb* p = devtest_Put(OItems, slot, &OItemCount, kPlayer);
        p->side = 1;
        p->flags |= DCB_PLAYER_BODY;
        p->hit_points = 100;
        p->heat_signature = seen;
        p->place = Orient { U(x), U(y), U(1), 0, 0, 0 };
        return p;
    }
};

TEST_F(AivTargetTest, TheJeepPicksWhatItSensesAndSees)
{
    Dcb* jeep = Jeep(0, "tgunner");
    struct Case
    {
        double x, y;
        int16_t seen;
        int8_t side;
        bool chosen;
        const char* what;
    } cases[] = {
        { 20, 0, 40, 1, true, "ahead, within its range and his" },
        { 20, 30, 40, 1, true, "56 degrees off the nose: inside the 120-degree view" },
        { 0, 30, 40, 1, false, "a quarter turn off: outside the view" },
        { -20, 0, 40, 1, false, "behind" },
        { 35, 0, 30, 1, false, "beyond the man's own detection range" },
        { 20, 0, 40, 2, false, "its own side" },
    };
    for (const Case& c : cases) {
        Dcb* p = Player(0, c.x, c.y, c.seen);
        p->side = c.side;
        EXPECT_EQ(aiveh_ChooseGroundTarget(jeep), c.chosen ? p : nullptr) << c.what;
    }
}

TEST_F(AivTargetTest, PeopleOnFootAreOnlyAirTargetsAndTheFreshTargetWins)
{
    ASSERT_TRUE(aivtest_WriteKeyed("tnoair.aip", std::string(kGunner) + "priority_air 0\r\n"));
    Dcb* blind = Jeep(0, "tnoair");
    Dcb* p = Player(0, 20, 0);
    EXPECT_EQ(aiveh_ChooseGroundTarget(blind), nullptr) << "without the air kind a player is never picked";
    // Two enemy vehicles at the same range, one already engaged by another
    // vehicle: the fresh one scores twice as high.
    p->hit_points = 0;
    Dcb* jeep = Jeep(1, "tgunner");
    Dcb* engaged = Jeep(2, "tgunner", 30, 5);
    Dcb* fresh = Jeep(3, "tgunner", 30, -5);
    engaged->side = fresh->side = 1;
    engaged->radar_signature = fresh->radar_signature = engaged->heat_signature = fresh->heat_signature = 100;
    aiveh_SetTarget(blind, engaged);
    EXPECT_EQ(aiveh_AimCount(engaged), 1);
    EXPECT_EQ(aiveh_ChooseGroundTarget(jeep), fresh);
    aiveh_SetTarget(blind, fresh);
    aiveh_SetTarget(engaged, fresh);
    EXPECT_EQ(aiveh_ChooseGroundTarget(jeep), engaged) << "now the other carries fewer";
}

TEST_F(AivTargetTest, EachShotTakesTheNextMuzzleNode)
{
    Dcb* jeep = Jeep(0, "tlocked");
    AiVehicleBrain* b = aiveh_Brain(jeep);
    ModelNode nodes[3] = {};
    const ModelNode* list[3] = { &nodes[0], &nodes[1], &nodes[2] };
    // A pitch-locked weapon fires without a target; rounds left pick the node.
    const int32_t left[] = { 10, 9, 8, 7 }, node[] = { 1, 0, 2, 1 };
    for (int i = 0; i < 4; i++) {
        Orient L = jeep->place;
        ASSERT_EQ(aiveh_FireWeapon(jeep, &L, 3, list, &b->def->primary, left[i], 0), 1);
        EXPECT_EQ(b->fire_byte, 0x80 + node[i]) << left[i] << " rounds left";
    }
    // Without nodes the round leaves 2.0 over the vehicle.
    Orient L = jeep->place;
    ASSERT_EQ(aiveh_FireWeapon(jeep, &L, 0, nullptr, &b->def->primary, 5, 0), 1);
    EXPECT_EQ(b->fire_byte, 0);
    EXPECT_EQ(L.z, jeep->place.z + U(2));
}

TEST_F(AivTargetTest, ASlowTurretComesRoundBeforeItFires)
{
    Dcb* jeep = Jeep(0, "tturret");
    AiVehicleBrain* b = aiveh_Brain(jeep);
    b->think_interval = 1;
    // 40 degrees to the left, inside the 90-degree field of fire.
    Dcb* p = Player(0, 30, 25.17);
    aiveh_SetTarget(jeep, p);
    int32_t calls = 0, fired = 0;
    while (calls < 40 && !fired) {
        Orient L = jeep->place;
        fired = aiveh_FireWeapon(jeep, &L, 0, nullptr, &b->def->primary, 10, 0);
        calls++;
    }
    ASSERT_EQ(fired, 1);
    // 40 degrees at 2.9 a call, on target within 2.2: 14 calls.
    EXPECT_GE(calls, 13);
    EXPECT_LE(calls, 15);
    EXPECT_NEAR(b->turret_yaw / 11930464.0, 40.0, 2.2);
    EXPECT_EQ(aiveh_InFiringSolution(jeep), 1) << "now on target";
}

} // namespace
