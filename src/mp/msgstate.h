// Object-state messages: each item class packs its own part of an object's
// state behind a 5-byte head through its netstate_handler.
//
// Body: object index (u16, over all object pools), item type id (u16; for a
// device in flight its round id), value (u8, the caller's state kind), then
// the class's bytes.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;

enum { MSG_STATE_HEAD = 5, CS_OBJECT_QUERY = 13 };

// The packers: 0 with the body length (5 + class bytes) in *outLength, or -1
// when this machine's role does not allow the mode, the class has no handler,
// the handler fails or the room cannot hold the head.
// Server: an object's state for the clients.
int32_t msg_PackObjectState(Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength);
// Server: a device in flight (a live round), named by its shooter's index and
// its round id; the class part is the round's own.
int32_t msg_PackLinkedObjectState(Dcb* round, uint8_t* out, int32_t room, int32_t value, int32_t* outLength);
// A machine with a local player: the state of an object it drives.
int32_t msg_PackOwnObjectState(Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength);

// Origins. Positions in the object states a player receives travel relative
// to the point its last SC_PLAYER_STATUS reported: the server reports its
// body's place and keeps it in the slot; the client keeps what it received.
// Server: the status to one in-game slot, reporting its body's place; once
// queued, the slot's states are relative to it. 0, or -1 when not sent.
int32_t msg_SendPlayerStatus(PlayerSlot* slot);
// Server: an object's state for one player, relative to that player's origin.
int32_t msg_PackObjectStateFor(
    const PlayerSlot* to, Dcb* object, uint8_t* out, int32_t room, int32_t value, int32_t* outLength);
// Client: the reference point of a status just received (zero on entering a game).
void msg_SetReceiveOrigin(int32_t x, int32_t y, int32_t z);

// Client: applies a server's object state when the object is there, of that
// type, with a handler, and not the local player's own; for an object it
// does not hold, asks the server about it (message 13, reliable). 0, or -1
// when the body was refused.
int32_t msg_UnpackObjectState(const uint8_t* body, int32_t length);
// Client: applies a device's state to the round when it is live here and
// was launched by the object the head names.
int32_t msg_UnpackLinkedObjectState(const uint8_t* body, int32_t length);
// Server: applies a client's report on its own object, and only that one.
int32_t msg_UnpackOwnObjectState(PlayerSlot* slot, const uint8_t* body, int32_t length);
