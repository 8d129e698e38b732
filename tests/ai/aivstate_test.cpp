// An AI vehicle's state beyond the running mission: the state record the
// server packs for the clients and a client applies (pinned bytes, the
// records a client refuses, a wreck's copy, the target record), the
// client's smoothing toward the received placement, and the brain's block
// in the saved game's object record (pinned offsets, links as object
// indices, a helicopter's manoeuvre row, states a load cannot take).
#include "ai/aivstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/aivbrain.h"
#include "core/bytes.h"
#include "mp/msgpack.h"
#include "soldiers/orgpack.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/netstate.h"
#include "world/saveobj.h"
#include "world/savefile.h"

namespace {

// The item every test vehicle is built from. Whether one behaves as a car or a helicopter comes
// from the .aip definition attached to it, so the helicopter test uses this item too.
const int32_t kJeep = 2090;

// Each test starts as the server in a fresh world with two keyed definitions on disk. Tests of the
// receiving side switch the role themselves before they create a vehicle, and TearDown puts the
// role back.
class AivStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
        // Both origins are globals that outlive a test. They are zeroed here and again in
        // TearDown, so a test that sets one can't shift the positions another test packs or
        // unpacks.
        ObjStateSendOrigin = ObjStateReceiveOrigin = FixedVec {};
        // The default states matter to the save tests: the saved default state must be
        // GROUND_FOLLOWWP for the car, and a damaged helicopter block must fall back to
        // HELO_FOLLOWWP.
        ASSERT_TRUE(aivtest_WriteKeyed("tcar.aip", "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("theli.aip", "type HELO\r\ndefault_state HELO_FOLLOWWP\r\n"));
    }
    void TearDown() override
    {
        ObjStateSendOrigin = ObjStateReceiveOrigin = FixedVec {};
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    // The caller picks the slot, and slots may leave gaps (0, then 3 or 5), so object indices in
    // the records need not be consecutive.
    Dcb* Vehicle(int32_t slot, const char* aip = "tcar.aip")
    {
        Dcb* o = devtest_Put(MItems, slot, &MItemCount, kJeep);
        // The target is mirrored in the object's ai_data as well as in the brain, and the tests
        // read both, so the object needs that block.
        dcb_AllocAiData(o);
        // EXPECT rather than ASSERT, since a gtest ASSERT can't be used in a function that returns
        // a value. If attaching fails the object still comes back, and aiveh_Brain on it can't be
        // relied on.
        EXPECT_NE(aiveh_AttachBrain(o, aip), nullptr);
        return o;
    }
    // Runs the vehicle class's state handler once and gives the bytes it used, or -1 if it
    // refused. The vector's size is the room when packing and the record's length when unpacking,
    // so tests make a record too short by resizing the vector.
    static int32_t Run(Dcb* o, int32_t mode, int32_t kind, std::vector<uint8_t>& bytes)
    {
        int32_t used = -1;
        if (netstate_Run(objstate_AiVehicle, bytes.data(), (int32_t)bytes.size(), o, mode, kind, nullptr, &used) != 0)
            return -1;
        return used;
    }
};

// Low byte first, whatever the host's byte order, so the expected bytes don't depend on the
// machine.
void Put16(std::vector<uint8_t>& v, uint16_t w)
{
    v.push_back((uint8_t)w);
    v.push_back((uint8_t)(w >> 8));
}

// x, y, z (relative, compact), yaw, pitch, roll, velocity (compact), turret
// yaw, turret pitch, state, next state.
std::vector<uint8_t> FullRecord(const int32_t pos[3], const uint8_t angles[3], const int32_t vel[3], uint8_t turretYaw,
    uint8_t turretPitch, uint8_t state, uint8_t next)
{
    std::vector<uint8_t> v;
    for (int k = 0; k < 3; k++)
        Put16(v, msg_PackCompactInt(pos[k]));
    v.insert(v.end(), angles, angles + 3);
    for (int k = 0; k < 3; k++)
        Put16(v, msg_PackCompactInt(vel[k]));
    v.insert(v.end(), { turretYaw, turretPitch, state, next });
    return v;
}

TEST_F(AivStateTest, TheServerPacksTheVehiclesStateRelativeToTheSendOrigin)
{
    Dcb* car = Vehicle(0);
    AiVehicleBrain* b = aiveh_Brain(car);
    // Angles travel as their top byte, cut off and not rounded: the pitch 0x01800000 lies halfway
    // between two steps and is sent as 0x01. The roll 0xFF000000 goes out as 0xFF.
    car->place = Orient { U(100), U(-30), U(2), 0x40000000u, 0x01800000u, 0xFF000000u };
    car->velocity = FixedVec { 0x2000, -0x1000, 0 };
    b->turret_yaw = (int32_t)0x80000000u;
    b->turret_pitch = 0x10000000;
    b->current_state = AIST_GROUND_FOLLOWWP;
    b->next_state = AIST_GROUND_COMBAT;
    // Positions are sent as the difference from this origin: x is 100 - 90 = 10, y is -30 - (-30)
    // = 0 and z is 2 - 0 = 2.
    ObjStateSendOrigin = FixedVec { U(90), U(-30), 0 };

    // The filler differs from zero, so a byte the packer skipped, such as the y position's zero,
    // shows up as a mismatch.
    std::vector<uint8_t> out(64, 0xEE);
    ASSERT_EQ(Run(car, NETSTATE_SERVER_PACK, 11, out), AIVSTATE_FULL_BYTES);
    const int32_t pos[3] = { U(10), 0, U(2) }, vel[3] = { 0x2000, -0x1000, 0 };
    const uint8_t angles[3] = { 0x40, 0x01, 0xFF };
    // 17 and 18 are written as numbers on purpose: they pin the wire values of FOLLOWWP and
    // COMBAT, so renumbering the states fails here instead of passing unnoticed on both sides.
    std::vector<uint8_t> want = FullRecord(pos, angles, vel, 0x80, 0x10, 17, 18);
    ASSERT_EQ(want.size(), 19u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 19), want);

    ASSERT_EQ(Run(car, NETSTATE_SERVER_PACK, 12, out), AIVSTATE_POSITION_BYTES);
    // The position record is the first 6 bytes of the full one, relative to the same origin.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), std::vector<uint8_t>(want.begin(), want.begin() + 6));

    // Kind 1: the target's wire index, -1 for none.
    ASSERT_EQ(Run(car, NETSTATE_SERVER_PACK, 1, out), 4);
    EXPECT_EQ(le_I32(out.data()), -1);
    Dcb* other = Vehicle(3);
    aiveh_SetTarget(car, other);
    ASSERT_EQ(Run(car, NETSTATE_SERVER_PACK, 1, out), 4);
    EXPECT_EQ(le_I32(out.data()), dcb_NetIndex(other));

    // A record that does not fit runs past the end: the message layer drops it.
    std::vector<uint8_t> small(18);
    EXPECT_EQ(Run(car, NETSTATE_SERVER_PACK, 11, small), -1);
    // Not for a wreck, a vehicle without a brain, another kind or mode.
    EXPECT_EQ(Run(car, NETSTATE_SERVER_PACK, 10, out), -1);
    EXPECT_EQ(Run(car, NETSTATE_CLIENT_PACK, 11, out), -1);
    Dcb* plain = devtest_Put(MItems, 5, &MItemCount, kJeep);
    EXPECT_EQ(Run(plain, NETSTATE_SERVER_PACK, 11, out), -1);
    car->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(Run(car, NETSTATE_SERVER_PACK, 11, out), -1);
}

TEST_F(AivStateTest, AClientTakesTheRecordIntoTheNetworkPlacementAndRefusesWhatItCannotRead)
{
    // From here the process is a client, which may only unpack.
    worldtest_SetRole(1, 0, 1);
    Dcb* car = Vehicle(0);
    AiVehicleBrain* b = aiveh_Brain(car);
    const Orient seen = car->place;
    // Set beforehand so that the check below proves the record itself clears it.
    car->flags |= DCB_INACTIVE;
    // The receiver adds its own origin to the relative position: x is 50 + 8 = 58 and z is 1 + 1 =
    // 2.
    ObjStateReceiveOrigin = FixedVec { U(50), U(60), U(1) };
    const int32_t pos[3] = { U(8), U(-4), U(1) }, vel[3] = { 0x3000, 0, -0x800 };
    const uint8_t angles[3] = { 0xC0, 0x02, 0xFE };
    std::vector<uint8_t> rec = FullRecord(pos, angles, vel, 0x20, 0xF0, AIST_GROUND_COMBAT, AIST_GROUND_EVADE);
    ASSERT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, 11, rec), 19);
    EXPECT_EQ(b->net_place.x, U(58));
    // The compact form keeps the top 12 bits of a value's size.
    EXPECT_EQ(b->net_place.y, U(60) + msg_UnpackCompactInt(msg_PackCompactInt(U(-4))));
    EXPECT_NE(b->net_place.y, U(56)) << "-4.0 does not travel whole";
    EXPECT_NEAR(b->net_place.y, U(56), 128);
    EXPECT_EQ(b->net_place.z, U(2));
    EXPECT_EQ(b->net_place.yaw, 0xC0000000u);
    EXPECT_EQ(b->net_place.pitch, 0x02000000u);
    EXPECT_EQ(b->net_place.roll, 0xFE000000u);
    EXPECT_EQ(car->velocity.x, 0x3000);
    EXPECT_NEAR(car->velocity.z, -0x800, 32);
    EXPECT_EQ(b->turret_target_yaw, 0x20000000);
    EXPECT_EQ(b->turret_target_pitch, (int32_t)0xF0000000u);
    EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    EXPECT_EQ(b->next_state, AIST_GROUND_EVADE);
    EXPECT_EQ(car->flags & DCB_INACTIVE, 0u) << "a vehicle the server tells of is shown";
    EXPECT_EQ(car->place.x, seen.x) << "the placement only moves toward the network placement";

    // Records a client cannot take change nothing.
    struct Bad
    {
        const char* what;
        int32_t kind;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortRec(rec.begin(), rec.end() - 1), state25 = rec, stateNeg = rec;
    // 25 is the first number past the state table. In stateNeg the 0xFF is read as a signed byte,
    // giving -1, so both ends of the range are tried, one in each state field.
    state25[17] = 25;
    stateNeg[18] = 0xFF;
    std::vector<uint8_t> unknown(4, 0);
    le_PutU32(unknown.data(), 3000);
    const Bad bad[] = {
        { "a record one byte short", 11, shortRec },
        { "a state beyond the table", 11, state25 },
        { "a next state below 0", 11, stateNeg },
        { "a kind the class has not", 10, rec },
        { "a position record of 5 bytes", 12, std::vector<uint8_t>(rec.begin(), rec.begin() + 5) },
        { "a target no object is", 1, unknown },
    };
    // A refused record must leave no half-applied fields, so the whole brain is compared byte for
    // byte. This holds only if every check comes before the first write to the brain.
    const AiVehicleBrain before = *b;
    for (const Bad& t : bad) {
        std::vector<uint8_t> bytes = t.bytes;
        EXPECT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, t.kind, bytes), -1) << t.what;
        EXPECT_EQ(memcmp(&before, b, sizeof before), 0) << t.what;
    }

    // Kind 12 moves the network placement alone; the wreck's copy stays.
    std::vector<uint8_t> position(rec.begin(), rec.begin() + 6);
    // Changes only the packed x, so a moved x together with an unchanged yaw shows that kind 12
    // leaves the rest of the placement alone.
    position[0] ^= 0x10;
    ASSERT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, 12, position), 6);
    EXPECT_NE(b->net_place.x, U(58));
    EXPECT_EQ(b->net_place.yaw, 0xC0000000u);
    const AiVehicleBrain moved = *b;
    car->flags |= DCB_NOT_ALIVE;
    // Unlike the refused records, this one is accepted and reported as 19 bytes used; it just
    // isn't applied to the wreck's brain.
    ASSERT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, 11, rec), 19);
    EXPECT_EQ(memcmp(&moved, b, sizeof moved), 0) << "a destroyed vehicle's copy changed";
    car->flags &= ~DCB_NOT_ALIVE;

    // Kind 1: the target is shown; the aiming counts are the server's.
    Dcb* other = Vehicle(2);
    std::vector<uint8_t> target(4);
    // On the wire a target is the plain object index with -1 for none. The save block stores the
    // index plus one instead, so the two forms can't be swapped.
    le_PutU32(target.data(), (uint32_t)dcb_NetIndex(other));
    ASSERT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, 1, target), 4);
    EXPECT_EQ(b->target, other);
    EXPECT_EQ(car->ai_data->target, other);
    EXPECT_EQ(aiveh_AimCount(other), 0);
    le_PutU32(target.data(), 0xFFFFFFFFu);
    ASSERT_EQ(Run(car, NETSTATE_CLIENT_UNPACK, 1, target), 4);
    EXPECT_EQ(b->target, nullptr);

    // Without a brain the record places the object itself.
    Dcb* plain = devtest_Put(MItems, 5, &MItemCount, kJeep);
    // The receive origin is still in force, so x is again 50 + 8 = 58. With no network placement
    // to smooth toward, place takes the values directly.
    ASSERT_EQ(Run(plain, NETSTATE_CLIENT_UNPACK, 11, rec), 19);
    EXPECT_EQ(plain->place.x, U(58));
    EXPECT_EQ(plain->place.yaw, 0xC0000000u);
    EXPECT_EQ(plain->velocity.x, 0x3000);
}

TEST_F(AivStateTest, AClientsCopyClosesASixteenthOfTheWayAndDeadReckons)
{
    worldtest_SetRole(1, 0, 1);
    Dcb* car = Vehicle(0);
    AiVehicleBrain* b = aiveh_Brain(car);
    car->place = Orient { U(0), U(10), 0, 0xF0000000u, 0, 0 };
    car->velocity = FixedVec { U(1), 0, 0 };
    b->net_place = Orient { U(15), U(10), U(-16), 0x10000000u, 0, 0 };
    b->turret_yaw = 0;
    b->turret_target_yaw = 0x01000000;
    // One step moves net_place by the velocity, then closes a sixteenth of the remaining gap. For
    // x that is 15 + 1 = 16, then 16 / 16 = 1; for z it is -16 / 16 = -1. With the two steps
    // swapped x would move by only 15/16.
    aivstate_ClientSmooth(car);
    // The network placement first moves on by the velocity: 16 - 0 = 16.
    EXPECT_EQ(b->net_place.x, U(16));
    EXPECT_EQ(car->place.x, U(1));
    EXPECT_EQ(car->place.y, U(10));
    // The yaw gap is taken modulo a full turn: 0x10000000 - 0xF0000000 wraps to 0x20000000, and a
    // sixteenth of that is 0x02000000. Read as unsigned values without the wrap, the copy would
    // turn the long way round.
    EXPECT_EQ(car->place.z, U(-1));
    // Across 0: the short way, 0x20000000 / 16 forward.
    EXPECT_EQ(car->place.yaw, 0xF2000000u);
    EXPECT_EQ(b->turret_yaw, 0x00100000);
    // A living copy would move again here: the network x would reach 17 and the copy 2, so staying
    // at 1 shows that the wreck is skipped.
    car->flags |= DCB_NOT_ALIVE;
    aivstate_ClientSmooth(car);
    EXPECT_EQ(car->place.x, U(1)) << "a wreck's copy does not follow";
}

TEST_F(AivStateTest, TheSaveBlockKeepsTheBrainAtItsOffsetsAndLinksAsObjectIndices)
{
    // Each field gets its own value where it can, so a field written at a neighbour's offset is
    // caught by the checks below.
    Dcb* car = Vehicle(0);
    Dcb* target = Vehicle(1);
    Dcb* attacker = Vehicle(2);
    AiVehicleBrain* b = aiveh_Brain(car);
    b->current_state = AIST_GROUND_COMBAT;
    b->next_state = AIST_GROUND_EVADE;
    b->think_interval = 1;
    b->order_kind = AIORDER_KIND_ROUTE;
    b->route_group = 4;
    b->route_index = 3;
    b->order_point = FixedVec { U(5), U(6), U(7) };
    b->point_yaw = 0x12345678;
    aiveh_SetTarget(car, target);
    b->attacker = attacker;
    b->aim_skill = 3;
    b->reload = 0x00050007u;
    b->primary_ammo = 40;
    b->secondary_ammo = 2;
    // Set to a value other than 0 so that the zero at offset 900 shows the mode is left out, not
    // merely that it was idle.
    b->winch_mode[0] = 1;
    b->winch_position[1] = 0x8000;
    b->aim_placement.roll = 0x0ABCDEF0u;
    b->steer.heading = 0x40000000;
    b->steer.speed = 0x2400;
    b->steer.spare = 9;
    b->route_work[11] = 77;
    b->forced_combat = 1;
    b->weapon_pitch = -11930464;
    b->side->word[0] = 1;
    b->side->word[4] = 200;

    std::vector<uint8_t> rec(SAVE_OBJECT_RECORD);
    saveobj_Put(rec.data(), car);
    // All offsets count from the start of the whole object record, not from the brain's block.
    // They are the saved game's layout: moving one makes existing saves load wrongly.
    const uint8_t* p = rec.data();
    EXPECT_EQ(le_I32(p + 476), AIST_GROUND_COMBAT);
    EXPECT_EQ(le_I32(p + 480), AIST_GROUND_EVADE);
    EXPECT_EQ(le_I32(p + 484), AIST_GROUND_FOLLOWWP) << "default state";
    EXPECT_EQ(le_I32(p + 488), 1);
    EXPECT_EQ(le_I32(p + 516), AIORDER_KIND_ROUTE);
    EXPECT_EQ(le_I32(p + 524), 3) << "route index";
    EXPECT_EQ(le_I32(p + 540), U(7)) << "order point z";
    EXPECT_EQ(le_I32(p + 560), 0x12345678) << "waypoint yaw, the order block's last word";
    // Twelve words fill 564 to 611, so index 11 lands at 564 + 44 = 608, right before the ordered
    // target at 612.
    EXPECT_EQ(le_I32(p + 608), 77) << "the route block's last word";
    EXPECT_EQ(le_U32(p + 612), 0u) << "no ordered target";
    // Links are saved as the object index plus one, which leaves 0 free to mean no object, as for
    // the ordered target above.
    EXPECT_EQ(le_U32(p + 616), (uint32_t)dcb_NetIndex(target) + 1);
    EXPECT_EQ(le_U32(p + 620), (uint32_t)dcb_NetIndex(attacker) + 1);
    EXPECT_EQ(le_I32(p + 636), 3) << "aim skill";
    EXPECT_EQ(le_U32(p + 672), 0x00050007u) << "reload counters";
    EXPECT_EQ(le_I32(p + 676), 40);
    EXPECT_EQ(le_I32(p + 680), 2);
    EXPECT_EQ(le_I32(p + 900), 0) << "the winch modes are not written";
    EXPECT_EQ(le_I32(p + 920), 0x8000) << "second winch position";
    EXPECT_EQ(le_U32(p + 944), 0x0ABCDEF0u) << "aim placement roll";
    EXPECT_EQ(le_I32(p + 984), 0x40000000) << "steering heading";
    EXPECT_EQ(le_I32(p + 1000), 0x2400) << "steering speed";
    EXPECT_EQ(le_I32(p + 1008), 9);
    // A single byte; its neighbours 1248 and 1250 are among those checked below as not written.
    EXPECT_EQ(p[1249], 1);
    EXPECT_EQ(le_I32(p + 1252), -11930464);
    EXPECT_EQ(le_I32(p + 1260), 1);
    // The side record's words follow each other from 1260: word 4 is at 1260 + 4 * 4 = 1276.
    EXPECT_EQ(le_I32(p + 1276), 200);
    for (int32_t at : { 504, 700, 884, 1012, 1248, 1250, 1256 })
        EXPECT_EQ(p[at], 0) << "byte " << at << " is not written";

    // Back into a fresh brain of the same vehicle.
    aiveh_SetTarget(car, nullptr);
    const AiVehicleBrain saved = *b;
    // Copied by value because the brain only points to its side record: the copy in saved shares
    // that pointer and would see the memset below.
    const AiSideRecord side = *b->side;
    memset(b->side, 0, sizeof *b->side);
    b->current_state = b->next_state = AIST_GROUND_FOLLOWWP;
    b->attacker = nullptr;
    b->steer = AiSteering {};
    b->winch_mode[0] = 1;
    // Takes the start of the object record, as the offsets above do. The targets must already
    // exist, since links are turned back into object pointers here.
    aivstate_RestoreBlock(car, p);
    EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    EXPECT_EQ(b->next_state, AIST_GROUND_EVADE);
    EXPECT_EQ(b->route_index, 3);
    EXPECT_EQ(b->target, target);
    EXPECT_EQ(car->ai_data->target, target);
    // A load takes the target up in full and counts the aim, whereas a client that is sent a
    // target leaves the count at 0.
    EXPECT_EQ(aiveh_AimCount(target), 1);
    EXPECT_EQ(b->attacker, attacker);
    EXPECT_EQ(memcmp(&b->steer, &saved.steer, sizeof b->steer), 0);
    EXPECT_EQ(b->winch_mode[0], 0) << "a loaded winch is idle";
    EXPECT_EQ(memcmp(b->side, &side, sizeof side), 0);
    // The network placement starts at the vehicle's own place, so there is no gap left to smooth
    // after a load.
    EXPECT_EQ(b->net_place.x, car->place.x);

    // A target removed before the save is none.
    target->type_index = 0;
    aiveh_ForgetObject(target);
    std::vector<uint8_t> again(SAVE_OBJECT_RECORD);
    saveobj_Put(again.data(), car);
    EXPECT_EQ(le_U32(again.data() + 616), 0u);
}

TEST_F(AivStateTest, AHelicoptersManoeuvreRowAndStatesALoadCannotTake)
{
    Dcb* heli = Vehicle(0, "theli.aip");
    AiVehicleBrain* b = aiveh_Brain(heli);
    // A helicopter's row code goes to 1284, not to 1260 where the car's word 0 was found. The
    // halves of 0x10002 are 0x0002 and 0x0001, each low byte first, which gives 02 00 01 00.
    b->side->word[0] = 0x10002; // the third attack row
    b->side->word[4] = 200; // ticks into it
    std::vector<uint8_t> rec(SAVE_OBJECT_RECORD);
    aivstate_SaveBlock(rec.data(), heli);
    const uint8_t code[4] = { 0x02, 0x00, 0x01, 0x00 };
    EXPECT_EQ(memcmp(rec.data() + 1284, code, 4), 0) << "the row's code in two halves, low first";
    // Cleared so that the values checked next can only have come from the block.
    memset(b->side, 0, sizeof *b->side);
    aivstate_RestoreBlock(heli, rec.data());
    EXPECT_EQ(b->side->word[0], 0x10002);
    EXPECT_EQ(b->side->word[4], 200);

    // A block from a damaged file: states beyond the table fall back to the
    // definition's default, skills and alerts to their ranges.
    le_PutU32(rec.data() + 476, 25);
    le_PutU32(rec.data() + 480, (uint32_t)-1);
    le_PutU32(rec.data() + 484, 1000);
    // The lowest think interval a load accepts is 1, so 0 is raised to it. The skill 9 is lowered
    // to 4 and the alert -4 is raised to 0: out-of-range numbers are moved to the nearest limit,
    // not refused.
    le_PutU32(rec.data() + 488, 0);
    le_PutU32(rec.data() + 636, 9);
    le_PutU32(rec.data() + 652, (uint32_t)-4);
    aivstate_RestoreBlock(heli, rec.data());
    EXPECT_EQ(b->current_state, AIST_HELO_FOLLOWWP);
    EXPECT_EQ(b->next_state, AIST_HELO_FOLLOWWP);
    EXPECT_EQ(b->default_state, AIST_HELO_FOLLOWWP);
    EXPECT_EQ(b->think_interval, 1);
    EXPECT_EQ(b->aim_skill, 4);
    EXPECT_EQ(b->alert, 0);
}

} // namespace
