// One world pass with every pool at its limit (256 people, 1,200 moving,
// 1,200 static, 768 markers): each object's think call and move function,
// and the door parts. The counter share_of_16ms is the pass's time as a
// share of the 16 ms update it has to fit in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "core/math.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/structs.h"

// Shared by the objects of all four pools, which point into it. The moving pool's eight move
// functions take entries 0 to 7, so a ninth would need a larger table.
static ItemDef s_defs[8];

// Deals the move functions out in turn, so the kinds are mixed through the pool. defBase +
// moverCount must stay within s_defs.
static void Fill(
    Dcb* pool, int32_t count, int32_t* used, const ItemMoveFn* movers, int moverCount, int defBase)
{
    for (int32_t i = 0; i < count; i++) {
        Dcb& o = pool[i];
        memset(&o, 0, sizeof o);
        int k = i % moverCount;
        o.type_index = defBase + k;
        o.def = &s_defs[defBase + k];
        o.move_fn = movers[k];
        o.event_handler = obj_NullEvent;
        o.place = Orient { i << 16, i << 14, 0, (uint32_t)i * 0x1000000u, 0, 0 };
        // Staggers the think calls over the passes: an object starting at 59 first thinks on pass
        // 59, one starting at 0 or 1 on the first.
        o.think_timer = i % 60;
        // Three times the angle in place, multiplied unsigned so that it wraps. Object 1 has a
        // turn to make, while for object 128 the two angles coincide.
        dcb_WantYaw(&o) = (int32_t)((uint32_t)i * 0x3000000u);
        dcb_WantSpeed(&o) = 0x20000;
        o.class_block.class_word[3] = 0x80000; // a gull's cruise height
    }
    *used = count;
}

// The library may call this several times with different iteration counts, so each call builds the
// world and frees it again.
static void BM_WorldPassAtLimits(benchmark::State& state)
{
    math_InitSinTable();
    if (dcb_AllocPoolsAt(0) != 0) {
        state.SkipWithError("no pools");
        return;
    }
    world_Clear();
    memset(s_defs, 0, sizeof s_defs);
    for (ItemDef& d : s_defs) {
        d.class_params[0] = 0x400; // speed step
        d.class_params[1] = 40; // turn step
        d.class_params[3] = 0x800; // door rate
    }
    const ItemMoveFn people[] = { move_Animal };
    const ItemMoveFn moving[] = { move_Locomotive, move_Cargo, move_Parachute, move_Gull, move_Fish,
        move_RideSupport, move_Searchlight, move_EffectCarrier };
    const ItemMoveFn still[] = { move_DoorPoseHooks, move_RefreshLoopSounds, move_Empty };
    const ItemMoveFn markers[] = { move_Empty };
    Fill(OItems, DCB_OITEMS, &OItemCount, people, 1, 1);
    Fill(MItems, DCB_MITEMS, &MItemCount, moving, 8, 0);
    Fill(DItems, DCB_DITEMS, &DItemCount, still, 3, 2);
    Fill(MarkerItems, DCB_MARKERS, &MarkerCount, markers, 1, 3);
    // Must follow Fill, which zeroes support. The first match is object 5, so i - 1 stays in the
    // pool and names a move_Fish object.
    for (int32_t i = 0; i < DCB_MITEMS; i++)
        if (MItems[i].move_fn == move_RideSupport) MItems[i].support = &MItems[i - 1];
    for (int32_t i = 0; i < DCB_DITEMS; i++) {
        int32_t k = door_AllocRecord();
        DoorParts[k].object = &DItems[i];
        DoorParts[k].rate = 0x800;
        DoorParts[k].state = i % 2 ? DOOR_OPENING : DOOR_CLOSING;
    }
    struct
    {
        Dcb* pool;
        int32_t used;
    } pools[] = { { OItems, OItemCount }, { MItems, MItemCount }, { DItems, DItemCount },
        { MarkerItems, MarkerCount } };
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& p : pools)
            for (int32_t i = 0; i < p.used; i++) {
                Dcb* o = &p.pool[i];
                if (!o->type_index) continue;
                // Once an object has thought, the reset to 60 gives it one think call every 60
                // passes.
                if (--o->think_timer <= 0 && o->event_handler) {
                    o->event_handler(o, DCBEV_THINK, 0);
                    o->think_timer = 60;
                }
                // Objects with move_Empty, all the markers among them, cost only this test.
                if (o->move_fn && o->move_fn != move_Empty) o->move_fn(o);
            }
        door_UpdateAllParts();
        // Makes the compiler treat the pass's stores as observed, so it cannot drop them.
        benchmark::ClobberMemory();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A mean over all passes, without the set-up: 0.8 ms a pass gives 0.05.
    state.counters["share_of_16ms"] = seconds / (double)state.iterations() / 0.016;
    state.SetItemsProcessed(state.iterations() * (DCB_OITEMS + DCB_MITEMS + DCB_DITEMS + DCB_MARKERS));
    world_Clear();
    dcb_FreePools();
}
BENCHMARK(BM_WorldPassAtLimits);
