// The world-object pools. Least form until the world is built: the five pools
// are allocated at program start and freed at its end; the record is only its
// size and its first word.
#pragma once
#include <cstdint>

// One world object: 668 bytes. Only the type index is named yet (0 = free).
struct Dcb
{
    int32_t type_index;
    uint8_t rest[664];
};
static_assert(sizeof(Dcb) == 668, "a world object is 668 bytes");

enum {
    DCB_OITEMS = 256, // people
    DCB_MITEMS = 1200, // vehicles and moving things
    DCB_DITEMS = 1200, // static things
    DCB_MARKERS = 768,
    DCB_EXTRA = 128, // player waypoints
    DCB_TOTAL = DCB_OITEMS + DCB_MITEMS + DCB_DITEMS + DCB_MARKERS + DCB_EXTRA, // 3552
};

// Pool bases, back to back in one block; NULL outside dcb_AllocPools..dcb_FreePools.
extern Dcb* OItems;
extern Dcb* MItems;
extern Dcb* DItems;
extern Dcb* MarkerItems;
extern Dcb* ExtraItems;

// Program start: one zeroed block from the runtime's general heap holding the
// five pools, starting 8 x ((GetTickCount / 4) mod 16) bytes into the block.
// 0, or -1 when the block cannot be had (the bases stay NULL).
int dcb_AllocPools();
// Program end: frees the block; the bases become NULL.
void dcb_FreePools();

// The objects of all five pools in one index space, as messages name them:
// the object at that index, or null outside 0..DCB_TOTAL-1 or without pools.
Dcb* dcb_ByNetIndex(int32_t index);
// An object's index in that space, -1 for a pointer outside the pools.
int32_t dcb_NetIndex(const Dcb* object);
