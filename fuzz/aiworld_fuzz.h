// The AI targets' world: the pools once, then each input a cleared world of
// `count` people (mission ids 11, 12, ...) with AI records, brains and the
// teams teams[i] names.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "world/dcb.h"
#include "world/itemdef.h"

inline void fuzz_AiWorld(int32_t count, const int16_t* teams)
{
    static bool ready = false;
    static ItemDef def {};
    if (!ready) {
        if (dcb_AllocPoolsAt(0) != 0) abort();
        def.hp = 100;
        ready = true;
    }
    world_Clear();
    for (int32_t i = 0; i < count; i++) {
        Dcb* o = &OItems[OItemCount++];
        o->type_index = 1;
        o->def = &def;
        o->mission_id = 11 + i;
        o->team = teams[i];
        if (!dcb_AllocAiData(o)) abort();
    }
}
