// A player's death: the kill text, the respawn wait, the revive window,
// drowning, fire missions and kill credit.
#include "mp/deaths.h"

#include "core/bytes.h"
#include "mp/cltext.h"
#include "mp/serveraction.h"
#include "mp/spawn.h"
#include "rulesfixture.h"
#include "terrain/env.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

class DeathsTest : public GameTest
{
protected:
    EventMessage LastEvent(int32_t slot)
    {
        auto e = Queued(slot, SC_EVENT_MESSAGE);
        EventMessage m = {};
        m.kind = 255;
        if (!e.empty()) {
            EXPECT_EQ(cltext_ReadEventMessage(
                          (const uint8_t*)e.back().payload.data(), (int32_t)e.back().payload.size(), &m),
                0);
        }
        return m;
    }
};

TEST_F(DeathsTest, KillTextsByWhoKilledWhom)
{
    ServerGameType = GT_TDM;
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    PlayerSlot* c = Join("cid", 3, 1);
    struct Case
    {
        const char* name;
        PlayerSlot* killer; // null: no attacker
        PlayerSlot* victim;
        int32_t low, high; // the event is one of low..high
        int32_t first, second;
    };
    const Case cases[] = {
        { "enemy", a, b, 4, 6, 1, 2 },
        { "team mate", a, c, 7, 9, 1, 3 },
        { "suicide", b, b, 1, 3, 2, -1 },
        { "no attacker", nullptr, a, 22, 22, 1, -1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rulestest::ClearQueues();
        Dcb* v = k.victim->object;
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        v->hit_points = 0;
        v->damage_source = k.killer ? k.killer->object : nullptr;
        server_PlayerDied(v);
        EventMessage m = LastEvent(a->playerNumber);
        EXPECT_GE(m.kind, k.low);
        EXPECT_LE(m.kind, k.high);
        EXPECT_EQ(m.sender == 255 ? -1 : m.sender, k.first);
        EXPECT_EQ(m.target == 255 ? -1 : m.target, k.second);
        // Both players hear the same line.
        EventMessage other = LastEvent(b->playerNumber);
        EXPECT_EQ(other.kind, m.kind);
        EXPECT_EQ(Queued(k.victim->playerNumber, SC_DEATH_EXTRA).size(), 1u);
        // The same death told twice is told once.
        server_PlayerDied(v);
        EXPECT_EQ(Queued(a->playerNumber, SC_EVENT_MESSAGE).size(), 1u);
        v->hit_points = 100;
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        server_WatchPlayerDeaths();
    }
    EXPECT_EQ(ScoreTeamStats[0].enemyKills, 1);
}

TEST_F(DeathsTest, RespawnWaitAndReviveWindow)
{
    GameSettings.timeout = 10;
    struct Case
    {
        const char* name;
        int32_t gameType;
        uint32_t aliveFrames;
        bool suicide;
        int32_t timeout;
        int32_t wait, window;
    };
    const Case cases[] = {
        { "killed 600 frames after spawning", GT_TDM, 600, false, 10, 3, REVIVE_WINDOW },
        { "killed later", GT_TDM, 700, false, 10, 10, REVIVE_WINDOW },
        { "a timeout below 3", GT_TDM, 700, false, 1, 3, REVIVE_WINDOW },
        { "a suicide opens no window", GT_TDM, 700, true, 10, 10, 0 },
        { "no revives in deathmatch", GT_DM, 700, false, 10, 10, 0 },
        { "nor in king of the hill", GT_KOTH, 700, false, 10, 10, 0 },
        { "revives in flag ball", GT_FB, 700, false, 10, 10, REVIVE_WINDOW },
    };
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerGameType = c.gameType;
        GameSettings.timeout = c.timeout;
        Dcb* v = b->object;
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        v->hit_points = 100;
        server_WatchPlayerDeaths();
        ServerState.frame = 5000;
        b->syncStartFrame = 5000 - c.aliveFrames;
        b->reviveWindow = 0;
        v->hit_points = 0;
        v->damage_source = c.suicide ? v : a->object;
        server_PlayerDied(v);
        EXPECT_EQ(b->respawnWait, c.wait);
        EXPECT_EQ(b->reviveWindow, c.window);
    }
}

TEST_F(DeathsTest, DeathTextsOffStillSendTheDeath)
{
    GameSettings.deathmes = 0;
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    b->object->hit_points = 0;
    b->object->damage_source = a->object;
    server_WatchPlayerDeaths();
    EXPECT_TRUE(b->object->flags & DCB_NOT_ALIVE);
    EXPECT_TRUE(Queued(a->playerNumber, SC_EVENT_MESSAGE).empty());
    EXPECT_EQ(Queued(a->playerNumber, SC_OBJECT_DEATH).size(), 1u);
    EXPECT_EQ(Queued(b->playerNumber, SC_DEATH_EXTRA).size(), 1u);
}

TEST_F(DeathsTest, APlayerUnderWaterDrownsAfter2880Frames)
{
    EnvSettings.waterHeight = 10 << 16;
    PlayerSlot* a = Join("ann", 1, 1);
    for (int32_t i = 0; i < DROWN_FRAMES; i++)
        server_DrowningCheck();
    EXPECT_GT(a->object->hit_points, 0);
    server_DrowningCheck();
    EXPECT_TRUE(a->object->flags & DCB_NOT_ALIVE);
    EXPECT_EQ(LastEvent(a->playerNumber).kind, 26);
    EnvSettings.waterHeight = 0;
}

TEST_F(DeathsTest, AFireMissionLands1280FramesAfterTheRequest)
{
    ServerFireMissions[0] = { FIRE_MISSION_FRAMES, 1, 0, 0 };
    ServerMapMark = { 100 << 16, 0, MAP_MARK_FRAMES };
    for (int32_t i = 0; i < FIRE_MISSION_FRAMES - 1; i++)
        server_FireMissions();
    EXPECT_EQ(svclog_CountPrefix("server_FireMissions lands"), 0);
    server_FireMissions();
    // The aim point walked 64 units toward the mark.
    EXPECT_EQ(svclog_CountPrefix("server_FireMissions lands 64 0"), 1);
}

TEST_F(DeathsTest, AKillIsCreditedWithTheVictimsScore)
{
    ServerGameType = GT_DM;
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    server_CreditKill(a->object, b->object, 1.0f);
    EXPECT_EQ(rules_SlotStats(a)->itemPoints, 10);
}

} // namespace
