// Single keys that answer the quit prompt, the emote list, the
// end-of-mission pages, the respawn choice and the help and briefing pages.
#include "input_fixture.h"
#include "hud/keyhelp.h"
#include "hud/ovrpages.h"
#include "hud/statsfile.h"
#include "mission/save.h"
#include "core/str.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/saverq.h"
#include "platform/win32/win32.h"

namespace {

class KeyPromptTest : public PlayerInputTest
{
protected:
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        filestest_Setup();
        str_Copy(MissionFileName, sizeof MissionFileName, "starter.bms");
        SaveLoadPending = 0;
    }
    void TearDown() override
    {
        SaveLoadPending = 0;
        MissionEndCode = 0;
        PlayerInputTest::TearDown();
    }
    static const PlayerCommand& Cell(int i) { return CmdMainQueue.cells[i]; }
};

TEST_F(KeyPromptTest, QuitPromptLetters)
{
    OverlayState.quitPrompt = 1;
    EXPECT_EQ(keyprompt_HandleKey('Y'), 1);
    // The exit is queued (so a recording keeps it) and runs in this pass.
    ASSERT_EQ(CmdMainQueue.count, 1);
    EXPECT_EQ(Cell(0).id, 3u);
    EXPECT_EQ(keyprompt_HandleKey('R'), 1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(1).id, 13u);
    EXPECT_EQ(keyprompt_HandleKey('Q'), 0);
    EXPECT_EQ(keyprompt_HandleKey('N'), 1);
    EXPECT_EQ(OverlayState.quitPrompt, 0);
}

// "1" .. "9" and the key after them load slot 1 .. 10 of the running
// mission, from the quit prompt and from the end-of-mission page: the
// mission ends (code 4) with the load pending. A slot without a file, or a
// network game, loads nothing; the key is taken either way.
TEST_F(KeyPromptTest, SlotKeysLoadTheSlotsSave)
{
    ASSERT_TRUE(test_WriteFile("0starter5.bmx", "save"));
    ASSERT_TRUE(test_WriteFile("0starter10.bmx", "save"));
    const struct
    {
        int quitPrompt, missionOver, netGame;
        int32_t key;
        int loads;
    } cases[] = {
        { 1, 0, 0, '5', 1 }, { 1, 0, 0, 58, 1 }, { 1, 0, 0, '4', 0 }, { 1, 0, 1, '5', 0 },
        { 0, 1, 0, '5', 1 }, { 0, 1, 0, 58, 1 }, { 0, 1, 0, '9', 0 },
    };
    for (const auto& c : cases) {
        OverlayState.quitPrompt = c.quitPrompt;
        MissionOver = c.missionOver;
        NetGame = c.netGame;
        MissionEndCode = 0;
        SaveLoadPending = 0;
        EXPECT_EQ(keyprompt_HandleKey(c.key), 1) << c.key;
        EXPECT_EQ(MissionEndCode, c.loads ? 4 : 0) << "key " << c.key << " prompt " << c.quitPrompt;
        EXPECT_EQ(SaveLoadPending, c.loads) << "key " << c.key << " prompt " << c.quitPrompt;
    }
    MissionOver = 0;
    NetGame = 0;
}

TEST_F(KeyPromptTest, EmoteListSendsTheNumberAndCloses)
{
    OverlayState.emoteList = 1;
    EXPECT_EQ(keyprompt_HandleKey('3'), 1);
    ASSERT_EQ(client_SentCount(), 1);
    const ClientSentMessage* m = client_SentMessage(0);
    EXPECT_EQ(m->id, 19);
    EXPECT_EQ(m->delivery, 0);
    ASSERT_EQ(m->length, 2);
    EXPECT_EQ(m->data[0], 3);
    EXPECT_EQ(m->data[1], 0);
    EXPECT_EQ(OverlayState.emoteList, 0);
}

TEST_F(KeyPromptTest, DeadInANetworkGameALetterPicksAnOwnSpawnPoint)
{
    NetGame = 1;
    LocalServer = 0;
    LocalPlayer.bodyAlive = 0;
    ClientSpawnPointCount = 3;
    ClientSpawnPointOwnSide[0] = 1;
    ClientSpawnPointOwnSide[1] = 1;
    EXPECT_EQ(keyprompt_HandleKey('B'), 1);
    EXPECT_EQ(keyprompt_HandleKey('C'), 0); // the other side's point
    EXPECT_EQ(keyprompt_HandleKey('Z'), 0); // past the points
    EXPECT_EQ(keyprompt_HandleKey(VK_SPACE), 1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 13u);
    EXPECT_EQ(Cell(0).arg1, 2);
    EXPECT_EQ(Cell(1).arg1, 0);
    LocalPlayer.bodyAlive = 1;
    EXPECT_EQ(keyprompt_HandleKey('B'), 0);
}

TEST_F(KeyPromptTest, EndOfMissionPages)
{
    MissionOver = 1;
    // Return leaves the ended mission through the exit command, so that a
    // recording keeps it.
    EXPECT_EQ(keyprompt_HandleKey(VK_RETURN), 1);
    ASSERT_EQ(CmdMainQueue.count, 1);
    EXPECT_EQ(Cell(0).id, 3u);
    EXPECT_EQ(MissionEndCode, 0) << "not before the command runs";
    EXPECT_EQ(keyprompt_HandleKey(VK_ESCAPE), 0) << "left to its command, the quit prompt";
    EXPECT_EQ(keyprompt_HandleKey('Q'), 0);
    // With the prompt open its yes leaves, ended mission or not.
    OverlayState.quitPrompt = 1;
    EXPECT_EQ(keyprompt_HandleKey('Y'), 1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(1).id, 3u);
    OverlayState.quitPrompt = 0;

    NetGame = 1;
    ServerGameType = 1;
    // A team game of up to 32 players: pages 0 to 3, opening on page 2.
    ovr_ChooseScoreLayout();
    EXPECT_EQ(keyprompt_HandleKey(34), 1);
    EXPECT_EQ(keyprompt_HandleKey(34), 1);
    EXPECT_EQ(OverlayState.statsPage, 0); // wraps
    EXPECT_EQ(keyprompt_HandleKey(33), 1);
    EXPECT_EQ(OverlayState.statsPage, 3); // wraps
    int32_t writes = ovr_StatsFileWrites();
    EXPECT_EQ(keyprompt_HandleKey('S'), 0); // acts, then goes on to the pages
    EXPECT_EQ(ovr_StatsFileWrites(), writes + 1);
    EXPECT_EQ(keyprompt_HandleKey('A'), 0);
    EXPECT_EQ(OverlayState.advancedStats, 1);
}

TEST_F(KeyPromptTest, HelpAndBriefingPages)
{
    EXPECT_EQ(keyprompt_HandleKey(34), 0);
    OverlayState.briefing = 2;
    OvrPages.pageStarts[1] = 20; // the first page ran out of room
    EXPECT_EQ(keyprompt_HandleKey(34), 1);
    EXPECT_EQ(OverlayState.briefingPage, 1);
    // Two help pages: two categories of bound commands.
    memset(CommandTable, 0, sizeof CommandTable);
    CommandTable[1] = { 1, 0, CMDCAT_MOVEMENT, 1001, 'W', 0, 0, 0, 0, 0, "!Forward", "forward" };
    CommandTable[2] = { 2, 0, CMDCAT_WEAPONS, 2001, 'R', 0, 0, 0, 0, 0, "!Reload", "reload" };
    keyhelp_Setup();
    OverlayState.helpScreen = 1;
    EXPECT_EQ(keyprompt_HandleKey(34), 1);
    EXPECT_EQ(KeyHelpState.currentPage, 1);
    EXPECT_EQ(keyprompt_HandleKey(33), 1);
    EXPECT_EQ(keyprompt_HandleKey(33), 1);
    EXPECT_EQ(KeyHelpState.currentPage, 1) << "back from page 0 wraps to the last";
    EXPECT_EQ(OverlayState.briefingPage, 1);
    EXPECT_EQ(keyprompt_HandleKey('X'), 0);
}

} // namespace
