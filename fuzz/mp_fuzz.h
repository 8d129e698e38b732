// Set-up shared by the message fuzz targets: handler tables whose handlers
// read their payloads the way game handlers do (texts, counts, compact
// values, object-state bodies), the object pools with one class that has a
// state handler, and a client and a server with one remote player each.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/bytes.h"
#include "mp/client.h"
#include "mp/loop.h"
#include "mp/msgpack.h"
#include "mp/msgstate.h"
#include "mp/msgtable.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

enum {
    FUZZ_MSG_CHAT = 1, // u8 channel, text
    FUZZ_MSG_POSITION = 2, // u16 object, three compact values
    FUZZ_MSG_LIST = 3, // u8 count (at most 51) of {u16 slot, u16 score}
    FUZZ_MSG_STATE = 4, // object-state body
    FUZZ_MSG_LINKED = 5, // device state body
    FUZZ_MSG_OWN = 6, // a player's report on its own object
    FUZZ_MSG_IGNORED = 7,
    FUZZ_NET_PLAYER = 5,
};

inline uint32_t fuzz_Sink;

inline void fuzz_Chat(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    char text[128];
    fuzz_Sink += br_U8(&r);
    if (msg_ReadText(&r, text, sizeof text) == 0)
        fuzz_Sink += (uint32_t)strlen(text);
}

inline void fuzz_Position(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    Dcb* object = dcb_ByNetIndex(br_U16(&r));
    int32_t x = msg_UnpackCompactInt(br_U16(&r));
    int32_t y = msg_UnpackCompactInt(br_U16(&r));
    int32_t z = msg_UnpackCompactInt(br_U16(&r));
    if (!r.bad && object)
        fuzz_Sink += (uint32_t)(x ^ y ^ z) + (uint32_t)object->type_index;
}

inline void fuzz_List(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    int32_t count = msg_ReadCount(&r, 1, PLAYER_SLOTS, 4);
    for (int32_t i = 0; i < count; i++) {
        uint16_t slot = br_U16(&r);
        uint16_t score = br_U16(&r);
        if (slot < PLAYER_SLOTS)
            fuzz_Sink += PlayerSlots[slot].inUse + score;
    }
}

inline void fuzz_State(void*, const uint8_t* p, int32_t n) { msg_UnpackObjectState(p, n); }
inline void fuzz_Linked(void*, const uint8_t* p, int32_t n) { msg_UnpackLinkedObjectState(p, n); }
inline void fuzz_Own(void* user, const uint8_t* p, int32_t n) { msg_UnpackOwnObjectState((PlayerSlot*)user, p, n); }

#define FUZZ_ROW(id, fn) { id, &MsgTableContext, fn, 0 }
inline const MessageHandlerEntry fuzz_ClientTable[] = {
    FUZZ_ROW(FUZZ_MSG_CHAT, fuzz_Chat), FUZZ_ROW(FUZZ_MSG_POSITION, fuzz_Position), FUZZ_ROW(FUZZ_MSG_LIST, fuzz_List),
    FUZZ_ROW(FUZZ_MSG_STATE, fuzz_State), FUZZ_ROW(FUZZ_MSG_LINKED, fuzz_Linked),
    FUZZ_ROW(FUZZ_MSG_IGNORED, msg_EmptyHandler), { 0, nullptr, nullptr, 0 },
};
inline const MessageHandlerEntry fuzz_ServerTable[] = {
    FUZZ_ROW(FUZZ_MSG_CHAT, fuzz_Chat), FUZZ_ROW(FUZZ_MSG_POSITION, fuzz_Position), FUZZ_ROW(FUZZ_MSG_OWN, fuzz_Own),
    FUZZ_ROW(FUZZ_MSG_IGNORED, msg_EmptyHandler), { 0, nullptr, nullptr, 0 },
};
#undef FUZZ_ROW

// The class's state: up to 4 bytes into the object's spare bytes.
inline int32_t fuzz_ClassState(NetStateCursor* c)
{
    int32_t n = (int32_t)(c->end - c->cursor);
    if (n > 4)
        n = 4;
    if (c->mode == NETSTATE_CLIENT_UNPACK || c->mode == NETSTATE_SERVER_UNPACK)
        memcpy(c->object->work_storage, c->cursor, (size_t)n);
    else
        memcpy(c->cursor, c->object->work_storage, (size_t)n);
    c->cursor += n;
    return 0;
}

inline ItemDef fuzz_Defs[2];

// The world and the links every input starts from: the client of a remote
// game, a server with its own slot and one remote player.
inline void fuzz_ResetGame()
{
    if (!OItems)
        dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    fuzz_Defs[1].id = 6006;
    fuzz_Defs[1].netstate_handler = fuzz_ClassState;
    ItemDefs = fuzz_Defs;
    ItemDefCount = 2;
    OItems[3].type_index = 1;
    MItems[0].type_index = 1;
    round_ClearAll();
    {
        Orient at = {};
        RoundLaunch l = {};
        l.launchPoint = &at;
        l.weapon = round_NoSpread();
        const uint16_t saved = round_ForcedId;
        round_ForcedId = 0x0102;
        const int32_t slot = round_Create(&l);
        round_ForcedId = saved;
        if (slot != ROUND_NONE) {
            Dcb* r = &round_GetPool()[slot];
            round_Shooter(r) = &MItems[0];
            r->def = &fuzz_Defs[1];
        }
    }
    NetGame = 1;
    LocalServer = 0;
    ServerHasPlayer = 0;
    LoopOwnPlayerId = 1;
    LoopLossPercent = {};
    client_StartLink(fuzz_ClientTable, 1);
    server_StartLink(fuzz_ServerTable);
    server_OpenSlot(0, LoopOwnPlayerId, 1);
    PlayerSlot* remote = server_OpenSlot(1, FUZZ_NET_PLAYER, 3);
    remote->object = &OItems[3];
}
