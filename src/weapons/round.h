// Devices in flight: rounds and thrown devices. Least form until weapons are
// built: the 512-entry table holds what the message layer reads of a device,
// and rounds are found by their round id.
#pragma once
#include <cstdint>

#include "world/itemdef.h"

struct Dcb;

enum { ROUND_TABLE = 512 };

struct DeviceInFlight
{
    Dcb* owner; // the object that launched it
    int32_t roundId; // 0: the entry is free
    ItemNetStateFn netstate_handler; // its class's pack/unpack handler, may be null
    int32_t netStamp; // above 0 while the device is live on this client
};
extern DeviceInFlight Rounds[ROUND_TABLE];

// The entry with that round id, or null (never a free entry).
DeviceInFlight* round_FindById(int32_t roundId);

// The round tables' reset at mission start, every live round's move by one
// tick and the impacts the rounds of this tick made. Least form until the
// round ring is built: each call is written to the service log.
void round_ResetTables();
void round_UpdateAll();
void round_ApplyImpacts();
