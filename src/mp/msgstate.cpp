/*
 * Moves object state between server and clients by wrapping the bytes of a class handler in a
 * common head. Packing checks the machine's role, finds the handler and lets it write behind the
 * head; unpacking reads the head, matches it to a local object or round and runs the handler on a
 * copy of the rest. Positions depend on shared origins: sending a player's status sets that
 * player's origin, and later packing for the same player uses it. The status must therefore go out
 * before states relative to it.
 */
#include "mp/msgstate.h"

#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "mp/serversend.h"
#include "soldiers/orgpack.h"
#include "soldiers/player.h"
#include "core/errlog.h"
#include "weapons/hlbn.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

// The definition of an object in use, or null.
static const ItemDef* DefOf(const Dcb* object)
{
    // Type index 0 and below count as not in use, and the table may not be loaded yet. A null
    // object is accepted, so callers can pass a lookup result unchecked.
    if (!object || object->type_index <= 0 || !ItemDefs || object->type_index >= ItemDefCount)
        return nullptr;
    return &ItemDefs[object->type_index];
}

// The head is written before the handler runs, so on -1 the buffer may already hold partial data,
// while *outLength is untouched. The handler gets the full value, but the head carries only its
// low byte.
static int32_t Pack(Dcb* object, uint16_t index, uint16_t typeId, ItemNetStateFn handler, uint8_t* out, int32_t room,
    int32_t value, int32_t mode, int32_t* outLength)
{
    if (!handler || !out || room < MSG_STATE_HEAD)
        return -1;
    le_PutU16(out, index);
    le_PutU16(out + 2, typeId);
    out[4] = (uint8_t)value;
    int32_t used = 0;
    if (netstate_Run(handler, out + MSG_STATE_HEAD, room - MSG_STATE_HEAD, object, mode, value, nullptr, &used) != 0)
        return -1;
    if (outLength)
        *outLength = used + MSG_STATE_HEAD;
    return 0;
}

static int32_t PackObject(Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t mode, int32_t* outLength)
{
    const ItemDef* def = DefOf(object);
    int32_t index = dcb_NetIndex(object);
    // The sign is tested before the cast to 16 bits; otherwise an index of -1 would go out as
    // 65535.
    if (!def || index < 0)
        return -1;
    return Pack(object, (uint16_t)index, (uint16_t)def->id, def->netstate_handler, out, room, value, mode, outLength);
}

int32_t msg_PackObjectState(Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength)
{
    if (!LocalServer)
        return -1;
    return PackObject(object, out, room, value, NETSTATE_SERVER_PACK, outLength);
}

int32_t msg_PackOwnObjectState(Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength)
{
    if (!netgame_HasLocalPlayer())
        return -1;
    return PackObject(object, out, room, value, NETSTATE_CLIENT_PACK, outLength);
}

int32_t msg_SendPlayerStatus(PlayerSlot* slot)
{
    if (!slot) return -1;
    const Dcb* body = slot->object;
    // A slot without a body reports the point 0, 0, 0.
    const int32_t at[3] = { body ? body->place.x : 0, body ? body->place.y : 0, body ? body->place.z : 0 };
    for (int k = 0; k < 3; k++)
        ServerReferencePoint[k] = at[k];
    // A player entering the game has no status yet.
    if (slot->state8Mark == 0) server_ForgetStatus(slot->playerNumber);
    // On failure the slot keeps its former origin, because the client has not been given the new
    // point. Storing it anyway would make later states relative to a place the client does not
    // know.
    if (server_SendPlayerStatus(slot) != 0) return -1;
    // States sent from now on reach the player after this status.
    for (int k = 0; k < 3; k++)
        slot->stateOrigin[k] = at[k];
    return 0;
}

int32_t msg_PackObjectStateFor(
    const PlayerSlot* to, Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength)
{
    if (!to) return -1;
    // The origin is a global used during packing. The result is held in r so that the origin is
    // cleared on failure too; a return in between would leave this player's origin in force for
    // the next sender.
    ObjStateSendOrigin = { to->stateOrigin[0], to->stateOrigin[1], to->stateOrigin[2] };
    const int32_t r = msg_PackObjectState(object, out, room, value, outLength);
    // Other senders (broadcasts to every player) pack without an origin.
    ObjStateSendOrigin = {};
    return r;
}

void msg_SetReceiveOrigin(int32_t x, int32_t y, int32_t z)
{
    // Unlike the send origin, this one stays in force until the next call.
    ObjStateReceiveOrigin = { x, y, z };
}

static ItemNetStateFn RoundHandler(const Dcb* round)
{
    return round->def ? round->def->netstate_handler : nullptr;
}

int32_t msg_PackLinkedObjectState(Dcb* round, uint8_t* out, int32_t room, int32_t value, int32_t* outLength)
{
    if (!LocalServer || !round_IsLive(round))
        return -1;
    int32_t owner = dcb_NetIndex(round_Shooter(round));
    if (owner < 0)
        return -1;
    // The two head fields change meaning here: the index names the shooter and the type id names
    // the round. msg_UnpackLinkedObjectState reads them the same way.
    return Pack(round, (uint16_t)owner, (uint16_t)round_Id(round), RoundHandler(round), out, room, value,
        NETSTATE_SERVER_PACK, outLength);
}

struct StateHead
{
    uint16_t index, typeId;
    int32_t value;
};

static int32_t ReadHead(const uint8_t* body, int32_t length, StateHead* h)
{
    if (!body || length < MSG_STATE_HEAD)
        return -1;
    h->index = le_U16(body);
    h->typeId = le_U16(body + 2);
    // The byte is read as signed, so -1 survives the trip, but a packed 200 arrives as -56. Only
    // -128..127 come back unchanged.
    h->value = (int8_t)body[4];
    return 0;
}

// The handlers work on a copy, so that no class handler can write into the
// packet it was given.
static int32_t Unpack(ItemNetStateFn handler, const uint8_t* body, int32_t length, Dcb* object, int32_t value, int32_t mode,
    void* peer)
{
    uint8_t copy[MSG_PAYLOAD_MAX];
    // Not negative, since the callers run ReadHead first and it refuses bodies under 5 bytes. A
    // body of exactly 5 leaves the handler no class bytes.
    int32_t n = length - MSG_STATE_HEAD;
    if (n > (int32_t)sizeof copy)
        return -1;
    if (n)
        memcpy(copy, body + MSG_STATE_HEAD, (size_t)n);
    return netstate_Run(handler, copy, n, object, mode, value, peer, nullptr);
}

int32_t msg_UnpackObjectState(const uint8_t* body, int32_t length)
{
    StateHead h;
    if (!netgame_HasLocalPlayer() || ReadHead(body, length, &h) != 0)
        return -1;
    Dcb* object = dcb_ByNetIndex(h.index);
    if (!object)
        return -1;
    const ItemDef* def = DefOf(object);
    // An unused cell, another type or a class without a handler leads to a query instead of an
    // error. For index 300 the query holds the bytes 2C 01. An index that finds no object at all
    // was already refused above.
    if (!def || object->type_index != item_IndexById(h.typeId) || !def->netstate_handler) {
        uint8_t ask[2];
        le_PutU16(ask, h.index);
        client_SendToServer(CS_OBJECT_QUERY, MSGD_RELIABLE, -1, ask, 2);
        return 0;
    }
    // Tested after the type check, so a mismatch on the player's own body still sends the query; a
    // matching state for it is ignored.
    if (object == LocalPlayer.object)
        return 0;
    return Unpack(def->netstate_handler, body, length, object, h.value, NETSTATE_CLIENT_UNPACK, nullptr);
}

int32_t msg_UnpackLinkedObjectState(const uint8_t* body, int32_t length)
{
    StateHead h;
    if (ReadHead(body, length, &h) != 0)
        return -1;
    Dcb* round = round_FindById(h.typeId);
    // A state for a round that is gone or not live here counts as handled, not as refused.
    if (!round || !round_IsLive(round) || !RoundHandler(round))
        return 0;
    // The id alone does not settle it: the round found must also have the shooter named in the
    // head, or the state is dropped with 0.
    if (dcb_NetIndex(round_Shooter(round)) != h.index)
        return 0;
    return Unpack(RoundHandler(round), body, length, round, h.value, NETSTATE_CLIENT_UNPACK, nullptr);
}

int32_t msg_UnpackOwnObjectState(PlayerSlot* slot, const uint8_t* body, int32_t length)
{
    StateHead h;
    if (!slot || ReadHead(body, length, &h) != 0)
        return -1;
    Dcb* object = dcb_ByNetIndex(h.index);
    const ItemDef* def = DefOf(object);
    if (!object || !def || !def->netstate_handler)
        return -1;
    // A player reports on its own body, and on a helicopter only from its
    // pilot's seat: any other claim is dropped.
    if (object != slot->object && !hlbn_SenderFlies(object, slot->object)) {
        // Only a claim on a helicopter is logged; other claims on foreign objects are dropped with
        // the same -1 but no log line.
        if (hlbn_Is(object))
            sys_ErrLogF("Server: player %d: report on helicopter %u it does not fly dropped", (int)slot->playerNumber,
                (unsigned)h.index);
        return -1;
    }
    // The slot goes along as the peer, so the handler can tell which player reported; the
    // client-side paths pass null.
    return Unpack(def->netstate_handler, body, length, object, h.value, NETSTATE_SERVER_UNPACK, slot);
}
