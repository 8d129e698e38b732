#include "world/tick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ai/ai.h"
#include "ai/ainode.h"
#include "ai/aivbrain.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "mission/cine.h"
#include "mission/mission.h"
#include "mp/server.h"
#include "render/face.h"
#include "render/shadow.h"
#include "soldiers/player.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "weapons/round.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/world.h"

WorldTick_t WorldTick;
int32_t WorldFrozenFlag;

static int Moves(DcbMoveFn fn)
{
    return fn != nullptr && fn != move_Empty;
}

// The attached effect follows the move; people and moving things move
// their shadows too.
static void AfterMove(Dcb* o, int shadow)
{
    if (o->effect) part_UpdateAttachedEffect(o);
    if (shadow && ShadowsOn > 0 && o->shadow) shadow_UpdateCaster(o->shadow, o);
}

void world_FollowMove(Dcb* person)
{
    AfterMove(person, 1);
    if (person->face) model_FaceSetPosition(person->face, person);
}

static void Think(Dcb* o)
{
    world_UpdateBuildingCover(o);
    if (o->type_index != 0 && o->event_handler) o->event_handler(o, DCBEV_THINK, 0);
}

// A full rebuild finds each object's candidates through a grid of the static
// and moving things instead of walking both pools for every object. Each
// candidate is entered in the cell of its position; a query looks at every
// cell within its own reach plus the largest reach of an entered candidate
// (its radius, plus 5.0 for a moving thing), so no pair within reach of each
// other is missed. What the query finds is marked in a bit set over the
// pools and taken from it in pool order (DITEMS first, then MITEMS, each by
// index), so the same tests run in the same order as the walk of the pools.
// Cells are 8.0 square, hashed into a fixed table. A candidate whose reach
// is above 16.0 is kept aside and found by every query; a query whose reach
// spans too many cells walks the pools.
namespace {
enum
{
    GRID_SHIFT = 19, // 8.0 units
    GRID_BUCKETS = 4096,
    GRID_MAX_SPAN = 12, // cells a side beyond which a query walks
    GRID_POOL_KEYS = DCB_DITEMS + DCB_MITEMS, // keys a pool, and its largest count
    GRID_ENTRIES = 2 * GRID_POOL_KEYS,
    GRID_WORDS = GRID_ENTRIES / 64 + 1,
    GRID_POOLS = 2,
};
const int64_t kMovingExtra = 5 * 65536;
const int64_t kGridWideReach = 16 * 65536;

struct NearGrid
{
    int32_t head[GRID_BUCKETS];
    int32_t next[GRID_ENTRIES];
    int32_t key[GRID_ENTRIES]; // pool * GRID_POOL_KEYS + index
    int32_t entryCount;
    int32_t wide[GRID_ENTRIES];
    int32_t wideCount;
    int64_t reach; // the largest reach of an entered candidate
    uint64_t found[GRID_WORDS];
};
NearGrid s_grid;

struct NearPool
{
    Dcb* base;
    int32_t count;
    int64_t extra;
};

void NearPools(NearPool out[GRID_POOLS])
{
    out[0] = { DItems, DItemCount, 0 };
    out[1] = { MItems, MItemCount, kMovingExtra };
}

uint32_t Bucket(int64_t cx, int64_t cy)
{
    return ((uint32_t)cx * 73856093u ^ (uint32_t)cy * 19349663u) & (GRID_BUCKETS - 1);
}

// False when the pools do not fit the grid's keys; the rebuild then walks.
bool BuildGrid()
{
    NearGrid& g = s_grid;
    NearPool pools[GRID_POOLS];
    NearPools(pools);
    for (int32_t b = 0; b < GRID_BUCKETS; b++)
        g.head[b] = -1;
    g.entryCount = 0;
    g.wideCount = 0;
    g.reach = 0;
    for (int32_t p = 0; p < GRID_POOLS; p++) {
        if (!pools[p].base) continue;
        if (pools[p].count > GRID_POOL_KEYS) return false;
        for (int32_t i = 0; i < pools[p].count; i++) {
            const Dcb* c = &pools[p].base[i];
            if (c->type_index == 0 || (c->flags & DCB_INACTIVE)) continue;
            const int32_t key = p * GRID_POOL_KEYS + i;
            const int64_t reach = std::max<int64_t>(0, (int64_t)c->radius + pools[p].extra);
            if (reach > kGridWideReach) {
                g.wide[g.wideCount++] = key;
                continue;
            }
            g.reach = std::max(g.reach, reach);
            const uint32_t b = Bucket(c->place.x >> GRID_SHIFT, c->place.y >> GRID_SHIFT);
            g.key[g.entryCount] = key;
            g.next[g.entryCount] = g.head[b];
            g.head[b] = g.entryCount++;
        }
    }
    return true;
}

// Marks the grid's candidates for a reach around the object in the found
// set; false when the object has to walk the pools.
bool MarkCandidates(const Dcb* o, int64_t reach)
{
    NearGrid& g = s_grid;
    const int64_t e = std::max<int64_t>(0, reach) + g.reach;
    const int64_t x0 = ((int64_t)o->place.x - e) >> GRID_SHIFT, x1 = ((int64_t)o->place.x + e) >> GRID_SHIFT;
    const int64_t y0 = ((int64_t)o->place.y - e) >> GRID_SHIFT, y1 = ((int64_t)o->place.y + e) >> GRID_SHIFT;
    if (x1 - x0 >= GRID_MAX_SPAN || y1 - y0 >= GRID_MAX_SPAN) return false;
    for (int32_t k = 0; k < g.wideCount; k++)
        g.found[g.wide[k] >> 6] |= 1ull << (g.wide[k] & 63);
    for (int64_t cy = y0; cy <= y1; cy++)
        for (int64_t cx = x0; cx <= x1; cx++)
            for (int32_t en = g.head[Bucket(cx, cy)]; en >= 0; en = g.next[en])
                g.found[g.key[en] >> 6] |= 1ull << (g.key[en] & 63);
    return true;
}

// The near test of one candidate; NEAR_FULL when the near array is full and
// the list ends here.
enum NearResult
{
    NEAR_NO,
    NEAR_ADDED,
    NEAR_FULL
};
NearResult TryNear(Dcb* o, int64_t reach, Dcb* c, int64_t extra)
{
    WorldTick_t& w = WorldTick;
    if (c->type_index == 0 || (c->flags & DCB_INACTIVE) || c == o) return NEAR_NO;
    const int64_t r = reach + c->radius + extra;
    const int64_t dx = llabs((int64_t)c->place.x - o->place.x);
    const int64_t dy = llabs((int64_t)c->place.y - o->place.y);
    const int64_t dz = llabs((int64_t)c->place.z - o->place.z);
    if (dx > r || dy > r || dz > r) return NEAR_NO;
    const double d = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
    if ((int64_t)d > r) return NEAR_NO;
    if (w.nearUsed >= NEAR_ARRAY_SIZE) return NEAR_FULL;
    w.nearArray[w.nearUsed++] = c;
    o->near_count++;
    return NEAR_ADDED;
}

// One object's near list; with the grid built, through its candidates.
void BuildNearList(Dcb* o, bool grid)
{
    if (!o || !o->def) return;
    int32_t reach;
    switch (o->def->kind) {
    case ITEM_VEHICLE: reach = o->radius + 5 * 65536; break;
    case ITEM_PERSON:
    case ITEM_OBJECT: reach = o->radius + 2 * 65536; break;
    default: return;
    }
    WorldTick_t& w = WorldTick;
    o->near_first = &w.nearArray[w.nearUsed];
    o->near_count = 0;
    // With the array full the walk would end at its first near candidate:
    // the list stays empty either way.
    if (w.nearUsed >= NEAR_ARRAY_SIZE) return;
    NearPool pools[GRID_POOLS];
    NearPools(pools);
    if (grid && MarkCandidates(o, reach)) {
        // Every marked word is taken and cleared, also after the list ends.
        NearGrid& g = s_grid;
        bool full = false;
        for (int32_t wd = 0; wd < GRID_WORDS; wd++) {
            for (uint64_t bits = g.found[wd]; bits && !full; bits &= bits - 1) {
                const int32_t key = wd * 64 + __builtin_ctzll(bits);
                const NearPool& p = pools[key / GRID_POOL_KEYS];
                full = TryNear(o, reach, &p.base[key % GRID_POOL_KEYS], p.extra) == NEAR_FULL;
            }
            g.found[wd] = 0;
        }
        return;
    }
    for (const NearPool& p : pools) {
        if (!p.base) continue;
        for (int32_t i = 0; i < p.count; i++)
            if (TryNear(o, reach, &p.base[i], p.extra) == NEAR_FULL) return;
    }
}
} // namespace

void world_BuildNearList(Dcb* o)
{
    BuildNearList(o, false);
}

static void RebuildAll()
{
    WorldTick.rebuildCounter = 0;
    WorldTick.rebuildCompanion = 0;
    WorldTick.nearUsed = 0;
    const bool grid = BuildGrid();
    Dcb* pools[2] = { OItems, MItems };
    for (int p = 0; p < 2; p++) {
        if (!pools[p]) continue;
        for (int32_t i = 0; i < (p == 0 ? OItemCount : MItemCount); i++) {
            Dcb* o = &pools[p][i];
            if (o->type_index != 0 && !(o->flags & DCB_INACTIVE)) BuildNearList(o, grid);
        }
    }
}

void world_RebuildNearLists()
{
    // Called after objects were spawned, loaded or moved in bulk.
    world_BuildingsChanged();
    RebuildAll();
}

static void Update(uint32_t tick);

// A body the server plays itself (a robot's), which no client reports.
static bool RobotBody(const Dcb* o)
{
    const PlayerSlot* s = server_FindSlotByObject(o);
    return s && s->robot;
}

// The building-cover tests of the tick's think calls and moves walk a list
// of buildings taken afresh for each tick.
void world_Update(uint32_t tick)
{
    world_UseBuildingList(1);
    Update(tick);
    world_UseBuildingList(0);
}

static void Update(uint32_t tick)
{
    WorldTick_t& w = WorldTick;
    // 1
    if (w.rebuildCounter < NEAR_REBUILD_CALLS)
        w.rebuildCounter++;
    else
        RebuildAll();
    // 2: a dedicated server has no player object of its own; its world
    // runs all the same (the vehicles it sends its players, their rounds,
    // the flags and their return timers).
    const bool dedicated = NetGame && LocalServer && !ServerHasPlayer;
    if (GamePaused || !OItems || (!LocalPlayer.object && !dedicated)) return;
    if (CinePlaying) {
        // 3
        for (int32_t i = 0; i < MItemCount; i++) MItems[i].prev_place = MItems[i].place;
    } else {
        // 4: MITEMS, every tick
        for (int32_t i = 0; i < MItemCount; i++) {
            Dcb* o = &MItems[i];
            if (o->type_index == 0) continue;
            if (o->lifetime != 0 && --o->lifetime == 0) {
                // Only the authority removes; elsewhere the host's removal
                // follows, and the object runs again from the next tick.
                if (LocalServer) server_RemoveObject(o);
                continue;
            }
            if (o->think_timer <= 0) Think(o);
            if (o->type_index == 0) continue; // removed by its own handler
            if (Moves(o->move_fn)) {
                o->move_fn(o);
                AfterMove(o, 1);
            }
            if (o->type_index != 0) o->think_timer--;
        }
        // 5
        fx_TickDebris();
        mission_Tick();
        fx_TickDownwashVolumes();
        round_UpdateAll();
        kz_ProcessImpacts();
        aiveh_Tick();
        // 6: one eighth of DITEMS
        for (int32_t i = (int32_t)(tick & 7); i < DItemCount; i += 8) {
            Dcb* o = &DItems[i];
            if (o->type_index == 0) continue;
            if (o->think_timer > 0) {
                o->think_timer -= 8;
            } else {
                const int handled = o->event_handler != nullptr;
                Think(o);
                world_BuildingMoved(o);
                if (!handled && o->type_index != 0) o->think_timer = 62;
            }
            if (o->def && Moves(o->move_fn)) {
                o->move_fn(o);
                world_BuildingMoved(o);
                AfterMove(o, 0);
            }
        }
        // 7
        for (int32_t i = 0; i < DoorPartCount && i < DOOR_PARTS; i++) door_UpdateParts(&DoorParts[i]);
        // 8: one sixty-fourth of the markers
        for (int32_t i = (int32_t)(tick & 63); i < MarkerCount; i += 64) {
            Dcb* o = &MarkerItems[i];
            if (o->type_index == 0) continue;
            if (o->event_handler) {
                if (o->think_timer > 0)
                    o->think_timer -= 64;
                else
                    o->event_handler(o, DCBEV_THINK, 0);
            }
            if (o->move_fn) o->move_fn(o);
        }
        // 9
        if ((tick & 63) == 0) {
            ai_AgeAlarms();
            ainode_DecayEdgePenalties();
        }
    }
    // 10: people. On a dedicated server the players' bodies go where their
    // reports put them (the server has no view of its own to move them by):
    // only what they touch there counts. A robot's body has no reports: the
    // server walks it, and its move keeps it out of the other bodies as a
    // host's does (left unmoved, robots that spawned on one marker stood
    // inside each other for the whole game, and every round a robot fired
    // struck the team mates it stood in).
    for (int32_t i = 0; i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if (dedicated && o->type_index != 0 && (o->flags & DCB_PLAYER_BODY) && !RobotBody(o)) {
            // Its model stands where it is, for the rounds that meet it.
            move_BuildTransform(o);
            move_TouchAt(o);
            world_FollowMove(o);
            continue;
        }
        if ((o->move_word == 0 || o->move_fn == move_Empty) && Moves(o->move_fn)) o->move_fn(o);
        world_FollowMove(o);
    }
    // 11-12
    world_UpdateListener();
    if (!CinePlaying) w.tickCount++;
    cine_Tick();
}
