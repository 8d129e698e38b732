// A hosted network game with one player in it, for the tests of world code
// that tells the clients what happened: what the server queued for him.
#pragma once
#include <cstdint>

#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mp/channel.h"
#include "mp/server.h"

struct ServerTap
{
    PlayerSlot* player;
    int32_t savedNet, savedServer;
};

// Hosts the game (network game, this machine the server) with one player
// in it; player is null when he could not join.
inline ServerTap servertap_Start()
{
    ServerTap t = { nullptr, NetGame, LocalServer };
    NetGame = 1;
    LocalServer = 1;
    cfgfile_SetDefaults();
    GameSettings.maxplayers = 4;
    server_Init();
    server_SetGameState(3);
    JoinRecord r = {};
    r.netId = 100;
    r.name = "tap";
    t.player = server_PlayerAdd(&r);
    if (t.player) server_SetSlotState(t.player, SLOT_IN_GAME);
    return t;
}

// The messages of that id queued for the player.
inline int32_t servertap_Count(const ServerTap& t, uint8_t id)
{
    int32_t n = 0;
    for (const QueuedMessage* m = t.player ? t.player->channel.pending.first : nullptr; m; m = m->next)
        n += m->id == id;
    return n;
}

inline void servertap_Stop(const ServerTap& t)
{
    server_Shutdown();
    server_SetGameState(0);
    NetGame = t.savedNet;
    LocalServer = t.savedServer;
}
