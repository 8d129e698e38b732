// The helicopter's locked target: its network record (kind 1), the target
// handler its missiles ask, and the missile warning. A world with the
// game's item definitions (devfixture.h); values by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mp/server.h"
#include "soldiers/player.h"
#include "support/devfixture.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/netstate.h"

namespace {

// Item numbers handed to devtest_Put: one for the helicopter, and one that the pilot and the
// target figure share.
enum : int32_t
{
    HALBERON = 2070,
    RIFLEMAN = 1001,
};

// SetUp seats the pilot in the helicopter and leaves the figure outside it. The tests then change
// the shared HeloState and check what the network record, the aim query and the warning make of
// it.
class HlbnTarget : public ::testing::Test
{
protected:
    Dcb *heli = nullptr, *pilot = nullptr, *figure = nullptr;
    HeloState* s = nullptr;
    // Two senders for server unpacking: one whose object is the pilot, and one whose object is the
    // figure, who does not fly this helicopter.
    PlayerSlot pilotSlot {}, otherSlot {};

    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        // HeloStates is global, so a lock from an earlier test would survive; it is cleared before
        // hlbn_State looks up this helicopter's entry.
        memset(HeloStates, 0, sizeof HeloStates);
        heli = devtest_Put(MItems, 3, &MItemCount, HALBERON);
        pilot = devtest_Put(OItems, 1, &OItemCount, RIFLEMAN);
        figure = devtest_Put(OItems, 5, &OItemCount, RIFLEMAN);
        figure->place = Orient { U(100), U(20), U(2), 0, 0, 0 };
        figure->hit_points = 100;
        pilot->hit_points = 100;
        s = hlbn_State(heli);
        ASSERT_NE(s, nullptr);
        // The seat is recorded from both ends, helicopter to pilot and pilot to helicopter, so the
        // two must be set together.
        heli->link = pilot;
        pilot->mounted_on = heli;
        pilotSlot.object = pilot;
        otherSlot.object = figure;
    }
    void TearDown() override
    {
        // The local body points into this test's world, so it is dropped before that world ends.
        LocalPlayer.body = nullptr;
        HeloPilotState = HeloPilot {};
        devtest_End();
    }
    // Feeds raw record bytes to the packer. The mode picks the server's or the client's side, and
    // from is the sending player, null for a client's unpacking. 0 means the record was read, even
    // if its content was ignored; -1 means it was cut short.
    int32_t Run(int32_t mode, std::vector<uint8_t> bytes, PlayerSlot* from = nullptr)
    {
        return netstate_Run(hlbn_StatePacker, bytes.data(), (int32_t)bytes.size(), heli, mode,
            HLBN_NET_TARGET, from, nullptr);
    }
};

TEST_F(HlbnTarget, TheTargetRecordIsTheTargetsIndexOrMinusOne)
{
    const int32_t index = dcb_NetIndex(figure);
    ASSERT_GE(index, 0);
    s->target = figure;
    uint8_t out[8];
    int32_t used = 0;
    ASSERT_EQ(netstate_Run(hlbn_StatePacker, out, sizeof out, heli, NETSTATE_SERVER_PACK, HLBN_NET_TARGET,
                  nullptr, &used),
        0);
    ASSERT_EQ(used, 4);
    // Four bytes, low byte first: index 5 would be 05 00 00 00. The upper two are zero because an
    // index here is below 65536.
    const uint8_t want[4] = { (uint8_t)index, (uint8_t)(index >> 8), 0, 0 };
    EXPECT_EQ(memcmp(out, want, 4), 0);
    s->target = nullptr;
    ASSERT_EQ(netstate_Run(hlbn_StatePacker, out, sizeof out, heli, NETSTATE_CLIENT_PACK, HLBN_NET_TARGET,
                  nullptr, &used),
        0);
    EXPECT_EQ(memcmp(out, "\xFF\xFF\xFF\xFF", 4), 0) << "none";

    // A client's copy takes the server's word; -1 drops the lock.
    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { want[0], want[1], 0, 0 }), 0);
    EXPECT_EQ(s->target, figure);
    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { 0xFF, 0xFF, 0xFF, 0xFF }), 0);
    EXPECT_EQ(s->target, nullptr);
}

TEST_F(HlbnTarget, ATargetRecordIsTakenOnlyFromThePilotAndOnlyForAnObject)
{
    const int32_t index = dcb_NetIndex(figure);
    const std::vector<uint8_t> names = { (uint8_t)index, (uint8_t)(index >> 8), 0, 0 };
    // The 0 says that the bytes were consumed, not that the choice was accepted, so the refusal
    // shows in the target alone.
    EXPECT_EQ(Run(NETSTATE_SERVER_UNPACK, names, &otherSlot), 0) << "read whole";
    EXPECT_EQ(s->target, nullptr) << "another player chooses no target for the pilot";
    EXPECT_EQ(Run(NETSTATE_SERVER_UNPACK, names, &pilotSlot), 0);
    EXPECT_EQ(s->target, figure);

    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { 0x00, 0x00, 0x01, 0x00 }), 0) << "index 65536: no object";
    EXPECT_EQ(s->target, figure) << "kept";
    // These bytes make 0x80800000, which is negative but not -1, so it does not count as the order
    // to drop the lock.
    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { 0x00, 0x00, 0x80, 0x80 }), 0) << "a negative index";
    EXPECT_EQ(s->target, figure);
    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { 0x01, 0x00, 0x00 }), -1) << "a cut record";

    // The machine that flies it keeps its own choice.
    LocalPlayer.body = pilot;
    // The same four bytes cleared the target in the first test; with the pilot as local body they
    // are read and ignored.
    EXPECT_EQ(Run(NETSTATE_CLIENT_UNPACK, { 0xFF, 0xFF, 0xFF, 0xFF }), 0);
    EXPECT_EQ(s->target, figure);
}

TEST_F(HlbnTarget, MissilesAskForTheLockedTargetTheDesignatedOneOrThePointAimedAt)
{
    Orient place = {};
    // Starts as the figure, so the null expected below proves that the query overwrites it when
    // there is neither lock nor designation.
    Dcb* target = figure;
    s->aim = FixedVec { U(40), U(-3), U(9) };
    hlbn_AimQuery(heli, 5, &place, &target);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(place.x, U(40));
    EXPECT_EQ(place.z, U(9));

    s->target = figure;
    hlbn_AimQuery(heli, 0, &place, &target);
    EXPECT_EQ(target, figure);
    FixedVec aim;
    dcb_GetAimPoint(&aim, figure);
    EXPECT_EQ(place.x, aim.x);
    EXPECT_EQ(place.y, aim.y);
    EXPECT_EQ(place.z, aim.z);

    // Without a lock the object the pilot's look designates.
    s->target = nullptr;
    s->designated = figure;
    hlbn_AimQuery(heli, 0, &place, &target);
    EXPECT_EQ(target, figure);
    EXPECT_EQ(place.x, aim.x);

    // The designation is still the figure from the step above, so both routes lead to the same
    // dead object and both must be turned down.
    s->target = figure;
    figure->hit_points = 0;
    hlbn_AimQuery(heli, 0, &place, &target);
    EXPECT_EQ(target, nullptr) << "a dead target is no lock, nor a designation";
}

TEST_F(HlbnTarget, AMissileOnThePilotOrHisHelicopterRaisesTheWarning)
{
    LocalPlayer.body = pilot;
    hlbn_MissileWarning(figure);
    EXPECT_EQ(HeloPilotState.warning, 0);
    hlbn_MissileWarning(heli);
    EXPECT_EQ(HeloPilotState.warning, HLBN_WARNING_LEVEL);
    // Cleared by hand, so the level checked next can come only from the call for the pilot's own
    // body.
    HeloPilotState.warning = 0;
    hlbn_MissileWarning(pilot);
    EXPECT_EQ(HeloPilotState.warning, HLBN_WARNING_LEVEL);
    // Each think lowers it by the think's 8 updates.
    hlbn_ThinkWeapons(heli);
    EXPECT_EQ(HeloPilotState.warning, HLBN_WARNING_LEVEL - 8);
}

} // namespace
