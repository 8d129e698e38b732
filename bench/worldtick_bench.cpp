// One world tick over full pools: 256 people, 1200 moving things, 1200
// static things and 768 markers, every one occupied with a think handler and
// a move function, the people and moving things gathered near each other so
// the near lists run to their 3,000-entry cap on the rebuild ticks. Every
// eighth static thing is a building whose model holds an interior region, so
// the interior tests of the think calls run against real volumes. The
// "share_of_update" counter is the time of one tick over the 16 ms update.
#include <benchmark/benchmark.h>

#include <chrono>

#include "paired.h"

#include "core/gamestate.h"
#include "core/svclog.h"
#include "render/models/gpmfile.h"
#include "world/coll.h"
#include "core/netgame.h"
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

// A building model: one collision part holding a region volume, a cube of
// half size 2 around the origin.
static ModelHeader* BuildingModel()
{
    static VolumePlane planes[6];
    static CollisionVolume volume;
    static CollisionPart part;
    static CollisionModel collision;
    static ModelHeader model;
    const int32_t h = 2 * 65536;
    for (int k = 0; k < 6; k++) {
        planes[k] = {};
        planes[k].normal[k / 2] = k & 1 ? -65536 : 65536;
        planes[k].d = -h;
    }
    volume.type = VOL_REGION;
    coll_SetVolumeValue(&volume, 4);
    const int32_t box[6] = { -h, h, -h, h, -h, h };
    for (int i = 0; i < 6; i++) volume.box[i] = part.box[i] = collision.box[i] = box[i];
    volume.planeCount = 6;
    volume.planes = planes;
    part.volumeCount = 1;
    part.volumes = &volume;
    collision.partCount = 1;
    collision.parts = &part;
    collision.volumeCount = 1;
    collision.volumes = &volume;
    collision.planeCount = 6;
    collision.planes = planes;
    model.collision = &collision;
    return &model;
}

// Fills every pool to its limit; false when the pools cannot be had.
static bool FillWorld()
{
    if (dcb_AllocPoolsAt(0) != 0) return false;
    static ItemDef vehicle {}, person {}, thing {}, building {};
    vehicle.kind = ITEM_VEHICLE;
    person.kind = ITEM_PERSON;
    thing.kind = ITEM_DECORATION;
    building.kind = ITEM_BUILDING;
    ModelHeader* house = BuildingModel();
    math_InitSinTable();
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
    for (int32_t i = 0; i < DCB_DITEMS; i += 8) {
        Dcb* b = &DItems[i];
        b->def = &building;
        b->model = house;
        b->radius = 3 * 65536;
        math_OrientToFixedMatrix(&b->transform, &b->place);
    }
    LocalPlayer.object = &OItems[0];
    LocalServer = 1;
    GamePaused = 0;
    WorldTick = {};
    return true;
}

static void EmptyWorld()
{
    LocalPlayer.object = nullptr;
    world_Clear();
    dcb_FreePools();
}

static void BM_WorldTick(benchmark::State& state)
{
    if (!FillWorld()) {
        state.SkipWithError("no pools");
        return;
    }
    uint32_t tick = 0;
    double seconds = 0;
    for (auto _ : state) {
        svclog_Clear();
        auto t0 = std::chrono::steady_clock::now();
        world_Update(tick++);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_update"] = seconds / (double)state.iterations() / 0.016;
    EmptyWorld();
}
BENCHMARK(BM_WorldTick);

static void BM_WorldTickGrowth(benchmark::State& state)
{
    if (!FillWorld()) {
        state.SkipWithError("no pools");
        return;
    }
    // The quarter world is the first quarter of every pool: the same spacing
    // over a quarter of the ground, every eighth static thing a building.
    auto run = [](int32_t share, uint32_t* tick) {
        OItemCount = DCB_OITEMS * share / 4;
        MItemCount = DCB_MITEMS * share / 4;
        DItemCount = DCB_DITEMS * share / 4;
        MarkerCount = DCB_MARKERS * share / 4;
        for (int k = 0; k < 66; k++) {
            svclog_Clear();
            world_Update((*tick)++);
        }
    };
    uint32_t quarterTick = 0, fullTick = 0;
    const PairedTimes t = bench_Paired(
        state, [&] { run(1, &quarterTick); }, [&] { run(4, &fullTick); }, true);
    bench_Report(state, t, "quarter", "full", "growth");
    EmptyWorld();
}
BENCHMARK(BM_WorldTickGrowth)->Iterations(40)->Unit(benchmark::kMillisecond);
