// The linked-state message of a missile as a client takes it: the 5-byte
// head names the launcher and the round, then the class part. A round of a
// heat seeker is put under whatever launcher and id the head names, so every
// input reaches the missile's reader; it refuses or applies the state, and a
// lock it takes is always on an object in use.
#include <cstdlib>

#include "core/bytes.h"
#include "device_fuzz.h"
#include "fuzz_target.h"
#include "mp/msgstate.h"
#include "world/msl.h"
#include "world/netstate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_DeviceWorld();
    if (size > 1024) return 0;
    static ItemDef missile;
    missile.netstate_handler = msl_NetState;
    Orient at = {};
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.weapon = round_NoSpread();
    const uint16_t saved = round_ForcedId;
    round_ForcedId = size >= 4 && le_U16(data + 2) ? le_U16(data + 2) : 1;
    const int32_t slot = round_Create(&l);
    round_ForcedId = saved;
    if (slot == ROUND_NONE) abort();
    Dcb* r = &round_GetPool()[slot];
    r->think_timer = 100;
    r->def = &missile;
    if (size >= 4) round_Shooter(r) = dcb_ByNetIndex(le_U16(data));
    msg_UnpackLinkedObjectState(data, (int32_t)size);
    MissileState s;
    msl_GetState(r, &s);
    if (s.target && (dcb_NetIndex(s.target) < 0 || s.target->type_index == 0)) abort();
    if (s.phase > 4) abort();
    // And the class part straight into the reader.
    if (size >= 1) {
        uint8_t* copy = new uint8_t[size];
        memcpy(copy, data, size);
        int32_t used = 0;
        if (netstate_Run(msl_NetState, copy + 1, (int32_t)size - 1, r, NETSTATE_CLIENT_UNPACK, (int8_t)data[0],
                nullptr, &used)
                == 0
            && (used < 0 || used > (int32_t)size - 1))
            abort();
        delete[] copy;
    }
    return 0;
}
