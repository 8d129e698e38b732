// 512 live rounds (the whole ring) flying one frame through a mission's full
// pools: 256 people, 1200 moving and 1200 static boxes scattered over
// 470 x 470 units of rolling ground, each round a bullet of 900 units a
// second (14.5 units a frame) just above the ground in a random direction.
// "share_of_update" is the time of one round_UpdateAll over the 16 ms update.
// The baseline is a plain floating-point test of every round's step against
// the bounding sphere of every person, moving and static object, without the
// box rejection, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/netgame.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// One world unit in 16.16 fixed point: places and radii are stored in it, so 1.5 units is 98304.
const int32_t U = 65536;

// Must stay at one address once built: Terrain, AmmoDefs, the models and the pool objects all keep
// pointers into it. Copying it or resizing heights later would leave them dangling.
struct World
{
    std::vector<uint16_t> heights;
    std::vector<Orient> launches;
    GpmBoxCollision boxes[3];
    ModelHeader models[3];
    ItemDef person {}, vehicle {}, thing {};
    AmmoDef ammo[2] {};
};

uint32_t g_seed = 4242;
// A linear congruential step with a fixed seed, so each process builds the same scene. The low
// eight bits, which repeat soonest, are dropped, leaving 0 to 16777215. One more draw anywhere
// shifts all that follows.
uint32_t Next()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// Rolls between 12 and 28 units. The height field, the objects and the launches all take their
// height from here, which keeps them in agreement.
double Ground(double x, double y)
{
    return 20 + 8 * std::sin(x / 37.0) * std::cos(y / 53.0);
}

// Built on the first call, before the timing loop starts, and never freed, since the engine's
// globals go on pointing into it.
World& TheWorld()
{
    static World* w = [] {
        World* w = new World;
        tool_CreateHeaps(64u << 20, 4u << 20, 1u << 20);
        math_InitSinTable();
        w->heights.resize((size_t)1 << 20);
        // Row r holds the heights at y = -r, so the world's y runs negative. Heights have 8
        // fraction bits: 28 units is 7168, well inside 16 bits.
        for (int r = 0; r < 1024; r++)
            for (int c = 0; c < 1024; c++)
                w->heights[(size_t)(r * 1024 + c)] = (uint16_t)(Ground(c, -r) * 256);
        polytrn_ClearState(&Terrain);
        Terrain.SectorMap[0][0] = 1;
        Terrain.SectorMap[0][1] = 3;
        Terrain.SectorMap[1][0] = 2;
        Terrain.SectorMap[1][1] = 4;
        Terrain.heightField = w->heights.data();
        polytrn_BuildPyramid();
        // Set again after the pyramid is built, so that the updates read this array whatever the
        // build left in the pointer.
        Terrain.heightField = w->heights.data();
        const float half[3] = { 1, 2, 3 };
        for (int k = 0; k < 3; k++) {
            const float lo[3] = { -half[k], -half[k], -half[k] }, hi[3] = { half[k], half[k], half[k] };
            gpm_BuildBoxCollision(&w->boxes[k], lo, hi);
            // A plain new leaves the headers unset, so they are zeroed before the two fields used
            // here are filled.
            memset(&w->models[k], 0, sizeof w->models[k]);
            w->models[k].collision = &w->boxes[k].model;
            // The sphere reaches the cube's corners, half the side times the square root of 3: for
            // half = 2 that is 3.46 units.
            w->models[k].radius = (int32_t)(half[k] * 1.7320508 * U);
        }
        w->person.kind = ITEM_PERSON;
        w->vehicle.kind = ITEM_VEHICLE;
        w->thing.kind = ITEM_OBJECT;
        // Has to come before the table below, which copies the pools' base addresses.
        dcb_AllocPoolsAt(0);
        struct Pool
        {
            Dcb* base;
            int32_t n;
            int32_t* count;
            ItemDef* def;
        };
        const Pool pools[] = { { OItems, DCB_OITEMS, &OItemCount, &w->person },
            { MItems, DCB_MITEMS, &MItemCount, &w->vehicle },
            { DItems, DCB_DITEMS, &DItemCount, &w->thing } };
        for (const Pool& p : pools) {
            for (int32_t i = 0; i < p.n; i++) {
                Dcb* o = &p.base[i];
                // x is 20 to 489 and y is -20 to -489. The -20.0 must be a double: an int minus
                // the unsigned remainder would wrap to a huge positive number.
                const double x = 20 + Next() % 470, y = -20.0 - Next() % 470;
                const int k = (int)(Next() % 3);
                o->type_index = 1;
                o->def = p.def;
                o->model = &w->models[k];
                o->radius = p.base == OItems ? U / 2 : w->models[k].radius;
                o->place.x = (int32_t)(x * U);
                o->place.y = (int32_t)(y * U);
                o->place.z = (int32_t)((Ground(x, y) + 1) * U);
                // The 24 random bits move to the top of the word, so headings cover the full
                // circle.
                o->place.yaw = Next() << 8;
                o->side = (int8_t)(1 + i % 2);
                o->first_door = -1;
            }
            *p.count = p.n;
        }
        for (AmmoDef& d : w->ammo) {
            d.velocity = 900;
            d.max_age = 1000;
            d.drag = 0x10000;
            d.bullet_mass = U / 100;
            d.bullet_radius = U / 100;
            d.impact_damage = 20;
            d.spread_count = 1;
        }
        AmmoDefs = w->ammo;
        AmmoDefCount = 2;
        for (int i = 0; i < ROUND_TABLE; i++) {
            // Launch points keep 10 units inside the objects' square, so rounds start among the
            // objects.
            const double x = 30 + Next() % 450, y = -30.0 - Next() % 450;
            w->launches.push_back({ (int32_t)(x * U), (int32_t)(y * U), (int32_t)((Ground(x, y) + 1.7) * U),
                (BinAngle)(Next() << 8), 0, 0 });
        }
        LocalServer = 1;
        return w;
    }();
    return *w;
}

// Puts the same rounds back in the ring at each iteration, so each update starts from the same
// launches.
void Launch(World& w)
{
    round_ClearAll();
    for (const Orient& o : w.launches) {
        // A copy for the launch to point at, which leaves the stored launch as it is for the next
        // iteration.
        Orient at = o;
        RoundLaunch l = {};
        l.launchPoint = &at;
        l.ammo = 1;
        l.weapon = round_NoSpread();
        round_Create(&l);
    }
}

// Every round's step against every bounding sphere, in doubles.
int PlainSpheres()
{
    int hits = 0;
    Dcb* pool = round_GetPool();
    Dcb* const pools[3] = { OItems, DItems, MItems };
    const int32_t counts[3] = { OItemCount, DItemCount, MItemCount };
    // Goes over the whole table without asking which rounds are live, so it must run while the
    // ring is freshly filled. With 512 rounds and 2656 objects that is 1,359,872 tests.
    for (int32_t r = 0; r < ROUND_TABLE; r++) {
        const Dcb& round = pool[r];
        const double ax = round.place.x, ay = round.place.y, az = round.place.z;
        const double dx = round.velocity.x, dy = round.velocity.y, dz = round.velocity.z;
        const double len2 = dx * dx + dy * dy + dz * dz;
        for (int p = 0; p < 3; p++)
            for (int32_t i = 0; i < counts[p]; i++) {
                const Dcb& o = pools[p][i];
                const double cx = o.place.x - ax, cy = o.place.y - ay, cz = o.place.z - az;
                // The point of the step nearest the centre, as a share of the step and held to its
                // ends. A step of 10 with a centre 14 ahead gives 1.4, held to 1, so the distance
                // left is 4. A round that does not move is tested where it stands.
                double t = len2 > 0 ? (cx * dx + cy * dy + cz * dz) / len2 : 0;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                const double ex = cx - t * dx, ey = cy - t * dy, ez = cz - t * dz;
                // Adds one for each sphere reached, touching included. The cast comes before the
                // product, as a 3-unit box's radius squared is about 1.16e11, far over 32 bits.
                hits += ex * ex + ey * ey + ez * ez <= (double)o.radius * o.radius;
            }
    }
    return hits;
}

// Time on the real clock, not the thread's, so other load on the machine shows in it.
template <typename F> double Ms(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Launching is outside both timed parts, so it is in the benchmark's own time per iteration but
// not in the counters.
void BM_Rounds(benchmark::State& state)
{
    World& w = TheWorld();
    double update = 0, plain = 0;
    int64_t sink = 0;
    int32_t live = 0;
    for (auto _ : state) {
        Launch(w);
        // Comes before the update because it reads the rounds' places and steps as launched; the
        // update moves them on.
        plain += Ms([&] { sink += PlainSpheres(); });
        update += Ms([&] { round_UpdateAll(); });
        // Reset at each iteration, so the counter reports the rounds left after the last one and
        // not a sum.
        live = 0;
        for (int32_t i = 0; i < ROUND_TABLE; i++)
            live += round_IsLive(&round_GetPool()[i]);
    }
    benchmark::DoNotOptimize(sink);
    const double n = (double)state.iterations();
    state.counters["update_ms"] = update / n;
    state.counters["plain_spheres_ms"] = plain / n;
    // The mean over the iterations against 16 ms: an update of 0.8 ms gives 0.05.
    state.counters["share_of_update"] = update / n / 16.0;
    state.counters["update_vs_plain_spheres"] = update / plain;
    state.counters["live_after"] = live;
}
BENCHMARK(BM_Rounds)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
