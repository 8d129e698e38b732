// One world tick over full pools: 256 people, 1200 moving things, 1200
// static things and 768 markers, every one occupied with a think handler and
// a move function, the people and moving things gathered near each other so
// the near lists run to their 3,000-entry cap on the rebuild ticks. The
// "share_of_update" counter is the time of one tick over the 16 ms update.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/gamestate.h"
#include "mp/netgame.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

static volatile int32_t g_sink;
static void Move(Dcb* o)
{
    o->place.x += 1;
    g_sink = o->place.x;
}
static void Think(Dcb* o, int32_t, int32_t)
{
    o->think_timer = 31;
}

static void BM_WorldTick(benchmark::State& state)
{
    if (dcb_AllocPoolsAt(0) != 0) {
        state.SkipWithError("no pools");
        return;
    }
    static ItemDef vehicle {}, person {}, thing {};
    vehicle.kind = ITEM_VEHICLE;
    person.kind = ITEM_PERSON;
    thing.kind = ITEM_DECORATION;
    struct Pool
    {
        Dcb* base;
        int32_t n;
        int32_t* count;
        ItemDef* def;
    };
    Pool pools[] = { { OItems, DCB_OITEMS, &OItemCount, &person }, { MItems, DCB_MITEMS, &MItemCount, &vehicle },
        { DItems, DCB_DITEMS, &DItemCount, &thing }, { MarkerItems, DCB_MARKERS, &MarkerCount, &thing } };
    for (Pool& p : pools) {
        for (int32_t i = 0; i < p.n; i++) {
            Dcb* o = &p.base[i];
            o->type_index = 1;
            o->def = p.def;
            o->radius = 65536;
            o->place.x = (i % 40) * 3 * 65536;
            o->place.y = (i / 40) * 3 * 65536;
            o->move_fn = Move;
            o->event_handler = Think;
        }
        *p.count = p.n;
    }
    LocalPlayer.object = &OItems[0];
    LocalServer = 1;
    GamePaused = 0;
    WorldTick = {};
    uint32_t tick = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        world_Update(tick++);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_update"] = seconds / (double)state.iterations() / 0.016;
    LocalPlayer.object = nullptr;
    world_Clear();
    dcb_FreePools();
}
BENCHMARK(BM_WorldTick);
