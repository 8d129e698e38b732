// Searchlights, people and player bodies on a clean world without terrain
// or water; expected values worked out by hand.
#include "world/creature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/netgame.h"
#include "core/svclog.h"
#include "mission/event.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "soldiers/player.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

const double PI = 3.14159265358979323846;

class CreatureTest : public ::testing::Test
{
protected:
    ItemDef* lightDef = nullptr;
    ItemDef* personDef = nullptr;
    Dcb* light = nullptr;
    Dcb* person = nullptr;
    ItemAiData* ai = nullptr;

    void SetUp() override
    {
        // Flat dry ground at height 0 for the line tests.
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        svclog_Clear();
        event_ClearFacts();
        GameOptionBits = 0;
        lightDef = item_NewDef();
        personDef = item_NewDef();
        ASSERT_TRUE(lightDef && personDef);
        lightDef->hp = 50;
        personDef->hp = 100;
        light = Put(MItems, &MItemCount, lightDef, 0, 0, U(10));
        light->side = 1;
        light->team = 3;
        light->mission_id = 7;
        ai = &AiDataPool[0];
        ai->owner = light;
        light->ai_data = ai;
        person = Put(OItems, &OItemCount, personDef, U(100), 0, U(10));
        person->side = 2;
        person->team = 5;
        person->mission_id = 9;
    }
    void TearDown() override
    {
        memset(round_GetLastHit(), 0, sizeof(RoundHit));
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    Dcb* Put(Dcb* pool, int32_t* used, ItemDef* def, int32_t x, int32_t y, int32_t z)
    {
        return worldtest_PutObject(pool, used, def, x, y, z);
    }
    // The person at that range and bearing / elevation (degrees) from the light.
    void PlacePerson(double range, double bearing, double elevation)
    {
        const double b = bearing * PI / 180, e = elevation * PI / 180;
        person->place.x = U(range * std::cos(e) * std::cos(b));
        person->place.y = U(range * std::cos(e) * std::sin(b));
        person->place.z = U(10 + range * std::sin(e));
    }
};

TEST_F(CreatureTest, TheSearchlightSeesOnlyLivingPeopleOfAnotherSideInItsFieldAndRange)
{
    struct
    {
        const char* what;
        int8_t side;
        bool dead;
        double range, bearing, elevation;
        bool seen;
    } cases[] = {
        { "ahead", 2, false, 100, 0, 0, true },
        { "its own side", 1, false, 100, 0, 0, false },
        { "side 0", 0, false, 100, 0, 0, false },
        { "dead", 2, true, 100, 0, 0, false },
        { "at 1000.0", 2, false, 1000, 0, 0, false },
        { "at 999", 2, false, 999, 0, 0, true },
        { "22 degrees left", 2, false, 100, 22, 0, true },
        { "23 degrees left", 2, false, 100, 23, 0, false },
        { "23 degrees right", 2, false, 100, -23, 0, false },
        { "22 degrees up", 2, false, 100, 0, 22, true },
        { "23 degrees up", 2, false, 100, 0, 23, false },
    };
    for (const auto& c : cases) {
        person->side = c.side;
        person->flags = c.dead ? (uint32_t)DCB_NOT_ALIVE : 0u;
        PlacePerson(c.range, c.bearing, c.elevation);
        int32_t score = -1;
        Dcb* seen = obj_SearchlightScan(light, &score);
        EXPECT_EQ(seen, c.seen ? person : nullptr) << c.what;
        if (!c.seen) {
            EXPECT_EQ(score, 0) << c.what;
        }
    }
}

TEST_F(CreatureTest, TheSearchlightScoresNearPeopleAheadAboveOthers)
{
    // 100.0 / 100 = 1.0, nothing off, times 2 for a person who is no player.
    PlacePerson(100, 0, 0);
    int32_t score = 0;
    ASSERT_EQ(obj_SearchlightScan(light, &score), person);
    EXPECT_EQ(score, U(2));
    person->flags |= DCB_PLAYER_BODY;
    ASSERT_EQ(obj_SearchlightScan(light, &score), person);
    EXPECT_EQ(score, U(1));
    person->flags |= 0x4000; // the searchlight bonus
    ASSERT_EQ(obj_SearchlightScan(light, &score), person);
    EXPECT_EQ(score, U(6));
    // 8 of 16 steps off: half.
    person->flags = 0;
    PlacePerson(50, 360.0 * 8.5 / 256, 0);
    ASSERT_EQ(obj_SearchlightScan(light, &score), person);
    EXPECT_NEAR(score, U(2), U(0.1)) << "2.0 at 50, half of it, times 2";
    // The local player while the option makes him untargetable.
    LocalPlayer.body = person;
    GameOptionBits = 0x800;
    EXPECT_EQ(obj_SearchlightScan(light, &score), nullptr);
    GameOptionBits = 0;
    LocalPlayer.body = nullptr;
}

TEST_F(CreatureTest, TheSearchlightSpotsTracksAndDropsADeadTarget)
{
    ai->ratio[0] = U(1);
    ai->alert_level = 1; // alerted: the full chance, 2.0 here, always wins
    PlacePerson(100, 10, 0);
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    const int32_t* w = light->class_block.class_word;
    EXPECT_EQ(w[0], 1) << "the sweep centre: its yaw with bit 0";
    EXPECT_EQ(w[2], SEARCH_HALF_WIDTH);
    EXPECT_EQ(ai->target, person);
    EXPECT_EQ(light->think_timer, 16);
    EXPECT_EQ(event_GroupGroupFact(FACT_SPOTS, 3, 5), 1);
    EXPECT_EQ(event_UnitGroupFact(FACT_SPOTS, 7, 5), 1);
    EXPECT_EQ(event_GroupUnitFact(FACT_SPOTS, 3, 9), 1);

    // Tracking: the wanted yaw follows the bearing, with at most 0x200000 of wobble.
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    EXPECT_EQ(light->think_timer, 32);
    EXPECT_NEAR((double)(int32_t)((uint32_t)dcb_WantYaw(light) - (uint32_t)(10 * 11930464)), 0, 0x200002);

    // Dead: followed once more, marked lost, then dropped and the scan finds nobody.
    person->flags |= DCB_NOT_ALIVE;
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    EXPECT_EQ(light->think_timer, 32);
    EXPECT_EQ(ai->target, person);
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    EXPECT_EQ(ai->target, nullptr);
    EXPECT_EQ(light->think_timer, 16);
}

TEST_F(CreatureTest, ASearchlightDiesAtNoHitPointsAndAClientWaits)
{
    light->hit_points = 0;
    light->think_timer = 5;
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    EXPECT_EQ(light->flags & (DCB_NOT_ALIVE | DCB_HUSK), DCB_NOT_ALIVE | DCB_HUSK);
    EXPECT_EQ(light->think_timer, 5) << "no timer in the call it dies in";
    obj_SearchlightEvent(light, DCBEV_THINK, 0);
    EXPECT_EQ(light->think_timer, 1024);
    worldtest_SetRole(1, 0, 0);
    Dcb* other = Put(MItems, &MItemCount, lightDef, 0, 0, 0);
    obj_SearchlightEvent(other, DCBEV_THINK, 0);
    EXPECT_EQ(other->think_timer, 1024);
    EXPECT_EQ(other->class_block.class_word[0], 0);
}

TEST_F(CreatureTest, HitMasksByBodyPart)
{
    struct
    {
        int32_t part;
        uint32_t mask;
    } cases[] = { { 1, 0x1E67E }, { 5, 0x10220 }, { 9, 0x10200 }, { 13, 0x6000 }, { 14, 0x4000 },
        { 20, 0x100000 }, { 31, 0x80000000u }, { 0, 0 }, { 32, 0 }, { -1, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(obj_PersonHitMask(c.part), c.mask) << c.part;
}

class PersonHitTest : public CreatureTest
{
protected:
    Dcb round {};
    AmmoDef ammo[2] {};
    AmmoDef* savedDefs = nullptr;
    int32_t savedCount = 0;
    void SetUp() override
    {
        CreatureTest::SetUp();
        savedDefs = AmmoDefs;
        savedCount = AmmoDefCount;
        AmmoDefs = ammo;
        AmmoDefCount = 2;
        round_AmmoIndex(&round) = 1;
        // The round flies east into the person's back (he faces east too).
        round.velocity = { U(4), 0, 0 };
        round.place = { U(99), 0, U(10), 0, 0, 0 };
        RoundHit* hit = round_GetLastHit();
        memset(hit, 0, sizeof *hit);
        hit->round = &round;
        hit->part = 9;
        person->hit_points = 0;
    }
    void TearDown() override
    {
        AmmoDefs = savedDefs;
        AmmoDefCount = savedCount;
        CreatureTest::TearDown();
    }
};

TEST_F(PersonHitTest, ADismemberingHitBreaksThePartOffIntoACopy)
{
    personDef->kind = ITEM_PERSON; // copies of people go to the people's pool
    obj_PersonEvent(person, DCBEV_HIT, 0);
    ASSERT_EQ(OItemCount, 2) << "a copy was made";
    Dcb* copy = &OItems[1];
    EXPECT_EQ(person->broken_parts, 0x10200u);
    EXPECT_EQ(copy->broken_parts, ~0x10200u) << "the copy shows only the severed part";
    EXPECT_EQ(copy->hit_points, 0);
    EXPECT_EQ(copy->mission_id, 0);
    EXPECT_EQ(copy->velocity.x, person->velocity.x + U(4) / 256);

    // A second hit on part 20 adds only its own bit; the copy shows only that.
    round_GetLastHit()->part = 20;
    obj_PersonEvent(person, DCBEV_HIT, 0);
    EXPECT_EQ(person->broken_parts, 0x10200u | 0x100000u);
    ASSERT_EQ(OItemCount, 3);
    EXPECT_EQ(OItems[2].broken_parts, ~0x100000u);
}

TEST_F(PersonHitTest, NoDismembermentWhenItCannotOrMustNotHappen)
{
    struct
    {
        const char* what;
        int32_t part;
        int16_t hp;
        uint32_t flags;
        uint32_t attrib;
        int32_t localServer;
    } cases[] = {
        { "hit part 32", 32, 0, 0, 0, 1 },
        { "hit part 0", 0, 0, 0, 0, 1 },
        { "still has hit points", 9, 1, 0, 0, 1 },
        { "a player body", 9, 0, DCB_PLAYER_BODY, 0, 1 },
        { "NoDismember", 9, 0, 0, PERSON_NO_DISMEMBER, 1 },
        { "already dead", 9, 0, DCB_NOT_ALIVE, 0, 1 },
        { "a client", 9, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        person->broken_parts = 0;
        person->hit_points = c.hp;
        person->flags = c.flags;
        personDef->attrib = c.attrib;
        worldtest_SetRole(c.localServer ? 0 : 1, c.localServer, c.localServer);
        round_GetLastHit()->part = c.part;
        obj_PersonEvent(person, DCBEV_HIT, 0);
        EXPECT_EQ(person->broken_parts, 0u) << c.what;
    }
    // A clone that fails still breaks the part off the person and makes no copy.
    worldtest_SetRole(0, 1, 1);
    person->flags = 0;
    person->hit_points = 0;
    personDef->attrib = 0;
    round_GetLastHit()->part = 9;
    personDef->kind = 0; // no pool takes a copy of this kind
    const int32_t used = OItemCount;
    obj_PersonEvent(person, DCBEV_HIT, 0);
    EXPECT_EQ(person->broken_parts, 0x10200u);
    EXPECT_EQ(OItemCount, used);
}

TEST_F(PersonHitTest, ASecondaryEffectGivesDeathAnimation242AndTheFlinchFollowsTheQuadrant)
{
    person->hit_points = 50;
    round_GetLastHit()->part = 2;
    obj_PersonEvent(person, DCBEV_HIT, 0);
    // From behind (flying the way he faces): quadrant 2, a flinch of -8 degrees.
    EXPECT_EQ(person->prev_place.roll, 0xFA4FA500u);
    EXPECT_NE(person->class_words_b[2], PERSON_SECONDARY_DEATH);
    // Head on: quadrant 0, +8 degrees.
    round.velocity = { -U(4), 0, 0 };
    obj_PersonEvent(person, DCBEV_HIT, 0);
    EXPECT_EQ(person->prev_place.roll, 0x5B05B00u);

    ammo[1].secondary_effect = 3;
    obj_PersonEvent(person, DCBEV_HIT, 0);
    EXPECT_EQ(person->class_words_b[2], PERSON_SECONDARY_DEATH);
}

TEST_F(PersonHitTest, APersonHitRaisesItsAlarmAndAPlayerBodyReports)
{
    ItemAiData pai {};
    person->ai_data = &pai;
    person->hit_points = 50;
    obj_PersonEvent(person, DCBEV_HIT, 0);
    EXPECT_EQ(pai.alert_level, 2);
    person->ai_data = nullptr;

    // Event 4 takes the last hit points and marks the death.
    obj_PersonEvent(person, DCBEV_DESTROYED, 0);
    EXPECT_EQ(person->hit_points, 0);
    EXPECT_TRUE(person->flags & 0x400);
    obj_PersonEvent(person, DCBEV_THINK, 0);
    EXPECT_EQ(person->think_timer, 62);
}

TEST_F(CreatureTest, APlayerBodyWithoutHitPointsDiesAndLeavesItsMount)
{
    ItemDef* gunDef = item_NewDef();
    ASSERT_NE(gunDef, nullptr);
    gunDef->attrib = ITEMA_WEAPON_STORE;
    Dcb* gun = Put(MItems, &MItemCount, gunDef, 0, 0, 0);
    person->flags |= DCB_PLAYER_BODY;
    person->mounted_on = gun;
    person->hit_points = 0;
    person->flags |= 0x8000;
    // The player at this machine asks the server to take his body off the gun.
    client_Init();
    LocalPlayer.body = person;
    obj_PlayerBodyEvent(person, DCBEV_THINK, 0);
    EXPECT_TRUE(person->flags & 0x200);
    EXPECT_NE(person->class_words_b[2], 0) << "a death animation was picked";
    EXPECT_EQ(person->class_words_b[1], person->class_words_b[2]);
    EXPECT_EQ(person->class_words_b[0], 0);
    EXPECT_FALSE(person->flags & 0x8000);
    EXPECT_EQ(person->think_timer, 64);
    const QueuedMessage* m = Client.channel.pending.first;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, CS_MOUNT_LEAVE);
    const int32_t p = dcb_NetIndex(person), g = dcb_NetIndex(gun);
    const uint8_t leave[6] = { (uint8_t)p, (uint8_t)(p >> 8), (uint8_t)g, (uint8_t)(g >> 8), 0, 2 }; // kind 2: a gun
    ASSERT_EQ(m->length, 6);
    EXPECT_EQ(memcmp(m->payload, leave, 6), 0);
    EXPECT_EQ(person->mounted_on, gun) << "until the server says so";
    LocalPlayer.body = nullptr;
    client_Shutdown();
    // A dedicated server takes him off at once.
    worldtest_SetRole(1, 1, 0);
    obj_PlayerBodyEvent(person, DCBEV_THINK, 0);
    EXPECT_EQ(person->mounted_on, nullptr);
    // So does a host with a player of its own, for another player's body:
    // nobody else would ask for it.
    worldtest_SetRole(1, 1, 1);
    person->mounted_on = gun;
    obj_PlayerBodyEvent(person, DCBEV_THINK, 0);
    EXPECT_EQ(person->mounted_on, nullptr);
}

} // namespace
