// Minefields (lndm): one object holding up to 14 mines at the named nodes of
// its model. A mine goes off when a person's foot or a vehicle's contact
// point comes within 0.75 of it; the server runs the test, the clients learn
// which mines are left through the object-state message.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct Dcb;
struct NetStateCursor;

enum
{
    MINE_MAX = 14,
    MINE_TRIGGER = 0xC000, // 0.75
    MINE_STATE_A = 11, // object-state values that carry the live-mine mask
    MINE_STATE_B = 12,
};

enum MineKind : uint8_t
{
    MINE_GONE = 0,
    MINE_SMALL_MARKED = 1,
    MINE_SMALL = 2,
    MINE_LARGE_MARKED = 3,
    MINE_LARGE = 4,
};

struct MineRecord
{
    int16_t x, y, z; // offset from the object's origin, 1/256 units
    uint8_t kind; // MineKind
    uint8_t spin; // random byte for its drawn rotation
};

// Mine n (0..13) of a minefield; out of range reads as gone and writes nothing.
MineRecord mine_Get(const Dcb* field, int32_t n);
void mine_Set(Dcb* field, int32_t n, const MineRecord* m);
// The two ammunition indices (small mines, large mines).
int32_t mine_SmallAmmo(const Dcb* field);
int32_t mine_LargeAmmo(const Dcb* field);
// Bit n set while mine n is live.
uint16_t mine_LiveMask(const Dcb* field);

void mine_Init(Dcb* field);
void mine_Think(Dcb* field, int32_t event, int32_t argument);
int32_t mine_NetState(NetStateCursor* c);
// Save row LANDMINE, after loading: the ammunition indices again.
int32_t mine_Load(Dcb* field, int32_t direction);

// The minefield's draw hook (model kind "lndm"). Least form until the marked
// mines are drawn one by one: the field's own model by the generic draw.
void mine_Draw(RenderModel* level, int32_t frustum, Dcb* field, int32_t levelIndex);
