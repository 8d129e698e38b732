// The local player's view steps, mount links and seats, and the reactions to
// blasts and hits; expected values worked out by hand.
#include "world/mountlink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

constexpr int32_t U(double units)
{
    return (int32_t)(units * 65536.0);
}

class MountLinkTest : public ::testing::Test
{
protected:
    ItemDef* jeepDef = nullptr;
    ItemDef* personDef = nullptr;
    Dcb* jeep = nullptr;
    Dcb* body = nullptr;
    ModelHeader model {};
    ModelNode nodes[2] {};

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        worldtest_SetRole(0, 1, 1);
        move_ResetViewSteps();
        GameOptionBits = 0;
        jeepDef = item_NewDef();
        personDef = item_NewDef();
        ASSERT_TRUE(jeepDef && personDef);
        jeepDef->attrib = MOUNT_PLAYER_CONTROL;
        jeepDef->hp = 100;
        personDef->hp = 100;
        // Seat 1 the driver's, seat 2 the passenger's a unit to his left and half a unit up.
        nodes[0].pos[0] = U(0.5);
        nodes[0].segment = -1;
        nodes[1].pos[0] = U(0.5);
        nodes[1].pos[1] = U(1);
        nodes[1].pos[2] = U(0.5);
        nodes[1].segment = -1;
        model.nodeCount = 2;
        model.nodes = nodes;
        jeep = Put(MItems, &MItemCount, jeepDef, U(20), U(5));
        jeep->model = &model;
        body = Put(OItems, &OItemCount, personDef, U(10), U(0));
        body->flags |= DCB_PLAYER_BODY;
        LocalPlayer.body = body;
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        LocalPlayer.hitShake = 0;
        GameSettingBits = 0;
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
        item_FreeDefs();
    }
    Dcb* Put(Dcb* pool, int32_t* used, ItemDef* def, int32_t x, int32_t y)
    {
        return worldtest_PutObject(pool, used, def, x, y, 0);
    }
};

TEST_F(MountLinkTest, AStepStartsTheViewEasingTowardItsTarget)
{
    struct
    {
        int32_t rise;
        int32_t target;
    } cases[] = { { 0x1000, 64 }, { 0x4000, 512 }, { -0x1000, -64 }, { -0x4000, -512 } };
    for (const auto& c : cases) {
        move_ResetViewSteps();
        body->place.z = U(5);
        move_EaseViewHeight(); // the first tick only remembers
        EXPECT_EQ(PlayerView.offset, 0);
        EXPECT_EQ(PlayerView.target, 0);
        body->place.z = U(5) + c.rise;
        body->place.x += U(1); // moving: no dip for standing still
        move_EaseViewHeight();
        EXPECT_EQ(PlayerView.target, c.target) << c.rise;
        EXPECT_EQ(PlayerView.rate, c.target > 0 ? 32 : -32);
        EXPECT_EQ(PlayerView.offset, c.target > 0 ? 32 : -32);
        EXPECT_EQ(PlayerView.heightChange, c.rise);
    }
}

TEST_F(MountLinkTest, StandingStillDipsTheViewOnce)
{
    body->place.z = U(5);
    move_EaseViewHeight();
    move_EaseViewHeight(); // still now
    move_EaseViewHeight(); // the dip
    EXPECT_EQ(PlayerView.target, -128);
    EXPECT_EQ(PlayerView.rate, -8);
    EXPECT_EQ(PlayerView.stillLatch, 1);
}

TEST_F(MountLinkTest, KeysTurnThePlayerAndThePitchStopsAtAQuarterTurn)
{
    struct
    {
        uint32_t control;
        BinAngle yaw0, pitch0;
        BinAngle yaw, pitch;
    } cases[] = {
        { 0x1000, 0, 0, 0x1FFFFFE, 0 },
        { 0x2000, 0, 0, (BinAngle)(0u - 0x1FFFFFEu), 0 },
        { 0x1000 | 0x800, 0, 0, 0xFFFFFF, 0 },
        { 0x4000, 0, 0x3FFFFFFF, 0, 0x40000000 }, // past straight up
        { 0x4000, 0, 0x40000000, 0, 0x40000000 },
        { 0x8000, 0, 0xC0000001, 0, 0xC0000000 }, // past straight down
        { 0x8000, 0, 0x10000000, 0, 0x10000000 - 0x1FFFFFE },
    };
    for (const auto& c : cases) {
        body->flags2 = c.control;
        body->place.yaw = c.yaw0;
        body->place.pitch = c.pitch0;
        EXPECT_EQ(move_PlayerTurnStep(), 1);
        EXPECT_EQ(body->place.yaw, c.yaw) << std::hex << c.control;
        EXPECT_EQ(body->place.pitch, c.pitch) << std::hex << c.control;
    }
    // The option bit 0x2 stops keyboard turning; the view requests still run.
    GameOptionBits = 0x2;
    body->flags2 = 0x1000;
    body->place.yaw = 0;
    PlayerView.requestB = 1;
    move_PlayerTurnStep();
    EXPECT_EQ(body->place.yaw, 0u);
    EXPECT_EQ(PlayerView.requestB, 0);
    EXPECT_EQ(PlayerView.viewMode[0], 1);
    EXPECT_EQ(PlayerView.viewMode[1], 0);
}

TEST_F(MountLinkTest, AMountTakesOneRiderAndOnlyWithSeats)
{
    Dcb* second = Put(OItems, &OItemCount, personDef, U(12), U(0));
    EXPECT_EQ(dcb_LinkMount(body, jeep, 2), 1);
    EXPECT_EQ(body->mounted_on, jeep);
    EXPECT_EQ(jeep->link, body);
    EXPECT_EQ(body->seat_number, 2);

    EXPECT_EQ(dcb_LinkMount(second, jeep, 1), 0) << "occupied";
    EXPECT_EQ(second->mounted_on, nullptr);
    EXPECT_EQ(second->seat_number, 0);
    EXPECT_EQ(jeep->link, body);

    // A crate has no seats.
    Dcb* crate = Put(DItems, &DItemCount, personDef, U(0), U(0));
    EXPECT_EQ(dcb_LinkMount(second, crate, 1), 0);

    EXPECT_EQ(dcb_UnlinkMount(body, jeep), 1);
    EXPECT_EQ(body->mounted_on, nullptr);
    EXPECT_EQ(body->seat_number, 0);
    EXPECT_EQ(jeep->link, nullptr);
    EXPECT_EQ(dcb_UnlinkMount(nullptr, nullptr), 1);
}

TEST_F(MountLinkTest, TheRiderSitsOnHisSeatAndSeatZeroLeavesHimBe)
{
    jeep->place.yaw = 0x40000000; // facing north
    move_BuildTransform(jeep);
    body->place.yaw = 0x12345678;
    body->place.pitch = 0x01000000;
    ASSERT_EQ(dcb_LinkMount(body, jeep, 2), 1);
    dcb_SeatOnMount(body, jeep);
    // Seat 2: half a unit ahead (north) and a unit to the left (west), half up.
    EXPECT_NEAR(body->place.x, U(19), 64);
    EXPECT_NEAR(body->place.y, U(5.5), 64);
    EXPECT_NEAR(body->place.z, U(0.5), 64);
    EXPECT_EQ(body->place.yaw, 0x12345678u) << "yaw and pitch stay the rider's";
    EXPECT_EQ(body->place.pitch, 0x01000000u);

    body->seat_number = 0;
    body->place.x = U(3);
    dcb_SeatOnMount(body, jeep);
    EXPECT_EQ(body->place.x, U(3));
    // A dead rider stays too.
    body->seat_number = 1;
    body->flags |= DCB_NOT_ALIVE;
    dcb_SeatOnMount(body, jeep);
    EXPECT_EQ(body->place.x, U(3));
}

TEST_F(MountLinkTest, KeyboardTurningSeatsTheRiderOfAVehicle)
{
    ASSERT_EQ(dcb_LinkMount(body, jeep, 1), 1);
    body->flags2 = 0;
    move_PlayerTurnStep();
    EXPECT_NEAR(body->place.x, U(20.5), 64);
    EXPECT_NEAR(body->place.y, U(5), 64);
}

struct BlastCase
{
    int32_t kind;
    bool dead;
    int32_t vx0, vz0;
    int32_t vx, vy, vz; // afterwards
};

TEST_F(MountLinkTest, BlastsPushByKind)
{
    // The blast lies due west of the body: the push is along +x.
    const BlastCase cases[] = {
        { 1, false, 0, 0, 0x2400, 0, 0x1400 },
        { 1, true, 0, 0, 0x1200, 0, 0xA00 },
        { 1, false, 0, 4096, 0, 0, 4096 }, // already rising fast
        { 2, false, 0, 0, 0x2400, 0, 0 },
        { 2, true, 0, 0, 0x900, 0, 0 },
        { 2, false, 4096, 0, 4096, 0, 0 }, // already moving fast
        { 4, false, 0, 0, 0x400, 0, 0x400 },
    };
    Dcb* person = Put(OItems, &OItemCount, personDef, U(10), U(0));
    for (const BlastCase& c : cases) {
        person->flags = c.dead ? (uint32_t)DCB_NOT_ALIVE : 0u;
        person->velocity = { c.vx0, 0, c.vz0 };
        move_BlastPush(person, 0, c.kind, U(5), U(0), nullptr);
        EXPECT_EQ(person->velocity.x, c.vx) << c.kind << " dead " << c.dead;
        EXPECT_EQ(person->velocity.y, c.vy) << c.kind;
        EXPECT_EQ(person->velocity.z, c.vz) << c.kind << " dead " << c.dead;
    }
    // A body that cannot be pushed stays.
    ItemAiData ai {};
    ai.options = AIOPT_NO_PUSH;
    person->ai_data = &ai;
    person->flags = 0;
    person->velocity = { 0, 0, 0 };
    move_BlastPush(person, 0, 1, U(5), U(0), nullptr);
    EXPECT_EQ(person->velocity.z, 0);
    person->ai_data = nullptr;
}

TEST_F(MountLinkTest, AStaggerLastsByWhoseBlastItWas)
{
    Dcb* person = Put(OItems, &OItemCount, personDef, U(10), U(0));
    Dcb* friendly = Put(OItems, &OItemCount, personDef, U(0), U(0));
    Dcb* enemy = Put(OItems, &OItemCount, personDef, U(0), U(0));
    person->team = friendly->team = 1;
    enemy->team = 2;
    // Facing away from the blast (yaw 0, the blast to the west): d = 3.
    move_BlastPush(person, 4, 0, U(5), U(0), friendly);
    EXPECT_EQ(person->stagger_part, 4);
    EXPECT_EQ(move_StaggerTime(person), 3 * 2 / 4);
    move_BlastPush(person, 4, 0, U(5), U(0), enemy);
    EXPECT_EQ(move_StaggerTime(person), 3 * 48 / 4);
    // Facing the blast: d = 4.
    person->place.yaw = 0x80000000u;
    move_BlastPush(person, 4, 0, U(5), U(0), enemy);
    EXPECT_EQ(move_StaggerTime(person), 4 * 48 / 4);
    // A player body staggers one tick.
    move_BlastPush(body, 4, 0, U(5), U(0), enemy);
    EXPECT_EQ(move_StaggerTime(body), 1);
}

TEST_F(MountLinkTest, AShakeBlastShakesOnlyThePlayerAndNotFromATeamMateWhenTheGameSaysSo)
{
    Dcb* mate = Put(OItems, &OItemCount, personDef, U(0), U(0));
    Dcb* enemy = Put(OItems, &OItemCount, personDef, U(0), U(0));
    body->team = mate->team = 1;
    enemy->team = 2;
    // From an enemy: amplitude 0xA000, rate (3 x 2^15 / 4) / (3 x 310 / 4) = 24576 / 232.
    move_BlastPush(body, 0, 3, U(5), U(0), enemy);
    EXPECT_EQ(LocalPlayer.hitShake, 255);
    EXPECT_EQ(PlayerView.shakeAmplitude, 0xA000);
    EXPECT_EQ(PlayerView.shakeRate, 105);
    // From a team-mate in single player: 0x8000 / (3 x 124 / 4) = 32768 / 93.
    LocalPlayer.hitShake = 0;
    move_BlastPush(body, 0, 3, U(5), U(0), mate);
    EXPECT_EQ(LocalPlayer.hitShake, 255);
    EXPECT_EQ(PlayerView.shakeRate, 352);
    // A network game whose settings word has 0x200: no shake from a team-mate.
    worldtest_SetRole(1, 1, 1);
    GameSettingBits = 0x200;
    LocalPlayer.hitShake = 0;
    move_BlastPush(body, 0, 3, U(5), U(0), mate);
    EXPECT_EQ(LocalPlayer.hitShake, 0);
    // Somebody else's body never shakes the view.
    move_BlastPush(mate, 0, 3, U(5), U(0), enemy);
    EXPECT_EQ(LocalPlayer.hitShake, 0);
    EXPECT_EQ(mate->velocity.x, 0);
}

TEST_F(MountLinkTest, AHitNotesItsAttacker)
{
    Dcb* victim = Put(OItems, &OItemCount, personDef, U(0), U(0));
    Dcb* attacker = Put(OItems, &OItemCount, personDef, U(5), U(0));
    const int32_t counts[] = { 10, 20, 30, 30 };
    for (int32_t want : counts) {
        move_NoteAttacker(victim, nullptr, attacker);
        EXPECT_EQ(move_HurtCount(victim), want);
    }
    EXPECT_EQ(victim->hurt_flag, 1);
    EXPECT_EQ(victim->damage_source, attacker);
    // Hurting oneself notes nothing.
    Dcb* self = Put(OItems, &OItemCount, personDef, U(0), U(0));
    move_NoteAttacker(self, nullptr, self);
    EXPECT_EQ(self->hurt_flag, 0);
    EXPECT_EQ(move_HurtCount(self), 0);
    // Kill-zone physics 3 shakes the local player at least half way.
    AmmoDef ammo {};
    ammo.kz_physics = 3;
    move_NoteAttacker(body, &ammo, attacker);
    EXPECT_EQ(LocalPlayer.hitShake, 128);
    LocalPlayer.hitShake = 200;
    move_NoteAttacker(body, &ammo, attacker);
    EXPECT_EQ(LocalPlayer.hitShake, 200);
}

} // namespace
