// The network game's pages in the running game, started from WinMain on the
// OpenGL device at 1024 x 768 and hosted on this machine with the host
// playing and three robots: the score panel stands at the right edge, K
// opens the player list, G the match information (PgDn its next page), and
// when the game ends (as its time limit ends it, through the server's game
// over) the end-game page comes up once the statistics are down and six
// seconds have passed, and the statistics file is written with every
// player's line. The drawn regions are compared with
// the reference pictures in tests/game/data/refshots/.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "hud/statsfile.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/gamelimits.h"
#include "mp/gostats.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/spawn.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "world/dcb.h"

namespace {

const int PLAT_SC_K = PLAT_SC_A + ('K' - 'A');
const int PLAT_SC_G = PLAT_SC_A + ('G' - 'A');
const int PLAT_SC_PAGEDOWN = 78;
const int32_t kGameOver = 400; // the score list goes out every 311 frames
const int32_t kEndPage = kGameOver + 400; // 6.4 s of 16 ms updates later

struct Shot
{
    int32_t read;
    RefShot ref;
    int32_t green; // the overlay's pure green pixels in the region
};

struct MpResult
{
    int32_t gameFrames, menuFrames;
    int32_t netGame, gameType;
    int32_t listMode;
    Shot panel, list, listClosed, match, end;
    int32_t matchPage;
    int32_t players; // score rows at game over
    char names[SCORE_ROWS][CLIENT_NAME];
    int32_t statsReady, statsPlayers;
    int32_t fileWrites;
    char file[STATSFILE_NAME];
};
MpResult g_mp;

const RefShotRect kPanel { 840, 370, 1023, 470 };
const RefShotRect kList { 100, 68, 924, 700 };
const RefShotRect kEnd { 8, 8, 1015, 760 };
const RefShotRect kMatch { 170, 76, 854, 740 };

void Look(Shot* s, RefShotRect r, const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == 1024 && h == 768 && px.size() == (size_t)w * h;
    if (!s->read) return;
    for (int32_t y = r.y0; y <= r.y1; y++)
        for (int32_t x = r.x0; x <= r.x1; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            // The overlay green at half brightness and above.
            s->green += ((p >> 8) & 0xFF) >= 120 && ((p >> 16) & 0xFF) <= 30 && (p & 0xFF) <= 30;
        }
    if (name) s->ref = refshot_Check(px, w, h, r, name);
}

int32_t g_gameType; // 0 deathmatch, 1 team deathmatch

void Host(const char* step)
{
    gamerun_HostStep(step);
    if (strcmp(step, "main: main loop") == 0) {
        // The game type the host's screen would have set.
        ServerRobotsWanted = 3;
        GameSettings.mp_gametype = g_gameType;
        NetGameType = g_gameType;
        ServerGameType = g_gameType;
    }
}

void MpFrame()
{
    if (!gamerun_InMission(g_mp.gameFrames, &g_mp.menuFrames)) return;
    const int32_t f = ++g_mp.gameFrames;
    if (f == 1) {
        g_mp.netGame = NetGame;
        g_mp.gameType = ServerGameType;
    }
    // The robots fight the host: his body is kept standing so that his
    // pages stay up (the player's pages show only while he lives).
    if (LocalPlayer.body && f < kGameOver) LocalPlayer.body->hit_points = 30000;
    if (f == 340) Look(&g_mp.panel, kPanel, "mp_scorepanel");
    if (f == 350) gamerun_Key(PLAT_SC_K, 1);
    if (f == 351) gamerun_Key(PLAT_SC_K, 0);
    if (f == 360) {
        g_mp.listMode = OverlayState.playerListMode;
        Look(&g_mp.list, kList, "mp_playerlist");
    }
    // K twice more: nothing, then the panel again.
    if (f == 370 || f == 380) gamerun_Key(PLAT_SC_K, 1);
    if (f == 371 || f == 381) gamerun_Key(PLAT_SC_K, 0);
    if (f == 375) Look(&g_mp.listClosed, kList, nullptr);
    // G: the match information, its second page with PgDn.
    if (f == 385) gamerun_Key(PLAT_SC_G, 1);
    if (f == 386) gamerun_Key(PLAT_SC_G, 0);
    if (f == 388) gamerun_Key(PLAT_SC_PAGEDOWN, 1);
    if (f == 389) gamerun_Key(PLAT_SC_PAGEDOWN, 0);
    if (f == 392) {
        g_mp.matchPage = OverlayState.briefingPage;
        Look(&g_mp.match, kMatch, "mp_matchinfo");
    }
    if (f == 394) gamerun_Key(PLAT_SC_G, 1);
    if (f == 395) gamerun_Key(PLAT_SC_G, 0);
    if (f == kGameOver) {
        g_mp.players = ClientScores.count;
        for (int32_t i = 0; i < ClientScores.count && i < SCORE_ROWS; i++)
            str_Copy(g_mp.names[i], CLIENT_NAME, ClientScores.rows[i].name);
        server_GameOver(0);
    }
    if (f == kEndPage) {
        g_mp.statsReady = ClientEndGame.ready;
        g_mp.statsPlayers = ClientEndGame.playerCount;
        g_mp.fileWrites = ovr_StatsFileWrites();
        str_Copy(g_mp.file, sizeof g_mp.file, ovr_LastStatsFile());
        Look(&g_mp.end, kEnd, "mp_endgame");
    }
    gamerun_QuitMission(f, kEndPage + 5);
    gamerun_QuitMission(f, 6000);
}

// A team game: its end-game page opens on the two team tables with their
// totals; PgDn turns to the list of every player, A shows every statistic
// and S saves a further statistics file.
struct TeamResult
{
    int32_t gameFrames, menuFrames;
    int32_t gameType;
    int32_t statsReady, statsPlayers, pageAtEnd, pageAfterPgDn;
    int32_t advanced, writes;
    char lastFile[STATSFILE_NAME];
    Shot end;
};
TeamResult g_team;
const int PLAT_SC_S = PLAT_SC_A + ('S' - 'A');

void TeamFrame()
{
    if (!gamerun_InMission(g_team.gameFrames, &g_team.menuFrames)) return;
    const int32_t f = ++g_team.gameFrames;
    if (f == 1) g_team.gameType = ServerGameType;
    if (LocalPlayer.body && f < kGameOver) LocalPlayer.body->hit_points = 30000;
    if (f == kGameOver) server_GameOver(0);
    if (f == kEndPage) {
        g_team.statsReady = ClientEndGame.ready;
        g_team.statsPlayers = ClientEndGame.playerCount;
        g_team.pageAtEnd = OverlayState.statsPage;
        Shot& s = g_team.end;
        Look(&s, kEnd, "mp_teamendgame");
    }
    if (f == kEndPage + 2) gamerun_Key(PLAT_SC_PAGEDOWN, 1);
    if (f == kEndPage + 3) gamerun_Key(PLAT_SC_PAGEDOWN, 0);
    if (f == kEndPage + 6) g_team.pageAfterPgDn = OverlayState.statsPage;
    // A: every statistic; S: a further statistics file.
    if (f == kEndPage + 8) gamerun_Key(PLAT_SC_A, 1);
    if (f == kEndPage + 9) gamerun_Key(PLAT_SC_A, 0);
    if (f == kEndPage + 10) gamerun_Key(PLAT_SC_S, 1);
    if (f == kEndPage + 11) gamerun_Key(PLAT_SC_S, 0);
    if (f == kEndPage + 14) {
        g_team.advanced = OverlayState.advancedStats;
        g_team.writes = ovr_StatsFileWrites();
        str_Copy(g_team.lastFile, sizeof g_team.lastFile, ovr_LastStatsFile());
    }
    gamerun_QuitMission(f, kEndPage + 16);
    gamerun_QuitMission(f, 6000);
}

class MpPagesRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
    // The game hosted with that game type, on the OpenGL device.
    template <class T>
    static bool Hosted(int32_t type, void (*frame)(), const T& seen, T* out, const char* file)
    {
        gamerun_UseOpenGl(6);
        g_gameType = type;
        gamerun_StepHook = Host;
        return gamerun_Run({ "kvq", "/w" }, frame, seen, out, file);
    }
};

TEST_F(MpPagesRun, ScorePanelPlayerListEndGamePageAndTheStatisticsFile)
{
    MpResult r = {};
    ASSERT_TRUE(Hosted(0, MpFrame, g_mp, &r, "mppages.run"));
    ASSERT_GT(r.gameFrames, kEndPage) << "the mission did not run";
    ASSERT_EQ(r.netGame, 1) << "the mission was not hosted";
    EXPECT_EQ(r.gameType, 0);
    ASSERT_EQ(r.panel.read, 1);
    ASSERT_EQ(r.panel.ref.found, 1);
    EXPECT_LE(r.panel.ref.differing, r.panel.ref.pixels / 50);

    EXPECT_EQ(r.listMode, 1) << "K did not open the player list";
    EXPECT_GT(r.list.green, 500) << "no list text";
    EXPECT_LT(r.listClosed.green, r.list.green / 4) << "K again did not close it";
    ASSERT_EQ(r.list.ref.found, 1);
    EXPECT_LE(r.list.ref.differing, r.list.ref.pixels / 50);

    EXPECT_EQ(r.matchPage, 1) << "PgDn did not turn the match information's page";
    ASSERT_EQ(r.match.ref.found, 1);
    EXPECT_LE(r.match.ref.differing, r.match.ref.pixels / 50);

    // The host and three robots.
    ASSERT_EQ(r.players, 4);
    EXPECT_EQ(r.statsReady, 1) << "the statistics did not come down";
    EXPECT_EQ(r.statsPlayers, 4);
    ASSERT_EQ(r.end.ref.found, 1);
    EXPECT_LE(r.end.ref.differing, r.end.ref.pixels / 50);

    EXPECT_EQ(r.fileWrites, 1);
    EXPECT_STREQ(r.file, "Stats000.txt");
    static StatsFileInfo info;
    char error[160];
    ASSERT_EQ(statsfile_ReadFile("Stats000.txt", &info, error, sizeof error), 0) << error;
    ASSERT_EQ(info.sectionCount, 1) << "a deathmatch has one table";
    ASSERT_EQ(info.sections[0].rowCount, 4);
    for (int32_t i = 0; i < r.players; i++) {
        bool found = false;
        for (int32_t k = 0; k < info.sections[0].rowCount; k++)
            found = found || strcmp(info.sections[0].cells[k][0], r.names[i]) == 0;
        EXPECT_TRUE(found) << r.names[i] << " has no line";
    }
}

TEST_F(MpPagesRun, ATeamGamesEndGamePageShowsBothTeamsThenEveryPlayer)
{
    TeamResult r = {};
    ASSERT_TRUE(Hosted(1, TeamFrame, g_team, &r, "teampages.run"));
    ASSERT_GT(r.gameFrames, kEndPage) << "the mission did not run";
    EXPECT_EQ(r.gameType, 1);
    EXPECT_EQ(r.statsReady, 1);
    EXPECT_EQ(r.statsPlayers, 4);
    EXPECT_EQ(r.pageAtEnd, 2) << "a team game opens on the team tables";
    EXPECT_EQ(r.pageAfterPgDn, 3);
    EXPECT_EQ(r.advanced, 1) << "A did not switch to every statistic";
    EXPECT_EQ(r.writes, 2) << "the game's own file and the one S asked for";
    EXPECT_STREQ(r.lastFile, "Stats001.txt");
    static StatsFileInfo info;
    char error[160];
    ASSERT_EQ(statsfile_ReadFile("Stats001.txt", &info, error, sizeof error), 0) << error;
    EXPECT_EQ(info.sectionCount, 3);
    EXPECT_EQ(info.sections[0].rowCount, 4);
    ASSERT_EQ(r.end.read, 1);
    ASSERT_EQ(r.end.ref.found, 1);
    EXPECT_LE(r.end.ref.differing, r.end.ref.pixels / 50);
}

} // namespace
