// The dedicated server's status screen: the player grid (columns of 17 by
// player number, team colours, classes, idle seconds, pings, the numbers
// view), the header, the team panel, the game clock and the bottom lines, as
// composed; then drawn on the recording device at most every 250 ms, and
// nothing drawn without a usable device.
#include "mp/serverstatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "platform/platform.h"
#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "hud/hud.h"
#include "mp/clientmsg.h"
#include "mp/hostgame.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/win32/win32.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "support/worldfixture.h"

namespace {

class ServerStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memset(&GameSettings, 0, sizeof GameSettings);
        cfgfile_SetDefaults();
        worldtest_SetRole(1, 1, 0);
        ServerGameType = GT_TDM;
        GameSettings.maxplayers = 39;
        GameSettings.dedicated = 1;
        server_Init();
        ASSERT_NE(ServerPlayerTable, nullptr);
        ASSERT_EQ(ServerPlayerTable->count, 40);
        memset(&HostGame, 0, sizeof HostGame);
        HostGame.maxPlayers = 40;
        str_Copy(HostGame.serverName, sizeof HostGame.serverName, "Range");
        str_Copy(HostGame.missionName, sizeof HostGame.missionName, "Outpost");
        memset(&RulesState, 0, sizeof RulesState);
    }
    void TearDown() override
    {
        plat_UseTestClock(0);
        server_Shutdown();
        worldtest_SetRole(0, 0, 0);
        ServerGameType = 2;
    }
    static PlayerSlot* Join(const char* name, int32_t robot, int32_t classId, uint8_t team)
    {
        JoinRecord r = {};
        r.robot = robot;
        r.netId = 100;
        r.classId = classId;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (s) s->team = team;
        return s;
    }
    // The composed line with that text, or null.
    static const StatusLine* Find(const StatusScreen& s, const std::string& text)
    {
        for (int32_t i = 0; i < s.count; i++)
            if (text == s.lines[i].text) return &s.lines[i];
        return nullptr;
    }
    static const StatusLine* Starting(const StatusScreen& s, const std::string& prefix)
    {
        for (int32_t i = 0; i < s.count; i++)
            if (std::string(s.lines[i].text).rfind(prefix, 0) == 0) return &s.lines[i];
        return nullptr;
    }
    static std::string Dump(const StatusScreen& s)
    {
        std::string out;
        for (int32_t i = 0; i < s.count; i++)
            out += std::string(s.lines[i].text) + "\n";
        return out;
    }
    StatusScreen screen {};
};

TEST_F(ServerStatusTest, ThePlayerGridRunsInColumnsOf17ByPlayerNumber)
{
    PlayerSlot* a = Join("alpha", 0, 6, 2);
    PlayerSlot* r = Join("Robot", 1, 5, 1);
    ASSERT_TRUE(a && r);
    ASSERT_EQ(a->playerNumber, 1);
    ASSERT_EQ(r->playerNumber, 2);
    a->idleSeconds = 5;
    a->ping = 120;
    r->idleSeconds = 9; // a robot shows neither idle seconds nor a ping
    r->ping = 40;
    PlayerSlot* z = nullptr;
    for (int i = 3; i <= 17; i++)
        z = Join(("p" + std::to_string(i)).c_str(), 0, 7, 0);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->playerNumber, 17);
    z->idleSeconds = 1; // one second idle is not shown
    server_BuildStatus(nullptr, &screen);

    // Number n sits in column n / 17, row n % 17.
    const StatusLine* l = Find(screen, "#01 Medic:alpha (5) [120ms]");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x, 10);
    EXPECT_EQ(l->y, 76);
    EXPECT_EQ(l->colour, 0xFFFF0000u); // team 2
    l = Starting(screen, "#02 Cqb:"); // a robot's own name
    ASSERT_NE(l, nullptr) << Dump(screen);
    EXPECT_EQ(std::string(l->text).find_first_of("(["), std::string::npos) << l->text;
    EXPECT_EQ(l->y, 104);
    EXPECT_EQ(l->colour, 0xFF00AFFFu); // team 1
    l = Find(screen, "#17 Sniper:p17");
    ASSERT_NE(l, nullptr) << Dump(screen);
    EXPECT_EQ(l->x, 250);
    EXPECT_EQ(l->y, 48);
    EXPECT_EQ(l->colour, 0xFF00FF00u); // team 0
    // Free slots up to the last number, in the third column from 34 on.
    l = Find(screen, "#34 ---");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x, 490);
    EXPECT_EQ(l->y, 48);
    EXPECT_NE(Find(screen, "#39 ---"), nullptr);
    EXPECT_EQ(Starting(screen, "#40"), nullptr);
    EXPECT_EQ(Starting(screen, "#00"), nullptr); // the server's own slot

    // Numbers at or above the maximum players show nothing.
    HostGame.maxPlayers = 10;
    server_BuildStatus(nullptr, &screen);
    EXPECT_NE(Starting(screen, "#09"), nullptr);
    EXPECT_EQ(Starting(screen, "#10"), nullptr);

    // The numbers view: last second's bytes sent and received.
    a->channel.traffic.bytesSentSnapshot = 1234;
    a->channel.traffic.bytesReceivedSnapshot = 56;
    EXPECT_EQ(server_ToggleStatusColumns(), 1);
    server_BuildStatus(nullptr, &screen);
    EXPECT_NE(Find(screen, "#01  1234  56 (5) [120ms]"), nullptr);
    EXPECT_NE(Find(screen, "#02     0   0 (9)"), nullptr) << Dump(screen);
    EXPECT_EQ(server_ToggleStatusColumns(), 0);
}

TEST_F(ServerStatusTest, HeaderTeamPanelClockAndBottomLines)
{
    RulesState.gamesPlayed = 5;
    RulesState.wins[1] = 3;
    RulesState.wins[2] = 1;
    PlayerSlot* a = Join("alpha", 0, 5, 1);
    Join("Robot", 1, 5, 2);
    ASSERT_TRUE(a);
    rules_TeamStats(1)->experiencePoints = 7;
    rules_TeamStats(2)->experiencePoints = 4;
    ServerState.preGameCountdown = 75;
    const int32_t clock = 223200 + 2 * 3720 + 3 * 62;
    const ServerLoopFigures f = { 61, 1500, clock, 900 };
    server_BuildStatus(&f, &screen);

    struct Want
    {
        const char* text;
        int x, y;
        uint8_t align;
    } wants[] = {
        { "Server Range [TDM]", 512, 10, STATUS_CENTRE },
        { "Map Outpost", 512, 30, STATUS_CENTRE },
        { "Games won", 800, 100, STATUS_LEFT },
        { "   3 Team 1", 800, 130, STATUS_LEFT },
        { "   1 Team 2", 800, 160, STATUS_LEFT },
        { "   1 Draws", 800, 190, STATUS_LEFT },
        { "This game", 800, 230, STATUS_LEFT },
        // Each team's value under its own name.
        { "   7 Team 1", 800, 260, STATUS_LEFT },
        { "   4 Team 2", 800, 290, STATUS_LEFT },
        { "1:02:03", 1000, 10, STATUS_RIGHT },
        { "FPS 63+", 16, 704, STATUS_LEFT },
        { "Load 100%", 200, 704, STATUS_LEFT },
        { "Start in 1:15 ", 320, 704, STATUS_LEFT },
        { "Connected 1", 512, 704, STATUS_LEFT },
        { "Players 2", 700, 704, STATUS_LEFT },
        { "Updates 900", 16, 736, STATUS_LEFT },
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        const StatusLine* l = Find(screen, w.text);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->x, w.x);
        EXPECT_EQ(l->y, w.y);
        EXPECT_EQ(l->align, w.align);
    }

    // No clock without a time limit; a slow second shows its share.
    const ServerLoopFigures g = { 30, 420, -1, 0 };
    server_BuildStatus(&g, &screen);
    EXPECT_EQ(Find(screen, "1:02:03"), nullptr);
    EXPECT_NE(Find(screen, "FPS 30"), nullptr);
    EXPECT_NE(Find(screen, "Load 42%"), nullptr);

    // A game without teams has no team panel; the header names its type.
    ServerGameType = GT_DM;
    server_BuildStatus(&g, &screen);
    EXPECT_EQ(Find(screen, "Games won"), nullptr);
    EXPECT_NE(Find(screen, "Server Range [DM]"), nullptr);
}

TEST_F(ServerStatusTest, TheDotSwingsBackAndForth)
{
    std::vector<int> xs;
    for (int i = 0; i < 34; i++) {
        server_BuildStatus(nullptr, &screen);
        const StatusLine* l = Find(screen, ".");
        ASSERT_NE(l, nullptr);
        xs.push_back(l->x);
    }
    // Wherever it starts, it stays within 700..780 and turns back.
    int turns = 0;
    for (size_t i = 1; i < xs.size(); i++) {
        EXPECT_TRUE(xs[i] >= 700 && xs[i] <= 780) << xs[i];
        if (i >= 2 && (xs[i] - xs[i - 1]) * (xs[i - 1] - xs[i - 2]) <= 0) turns++;
    }
    EXPECT_GE(turns, 1);
}

TEST_F(ServerStatusTest, TheScorePageListsEveryNumberWithItsPoints)
{
    PlayerSlot* a = Join("alpha", 0, 5, 1);
    ASSERT_TRUE(a);
    rules_SlotStats(a)->experiencePoints = 12;
    EXPECT_EQ(server_ToggleScorePage(), 1);
    server_BuildStatus(nullptr, &screen);
    EXPECT_EQ(server_ToggleScorePage(), 0);
    const StatusLine* l = Find(screen, " 1  12 alpha");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x, 130);
    EXPECT_EQ(l->y, 210);
    EXPECT_EQ(l->colour, 0xFF00AFFFu);
    // Every other number up to 63 shows a free place.
    int free = 0;
    for (int32_t i = 0; i < screen.count; i++)
        if (std::string(screen.lines[i].text) == "--") free++;
    EXPECT_EQ(free, 64 - 2); // the server's own slot and alpha are in use
}

TEST_F(ServerStatusTest, DrawnOnTheDeviceAtMostEvery250MsAndNotWithoutOne)
{
    // No device: nothing drawn, nothing fails.
    EXPECT_EQ(server_DrawStatus(nullptr), 0);
    // The device draws on a display.
    ServerHasDisplay = [] { return 1; };

    HWND window = nullptr;
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    ASSERT_EQ(capture_OpenDevice(&window, &profile, 1024, 768), 0);
    ghw_EndScene();
    Screen = Screen2D { 1024, 768, 0, 0, 1023, 767 };
    HudFonts[0] = HudFont { gfont_Create(), 1.0f, 1.0f };
    const std::vector<uint8_t> b = FntFixture().Bytes();
    ASSERT_EQ(gfont_LoadFnt(HudFonts[0].font, b.data(), b.size()), 0);
    Join("alpha", 0, 5, 1);
    // The test clock: a loaded machine must not stretch "at once" past 250 ms.
    plat_UseTestClock(1);
    plat_SetTestClock(100000);

    const size_t mark = capture_Mark();
    const uint32_t calls = ServerStatusCalls;
    int drawn = 0;
    for (int i = 0; i < 50 && !drawn; i++) {
        drawn = server_DrawStatus(nullptr);
        if (!drawn) Sleep(10);
    }
    ASSERT_EQ(drawn, 1);
    int texts = 0;
    for (const CapturedDraw& d : capture_Since(mark))
        if (d.type == D3DPT_TRIANGLELIST && !d.vertices.empty()) texts++;
    EXPECT_EQ(texts, ServerStatusScreen.count);
    EXPECT_NE(Find(ServerStatusScreen, "#01 Cqb:alpha"), nullptr);
    // At once again, and 249 ms on: too soon; 250 ms on: drawn again.
    EXPECT_EQ(server_DrawStatus(nullptr), 0);
    plat_AdvanceTestClock(249);
    EXPECT_EQ(server_DrawStatus(nullptr), 0);
    plat_AdvanceTestClock(1);
    EXPECT_EQ(server_DrawStatus(nullptr), 1);
    EXPECT_GE(ServerStatusCalls - calls, 4u);
    // Without a display nothing is drawn, however long the wait.
    ServerHasDisplay = [] { return 0; };
    const size_t before = capture_Mark();
    const uint32_t presents = d3dtest_PresentCount(Ghw.m_pDevice);
    for (int i = 0; i < 3; i++) {
        plat_AdvanceTestClock(1000);
        EXPECT_EQ(server_DrawStatus(nullptr), 0);
    }
    EXPECT_TRUE(capture_Since(before).empty());
    EXPECT_EQ(d3dtest_PresentCount(Ghw.m_pDevice), presents);
    ServerHasDisplay = plat_HasDisplay;
    HudFonts[0] = HudFont {};
    gfont_DestroyAll();
    gfxtest_End();
}

} // namespace
