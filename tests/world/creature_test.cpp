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
#include "terrain/env.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/pathstep.h"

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

// Gulls, fish and the shore animal over the fixture's flat ground at 0.
class CritterTest : public CreatureTest
{
protected:
    int32_t savedWater = 0;
    void SetUp() override
    {
        CreatureTest::SetUp();
        savedWater = EnvSettings.waterHeight;
        EnvSettings.waterHeight = U(2);
        mission_ClearTables();
    }
    void TearDown() override
    {
        EnvSettings.waterHeight = savedWater;
        mission_ClearTables();
        CreatureTest::TearDown();
    }
    Dcb* Gull(ItemDef* def, double x, double y)
    {
        Dcb* g = Put(MItems, &MItemCount, def, U(x), U(y), U(64));
        g->side = 3;
        g->hit_points = 5;
        return g;
    }
    // A marker of the given radius at (x, y, 0), its index in the pool.
    int32_t Marker(double x, double y, double radius)
    {
        Dcb* m = Put(MarkerItems, &MarkerCount, lightDef, U(x), U(y), 0);
        m->radius = U(radius);
        return (int32_t)(m - MarkerItems);
    }
    void Path(int32_t group, std::initializer_list<int32_t> markers, uint32_t flags = 0)
    {
        MissionPath* p = const_cast<MissionPath*>(mission_Path(group));
        p->flags = flags;
        p->count = 0;
        for (int32_t m : markers)
            p->markers[p->count++] = m;
    }
    // The object with an AI record of its own on path group g.
    void OnPath(Dcb* o, int32_t group, ItemAiData* record)
    {
        memset(record, 0, sizeof *record);
        record->owner = o;
        o->ai_data = record;
        record->order_pending = PATH_MARKERS;
        record->path_group = group;
    }
};

TEST_F(CritterTest, TheFirstGullCirclesAndTheOthersFlyMirrorPlacesEitherSideOfItsTrack)
{
    ItemDef* gullDef = item_NewDef();
    Dcb* leader = Gull(gullDef, 0, 0);
    // The leader flies east at 1/64 unit a tick.
    leader->velocity = { 1024, 0, 0 };
    leader->place.yaw = 0;
    dcb_Speed(leader) = U(1);
    Dcb* first = Gull(gullDef, 0, 0);
    Dcb* second = Gull(gullDef, 0, 0);
    Dcb* other = Gull(item_NewDef(), 0, 0); // another kind flies a flock of its own
    obj_GullEvent(leader, 0, 0);
    EXPECT_EQ(leader->class_block.class_word[5], 0);
    EXPECT_EQ(dcb_WantSpeed(leader), U(3));
    EXPECT_EQ(leader->class_block.class_word[3], U(64)) << "cruise height";
    EXPECT_EQ((uint32_t)dcb_WantYaw(leader), 0x1000000u) << "it circles";
    EXPECT_EQ(leader->think_timer, 16);
    obj_GullEvent(other, 0, 0);
    EXPECT_EQ(other->class_block.class_word[5], 0) << "a leader of its own";
    leader->velocity = { 1024, 0, 0 };
    dcb_Speed(leader) = U(1);

    // Rank 1 and rank 2: 48 ticks of the leader's velocity behind it and
    // 64 to the left and to the right (0.75 and 1.0 units here). Standing
    // on its place a gull takes the leader's heading and 63/64 of its speed.
    struct
    {
        Dcb* gull;
        int32_t rank;
        double y;
    } places[] = { { first, 1, 1.0 }, { second, 2, -1.0 } };
    for (const auto& c : places) {
        c.gull->place.x = -U(0.75);
        c.gull->place.y = U(c.y);
        c.gull->place.yaw = 0x30000000u;
        obj_GullEvent(c.gull, 0, 0);
        EXPECT_EQ(c.gull->class_block.class_word[5], c.rank);
        EXPECT_EQ(dcb_WantYaw(c.gull), 0) << "rank " << c.rank;
        EXPECT_EQ(dcb_WantSpeed(c.gull), U(1) * 63 / 64) << "rank " << c.rank;
    }
    // Far from its place it flies at it, at most 6.0.
    second->place.x = -U(0.75);
    second->place.y = -U(21);
    second->place.yaw = 0x10000000u;
    dcb_Speed(second) = 0;
    obj_GullEvent(second, 0, 0);
    EXPECT_EQ((uint32_t)dcb_WantYaw(second), 0x40000000u) << "due north to its place";
    EXPECT_EQ(dcb_WantSpeed(second), U(6));
    EXPECT_EQ(dcb_Speed(second), 0x8000) << "speeding up half a unit a call";
    EXPECT_EQ(second->class_block.class_word[2], 0) << "no glide";
}

TEST_F(CritterTest, AShotGullDiesOnceAndFallsFromTheNextTick)
{
    Dcb* g = Gull(item_NewDef(), 0, 0);
    g->hit_points = 0;
    g->think_timer = 5;
    obj_GullEvent(g, 0, 0);
    EXPECT_EQ(g->flags & 0xC, 0xCu);
    EXPECT_EQ(g->think_timer, 5) << "no timer: the dead branch runs next";
    obj_GullEvent(g, 0, 0);
    EXPECT_EQ(g->think_timer, 1024);
    worldtest_SetRole(1, 0, 1);
    Dcb* h = Gull(lightDef, 0, 0);
    obj_GullEvent(h, 0, 0);
    EXPECT_EQ(h->think_timer, 1024) << "a client waits";
    EXPECT_EQ(dcb_WantSpeed(h), 0);
}

TEST_F(CritterTest, AFishSeesPeopleOfAnySideAtTheSurfaceInItsViewCone)
{
    Dcb* fish = Put(MItems, &MItemCount, lightDef, 0, 0, U(1.5));
    fish->side = 2; // the person's own side
    ai->owner = fish;
    fish->ai_data = ai;
    light->ai_data = nullptr;
    ai->facing = 0x4000; // a quarter turn wide: 33/256 of a turn either side
    struct
    {
        const char* what;
        double x, y, z;
        bool seen;
    } cases[] = {
        { "ahead at the surface", 10, 0, 2, true },
        { "1.0 above the water", 10, 0, 3, true },
        { "higher", 10, 0, 3.1, false },
        { "40 degrees off", 10 * 0.766, 10 * 0.643, 2, true },
        { "50 degrees off", 10 * 0.643, 10 * 0.766, 2, false },
        { "at 100.0", 100, 0, 2, false },
        { "at 99", 99, 0, 2, true },
    };
    for (const auto& c : cases) {
        person->place.x = U(c.x);
        person->place.y = U(c.y);
        person->place.z = U(c.z);
        int32_t score = -1;
        EXPECT_EQ(obj_FishScan(fish, &score), c.seen ? person : nullptr) << c.what;
    }
    // 100.0 / 10 units, dead ahead, a person without the fish's bonus: / 256.
    person->place = { U(10), 0, U(2), 0, 0, 0 };
    int32_t score = 0;
    obj_FishScan(fish, &score);
    EXPECT_EQ(score, U(10) / 256);
    person->flags |= 0x20000;
    obj_FishScan(fish, &score);
    EXPECT_EQ(score, U(10) * 6);
    person->side = 0;
    EXPECT_EQ(obj_FishScan(fish, &score), nullptr) << "side 0 is nobody's prey";
}

TEST_F(CritterTest, AFishSeeksItsDepthBand)
{
    Dcb* fish = Put(MItems, &MItemCount, lightDef, 0, 0, 0);
    int32_t* w = fish->class_block.class_word;
    struct
    {
        double z;
        int32_t vz, fast, accel;
    } cases[] = {
        { 0.5, 0, 1, 64 }, // below the band: up
        { 0.5, 256, 1, 0 }, // rising fast enough already
        { 3.0, 0, 1, -64 }, // above it: down
        { 3.0, -256, 1, 0 },
        { 1.2, 10, 1, -32 }, // inside it: the vertical speed is damped
        { 1.2, -10, 1, 32 },
        { 1.2, 0, 1, 0 },
        { 0.5, 0, 0, 8 }, // slow: an eighth
        { 3.0, 0, 0, -8 },
    };
    for (const auto& c : cases) {
        fish->place.z = U(c.z);
        w[0] = c.vz;
        obj_FishDepth(fish, U(1), U(0.25), c.fast);
        EXPECT_EQ(w[1], c.accel) << c.z << " " << c.vz << " " << c.fast;
        EXPECT_EQ(w[2], U(c.z)) << "its height over the ground";
    }
}

TEST_F(CritterTest, AFishSwimsItsPathMarkerByMarkerAndSetsTheFacts)
{
    Dcb* fish = Put(MItems, &MItemCount, lightDef, 0, 0, U(1.5));
    fish->team = 4;
    fish->mission_id = 60;
    ItemAiData record;
    OnPath(fish, 2, &record);
    record.options = 1; // passive: it never looks for prey
    const int32_t a = Marker(10, 0, 1), b = Marker(10, 10, 1);
    Path(2, { a, b });
    obj_FishEvent(fish, 0, 0);
    EXPECT_EQ(fish->think_timer, 8);
    EXPECT_EQ(dcb_WantYaw(fish), 0) << "east to the first marker";
    EXPECT_EQ(dcb_WantSpeed(fish), U(1));
    EXPECT_EQ(record.path_start, 0);
    // The larger axis difference plus half the smaller: 1.0 + 0.4 / 2.
    fish->place.x = U(9);
    fish->place.y = U(0.4);
    BinAngle yaw, heading;
    int32_t distance = 0, radius = 0;
    ASSERT_EQ(obj_PathStep(fish, &yaw, &distance, &radius, &heading), 1);
    EXPECT_EQ(distance, U(1) + U(0.4) / 2);
    EXPECT_EQ(radius, U(1));
    fish->place = { U(9.5), 0, U(1.5), 0, 0, 0 };
    obj_FishEvent(fish, 0, 0);
    EXPECT_EQ(record.path_start, 1) << "reached, on to the next";
    EXPECT_TRUE(event_GroupClassFact(4, 2, 0));
    EXPECT_TRUE(event_UnitClassFact(60, 2, 0));
    EXPECT_FALSE(event_GroupClassFact(4, 2, 1));
    fish->place = { U(10), U(10), U(1.5), 0, 0, 0 };
    obj_FishEvent(fish, 0, 0);
    EXPECT_EQ(record.path_start, 0) << "round again";

    // A one-way group ends at its last marker; then the fish stays.
    Path(2, { a, b }, 1);
    record.path_start = 1;
    obj_FishEvent(fish, 0, 0);
    EXPECT_EQ(record.order_pending, 0u);
    EXPECT_EQ(record.path_group, 0);
    obj_FishEvent(fish, 0, 0);
    EXPECT_EQ(dcb_WantSpeed(fish), 0);
    fish->ai_data = nullptr;
}

TEST_F(CritterTest, TheAnimalGoesIntoTheWaterSwimsAndClimbsOut)
{
    Dcb* animal = Put(MItems, &MItemCount, lightDef, 0, 0, U(0.0625));
    animal->hit_points = 20;
    int32_t* w = animal->class_block.class_word;
    // Flat ground at 0: water at 2.0 covers it ahead, water at -1.0 leaves
    // it dry.
    struct
    {
        const char* what;
        int32_t state;
        double water, z;
        int32_t vz;
        uint32_t pitch;
        int32_t next;
        int32_t nextVz;
    } cases[] = {
        { "walking to the water", ANIMAL_WALKING, 2, 0.0625, 0, 0, ANIMAL_DIVING, 0x1000 },
        { "walking on dry land", ANIMAL_WALKING, -1, 0.0625, 0, 0, ANIMAL_WALKING, 0 },
        { "in under the surface", ANIMAL_DIVING, 2, 1.9, 0, 0, ANIMAL_SWIMMING, 0 },
        { "still falling in", ANIMAL_DIVING, 2, 1.95, 0, 0, ANIMAL_DIVING, 0 },
        { "ground ahead above the water", ANIMAL_SWIMMING, -1, -1.0625, 0, 0, ANIMAL_LEAPING, 0x1C00 },
        { "swimming on", ANIMAL_SWIMMING, 2, 1.9, 0, 0, ANIMAL_SWIMMING, 0 },
        { "landed", ANIMAL_LEAPING, -1, 0.05, 0, 0, ANIMAL_LANDING, 0 },
        { "still rising", ANIMAL_LEAPING, -1, 0.05, 100, 0, ANIMAL_LEAPING, 100 },
        { "upright again", ANIMAL_LANDING, -1, 0.0625, 0, 0, ANIMAL_WALKING, 0 },
        { "still tipped", ANIMAL_LANDING, -1, 0.0625, 0, 0xF0000000u, ANIMAL_LANDING, 0 },
    };
    for (const auto& c : cases) {
        EnvSettings.waterHeight = U(c.water);
        w[4] = c.state;
        w[3] = c.vz;
        animal->place.z = U(c.z);
        animal->place.pitch = c.pitch;
        obj_AnimalEvent(animal, 0, 0);
        EXPECT_EQ(w[4], c.next) << c.what;
        EXPECT_EQ(w[3], c.nextVz) << c.what;
        EXPECT_EQ(animal->think_timer, 8) << c.what;
    }
    w[4] = ANIMAL_DIVING;
    EnvSettings.waterHeight = U(2);
    animal->place.z = U(1.9);
    obj_AnimalEvent(animal, 0, 0);
    EXPECT_EQ(animal->place.pitch, 0xC8000000u) << "nose down, 78.75 degrees";
    EXPECT_EQ(dcb_WantSpeed(animal), 0) << "without a path it stands";

    animal->hit_points = 0;
    obj_AnimalEvent(animal, 0, 0);
    EXPECT_EQ(animal->flags & 0xC, 0xCu);
    obj_AnimalEvent(animal, 0, 0);
    EXPECT_EQ(animal->think_timer, 1024);
}

TEST_F(CritterTest, AFishCirclesItsPreyAndBitesOnceUntilItsCooldownRunsOut)
{
    ASSERT_GE(devtest_Ammo("fishbite"), 0) << "the game's bite ammunition";
    Dcb* fish = Put(MItems, &MItemCount, lightDef, 0, 0, U(1.5));
    fish->hit_points = 10;
    light->ai_data = nullptr;
    ai->owner = nullptr;
    // A record taken afresh: nothing of the searchlight's timers.
    ASSERT_EQ(dcb_AllocAiData(fish), ai);
    person->place = { U(3), 0, U(1.6), 0, 0, 0 };
    person->flags |= 0x20000;
    ai->target = person;
    ai->options = 0x80; // it sees its prey
    int32_t* w = fish->class_block.class_word;
    // Within 4.0 and ahead: keener, and it swings past the prey, turning
    // left (positively) unless its circling bit says otherwise.
    obj_FishAttack(fish);
    EXPECT_EQ(w[4], 32);
    EXPECT_EQ((uint32_t)dcb_WantYaw(fish), 0x11000000u);
    ai->options |= 0x4;
    obj_FishAttack(fish);
    EXPECT_EQ(w[4], 64);
    EXPECT_EQ((uint32_t)dcb_WantYaw(fish), 0u - 0x11000000u);
    EXPECT_EQ(RoundImpactCount, 0) << "too far to bite";

    // Within 0.75 it backs off each time, and one time in eight it bites;
    // then it waits out its cooldown.
    person->place.x = U(0.5);
    RoundImpactCount = 0;
    for (int i = 0; i < 200; i++) {
        obj_FishAttack(fish);
        EXPECT_EQ(dcb_Speed(fish), -0x40000);
    }
    EXPECT_EQ(RoundImpactCount, 1) << "one bite, then the cooldown";
    RoundImpactCount = 0;
    ai->target = nullptr;
    fish->ai_data = nullptr;
}
