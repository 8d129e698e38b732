// A power-up's part of the server's object state: the first byte is the
// state value, the rest the class part. A client takes it only as one byte
// of 0 or 1 (taken or shown) and then hides or shows the object; the server
// packs one byte back. Nothing is read or written outside the bytes given.
#include <cstdlib>
#include <cstring>

#include "device_fuzz.h"
#include "fuzz_target.h"
#include "weapons/powerup.h"
#include "world/netstate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_DeviceWorld();
    if (size < 1) return 0;
    static PowerUpDef table[1];
    memset(table, 0, sizeof table);
    PowerUpDefs = table;
    PowerUpDefsAllocated = PowerUpDefCount = 1;
    Dcb* can = &MItems[0];
    can->def = &fuzz_DeviceDefs[1];
    PowerUpState* s = powerup_State(can);
    memset(s, 0, sizeof *s);
    s->def = 1;
    s->countdown = -1;
    const size_t n = size - 1;
    uint8_t* copy = new uint8_t[n ? n : 1];
    memcpy(copy, data + 1, n);
    int32_t used = 0, shown = -1;
    // The state is the first byte; bytes after it belong to the next record.
    const int32_t read = powerup_ReadNetState(copy, n < POWERUP_NET_BYTES ? (int32_t)n : POWERUP_NET_BYTES, &shown);
    const int32_t r
        = netstate_Run(powerup_NetState, copy, (int32_t)n, can, NETSTATE_CLIENT_UNPACK, (int8_t)data[0], nullptr, &used);
    // Taken only when the value and the byte are a power-up's.
    if (r == 0 && (data[0] != POWERUP_NET_VALUE || read != 0 || used != 1 || (shown == 0) != (s->countdown > 0)))
        abort();
    if (r != 0 && s->countdown != -1) abort();
    if (netstate_Run(powerup_NetState, copy, (int32_t)n, can, NETSTATE_SERVER_PACK, (int8_t)data[0], nullptr, &used) == 0
        && (used != 1 || copy[0] > 1))
        abort();
    delete[] copy;
    PowerUpDefs = nullptr;
    PowerUpDefsAllocated = PowerUpDefCount = 0;
    return 0;
}
