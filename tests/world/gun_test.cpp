// Emplaced guns on a clean world: a gun of a hand-made weapon with a
// "USEGUN" and a "CAMERA" node, a person beside it; values worked out by
// hand.
#include "world/gun.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

// Converts world units to 16.16 fixed point: U(0.5) is 32768 and U(-1) is -65536. The cast drops
// what is left below 1/65536.
constexpr int32_t U(double units)
{
    return (int32_t)(units * 65536.0);
}

// One degree as a signed 32-bit binary angle, where a whole turn is 2^32. Products must stay under
// 180 degrees to fit an int32_t; the largest used here is 80.
const int32_t DEG = WPN_DEGREE;

// Every test starts with an unmanned gun at (10, 0) and a person at (9, 0), exactly on its use
// node. The model and its nodes are members because the gun keeps a pointer to them for the whole
// test.
class GunTest : public ::testing::Test
{
protected:
    ModelHeader model {};
    ModelNode nodes[2] {};
    WeaponType* weapon = nullptr;
    ItemDef* gunDef = nullptr;
    ItemDef* personDef = nullptr;
    Dcb* gun = nullptr;
    Dcb* person = nullptr;
    Dcb* nearList[4] {};

    // The order matters: the weapon type has to exist and the model has to be attached before
    // gun_Init, which looks up the weapon by the definition's name and the nodes by theirs.
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        // The first argument makes the game a client, as a later test does; here it is clear, so
        // an unforced mount is allowed.
        worldtest_SetRole(0, 1, 1);
        svclog_Clear();
        weapon = worldtest_Weapon(7, "MG_EMPLACED", 5, 0);
        weapon->startrounds = 200;
        weapon->round_type = 3;
        // The limits apply to the gun's angle less the gunner's, not to the gunner's own angle. A
        // gunner pitched up 30 degrees gives -30, which the minimum of -10 cuts, so he ends at
        // +10.
        weapon->targetyawrange[0] = 45 * DEG;
        weapon->targetyawrange[1] = -45 * DEG;
        weapon->targetpitchmax = 20 * DEG;
        weapon->targetpitchmin = -10 * DEG;
        // The gunner stands a unit behind the gun; the camera half a unit up.
        str_Copy(nodes[0].name, sizeof nodes[0].name, "USEGUN");
        nodes[0].pos[0] = -U(1);
        nodes[0].segment = -1;
        str_Copy(nodes[1].name, sizeof nodes[1].name, "CAMERA");
        nodes[1].pos[2] = U(0.5);
        nodes[1].segment = -1;
        model.nodeCount = 2;
        model.nodes = nodes;

        gunDef = item_NewDef();
        ASSERT_NE(gunDef, nullptr);
        str_Copy(gunDef->name, sizeof gunDef->name, "Emplaced MG");
        // personDef does not get this attribute, and the first test expects no gun slot for the
        // person.
        gunDef->attrib = ITEMA_WEAPON_STORE;
        gunDef->hp = 100;
        str_Copy(gunDef->primary_weapon, sizeof gunDef->primary_weapon, "MG_EMPLACED");
        personDef = item_NewDef();
        ASSERT_NE(personDef, nullptr);
        personDef->hp = 100;

        gun = Put(MItems, &MItemCount, gunDef, U(10), U(0));
        gun->model = &model;
        person = Put(OItems, &OItemCount, personDef, U(9), U(0));
        gun_Init(gun);
        // The person's near list holds just this gun, so objclass_MountNearestGun has a single
        // candidate.
        nearList[0] = gun;
        person->near_first = nearList;
        person->near_count = 1;
    }
    // The world ends before the definitions are freed, since the objects in it still point at
    // them.
    void TearDown() override
    {
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
        item_FreeDefs();
    }
    Dcb* Put(Dcb* pool, int32_t* used, ItemDef* def, int32_t x, int32_t y)
    {
        return worldtest_PutObject(pool, used, def, x, y, 0);
    }
};

TEST_F(GunTest, InitTakesTheWeaponItsRoundsAndItsNodes)
{
    GunState* g = gun_State(gun);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->slot->type, weapon);
    EXPECT_EQ(objclass_GunState(gun), g->slot);
    EXPECT_EQ(objw_Of(gun)->gunSlot, g->slot) << "the weapons code reaches the gun's slot";
    // The number the weapon type was made with in SetUp; the next value is its round_type and the
    // one after its startrounds.
    EXPECT_EQ(gun->class_word_c, 7u);
    EXPECT_EQ(gun->weapon_word, 3);
    EXPECT_EQ(objclass_GetAmmo(gun, 0), 200);
    // Node numbers are kept one higher than the index: nodes[0] is 1 and nodes[1] is 2.
    EXPECT_EQ(g->useNode, 1);
    EXPECT_EQ(g->cameraNode, 2);
    EXPECT_EQ(objclass_GunState(person), nullptr) << "no EWeap, no gun slot";

    // A gun without a primary weapon has no rounds and no weapon.
    gunDef->primary_weapon[0] = 0;
    // Running the set-up again on a gun already in use must replace the old weapon and rounds, not
    // keep them.
    gun_Init(gun);
    EXPECT_EQ(objclass_GetAmmo(gun, 0), 0);
    EXPECT_EQ(gun_Weapon(gun), nullptr);
}

// One call: the rounds before it, which function to call, its count, and the rounds expected both
// as the result and as what the gun then holds.
struct AmmoCase
{
    int32_t start;
    int op; // 0 use, 1 add, 2 set
    int32_t count;
    int32_t result;
};

TEST_F(GunTest, AmmunitionStaysWithinNothingAndTheStartRounds)
{
    const AmmoCase cases[] = {
        { -1, 0, 5, -1 }, // unlimited stays unlimited
        { 3, 0, 5, 0 }, // never below 0
        { 10, 0, 4, 6 },
        { -1, 1, 5, -1 },
        { 190, 1, 50, 200 }, // at most startrounds
        { 10, 1, 5, 15 },
        { -1, 2, 5, -1 },
        { 10, 2, 500, 200 },
        { 10, 2, 7, 7 },
    };
    for (const AmmoCase& c : cases) {
        // Written straight into the word that holds the rounds, so a row can start from any count,
        // -1 included, without passing through the clamping under test.
        gun->class_block.class_word[1] = c.start;
        // Using 5 of 3 would give -2 and is raised to 0; adding 50 to 190 would give 240 and is
        // cut to the weapon's startrounds of 200.
        int32_t r = c.op == 0 ? objclass_UseAmmo(c.count, gun, 0)
            : c.op == 1       ? gun_AddAmmo(gun, c.count, 0)
                              : gun_SetAmmo(gun, c.count, 0);
        EXPECT_EQ(r, c.result) << c.start << " op " << c.op << " " << c.count;
        EXPECT_EQ(objclass_GetAmmo(gun, 0), c.result);
    }
}

// The distance counts from the use node, not from the gun: at (9, 3) the person is about 3.16 from
// the gun's origin but exactly 3 from the node, and still mounts. The limit itself is included.
TEST_F(GunTest, APersonWithinThreeOfTheUseNodeMountsAndFartherDoesNot)
{
    // The use node lies at (9, 0, 0).
    struct
    {
        double dx, dy;
        bool mounts;
    } cases[] = { { 0, 3.0, true }, { 3.0, 0, true }, { 0, 3.5, false }, { -3.5, 0, false } };
    for (const auto& c : cases) {
        // The yaw is a sixteenth of a turn, not 0, so that a mount which overwrote it would show.
        person->place = { U(9 + c.dx), U(c.dy), 0, 0x10000000u, 0, 0 };
        // Both ends of the link are cleared, or a mount from the row before would leave the gun
        // manned and decide this row.
        person->mounted_on = nullptr;
        gun->link = nullptr;
        WeaponSlot* s = objclass_MountNearestGun(person);
        if (c.mounts) {
            EXPECT_EQ(s, gun_State(gun)->slot) << c.dx << " " << c.dy;
            EXPECT_EQ(person->mounted_on, gun);
            EXPECT_EQ(gun->link, person);
            EXPECT_EQ(s->owner, person);
            // Placed at the use node; his yaw stays.
            EXPECT_NEAR(person->place.x, U(9), 2);
            EXPECT_NEAR(person->place.y, 0, 2);
            EXPECT_EQ(person->place.yaw, 0x10000000u);
        } else {
            EXPECT_EQ(s, nullptr) << c.dx << " " << c.dy;
            EXPECT_EQ(person->mounted_on, nullptr);
            // A refused mount leaves the person exactly where he stood, so no tolerance is allowed
            // here.
            EXPECT_EQ(person->place.x, U(9 + c.dx));
        }
    }
}

// Each block leaves one reason for refusal standing and clears the others. An unforced mount
// returns 1 or 0, while a forced one hands back the force value it was given.
TEST_F(GunTest, NobodyMountsADeadGunOrOneSomebodyElseMans)
{
    person->place = { U(9), U(1), 0, 0, 0, 0 };
    Dcb* other = Put(OItems, &OItemCount, personDef, U(20), U(0));
    gun->link = other;
    other->mounted_on = gun;
    EXPECT_EQ(objclass_MountNearestGun(person), nullptr);
    EXPECT_EQ(objclass_MountGun(person, gun, 0, 0), 0) << "manned by another";
    EXPECT_EQ(gun->link, other);
    EXPECT_EQ(objclass_MountGun(person, gun, 0, 5), 5) << "forced";
    EXPECT_EQ(gun->link, person);

    gun->link = nullptr;
    person->mounted_on = nullptr;
    // The link and the person's mounted_on were just cleared, so only this flag can still cause
    // the refusal.
    gun->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(objclass_MountNearestGun(person), nullptr);

    // A client never mounts unforced.
    gun->flags = 0;
    worldtest_SetRole(1, 0, 0);
    EXPECT_EQ(objclass_MountGun(person, gun, 0, 0), 0);
    EXPECT_EQ(person->mounted_on, nullptr);
}

// The person stays mounted through all rows; only his view angles change between them.
TEST_F(GunTest, TheTraverseLimitsTurnTheGunnerBack)
{
    ASSERT_EQ(objclass_MountGun(person, gun, 0, 0), 1);
    struct
    {
        int32_t yawDeg, pitchDeg;
        BinAngle wantYaw, wantPitch; // the gunner afterwards
        // The upper 16 bits of the gun's angle less the gunner's, hence the opposite sign to his
        // yaw. The expected values use the same shift on negative numbers, which rounds down, so
        // they match to the last bit.
        int16_t yawOffset, pitchOffset;
    } cases[] = {
        // Within the limits nothing is turned back.
        { 30, 5, (BinAngle)(30 * DEG), (BinAngle)(5 * DEG), (int16_t)((-30 * DEG) >> 16),
            (int16_t)((-5 * DEG) >> 16) },
        // 60 degrees left of the gun: held at 45.
        { 60, 0, (BinAngle)(45 * DEG), 0, (int16_t)((-45 * DEG) >> 16), 0 },
        // 80 to the right: held at -45; 30 up held at 10 (the pitch minimum is -10).
        { -80, 30, (BinAngle)(-45 * DEG), (BinAngle)(10 * DEG), (int16_t)((45 * DEG) >> 16),
            (int16_t)((-10 * DEG) >> 16) },
    };
    for (const auto& c : cases) {
        person->place.yaw = (BinAngle)(c.yawDeg * DEG);
        person->place.pitch = (BinAngle)(c.pitchDeg * DEG);
        person->prev_place.roll = 0;
        // One tick of a manned gun is its think followed by its move; the offsets and the gunner's
        // angles are checked after both.
        gun_Event(gun, DCBEV_THINK, 0);
        EXPECT_EQ(gun->think_timer, 1) << "a manned gun thinks every tick";
        gun_Move(gun);
        GunState* g = gun_State(gun);
        EXPECT_EQ(g->yawOffset, c.yawOffset) << c.yawDeg;
        EXPECT_EQ(g->pitchOffset, c.pitchOffset) << c.pitchDeg;
        // The gunner is turned back to within 1/65536 of a turn of the limit.
        EXPECT_NEAR((double)(int32_t)(person->place.yaw - c.wantYaw), 0, 65536) << c.yawDeg;
        EXPECT_NEAR((double)(int32_t)(person->place.pitch - c.wantPitch), 0, 65536) << c.pitchDeg;
    }
}

// Each tick with shots left in fireCount uses one and sets the spin count back to 60; every tick
// then takes one off and adds what remains, times 32, to the barrel's angle.
TEST_F(GunTest, TheLastBurstSpinsTheBarrelDown)
{
    GunState* g = gun_State(gun);
    g->fireCount = 2;
    gun_Move(gun);
    EXPECT_EQ(g->fireCount, 1);
    EXPECT_EQ(g->spinCount, 59) << "60, less this tick's";
    EXPECT_EQ(g->barrelSpin, 59 * 32);
    gun_Move(gun);
    EXPECT_EQ(g->fireCount, 0);
    // After the second shot the count stands at 59, so 59 of these ticks bring it to 0 and the
    // other 41 must add nothing.
    for (int i = 0; i < 100; i++)
        gun_Move(gun);
    EXPECT_EQ(g->spinCount, 0);
    // 59 + 58 + ... + 1 twice over the two shots' ticks, and no more once it stops.
    int32_t spin = 0;
    for (int k = 59; k >= 1; k--)
        spin += k * 32;
    // The first shot's only tick; the loop above covers the second shot and its run-down. Together
    // 1829 steps of 32 make 58528.
    spin += 59 * 32;
    // The barrel angle is 16 bits wide and wraps: 58528 is kept as -7008.
    EXPECT_EQ(g->barrelSpin, (int16_t)spin);
}

// Mounting as the local player remembers the slot in hand in savedSlot and switches to the gun's
// slot; dismounting switches back and forgets it. Both go through the player hooks, which are
// replaced here.
TEST_F(GunTest, TheLocalPlayerGetsHisOwnWeaponBackOnLeaving)
{
    // The player carries a rifle, equipped.
    WeaponType* rifle = worldtest_Weapon(2, "RIFLE", 1, 0);
    static WeaponSlotSet set;
    wpnslots_ClearAll(&set, person);
    WeaponSlot* own = wpnslots_AddType(&set, rifle, person);
    ASSERT_NE(own, nullptr);
    LocalPlayer.body = person;
    LocalPlayer.slots = &set;
    objw_Of(person)->currentSlot = own;
    // The weapon state machine's switch, short-cut: the pending slot takes
    // over at once.
    PlayerHooks h = *player_Hooks();
    h.requestSwitchFrom = [](WeaponSlot*) {
        // This works only because the pending slot is set before the hook is called.
        objw_Of(LocalPlayer.body)->currentSlot = LocalPlayer.pendingSlot;
        return 1;
    };
    h.requestSwitchRank = h.requestSwitchFrom;
    player_SetHooks(&h);

    ASSERT_EQ(objclass_MountGun(person, gun, 0, 0), 1);
    GunState* g = gun_State(gun);
    EXPECT_EQ(g->savedSlot, own);
    EXPECT_EQ(player_CurrentSlot(), g->slot);
    EXPECT_EQ(person->mounted_on, gun);

    // Left firing on purpose: dismounting has to reset the slot's state even in the middle of a
    // shot.
    g->slot->state = WA_FIRE;
    EXPECT_EQ(objclass_DismountGun(person, gun), 1);
    EXPECT_EQ(player_CurrentSlot(), own);
    EXPECT_EQ(g->savedSlot, nullptr);
    EXPECT_EQ(g->slot->state, GUN_SLOT_DISMOUNTED);
    EXPECT_EQ(person->mounted_on, nullptr);
    EXPECT_EQ(gun->link, nullptr);
    EXPECT_EQ(objclass_DismountGun(person, nullptr), 0);
    // These globals point at the person and at this test's slots, and would outlast the world that
    // TearDown ends.
    LocalPlayer.body = nullptr;
    LocalPlayer.slots = nullptr;
    player_SetHooks(nullptr);
}

TEST_F(GunTest, TheServerKillsAGunAtNoHitPointsAndItsGunnerAsksToLeave)
{
    ASSERT_EQ(objclass_MountGun(person, gun, 0, 0), 1);
    client_Init();
    // Set only after the mount, so the mount does not go through the local player's slots, which
    // this test leaves unset.
    LocalPlayer.body = person;
    // The hit event is sent with the points already at 0: it reacts to the count it finds.
    gun->hit_points = 0;
    gun_Event(gun, DCBEV_HIT, 0);
    EXPECT_EQ(gun->flags & (DCB_NOT_ALIVE | DCB_HUSK), DCB_NOT_ALIVE | DCB_HUSK);
    // Half a second at 62 ticks a second; the wait of 992 further down is 16 seconds.
    EXPECT_EQ(gun->think_timer, 31);
    const QueuedMessage* m = Client.channel.pending.first;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, CS_MOUNT_LEAVE) << "the gunner asks to leave";
    LocalPlayer.body = nullptr;
    client_Shutdown();
    gun_Event(gun, DCBEV_THINK, 0);
    EXPECT_EQ(gun->think_timer, 992) << "finished: it only waits";
}

// Guns belong to a parent by sharing its group number: the truck and the first gun are both in 9,
// the other gun in 4.
TEST_F(GunTest, RemovingTheParentRemovesItsGuns)
{
    ItemDef* truckDef = item_NewDef();
    ASSERT_NE(truckDef, nullptr);
    Dcb* truck = Put(MItems, &MItemCount, truckDef, U(0), U(0));
    truck->group = 9;
    gun->group = 9;
    Dcb* otherGun = Put(MItems, &MItemCount, gunDef, U(30), U(0));
    otherGun->group = 4;
    // Linked by hand in both directions, since the removal has to find the gunner through the gun
    // and clear his pointer too.
    gun->link = person;
    person->mounted_on = gun;
    dcb_Remove(truck);
    // A type index of 0 marks a slot as empty.
    EXPECT_EQ(gun->type_index, 0) << "its gun went with it";
    EXPECT_NE(otherGun->type_index, 0) << "another group's gun stays";
    EXPECT_EQ(person->mounted_on, nullptr) << "the gunner no longer points at a removed gun";
}

} // namespace
