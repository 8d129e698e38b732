// The person state packers: records pinned by hand for each kind, what the
// receivers take and refuse, the platform frame and the checks of a
// client's report on the server.
#include "soldiers/orgpack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/server.h"
#include "soldiers/animmap.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

// Units to 16.16 fixed point, cut toward zero: U(2.5) is 0x28000. The argument must stay below
// 32768 to fit the result.
constexpr int32_t U(double units)
{
    return (int32_t)(units * 65536.0);
}

// A record as it travels. From Pack an empty one means that the handler refused, which the tests
// check with empty().
typedef std::vector<uint8_t> Bytes;

// Tests pack the person on one side and unpack the bytes into the copy on the other, changing
// sides with worldtest_SetRole: (1, 1, 0) is the server, (1, 0, 0) a client and (1, 1, 1) a client
// that hosts the server. The mode must suit the side: 1 packs on the server, 2 unpacks on a
// client, 3 packs a client's own report and 4 unpacks that report on the server.
class OrgPackTest : public ::testing::Test
{
protected:
    ItemDef* personDef = nullptr;
    ItemDef* carDef = nullptr;
    Dcb* person = nullptr; // OItems[0]
    Dcb* copy = nullptr; // OItems[1]: the receiver's copy
    Dcb* car = nullptr; // MItems[0]
    // Handed to the handler in mode 4 alone. Its object is the body a report is applied to, and
    // its player number is the index later given to objstate_ReportedFall.
    PlayerSlot slot {};

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        worldtest_SetRole(1, 1, 0);
        // With both origins at zero the coordinates in a record are the world coordinates, so the
        // expected bytes can be worked out straight from the object's place.
        memset(&ObjStateSendOrigin, 0, sizeof ObjStateSendOrigin);
        memset(&ObjStateReceiveOrigin, 0, sizeof ObjStateReceiveOrigin);
        personDef = item_NewDef();
        carDef = item_NewDef();
        ASSERT_TRUE(personDef && carDef);
        personDef->kind = ITEM_PERSON;
        personDef->hp = 100;
        carDef->kind = ITEM_VEHICLE;
        person = worldtest_PutObject(OItems, &OItemCount, personDef, U(1), U(2), U(3));
        copy = worldtest_PutObject(OItems, &OItemCount, personDef, 0, 0, 0);
        car = worldtest_PutObject(MItems, &MItemCount, carDef, U(100), U(50), U(10));
        // The generic packer refuses a person without an AI record, and the target record is read
        // from it and written to it.
        dcb_AllocAiData(person);
        dcb_AllocAiData(copy);
        slot.inUse = 1;
        slot.state = SLOT_IN_GAME;
        slot.playerNumber = 3;
        slot.object = copy;
        MissionOver = 0;
        ServerState.preGameCountdown = 0;
        // The weapon table must hold 5: the server drops a reported weapon the table lacks, such
        // as the 6 tried below.
        worldtest_Weapon(5, "RIFLE", 1, 0);
        objstate_ClearHeights();
    }
    void TearDown() override
    {
        worldtest_SetRole(0, 0, 0);
        // One test makes the copy the local player's body; the pointer must go before the pool
        // does.
        LocalPlayer.body = nullptr;
        worldtest_EndWorld();
        item_FreeDefs();
    }
    // Packs with the handler: the bytes, or an empty record when it failed.
    static Bytes Pack(ItemNetStateFn fn, Dcb* o, int32_t mode, int32_t kind, int32_t room = 64)
    {
        // The filler makes a byte that is counted as used but was not written show up in a
        // comparison with the expected record.
        Bytes b((size_t)room, 0xEE);
        int32_t used = 0;
        if (netstate_Run(fn, b.data(), room, o, mode, kind, nullptr, &used) != 0) return Bytes();
        b.resize((size_t)used);
        return b;
    }
    // Returns the handler's own result, so that tests can tell a refusal (-1) from a record that
    // was accepted but not applied (0).
    int32_t Unpack(ItemNetStateFn fn, Dcb* o, int32_t mode, int32_t kind, Bytes b)
    {
        return netstate_Run(
            fn, b.data(), (int32_t)b.size(), o, mode, kind, mode == 4 ? &slot : nullptr, nullptr);
    }
};

TEST_F(OrgPackTest, TheGenericFullStateIsThirteenBytes)
{
    person->flags = 0x112;
    dcb_Heading(person) = 0x40000000;
    person->person.aim_yaw_target = (int32_t)0x80000000u;
    person->person.aim_pitch_target = 0x10000000;
    person->person.current_anim = 7;
    // No platform; 1.0, 2.0 and 3.0 as compact values (12-bit mantissa, odd
    // shift in bits 1-3): 0x8000, 0x4002, 0x6002; then flags, three angle
    // bytes and the animation.
    const Bytes want = { 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x12, 0x40, 0x80, 0x10, 7 };
    // Traced: a compact value is the mantissa shifted left by 5 plus twice the number in bits 1-3.
    // 1.0 is 0x800 << 5. 2.0 would need 13 bits at that shift, so it moves on to 7: 0x400 << 7,
    // with a 1 in bits 1-3, giving 0x4002. 3.0 is 0x600 << 7.
    EXPECT_EQ(Pack(objstate_Generic, person, 1, OBJSTATE_FULL), want);
    // The position record is the front of the full one: the platform word and three compact
    // coordinates, 8 bytes.
    EXPECT_EQ(Pack(objstate_Generic, person, 1, OBJSTATE_POSITION), Bytes(want.begin(), want.begin() + 8));

    worldtest_SetRole(1, 0, 0);
    copy->flags = 0x2 | 0x100; // hidden until the first state
    // A received animation replaces the current one and also empties the queue, so this 9 must be
    // gone afterwards.
    copy->person.queued_anim = 9;
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_FULL, want), 0);
    EXPECT_EQ(copy->place.x, U(1));
    EXPECT_EQ(copy->place.y, U(2));
    EXPECT_EQ(copy->place.z, U(3));
    EXPECT_EQ(copy->prev_place.z, U(3));
    EXPECT_EQ(copy->flags, 0x112u) << "low byte from the server, the rest kept";
    EXPECT_EQ(dcb_Heading(copy), 0x40000000);
    EXPECT_EQ((uint32_t)copy->person.aim_yaw_target, 0x80000000u);
    EXPECT_EQ(copy->person.aim_pitch_target, 0x10000000);
    EXPECT_EQ(copy->person.current_anim, 7);
    EXPECT_EQ(copy->person.queued_anim, 0);

    // A client that hosts the server keeps its own flags.
    worldtest_SetRole(1, 1, 1);
    copy->flags = 0x100;
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_FULL, want), 0);
    EXPECT_EQ(copy->flags, 0x100u);
}

// Each refusal is provoked alone and undone before the next. The AI record goes last, because it
// is not put back.
TEST_F(OrgPackTest, TheGenericPackerRefusesWhatItMustNotSend)
{
    EXPECT_TRUE(Pack(objstate_Generic, person, 1, 10).empty()) << "kind 10 is the player's";
    EXPECT_TRUE(Pack(objstate_Generic, person, 3, OBJSTATE_FULL).empty()) << "mode 3";
    person->flags |= DCB_NOT_ALIVE;
    EXPECT_TRUE(Pack(objstate_Generic, person, 1, OBJSTATE_FULL).empty()) << "dead";
    person->flags &= ~DCB_NOT_ALIVE;
    worldtest_SetRole(1, 0, 0);
    EXPECT_TRUE(Pack(objstate_Generic, person, 1, OBJSTATE_FULL).empty()) << "not the server";
    worldtest_SetRole(1, 1, 0);
    person->ai_data = nullptr;
    EXPECT_TRUE(Pack(objstate_Generic, person, 1, OBJSTATE_FULL).empty()) << "no AI record";
}

TEST_F(OrgPackTest, TheAiTargetTravelsAsAWireIndex)
{
    person->ai_data->target = car;
    // Two bytes of index, low byte first, and two zero bytes. All four at 0xFF mean no target,
    // which clears the receiver's pointer.
    const int32_t i = dcb_NetIndex(car);
    const Bytes want = { (uint8_t)i, (uint8_t)(i >> 8), 0, 0 };
    EXPECT_EQ(Pack(objstate_Generic, person, 1, OBJSTATE_TARGET), want);
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_TARGET, want), 0);
    EXPECT_EQ(copy->ai_data->target, car);
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_TARGET, { 0xFF, 0xFF, 0xFF, 0xFF }), 0);
    EXPECT_EQ(copy->ai_data->target, nullptr);
    // A free slot is not a target.
    EXPECT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_TARGET, { 0x50, 0x01, 0, 0 }), -1);
    EXPECT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_TARGET, { 0x00, 0x01, 0 }), -1);
}

// The record is accepted with 0, not refused with -1, but neither the place nor the animation of
// the dead copy changes.
TEST_F(OrgPackTest, ADeadCopyIgnoresPositionUpdates)
{
    worldtest_SetRole(1, 0, 0);
    copy->flags |= DCB_NOT_ALIVE;
    const Bytes rec = { 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x12, 0x40, 0x80, 0x10, 7 };
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_FULL, rec), 0);
    EXPECT_EQ(copy->place.x, 0);
    EXPECT_EQ(copy->person.current_anim, 0);
}

TEST_F(OrgPackTest, ThePlayerFullStateIsEighteenBytes)
{
    // An angle becomes its top byte after half a step, 0x00800000, is added: 0x3F900000 turns into
    // 0x40100000 and sends 0x40. The pitch 0xFF900000 overflows the 32 bits to 0x00100000 and
    // sends 0.
    person->place.yaw = 0x3F900000; // rounds to 0x40
    person->place.pitch = 0xFF900000; // rounds past a whole turn to 0
    // Only the low 16 bits travel, so the receiver ends with 0x2345. Of flags2 likewise only bits
    // 16 to 23 are sent, here 0xAB.
    person->velocity.z = 0x12345;
    person->flags2 = 0x01AB1234;
    person->flags = 0x41;
    person->person.current_anim = 33;
    person->person.weapon_index = 5;
    person->char_class = 3;
    person->hit_points = 100;
    // Not mounted: 0x8000 + health class 2 x 16 + character 3.
    const Bytes want
        = { 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x40, 0x00, 0x45, 0x23, 0xAB, 0x41, 33, 5, 0x23, 0x80 };
    EXPECT_EQ(Pack(objstate_Player, person, 1, OBJSTATE_FULL), want);
    // Mounted on the car: its index + 1.
    person->mounted_on = car;
    // A mount word without the top bit is the mount's wire index plus one. It takes the place of
    // the character and the health class, so a mounted record carries neither.
    const int32_t r = dcb_NetIndex(car) + 1;
    const Bytes mounted = Pack(objstate_Player, person, 1, OBJSTATE_FULL);
    ASSERT_EQ(mounted.size(), 18u);
    EXPECT_EQ(mounted[16], (uint8_t)r);
    EXPECT_EQ(mounted[17], (uint8_t)(r >> 8));

    worldtest_SetRole(1, 0, 0);
    // Set low so that the jump to 100 below must come from the health class in the record.
    copy->hit_points = 10;
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, want), 0);
    EXPECT_EQ(copy->place.yaw, 0x40000000u);
    EXPECT_EQ(copy->place.pitch, 0u);
    EXPECT_EQ(copy->velocity.z, 0x2345);
    EXPECT_EQ(copy->flags2 & 0xFF0000u, 0xAB0000u);
    EXPECT_EQ(copy->flags & 0xFFu, 0x41u);
    EXPECT_EQ(copy->person.current_anim, 33);
    EXPECT_EQ(copy->person.weapon_index, 5);
    EXPECT_EQ(copy->char_class, 3);
    EXPECT_EQ(copy->hit_points, 100) << "health class 2: the maximum";
    EXPECT_EQ(copy->mounted_on, nullptr);
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, mounted), 0);
    EXPECT_EQ(copy->mounted_on, car);

    // The local player's own hit points never come from the mount word.
    LocalPlayer.body = copy;
    // The same record as before; only LocalPlayer.body differs, so the 10 that survives is due to
    // that alone.
    copy->hit_points = 10;
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, want), 0);
    EXPECT_EQ(copy->hit_points, 10);
}

// The relays send a player's position alone while the rest of his state is
// what the receiver last got: the receiver then holds what a full state of
// the moved body would have given it.
TEST_F(OrgPackTest, APlayersPositionAfterAFullStateGivesWhatAFullStateGives)
{
    person->place.yaw = 0x40000000;
    person->velocity.z = 0x1234;
    person->flags = 0x41;
    person->person.current_anim = 33;
    person->person.weapon_index = 5;
    person->char_class = 3;
    // Taken before the move. The position and the second full state are both packed after it and
    // so describe the same moved body.
    const Bytes first = Pack(objstate_Player, person, 1, OBJSTATE_FULL);
    person->place.x += U(2.5);
    person->place.z -= U(1);
    const Bytes moved = Pack(objstate_Player, person, 1, OBJSTATE_POSITION);
    const Bytes full = Pack(objstate_Player, person, 1, OBJSTATE_FULL);
    ASSERT_EQ(moved.size(), 8u);
    EXPECT_EQ(Bytes(full.begin(), full.begin() + 8), moved) << "a full state starts with the position";

    worldtest_SetRole(1, 0, 0);
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, first), 0);
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_POSITION, moved), 0);
    // Kept by value, since the full state unpacked next overwrites the copy it is compared with.
    const Dcb seen = *copy;
    ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, full), 0);
    EXPECT_EQ(seen.place.x, copy->place.x);
    EXPECT_EQ(seen.place.y, copy->place.y);
    EXPECT_EQ(seen.place.z, copy->place.z);
    EXPECT_EQ(seen.place.yaw, copy->place.yaw);
    EXPECT_EQ(seen.place.pitch, copy->place.pitch);
    EXPECT_EQ(seen.velocity.z, copy->velocity.z);
    EXPECT_EQ(seen.flags, copy->flags);
    EXPECT_EQ(seen.flags2, copy->flags2);
    EXPECT_EQ(seen.person.current_anim, copy->person.current_anim);
    EXPECT_EQ(seen.person.weapon_index, copy->person.weapon_index);
    EXPECT_EQ(seen.char_class, copy->char_class);
    EXPECT_EQ(seen.mounted_on, copy->mounted_on);
}

TEST_F(OrgPackTest, OutOfRangeFieldsAreIgnored)
{
    worldtest_SetRole(1, 0, 0);
    copy->person.weapon_index = 5;
    copy->char_class = 2;
    copy->hit_points = 10;
    // The cases change bytes 15 (weapon) and 16-17 (mount word, low byte first). The coordinates
    // stay 1.0, 2.0 and 3.0.
    Bytes rec = { 0, 0, 0, 0x80, 0x02, 0x40, 0x02, 0x60, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 };
    const struct
    {
        uint8_t weapon;
        uint16_t mount;
        int32_t weaponAfter, charAfter, hpAfter;
        const char* why;
    } cases[] = {
        { 60, 0x8024, 5, 4, 100, "weapon 60" },
        { 63 | 0x40, 0x8025, 5, 5, 100, "weapon 63 with a high bit" },
        { 7, 0x800C, 7, 5, 43, "character 12; class 0 is 0x6FFF of 100" },
        { 7, 0x803F, 7, 5, 43, "class 3 and character 15" },
        { 8, 0x8011, 8, 1, 75, "class 1 is 0xC000 of 100" },
    };
    // The rows share one copy, so what a row leaves alone must still be what the rows before it
    // set. The first takes character 4 and class 2 from 0x24 but keeps weapon 5. In the third,
    // character 12 is ignored and 5 stays, while class 0 gives 100 x 0x6FFF / 0x10000 = 43. The
    // fourth changes neither.
    for (const auto& c : cases) {
        rec[15] = c.weapon;
        rec[16] = (uint8_t)c.mount;
        rec[17] = (uint8_t)(c.mount >> 8);
        ASSERT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, rec), 0) << c.why;
        EXPECT_EQ(copy->person.weapon_index, c.weaponAfter) << c.why;
        EXPECT_EQ(copy->char_class, c.charAfter) << c.why;
        EXPECT_EQ(copy->hit_points, c.hpAfter) << c.why;
    }
    // A mount word naming a free slot or the body itself is refused whole.
    copy->place.x = U(7);
    // The record holds x 1.0, so the 7.0 still there after each refusal shows that the mount word
    // is checked before the position is stored.
    const int32_t self = dcb_NetIndex(copy) + 1;
    for (uint16_t word : { (uint16_t)(DCB_FIRST_MITEM + 40), (uint16_t)self, (uint16_t)0x7FFF }) {
        rec[16] = (uint8_t)word;
        rec[17] = (uint8_t)(word >> 8);
        EXPECT_EQ(Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, rec), -1) << word;
        EXPECT_EQ(copy->place.x, U(7)) << word;
    }
}

TEST_F(OrgPackTest, ShortRecordsChangeNothing)
{
    worldtest_SetRole(1, 0, 0);
    const Bytes generic = { 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x12, 0x40, 0x80, 0x10, 7 };
    const Bytes player = { 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x40, 0, 0, 0, 0, 0, 33, 5, 0x23, 0x80 };
    // Tries every length from nothing to one byte short. Many of these cuts still hold the whole
    // position, so the zeros checked after the loops show that the length is tested before
    // anything is written.
    for (size_t n = 0; n < generic.size(); n++)
        EXPECT_EQ(
            Unpack(objstate_Generic, copy, 2, OBJSTATE_FULL, Bytes(generic.begin(), generic.begin() + n)), -1)
            << n;
    for (size_t n = 0; n < player.size(); n++)
        EXPECT_EQ(
            Unpack(objstate_Player, copy, 2, OBJSTATE_FULL, Bytes(player.begin(), player.begin() + n)), -1)
            << n;
    EXPECT_EQ(copy->place.x, 0);
    EXPECT_EQ(copy->person.current_anim, 0);
    // A platform reference to a free slot is refused.
    Bytes onFree = generic;
    // Low byte first this is 0x0250, and since a reference is an index plus one it means wire
    // index 0x24F.
    onFree[0] = 0x50;
    onFree[1] = 0x02;
    EXPECT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_FULL, onFree), -1);
    // A packer short of room writes nothing past it and fails.
    EXPECT_TRUE(Pack(objstate_Player, person, 1, OBJSTATE_FULL, 17).empty());
}

TEST_F(OrgPackTest, APersonOnAVehicleTravelsInItsFrame)
{
    car->place.yaw = 0x40000000; // a quarter turn: its x axis points north
    // Being supported is what makes the packer write a platform word and coordinates relative to
    // the car. Seen from the car, which faces north, the person is 2.0 along x, 0 along y and 1.0
    // up.
    person->support = car;
    person->place.x = car->place.x;
    person->place.y = car->place.y + U(2); // 2.0 ahead of the car along its heading
    person->place.z = car->place.z + U(1);
    const Bytes rec = Pack(objstate_Generic, person, 1, OBJSTATE_POSITION);
    ASSERT_EQ(rec.size(), 8u);
    const int32_t r = dcb_NetIndex(car) + 1;
    EXPECT_EQ(rec[0], (uint8_t)r);
    EXPECT_EQ(rec[1], (uint8_t)(r >> 8));
    worldtest_SetRole(1, 0, 0);
    // Far from zero on purpose: if it were added to platform coordinates, the person would land
    // 500 units off on each axis.
    ObjStateReceiveOrigin = FixedVec { U(500), U(500), U(500) }; // not used for a platform
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_POSITION, rec), 0);
    EXPECT_EQ(copy->support, car);
    // Turning into the car's frame and back and the compact format both round, so 64 / 65536,
    // about a thousandth of a unit, is allowed.
    EXPECT_NEAR(copy->place.x, person->place.x, 64);
    EXPECT_NEAR(copy->place.y, person->place.y, 64);
    EXPECT_NEAR(copy->place.z, person->place.z, 64);
    // The receiver rebuilds from the car's own turn: turned another quarter,
    // the person ends up west of it.
    car->place.yaw = 0x80000000u;
    // The same bytes as before. The car now faces west, so the 2.0 along its x axis comes out as
    // minus 2.0 in the world and nothing in y.
    ASSERT_EQ(Unpack(objstate_Generic, copy, 2, OBJSTATE_POSITION, rec), 0);
    EXPECT_NEAR(copy->place.x, car->place.x - U(2), 64);
    EXPECT_NEAR(copy->place.y, car->place.y, 64);
}

// Unlike the server's records, this one has full 32-bit coordinates and 16-bit angles. It is made
// of the frame number (4 bytes), x, y and z (12), yaw, pitch and vertical speed (2 each), the
// flags2 byte, animation and weapon (1 each) and the platform word (2), 27 in all.
TEST_F(OrgPackTest, TheClientsOwnReportIsTwentySevenBytes)
{
    worldtest_SetRole(1, 0, 0);
    ObjStateClientFrame = 0x01020304;
    person->place.x = U(-1);
    person->place.yaw = 0x12345678;
    // Cut, not rounded: the lower half 0xDEF0 is more than half a step, yet 0x9ABC is sent and not
    // 0x9ABD.
    person->place.pitch = 0x9ABCDEF0;
    person->velocity.z = -2;
    person->flags2 = 0x00CD0000;
    person->person.current_anim = 44;
    person->person.weapon_index = 5;
    const Bytes want = { 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x34, 0x12, 0xBC, 0x9A, 0xFE, 0xFF, 0xCD, 44, 5, 0x00, 0x00 };
    const Bytes rec = Pack(objstate_Player, person, 3, OBJSTATE_OWN);
    EXPECT_EQ(rec, want);
    EXPECT_TRUE(Pack(objstate_Player, person, 3, OBJSTATE_FULL).empty());

    worldtest_SetRole(1, 1, 0);
    ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, want), 0);
    EXPECT_EQ(copy->place.x, U(-1));
    EXPECT_EQ(copy->place.y, U(2));
    EXPECT_EQ(copy->place.z, U(3));
    EXPECT_EQ(copy->place.yaw, 0x12340000u);
    EXPECT_EQ(copy->place.pitch, 0x9ABC0000u);
    EXPECT_EQ(copy->velocity.z, -2);
    EXPECT_EQ(copy->person.current_anim, 44);
    EXPECT_EQ(copy->person.weapon_index, 5);
    // Looked up by the slot's player number, 3; the value equals the z of the report, 3.0.
    EXPECT_EQ(objstate_ReportedFall(3), U(3));
    for (size_t n = 0; n < want.size(); n++)
        EXPECT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, Bytes(want.begin(), want.begin() + n)), -1)
            << n;
}

TEST_F(OrgPackTest, TheServerTakesAReportOnlyFromAPlayerInTheGame)
{
    // Frame 0, place 5.0, 6.0, 7.0, yaw 0x4000, vertical speed 0x10, flags2 byte 0x11, animation
    // 44, weapon 5 and no platform.
    Bytes rec = { 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0x06, 0, 0, 0, 0x07, 0, 0, 0x40, 0, 0, 0x10, 0, 0x11, 44,
        5, 0, 0 };
    const struct
    {
        int32_t state, dead, over, countdown;
        const char* why;
    } gated[] = { { 5, 0, 0, 0, "slot not in game" }, { SLOT_IN_GAME, 1, 0, 0, "dead" },
        { SLOT_IN_GAME, 0, 1, 0, "mission over" }, { SLOT_IN_GAME, 0, 0, 5, "start countdown" } };
    // Each row closes a single gate. The report is still accepted with 0, but the place and the
    // animation are left as they were.
    for (const auto& c : gated) {
        slot.state = c.state;
        copy->flags = c.dead ? (uint32_t)DCB_NOT_ALIVE : 0u;
        MissionOver = c.over;
        ServerState.preGameCountdown = c.countdown;
        // The place and the speed are zeroed for every row, because the speed is written even when
        // the gate is closed and the last row's value would otherwise pass for this one's.
        copy->place.x = 0;
        copy->velocity.z = 0;
        ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, rec), 0) << c.why;
        EXPECT_EQ(copy->place.x, 0) << c.why;
        EXPECT_EQ(copy->person.current_anim, 0) << c.why;
        EXPECT_EQ(copy->velocity.z, 0x10) << c.why << ": the vertical speed is taken all the same";
        EXPECT_EQ(copy->flags2 & 0xFF0000u, 0x110000u) << c.why;
    }
    // The last row left the countdown running, so all four gates are opened again before the field
    // checks.
    slot.state = SLOT_IN_GAME;
    copy->flags = 0;
    MissionOver = 0;
    ServerState.preGameCountdown = 0;

    // A weapon the table does not have, an animation the map lacks.
    AnimEntry entry {};
    AnimEntry* entries[ANIM_IDS] = {};
    // Animation 44 is the only one in the map, so the 45 tried first is dropped and the 44 after
    // it is taken.
    entries[44] = &entry;
    AnimController controller {};
    controller.entries = entries;
    copy->anim = &controller;
    copy->person.weapon_index = 5;
    // Bytes 23 and 24 are the animation and the weapon. A bad value in either is dropped by
    // itself, and the rest of the report still counts.
    rec[23] = 45;
    rec[24] = 6;
    ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, rec), 0);
    EXPECT_EQ(copy->person.current_anim, 0);
    EXPECT_EQ(copy->person.weapon_index, 5);
    EXPECT_EQ(copy->place.x, U(5)) << "the position is taken";
    rec[23] = 44;
    rec[24] = 5;
    ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, rec), 0);
    EXPECT_EQ(copy->person.current_anim, 44);
    rec[24] = 62;
    ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, rec), 0);
    EXPECT_EQ(copy->person.weapon_index, 5);
    // The controller and its entries are locals of this test, so the pool object must not keep a
    // pointer to them.
    copy->anim = nullptr;
    // A report of no vertical speed from a body that dropped 1/16 unit in an
    // update keeps the drop's speed.
    Bytes fall = rec;
    fall[12] = 0x00, fall[13] = 0xF0, fall[14] = 0x00, fall[15] = 0x00; // z = 1.0 - 0x1000
    fall[20] = fall[21] = 0; // vz 0
    copy->place.z = U(1);
    // The height before the report was 0x10000 and the reported one is 0xF000. The difference of
    // -0x1000 becomes the speed, since the report itself says 0.
    ASSERT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, fall), 0);
    EXPECT_EQ(copy->velocity.z, -0x1000);
    EXPECT_EQ(copy->place.z, 0xF000);
    // A platform reference naming nothing is refused whole.
    rec[25] = 0x60;
    rec[26] = 0x02;
    // The record carries a speed of 0x10, which even the gated reports stored. The 0 that remains
    // shows that the platform word is checked before that.
    copy->velocity.z = 0;
    EXPECT_EQ(Unpack(objstate_Player, copy, 4, OBJSTATE_OWN, rec), -1);
    EXPECT_EQ(copy->velocity.z, 0);
}

// 75 of 100 is exactly 0xC000 and falls in class 1, 76 in class 2; 43 of 100 lies below 0x6FFF and
// 44 above it. The receiver turns a class back into its upper limit: 43, 75 or the maximum. A
// maximum of 0 must not be divided by, so any hit points above 0 then count as class 2.
TEST_F(OrgPackTest, HealthClassesFollowTheFraction)
{
    const struct
    {
        int16_t hp, max;
        int32_t cls;
    } cases[] = { { 100, 100, 2 }, { 76, 100, 2 }, { 75, 100, 1 }, { 44, 100, 1 }, { 43, 100, 0 },
        { 0, 100, 0 }, { 1, 0, 2 }, { 0, 0, 0 } };
    for (const auto& c : cases) {
        personDef->hp = c.max;
        person->hit_points = c.hp;
        EXPECT_EQ(objstate_HealthClass(person), c.cls) << c.hp << "/" << c.max;
    }
    EXPECT_EQ(objstate_HealthClass(nullptr), 2);
}

// ---- the small packers ----

TEST_F(OrgPackTest, TheGullRecordIsTwentyBytesAndGivesTheVelocity)
{
    Dcb* gull = car;
    gull->place = { U(1), U(2), U(3), 0x40000000u, 0, 0 };
    gull->flags = 0x121;
    int32_t* w = gull->class_block.class_word;
    // Sent without its low 8 bits: 0x12345 travels as 0x123 and comes back as 0x12300.
    dcb_Speed(gull) = 0x12345;
    dcb_WantSpeed(gull) = 0x20000;
    // The height travels whole in 32 bits. The climb below it is divided by 16 to fit 16 bits,
    // -0x100 as -0x10, and multiplied back on arrival.
    w[3] = U(40); // cruise height
    w[4] = -0x100; // climb
    dcb_WantYaw(gull) = (int32_t)0x80000000u;
    w[5] = 2;
    // x, y, z; yaw and flags bytes; speed 0x123, wanted speed 0x200, height
    // (i32), climb -0x10, wanted yaw byte, the last word.
    const Bytes want = { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x40, 0x21, 0x23, 0x01, 0x00, 0x02, 0x00, 0x00,
        0x28, 0x00, 0xF0, 0xFF, 0x80, 0x02 };
    EXPECT_EQ(Pack(objstate_Gull, gull, 1, OBJSTATE_FULL), want);

    worldtest_SetRole(1, 0, 0);
    Dcb* got = worldtest_PutObject(MItems, &MItemCount, carDef, 0, 0, 0);
    // Bit 0x100 lies outside the flags byte and must survive: 0x100 with the received 0x21 gives
    // 0x121.
    got->flags = 0x100;
    ASSERT_EQ(Unpack(objstate_Gull, got, 2, OBJSTATE_FULL, want), 0);
    EXPECT_EQ(got->place.x, U(1));
    EXPECT_EQ(got->place.z, U(3));
    EXPECT_EQ(got->place.yaw, 0x40000000u);
    EXPECT_EQ(got->flags, 0x121u);
    EXPECT_EQ(dcb_Speed(got), 0x12300) << "the low byte does not travel";
    EXPECT_EQ(dcb_WantSpeed(got), 0x20000);
    EXPECT_EQ(got->class_block.class_word[3], U(40));
    EXPECT_EQ(got->class_block.class_word[4], -0x100);
    EXPECT_EQ((uint32_t)dcb_WantYaw(got), 0x80000000u);
    EXPECT_EQ(got->class_block.class_word[5], 2);
    // Facing +y (a quarter turn): all of the speed goes to y, >> 6.
    EXPECT_EQ(got->velocity.x, 0);
    // The velocity is not in the record. The receiver works it out from the yaw and the shortened
    // speed: 0x12300 >> 6 is 0x48C.
    EXPECT_EQ(got->velocity.y, 0x12300 >> 6);
}

TEST_F(OrgPackTest, TheSmallRecordsByHand)
{
    Dcb* o = car;
    o->place = { U(1), U(2), U(3), 0xC0000000u, 0, 0 };
    o->flags = 0x05;
    // One set of words serves all three packers, which read them differently: word 4 is an angle
    // to the searchlight and a plain byte to the animal.
    int32_t* w = o->class_block.class_word;
    w[0] = -2;
    w[1] = 0x1234;
    w[2] = -3;
    // The searchlight sends the rate without its low byte, so 0x4567 goes out as 0x45 and returns
    // as 0x4500.
    w[3] = 0x4567;
    w[4] = 200;
    dcb_WantYaw(o) = 0x20000000;
    // The front these records share: three compact coordinates, the yaw byte and the flags byte.
    // There is no platform word as in a person's record.
    const Bytes head = { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0xC0, 0x05 };
    struct Case
    {
        const char* name;
        ItemNetStateFn fn;
        Bytes tail; // after x, y, z, yaw and flags
    };
    const Case cases[] = {
        // words 0 and 1 as i16, word 2 as a byte
        { "prnh", objstate_Fish, { 0xFE, 0xFF, 0x34, 0x12, 0xFD } },
        // wanted yaw and pitch (word 4) bytes, the rate (word 3) >> 8
        { "slgt", objstate_Searchlight, { 0x20, 0x00, 0x45, 0x00 } },
        // wanted yaw byte, the state (word 4)
        { "peng", objstate_Animal, { 0x20, 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worldtest_SetRole(1, 1, 0);
        Bytes want = head;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        ASSERT_EQ(Pack(c.fn, o, 1, OBJSTATE_FULL), want);
        worldtest_SetRole(1, 0, 0);
        // A new object for each class, so that no value left by the one before can pass for a
        // received one.
        Dcb* got = worldtest_PutObject(MItems, &MItemCount, carDef, 0, 0, 0);
        ASSERT_EQ(Unpack(c.fn, got, 2, OBJSTATE_FULL, want), 0);
        EXPECT_EQ(got->place.y, U(2));
        EXPECT_EQ(got->place.yaw, 0xC0000000u);
        EXPECT_EQ(got->flags, 0x05u);
        const int32_t* g = got->class_block.class_word;
        if (c.fn == objstate_Fish) {
            EXPECT_EQ(g[0], -2);
            EXPECT_EQ(g[1], 0x1234);
            EXPECT_EQ(g[2], -3) << "a byte read back with its sign";
        } else if (c.fn == objstate_Searchlight) {
            EXPECT_EQ(dcb_WantYaw(got), 0x20000000);
            EXPECT_EQ(g[4], 0) << "200 as an angle keeps only its top byte";
            EXPECT_EQ(g[3], 0x4500);
        } else {
            EXPECT_EQ(dcb_WantYaw(got), 0x20000000);
            EXPECT_EQ(g[4], 200) << "the state is read back without sign";
        }
    }
}

// All four share the same refusals: the target kind, packing in mode 3 and unpacking in mode 4.
// They differ in the length of the full record and in whether a position alone is sent.
TEST_F(OrgPackTest, TheSmallPackersRefuseWhatTheyDoNotCarry)
{
    struct Case
    {
        const char* name;
        ItemNetStateFn fn;
        size_t full; // kind 11 bytes
        bool position; // kind 12 packed (x, y, z: 6 bytes)
    };
    const Case cases[] = {
        { "sgul", objstate_Gull, 20, true },
        { "prnh", objstate_Fish, 13, true },
        { "slgt", objstate_Searchlight, 12, false },
        { "peng", objstate_Animal, 10, true },
    };
    car->place = { U(1), U(2), U(3), 0, 0, 0 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worldtest_SetRole(1, 1, 0);
        const Bytes full = Pack(c.fn, car, 1, OBJSTATE_FULL);
        EXPECT_EQ(full.size(), c.full);
        const Bytes where = Pack(c.fn, car, 1, OBJSTATE_POSITION);
        // Pack returns an empty record on refusal, so 0 bytes here stands for the searchlight's
        // refused position.
        EXPECT_EQ(where.size(), c.position ? 6u : 0u);
        EXPECT_TRUE(Pack(c.fn, car, 1, OBJSTATE_TARGET).empty());
        EXPECT_TRUE(Pack(c.fn, car, 3, OBJSTATE_FULL).empty()) << "a client never packs these";
        // A record one byte short, or a mode 4 report, changes nothing.
        worldtest_SetRole(1, 0, 0);
        // Starts at 7.0 while the records say 1.0, so an unchanged x shows that neither the short
        // record nor the mode 4 one was applied.
        Dcb* got = worldtest_PutObject(MItems, &MItemCount, carDef, U(7), U(7), U(7));
        Bytes cut = full;
        cut.pop_back();
        EXPECT_NE(Unpack(c.fn, got, 2, OBJSTATE_FULL, cut), 0);
        EXPECT_NE(Unpack(c.fn, got, 4, OBJSTATE_FULL, full), 0);
        EXPECT_EQ(got->place.x, U(7));
        if (c.position) {
            ASSERT_EQ(Unpack(c.fn, got, 2, OBJSTATE_POSITION, where), 0);
            EXPECT_EQ(got->place.x, U(1));
        }
        // A client that hosts the server keeps its own flags.
        worldtest_SetRole(1, 1, 1);
        got->flags = 0x100;
        car->flags = 0x07;
        // Packed and unpacked under one role, since a hosting client is both sides. The record
        // carries flags 0x07, yet the receiver keeps its 0x100.
        ASSERT_EQ(Unpack(c.fn, got, 2, OBJSTATE_FULL, Pack(c.fn, car, 1, OBJSTATE_FULL)), 0);
        EXPECT_EQ(got->flags, 0x100u);
        car->flags = 0;
    }
}

// The call names no class, only the kind and the bytes. The three full records here have lengths
// of their own: 20 for the gull, 12 for the searchlight and 10 for the animal.
TEST(OrgPackDescribe, TheSmallRecordsAsTheToolShowsThem)
{
    const struct
    {
        int32_t kind;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        { OBJSTATE_FULL,
            { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x40, 0x21, 0x23, 0x01, 0x00, 0x02, 0x00, 0x00, 0x28, 0x00,
                0xF0, 0xFF, 0x80, 0xFE },
            "gull at 65536 131072 196608 yaw 40 flags 21 speed 74496 wanted speed 131072 height 2621440 "
            "climb "
            "-256 wanted yaw 80 word -2" },
        { OBJSTATE_FULL, { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0xC0, 0x05, 0x20, 0x10, 0x45, 0x00 },
            "searchlight at 65536 131072 196608 yaw c0 flags 05 wanted yaw 20 pitch 10 rate 17664" },
        { OBJSTATE_FULL, { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0xC0, 0x05, 0x20, 200 },
            "animal at 65536 131072 196608 yaw c0 flags 05 wanted yaw 20 state 200" },
        { OBJSTATE_POSITION, { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60 }, "position at 65536 131072 196608" },
    };
    // The numbers shown are the restored values, not the raw bytes: speed 0x123 x 256 = 74496,
    // climb -16 x 16 = -256, rate 0x45 x 256 = 17664. The gull's last byte 0xFE is read with its
    // sign as -2, the animal's 200 without.
    for (const auto& c : cases) {
        char text[256];
        ASSERT_EQ(objstate_Describe(c.kind, c.bytes.data(), (int32_t)c.bytes.size(), text, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
    }
    // A searchlight has no position record; a cut gull is nothing.
    const uint8_t six[6] = { 0x00, 0x80, 0x02, 0x40, 0x02, 0x60 };
    char text[256];
    // The same six bytes were a good position above; as a full state their length fits none of the
    // records.
    EXPECT_NE(objstate_Describe(OBJSTATE_FULL, six, 6, text, sizeof text), 0);
    // The gull's record less its last byte, which must not be taken for a shorter class.
    EXPECT_NE(objstate_Describe(OBJSTATE_FULL, cases[0].bytes.data(), 19, text, sizeof text), 0);
}

} // namespace
