#include "game/hostsetting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/mpscreen.h"
#include "frontend/premenu.h"
#include "mp/srvconsole.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/gamelimits.h"
#include "mp/gatequery.h"
#include "mp/hostgame.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "mp/serverlog.h"
#include "mp/spawn.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "platform/win32/win32.h"

namespace {

const char* const kTypes[10] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB", "FM" };

// Set by the setting being read: what a refused value costs.
const char* s_refusal = "no game is hosted";

void Refuse(const char* name, const char* text)
{
    fprintf(stderr, "kvq: %s=\"%s\" is not a usable value; %s\n", name, text, s_refusal);
    sys_ErrLogF("%s=\"%s\" is not a usable value; %s", name, text, s_refusal);
}

// A whole number lo..hi from the setting; *ok goes false when it is given
// but is not one.
int32_t Number(const char* name, int32_t lo, int32_t hi, int32_t fallback, bool* ok)
{
    const char* text = getenv(name);
    if (!text || !text[0]) return fallback;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi) {
        Refuse(name, text);
        *ok = false;
        return fallback;
    }
    return (int32_t)v;
}

} // namespace

int32_t game_ParseGameType(const char* text)
{
    if (!text || !text[0]) return -1;
    for (int32_t i = 0; i < 10; i++)
        if (str_ICmp(text, kTypes[i]) == 0) return i;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    return end && !*end && v >= 0 && v <= 9 ? (int32_t)v : -1;
}

namespace {

// The missions of KVQ_HOST (names separated by commas) into the server's
// cycle; the number of them, 0 when a name is empty or too long.
int32_t HostCycle(const char* list)
{
    cycle_Create(CYCLE_MAX);
    int32_t n = 0;
    for (const char* p = list;;) {
        const char* comma = strchr(p, ',');
        const size_t len = comma ? (size_t)(comma - p) : strlen(p);
        if (len == 0 || len >= CYCLE_NAME || len >= MISSION_FILE_NAME || n >= CYCLE_MAX) return 0;
        char name[CYCLE_NAME];
        str_Copy(name, len + 1, p);
        cycle_Add(name, file_ExistsOnDisk(name) ? 1 : 0);
        n++;
        if (!comma) break;
        p = comma + 1;
    }
    return n;
}

} // namespace

int game_ChooseHostFromSetting()
{
    const char* mission = getenv(HOST_SETTING);
    if (!mission || !mission[0]) return 0;
    s_refusal = "no game is hosted";
    GameSettings_t& g = GameSettings;
    bool ok = true;
    const char* type = getenv("KVQ_GAMETYPE");
    int32_t gameType = g.mp_gametype;
    if (type && type[0]) {
        gameType = game_ParseGameType(type);
        if (gameType < 0) {
            Refuse("KVQ_GAMETYPE", type);
            return 0;
        }
    }
    const int32_t missions = HostCycle(mission);
    if (missions <= 0) {
        Refuse(HOST_SETTING, mission);
        return 0;
    }
    const int32_t players = Number("KVQ_MAXPLAYERS", 1, 50, g.maxplayers, &ok);
    const int32_t kills = Number("KVQ_MAXKILLS", 0, 65000, g.max_kills, &ok);
    const int32_t port = Number("KVQ_PORT", 1, 65535, g.mp_ServerGamePort, &ok);
    const int32_t robots = Number("KVQ_ROBOTS", 0, 50, 0, &ok);
    // After a game: 1 the same mission again, 2 the next of the list, 0 the
    // server ends.
    const int32_t replay = Number("KVQ_REPLAY", 0, 2, missions > 1 ? 2 : 1, &ok);
    const int32_t games = Number("KVQ_GAMES", 0, 1000000, 0, &ok);
    if (!ok) return 0;
    if (gameType < 0 || gameType > 9) gameType = 0;
    g.mp_gametype = gameType;
    g.maxplayers = players < 1 ? 1 : players > 50 ? 50 : players;
    g.max_kills = kills;
    g.mp_ServerGamePort = port;
    g.dedicated = 1;
    g.replay = replay;
    // A game over our own UDP layer: the online service is not ours.
    if (g.mp_service != 2 && g.mp_service != 4) g.mp_service = 2;
    // A network game hosted here with no player of its own, as the host
    // screen's Start sets one up; the first mission of the list is current.
    const CycleEntry& first = ServerCycle.entries[0];
    mpscreen_ApplyHostSettings(first.name, first.value);
    cycle_Select(first.name);
    ServerRobotsWanted = robots;
    ServerRun.gamesLimit = games;
    ServerRun.gamesStarted = 0;
    ServerRun.endProgram = 1;
    // Players may send the server's commands only with this password (never
    // written to the log); without it they cannot.
    const char* admin = getenv("KVQ_ADMIN_PASSWORD");
    if (admin && srvcon_SetPassword(admin) != 0)
        fprintf(stderr, "kvq: KVQ_ADMIN_PASSWORD is longer than %d characters: players cannot send commands\n",
            SRVCON_PASSWORD - 1);
    const char* log = getenv("KVQ_SERVER_LOG");
    if (serverlog_Open(log && log[0] ? log : SERVERLOG_DEFAULT_NAME) != 0)
        fprintf(stderr, "kvq: cannot write the server log %s\n", serverlog_Path());
    serverlog_Line("host %s type %s players %d kills %d port %d robots %d replay %d games %d", mission,
        kTypes[gameType], (int)g.maxplayers, (int)kills, (int)(port ? port : 17479), (int)robots, (int)replay,
        (int)games);
    // With an online gate set the server asks it where to post its listing;
    // the game goes on without a listing when the gate does not answer.
    char gate[64];
    uint16_t gatePort = 0;
    if (gate_ConfiguredAddress(gate, sizeof gate, &gatePort))
        serverlog_Line("gate %s:%u %s", gate, (unsigned)gatePort, GateQuery() == 0 ? "answered" : "did not answer");
    return 1;
}

int32_t game_ParseJoinAddress(const char* text, char* host, int32_t hostCap, uint16_t* port)
{
    if (!text || !host || hostCap < 1) return -1;
    const char* colon = strrchr(text, ':');
    if (!colon || colon == text || colon - text >= hostCap || colon - text > 63) return -1;
    char* end = nullptr;
    const long v = strtol(colon + 1, &end, 10);
    if (!colon[1] || !end || *end || v < 1 || v > 65535) return -1;
    str_Copy(host, (size_t)(colon - text) + 1, text);
    *port = (uint16_t)v;
    return 0;
}

int game_ChooseJoinFromSetting()
{
    const char* text = getenv(JOIN_SETTING);
    if (!text || !text[0]) return 0;
    s_refusal = "no game is joined";
    char host[64];
    uint16_t port = 0;
    if (game_ParseJoinAddress(text, host, sizeof host, &port) != 0) {
        Refuse(JOIN_SETTING, text);
        return 0;
    }
    bool ok = true;
    const int32_t local = Number("KVQ_CLIENT_PORT", 1, 65535, 0, &ok);
    if (!ok) return 0;
    NetAPISession session;
    if (!mpscreen_AskGame(host, port, (uint16_t)local, &session)) {
        fprintf(stderr, "kvq: no game answered at %s\n", text);
        sys_ErrLogF("%s=\"%s\": no game answered", JOIN_SETTING, text);
        return 0;
    }
    premenu_SetSessionIndex(0);
    NetGame = 1;
    LocalServer = 0;
    ServerHasPlayer = 1;
    MissionEndCode = 0;
    NetGameType = (int32_t)session.user[0];
    return 1;
}
