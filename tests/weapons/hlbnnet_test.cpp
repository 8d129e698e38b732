// The helicopter's network state: the flight record's bytes, its bounded
// reader and range check, and the packer's rules on who may say what.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mp/server.h"
#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

// 1.0 in 16.16 fixed point, stored low byte first as 00 00 01 00 in the record.
constexpr int32_t ONE = 0x10000;

// A client's report (kind 10), field by field.
const uint8_t kOwn[HLBN_NET_OWN_BYTES] = {
    0x04, 0x03, 0x02, 0x01, // x 0x01020304
    0xFE, 0xFF, 0xFF, 0xFF, // y -2
    0x00, 0x00, 0x01, 0x00, // z 1.0
    0x40, 0x81, 0xFF, // yaw, pitch, roll bytes
    0x00, 0x01, 0x00, 0x00, // vx 0x100
    0x00, 0xFF, 0xFF, 0xFF, // vy -0x100
    0x00, 0x00, 0x00, 0x00, // vz
    0x1F, 0x38, 0x04, 0x00, // flags 0x4381F
    0x10, 0x00, 0x20, 0x00, // turret: yaw 0x10, pitch 0x20
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, // aim x, y, z (top 16 bits)
    0x07, 0x00, // pending self-damage 7
};

// The same report as kOwn in decoded form, so a change to one needs the same change to the other.
// The turret packs yaw in the low 16 bits and pitch in the high 16: 0x00200010 gives the bytes 10
// 00 20 00.
HeloNetFlight OwnFlight()
{
    HeloNetFlight f = {};
    f.x = 0x01020304;
    f.y = -2;
    f.z = ONE;
    f.yaw = 0x40;
    f.pitch = 0x81;
    f.roll = 0xFF;
    f.vx = 0x100;
    f.vy = -0x100;
    f.flags = 0x4381F;
    f.turret = 0x00200010;
    f.aimX = 1;
    f.aimY = 2;
    f.aimZ = 3;
    f.pendingDamage = 7;
    return f;
}

TEST(HlbnNet, TheFlightRecordHasItsBytes)
{
    const HeloNetFlight f = OwnFlight();
    uint8_t out[64];
    // The second argument chooses the form: 1 adds the pending damage, 0 leaves it out.
    ASSERT_EQ(hlbn_WriteFlight(&f, 1, out, sizeof out), HLBN_NET_OWN_BYTES);
    EXPECT_EQ(memcmp(out, kOwn, sizeof kOwn), 0);
    ASSERT_EQ(hlbn_WriteFlight(&f, 0, out, sizeof out), HLBN_NET_FULL_BYTES)
        << "the server's lacks the damage";
    // The damage is the last two bytes, so the server's shorter record must be an exact prefix of
    // the client's.
    EXPECT_EQ(memcmp(out, kOwn, HLBN_NET_FULL_BYTES), 0);
    EXPECT_EQ(hlbn_WriteFlight(&f, 1, out, HLBN_NET_OWN_BYTES - 1), -1) << "no room, nothing written";

    HeloNetFlight back;
    ASSERT_EQ(hlbn_ReadFlight(kOwn, sizeof kOwn, 1, &back), 0);
    EXPECT_EQ(back.x, f.x);
    EXPECT_EQ(back.y, f.y);
    EXPECT_EQ(back.vy, f.vy);
    EXPECT_EQ(back.flags, f.flags);
    EXPECT_EQ(back.turret, f.turret);
    EXPECT_EQ(back.aimZ, 3);
    EXPECT_EQ(back.pendingDamage, 7);
    // The length must match exactly: one byte too many is refused just like one too few.
    for (int32_t n : { 0, 1, HLBN_NET_OWN_BYTES - 1, HLBN_NET_OWN_BYTES + 1 })
        EXPECT_EQ(hlbn_ReadFlight(kOwn, n, 1, &back), -1) << n << " bytes";
    EXPECT_EQ(hlbn_ReadFlight(kOwn, HLBN_NET_FULL_BYTES, 0, &back), 0);
}

TEST(HlbnNet, ARangeCheckRefusesWhatNoHelicopterCanBe)
{
    struct Case
    {
        const char* what;
        void (*change)(HeloNetFlight&);
        int ok;
    };
    // Each change spoils one field of a good report. The speed limit is inclusive: exactly
    // HLBN_SANE_SPEED passes, one more in the negative direction fails. The damage travels in 16
    // bits, where 0x8000 reads as -32768 when signed.
    const Case cases[] = {
        { "as sent", [](HeloNetFlight&) {}, 1 },
        { "16 units a step", [](HeloNetFlight& f) { f.vx = HLBN_SANE_SPEED; }, 1 },
        { "faster", [](HeloNetFlight& f) { f.vz = -HLBN_SANE_SPEED - 1; }, 0 },
        { "the edge of the world", [](HeloNetFlight& f) { f.x = INT32_MIN; }, 0 },
        { "an unknown flag", [](HeloNetFlight& f) { f.flags |= 0x80000000u; }, 0 },
        { "negative damage", [](HeloNetFlight& f) { f.pendingDamage = 0x8000; }, 0 },
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's change can't make the next one fail.
        HeloNetFlight f = OwnFlight();
        c.change(f);
        EXPECT_EQ(hlbn_FlightInRange(&f), c.ok) << c.what;
    }
}

class HlbnPacker : public ::testing::Test
{
protected:
    ItemDef heliDef {}, personDef {};
    Dcb heli {}, pilot {}, other {};
    PlayerSlot pilotSlot {}, otherSlot {};
    HeloState* s = nullptr;

    void SetUp() override
    {
        // The state table is global and outlives a test, so a goal or stores left by an earlier
        // test must be cleared before this helicopter's state is fetched.
        memset(HeloStates, 0, sizeof HeloStates);
        heliDef.move_param = MOVE_PARAM_HLBN;
        heliDef.hp = 400;
        heli.type_index = 1;
        heli.def = &heliDef;
        heli.hit_points = 400;
        pilot.type_index = other.type_index = 2;
        pilot.def = other.def = &personDef;
        s = hlbn_State(&heli);
        ASSERT_NE(s, nullptr);
        // The pilot holds the seat.
        heli.link = &pilot;
        // The seat is linked both ways, from helicopter to pilot and from pilot to helicopter. The
        // other player's object gets neither link, which is the only way the two players differ
        // here.
        pilot.mounted_on = &heli;
        pilotSlot.object = &pilot;
        otherSlot.object = &other;
    }

    // Runs the packer as the server does on a client's report. The result tells only whether the
    // bytes could be read: 0 also comes back for a report that is then ignored, so the tests must
    // check the state as well.
    int32_t ServerTakes(PlayerSlot* from, std::vector<uint8_t> bytes)
    {
        return netstate_Run(hlbn_StatePacker, bytes.data(), (int32_t)bytes.size(), &heli,
            NETSTATE_SERVER_UNPACK, HLBN_NET_OWN, from, nullptr);
    }
};

TEST_F(HlbnPacker, TheServerTakesAReportOnlyFromThePilotsSeat)
{
    const std::vector<uint8_t> report(kOwn, kOwn + sizeof kOwn);
    EXPECT_EQ(ServerTakes(&otherSlot, report), 0) << "read whole";
    EXPECT_EQ(s->goal.x, 0) << "another player's claim moves nothing";
    EXPECT_EQ(heli.hit_points, 400);

    EXPECT_EQ(ServerTakes(&pilotSlot, report), 0);
    EXPECT_EQ(s->goal.x, 0x01020304) << "the pilot's report is the copy's goal";
    // An angle byte is the top 8 bits of a 32-bit angle: 0x40 becomes 0x40000000, a quarter turn.
    EXPECT_EQ(s->goalPlace.yaw, 0x40000000u);
    // The velocity goes straight to the object, while the reported position is checked in the
    // goal.
    EXPECT_EQ(heli.velocity.y, -0x100);
    EXPECT_EQ(heli.hit_points, 400 - 7) << "with the damage it took";

    pilot.flags |= DCB_NOT_ALIVE;
    // The accepted report left 0x01020304 here, which the same report would write again. A
    // different value makes a wrongly taken report visible.
    s->goal.x = 5;
    EXPECT_EQ(ServerTakes(&pilotSlot, report), 0);
    EXPECT_EQ(s->goal.x, 5) << "a dead pilot flies nothing";
}

TEST_F(HlbnPacker, AnOutOfRangeReportIsDroppedAndAShortOneRefused)
{
    std::vector<uint8_t> report(kOwn, kOwn + sizeof kOwn);
    // Bytes 15 to 18 hold vx, low byte first, so this one is its top byte: 00 01 00 7F.
    report[18] = 0x7F; // vx 0x7F000100: far past any speed
    EXPECT_EQ(ServerTakes(&pilotSlot, report), 0);
    EXPECT_EQ(s->goal.x, 0);
    // The speed is still out of range, but now the length is wrong too, and that gives -1 instead
    // of 0: a bad value is dropped quietly, a bad length is an error.
    report.pop_back();
    EXPECT_EQ(ServerTakes(&pilotSlot, report), -1);
}

// The stores record (kind 2) from a client: gun rounds, then one byte per
// hardpoint (rounds in the high nibble, store type in the low one).
TEST_F(HlbnPacker, TheServerTakesStoresOnlyFromThePilotAndOnlyWhatARackHolds)
{
    // Bay and wing stores are both marked as fitted, so a refusal below comes from the record's
    // own values.
    s->flags = HLBN_BAY_FITTED | HLBN_STORES_FITTED;
    auto stores = [&](PlayerSlot* from, std::vector<uint8_t> hardpoints, uint16_t gun = 480) {
        // The gun rounds go first, low byte first: 480 is 0x01E0, sent as E0 01.
        std::vector<uint8_t> b = { (uint8_t)gun, (uint8_t)(gun >> 8) };
        b.insert(b.end(), hardpoints.begin(), hardpoints.end());
        return netstate_Run(hlbn_StatePacker, b.data(), (int32_t)b.size(), &heli, NETSTATE_SERVER_UNPACK,
            HLBN_NET_STORES, from, nullptr);
    };
    // Rockets (4 a pod), air-to-air racks of 2 with one fired, a jettisoned
    // rack (type without rounds), an anti-tank rail.
    const std::vector<uint8_t> fired = { 0, 0, 0, 0, 0, 0, 0x43, 0x43, 0x21, 0x11, 0x01, 0x15, 0, 0 };
    EXPECT_EQ(stores(&otherSlot, fired), 0) << "read whole";
    EXPECT_EQ(s->hardpoints[9], 0) << "another player's word on the pilot's stores changes nothing";

    ASSERT_EQ(stores(&pilotSlot, fired), 0);
    // The bytes are kept as sent, including 0x01, a store type with no rounds left.
    EXPECT_EQ(0, memcmp(s->hardpoints, fired.data(), HLBN_HARDPOINTS));
    EXPECT_EQ(s->gunRounds, 480);

    // Each row spoils one value of the record just accepted, so the refusal has a single cause. In
    // 0x31 the high nibble is 3 rounds and the low one type 1. The last row writes the 0 already
    // at position 0, leaving the gun count as its only fault.
    const struct
    {
        int position;
        uint8_t value;
        uint16_t gun;
        const char* why;
    } refused[] = {
        { 8, 0x31, 480, "three missiles on a rack of two" },
        { 6, 0x53, 480, "five rockets in a pod of four" },
        { 11, 0x25, 480, "two missiles on an anti-tank rail" },
        { 12, 0x12, 480, "a store type no helicopter carries" },
        { 13, 0x10, 480, "rounds without a store" },
        { 0, 0x00, 1000, "more gun rounds than even the unlimited gun" },
    };
    for (const auto& r : refused) {
        std::vector<uint8_t> bad = fired;
        bad[r.position] = r.value;
        EXPECT_EQ(stores(&pilotSlot, bad, r.gun), 0) << r.why;
        // All 14 bytes are compared, not just the spoiled one, because a record is taken whole or
        // not at all: the good gun count and the other hardpoints must not slip through.
        EXPECT_EQ(0, memcmp(s->hardpoints, fired.data(), HLBN_HARDPOINTS)) << r.why << ": dropped";
        EXPECT_EQ(s->gunRounds, 480) << r.why;
    }
    EXPECT_EQ(stores(&pilotSlot, std::vector<uint8_t>(fired.begin(), fired.end() - 1)), -1) << "a short record";
}

TEST_F(HlbnPacker, AClientsReportCarriesItsDamageOnce)
{
    // Packing a client's report changes the state: it hands the damage over and sets it to 0. The
    // server subtracts what each report carries, so damage left here would be taken off again with
    // the next one.
    s->pendingDamage = 6;
    uint8_t out[64];
    int32_t used = 0;
    ASSERT_EQ(netstate_Run(hlbn_StatePacker, out, sizeof out, &heli, NETSTATE_CLIENT_PACK, HLBN_NET_OWN,
                  nullptr, &used),
        0);
    ASSERT_EQ(used, HLBN_NET_OWN_BYTES);
    // The low byte of the 16-bit damage, which is enough for a value of 6.
    EXPECT_EQ(out[HLBN_NET_OWN_BYTES - 2], 6);
    EXPECT_EQ(s->pendingDamage, 0) << "reported, then cleared";
    ASSERT_EQ(netstate_Run(hlbn_StatePacker, out, sizeof out, &heli, NETSTATE_SERVER_PACK, HLBN_NET_FULL,
                  nullptr, &used),
        0);
    EXPECT_EQ(used, HLBN_NET_FULL_BYTES) << "the server's own state has no damage field";
}

} // namespace
