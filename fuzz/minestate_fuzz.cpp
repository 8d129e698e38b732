// The minefield state: the first byte is the state value, the rest the class
// part. A client takes it (only clearing mines), then the server packs the
// mask back; neither reads or writes outside the bytes it was given.
#include <cstdlib>

#include "core/bytes.h"
#include "device_fuzz.h"
#include "fuzz_target.h"
#include "world/mine.h"
#include "world/netstate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_DeviceWorld();
    if (size < 1) return 0;
    Dcb* field = &DItems[0];
    field->type_index = 1;
    for (int32_t n = 0; n < MINE_MAX; n++) {
        MineRecord m = { (int16_t)n, 0, 0, (uint8_t)(1 + n % 4), 0 };
        mine_Set(field, n, &m);
    }
    size_t n = size - 1;
    uint8_t* copy = new uint8_t[n ? n : 1];
    memcpy(copy, data + 1, n);
    int32_t used = 0;
    int32_t r = netstate_Run(mine_NetState, copy, (int32_t)n, field, NETSTATE_CLIENT_UNPACK, (int8_t)data[0], nullptr, &used);
    if (r == 0 && (n < 2 || used != 2 || (mine_LiveMask(field) & ~le_U16(copy)) != 0)) abort();
    if (r != 0 && mine_LiveMask(field) != 0x3FFF) abort();
    if (netstate_Run(mine_NetState, copy, (int32_t)n, field, NETSTATE_SERVER_PACK, (int8_t)data[0], nullptr, &used) == 0
        && used != 2)
        abort();
    delete[] copy;
    return 0;
}
