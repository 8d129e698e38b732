// A dedicated server's team deathmatch with 50 players for one second of
// updates (62 frames of 16 ms): every frame each player's relays (the players
// that matter most to him, the people and vehicles near him, the rounds fired
// since his last relay) and the game clock; every 31 frames a player's map
// markers; once a second the game-type rules (zones, hills, flags, the end
// rules). Bodies stand over 400 x 400 units with 30 other people and 20
// vehicles; four rounds are logged a frame.
// "share_of_core" is the time of the second over one second. Every frame the
// messages queued for each player are counted and let go, as the send would:
// "client_bytes_s", "client_kbit_s" and "client_msgs_s" are what one client
// is sent in the second (message bytes only: no packet, UDP or IP headers). The baseline, measured in the same run, is a plain pass over
// every pair of players a frame (distance, then the nearest ten kept).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/math.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mission/score.h"
#include "mp/channel.h"
#include "mp/clientmsg.h"
#include "mp/relay.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "platform/platform.h"
#include "soldiers/player.h"
#include "weapons/action.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t kPlayers = 50;
const int32_t kPeople = 30;
const int32_t kVehicles = 20;
const int32_t kFrames = 62;
const int32_t kMarkerPeriod = 31;

struct Game
{
    ItemDef items[4] {};
    ScoreRulesBlock rules[GAME_TYPES] {};
    std::vector<PlayerSlot*> slots;
};

uint32_t g_seed = 777;
uint32_t Next()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

void Place(Dcb* o, ItemDef* def, int32_t index, int32_t team)
{
    o->type_index = index;
    o->def = def;
    o->hit_points = def->hp;
    o->team = (int16_t)team;
    o->place.x = (int32_t)(Next() % 400) << 16;
    o->place.y = -((int32_t)(Next() % 400) << 16);
    o->place.z = 20 << 16;
    o->place.yaw = Next() << 8;
    o->prev_place = o->place;
    o->first_door = -1;
}

Game& TheGame()
{
    static Game* g = [] {
        Game* g = new Game;
        tool_CreateHeaps(64u << 20, 4u << 20, 1u << 20);
        math_InitSinTable();
        plat_UseTestClock(1);
        plat_SetTestClock(1000);
        dcb_AllocPoolsAt(0);
        world_Clear();
        objw_Reset();
        act_Init();
        wpn_ResetRun();
        wpn_ResetTable();
        player_Reset();
        NetGame = 1;
        LocalServer = 1;
        ServerHasPlayer = 0;
        cfgfile_SetDefaults();
        GameSettings.maxplayers = kPlayers;
        GameSettings.dedicated = 1;
        GameSettings.time_limit = 0;
        g->items[1].id = 1;
        g->items[1].kind = ITEM_PERSON;
        g->items[1].hp = 100;
        g->items[1].score = 10;
        g->items[2].id = 2;
        g->items[2].kind = ITEM_VEHICLE;
        g->items[2].hp = 500;
        ItemDefs = g->items;
        ItemDefCount = 3;
        score_SetDefaults(g->rules);
        ScoreRules = g->rules;
        ServerGameType = GT_TDM;
        server_Init();
        server_SetGameState(3);
        rules_MissionStart();
        relay_Reset();
        for (int32_t i = 0; i < kPlayers; i++) {
            JoinRecord r = {};
            r.netId = 100 + (uint32_t)i;
            r.classId = 5;
            r.name = "player";
            PlayerSlot* s = server_PlayerAdd(&r);
            if (!s) break;
            server_SetSlotState(s, SLOT_IN_GAME);
            const int32_t team = 1 + i % 2;
            Dcb* d = &OItems[1 + i];
            Place(d, &g->items[1], 1, team);
            d->flags |= DCB_PLAYER_BODY;
            s->object = d;
            s->team = (uint8_t)team;
            rules_ResetSlot(s);
            g->slots.push_back(s);
        }
        for (int32_t i = 0; i < kPeople; i++)
            Place(&OItems[1 + kPlayers + i], &g->items[1], 1, 1 + i % 2);
        OItemCount = 1 + kPlayers + kPeople;
        for (int32_t i = 0; i < kVehicles; i++)
            Place(&MItems[i], &g->items[2], 2, 0);
        MItemCount = kVehicles;
        return g;
    }();
    return *g;
}

struct Queued
{
    double bytes = 0, messages = 0;
};

// Counts and lets go of what every player has queued.
void Drain(const Game& g, Queued* q)
{
    for (PlayerSlot* s : g.slots)
        while (QueuedMessage* m = s->channel.pending.first) {
            q->bytes += m->length;
            q->messages += 1;
            channel_ReleaseNode(m);
        }
}

// One second of the server's relays and rules.
void OneSecond(Game& g, Queued* q)
{
    for (int32_t f = 0; f < kFrames; f++) {
        ServerState.frame++;
        for (int32_t k = 0; k < 4; k++) {
            const Dcb* shooter = g.slots[Next() % g.slots.size()]->object;
            RoundFiredMsg m = {};
            m.id = 1;
            m.x = shooter->place.x;
            m.y = shooter->place.y;
            m.z = shooter->place.z;
            m.shooterLink = (uint16_t)(dcb_NetIndex(shooter) + 1);
            server_LogRound(&m, shooter, shooter->place.yaw, 0);
        }
        rules_Frame();
        for (size_t i = 0; i < g.slots.size(); i++) {
            PlayerSlot* s = g.slots[i];
            server_RelayAll(s);
            if ((ServerState.frame + (uint32_t)i) % kMarkerPeriod == 0)
                server_UpdateMapMarkers(s->playerNumber, (int32_t)(ServerState.frame / kMarkerPeriod) & 3);
        }
        Drain(g, q);
    }
    server_UpdateZones();
    server_UpdateTeamZones();
    server_CountHillMembers();
    server_FlagHoldingLimit();
    server_FlagStateRoundRobin();
    server_ApplyRules();
    Drain(g, q);
}

// Every pair of players a frame: distance, then the nearest ten kept.
double PlainPairs(const Game& g)
{
    double sum = 0;
    std::vector<double> d(g.slots.size());
    for (int32_t f = 0; f < kFrames; f++)
        for (const PlayerSlot* a : g.slots) {
            for (size_t j = 0; j < g.slots.size(); j++) {
                const Dcb* b = g.slots[j]->object;
                const double dx = ((double)b->place.x - a->object->place.x) / 65536.0;
                const double dy = ((double)b->place.y - a->object->place.y) / 65536.0;
                const double dz = ((double)b->place.z - a->object->place.z) / 65536.0;
                d[j] = std::sqrt(dx * dx + dy * dy + dz * dz);
            }
            std::partial_sort(d.begin(), d.begin() + 10, d.end());
            sum += d[9];
        }
    return sum;
}

void BM_ServerSecond(benchmark::State& state)
{
    Game& g = TheGame();
    using Clock = std::chrono::steady_clock;
    double update = 0, plain = 0;
    Queued q;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        OneSecond(g, &q);
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(PlainPairs(g));
        const Clock::time_point t2 = Clock::now();
        update += std::chrono::duration<double, std::milli>(t1 - t0).count();
        plain += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = (double)state.iterations();
    const double clients = (double)g.slots.size();
    state.counters["players"] = clients;
    state.counters["second_ms"] = update / n;
    state.counters["share_of_core"] = update / n / 1000.0;
    state.counters["plain_pairs_ms"] = plain / n;
    state.counters["second_vs_plain_pairs"] = plain > 0 ? update / plain : 0;
    // Message bytes queued for one client in one second (no packet, UDP or IP
    // headers), in bytes and in kilobits (1,000 bits).
    state.counters["client_bytes_s"] = q.bytes / n / clients;
    state.counters["client_kbit_s"] = q.bytes * 8.0 / 1000.0 / n / clients;
    state.counters["client_msgs_s"] = q.messages / n / clients;
}
BENCHMARK(BM_ServerSecond)->Iterations(16)->Unit(benchmark::kMillisecond);

} // namespace
