// The record through which an item class packs and unpacks its own part of an
// object's state message; the message layer builds it and calls the class's
// netstate_handler with it.
#pragma once
#include <cstdint>

struct Dcb;

// Modes.
enum : int32_t {
    NETSTATE_SERVER_PACK = 1, // the server packs an object's state for the clients
    NETSTATE_CLIENT_UNPACK = 2, // a client takes a state the server sent
    NETSTATE_CLIENT_PACK = 3, // a client packs the state of an object it drives
    NETSTATE_SERVER_UNPACK = 4, // the server takes such a report from a client
};

struct NetStateCursor
{
    uint8_t* start; // first byte of the class's part (after the 5-byte head)
    int32_t length; // packing: room; unpacking: bytes present
    uint8_t* end; // start + length: a handler never reads or writes at or past it
    uint8_t* cursor; // advanced by the handler
    Dcb* object;
    int32_t mode;
    int32_t value; // the head's value byte (sign-extended when unpacking)
    void* peer; // the sending PlayerSlot in mode 4, else null
};

typedef int32_t (*ItemNetStateFn)(NetStateCursor* cursor);

// Runs a class handler over the bytes from start (length of them): 0 with
// the bytes it used in *used (when given), or -1 when the handler failed or
// left its cursor outside the bytes.
int32_t netstate_Run(ItemNetStateFn handler, uint8_t* start, int32_t length, Dcb* object, int32_t mode,
    int32_t value, void* peer, int32_t* used);
