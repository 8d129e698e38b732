// 256 computer-driven people (the whole people pool) thinking and moving in a
// full mission: 1200 moving and 1200 static boxes over 470 x 470 units of
// rolling ground, two sides mixed, guards (order 126) and people closing in
// on what they see. One iteration is one 16 ms world update of the people:
// every person's move function (org_Tick), whose decision block runs for the
// sixteenth of them whose phase comes up. "share_of_update" is that time over
// the 16 ms update. The baseline, measured in the same run, is a plain
// floating-point pass over every pair of people (the distance test a naive
// target search makes). BM_AiTeams runs the same people in teams with tasks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tools/toolsupport.h"
#include "ai/aiteam.h"
#include "ai/aivbrain.h"
#include "ai/aivclass.h"
#include "ai/aivmove.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/netgame.h"
#include "soldiers/animmap.h"
#include "soldiers/orgdecide.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "paired.h"
#include "world/bms.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

struct Mission
{
    std::vector<uint16_t> heights;
    ItemDef person {}, vehicle {}, thing {};
    AnimEntry entry {};
    AnimEntry* entries[ANIM_IDS] {};
    AnimController controllers[DCB_OITEMS] {};
};

uint32_t g_seed = 977;
uint32_t Rand()
{
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 9;
}

double Hills(double x, double y)
{
    return 24 + 6 * std::cos(x / 41.0) * std::sin(y / 29.0);
}

Mission& TheMission()
{
    static Mission* m = [] {
        Mission* m = new Mission;
        tool_CreateHeaps(64u << 20, 4u << 20, 1u << 20);
        math_InitSinTable();
        m->heights.resize((size_t)1024 * 1024);
        for (size_t i = 0; i < m->heights.size(); i++)
            m->heights[i] = (uint16_t)(Hills((double)(i % 1024), -(double)(i / 1024)) * 256);
        polytrn_ClearState(&Terrain);
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 2; c++)
                Terrain.SectorMap[r][c] = (uint8_t)(1 + r + 2 * c);
        Terrain.heightField = m->heights.data();
        polytrn_BuildPyramid();
        Terrain.heightField = m->heights.data();
        m->person.kind = ITEM_PERSON;
        m->person.hp = 100;
        m->vehicle.kind = ITEM_VEHICLE;
        m->thing.kind = ITEM_OBJECT;
        for (int32_t id : { 1, 2, 3, 17, 18, 19, 36, 44, 82, 119 })
            m->entries[id] = &m->entry;
        dcb_AllocPoolsAt(0);
        world_Clear();
        Dcb* const pools[3] = { OItems, MItems, DItems };
        const int32_t caps[3] = { DCB_OITEMS, DCB_MITEMS, DCB_DITEMS };
        int32_t* counts[3] = { &OItemCount, &MItemCount, &DItemCount };
        ItemDef* defs[3] = { &m->person, &m->vehicle, &m->thing };
        for (int p = 0; p < 3; p++) {
            for (int32_t i = 0; i < caps[p]; i++) {
                Dcb* o = &pools[p][i];
                const double x = 20 + Rand() % 470, y = -20.0 - Rand() % 470;
                o->type_index = 1;
                o->def = defs[p];
                o->radius = U / 2;
                o->place = Orient { (int32_t)(x * U), (int32_t)(y * U), (int32_t)((Hills(x, y) + 1) * U),
                    (BinAngle)(Rand() << 9), 0, 0 };
                o->prev_place = o->place;
                o->first_door = -1;
                o->mission_id = 1000 * (p + 1) + i;
                o->hit_points = defs[p]->hp;
            }
            *counts[p] = caps[p];
        }
        for (int32_t i = 0; i < DCB_OITEMS; i++) {
            Dcb* o = &OItems[i];
            o->side = (int8_t)(1 + i % 2);
            o->team = (int16_t)(1 + i % 8);
            m->controllers[i].entries = m->entries;
            o->anim = &m->controllers[i];
            o->person.current_anim = 1;
            ItemAiData* ai = dcb_AllocAiData(o);
            if (!ai) continue;
            ai->path_group = i % 4 == 0 ? ORDER_HOLD : 0;
            ai->distance[0] = 40 * U; // engage
            ai->distance[1] = 15 * U; // approach
            ai->distance[2] = 80 * U; // sight
            ai->skill[0] = 50;
            ai->time[0] = 62;
        }
        world_RebuildNearLists();
        LocalServer = 1;
        return m;
    }();
    return *m;
}

// Every pair of people, in doubles: who is within sight of whom.
int PlainPairs()
{
    int seen = 0;
    const double sight = 80.0 * U;
    for (int32_t i = 0; i < DCB_OITEMS; i++)
        for (int32_t k = 0; k < DCB_OITEMS; k++) {
            const double dx = (double)OItems[i].place.x - OItems[k].place.x;
            const double dy = (double)OItems[i].place.y - OItems[k].place.y;
            const double dz = (double)OItems[i].place.z - OItems[k].place.z;
            seen += i != k && OItems[i].side != OItems[k].side && dx * dx + dy * dy + dz * dz < sight * sight;
        }
    return seen;
}

template <typename F> double Ms(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AiPeople(benchmark::State& state)
{
    TheMission();
    double update = 0, plain = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        plain += Ms([&] { sink += PlainPairs(); });
        update += Ms([&] {
            for (int32_t i = 0; i < DCB_OITEMS; i++)
                org_Tick(&OItems[i]);
        });
        WorldTick.tickCount++;
    }
    benchmark::DoNotOptimize(sink);
    int32_t targets = 0;
    for (int32_t i = 0; i < DCB_OITEMS; i++)
        targets += OItems[i].ai_data && OItems[i].ai_data->target;
    const double n = (double)state.iterations();
    state.counters["update_ms"] = update / n;
    state.counters["plain_pairs_ms"] = plain / n;
    state.counters["share_of_update"] = update / n / 16.0;
    state.counters["update_vs_plain_pairs"] = plain > 0 ? update / plain : 0;
    state.counters["with_target"] = targets;
}
BENCHMARK(BM_AiPeople)->Iterations(256)->Unit(benchmark::kMillisecond);

// The decision block alone: the sixteenth of the people whose phase comes up.
void BM_Decisions(benchmark::State& state)
{
    TheMission();
    for (auto _ : state) {
        for (int32_t i = 0; i < DCB_OITEMS; i++) {
            Dcb* o = &OItems[i];
            if ((WorldTick.tickCount + 36u * (uint32_t)o->mission_id) % 16 == 0) org_Decide(o);
        }
        WorldTick.tickCount++;
    }
}
BENCHMARK(BM_Decisions)->Iterations(256)->Unit(benchmark::kMicrosecond);

// The same people in 32 teams of 8 on team orders: each team's first man
// leads on orders of his own and the other seven follow him in file (the
// follow-the-leader team task, a follow task each), so every man runs his
// brain and his team steps once for each of its men. "share_of_update" is
// the people's update over the 16 ms update. BM_AiTeamsInWedges: the same
// teams in wedges, each man making for his place round his leader.
void RunTeams(benchmark::State& state, int32_t formation)
{
    TheMission();
    int32_t saved[DCB_OITEMS];
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        if (!o->ai_data) continue;
        saved[i] = o->ai_data->path_group;
        o->ai_data->path_group = i % 8 == 0 ? 0 : ORDER_HOLD;
        aiteam_MoveMember(o, o->team, 1 + i / 8);
    }
    for (int32_t t = 1; t <= DCB_OITEMS / 8; t++) {
        if (AITeam* team = aiteam_Find(t)) team->formation = formation;
        aiteam_OrderFollowLeader(t);
    }
    double update = 0;
    for (auto _ : state) {
        update += Ms([&] {
            for (int32_t i = 0; i < DCB_OITEMS; i++)
                org_Tick(&OItems[i]);
        });
        WorldTick.tickCount++;
    }
    int32_t tasks = 0;
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        const AIBrain* b = OItems[i].ai_data ? (const AIBrain*)OItems[i].ai_data->brain : nullptr;
        tasks += b && b->task;
    }
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        if (!o->ai_data) continue;
        o->ai_data->path_group = saved[i];
        aiteam_MoveMember(o, 1 + i / 8, o->team);
    }
    const double n = (double)state.iterations();
    state.counters["update_ms"] = update / n;
    state.counters["share_of_update"] = update / n / 16.0;
    state.counters["people_with_tasks"] = tasks;
}
void BM_AiTeams(benchmark::State& state)
{
    RunTeams(state, AIFORM_NONE);
}
void BM_AiTeamsInWedges(benchmark::State& state)
{
    RunTeams(state, AIFORM_WEDGE);
}
BENCHMARK(BM_AiTeams)->Iterations(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiTeamsInWedges)->Iterations(256)->Unit(benchmark::kMillisecond);

// 32 AI ground vehicles among the 256 people: every 37th moving box becomes
// a car with its brain (route driving at 36 km/h round a square of four
// markers, 150 units a side over the hills, or at the people of the other
// side they see), thinking and moving in the world update. Paired: the
// people's update and the world update without the cars (base), and the
// same with them (subject). "tick_share" is the subject over the 16 ms
// update, "vehicles_share" the cars' part of it.
const int32_t kCars = 32, kCarSpacing = 37;
Dcb* Car(int32_t k)
{
    return &MItems[k * kCarSpacing];
}

void SetUpCars()
{
    aiveh_ResetAll();
    static const char kText[] = "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\npatrol_speed 36\r\n"
                                "combat_speed 72\r\nturn_rate 45\r\nEVADE_FLAGS FOLLOW_WP\r\n";
    // The reader works in the text it is given: a fresh copy each run.
    char text[sizeof kText];
    memcpy(text, kText, sizeof kText);
    aiveh_ReadDefText(&AiDefCache[0], "bcar.aip", text, sizeof text - 1, 0);
    AiDefCount = 1;
    MissionPath* path = const_cast<MissionPath*>(mission_Path(4));
    path->count = 4;
    const int32_t corner[4][2] = { { 100, -100 }, { 250, -100 }, { 250, -250 }, { 100, -250 } };
    for (int32_t m = 0; m < 4; m++) {
        Dcb* o = &MarkerItems[m];
        o->type_index = 1;
        o->def = &TheMission().thing;
        o->place = Orient { corner[m][0] * U, corner[m][1] * U, (int32_t)(Hills(corner[m][0], corner[m][1]) * U), 0,
            0, 0 };
        o->radius = 4 * U;
        path->markers[m] = m;
    }
    if (MarkerCount < 4) MarkerCount = 4;
    for (int32_t k = 0; k < kCars; k++) {
        // Each run starts the cars afresh: whole, spread round the square.
        Dcb* o = Car(k);
        o->team = 2;
        o->side = 2;
        o->hit_points = 300;
        o->flags = 0;
        const Dcb* at = &MarkerItems[k % 4];
        o->place = Orient { at->place.x + (k / 4) * 3 * U, at->place.y, at->place.z, 0, 0, 0 };
        o->prev_place = o->place;
        o->velocity = FixedVec {};
        ItemAiData* ai = o->ai_data ? o->ai_data : dcb_AllocAiData(o);
        if (!ai) continue;
        memcpy(ai->ai_name, "bcar", 5);
        ai->order_pending = 1;
        ai->path_group = 4;
        ai->path_start = k % 4;
        o->event_handler = aiveh_GroundEvent;
        o->move_fn = aiveh_GroundMove;
        aiveh_GroundInit(o);
    }
}

void BM_AiVehiclesInWorldTick(benchmark::State& state)
{
    TheMission();
    SetUpCars();
    // The world update runs for a game with a player: the first person.
    LocalPlayer.object = &OItems[0];
    uint32_t tick = WorldTick.tickCount;
    // A step is 16 updates, a whole round of the people's decision phases
    // and the cars' thinks, so that both sides of the pair meet the same mix.
    auto update = [&](int32_t carsIn) {
        for (int32_t k = 0; k < kCars; k++)
            Car(k)->type_index = carsIn;
        for (int32_t n = 0; n < 16; n++) {
            for (int32_t i = 0; i < DCB_OITEMS; i++)
                org_Tick(&OItems[i]);
            world_Update(tick++);
        }
    };
    PairedTimes t = bench_Paired(state, [&] { update(0); }, [&] { update(1); }, true);
    t.base /= 16;
    t.subject /= 16;
    int32_t moving = 0, fighting = 0, alive = 0;
    for (int32_t k = 0; k < kCars; k++) {
        const AiVehicleBrain* b = aiveh_Brain(Car(k));
        moving += b && b->steer.speed != 0;
        fighting += b && b->current_state == AIST_GROUND_COMBAT;
        alive += Car(k)->hit_points > 0;
    }
    bench_Report(state, t, "people", "people_and_cars", "cars_over_people");
    state.counters["tick_share"] = t.subject / 0.016;
    state.counters["vehicles_share"] = (t.subject - t.base) / 0.016;
    state.counters["cars_moving"] = moving;
    state.counters["cars_in_combat"] = fighting;
    state.counters["cars_whole"] = alive;
    for (int32_t k = 0; k < kCars; k++) {
        Car(k)->type_index = 1;
        Car(k)->event_handler = nullptr;
        Car(k)->move_fn = nullptr;
    }
    LocalPlayer.object = nullptr;
    aiveh_ResetAll();
}
BENCHMARK(BM_AiVehiclesInWorldTick)->Iterations(64)->Unit(benchmark::kMillisecond);

} // namespace
