// The multiplayer screens: the join screen (connection type, the LAN search
// and its list of games, team, join) and the host screen (game type and its
// missions, the option tabs, weapon availability, maximum players, start).
// The rules of the settings they step are in mpgame.h; joining and hosting
// hand over to "PreMenu" (premenu.h) through the pre-game screen.
#pragma once
#include <cstdint>

enum
{
    MPSCREEN_ROWS = 10, // visible rows of a list
    MPSCREEN_GAMES = 128, // games a search lists
    MPSCREEN_GAME_NAME = 255, // a game's name, 254 characters
    MPSCREEN_TYPE_TEXT = 64,
    MPSCREEN_STATUS = 128,
    MPSCREEN_DOT_PERIOD = 257, // status refreshes between two dots
};

// A game the search found.
struct MpGameEntry
{
    char typeText[MPSCREEN_TYPE_TEXT]; // the list text of its game type
    char name[MPSCREEN_GAME_NAME];
    char display[MPSCREEN_GAME_NAME]; // what its row shows ("" : the name)
    int32_t session; // its index among the matching sessions of the network list
    int32_t gameType;
    uint32_t address; // a game of the online gate's list: its server (host byte order)
    uint16_t port;
    int32_t keyed; // 1: identityKey is the session key the gate's list gave
    uint32_t identityKey;
};

// How a search of the online gate failed.
enum
{
    MPSCREEN_GATE_SILENT = 1, // no answer: the gate cannot be reached
    MPSCREEN_GATE_UNREADABLE = 2, // an answer that holds no list of games
};

// The screens' state (one instance).
struct MpScreenList_t
{
    int32_t count; // games listed
    int32_t firstRow; // first visible game
    int32_t selected; // -1 none
    char rowPrefix[32]; // the visible rows' button names: prefix + 0..9
    char scrollName[32]; // the game list's scroll bar
    int32_t searching;
    int32_t gateSearch; // the search asks the online gate
    int32_t gateFailed; // MPSCREEN_GATE_*: how the last search of the gate failed, 0 not
    int32_t browser; // the online service's pages: 0 not asked, 1 opened in the browser, 2 no browser
    int32_t dotCounter; // status refreshes while searching
    int32_t hostError; // 0 none
    int32_t hostSelected; // the host mission list's selection, -1 none
    char hostRowPrefix[32];
    char hostScrollName[32];
    int32_t weaponFirst; // first visible selectable weapon
    char weaponScrollName[32];
    char weaponPrefix[32]; // weapon rows "t" + prefix + i are their texts
    char statusText[MPSCREEN_STATUS]; // TXTMP_SearchStat
    char hostStatusText[MPSCREEN_STATUS]; // TXTMP_HostStat
    char playerName[32]; // TXTMP_PlayerName
    char scoreText[16], timeText[16], killsText[16], livesText[16], timeoutText[16], playersText[16];
    char scoreCaption[64]; // TXTHOPT_VARIABLE
    char recommendText[96];
    MpGameEntry games[MPSCREEN_GAMES];
};
extern MpScreenList_t MpScreenList;

// The address a LAN search asks: the local network's broadcast address
// ("255.255.255.255") unless a test points it at one machine.
extern const char* MpScreenLanAddress;

// Rebuilds the game list from the network's session list: the sessions of
// the current connection type, at most MPSCREEN_GAMES, in list order; a
// selection past the new count is dropped. The count.
int32_t mpscreen_RefreshGames();
// Asks the server at host:port for its game, as a join by address does (the
// peer port becomes the game port setting; connection type 2), waiting up to
// 30 seconds: 1 with the session it answered with, else 0 (logged).
struct NetAPISession;
int32_t mpscreen_AskGame(const char* host, uint16_t port, uint16_t localPort, NetAPISession* session);
// The selectable load-out rows (weapons the host can allow or forbid): the
// number of them; row n (0..) of them or -1.
int32_t mpscreen_WeaponCount();
int32_t mpscreen_WeaponRow(int32_t n);

int32_t mpscreen_Back(void* target, int32_t value); // "menus_Backmp"
int32_t mpscreen_JoinGame(void* target, int32_t value); // "mp_joingame"
int32_t mpscreen_SelectTeam(void* target, int32_t value); // "select_team"
int32_t mpscreen_Search(void* target, int32_t value); // "searchgames"
int32_t mpscreen_JoinSelect(void* target, int32_t value); // "joingame_slct"
int32_t mpscreen_SearchPump(void* target, int32_t value); // "pumpmpgamesearch"
int32_t mpscreen_StartHosting(void* target, int32_t value); // "starthosting"
// The running game's settings of a game hosted here, from the host settings
// of "kvq.cfg" (game type, maximum players with the dedicated server's own
// slot, score and time limits, server name, connection type) and the
// mission: networked, the server here, a local player unless dedicated. The
// host screen's Start and the dedicated server's start-up both use it.
void mpscreen_ApplyHostSettings(const char* mission, int32_t fromDisk);
int32_t mpscreen_HostSelectMission(void* target, int32_t value); // "hostgame_SelMisson"
int32_t mpscreen_StartDelay(void* target, int32_t value); // "set_delay"
int32_t mpscreen_Replay(void* target, int32_t value); // "set_replay"
int32_t mpscreen_MaxPlayers(void* target, int32_t value); // "hostgame_inc_players"
int32_t mpscreen_InternetSpeed(void* target, int32_t value); // "hostgame_internet_speed"
int32_t mpscreen_ZqLogin(void* target, int32_t value); // "hostgame_zq_login"
int32_t mpscreen_Skins(void* target, int32_t value); // "hostgame_skins"
int32_t mpscreen_Dedicated(void* target, int32_t value); // "hostsrvplay"
// "mpgame_scroll": the join list's scroll bar, or the host mission list's
// when its target is the host rows' prefix.
int32_t mpscreen_GameScroll(void* target, int32_t value);
int32_t mpscreen_Difficulty(void* target, int32_t value); // "hostgame_diff"
int32_t mpscreen_WeaponAvail(void* target, int32_t value); // "hostgame_weapavail"
int32_t mpscreen_WeaponScroll(void* target, int32_t value); // "hostgame_weap_scroll"
int32_t mpscreen_InitHost(void* target, int32_t value); // "inithostgame"
int32_t mpscreen_Uninit(void* target, int32_t value); // "uninitmp"
int32_t mpscreen_Init(void* target, int32_t value); // "initmp"
// The host option rows ("hostgame_inc_time" ... "hostgame_respawn"): the
// step, then every option text rewritten and the button's check box set.
int32_t mpscreen_HostOption(void* target, int32_t value);
// "connecttype": mp_service stepped by PARAM2 within 1..2 (a running
// search stopped first through the button PARAM1 names).
int32_t mpscreen_ConnectType(void* target, int32_t value);
// "hostslcttype_up" / "hostslcttype_dn": the game type stepped, its score
// windows and its mission list.
int32_t mpscreen_GameType(void* target, int32_t value);
// "hostgame_OptionTab": the tab stepped and its window shown.
int32_t mpscreen_OptionTab(void* target, int32_t value);
