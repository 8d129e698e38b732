// 10,000 segment tests against a mission's full object pools and the
// terrain: 256 people, 1200 moving and 1200 static boxes scattered over
// 470 x 470 units of rolling ground, and segments of up to 60 units a
// little above it. Each test is the full line of sight (terrain, then
// static and moving objects) and, separately, the nearest object hit with
// the people; the terrain's part is timed alone too. "share_of_update" is the time of the 10,000 line-of-sight
// tests over one 16 ms update. The baseline is a plain floating-point test
// of every segment against the bounding sphere of every static and moving
// object, without the box rejection, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tools/toolsupport.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/sight.h"

namespace {

// Segments in each timed pass; every counter in milliseconds is for this many tests, not for one.
const int kTests = 10000;
// A whole unit in the 16.16 fixed point of the places, radii and segment ends.
const int32_t U = 65536;

// The globals and pool objects point into these members, so the world is neither moved nor copied
// after the build. from and to run in parallel: the same index in both makes one segment.
struct World
{
    std::vector<uint16_t> heights;
    std::vector<FixedVec> from, to;
    GpmBoxCollision boxes[3];
    ModelHeader models[3];
    ItemDef person {}, vehicle {}, thing {}, building {};
};

uint32_t g_seed = 12345;
// Repeatable from the fixed seed, and the weak low bits are shifted out. The objects draw first
// and the segments after them, so a change to a pool's size or draws gives other segments too, and
// timings no longer compare with earlier ones.
uint32_t Next()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// A formula and not a lookup, so segment ends that fall outside the objects' square still get a
// height.
double Ground(double x, double y)
{
    return 20 + 8 * std::sin(x / 37.0) * std::cos(y / 53.0);
}

// The static's initialiser runs once, on the first call, which the benchmark makes before its
// loop: building the scene is not timed. It is left allocated for the rest of the process.
World& TheWorld()
{
    static World* w = [] {
        World* w = new World;
        tool_CreateHeaps(64u << 20, 4u << 20, 1u << 20);
        math_InitSinTable();
        w->heights.resize((size_t)1 << 20);
        // One sample a unit, 1024 by 1024, with the rows going towards negative y. The stored
        // value is the height times 256, so 20 units is 5120.
        for (int r = 0; r < 1024; r++)
            for (int c = 0; c < 1024; c++) w->heights[(size_t)(r * 1024 + c)] = (uint16_t)(Ground(c, -r) * 256);
        polytrn_ClearState(&Terrain);
        Terrain.SectorMap[0][0] = 1;
        Terrain.SectorMap[0][1] = 3;
        Terrain.SectorMap[1][0] = 2;
        Terrain.SectorMap[1][1] = 4;
        Terrain.heightField = w->heights.data();
        polytrn_BuildPyramid();
        Terrain.heightField = w->heights.data();
        const float half[3] = { 1, 2, 3 };
        // Three cubes of 2, 4 and 6 units a side are shared by all the boxes; an object only
        // points at one of them.
        for (int k = 0; k < 3; k++) {
            const float lo[3] = { -half[k], -half[k], -half[k] }, hi[3] = { half[k], half[k], half[k] };
            gpm_BuildBoxCollision(&w->boxes[k], lo, hi);
            memset(&w->models[k], 0, sizeof w->models[k]);
            w->models[k].collision = &w->boxes[k].model;
            w->models[k].radius = (int32_t)(half[k] * 1.7320508 * U);
        }
        w->person.kind = ITEM_PERSON;
        w->vehicle.kind = ITEM_VEHICLE;
        w->thing.kind = ITEM_OBJECT;
        w->building.kind = ITEM_BUILDING;
        dcb_AllocPoolsAt(0);
        struct Pool
        {
            Dcb* base;
            int32_t n;
            int32_t* count;
        };
        // The bases are read here, after the pools are allocated. Each pool is filled to its
        // capacity and then its count is set through the pointer.
        const Pool pools[] = { { OItems, DCB_OITEMS, &OItemCount }, { MItems, DCB_MITEMS, &MItemCount },
            { DItems, DCB_DITEMS, &DItemCount } };
        for (const Pool& p : pools) {
            for (int32_t i = 0; i < p.n; i++) {
                Dcb* o = &p.base[i];
                const double x = 20 + Next() % 470, y = -20.0 - Next() % 470;
                const int k = (int)(Next() % 3);
                o->type_index = 1;
                // Every fourth static object is a building, from index 0 on: 300 of the 1200. The
                // rest are plain objects.
                o->def = p.base == OItems ? &w->person
                    : p.base == MItems    ? &w->vehicle
                    : i % 4 == 0          ? &w->building
                                          : &w->thing;
                // People carry no model here, only a sphere of half a unit. k is drawn for them
                // all the same.
                o->model = p.base == OItems ? nullptr : &w->models[k];
                o->radius = p.base == OItems ? U / 2 : w->models[k].radius;
                o->place.x = (int32_t)(x * U);
                o->place.y = (int32_t)(y * U);
                o->place.z = (int32_t)((Ground(x, y) + 1) * U);
                o->place.yaw = Next() << 8;
                o->side = (int8_t)(1 + i % 2);
                o->first_door = -1;
            }
            *p.count = p.n;
        }
        for (int i = 0; i < kTests; i++) {
            const double x = 30 + Next() % 450, y = -30.0 - Next() % 450;
            // Offsets run from -60 to 59 on each axis. The cast comes before the subtraction,
            // since an unsigned remainder below 60 would wrap.
            const double dx = (double)(Next() % 120) - 60, dy = (double)(Next() % 120) - 60;
            w->from.push_back({ (int32_t)(x * U), (int32_t)(y * U), (int32_t)((Ground(x, y) + 1.7) * U) });
            // Both ends are 1.7 units above their own ground, but the line between them is
            // straight, so a rise on the way can still cut it.
            w->to.push_back({ (int32_t)((x + dx) * U), (int32_t)((y + dy) * U),
                (int32_t)((Ground(x + dx, y + dy) + 1.7) * U) });
        }
        return w;
    }();
    return *w;
}

// Closest approach of the segment to every bounding sphere, in doubles.
int PlainSpheres(const FixedVec& a, const FixedVec& b)
{
    const double ax = a.x, ay = a.y, az = a.z, dx = (double)b.x - ax, dy = (double)b.y - ay, dz = (double)b.z - az;
    const double len2 = dx * dx + dy * dy + dz * dz;
    // People are left out, as in the line of sight this is set against, so 2400 spheres are tested
    // for each segment.
    Dcb* const pools[2] = { DItems, MItems };
    const int32_t counts[2] = { DItemCount, MItemCount };
    int hits = 0;
    for (int p = 0; p < 2; p++)
        for (int32_t i = 0; i < counts[p]; i++) {
            const Dcb& o = pools[p][i];
            const double cx = o.place.x - ax, cy = o.place.y - ay, cz = o.place.z - az;
            // Projects the centre on the segment and holds the result to its ends. For a segment
            // of 40 and a centre 10 along and 3 aside, t is 0.25 and the distance 3. With both
            // ends equal the length is zero, and t = 0 avoids the division and tests the start
            // point.
            double t = len2 > 0 ? (cx * dx + cy * dy + cz * dz) / len2 : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const double ex = cx - t * dx, ey = cy - t * dy, ez = cz - t * dz;
            // Compares squares, which saves a root. They need doubles: one unit squared is already
            // 2^32 in fixed point.
            hits += ex * ex + ey * ey + ez * ez <= (double)o.radius * o.radius;
        }
    return hits;
}

// Returns milliseconds for the whole pass, so the cost of reading the clock is spread over its
// 10,000 tests.
template <typename F> double Ms(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration makes four separate passes over the same segments in the same order, so the
// ratios compare equal work. The totals are divided by the iterations only at the end.
void BM_SegmentTests(benchmark::State& state)
{
    World& w = TheWorld();
    double sight = 0, terrain = 0, nearest = 0, plain = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        sight += Ms([&] {
            for (int i = 0; i < kTests; i++) sink += coll_LineOfSight(nullptr, nullptr, &w.from[(size_t)i], &w.to[(size_t)i], 0);
        });
        terrain += Ms([&] {
            for (int i = 0; i < kTests; i++) sink += polytrn_LineOfSight(&w.from[(size_t)i], &w.to[(size_t)i], nullptr);
        });
        nearest += Ms([&] {
            for (int i = 0; i < kTests; i++) {
                // The end is passed by a writable pointer, so each test gets its own copy and the
                // stored segments stay the same for the later passes.
                FixedVec end = w.to[(size_t)i];
                sink += coll_SegmentNearestObject(nullptr, &w.from[(size_t)i], &end, 1) != nullptr;
            }
        });
        plain += Ms([&] {
            for (int i = 0; i < kTests; i++) sink += PlainSpheres(w.from[(size_t)i], w.to[(size_t)i]);
        });
    }
    // Every pass adds its results to the sink; using it here keeps the compiler from dropping
    // tests whose answers nobody reads.
    benchmark::DoNotOptimize(sink);
    const double n = (double)state.iterations();
    state.counters["sight_ms"] = sight / n;
    state.counters["terrain_only_ms"] = terrain / n;
    state.counters["nearest_ms"] = nearest / n;
    state.counters["plain_spheres_ms"] = plain / n;
    // For example, 4 ms for the 10,000 tests gives 0.25 of an update.
    state.counters["share_of_update"] = sight / n / 16.0;
    // The upper figure includes the terrain's part, which the spheres do not have; terrain_only_ms
    // shows how much that is.
    state.counters["sight_vs_plain_spheres"] = sight / plain;
}
BENCHMARK(BM_SegmentTests)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
