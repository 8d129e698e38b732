// Thrown and placed devices on flat dry ground at height 0, with the game's
// own item and ammunition rows; expected values worked out by hand.
#include "world/dev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mp/server.h"
#include "support/partfixture.h"
#include "support/devfixture.h"
#include "support/queryworld.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/savefile.h"
#include "world/saveobj.h"

namespace {

// Short ids of item definitions, as devtest_Put takes them. The type_index of an object is its row
// in ItemDefs instead, so the checks convert with devtest_Item before comparing.
enum
{
    GRENADE = 6101,
    SATCHEL = 6102,
    CLAYMORE = 6103,
    CRATE = 2001,
    RIFLEMAN = 1001,
};

class DevTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, so
        // devtest_End also follows a start that failed.
        ASSERT_EQ(devtest_Start(), 0);
        svclog_Clear();
    }
    void TearDown() override { devtest_End(); }
    // Takes world units and converts them with U; the angles are zero, so the device heads along
    // +x. A null round counts as a failure here, which is why the detonator case calls
    // devtest_Launch directly.
    Dcb* Launch(const char* ammo, double x, double y, double z, Dcb* shooter = nullptr)
    {
        Orient at = { U(x), U(y), U(z), 0, 0, 0 };
        Dcb* r = devtest_Launch(ammo, at, shooter);
        EXPECT_NE(r, nullptr);
        return r;
    }
    Dcb* Person(int32_t slot, int8_t side, double x, double y, double z)
    {
        Dcb* p = devtest_Put(OItems, slot, &OItemCount, RIFLEMAN);
        p->side = side;
        p->place = Orient { U(x), U(y), U(z), 0, 0, 0 };
        return p;
    }
    // A charge already planted by owner: in MITEMS with its ammunition row.
    Dcb* Charge(int32_t slot, int32_t shortId, const char* ammo, Dcb* owner, int32_t timer)
    {
        Dcb* c = devtest_Put(MItems, slot, &MItemCount, shortId);
        // Ownership is this link alone. Side and place are not set here, so a test that depends on
        // them must fill them in afterwards.
        c->link = owner;
        round_AmmoIndex(c) = devtest_Ammo(ammo);
        c->think_timer = timer;
        return c;
    }
};

struct GravityCase
{
    const char* ammo;
    bool underWater;
    int32_t vz; // after one tick from rest
};

TEST_F(DevTest, GravityIs167InAirAnd55InWater)
{
    // In water the grenade and the satchel also lose 1 - 61603/65536 of their
    // speed: -55 x 61603 / 65536 = -51.7, floored to -52. The claymore falls
    // at 167 everywhere, and keeps a z speed of -167 (only a faster one halves).
    const GravityCase cases[] = {
        { "grenade", false, -167 },
        { "grenade", true, -52 },
        { "satchel", false, -167 },
        { "satchel", true, -52 },
        { "claymore", false, -167 },
        { "claymore", true, -167 },
    };
    for (const GravityCase& c : cases) {
        SCOPED_TRACE(std::string(c.ammo) + (c.underWater ? " in water" : " in air"));
        // The launch height is 10, so a surface at 20 leaves the device submerged and one at -100
        // leaves it in air.
        EnvSettings.waterHeight = c.underWater ? U(20) : U(-100);
        Dcb* r = Launch(c.ammo, 0, 0, 10);
        // Clears the launch speed, so that the z speed after the tick comes from gravity and drag
        // alone.
        r->velocity = FixedVec { 0, 0, 0 };
        r->move_fn(r);
        EXPECT_EQ(r->velocity.z, c.vz);
        // The position moves by the speed before drag is taken off: in water the device drops 55
        // although the speed it keeps is -52.
        EXPECT_EQ(r->place.z, U(10) + (c.vz == -167 ? -167 : -55));
    }
}

TEST_F(DevTest, ATerrainBounceKeepsFourFifthsAcrossAndAFifthUpwards)
{
    Dcb* r = Launch("grenade", 5, 6, 0.1);
    // Gravity makes this -20167 in the tick, far more than the 0.1 units (about 6553) to the
    // ground, so the contact happens in this one call.
    r->velocity = FixedVec { 10000, 5000, -20000 };
    dev_MoveGrenade(r);
    // The sideways step uses the full speed from before the bounce; only the speed kept for the
    // next tick is reduced. Height is set to the ground instead of going below it.
    EXPECT_EQ(r->place.x, U(5) + 10000);
    EXPECT_EQ(r->place.y, U(6) + 5000);
    EXPECT_EQ(r->place.z, 0);
    // 10000 x 52428 / 65536 = 7999.9; 5000 -> 3999.9; -20167 x -13107 / 65536 = 4033.4
    EXPECT_EQ(r->velocity.x, 7999);
    EXPECT_EQ(r->velocity.y, 3999);
    EXPECT_EQ(r->velocity.z, 4033);
    EXPECT_EQ(r->bounce_count, 1);
}

TEST_F(DevTest, BelowSpeed2048AGrenadeLiesFlatWithoutSpin)
{
    Dcb* r = Launch("grenade", 0, 0, 0);
    r->velocity = FixedVec { 1000, 0, 0 };
    // Starts with a pitch that is not zero, so the check below proves that resting resets it.
    r->place.pitch = 0x1000000;
    dev_MoveGrenade(r); // speed sqrt(1000^2 + 167^2) = 1014: resting
    EXPECT_EQ(r->place.z, 0);
    // Angles use the whole 32-bit range for one turn, 0x40000000 being 90 degrees. This roll is a
    // quarter turn less 0x40.
    EXPECT_EQ(r->place.roll, 0x3FFFFFC0u);
    EXPECT_EQ(r->place.pitch, 0u);
    EXPECT_EQ(r->spin[0], 0u);
    EXPECT_EQ(r->spin[1], 0u);
    EXPECT_EQ(r->spin[2], 0u);
    EXPECT_EQ(r->bounce_count, 0) << "resting is no contact";
}

// The updates until the grenade's blast effect (particle 44 of its "obj"
// row), or -1 within `limit`.
int UpdatesToBlast(int limit)
{
    // Counts from 1 so that the result is the number of updates made, the last one included.
    // Callers reset the particle fixture before launching, so that a blast from an earlier grenade
    // is not taken for the new one.
    for (int n = 1; n <= limit; n++) {
        round_UpdateAll();
        for (int32_t i = 0; i < part_SpawnCount(); i++)
            if (part_SpawnAt(i)->request.handle == 44) return n;
    }
    return -1;
}

TEST_F(DevTest, TheFuseBurnsArmAgeTicksAndWithoutOneTheGrenadeGoesOffAtTheEndOfItsLife)
{
    // Points into the shared ammunition table, so the changes below apply to the row itself and to
    // both launches in this test.
    AmmoDef* d = &AmmoDefs[devtest_Ammo("grenade")];
    // 248 ticks in 4 s are 62 ticks a second, which makes the full life of 310 ticks 5 s.
    ASSERT_EQ(d->arm_age, 248); // 4 s
    ASSERT_EQ(d->max_age, 310);
    AmmoEffect blast = { AMMO_KIND_OBJ, 44, nullptr, 0 };
    d->effects = &blast;
    d->effectCount = 1;
    partfixture_Reset();
    Dcb* r = Launch("grenade", 0, 0, 1);
    // The first update moves it at age 0; at age 248 (update 249) it goes
    // off: the explosion, its kill zone in the same tick, and the round ends.
    RoundImpactCount = 0;
    EXPECT_EQ(UpdatesToBlast(400), 249);
    EXPECT_EQ(RoundImpactCount, 1);
    EXPECT_FALSE(round_IsLive(r));
    // Goes on from update 250 to the full life of 310, where a round still running would go off a
    // second time.
    for (int n = 250; n <= 310; n++)
        round_UpdateAll();
    EXPECT_EQ(RoundImpactCount, 1) << "one blast";

    partfixture_Reset();
    d->arm_age = 0;
    Launch("grenade", 0, 0, 1);
    // No fuse: it goes off only when its life runs out, marked to go off two
    // frames before the end, with its kill zone.
    RoundImpactCount = 0;
    EXPECT_EQ(UpdatesToBlast(400), 310);
    EXPECT_EQ(RoundImpactCount, 1);
    // The row still points to the local blast, which is gone once the test returns, so the pointer
    // and its count are cleared together.
    d->effects = nullptr;
    d->effectCount = 0;
}

TEST_F(DevTest, ASatchelComesToRestOnTheTerrainAndIsPlantedInTheWorld)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* r = Launch("satchel", 3, 4, 0.05, owner);
    r->velocity = FixedVec { 0, 0, 0 };
    // From rest the fall after n ticks is 167 x n(n + 1) / 2, which passes 0.05 units (about 3276)
    // at n = 6, so 20 ticks leave room to settle. Planting on terrain clears move_fn, so it is
    // tested before each call.
    for (int i = 0; i < 20 && r->move_fn; i++)
        r->move_fn(r);
    EXPECT_EQ(r->move_fn, nullptr);
    EXPECT_EQ(round_PlantWord(r), 0);
    EXPECT_EQ(r->think_timer, 1) << "the flying round ends";
    EXPECT_EQ(round_Flags(r) & ROUND_NOAGE, 0u);
    // Planting makes a second record: the round stays in its own pool until its timer ends it,
    // while the charge takes a slot in MItems, here the first of an empty pool.
    Dcb* planted = &MItems[0];
    ASSERT_EQ(planted->type_index, devtest_Item(SATCHEL));
    EXPECT_EQ(planted->link, owner);
    EXPECT_EQ(planted->place.x, U(3));
    EXPECT_EQ(planted->place.z, 4096) << "raised off the ground";
    // This is minus a quarter turn plus 0x40, the negative of 0x3FFFFFC0.
    EXPECT_EQ(planted->place.pitch, 0xC0000040u);
    EXPECT_EQ(planted->velocity.z, 0);
    EXPECT_EQ(planted->think_timer, 0);
    EXPECT_EQ(MItemCount, 1);
}

// A charge planted on a crate and saved: a new start of the mission has no
// such object, and the load makes it again in its slot riding the crate,
// with its owner, place and countdown.
TEST_F(DevTest, APlantedChargeComesBackFromASaveRidingWhatItLiesOn)
{
    saveobj_InstallSections();
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* crate = devtest_Put(MItems, 5, &MItemCount, CRATE);
    Dcb* charge = Charge(2, SATCHEL, "satchel", owner, -40);
    charge->support = crate;
    charge->move_fn = move_FollowSupport;
    charge->place = Orient { U(3), U(4), U(1), 0x10000000u, 0xC0000040u, 0 };
    uint8_t record[SAVE_OBJECT_RECORD];
    saveobj_Put(record, charge);
    const int32_t type = charge->type_index;
    // Wipes the slot, so that what the checks find afterwards can only come from the record. The
    // crate and the owner stay in their slots, ready for the restored support and link to point
    // to.
    memset(charge, 0, sizeof *charge);
    saveobj_Restore(record);
    EXPECT_EQ(charge->type_index, type);
    EXPECT_EQ(charge->def, &ItemDefs[type]);
    EXPECT_EQ(charge->move_fn, move_FollowSupport) << "rides the crate as planting left it";
    EXPECT_EQ(charge->support, crate);
    EXPECT_EQ(charge->link, owner);
    EXPECT_EQ(charge->think_timer, -40);
    EXPECT_EQ(charge->place.y, U(4));
    EXPECT_EQ(charge->place.pitch, 0xC0000040u);
    EXPECT_EQ(round_AmmoIndex(charge), devtest_Ammo("satchel"));
    EXPECT_EQ(round_PlantWord(charge), 1) << "armed again";
    // On the ground it keeps still.
    charge->support = nullptr;
    // The charge still has move_FollowSupport when it is saved this time, yet it comes back with
    // none: the restored support decides the move function, not the pointer held at saving.
    saveobj_Put(record, charge);
    memset(charge, 0, sizeof *charge);
    saveobj_Restore(record);
    EXPECT_EQ(charge->move_fn, nullptr);
}

TEST_F(DevTest, TheNinthChargeRemovesTheOwnersOldestChargeButNeverItsVehicle)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* other = Person(1, 1, 0, 0, 0);
    // A crate linked to the owner with the lowest timer of all: not a charge.
    Dcb* ride = devtest_Put(MItems, 0, &MItemCount, CRATE);
    ride->link = owner;
    ride->think_timer = -1000;
    // Timers run from -11 in slot 1 to -18 in slot 8, and the lowest marks the oldest. Satchels
    // and claymores alternate, so the satchel planted below pushes out a claymore: both kinds
    // share one limit of eight.
    for (int i = 1; i <= 8; i++)
        Charge(i, i % 2 ? SATCHEL : CLAYMORE, i % 2 ? "satchel" : "claymore", owner, -10 - i);
    // Has a far lower timer than the owner's charges, so a search that ignored the link would
    // remove this one.
    Charge(9, SATCHEL, "satchel", other, -5000);
    Dcb* r = Launch("satchel", 1, 1, 0.05, owner);
    for (int i = 0; i < 20 && r->move_fn; i++)
        r->move_fn(r);
    EXPECT_EQ(MItems[10].type_index, devtest_Item(SATCHEL)) << "the ninth charge";
    // A type_index of 0 marks an empty slot. The new charge sits in slot 10, not in the slot given
    // up here.
    EXPECT_EQ(MItems[8].type_index, 0) << "the owner's oldest charge (-18) goes";
    EXPECT_NE(ride->type_index, 0);
    EXPECT_NE(MItems[9].type_index, 0) << "another owner's charge stays";
    for (int i = 1; i <= 7; i++)
        EXPECT_NE(MItems[i].type_index, 0) << i;
}

TEST_F(DevTest, OnlyTheOwnersChargesAreRemovedOrSetOff)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* other = Person(1, 2, 0, 0, 0);
    Dcb* satchel = Charge(0, SATCHEL, "satchel", owner, -3);
    Dcb* claymore = Charge(1, CLAYMORE, "claymore", owner, -3);
    Dcb* foreign = Charge(2, SATCHEL, "satchel", other, -3);
    Dcb* crate = devtest_Put(MItems, 3, &MItemCount, CRATE);
    crate->link = owner;

    // Only marks the satchels by setting their hit points to -1; they stay in their slots until
    // their next think event. Claymores are left alone, although they have the same owner.
    dev_DetonateSatchels(owner);
    EXPECT_EQ(satchel->hit_points, -1);
    EXPECT_EQ(claymore->hit_points, 5);
    EXPECT_EQ(foreign->hit_points, 5);

    // Unlike the detonation, removal takes both kinds of charge at once. The crate has the same
    // link but is no charge, so it stays.
    objclass_RemoveOwnedCharges(owner);
    EXPECT_EQ(satchel->type_index, 0);
    EXPECT_EQ(claymore->type_index, 0);
    EXPECT_NE(foreign->type_index, 0);
    EXPECT_NE(crate->type_index, 0);
}

TEST_F(DevTest, APlayersBodyLeavesWithItsCharges)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    owner->flags |= DCB_PLAYER_BODY;
    Dcb* satchel = Charge(0, SATCHEL, "satchel", owner, -3);
    Dcb* other = Charge(1, SATCHEL, "satchel", Person(1, 1, 0, 0, 0), -3);
    // The charges point to their owner through link, so they have to go with it; otherwise they
    // would keep pointing to an emptied record. Another person's charge is not touched.
    server_RemoveObject(owner);
    EXPECT_EQ(owner->type_index, 0);
    EXPECT_EQ(satchel->type_index, 0);
    EXPECT_NE(other->type_index, 0);
}

TEST_F(DevTest, ADetonatorRoundSetsOffItsShootersSatchelsOnTheirNextThink)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* satchel = Charge(0, SATCHEL, "satchel", owner, -3);
    // Lies away from the owner at (0, 0), so the place of the blast shows that it starts at the
    // satchel and not at the shooter.
    satchel->place = Orient { U(7), U(8), U(0), 0, 0, 0 };
    satchel->event_handler(satchel, DCBEV_THINK, 0);
    EXPECT_NE(satchel->type_index, 0) << "whole: nothing happens";
    EXPECT_EQ(devtest_Launch("detonator", Orient { 0, 0, U(1), 0, 0, 0 }, owner), nullptr)
        << "no round of its own";
    EXPECT_EQ(satchel->hit_points, -1);
    // The first think found whole hit points and did nothing. This one finds -1, so the satchel
    // leaves its slot and a satchelboom round takes over.
    satchel->event_handler(satchel, DCBEV_THINK, 0);
    EXPECT_EQ(satchel->type_index, 0);
    int booms = 0;
    // The slot of the new round is not known, so the whole pool is searched. Counting matches
    // instead of stopping at the first also catches a double blast.
    for (int32_t slot = 0; slot < ROUND_TABLE; slot++)
        if (Dcb& e = round_GetPool()[slot];
            round_IsLive(&e) && round_AmmoIndex(&e) == devtest_Ammo("satchelboom")) {
            booms++;
            EXPECT_EQ(e.place.x, U(7));
            // The blast keeps the satchel's owner as its link, although the satchel itself is
            // already gone.
            EXPECT_EQ(e.link, owner);
        }
    EXPECT_EQ(booms, 1);
}

TEST_F(DevTest, AGrenadeThrownAtACrateTurnsBackAndASatchelComesToRestOnItsTop)
{
    // A crate 2 units on a side standing on the ground at (10, -10).
    static BoxModel box;
    boxtest_Model(&box, 1, 1, 1);
    ItemDef* crateDef = &ItemDefs[devtest_Item(CRATE)];
    // With half sides of 1 and its centre at height 1, the crate fills x 9 to 11, y -11 to -9 and
    // z 0 to 2. The limits checked below are its near side and its top.
    Dcb* crate = boxtest_Place(DItems, 0, &DItemCount, crateDef, &box, 10, -10, 1);
    crate->prev_place = crate->place; // standing still

    Dcb* g = Launch("grenade", 7, -10, 1);
    // The upward 167 cancels the first tick of gravity, so the grenade starts level. At 1.5 units
    // a tick it would go from 7 to 8.5 and then to 10, inside the crate, on the second move.
    g->velocity = FixedVec { U(1.5), 0, 167 }; // straight at its side
    for (int i = 0; i < 3; i++)
        dev_MoveGrenade(g);
    EXPECT_LT(g->place.x, U(9)) << "not through the crate";
    EXPECT_LT(g->velocity.x, 0) << "turned back";
    EXPECT_GE(g->bounce_count, 1);

    Dcb* s = Launch("satchel", 10, -10, 2.5);
    s->velocity = FixedVec { 0, 0, 0 };
    // On an object, coming to rest swaps the move function for move_FollowSupport instead of
    // clearing it, so the loop has to compare with dev_MoveSatchel; a null test would run on.
    for (int i = 0; i < 40 && s->move_fn == dev_MoveSatchel; i++)
        s->move_fn(s);
    // Each contact puts it back where it was; the sixth stops it there,
    // resting on the crate and riding it.
    EXPECT_EQ(s->move_fn, move_FollowSupport) << "at rest";
    EXPECT_EQ(s->support, crate);
    EXPECT_GE(s->place.z, U(2));
    EXPECT_LT(s->place.z, U(2.1));
    EXPECT_NE(MItems[0].type_index, 0) << "planted";
}

struct TriggerCase
{
    const char* what;
    // Offset from the claymore, which looks along +x, so a negative x is behind it.
    double x, y;
    int8_t side;
    int32_t options;
    bool fires;
};

TEST_F(DevTest, AClaymoreFiresAtAnEnemyInRangeInsideItsSlice)
{
    // kz_minradius 6, kz_pieslice 90: 45 degrees each side of its heading.
    const TriggerCase cases[] = {
        { "enemy in front", 3, 0, 2, 0, true },
        { "enemy at 40 degrees", 3, 2.5, 2, 0, true },
        { "enemy at 50 degrees", 3, 3.6, 2, 0, false },
        { "enemy behind", -3, 0, 2, 0, false },
        { "enemy out of range", 7, 0, 2, 0, false },
        { "friend in front", 3, 0, 1, 0, false },
        { "friend with option 0x8000", 3, 0, 1, 0x8000, true },
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // On the flat terrain at (20, -20), heading along +x.
        Dcb* owner = Person(1, 1, 0, -20, 0);
        Dcb* clay = Charge(0, CLAYMORE, "claymore", owner, -1);
        // Friend or foe is judged against this side, which Charge does not set.
        clay->side = 1;
        clay->place = Orient { U(20), U(-20), 0, 0, 0, 0 };
        Person(0, c.side, 20 + c.x, -20 + c.y, 0);
        GameOptionFlags = c.options;
        clay->event_handler(clay, DCBEV_THINK, 0);
        EXPECT_EQ(clay->type_index == 0, c.fires);
        // A claymore that did not fire is still in its slot, and one that did may leave rounds
        // behind. Both are cleared so that the next case starts empty.
        memset(MItems, 0, sizeof(Dcb) * DCB_MITEMS);
        round_ClearAll();
    }
}

TEST_F(DevTest, ASatchelInAnAreaIsFound)
{
    Dcb* owner = Person(0, 1, 0, 0, 0);
    Dcb* s = Charge(0, SATCHEL, "satchel", owner, -1);
    s->place = Orient { U(5), U(5), U(1), 0, 0, 0 };
    MissionArea a = { 1, U(0), U(10), U(0), U(10), 0, 0, 0, {} };
    EXPECT_EQ(dev_SatchelInArea(&a), 1);
    // Until now the height did not count. With this flag the satchel at height 1 lies below the
    // range 2 to 3 and is no longer found.
    a.flags = AREA_Z_VALID;
    a.zMin = U(2);
    a.zMax = U(3);
    EXPECT_EQ(dev_SatchelInArea(&a), 0);
}

// ---- the planting message ----

TEST(PlantMessage, IsWrittenAndReadFieldByField)
{
    // The bytes differ between most fields, so swapped fields or a wrong byte order show up.
    // Numbers go out low byte first: 0x0102 as 02 01, -2 as FE FF FF FF.
    PlantMessage m = { 0x0102, 3, 0x0405, 0x0607, 0x0109, 0, 0x11223344, -2, 0x10000, 0x4000, -0x4000, 1 };
    const uint8_t expect[PLANT_MSG_SIZE] = {
        0x02, 0x01, 0x03, 0x00, 0x05, 0x04, 0x07, 0x06, // type, owner + 1, friendly, foe
        0x09, 0x01, 0x00, 0x00, // slot + 1, no support
        0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, // x, y, z
        0x00, 0x40, 0x00, 0xC0, 0x01, 0x00, 0x00, 0x00, // yaw, pitch, roll, unused
    };
    uint8_t out[PLANT_MSG_SIZE];
    // Filled with a value the message does not contain, so a byte left unwritten fails the
    // comparison, the unused ones at the end included.
    memset(out, 0xAA, sizeof out);
    dev_WritePlant(&m, out);
    EXPECT_EQ(memcmp(out, expect, sizeof out), 0);
    PlantMessage back;
    ASSERT_EQ(dev_ReadPlant(expect, PLANT_MSG_SIZE, &back), 0);
    EXPECT_EQ(back.slot, 0x0109);
    EXPECT_EQ(back.y, -2);
    // The 16 bits 0xC000 must come back with their sign, as -0x4000 and not as 49152.
    EXPECT_EQ(back.pitch, -0x4000);
    EXPECT_EQ(dev_ReadPlant(expect, PLANT_MSG_SIZE - 1, &back), -1);
}

class PlantClient : public DevTest
{
protected:
    void SetUp() override
    {
        DevTest::SetUp();
        worldtest_SetRole(1, 0, 0);
        owner = Person(0, 1, 0, 0, 0);
        satchelType = (uint16_t)devtest_Item(SATCHEL);
        // Owner and slot are sent as object number plus one, leaving 0 for none: owner 1 is the
        // first person, and the slot names MItems[4]. Yaw holds the upper 16 bits of the angle.
        m = PlantMessage { satchelType, 1, satchelType, 0, (uint16_t)(DCB_FIRST_MITEM + 4 + 1), 0, U(2), U(3),
            U(0.5), 0x4000, 0, 0 };
    }
    int32_t Send()
    {
        // Goes through the byte form, so each test exercises the writer and the receiving handler
        // together.
        uint8_t bytes[PLANT_MSG_SIZE];
        dev_WritePlant(&m, bytes);
        return dev_OnPlantMessage(bytes, PLANT_MSG_SIZE);
    }
    Dcb* owner = nullptr;
    uint16_t satchelType = 0;
    PlantMessage m {};
};

TEST_F(PlantClient, BadSlotsTypesAndSupportsAreDroppedAndLogged)
{
    struct Bad
    {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(PlantMessage*);
    };
    const Bad bad[] = {
        { "no slot", [](PlantMessage* p) { p->slot = 0; } },
        { "a person's slot", [](PlantMessage* p) { p->slot = DCB_FIRST_MITEM; } },
        { "a static item's slot", [](PlantMessage* p) { p->slot = DCB_FIRST_DITEM + 1; } },
        { "past every pool", [](PlantMessage* p) { p->slot = 0xFFFF; } },
        { "no item type", [](PlantMessage* p) { p->itemType = 0; } },
        { "item type past the table", [](PlantMessage* p) { p->itemType = 0xFFFF; } },
        { "foe type past the table", [](PlantMessage* p) { p->foeType = 0x7FFF; } },
        { "support past every pool", [](PlantMessage* p) { p->support = 0xFFFF; } },
        { "owner past every pool", [](PlantMessage* p) { p->owner = 0xFFFF; } },
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // One field is spoiled at a time and the message is put back afterwards, so each refusal
        // has a single cause.
        PlantMessage good = m;
        b.spoil(&m);
        EXPECT_EQ(Send(), -1);
        m = good;
    }
    // A refused message must leave no trace: no slot filled and the item count unchanged.
    for (int32_t i = 0; i < DCB_MITEMS; i++)
        ASSERT_EQ(MItems[i].type_index, 0);
    EXPECT_EQ(MItemCount, 0);
    EXPECT_NE(test_ReadFile("_errlog.txt").find("planting message dropped"), std::string::npos);
    uint8_t shortBody[PLANT_MSG_SIZE - 1] = {};
    EXPECT_EQ(dev_OnPlantMessage(shortBody, sizeof shortBody), -1);
}

TEST_F(PlantClient, WithoutAFlyingRoundThePlantedItemIsMadeFromTheMessage)
{
    ASSERT_EQ(Send(), 0);
    Dcb* item = &MItems[4];
    EXPECT_EQ(item->type_index, satchelType);
    EXPECT_EQ(item->def, &ItemDefs[satchelType]);
    EXPECT_EQ(item->event_handler, dev_SatchelEvent);
    EXPECT_EQ(item->place.x, U(2));
    EXPECT_EQ(item->place.z, U(0.5));
    // The 0x4000 of the message is the upper half of the angle, so it is shifted up by 16 bits.
    EXPECT_EQ(item->place.yaw, 0x40000000u);
    EXPECT_EQ(item->move_fn, nullptr);
    EXPECT_EQ(item->link, owner);
    // The count reaches one past the highest slot in use: a single item in slot 4 makes it 5.
    EXPECT_EQ(MItemCount, 5);
}

TEST_F(PlantClient, TheFlyingRoundBecomesThePlantedItemAndEnds)
{
    Dcb* r = Launch("satchel", 9, 9, 9, owner);
    // Differs from the 5 hit points of a fresh charge, so finding 3 in the item shows that the
    // round's record was carried over, while the place comes from the message.
    r->hit_points = 3;
    ASSERT_EQ(Send(), 0);
    Dcb* item = &MItems[4];
    EXPECT_EQ(item->hit_points, 3) << "the round's own record";
    EXPECT_EQ(item->place.x, U(2)) << "at the server's place";
    EXPECT_EQ(item->velocity.z, 0);
    EXPECT_EQ(r->think_timer, 1);
    EXPECT_EQ(round_Flags(r) & ROUND_NOAGE, 0u);
}

} // namespace
