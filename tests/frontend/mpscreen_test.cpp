// The multiplayer screens through their menu rows: a small menu file bound to
// the callback table, its buttons used and refreshed as the menus do, the
// settings and windows they change, the search's network calls and the list
// of games it shows, the join and host hand-offs to the pre-game screen.
#include "frontend/mpscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/hooks.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/bytebuf.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "frontend/mislist.h"
#include "frontend/mpgame.h"
#include "frontend/premenu.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/gamelimits.h"
#include "mp/hostgame.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "net/net.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/loadout.h"

namespace {

std::vector<std::string>* g_opened;
void Opened(const char* name, int32_t)
{
    g_opened->push_back(name ? name : "");
}
void Closed(const char*) { }
void NoSound() { }

struct InitCall
{
    int32_t type;
    std::string address;
    uint16_t localPort;
};
std::vector<InitCall> g_inits;
int g_enums;
int32_t g_initAnswer = 1;

int32_t RecordInit(int32_t type, const char* address, uint16_t localPort, const ClientDirectConnect*)
{
    g_inits.push_back({ type, address ? address : "", localPort });
    return g_initAnswer;
}
int RecordEnum()
{
    g_enums++;
    return 0;
}

// Two games' rows are enough to see the list move under them.
const char* const kMenu
    = "LIST Types { TYPE TEXT; }\n"
      "WND MP_LAN { } WND wTop { } WND MP_HGAME { } WND MP_HTEAM { } WND MP_HWEAP { } WND MP_HVEXA { }\n"
      "WND MP_HGAME_SCORE { } WND MP_HGAME_KOTHTIME { }\n"
      "TEXT TXTMP_SearchStat { WND wTop; } TEXT TXTMP_PlayerName { WND wTop; } TEXT TXTMP_HostStat { WND "
      "wTop; }\n"
      "TEXT tHost_FFKills { WND MP_HGAME; } TEXT tHost_Time { WND MP_HGAME; } TEXT tHost_Score { WND "
      "MP_HGAME; }\n"
      "TEXT tHost_Players { WND wTop; } TEXT TXTHOPT_VARIABLE { WND MP_HGAME; }\n"
      "TEXT tHWeap0 { WND MP_HWEAP; } TEXT tHWeap1 { WND MP_HWEAP; }\n"
      "BUTTON Conn { WND wTop; CALLBACK connecttype; PARAM1 Search; PARAM2 1; }\n"
      "BUTTON Search { WND MP_LAN; CALLBACK searchgames; PARAM1 Search; }\n"
      "BUTTON Join { WND MP_LAN; CALLBACK mp_joingame; PARAM1 Search; PARAM2 PreGame; }\n"
      "BUTTON Team { WND MP_LAN; CALLBACK select_team; PARAM2 1; }\n"
      "BUTTON bG0 { WND MP_LAN; CALLBACK joingame_slct; PARAM1 0; PARAM2 Search; }\n"
      "BUTTON bG1 { WND MP_LAN; CALLBACK joingame_slct; PARAM1 1; PARAM2 Search; }\n"
      "BUTTON bGFar { WND MP_LAN; CALLBACK joingame_slct; PARAM1 57; PARAM2 Search; }\n"
      "BUTTON bGUp { WND MP_LAN; CALLBACK ScrollListUp; }\n"
      "BUTTON bGDn { WND MP_LAN; CALLBACK ScrollListDown; }\n"
      "BUTTON TypeUp { WND wTop; CALLBACK hostslcttype_up; }\n"
      "BUTTON TypeDn { WND wTop; CALLBACK hostslcttype_dn; }\n"
      "BUTTON TabUp { WND wTop; CALLBACK hostgame_OptionTab; PARAM1 1; }\n"
      "BUTTON KillsUp { WND MP_HGAME; CALLBACK hostgame_ff_kills; PARAM1 1; }\n"
      "BUTTON KillsDn { WND MP_HGAME; CALLBACK hostgame_ff_kills; PARAM1 -1; }\n"
      "BUTTON FF { WND MP_HTEAM; CALLBACK hostgame_inc_ff; PARAM1 4; }\n"
      "BUTTON PlayersUp { WND wTop; CALLBACK hostgame_inc_players; PARAM1 1; }\n"
      "BUTTON AllArmory { WND MP_HWEAP; CALLBACK hostgame_weapavail; PARAM1 ALL; PARAM2 ARMORY; }\n"
      "BUTTON Weap0 { WND MP_HWEAP; CALLBACK hostgame_weapavail; PARAM1 0; }\n"
      "BUTTON Weap9 { WND MP_HWEAP; CALLBACK hostgame_weapavail; PARAM1 99; }\n"
      "BUTTON bHost_Mis0 { WND wTop; CALLBACK hostgame_SelMisson; PARAM1 0; }\n"
      "BUTTON Start { WND wTop; CALLBACK starthosting; PARAM1 PreGame; }\n"
      "BUTTON bWUp { WND MP_HWEAP; } BUTTON bWDn { WND MP_HWEAP; }\n"
      "SCREEN MultiPlayer { WND MP_LAN; WND wTop; }\n";

class MpScreens : public ::testing::Test
{
protected:
    std::vector<std::string> opened;
    std::vector<char> buffer;
    CoreHooks_t savedHooks {};
    MenuScrollBar gameBar {}, weaponBar {};
    void SetUp() override
    {
        mem_CreateMain();
        plat_UseTestClock(1);
        g_opened = &opened;
        savedHooks = CoreHooks;
        CoreHooks.menuOpenScreen = Opened;
        CoreHooks.menuCloseScreen = Closed;
        CoreHooks.menuNewScreenSound = NoSound;
        memset(&StateStack, 0, sizeof StateStack);
        cfgfile_SetDefaults();
        menu_Init(800, 600);
        buffer.assign(kMenu, kMenu + strlen(kMenu));
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(MenuCallbackTable);
        g_inits.clear();
        g_enums = 0;
        g_initAnswer = 1;
        PreMenuNet.initNetwork = RecordInit;
        PreMenuNet.enumSessions = RecordEnum;
        net_FreeSessions();
        // The game list's scroll bar as the screen registers it.
        str_Copy(gameBar.name, sizeof gameBar.name, "sGames");
        str_Copy(gameBar.target, sizeof gameBar.target, "bG");
        menucb_Find("mpgame_scroll")->function(&gameBar, -1);
    }
    void TearDown() override
    {
        premenu_ResetCalls();
        net_FreeSessions();
        menu_Shutdown();
        CoreHooks = savedHooks;
        NetGame = 0;
        LocalServer = 0;
        mem_ReleaseAll();
        plat_TestReset();
    }
    static int32_t Use(const char* name)
    {
        MenuButton* b = menu_FindButton(name);
        return b && b->activate ? b->activate(b, b->parameter) : -99;
    }
    static int32_t Refresh(const char* name)
    {
        MenuButton* b = menu_FindButton(name);
        return b && b->activate ? b->activate(b, 0) : -99;
    }
    static MenuButton* B(const char* name) { return menu_FindButton(name); }
    static int32_t Visible(const char* window)
    {
        const MenuWindow* w = menu_FindWindow(window);
        return w ? w->visible : -1;
    }
    static std::string Text(const char* name)
    {
        const MenuText* t = menu_FindText(name);
        return t && t->text ? t->text : "";
    }
    static void Init(const char* row)
    {
        MenuScreenItem item {};
        menucb_Find(row)->function(&item, 0);
    }
    // The status line's texts as the game's string file has them.
    static void LoadStatusStrings()
    {
        const char source[] = "[S]\nMP_STATUS_NOTHING=no games found yet\nMP_STATUS_SEARCHING=Searching\n"
                              "MP_STATUS_PORT=Searching from port %d (%d is in use here)\n"
                              "MP_STATUS_FOUND=Games found: %d\n";
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(text_CompileSource(source, sizeof source - 1, &b, nullptr, 0), 0);
        ASSERT_TRUE(test_WriteFile(
            "mpstr.bin", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        std::string text = "STRING_RESOURCE { FILE mpstr.bin; }\n";
        std::vector<char> buf(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buf.data(), (int32_t)buf.size(), menu_ParseBlock), 1);
    }
    static void AddSession(const char* name, uint32_t type, uint32_t flags)
    {
        const uint32_t user[4] = { type, 0, 0, flags };
        uint8_t instance[16] = {};
        instance[0] = (uint8_t)net_SessionCount();
        instance[1] = 1;
        net_AddSession(name, instance, nullptr, 0, 1, 8, user);
    }
};

// Opening the join screen keeps the connection type to the two it offers:
// a stored 6 becomes the online service (its LAN window hidden), 0 the local
// network; the connection button steps within 1..2 and shows the type.
TEST_F(MpScreens, OpeningTheJoinScreenKeepsTheConnectionTypeToOnlineOrLan)
{
    struct Case
    {
        int32_t stored, opened, lanShown;
    } cases[] = { { 6, 1, 0 }, { 0, 2, 1 }, { 2, 2, 1 }, { -4, 2, 1 } };
    for (const Case& c : cases) {
        GameSettings.mp_service = c.stored;
        Init("initmp");
        EXPECT_EQ(GameSettings.mp_service, c.opened) << c.stored;
        EXPECT_EQ(Visible("MP_LAN"), c.lanShown) << c.stored;
    }
    Use("Conn");
    EXPECT_EQ(GameSettings.mp_service, 1);
    EXPECT_EQ(B("Conn")->index, 1);
    EXPECT_EQ(Visible("MP_LAN"), 0);
    Use("Conn");
    EXPECT_EQ(GameSettings.mp_service, 2);
    EXPECT_EQ(Visible("MP_LAN"), 1);
}

// The LAN search prepares the client towards the broadcast address with the
// game port (17479 when none is set) and starts the session search; a
// second press stops it. When the client's network start took another port
// (a server here holds the game port) the status line says which; a failed
// preparation leaves searching off.
TEST_F(MpScreens, LanSearchUsesTheDefaultGamePortAndTogglesOff)
{
    GameSettings.mp_service = 2;
    GameSettings.mp_gameport = 0;
    Init("initmp");
    Use("Search");
    ASSERT_EQ(g_inits.size(), 1u);
    EXPECT_EQ(g_inits[0].type, 2);
    EXPECT_EQ(g_inits[0].address, "255.255.255.255");
    EXPECT_EQ(g_inits[0].localPort, 17479);
    EXPECT_EQ(g_enums, 1);
    EXPECT_EQ(MpScreenList.searching, 1);
    EXPECT_TRUE(B("Search")->input & MENU_IN_CHECKED);
    // While it runs the join button is disabled.
    Refresh("Join");
    EXPECT_EQ(B("Join")->state, MENU_STATE_DISABLED);
    Use("Search");
    EXPECT_EQ(MpScreenList.searching, 0);
    EXPECT_FALSE(B("Search")->input & MENU_IN_CHECKED);

    // A server on this machine held the port: the search says which it took.
    LoadStatusStrings();
    ClientPortInUse = 17479;
    ClientPortTaken = 40123;
    Use("Search");
    EXPECT_EQ(std::string(MpScreenList.statusText).rfind("Searching from port 40123 (17479 is in use here)", 0), 0u)
        << MpScreenList.statusText;
    ClientPortInUse = ClientPortTaken = 0;
    Use("Search");
    EXPECT_STREQ(MpScreenList.statusText, "no games found yet");

    GameSettings.mp_gameport = 23100;
    g_initAnswer = 0;
    Use("Search");
    ASSERT_EQ(g_inits.size(), 3u);
    EXPECT_EQ(g_inits[2].localPort, 23100);
    EXPECT_EQ(MpScreenList.searching, 0) << "a failed preparation starts no search";
    EXPECT_EQ(g_enums, 2);
}

// The pump lists the sessions of the LAN (and those without a service flag)
// in list order, names copied whole up to 254 characters; a row past the
// list is disabled and selects nothing, as does a row offset beyond the
// screen's ten; the list scrolls under the rows.
TEST_F(MpScreens, SearchListsTheLansGamesAndRowsSelectOnlyListedOnes)
{
    GameSettings.mp_service = 2;
    Init("initmp");
    LoadStatusStrings();
    Use("Search");
    const std::string longName(300, 'x');
    AddSession("Test1", 1, 0x100);
    AddSession("Online", 0, 0x400);
    AddSession(longName.c_str(), 0, 0);
    menucb_Find("pumpmpgamesearch")->function(nullptr, 1);
    ASSERT_EQ(MpScreenList.count, 2);
    EXPECT_STREQ(MpScreenList.games[0].name, "Test1");
    EXPECT_EQ(MpScreenList.games[0].gameType, 1);
    EXPECT_EQ(MpScreenList.games[1].session, 1);
    EXPECT_EQ(std::string(MpScreenList.games[1].name), std::string(254, 'x'));
    EXPECT_STREQ(B("bG0")->label, "Test1");

    Use("bGFar");
    EXPECT_EQ(MpScreenList.selected, -1);
    EXPECT_EQ(MpScreenList.searching, 1) << "only a listed row stops the search";
    Use("bG0");
    EXPECT_EQ(MpScreenList.selected, 0);
    EXPECT_EQ(MpScreenList.searching, 0) << "choosing a game stops the search";
    Refresh("Join");
    EXPECT_NE(B("Join")->state, MENU_STATE_DISABLED);
    // The status line says what the list shows.
    EXPECT_STREQ(MpScreenList.statusText, "Games found: 2");

    // Scrolled down a row: the second game is under the first row, and the
    // second row shows nothing and is disabled.
    menucb_Find("mpgame_scroll")->function(&gameBar, 1);
    EXPECT_EQ(std::string(B("bG0")->label), std::string(254, 'x'));
    EXPECT_STREQ(B("bG1")->label, "");
    EXPECT_EQ(B("bG1")->state, MENU_STATE_DISABLED);
    Use("bG1");
    EXPECT_EQ(MpScreenList.selected, 0);
}

// Join hands the chosen game to "PreMenu": a network game, not the server,
// with a local player, the session's index among the LAN's and its type;
// then the pre-game screen (PARAM2).
TEST_F(MpScreens, JoinHandsTheChosenGameToThePreGameScreen)
{
    GameSettings.mp_service = 2;
    Init("initmp");
    Use("Join");
    EXPECT_TRUE(opened.empty()) << "nothing to join";
    Use("Search");
    AddSession("Online", 0, 0x400);
    AddSession("Test1", 1, 0x100);
    menucb_Find("pumpmpgamesearch")->function(nullptr, 1);
    Use("bG0");
    Use("Join");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "PreGame");
    EXPECT_EQ(NetGame, 1);
    EXPECT_EQ(LocalServer, 0);
    EXPECT_EQ(ServerHasPlayer, 1);
    EXPECT_EQ(ServerState.connectionType, 2);
    EXPECT_EQ(NetGameType, 1);
    EXPECT_EQ(PreGame.sessionIndex, 0);
}

// The host screen's steps through its rows: game types skip 2 and 4 and
// wrap, with the score windows of the type; the option tab skips the team
// tab for deathmatch and the service tab on the LAN; friendly kills past 50
// show "INFINITE"; players past the online limit start again at 1.
TEST_F(MpScreens, HostRowsStepTypesTabsAndOptions)
{
    struct TypeCase
    {
        int32_t from;
        const char* row;
        int32_t to, scoreShown, kothShown;
    } types[] = {
        { 1, "TypeUp", 3, 0, 1 },
        { 5, "TypeDn", 3, 0, 1 },
        { 8, "TypeUp", 0, 1, 0 },
        { 0, "TypeUp", 1, 1, 0 },
        { 3, "TypeUp", 5, 0, 0 },
    };
    for (const TypeCase& c : types) {
        GameSettings.mp_gametype = c.from;
        Use(c.row);
        EXPECT_EQ(GameSettings.mp_gametype, c.to) << c.from << " " << c.row;
        EXPECT_EQ(B(c.row)->index, c.to);
        EXPECT_EQ(Visible("MP_HGAME_SCORE"), c.scoreShown) << c.from;
        EXPECT_EQ(Visible("MP_HGAME_KOTHTIME"), c.kothShown) << c.from;
    }

    struct TabCase
    {
        int32_t from, type, service, to;
        const char* shown;
        int32_t scoreRows; // the score windows go with the game tab
    } tabs[] = {
        { 1, 0, 1, 3, "MP_HWEAP", 0 },
        { 1, 1, 1, 2, "MP_HTEAM", 0 },
        { 3, 1, 2, 1, "MP_HGAME", 1 },
        { 3, 1, 1, 4, "MP_HVEXA", 0 },
    };
    for (const TabCase& c : tabs) {
        MpScreen.tab = c.from;
        GameSettings.mp_gametype = c.type;
        GameSettings.mp_service = c.service;
        Use("TabUp");
        EXPECT_EQ(MpScreen.tab, c.to) << c.from;
        EXPECT_EQ(Visible(c.shown), 1) << c.shown;
        int32_t shown = 0;
        for (const char* w : { "MP_HGAME", "MP_HTEAM", "MP_HWEAP", "MP_HVEXA" })
            shown += Visible(w);
        EXPECT_EQ(shown, 1) << "one tab at a time";
        EXPECT_EQ(Visible("MP_HGAME_SCORE") + Visible("MP_HGAME_KOTHTIME"), c.scoreRows) << c.from;
    }

    Init("inithostgame");
    char infinite[32];
    mislist_MenuText(infinite, sizeof infinite, "INFINITE");
    GameSettings.numallowablefriendlykills = 50;
    Use("KillsUp");
    EXPECT_EQ(GameSettings.numallowablefriendlykills, -1);
    EXPECT_EQ(Text("tHost_FFKills"), infinite);
    Use("KillsDn");
    EXPECT_EQ(Text("tHost_FFKills"), "50");

    // Friendly fire is ticked while its bit is clear (the default 0x3A06
    // has it set).
    GameSettings.mpattrib = 0x3A06;
    Refresh("FF");
    EXPECT_FALSE(B("FF")->input & MENU_IN_CHECKED);
    Use("FF");
    EXPECT_EQ(GameSettings.mpattrib, 0x3806);
    EXPECT_TRUE(B("FF")->input & MENU_IN_CHECKED);

    GameSettings.mp_service = 1;
    GameSettings.maxplayers = 50;
    Use("PlayersUp");
    EXPECT_EQ(GameSettings.maxplayers, 1);
    EXPECT_EQ(Text("tHost_Players"), "1");
}

// Weapon availability: "ALL" with "ARMORY" sets every selectable weapon to
// 2, and a weapon's own button then steps it to 1; a row offset beyond the
// screen writes nothing.
TEST_F(MpScreens, WeaponRowsStepAvailabilityAndStayInsideTheTable)
{
    const int32_t savedCount = LoadoutRowCount;
    LoadoutWeapon saved[4];
    memcpy(saved, LoadoutRows, sizeof saved);
    LoadoutRowCount = 4;
    for (int32_t i = 1; i < 4; i++) {
        str_Copy(LoadoutRows[i].name, sizeof LoadoutRows[i].name, i == 2 ? "knife" : "rifle");
        LoadoutRows[i].loadout_selectable = i != 2;
        LoadoutRows[i].loadout_menu_textid = "";
    }
    str_Copy(weaponBar.name, sizeof weaponBar.name, "sWeap");
    str_Copy(weaponBar.target, sizeof weaponBar.target, "HWeap");
    EXPECT_EQ(menucb_Find("hostgame_weap_scroll")->function(&weaponBar, -1), 2);
    EXPECT_EQ(Text("tHWeap0"), "rifle");
    for (int32_t& v : GameSettings.weapon_avail)
        v = 1;
    Use("AllArmory");
    EXPECT_EQ(GameSettings.weapon_avail[1], 2);
    EXPECT_EQ(GameSettings.weapon_avail[2], 1) << "not selectable";
    EXPECT_EQ(GameSettings.weapon_avail[3], 2);
    Use("Weap0");
    EXPECT_EQ(GameSettings.weapon_avail[1], 1);
    EXPECT_EQ(B("Weap0")->index, 1);
    Use("Weap0");
    EXPECT_EQ(GameSettings.weapon_avail[1], 0);
    int32_t before[CFG_WEAPON_ROWS];
    memcpy(before, GameSettings.weapon_avail, sizeof before);
    Use("Weap9");
    EXPECT_EQ(memcmp(before, GameSettings.weapon_avail, sizeof before), 0);
    EXPECT_EQ(B("Weap9")->state, MENU_STATE_DISABLED);
    memcpy(LoadoutRows, saved, sizeof saved);
    LoadoutRowCount = savedCount;
}

// Start is disabled until a mission is chosen; then it sets up the hosted
// game (this machine the server, the chosen mission, the game type and
// player limit) and opens the pre-game screen.
TEST_F(MpScreens, StartHostsTheChosenMissionThroughThePreGameScreen)
{
    filestest_Setup();
    ASSERT_EQ(test_EnterBuiltDataDir({ "starter.bms" }), "");
    // A team deathmatch mission: the starter mission with its type bit.
    std::string bms = test_ReadFile("starter.bms");
    ASSERT_GT(bms.size(), 140u);
    bms[136 + 3] = (char)((uint8_t)bms[136 + 3] | 0x20);
    ASSERT_TRUE(test_WriteFile("tdm.bms", bms));
    GameSettings.mp_gametype = 1;
    GameSettings.mp_service = 2;
    GameSettings.maxplayers = 12;
    GameSettings.dedicated = 0;
    Init("inithostgame");
    Refresh("Start");
    EXPECT_EQ(B("Start")->state, MENU_STATE_DISABLED);
    Use("Start");
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(MissionList.count, 1);
    EXPECT_STREQ(B("bHost_Mis0")->label, MissionList.entries[0].title);
    Use("bHost_Mis0");
    Refresh("Start");
    EXPECT_NE(B("Start")->state, MENU_STATE_DISABLED);
    Use("Start");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "PreGame");
    EXPECT_EQ(NetGame, 1);
    EXPECT_EQ(LocalServer, 1);
    EXPECT_EQ(ServerHasPlayer, 1);
    EXPECT_EQ(NetGameType, 1);
    EXPECT_EQ(NetPlayerLimit, 12);
    EXPECT_STREQ(MissionFileName, "tdm.bms");
    EXPECT_EQ(MissionFromDisk, 1);
    // The server's own settings, as a dedicated server's start-up sets them.
    EXPECT_EQ(ServerGameType, 1);
    EXPECT_EQ(HostGame.gameType, 1);
    EXPECT_EQ(HostGame.maxPlayers, 12);
    EXPECT_EQ(HostGame.killLimit, GameSettings.max_kills);
    EXPECT_EQ(HostGame.timeLimit, GameSettings.time_limit);
    // The host list is the server's mission cycle, the chosen one current.
    ASSERT_EQ(ServerCycle.count, 1);
    EXPECT_STREQ(ServerCycle.entries[0].name, "tdm.bms");
    EXPECT_EQ(ServerCycle.entries[0].value, 1);
    EXPECT_EQ(ServerCycle.current, 0);
}

} // namespace
