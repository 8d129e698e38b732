// Set-up shared by the action-message fuzz targets: a network game with the
// server here, a small ammunition table, a remote player in the game whose
// body is person 3 with its fire-rate counter running, a second player whose
// body is person 4, and the checks every run ends with.
#pragma once
#include <cstdlib>
#include <cstring>

#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mp/server.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"

inline AmmoDef fuzz_Ammo[2];
inline PlayerSlot* fuzz_Player;
inline PlayerSlot* fuzz_Other;

// Two ammunition definitions whose rounds live 20 frames, an empty ring.
inline void fuzz_UseAmmo()
{
    memset(fuzz_Ammo, 0, sizeof fuzz_Ammo);
    for (AmmoDef& d : fuzz_Ammo)
        d.max_age = 20;
    AmmoDefs = fuzz_Ammo;
    AmmoDefCount = 2;
}

// Messages of that id waiting on the slot's channel.
inline int32_t fuzz_QueuedCount(const PlayerSlot* s, uint8_t id)
{
    int32_t n = 0;
    for (QueuedMessage* m = s->channel.pending.first; m; m = m->next)
        n += m->id == id;
    return n;
}

// control bit 0: a dedicated server (else a listen server with its player);
// bit 1: the fire-rate counter stopped; bits 2-7: the server frame in steps
// of 100.
inline void fuzz_StartActionWorld(uint8_t control)
{
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    MItemCount = 0;
    fuzz_UseAmmo();
    round_ClearAll();
    cfgfile_SetDefaults();
    GameSettings.maxplayers = 4;
    GameSettings.dedicated = control & 1;
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = (control & 1) ? 0 : 1;
    ServerState.connectionType = 2;
    server_Init();
    server_SetGameState(3);
    JoinRecord j = {};
    j.netId = 5;
    j.name = "fuzz";
    fuzz_Player = server_PlayerAdd(&j);
    j.netId = 6;
    j.name = "other";
    PlayerSlot* other = fuzz_Other = server_PlayerAdd(&j);
    for (int32_t i = 0; i < 2; i++) {
        PlayerSlot* s = i ? other : fuzz_Player;
        if (!s) continue;
        Dcb* body = &OItems[3 + i];
        body->type_index = 1;
        body->hit_points = 100;
        body->team = 1;
        body->first_door = -1;
        s->object = body;
        server_SetSlotState(s, SLOT_IN_GAME);
    }
    if (fuzz_Player) {
        fuzz_Player->syncActive = (control & 2) ? 0 : 1;
        fuzz_Player->syncStartFrame = 0;
        fuzz_Player->syncStopFrame = (control & 2) ? 1 : 0;
        fuzz_Player->syncValues[0] = 65536;
        fuzz_Player->fireNextAllowed = 65536;
    }
    ServerState.frame = (uint32_t)(control >> 2) * 100u;
}

// Every round in the ring was made from a definition of the table.
inline void fuzz_CheckRounds()
{
    for (int32_t i = 0; i < ROUND_TABLE; i++) {
        Dcb* r = &round_GetPool()[i];
        if (!round_IsLive(r)) continue;
        if (round_AmmoIndex(r) < 0 || round_AmmoIndex(r) >= AmmoDefCount) abort();
    }
}

// Live rounds in the ring.
inline int32_t fuzz_LiveRounds()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        n += round_IsLive(&round_GetPool()[i]) ? 1 : 0;
    return n;
}

// The rest of the input (at most one payload's worth) as one reliable
// message of that id in a packet of sequence 1. The packet's length, or -1.
inline int32_t fuzz_OnePacket(uint8_t id, ByteReader* r, uint8_t* packet)
{
    size_t left = br_Left(r);
    int32_t len = (int32_t)(left > (size_t)MSG_PAYLOAD_MAX ? (size_t)MSG_PAYLOAD_MAX : left);
    le_PutU32(packet, 1);
    le_PutU32(packet + 4, 0);
    int32_t n = msg_PackMessage(packet + (int32_t)PACKET_HEADER, (int32_t)PACKET_MAX - (int32_t)PACKET_HEADER,
        MSGD_RELIABLE | MSGD_RESEND, id, r->cur, len);
    return n < 0 ? -1 : (int32_t)PACKET_HEADER + n;
}

inline void fuzz_EndActionWorld()
{
    server_Shutdown();
    server_SetGameState(0);
    AmmoDefs = nullptr;
    AmmoDefCount = 0;
    NetGame = LocalServer = ServerHasPlayer = 0;
}
