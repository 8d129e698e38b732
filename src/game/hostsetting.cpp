#include "game/hostsetting.h"

#include <cstdio>
#include <cstdlib>

#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mp/clientmsg.h"
#include "mp/hostgame.h"
#include "mp/server.h"
#include "mp/serverlog.h"
#include "mp/spawn.h"

namespace {

const char* const kTypes[10] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB", "FM" };

void Refuse(const char* name, const char* text)
{
    fprintf(stderr, "kvq: %s=\"%s\" is not a usable value; no game is hosted\n", name, text);
    sys_ErrLogF("%s=\"%s\" is not a usable value; no game is hosted", name, text);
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

int game_ChooseHostFromSetting()
{
    const char* mission = getenv(HOST_SETTING);
    if (!mission || !mission[0]) return 0;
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
    const int32_t players = Number("KVQ_MAXPLAYERS", 1, 50, g.maxplayers, &ok);
    const int32_t kills = Number("KVQ_MAXKILLS", 0, 65000, g.max_kills, &ok);
    const int32_t port = Number("KVQ_PORT", 1, 65535, g.mp_ServerGamePort, &ok);
    const int32_t robots = Number("KVQ_ROBOTS", 0, 50, 0, &ok);
    if (!ok) return 0;
    if (gameType < 0 || gameType > 9) gameType = 0;
    g.mp_gametype = gameType;
    g.maxplayers = players < 1 ? 1 : players > 50 ? 50 : players;
    g.max_kills = kills;
    g.mp_ServerGamePort = port;
    g.dedicated = 1;
    // A game over our own UDP layer: the online service is not ours.
    if (g.mp_service != 2 && g.mp_service != 4) g.mp_service = 2;
    // A network game hosted here; the front end takes the host's own
    // player away (the dedicated setting) before the game starts.
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = 0;
    MissionEndCode = 0;
    ServerGameType = gameType;
    HostGame.gameType = gameType;
    HostGame.maxPlayers = g.maxplayers + 1;
    HostGame.killLimit = kills;
    HostGame.timeLimit = g.time_limit;
    str_Copy(HostGame.serverName, sizeof HostGame.serverName, g.game_name[0] ? g.game_name : "Untitled");
    str_Copy(MissionFileName, sizeof MissionFileName, mission);
    MissionFromDisk = file_ExistsOnDisk(mission) ? 1 : 0;
    ServerRobotsWanted = robots;
    const char* log = getenv("KVQ_SERVER_LOG");
    if (serverlog_Open(log && log[0] ? log : SERVERLOG_DEFAULT_NAME) != 0)
        fprintf(stderr, "kvq: cannot write the server log %s\n", serverlog_Path());
    serverlog_Line("host %s type %s players %d kills %d port %d robots %d", mission, kTypes[gameType],
        (int)g.maxplayers, (int)kills, (int)(port ? port : 17479), (int)robots);
    return 1;
}
