// The helicopter's state message: the first byte is the state kind, the
// second picks who reads it (a client the server's state, the server a
// client's report from the pilot's seat or from another player), the rest
// the class part. No reader may read outside the bytes, and nothing out of
// range may reach the helicopter.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mp/server.h"
#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    memset(HeloStates, 0, sizeof HeloStates);
    static ItemDef def, person;
    def = ItemDef {};
    def.move_param = MOVE_PARAM_HLBN;
    def.hp = 400;
    static Dcb heli, pilot, other;
    heli = Dcb {};
    pilot = Dcb {};
    other = Dcb {};
    heli.type_index = 1;
    heli.def = &def;
    heli.hit_points = 400;
    pilot.type_index = other.type_index = 2;
    pilot.def = other.def = &person;
    heli.link = &pilot;
    pilot.mounted_on = &heli;
    HeloState* s = hlbn_State(&heli);
    if (!s) abort();
    static PlayerSlot pilotSlot, otherSlot;
    pilotSlot.object = &pilot;
    otherSlot.object = &other;

    const int32_t kind = (int8_t)data[0];
    const uint8_t who = data[1] % 3;
    const size_t n = size - 2;
    uint8_t* copy = new uint8_t[n ? n : 1];
    memcpy(copy, data + 2, n);
    const int32_t mode = who == 0 ? NETSTATE_CLIENT_UNPACK : NETSTATE_SERVER_UNPACK;
    void* peer = who == 1 ? (void*)&pilotSlot : who == 2 ? (void*)&otherSlot : nullptr;
    int32_t used = 0;
    netstate_Run(hlbn_StatePacker, copy, (int32_t)n, &heli, mode, kind, peer, &used);
    if (used < 0 || (size_t)used > n) abort();
    // Another player's report moves nothing; what was taken is in range.
    if (who == 2 && (s->goal.x != 0 || s->goal.y != 0 || s->goal.z != 0 || heli.hit_points != 400)) abort();
    if (std::abs(heli.velocity.x) > HLBN_SANE_SPEED || std::abs(heli.velocity.y) > HLBN_SANE_SPEED
        || std::abs(heli.velocity.z) > HLBN_SANE_SPEED)
        abort();
    if (heli.hit_points < 0) abort();
    delete[] copy;
    return 0;
}
