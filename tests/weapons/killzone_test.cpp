// The impact list and the kill zones: what a blast, a knife stroke and a
// medic kit do to the people and objects around them. The world is the
// devices' fixture (flat dry ground at 0); the ammunition and the victims'
// definitions are made here so every number below is worked out by hand.
#include "weapons/killzone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/charattr.h"
#include "support/devfixture.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

class KillZoneTest : public ::testing::Test
{
protected:
    AmmoDef ammo {};
    ItemDef personDef {};
    ItemDef crateDef {};
    ModelHeader model {};
    ByteBuffer wallFile {};
    ModelResource wallModel {};
    bool wallMade = false;

    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        charattr_Reset();
        // The starter character rows: 5 has KnifeBonus, 6 is the medic.
        const std::string rows = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/charattr.def");
        ASSERT_TRUE(test_WriteFile("charattr.def", rows));
        ASSERT_EQ(charattr_Load(), 1);
        svclog_Clear();
        RoundImpactCount = 0;
        // A grenade: 100 damage, full inside 2.0, none at 10.0.
        ammo.kztype = KZ_STANDARD;
        ammo.kz_damage = 100;
        ammo.kz_AI_damage = 40;
        ammo.kz_minradius = U(2);
        ammo.kz_maxradius = U(10);
        ammo.kz_pieslice = 0x7FFFFFFF;
        personDef.kind = ITEM_PERSON;
        personDef.hp = 100;
        crateDef.kind = ITEM_OBJECT;
        crateDef.hp = 60;
        model.radius = U(1);
        model.halfSize = U(1);
        model.halfHeight = U(1);
    }
    void TearDown() override
    {
        if (wallMade) {
            gpm_FreeModel(&wallModel);
            bytebuf_Release(&wallFile);
        }
        charattr_Reset();
        devtest_End();
    }

    // A person of radius 0.5 at (x, y), facing +x, 100 hit points.
    Dcb* Person(double x, double y, int8_t side = 1)
    {
        Dcb* p = dcb_TakeSlot(OItems, DCB_OITEMS, &OItemCount, 0);
        p->type_index = 1;
        p->def = &personDef;
        p->model = &model;
        p->radius = U(0.5);
        p->place = Orient { U(x), U(y), 0, 0, 0, 0 };
        p->hit_points = 100;
        p->side = side;
        return p;
    }

    // An indestructible wall 1 unit thick across y -5..5 and 4 high, its near
    // face at x = x0.
    void Wall(double x0)
    {
        const float lo[3] = { 0, -5, 0 }, hi[3] = { 1, 5, 4 };
        ASSERT_EQ(worldtest_BoxModel(&wallFile, &wallModel, lo, hi), 0);
        wallMade = true;
        static ItemDef wallDef {};
        wallDef.kind = ITEM_OBJECT;
        Dcb* w = dcb_TakeSlot(DItems, DCB_DITEMS, &DItemCount, 0);
        w->type_index = 1;
        w->def = &wallDef;
        w->model = &wallModel.header;
        w->radius = U(6);
        w->flags |= DCB_INDESTRUCTIBLE;
        w->place = Orient { U(x0), 0, 0, 0, 0, 0 };
        move_BuildTransform(w);
    }

    void Blast(double x, double y, float radius = 0, Dcb* owner = nullptr)
    {
        const FixedVec at = { U(x), U(y), 0 };
        round_AddImpact(&ammo, &at, owner, 7, radius);
        kz_ProcessImpacts();
    }
};

TEST_F(KillZoneTest, TheListHoldsThirtyAndRefusesImpactsWithoutAmmunition)
{
    const FixedVec at = { 1, 2, 3 };
    const Orient launch = { U(1), U(2), U(3), 0x1000, 0x2000, 0x3000 };
    round_AddImpact(nullptr, &at, nullptr, 0, 1.0f);
    round_AddImpactAt(nullptr, &launch, nullptr, nullptr, 0, 0, 0, 0);
    round_ImpactAtNamedPart(nullptr, nullptr, &model, "KZ", 0);
    EXPECT_EQ(RoundImpactCount, 0) << "an impact without ammunition takes no place";

    round_AddImpactAt(&ammo, &launch, nullptr, OItems, 9, U(1), -U(1), U(0.5));
    ASSERT_EQ(RoundImpactCount, 1);
    const RoundImpact& r = RoundImpacts[0];
    EXPECT_EQ(r.x, U(2));
    EXPECT_EQ(r.y, U(1));
    EXPECT_EQ(r.z, U(3.5));
    EXPECT_EQ(r.yaw, 0x1000u);
    EXPECT_EQ(r.pitch, 0x2000u);
    EXPECT_EQ(r.roll, 0x3000u);
    EXPECT_EQ(r.kind, (uint32_t)KZ_STANDARD);
    EXPECT_EQ(r.other, OItems);
    EXPECT_EQ(r.weaponStat, 9);
    EXPECT_EQ(r.radius, 0.0f) << "the ammunition's own radius";

    for (int i = 1; i < ROUND_IMPACTS + 5; i++)
        round_AddImpact(&ammo, &at, nullptr, i, 2.5f);
    ASSERT_EQ(RoundImpactCount, ROUND_IMPACTS);
    EXPECT_EQ(RoundImpacts[29].weaponStat, 29) << "the 31st and later are dropped";
    EXPECT_EQ(RoundImpacts[29].radius, 2.5f);
    round_AddImpactAt(&ammo, &launch, nullptr, nullptr, 99, 0, 0, 0);
    EXPECT_EQ(RoundImpactCount, ROUND_IMPACTS);
    kz_ProcessImpacts();
    EXPECT_EQ(RoundImpactCount, 0);
}

TEST_F(KillZoneTest, ThirtyBlastsInOneTickAllHurt)
{
    Dcb* p = Person(1.5, 0);
    personDef.hp = 10000;
    p->hit_points = 10000;
    const FixedVec at = { 0, 0, 0 };
    for (int i = 0; i < ROUND_IMPACTS + 1; i++)
        round_AddImpact(&ammo, &at, nullptr, 0, 0);
    kz_ProcessImpacts();
    EXPECT_EQ(p->hit_points, 10000 - 30 * 100) << "thirty full blasts, the 31st lost";
}

// A victim destroyed by a blast adds its own blast from its event: that one
// is applied in the next tick, not lost with this tick's list.
AmmoDef* g_chainAmmo;
void ChainEvent(Dcb* o, int32_t event, int32_t)
{
    if (event != DCBEV_HIT2 || o->hit_points > 0) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    round_AddImpact(g_chainAmmo, &at, o, 3, 0);
}

TEST_F(KillZoneTest, AnImpactAddedWhileTheListIsAppliedWaitsForTheNextTick)
{
    g_chainAmmo = &ammo;
    Dcb* first = Person(9.0, 0); // 8.5 to its edge: 18 of its 10 left
    first->hit_points = 10;
    first->event_handler = ChainEvent;
    Dcb* second = Person(18.5, 0); // out of the first blast's reach
    Blast(0, 0);
    EXPECT_EQ(first->hit_points, 0);
    ASSERT_EQ(RoundImpactCount, 1) << "the chained blast is kept";
    EXPECT_EQ(RoundImpacts[0].weaponStat, 3);
    EXPECT_EQ(second->hit_points, 100);
    kz_ProcessImpacts();
    // Its owner is the first person, a computer soldier: 1/8 of kz_AI_damage 40.
    EXPECT_EQ(second->hit_points, 100 - 5) << "9.0 from the chained blast to its edge";
    EXPECT_EQ(RoundImpactCount, 0);
}

TEST_F(KillZoneTest, BlastDamageFallsOffFromTheInnerToTheOuterRadius)
{
    // Distances are from the blast to the person's edge (its radius 0.5 off).
    struct Case
    {
        double edge;
        int16_t left;
    } cases[] = {
        { 0.0, 0 }, // at the centre: full 100
        { 1.5, 0 }, // inside the inner radius: full
        { 2.0, 0 }, // on it: full
        { 6.0, 50 }, // half way out: (1 - 4/8) x 100
        { 8.0, 75 }, // (1 - 6/8) x 100 = 25
        { 10.0, 100 }, // on the outer radius: nothing
        { 12.0, 100 }, // beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        Dcb* p = Person(c.edge + 0.5, 0);
        Blast(0, 0);
        EXPECT_EQ(p->hit_points, c.left);
        dcb_Remove(p);
        p->removed_index = 0;
    }
}

TEST_F(KillZoneTest, TheBlastRecordsTheHitOnThePerson)
{
    Dcb* owner = Person(-30, 0);
    owner->flags |= DCB_PLAYER_BODY;
    Dcb* p = Person(4.5, 0); // 4.0 from the blast: 75 damage
    p->place.yaw = 0x80000000u; // facing the blast
    Blast(0, 0, 0, owner);
    EXPECT_EQ(p->hit_points, 25);
    EXPECT_EQ(p->damage_source, owner);
    EXPECT_EQ(p->last_hit_kind, 7);
    EXPECT_TRUE(p->flags & 0x400u) << "a hit animation is asked for";
    EXPECT_EQ(svclog_CountPrefix("server_CreditKill"), 0);
    EXPECT_EQ(owner->hit_points, 100) << "far out of reach";

    Blast(0, 0, 0, owner); // 75 more: dead
    EXPECT_EQ(p->hit_points, 0);
    EXPECT_EQ(svclog_CountPrefix("server_CreditKill"), 1);
}

TEST_F(KillZoneTest, ARadiusBlastReachesTheOwnersRadius)
{
    ammo.kztype = KZ_RADIUSBLAST;
    Dcb* owner = Person(-30, 0);
    owner->flags |= DCB_PLAYER_BODY;
    owner->radius = U(3);
    Dcb* near = Person(2.5, 0); // 2.0 to its edge: inside the inner radius
    Dcb* far = Person(0, 4.5); // 4.0 to its edge: beyond the owner's 3.0
    Blast(0, 0, 0, owner);
    EXPECT_EQ(near->hit_points, 0);
    EXPECT_EQ(far->hit_points, 100);
    Blast(0, 0); // no owner: the ammunition's 10.0, 75 at 4.0
    EXPECT_EQ(far->hit_points, 25);
}

TEST_F(KillZoneTest, AnAiOwnerDoesItsOwnDamageAndAClientDoesNone)
{
    Dcb* ai = Person(-30, 0); // a person that is not a player's body
    Dcb* p = Person(1.5, 0);
    Blast(0, 0, 0, ai);
    EXPECT_EQ(p->hit_points, 60) << "kz_AI_damage 40";
    worldtest_SetRole(1, 0, 0);
    Blast(0, 0, 0, ai);
    EXPECT_EQ(p->hit_points, 60) << "a network client never changes hit points";
}

TEST_F(KillZoneTest, AWallStopsABlastButNotOneOfRadiusOneOrLess)
{
    Wall(2.0); // between the blast at 0 and the people beyond x = 3
    Dcb* behind = Person(4.0, 0); // 3.5 from the blast to its edge
    Dcb* open = Person(0, 4.0); // the same distance, in the open
    Blast(0, 0);
    EXPECT_EQ(behind->hit_points, 100) << "behind the wall: nothing";
    EXPECT_EQ(open->hit_points, 100 - 81) << "(1 - 1.5/8) x 100, 16.16 rounding down";

    // A small blast right at the wall's far side reaches a person touching
    // it: no sight line is asked for a radius of 1.0.
    behind->place.x = U(3.6);
    const FixedVec at = { U(2.5), 0, 0 };
    round_AddImpact(&ammo, &at, nullptr, 0, 1.0f);
    kz_ProcessImpacts();
    EXPECT_EQ(behind->hit_points, 0) << "0.6 to its edge: inside the inner radius";
}

TEST_F(KillZoneTest, ArmourProtectionAndTheWoundedOnlyRule)
{
    struct Case
    {
        int16_t armour;
        int32_t protection;
        uint32_t attrib;
        int16_t left;
    } cases[] = {
        { 0, 0, 0, 0 }, // the full 100
        { 99, 0, 0, 0 }, // 100 is not below 99
        { 101, 0, 0, 100 }, // 100 is below the armour: nothing
        { -1, 0, 0, 100 }, // immune to blasts
        { 0, 1, 0, 100 }, // protected
        { 0, 0, 0x40000000u, 1 }, // wounded only: keeps 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.armour);
        personDef.armor[1] = c.armour;
        personDef.attrib = c.attrib;
        Dcb* p = Person(1.0, 0);
        p->protection = c.protection;
        Blast(0, 0);
        EXPECT_EQ(p->hit_points, c.left);
        dcb_Remove(p);
        p->removed_index = 0;
    }
}

TEST_F(KillZoneTest, AnObjectInReachLosesHitPoints)
{
    Dcb* crate = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    crate->type_index = 1;
    crate->def = &crateDef;
    crate->model = &model;
    crate->radius = U(1);
    crate->place = Orient { U(7), 0, 0, 0, 0, 0 }; // 6.0 to its edge: 50
    crate->hit_points = 60;
    Blast(0, 0);
    EXPECT_EQ(crate->hit_points, 10);
    ammo.flag = AMMO_NO_MITEMS;
    Blast(0, 0);
    EXPECT_EQ(crate->hit_points, 10) << "NoMItems leaves moving objects out";
}

// A blast breaks off the breakable nodes whose centre it reaches on each
// axis (a box test, not a sphere), each once, never the body (node 0) and
// never a node the model does not have; each part raises an alarm zone.
TEST_F(KillZoneTest, ABlastBreaksTheBreakablePartsItReaches)
{
    ModelNode nodes[4] {};
    const double local[4][2] = { { 0, 0 }, { 2, 0 }, { 0, 10.5 }, { 6, 9 } };
    for (int n = 0; n < 4; n++)
        nodes[n] = ModelNode { { U(local[n][0]), U(local[n][1]), 0 }, {}, -1, 0, {}, {} };
    ModelHeader partsModel = model;
    partsModel.nodeCount = 4;
    partsModel.nodes = nodes;
    ItemDef vehDef = crateDef;
    vehDef.breakable_parts = 0x1u | 0x2u | 0x4u | 0x8u | 0x20u; // 0 and 5 have no effect
    Dcb* v = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    v->type_index = 1;
    v->def = &vehDef;
    v->model = &partsModel;
    v->radius = U(1);
    v->place = Orient { U(3), 0, 0, 0, 0, 0 };
    v->hit_points = 300;
    move_BuildTransform(v);
    alarm_ClearAll();
    // Part 1 at (5, 0) and part 3 at (9, 9) lie within 10.0 on each axis,
    // part 2 at (3, 10.5) does not.
    Blast(0, 0);
    EXPECT_EQ(v->part_mask, 0xAu);
    EXPECT_EQ(v->broken_parts, 0xAu);
    EXPECT_EQ(alarm_ZonesInUse(), 2);
    EXPECT_EQ(v->hit_points, 200) << "the parts break and the vehicle still takes the blast (2.0 off: 100)";
    Blast(0, 0);
    EXPECT_EQ(v->part_mask, 0xAu);
    EXPECT_EQ(alarm_ZonesInUse(), 2) << "a part already broken breaks no more";
    // Moved so that part 2 comes within reach.
    v->place.y = U(-1);
    move_BuildTransform(v);
    Blast(0, 0);
    EXPECT_EQ(v->part_mask, 0xEu);
    EXPECT_EQ(alarm_ZonesInUse(), 3);
}

TEST_F(KillZoneTest, TheKnifeCutsInItsSliceAndInMultiplayerCloseBehindToo)
{
    ammo.kztype = KZ_KNIFE;
    ammo.kz_damage = 30;
    ammo.kz_minradius = U(1);
    ammo.kz_maxradius = U(2);
    ammo.kz_pieslice = 45u * 11930464u; // a 90-degree slice
    Dcb* owner = Person(0, 0);
    owner->flags |= DCB_PLAYER_BODY;
    Dcb* ahead = Person(1.5, 0); // in the slice, 1.0 to its edge
    Dcb* behindNear = Person(-0.9, 0); // behind, inside kz_minradius
    Dcb* behindFar = Person(-1.8, 0); // behind, outside kz_minradius
    const Orient at = { 0, 0, 0, 0, 0, 0 }; // the stroke points along +x
    auto stroke = [&]() {
        round_AddImpactAt(&ammo, &at, owner, nullptr, 0, 0, 0, 0);
        kz_ProcessImpacts();
    };
    stroke();
    EXPECT_EQ(ahead->hit_points, 70);
    EXPECT_EQ(behindNear->hit_points, 100) << "single player: the slice only";
    EXPECT_EQ(behindFar->hit_points, 100);
    EXPECT_EQ(owner->hit_points, 100) << "never the owner";
    EXPECT_TRUE(ahead->flags & 0x10400u);

    worldtest_SetRole(1, 1, 1); // a host
    stroke();
    EXPECT_EQ(ahead->hit_points, 40);
    EXPECT_EQ(behindNear->hit_points, 70) << "multiplayer: close behind is cut too";
    EXPECT_EQ(behindFar->hit_points, 100);
    EXPECT_EQ(owner->hit_points, 100);
}

TEST_F(KillZoneTest, AKnifeBonusReachesOneUnitFurther)
{
    ammo.kztype = KZ_KNIFE;
    ammo.kz_damage = 30;
    ammo.kz_maxradius = U(1);
    Dcb* owner = Person(0, 0);
    owner->flags |= DCB_PLAYER_BODY;
    owner->char_class = 6; // the medic: no knife bonus
    Dcb* p = Person(2.0, 0); // 1.5 to its edge
    const Orient at = { 0, 0, 0, 0, 0, 0 };
    round_AddImpactAt(&ammo, &at, owner, nullptr, 0, 0, 0, 0);
    kz_ProcessImpacts();
    EXPECT_EQ(p->hit_points, 100) << "no bonus: out of reach";
    owner->char_class = 5; // close quarters: KnifeBonus
    round_AddImpactAt(&ammo, &at, owner, nullptr, 0, 0, 0, 0);
    kz_ProcessImpacts();
    EXPECT_EQ(p->hit_points, 70) << "the bonus reaches 2.0";
    charattr_SetOptionEnabled(CHARATTR_ATTRIBUTES, 0); // the abilities switched off
    round_AddImpactAt(&ammo, &at, owner, nullptr, 0, 0, 0, 0);
    kz_ProcessImpacts();
    EXPECT_EQ(p->hit_points, 70) << "no bonus without the abilities";
}

TEST_F(KillZoneTest, ASlashOfAnAiOwnerHitsOnlyItsTarget)
{
    ammo.kztype = KZ_SLASH;
    ammo.kz_damage = 50;
    ammo.kz_AI_damage = 50;
    ammo.kz_minradius = U(3);
    ammo.kz_maxradius = U(3);
    Dcb* owner = Person(0, 0);
    Dcb* target = Person(1.5, 0);
    Dcb* bystander = Person(0, 1.5);
    ItemAiData* ai = dcb_AllocAiData(owner);
    ASSERT_NE(ai, nullptr);
    owner->ai_data = ai;
    ai->target = target;
    Blast(0, 0, 0, owner);
    EXPECT_EQ(target->hit_points, 50);
    EXPECT_EQ(bystander->hit_points, 100) << "not the AI's target";
    EXPECT_EQ(owner->hit_points, 100);

    owner->ai_data = nullptr; // without AI data everyone in reach is slashed
    Blast(0, 0, 0, owner);
    EXPECT_EQ(target->hit_points, 0);
    EXPECT_EQ(bystander->hit_points, 50);
    EXPECT_EQ(owner->hit_points, 100);
}

TEST_F(KillZoneTest, AMedicKitHealsOnlyItsSideAndOnlyForAMedic)
{
    ammo.kztype = KZ_MEDIC;
    ammo.kz_damage = 1;
    ammo.kz_maxradius = U(2);
    ASSERT_NE(charattr_Row(6), nullptr) << "the starter character rows are loaded";
    Dcb* medic = Person(0, 0, 1);
    medic->char_class = 6; // the medic class
    Dcb* friendHurt = Person(1.0, 0, 1);
    friendHurt->hit_points = 30;
    Dcb* foeHurt = Person(0, 1.0, 2);
    foeHurt->hit_points = 30;
    // The server heals players: the medic and his patient have slots.
    ASSERT_NE(server_AllocPlayerTable(3), nullptr);
    PlayerSlots[1].inUse = 1;
    PlayerSlots[1].object = medic;
    PlayerSlots[1].classId = 6;
    PlayerSlots[2].inUse = 1;
    PlayerSlots[2].object = friendHurt;
    Blast(0, 0, 0, medic);
    EXPECT_EQ(friendHurt->hit_points, 100);
    EXPECT_EQ(foeHurt->hit_points, 30) << "not the owner's side";
    EXPECT_EQ(svclog_CountPrefix("server_Heal"), 1);

    friendHurt->hit_points = 30;
    medic->char_class = 5; // no Medic attribute
    Blast(0, 0, 0, medic);
    EXPECT_EQ(friendHurt->hit_points, 30);

    medic->char_class = 6;
    charattr_SetOptionEnabled(CHARATTR_ATTRIBUTES, 0); // the abilities switched off
    Blast(0, 0, 0, medic);
    EXPECT_EQ(friendHurt->hit_points, 30) << "no medic without the abilities";
    server_FreePlayerTable();
}

TEST_F(KillZoneTest, FriendlyFireProtectionSparesTheOwnersSideButNotTheOwner)
{
    Dcb* owner = Person(0, 1.5, 1);
    owner->flags |= DCB_PLAYER_BODY;
    Dcb* mate = Person(1.5, 0, 1);
    Dcb* foe = Person(-1.5, 0, 2); // exactly behind: the default slice is the whole circle
    worldtest_SetRole(1, 1, 1);
    GameOptionFlags = 0x200;
    Blast(0, 0, 0, owner);
    EXPECT_EQ(mate->hit_points, 100);
    EXPECT_EQ(foe->hit_points, 0);
    EXPECT_EQ(owner->hit_points, 0) << "the owner is not spared";
}

} // namespace
