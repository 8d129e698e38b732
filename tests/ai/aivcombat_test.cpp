// AI vehicle combat on the game's own items: a convoy jeep that sees a
// player fights him and its rifle rounds go out through the round path;
// walking fire creeps its aim point over the target and drops it past 3.0;
// a helicopter whose target stays beyond its radar gives up after 620
// updates of pursuit, a plane after 930; two helicopters circle their
// targets opposite ways; and one without ammunition flies away from its
// target.
#include "ai/aivcombat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t kJeep = 2090, kHeli = 2050, kPlayer = 1002;

const char kGunner[] = "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\nview_fov 120\r\nview_dist 150\r\n"
                       "priority_air 1\r\nprimary_weap rifle\r\nprimary_ammo 300\r\nprimary_rate 0.25\r\n"
                       "primary_fov 90\r\nprimary_range 120\r\ncombat_speed 45\r\n";
const char kAttack[] = "type HELO\r\ndefault_state HELO_FOLLOWWP\r\nview_fov 140\r\nview_dist 400\r\n"
                       "radar_fov 360\r\nradar_dist 100\r\npriority_air 4\r\nprimary_weap bullet_556\r\n"
                       "primary_ammo 900\r\nprimary_rate 0.1\r\nprimary_fov 60\r\nprimary_range 250\r\n"
                       "min_chase_dist 60\r\nmax_chase_dist 200\r\ncombat_speed 200\r\ncombat_altitude 25\r\n"
                       "combat_climb 6\r\nmin_agl 10\r\nmin_speed 20\r\n";

class AivCombatTest : public AivWorldTest
{
protected:
    void SetUp() override
    {
        AivWorldTest::SetUp();
        ASSERT_TRUE(aivtest_WriteKeyed("tgunner.aip", kGunner));
        ASSERT_TRUE(aivtest_WriteKeyed("twalker.aip", std::string(kGunner) + "COMBAT_FLAGS ATEAM\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("tattack.aip", kAttack));
        ASSERT_TRUE(aivtest_WriteKeyed("tplane.aip", std::string(kAttack) + "subtype PLANE\r\n"));
    }
    Dcb* Jeep(int32_t slot, const char* aip)
    {
        Dcb* o = devtest_Put(MItems, slot, &MItemCount, kJeep);
        aivtest_Place(o, aip, 2, Orient { 0, 0, U(2), 0, 0, 0 });
        EXPECT_TRUE(aiveh_Brain(o));
        return o;
    }
    // A helicopter at 30 units with an attack definition, put in combat as
    // its states would put it.
    Dcb* Heli(int32_t slot, double x = 0, const char* aip = "tattack.aip")
    {
        Dcb* o = devtest_Put(MItems, slot, &MItemCount, kHeli);
        o->side = 2;
        o->place = Orient { U(x), 0, U(30), 0, 0, 0 };
        o->hit_points = 100;
        EXPECT_TRUE(dcb_AllocAiData(o)); // the target's link is kept there too
        AiVehicleBrain* b = aiveh_AttachBrain(o, aip);
        EXPECT_TRUE(b);
        if (!b) return o;
        b->primary_ammo = b->def->primary.ammo;
        b->combat_speed = b->def->tail[AIH_COMBAT_SPEED];
        b->next_state = AIST_HELO_COMBAT;
        aiveh_ApplyStateChange(o);
        return o;
    }
    Dcb* Player(double x, double y, double z = 1)
    {
        Dcb* p = devtest_Put(OItems, 0, &OItemCount, kPlayer);
        p->side = 1;
        p->flags |= DCB_PLAYER_BODY;
        p->hit_points = 100;
        p->heat_signature = 60;
        p->radar_signature = 60;
        p->place = Orient { U(x), U(y), U(z), 0, 0, 0 };
        return p;
    }
};

TEST_F(AivCombatTest, AJeepThatSeesThePlayerFightsAndFiresRounds)
{
    Dcb* jeep = Jeep(0, "tgunner");
    AiVehicleBrain* b = aiveh_Brain(jeep);
    Dcb* p = Player(25, 5);
    for (int32_t t = 0; t < 200; t++) {
        if (--jeep->think_timer <= 0) jeep->event_handler(jeep, DCBEV_THINK, 0);
    }
    EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    EXPECT_EQ(b->target, p);
    EXPECT_EQ(aiveh_AimCount(p), 1);
    // The reaction (1.5 s and up to 62 updates) passes; a round every 15
    // updates after that.
    EXPECT_LT(b->primary_ammo, 300);
    EXPECT_GT(aivtest_LiveRounds(jeep), 0) << "its rounds are in the ring";
    EXPECT_EQ(b->last_weapon, 1);
}

TEST_F(AivCombatTest, WalkingFireCreepsOverTheTargetAndLetsGo)
{
    Dcb* jeep = Jeep(0, "twalker");
    AiVehicleBrain* b = aiveh_Brain(jeep);
    Dcb* p = Player(25, 0);
    aiveh_SetTarget(jeep, p);
    EXPECT_EQ(b->shot_height_offset, -0x30000);
    int32_t shots = 0;
    while (b->target && shots < 50) {
        b->reload = 0x00FF00FF; // reloaded
        const int32_t before = b->primary_ammo;
        aiveh_ConeFire(jeep, 1);
        ASSERT_EQ(b->primary_ammo, before - 1) << "shot " << shots + 1;
        shots++;
        if (b->target) EXPECT_EQ(b->shot_height_offset, -0x30000 + shots * 0x2AA6);
    }
    // -3.0 + 36 steps is 2.997; the 37th passes 3.0.
    EXPECT_EQ(shots, 37);
    EXPECT_EQ(b->shot_height_offset, -0x30000) << "the sweep starts again";
    EXPECT_EQ(aiveh_AimCount(p), 0) << "the dropped target is no longer counted";
}

TEST_F(AivCombatTest, AHelicopterOrPlaneGivesUpATargetBeyondItsRadar)
{
    // A helicopter chases 620 updates, a plane 930 (then the next
    // housekeeping, every 16 updates, lets go).
    const struct
    {
        const char* aip;
        int32_t row, least, most;
    } cases[] = { { "tattack.aip", AIVEH_ATTACK_RUN_HELO, 620, 640 }, { "tplane.aip", AIVEH_ATTACK_RUN_PLANE, 930, 950 } };
    int32_t slot = 0;
    for (const auto& c : cases) {
        Dcb* heli = Heli(slot++, 0, c.aip);
        AiVehicleBrain* b = aiveh_Brain(heli);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->side->word[0], c.row);
        Dcb* p = Player(300, 0);
        aiveh_SetTarget(heli, p);
        EXPECT_EQ(b->think_interval, 1);
        int32_t t = 0;
        while (t < 2000 && b->next_state == AIST_HELO_COMBAT) {
            aiveh_HeloCombatUpdate(heli);
            t++;
        }
        EXPECT_GE(t, c.least) << c.aip;
        EXPECT_LE(t, c.most) << c.aip;
        EXPECT_EQ(b->next_state, AIST_HELO_FOLLOWWP) << "back to its default state";
        EXPECT_EQ(b->target, nullptr);
        EXPECT_EQ(b->primary_ammo, 900) << "never in reach: not a shot";
    }
}

TEST_F(AivCombatTest, HelicoptersCircleOppositeWaysAndADryOneFliesAway)
{
    Dcb* one = Heli(0);
    Dcb* two = Heli(1, 10);
    AiVehicleBrain* a = aiveh_Brain(one);
    AiVehicleBrain* b = aiveh_Brain(two);
    EXPECT_EQ(a->turn_side * b->turn_side, -1);
    EXPECT_EQ(a->side->word[0], AIVEH_ATTACK_RUN_HELO);

    // Within the chase distances the run circles at its turn side's rate.
    Dcb* p = Player(100, 0, 30);
    aiveh_SetTarget(one, p);
    aiveh_HeloAttackRun(one);
    EXPECT_EQ(a->steer.yaw_rate, a->turn_side * AIVEH_TURN_RATE_CIRCLE);
    EXPECT_EQ(a->steer.heading, 0) << "toward the target";

    a->weapons_dry = 1;
    aiveh_HeloAttackRun(one);
    EXPECT_EQ((uint32_t)a->steer.heading, 0x7FFFFF80u) << "away from it";
    EXPECT_EQ(a->steer.speed, a->combat_speed);
}

} // namespace
