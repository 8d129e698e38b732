// Round hits: the polygon test against object models (nearest wins, a tie
// goes to the later object), damage with armour, head parts, wounded-only
// victims, network clients and saturating hit points, the energy a round
// loses in thin material, and a round's step ending on a crate.
#include "weapons/roundhit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/netgame.h"
#include "core/svclog.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "support/devfixture.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Runs a round's path in pieces: tracing a step through the object pool, turning a hit into
// damage, taking energy from the round, and filling the hit record. SetUp starts the test world
// and rewrites one ammunition record, which Fire then launches from, while Crate fills slots of
// the global DItems pool that the traces walk. The damage tests call round_DamageObject directly
// with a hand-made trace and read the outcome from the shared last-hit record. The crate test lets
// round_UpdateAll carry one round through all of it.
class RoundHitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        bullet = devtest_Ammo("rocket");
        AmmoDef* d = ammo_GetDef(bullet);
        d->frndlyTrcrID = d->foeTrcrID = 0;
        d->velocity = 62 * 10; // ten units a frame
        d->max_age = 100;
        d->flag = 0;
        d->drag = 0x10000;
        d->kztype = 0;
        // Mass 1.0 in 16.16 makes a round's energy the square of its speed, so 3 units a frame is
        // 9.0. The energy test's numbers depend on it.
        d->bullet_mass = 0x10000;
        d->arm_age = 0;
        d->tracerRate = 0;
        d->light_moveRadius = 0;
        d->moveParticle = 0;
        d->zipRange = 0;
        d->spread_count = 0;
        d->impact_damage = 50;
        const float lo[3] = { -1, -1, -1 }, hi[3] = { 1, 1, 1 };
        // The box reaches one unit either side of the crate's place, so a crate at x = 8 is met at
        // x = 7.
        gpm_BuildBoxCollision(&box, lo, hi);
        memset(&crate, 0, sizeof crate);
        crate.collision = &box.model;
        // A corner at (1, 1, 1) lies 1.73205 from the centre, and 1.73205 x 65536 = 113512 =
        // 0x1BB68. A smaller radius would leave the corners outside the sphere.
        crate.radius = 0x1BB68; // sqrt(3)
        thing = {};
        thing.kind = ITEM_OBJECT;
        thing.hp = 100;
    }
    void TearDown() override { devtest_End(); }
    // Launches through round_Create and turns the slot into a pointer into the round pool, or null
    // when no slot was given. The launch point is the address of this call's own copy of the
    // orientation, so it is valid just until Fire returns.
    Dcb* Fire(Orient at, Dcb* shooter = nullptr)
    {
        RoundLaunch l = {};
        l.launchPoint = &at;
        l.shooter = shooter;
        l.ammo = bullet;
        l.weapon = round_NoSpread();
        const int32_t slot = round_Create(&l);
        return slot == ROUND_NONE ? nullptr : &round_GetPool()[slot];
    }
    // Puts a crate at height z = 5, the height the traces and the fired round of these tests use,
    // so a path along x meets its face squarely.
    Dcb* Crate(int32_t slot, double x)
    {
        Dcb* o = &DItems[slot];
        memset(o, 0, sizeof *o);
        o->type_index = 1;
        o->def = &thing;
        o->model = &crate;
        o->radius = crate.radius;
        o->hit_points = 100;
        o->place = { U(x), 0, U(5), 0, 0, 0 };
        // The count only grows, so slots may be filled in any order, but the pool walk covers
        // every slot below the highest one used.
        if (DItemCount < slot + 1) DItemCount = slot + 1;
        return o;
    }
    int32_t bullet = 0;
    GpmBoxCollision box;
    ModelHeader crate;
    ItemDef thing;
};

TEST_F(RoundHitTest, TheNearestCrossingWinsAndATieGoesToTheLaterObject)
{
    Crate(0, 8); // face at x = 7
    Crate(1, 5); // face at x = 4
    Crate(2, 5); // the same distance, later in the pool
    const FixedVec a = { 0, 0, U(5) }, b = { U(10), 0, U(5) };
    RoundTrace t;
    round_InitTrace(&t, &a, &b);
    EXPECT_EQ(t.length, U(10));
    EXPECT_EQ(t.dir[0], 0x10000);
    // The return value and the hit field run opposite ways: 0 comes back with hit = 1 when
    // something was struck, and 1 with hit = 0 when nothing was.
    ASSERT_EQ(round_HitTestObjects(DItems, DItemCount, &t, 1), 0);
    EXPECT_EQ(t.hit, 1);
    EXPECT_EQ(t.hitObject, 2);
    EXPECT_EQ(t.best, U(4)) << "10 x 4 / 10";

    // Ignored objects are never reported; the shooter's group shields too.
    round_InitTrace(&t, &a, &b);
    // Both crates with a face at x = 4 are ignored, one through each of two ignore fields, which
    // leaves slot 0 with its face at x = 7.
    t.ignore1 = &DItems[2];
    t.ignore4 = &DItems[1];
    ASSERT_EQ(round_HitTestObjects(DItems, DItemCount, &t, 1), 0);
    EXPECT_EQ(t.hitObject, 0);
    EXPECT_EQ(t.best, U(7));

    // A step that stops short of every box hits nothing.
    const FixedVec c = { U(3), 0, U(5) };
    round_InitTrace(&t, &a, &c);
    EXPECT_EQ(round_HitTestObjects(DItems, DItemCount, &t, 1), 1);
    EXPECT_EQ(t.hit, 0);
    // Hidden objects and those not hit by rounds are skipped.
    DItems[0].flags = DCB_INACTIVE;
    // Slot 0 is skipped by one flag and slots 1 and 2 by another. The trace still crosses all
    // three boxes, so a single one not skipped would make the result 0.
    DItems[1].flags = 0x20000000;
    DItems[2].flags = 0x20000000;
    round_InitTrace(&t, &a, &b);
    EXPECT_EQ(round_HitTestObjects(DItems, DItemCount, &t, 1), 1);
}

// Head hits multiply the damage: parts 2, 3 and 7 by six (50 x 6 = 300) when attrib has 0x200, and
// part 14 by three (50 x 3 = 150) when it has not. Both apply to persons, as the same part on an
// object takes the plain 50.
TEST_F(RoundHitTest, DamageFollowsArmourHeadPartsWoundedOnlyAndTheServer)
{
    struct Case
    {
        const char* what;
        // Armour is a threshold and is not subtracted: 50 against 60 does nothing, while 50
        // against 50 does the full 50. An armour of -1 stops the damage whatever its size.
        int32_t damage, armour, kind;
        uint32_t attrib;
        int32_t part, hp;
        bool client;
        // The wounded-only victim has its damage cut to leave one point: 30 - 1 = 29. In the
        // saturating case 30000 x 6 = 180000 is recorded in full, but 100 - 180000 does not fit 16
        // bits and is held at -32768.
        int32_t wantDamage, wantHp;
        bool head;
    } cases[] = {
        { "plain", 50, 0, ITEM_OBJECT, 0, 0, 100, false, 50, 50, false },
        { "network client", 50, 0, ITEM_OBJECT, 0, 0, 100, true, 0, 100, false },
        { "armour -1", 50, -1, ITEM_OBJECT, 0, 0, 100, false, 0, 100, false },
        { "below the armour", 50, 60, ITEM_OBJECT, 0, 0, 100, false, 0, 100, false },
        { "at the armour", 50, 50, ITEM_OBJECT, 0, 0, 100, false, 50, 50, false },
        { "head part 2", 50, 0, ITEM_PERSON, 0x200, 2, 1000, false, 300, 700, true },
        { "head part 7", 50, 0, ITEM_PERSON, 0x200, 7, 1000, false, 300, 700, true },
        { "part 14 with head parts", 50, 0, ITEM_PERSON, 0x200, 14, 1000, false, 50, 950, false },
        { "part 14", 50, 0, ITEM_PERSON, 0, 14, 1000, false, 150, 850, true },
        { "part 2 without head parts", 50, 0, ITEM_PERSON, 0, 2, 1000, false, 50, 950, false },
        { "part 2 on an object", 50, 0, ITEM_OBJECT, 0x200, 2, 1000, false, 50, 950, false },
        { "wounded only", 50, 0, ITEM_OBJECT, 0x40000000, 0, 30, false, 29, 1, false },
        { "saturates", 30000, 0, ITEM_PERSON, 0x200, 3, 100, false, 180000, -32768, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ammo_GetDef(bullet)->impact_damage = c.damage;
        ItemDef def = {};
        def.kind = c.kind;
        def.attrib = c.attrib;
        def.armor[0] = (int16_t)c.armour;
        Dcb victim = {};
        victim.type_index = 1;
        victim.def = &def;
        victim.hit_points = (int16_t)c.hp;
        Dcb* r = Fire({});
        ASSERT_NE(r, nullptr);
        RoundTrace t = {};
        t.hitPart = c.part;
        t.hitMaterial = 0;
        NetGame = c.client;
        LocalServer = !c.client;
        // Cleared for each case, so that a record left by the case before cannot satisfy the
        // checks.
        memset(round_GetLastHit(), 0, sizeof(RoundHit));
        // The result tells whether the round stops, not whether it hurt. Material 0 stops it, so 1
        // is expected even where armour or the client rule leaves no damage.
        EXPECT_EQ(round_DamageObject(r, &victim, &t), 1);
        // Put back before the checks, so the next case's Fire runs as a local server again.
        NetGame = 0;
        LocalServer = 1;
        EXPECT_EQ(round_GetLastHit()->damage, c.wantDamage);
        EXPECT_EQ(round_GetLastHit()->victim, &victim);
        EXPECT_EQ(round_GetLastHit()->round, r);
        EXPECT_EQ(victim.hit_points, c.wantHp);
        EXPECT_EQ((victim.flags & 0x8000) != 0, c.head);
    }
}

TEST_F(RoundHitTest, AKillingBlowCreditsTheKillOnceAndAnObjectWithoutDefinitionTakesNothing)
{
    ItemDef def = {};
    def.kind = ITEM_OBJECT;
    Dcb victim = {};
    victim.type_index = 1;
    victim.def = &def;
    victim.hit_points = 50;
    Dcb* r = Fire({});
    RoundTrace t = {};
    svclog_Clear();
    round_DamageObject(r, &victim, &t);
    EXPECT_EQ(svclog_CountPrefix("server_CreditKill"), 1);
    // 50 points less 50 damage is exactly 0, and that already counts as a kill.
    EXPECT_EQ(victim.hit_points, 0);
    // A dead object is not credited again.
    victim.flags |= DCB_NOT_ALIVE;
    // Ten points would be used up by this blow as well, so the flag alone holds back a second
    // credit.
    victim.hit_points = 10;
    svclog_Clear();
    round_DamageObject(r, &victim, &t);
    EXPECT_EQ(svclog_CountPrefix("server_CreditKill"), 0);

    Dcb bare = {};
    bare.hit_points = 10;
    EXPECT_EQ(round_DamageObject(r, &bare, &t), 0);
    EXPECT_EQ(bare.hit_points, 10);
}

TEST_F(RoundHitTest, ThinMaterialTakesItsEnergyAndTheRoundGoesOnWhileItHasSome)
{
    struct Row
    {
        int32_t material, energy;
        // Materials 19 and 15 both take 20.0 of energy, yet just 15 stops the round, so the stop
        // cannot be worked out from the energy column.
        int stops;
    } rows[] = {
        { 19, 20 << 16, 0 },
        { 16, 4 << 16, 0 },
        { 15, 20 << 16, 1 },
        { 17, 4 << 16, 0 },
        { 7, 4 << 16, 0 },
        { 0, 0, 1 },
        { 5, 0, 1 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(round_MaterialEnergy(row.material), row.energy) << row.material;
        ItemDef def = {};
        Dcb victim = {};
        victim.def = &def;
        RoundTrace t = {};
        t.hitMaterial = row.material;
        EXPECT_EQ(round_DamageObject(Fire({}), &victim, &t), row.stops) << row.material;
    }
    // Three units a frame with mass 1.0 is 9.0 of energy: foliage takes 4.0,
    // leaving sqrt(5.0) = 2.234 (572 << 8 = 146432 against 768 << 8), a scale
    // of 146432 x 65536 / 196608 = 48810.
    Dcb* r = Fire({});
    r->velocity = { U(3), 0, 0 };
    round_LoseEnergy(round_MaterialEnergy(17), r);
    EXPECT_TRUE(round_IsLive(r));
    // U(3) / 65536 is exactly 3, so nothing is lost in this product: 146430. It falls 2 short of
    // the root because the scale itself was cut down from 48810.67.
    EXPECT_EQ(r->velocity.x, 3 * 48810);
    // Two units a frame is 4.0: flesh (20.0) stops it, and so does exactly 4.0.
    r->velocity = { U(2), 0, 0 };
    round_LoseEnergy(20 << 16, r);
    EXPECT_FALSE(round_IsLive(r));
    Dcb* s = Fire({});
    s->velocity = { U(2), 0, 0 };
    round_LoseEnergy(4 << 16, s);
    EXPECT_FALSE(round_IsLive(s));
    // A thrown grenade keeps its speed when it has too little.
    Dcb* g = Fire({});
    g->velocity = { U(1), 0, 0 };
    // One unit a frame is 1.0 of energy against the 20.0 asked for, which would end a round
    // without this flag.
    round_Flags(g) |= ROUND_TGRENADE;
    round_LoseEnergy(20 << 16, g);
    EXPECT_TRUE(round_IsLive(g));
    EXPECT_EQ(g->velocity.x, U(1));
}

TEST_F(RoundHitTest, ARoundStepEndsOnACrateAndDamagesIt)
{
    Dcb* target = Crate(0, 5);
    Dcb shooter = {};
    Dcb* r = Fire({ 0, 0, U(5), 0, 0, 0 }, &shooter);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->velocity.x, U(10));
    // One step goes from x = 0 to x = 10 and the crate's face is at x = 4, so a single update is
    // enough.
    round_UpdateAll();
    EXPECT_FALSE(round_IsLive(r)) << "stopped by the crate's wood";
    const RoundHit* h = round_GetLastHit();
    EXPECT_EQ(h->victim, target);
    EXPECT_EQ(h->shooter, &shooter);
    EXPECT_EQ(h->damage, 50);
    EXPECT_EQ(target->hit_points, 50);
    EXPECT_EQ(target->damage_source, &shooter);
}

TEST_F(RoundHitTest, TheHitRecordCopiesTheRound)
{
    Dcb* r = Fire({ U(1), U(2), U(3), 4, 5, 6 });
    round_WeaponStat(r) = 77;
    RoundHit h;
    // Filled with junk so that a field the call leaves alone shows up: the zero damage and null
    // victim below must have been written.
    memset(&h, 0xAB, sizeof h);
    round_FillHitRecord(r, &h);
    EXPECT_EQ(h.position[0], U(1));
    EXPECT_EQ(h.orient[2], 6);
    EXPECT_EQ(h.motion[0], r->velocity.x);
    EXPECT_EQ(h.motion[3], 0);
    EXPECT_EQ(h.damage, 0);
    EXPECT_EQ(h.victim, nullptr);
    EXPECT_EQ(h.round, r);
    EXPECT_EQ(h.weaponStat, 77);
}

} // namespace
