// The client's action messages: the fired-round report on a network client
// and where the server runs, the reload notice and the block toggle.
#include "mp/csaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/netgame.h"
#include "core/rand.h"
#include "frontend/cfgfile.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"

namespace {

// Takes the place of the game's ammo table during each test. With two entries, id 1 is the last
// valid one, so ids 5 and 7 in the tests fall outside.
AmmoDef s_ammo[2];

// Walks the whole pending list and lets each match overwrite the one before, so the newest message
// with this id wins. The string is built with an explicit length, which keeps zero bytes in the
// payload.
std::string LastQueued(uint8_t id)
{
    std::string out = "(none)";
    for (QueuedMessage* m = Client.channel.pending.first; m; m = m->next)
        if (m->id == id) out = std::string((const char*)m->payload, m->length);
    return out;
}

// Counts messages of every id, so a test can show that a call sent nothing at all.
int32_t Queued()
{
    return Client.channel.pending.count;
}

class ClientActionTest : public ::testing::Test
{
protected:
    AmmoDef* savedAmmo = nullptr;
    int32_t savedCount = 0;
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_StartSession(1000, 1, 0, 0);
        // The table pointer and count are globals. They are saved before being replaced so that
        // TearDown can put them back.
        savedAmmo = AmmoDefs;
        savedCount = AmmoDefCount;
        memset(s_ammo, 0, sizeof s_ammo);
        for (AmmoDef& d : s_ammo)
            d.max_age = 50;
        AmmoDefs = s_ammo;
        AmmoDefCount = 2;
        round_ClearAll();
        roundrep_Clear();
        client_Init();
        // Set after client_Init so that the report has a known value to carry.
        Client.syncCounter = 0x20005;
        OItems[2].type_index = 1;
        OItems[2].place.x = 10 << 16;
        OItems[2].place.y = 20 << 16;
        OItems[2].place.yaw = 0x40000000;
    }
    void TearDown() override
    {
        client_Shutdown();
        server_Shutdown();
        AmmoDefs = savedAmmo;
        AmmoDefCount = savedCount;
        worldtest_EndSession();
        worldtest_EndWorld();
    }
};

TEST_F(ClientActionTest, ANetworkClientMakesTheRoundAndReportsIt)
{
    // The low byte of this state, 0xCD, is what the report must carry as shotValue.
    RandomStateC = 0x1234ABCD;
    // A copy, so the offsets below move the launch point and leave the shooter where it stands.
    Orient launch = OItems[2].place;
    launch.x += 0x8000; // half a unit ahead
    launch.z += 1 << 16;
    launch.yaw += 0x10000; // a little to the left
    client_ReportRoundFired(&launch, &OItems[2], nullptr, ROUNDREP_AMMO, 1, 3, nullptr);
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    std::string p = LastQueued(CS_ROUND_FIRED);
    ASSERT_EQ(p.size(), (size_t)ROUND_REPORT_BYTES);
    RoundReportMsg m;
    ASSERT_EQ(wire_ReadRoundReport((const uint8_t*)p.data(), (int32_t)p.size(), &m), 0);
    EXPECT_EQ(m.syncCounter, 0x20005u);
    EXPECT_EQ(m.shooter, 2);
    EXPECT_EQ(m.fireFlags, 1);
    EXPECT_EQ(m.id, 1);
    Dcb* made = worldtest_LastRound();
    ASSERT_NE(made, nullptr);
    // The report names the round the client has just made for itself.
    EXPECT_EQ(m.roundId, round_Id(made));
    EXPECT_EQ(m.x, (10 << 16) + 0x8000);
    // The launch yaw is 0x40000000 + 0x10000 = 0x40010000, and the message carries its upper 16
    // bits, 0x4001.
    EXPECT_EQ(m.yaw, 0x4000u + 1u);
    EXPECT_EQ(m.target, -1);
    EXPECT_EQ(m.shotValue, 0xCD);
    EXPECT_EQ(m.byteB, 3);
    // The position differences keep only their low 16 bits, so half a unit, 0x8000, reads back as
    // -32768.
    EXPECT_EQ(m.diff[0], (int16_t)0x8000);
    EXPECT_EQ(m.diff[2], 0); // one whole unit: its low 16 bits are 0
    // The yaw difference keeps its upper half instead: 0x10000 becomes 1.
    EXPECT_EQ(m.diff[3], 1);
    // Neither flag, or an id outside the table, sends nothing.
    int32_t before = Queued();
    client_ReportRoundFired(&launch, &OItems[2], nullptr, 0, 1, 0, nullptr);
    client_ReportRoundFired(&launch, &OItems[2], nullptr, ROUNDREP_AMMO, 5, 0, nullptr);
    client_ReportRoundFired(&launch, &OItems[2], nullptr, ROUNDREP_WEAPON, 50, 0, nullptr);
    EXPECT_EQ(Queued(), before);
    // All four calls are recorded, including the three that queued nothing.
    EXPECT_EQ(roundrep_Count(), 4);
    EXPECT_EQ(roundrep_At(0)->value, 1);
}

TEST_F(ClientActionTest, WhereTheServerRunsTheReportGoesToItsValidation)
{
    worldtest_SetRole(0, 1, 1); // single player
    GameSettings.maxplayers = 1;
    server_Init();
    Orient launch = OItems[2].place;
    client_ReportRoundFired(&launch, &OItems[2], nullptr, ROUNDREP_AMMO, 1, 0, nullptr);
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    EXPECT_EQ(LastQueued(CS_ROUND_FIRED), "(none)");
    // Id 7 is outside the two-entry table, so no round is made and the live count stays at 1.
    client_ReportRoundFired(&launch, &OItems[2], nullptr, ROUNDREP_AMMO, 7, 0, nullptr);
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    // A mine or a shell fires without a shooter: one round, made once.
    wpn_LaunchAmmo(&launch, nullptr, 1);
    EXPECT_EQ(worldtest_LiveRounds(), 2);
}

TEST_F(ClientActionTest, ANetworkClientMakesAShooterlessRoundWithoutReportingIt)
{
    Orient launch = {};
    wpn_LaunchAmmo(&launch, nullptr, 1);
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    EXPECT_EQ(LastQueued(CS_ROUND_FIRED), "(none)");
}

TEST_F(ClientActionTest, TheReloadNoticeGoesOnlyForARealSlot)
{
    struct Case
    {
        int32_t pool, slot;
        const char* sent;
    };
    // The pool goes as two bytes, low byte first, then the slot as one byte. Slot 255 is accepted
    // although 180 is not, and a pool must lie in 0..DCB_OITEMS-1.
    const Case cases[] = { { 2, 5, "\x02\x00\x05" }, { 2, 255, "\x02\x00\xFF" }, { 2, 180, nullptr },
        { 2, -1, nullptr }, { -1, 5, nullptr }, { DCB_OITEMS, 5, nullptr } };
    for (const Case& k : cases) {
        // Empties the queue, so a message from an earlier case cannot pass for this one's.
        client_Init();
        client_SendReloadNotice(k.pool, k.slot);
        EXPECT_EQ(LastQueued(CS_RELOAD), k.sent ? std::string(k.sent, 3) : std::string("(none)"))
            << k.pool << " " << k.slot;
    }
}

TEST_F(ClientActionTest, TheBlockToggleKeepsItsByteAndTellsTheServer)
{
    client_TogglePlayerBlock(3, 2);
    EXPECT_EQ(Client.blockBytes[3], 2);
    EXPECT_EQ(LastQueued(CS_PLAYER_BLOCK), std::string("\x03\x02", 2));
    client_Init();
    // A value of 4, player 64 and player 0 are each refused, and none of them queues a message.
    client_TogglePlayerBlock(3, 4);
    client_TogglePlayerBlock(64, 1);
    client_TogglePlayerBlock(0, 1);
    EXPECT_EQ(Queued(), 0);
}

} // namespace
