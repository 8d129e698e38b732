// The helicopter's tuning file ("h7ctrl.cfg"): any bytes read as the game
// reads the file, then one flight with the values read. Neither the reader
// nor the flight may fault, and the flight's integration must stay bounded
// (a reset is allowed, an out-of-range state is not).
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

static int32_t Ground(Dcb*, int32_t dx, int32_t)
{
    return dx > 0 ? 0x20000 : 0;
}
static int32_t Smooth(int32_t, int32_t)
{
    return 0;
}
static int32_t Water()
{
    return -0x100000;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    math_InitSinTable();
    HeloFlightModel m;
    hlbn_ReadFlightModelText(&m, (const char*)data, size);
    HeloModel = m;
    memset(HeloStates, 0, sizeof HeloStates);
    HeloWorldIn = HeloWorld { Ground, Smooth, Water, 1, 0 };
    ItemDef def = {};
    def.move_param = MOVE_PARAM_HLBN;
    def.hp = 400;
    Dcb heli = {};
    heli.type_index = 1;
    heli.def = &def;
    hlbn_Init(&heli);
    HeloState* s = hlbn_State(&heli);
    if (!s) abort();
    for (int step = 0; step < 200; step++) {
        PilotControls c = {};
        c.request = step < 100 ? 0xF : 0x200;
        c.cyclicPitch = (int16_t)(step * 37);
        c.pedal = (int16_t)(step * -91);
        hlbn_FlightControl(&heli, &c);
        hlbn_SystemsStep(&heli);
        if (std::abs(heli.velocity.x) > HLBN_SANE_SPEED || std::abs(heli.velocity.z) > HLBN_SANE_SPEED)
            abort();
    }
    return 0;
}
