// The world tick: which pools run in which tick, the think timers' steps,
// expiry and removal, people last, and the near lists.
#include "world/tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/svclog.h"
#include "mission/mission.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "support/servertap.h"
#include "core/netgame.h"
#include "render/face.h"
#include "render/models/gpmfile.h"
#include "render/shadow.h"
#include "soldiers/player.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

const int32_t UNIT = 65536;
std::vector<Dcb*> g_calls;
void Record(Dcb* o) { g_calls.push_back(o); }
void RecordEvent(Dcb* o, int32_t, int32_t) { g_calls.push_back(o); }

class TickTest : public ::testing::Test
{
protected:
    ItemDef vehicle {}, thing {};
    Dcb player {};
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        vehicle.kind = ITEM_VEHICLE;
        thing.kind = ITEM_DECORATION;
        WorldTick = {};
        ShadowsOn = 0;
        svclog_Clear();
        GamePaused = 0;
        CinePlaying = 0;
        LocalServer = 1;
        LocalPlayer.object = &player;
        g_calls.clear();
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        coll_ShapeOf = coll_ModelShape;
        world_Clear();
        dcb_FreePools();
        LocalServer = 0;
    }
    Dcb* Put(Dcb* pool, int32_t i, int32_t* count, ItemDef* def)
    {
        Dcb* o = &pool[i];
        o->type_index = 1;
        o->def = def;
        if (*count <= i) *count = i + 1;
        return o;
    }
};

TEST_F(TickTest, DitemsRunOneEighthAndMarkersOneSixtyFourth)
{
    Dcb* d3 = Put(DItems, 3, &DItemCount, &thing);
    Dcb* d11 = Put(DItems, 11, &DItemCount, &thing);
    Dcb* d4 = Put(DItems, 4, &DItemCount, &thing);
    d3->think_timer = d11->think_timer = d4->think_timer = 20;
    Dcb* m5 = Put(MarkerItems, 5, &MarkerCount, &thing);
    m5->event_handler = RecordEvent;
    m5->think_timer = 100;

    world_Update(3); // DITEMS 3, 11, ...; markers 3, 67, ...
    EXPECT_EQ(d3->think_timer, 12);
    EXPECT_EQ(d11->think_timer, 12);
    EXPECT_EQ(d4->think_timer, 20);
    EXPECT_EQ(m5->think_timer, 100);
    world_Update(64 + 5);
    EXPECT_EQ(m5->think_timer, 36);
    EXPECT_EQ(d3->think_timer, 12);
    world_Update(128 + 5);
    EXPECT_EQ(m5->think_timer, -28);
    EXPECT_TRUE(g_calls.empty());
    world_Update(192 + 5); // due: the handler thinks
    EXPECT_EQ(g_calls.size(), 1u);

    // A DITEMS object without a handler that is due waits 62 ticks.
    d4->think_timer = 0;
    world_Update(4);
    EXPECT_EQ(d4->think_timer, 62);
}

TEST_F(TickTest, MitemsThinkMoveAndExpire)
{
    Dcb* a = Put(MItems, 0, &MItemCount, &vehicle);
    a->event_handler = RecordEvent;
    a->move_fn = Record;
    a->think_timer = 1;
    world_Update(0);
    EXPECT_EQ(g_calls.size(), 1u); // moved, not due
    EXPECT_EQ(a->think_timer, 0);
    world_Update(1);
    EXPECT_EQ(g_calls.size(), 3u); // thought, then moved
    EXPECT_EQ(a->think_timer, -1);

    // Lifetime 1: skipped in the tick it runs out; removed with authority.
    for (int authority : { 1, 0 }) {
        g_calls.clear();
        svclog_Clear();
        const ServerTap tap = servertap_Start();
        NetGame = tap.savedNet;
        LocalServer = authority;
        Dcb* b = Put(MItems, 1, &MItemCount, &vehicle);
        b->move_fn = Record;
        b->lifetime = 1;
        b->think_timer = 5;
        world_Update(2);
        EXPECT_EQ(b->type_index != 0, authority == 0) << authority;
        EXPECT_EQ(servertap_Count(tap, SC_REMOVE_OBJECT), authority) << authority;
        servertap_Stop(tap);
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), b), 0) << authority;
        if (!authority) {
            EXPECT_EQ(b->think_timer, 5);
            world_Update(3); // updated again from the next tick
            EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), b), 1);
        }
    }
}

TEST_F(TickTest, PeopleWithAMoveWordAreLeftAlone)
{
    Dcb* p0 = Put(OItems, 0, &OItemCount, &vehicle);
    Dcb* p1 = Put(OItems, 1, &OItemCount, &vehicle);
    p0->move_fn = p1->move_fn = Record;
    p1->move_word = 1;
    world_Update(0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], p0);
}

// A dedicated server leaves its clients' bodies where their reports put
// them, but walks its robots itself: a robot's body runs its move (which
// keeps it out of the others), a client's does not.
TEST_F(TickTest, ADedicatedServerMovesItsRobotsBodiesAndNotItsClients)
{
    const int32_t keptNet = NetGame, keptHas = ServerHasPlayer;
    PlayerTable* const keptTable = ServerPlayerTable;
    std::vector<PlayerSlot> slots(3);
    PlayerTable table {};
    table.count = 3;
    table.slots = slots.data();
    ServerPlayerTable = &table;
    NetGame = 1;
    ServerHasPlayer = 0;
    LocalPlayer.object = nullptr;
    Dcb* robot = Put(OItems, 0, &OItemCount, &vehicle);
    Dcb* client = Put(OItems, 1, &OItemCount, &vehicle);
    for (Dcb* b : { robot, client }) {
        b->flags |= DCB_PLAYER_BODY;
        b->move_fn = Record;
    }
    slots[1].inUse = slots[2].inUse = 1;
    slots[1].robot = 1;
    slots[1].object = robot;
    slots[2].object = client;
    world_Update(0);
    ServerPlayerTable = keptTable;
    NetGame = keptNet;
    ServerHasPlayer = keptHas;
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], robot);
}

TEST_F(TickTest, PausedOrWithoutPlayerOnlyTheNearListsAdvance)
{
    Dcb* a = Put(MItems, 0, &MItemCount, &vehicle);
    a->move_fn = Record;
    GamePaused = 1;
    for (int i = 0; i < 40; i++) world_Update((uint32_t)i);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(WorldTick.tickCount, 0u);
    EXPECT_EQ(WorldTick.rebuildCounter, 40 - 33);
    GamePaused = 0;
    LocalPlayer.object = nullptr;
    world_Update(0);
    EXPECT_TRUE(g_calls.empty());
    LocalPlayer.object = &player;
    world_Update(0);
    EXPECT_EQ(WorldTick.tickCount, 1u);
}

TEST_F(TickTest, NearListsRebuildOnTheThirtyThirdCallAndStopAtTheCap)
{
    Dcb* v = Put(MItems, 0, &MItemCount, &vehicle);
    v->radius = UNIT;
    Dcb* near = Put(DItems, 0, &DItemCount, &thing);
    near->place.x = 7 * UNIT; // 1 + 5 + 1 reach
    Dcb* far = Put(DItems, 1, &DItemCount, &thing);
    far->place.x = 8 * UNIT;
    near->radius = far->radius = UNIT;
    far->place.x = 7 * UNIT + 1;
    for (int i = 0; i < 32; i++) world_Update((uint32_t)i);
    EXPECT_EQ(v->near_count, 0);
    world_Update(32);
    EXPECT_EQ(v->near_count, 1);
    EXPECT_EQ(((Dcb**)v->near_first)[0], near);

    // Many vehicles around one spot: the array fills and the last lists stay empty.
    world_Clear();
    for (int i = 0; i < 60; i++) {
        Dcb* o = Put(MItems, i, &MItemCount, &vehicle);
        o->radius = UNIT;
    }
    for (int i = 0; i < 1200; i++) Put(DItems, i, &DItemCount, &thing)->radius = UNIT;
    world_RebuildNearLists();
    EXPECT_EQ(WorldTick.nearUsed, NEAR_ARRAY_SIZE);
    EXPECT_EQ(MItems[0].near_count, 1200 + 59);
    EXPECT_EQ(MItems[1].near_count, 1259);
    EXPECT_EQ(MItems[2].near_count, NEAR_ARRAY_SIZE - 2 * 1259);
    EXPECT_EQ(MItems[59].near_count, 0);
}

std::vector<std::string> Log()
{
    std::vector<std::string> out;
    for (int i = 0; i < svclog_Count(); i++) out.push_back(svclog_Line(i));
    return out;
}

// A debris piece that writes where the debris step runs.
void PieceMark(DebrisPiece*)
{
    svclog_Add("fx_TickDebris");
}

TEST_F(TickTest, NeighbouringStepsRunInTheirPlaces)
{
    fx_ResetDownwash();
    // A rotor volume left alone long ago: each downwash step halves it.
    Dcb heli {};
    fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x40000);
    DownwashVolumes[0].lastRefresh = (int32_t)WorldTick.tickCount - 100;
    ModelHeader pieceModel {};
    DebrisPiece* piece = fx_TakeDebrisPiece();
    piece->model = &pieceModel;
    piece->move = PieceMark;
    EffectInstance effect {};
    Dcb* m = Put(MItems, 0, &MItemCount, &vehicle);
    m->move_fn = Record; // effects and shadows follow a move
    m->effect = &effect;
    shadow_Reset();
    m->shadow = shadow_Register(m, 0);
    m->place.x = 3 * UNIT;
    m->think_timer = 5;
    Dcb* d = Put(DItems, 0, &DItemCount, &thing);
    d->move_fn = Record;
    d->effect = &effect;
    d->shadow = shadow_Register(d, 0); // static things move no shadow
    d->place.x = 4 * UNIT;
    d->think_timer = 50;
    Dcb* p = Put(OItems, 0, &OItemCount, &vehicle);
    p->shadow = shadow_Register(p, 1);
    p->face = 0x8001;
    p->place.x = 9 * UNIT;
    p->place.y = -4 * UNIT;
    FaceInstances[1] = FaceInstance {};
    ShadowsOn = 1;
    // The mission's step eases the gauges toward the player's hit points.
    player.hit_points = 80;
    MissionGauges = MissionGauges_t {};
    world_Update(64);
    EXPECT_FLOAT_EQ(MissionGauges.hitPoints, 10.0f) << "an eighth of the way";
    // The face follows its person: the slot assignment measures from there.
    EXPECT_EQ(FaceInstances[1].x, 9 * UNIT);
    EXPECT_EQ(FaceInstances[1].y, -4 * UNIT);
    const std::vector<std::string> tick64 = { "fx_TickDebris", "ai_AgeAlarms", "world_UpdateListener" };
    EXPECT_EQ(Log(), tick64);
    EXPECT_EQ(DownwashVolumes[0].strength, 0x20000) << "the downwash step ran";
    // The moved things' shadows follow them; the static thing's does not.
    EXPECT_EQ(ShadowRecords[m->shadow & 0x7FFF].x, 3 * UNIT);
    EXPECT_EQ(ShadowRecords[d->shadow & 0x7FFF].x, 0);
    EXPECT_EQ(ShadowRecords[p->shadow & 0x7FFF].x, 9 * UNIT);

    // Shadows off; tick 1 runs no DITEMS slot 0 and no alarm ageing.
    svclog_Clear();
    ShadowsOn = 0;
    AmmoDef nothing {}; // kill-zone type 0: the impact does nothing
    const FixedVec at = { 0, 0, 0 };
    round_AddImpact(&nothing, &at, nullptr, 0, 0);
    world_Update(1);
    EXPECT_EQ(RoundImpactCount, 0) << "the tick applies and empties the impact list";
    const std::vector<std::string> tick1 = { "fx_TickDebris", "world_UpdateListener" };
    EXPECT_EQ(Log(), tick1);
    EXPECT_EQ(DownwashVolumes[0].strength, 0x10000);
    EXPECT_EQ(WorldTick.tickCount, 2u);

    // In a cinematic the moving things only keep their previous place; people
    // still run, and the world tick count stands still.
    svclog_Clear();
    CinePlaying = 1;
    m->place.x = 7 * UNIT;
    world_Update(2);
    CinePlaying = 0;
    const std::vector<std::string> cine = { "world_UpdateListener" };
    EXPECT_EQ(Log(), cine);
    EXPECT_FLOAT_EQ(MissionGauges.hitPoints, 18.75f) << "two steps, none in the cinematic";
    EXPECT_EQ(m->prev_place.x, 7 * UNIT);
    EXPECT_EQ(m->think_timer, 3);
    EXPECT_EQ(WorldTick.tickCount, 2u);
    fx_ResetDebris();
}

// A region of code 4 around the origin in building DItems[0].
VolumePlane g_planes[6] = {
    { { UNIT, 0, 0 }, -UNIT }, { { -UNIT, 0, 0 }, -UNIT }, { { 0, UNIT, 0 }, -UNIT },
    { { 0, -UNIT, 0 }, -UNIT }, { { 0, 0, UNIT }, -UNIT }, { { 0, 0, -UNIT }, -UNIT },
};
const CollShape* RegionShape(Dcb*)
{
    static CollisionVolume v {};
    static CollNode node {};
    static CollShape shape {};
    v.type = VOL_REGION;
    coll_SetVolumeValue(&v, 4);
    const int32_t box[6] = { -UNIT, UNIT, -UNIT, UNIT, -UNIT, UNIT };
    for (int i = 0; i < 6; i++) v.box[i] = node.box[i] = box[i];
    v.planeCount = 6;
    v.planes = g_planes;
    math_FixedIdentity(&node.matrix);
    node.volumeCount = 1;
    node.volumes = &v;
    shape = { 1, &node };
    return &shape;
}

TEST_F(TickTest, StaticThingsWithoutHandlerRefreshTheirRegionsEverySecond)
{
    ItemDef house {};
    house.kind = ITEM_BUILDING;
    Dcb* h = Put(DItems, 0, &DItemCount, &house);
    h->radius = 4 * UNIT;
    h->think_timer = 1000;
    Dcb* crate = Put(DItems, 1, &DItemCount, &thing);
    coll_ShapeOf = RegionShape;
    world_Update(1); // due: regions, then 62 ticks to wait
    EXPECT_EQ(crate->think_timer, 62);
    EXPECT_NE(crate->flags & DCB_INDOORS, 0u);
    // Nine visits later (72 ticks) it refreshes again.
    crate->place.x = 3 * UNIT;
    uint32_t tick = 9;
    for (; crate->think_timer > 0; tick += 8) world_Update(tick);
    EXPECT_NE(crate->flags & DCB_INDOORS, 0u) << "not yet refreshed";
    world_Update(tick);
    EXPECT_EQ(crate->flags & DCB_INDOORS, 0u);
    EXPECT_EQ(crate->think_timer, 62);
    EXPECT_EQ(tick, 1u + 8 * 9);
}

TEST_F(TickTest, NearListReachByKindAndPool)
{
    ItemDef person {}, object {}, building {};
    person.kind = ITEM_PERSON;
    object.kind = ITEM_OBJECT;
    building.kind = ITEM_BUILDING;
    enum { D, M, O };
    const struct
    {
        const char* name;
        ItemDef* subject;
        int pool; // the candidate's
        int32_t x, y; // candidate position; both radii 1
        uint32_t flags;
        int near;
    } cases[] = {
        { "vehicle, static at 7", &vehicle, D, 7 * UNIT, 0, 0, 1 }, // 1 + 5 + 1
        { "vehicle, static beyond 7", &vehicle, D, 7 * UNIT + 1, 0, 0, 0 },
        { "vehicle, static diagonal", &vehicle, D, 6 * UNIT, 6 * UNIT, 0, 0 }, // each axis within, 8.49 away
        { "vehicle, moving at 12", &vehicle, M, 12 * UNIT, 0, 0, 1 }, // 1 + 5 + 1 + 5
        { "vehicle, moving beyond 12", &vehicle, M, 12 * UNIT + 1, 0, 0, 0 },
        { "person, static at 4", &person, D, 4 * UNIT, 0, 0, 1 }, // 1 + 2 + 1
        { "person, static beyond 4", &person, D, 4 * UNIT + 1, 0, 0, 0 },
        { "object, moving at 9", &object, M, 9 * UNIT, 0, 0, 1 },
        { "hidden static", &vehicle, D, UNIT, 0, DCB_INACTIVE, 0 },
        { "people are never entered", &vehicle, O, UNIT, 0, 0, 0 },
    };
    for (const auto& k : cases) {
        world_Clear();
        Dcb* s = Put(MItems, 0, &MItemCount, k.subject);
        s->radius = UNIT;
        Dcb* c = k.pool == D ? Put(DItems, 0, &DItemCount, &thing)
            : k.pool == M    ? Put(MItems, 1, &MItemCount, &vehicle)
                             : Put(OItems, 0, &OItemCount, &person);
        c->radius = UNIT;
        c->place.x = k.x;
        c->place.y = k.y;
        c->flags = k.flags;
        WorldTick.nearUsed = 0;
        world_BuildNearList(s);
        EXPECT_EQ(s->near_count, k.near) << k.name;
    }
    // Buildings, decorations and markers keep the list they had.
    Dcb* b = Put(MItems, 2, &MItemCount, &building);
    Dcb* kept[1] = { b };
    b->near_first = kept;
    b->near_count = 1;
    world_BuildNearList(b);
    EXPECT_EQ(b->near_first, (void*)kept);
    EXPECT_EQ(b->near_count, 1);
}

// The near lists and the tick's building-cover tests against the plain walks
// they replace (every candidate of both pools for every object; every static
// thing for every cover test), kept here as written before, on random worlds.
namespace reference {

    struct NearLists
    {
        Dcb* array[NEAR_ARRAY_SIZE];
        int32_t used;
    };

    void BuildNearList(NearLists& w, Dcb* o, std::vector<std::pair<int32_t, int32_t>>& lists)
    {
        if (!o || !o->def) return;
        int32_t reach;
        switch (o->def->kind) {
        case ITEM_VEHICLE:
            reach = o->radius + 5 * 65536;
            break;
        case ITEM_PERSON:
        case ITEM_OBJECT:
            reach = o->radius + 2 * 65536;
            break;
        default:
            return;
        }
        lists.push_back({ w.used, 0 });
        struct Pool
        {
            Dcb* base;
            int32_t count;
            int64_t extra;
        };
        const Pool pools[2] = { { DItems, DItemCount, 0 }, { MItems, MItemCount, 5 * 65536 } };
        for (const Pool& p : pools) {
            if (!p.base) continue;
            for (int32_t i = 0; i < p.count; i++) {
                Dcb* c = &p.base[i];
                if (c->type_index == 0 || (c->flags & DCB_INACTIVE) || c == o) continue;
                const int64_t r = (int64_t)reach + c->radius + p.extra;
                const int64_t dx = llabs((int64_t)c->place.x - o->place.x);
                const int64_t dy = llabs((int64_t)c->place.y - o->place.y);
                const int64_t dz = llabs((int64_t)c->place.z - o->place.z);
                if (dx > r || dy > r || dz > r) continue;
                const double d = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
                if ((int64_t)d > r) continue;
                if (w.used >= NEAR_ARRAY_SIZE) return;
                w.array[w.used++] = c;
                lists.back().second++;
            }
        }
    }

    // Every object's list as (first entry, count), in rebuild order.
    void RebuildAll(NearLists& w, std::vector<std::pair<int32_t, int32_t>>& lists)
    {
        w.used = 0;
        Dcb* pools[2] = { OItems, MItems };
        for (int p = 0; p < 2; p++)
            for (int32_t i = 0; i < (p == 0 ? OItemCount : MItemCount); i++) {
                Dcb* o = &pools[p][i];
                if (o->type_index != 0 && !(o->flags & DCB_INACTIVE)) BuildNearList(w, o, lists);
            }
    }

    int32_t Kind(const Dcb* o)
    {
        return o && o->def ? o->def->kind : 0;
    }

    void Cover(Dcb* o, uint32_t entries[REGION_ENTRIES], uint32_t* bits)
    {
        CollState.regionBits = 0;
        CollState.regionCount = 0;
        memset(CollState.regions, 0, sizeof CollState.regions);
        const int32_t centre[1][4] = { { o->place.x, o->place.y, o->place.z, 0 } };
        const int32_t radius[1] = { 0x8000 };
        const int isBuilding = Kind(o) == ITEM_BUILDING;
        for (int32_t i = 0; DItems && i < DItemCount; i++) {
            Dcb* b = &DItems[i];
            if (b == o || !b->type_index || Kind(b) != ITEM_BUILDING) continue;
            if (isBuilding)
                CollState.regions[0] = coll_OwnRegion(o);
            else
                world_RegionTest(centre, radius, 1, b);
        }
        memcpy(entries, CollState.regions, sizeof CollState.regions);
        *bits = CollState.regionBits;
    }

    // The cover of a point: every building of the pool in order.
    int32_t CoverAt(const FixedVec& at, uint32_t entries[REGION_ENTRIES], uint32_t* bits)
    {
        CollState.regionBits = 0;
        CollState.regionCount = 0;
        memset(CollState.regions, 0, sizeof CollState.regions);
        const int32_t centre[1][4] = { { at.x, at.y, at.z, 0 } };
        const int32_t radius[1] = { 0x8000 };
        for (int32_t i = 0; DItems && i < DItemCount; i++)
            if (DItems[i].type_index && Kind(&DItems[i]) == ITEM_BUILDING)
                world_RegionTest(centre, radius, 1, &DItems[i]);
        memcpy(entries, CollState.regions, sizeof CollState.regions);
        *bits = CollState.regionBits;
        return CollState.regionCount;
    }

} // namespace reference

uint32_t g_seed;
int32_t Rand(int32_t n)
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return (int32_t)((g_seed >> 8) % (uint32_t)n);
}

class TickReferenceTest : public TickTest
{
protected:
    ItemDef person {}, object {}, building {};
    ItemDef* kinds[5] = { &vehicle, &person, &object, &thing, &building };
    void SetUp() override
    {
        TickTest::SetUp();
        person.kind = ITEM_PERSON;
        object.kind = ITEM_OBJECT;
        building.kind = ITEM_BUILDING;
    }
    // count objects of a pool at random places around a few clusters (and
    // some far out), with random radii, kinds, free slots and hidden ones.
    void Scatter(Dcb* pool, int32_t count, int32_t* used, int32_t spread)
    {
        static const int32_t clusters[4][2] = { { 0, 0 }, { -300, 40 }, { 1000, -1000 }, { -30000, 30000 } };
        for (int32_t i = 0; i < count; i++) {
            Dcb* o = Put(pool, i, used, kinds[Rand(5)]);
            const int32_t* c = clusters[Rand(4)];
            o->place.x = c[0] * UNIT + Rand(spread * UNIT) - spread * UNIT / 2;
            o->place.y = c[1] * UNIT + Rand(spread * UNIT) - spread * UNIT / 2;
            o->place.z = Rand(8 * UNIT) - 4 * UNIT;
            const int32_t r = Rand(100);
            o->radius = r < 3 ? 60 * UNIT + Rand(200 * UNIT) : r < 5 ? -Rand(2 * UNIT) : Rand(4 * UNIT);
            if (Rand(10) == 0) o->flags |= DCB_INACTIVE;
            if (Rand(12) == 0) o->type_index = 0;
            if (Rand(200) == 0) o->place.x = Rand(2) ? INT32_MAX - Rand(UNIT) : INT32_MIN + Rand(UNIT);
        }
    }
};

TEST_F(TickReferenceTest, NearListsMatchTheWalkOfBothPools)
{
    struct World
    {
        uint32_t seed;
        int32_t people, moving, statics, spread; // spread in units
    } worlds[] = {
        { 1, 40, 300, 300, 40 },
        { 2, 256, 1200, 1200, 120 }, // full pools
        { 3, 20, 200, 1200, 6 }, // dense: the near array fills
        { 4, 0, 50, 0, 20 },
        { 5, 100, 600, 900, 400 },
    };
    auto lists = std::make_unique<reference::NearLists>();
    for (const World& k : worlds) {
        g_seed = k.seed;
        world_Clear();
        memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
        Scatter(OItems, k.people, &OItemCount, k.spread);
        Scatter(MItems, k.moving, &MItemCount, k.spread);
        Scatter(DItems, k.statics, &DItemCount, k.spread);
        std::vector<std::pair<int32_t, int32_t>> want;
        reference::RebuildAll(*lists, want);
        world_RebuildNearLists();
        EXPECT_EQ(WorldTick.nearUsed, lists->used) << k.seed;
        ASSERT_TRUE(std::equal(lists->array, lists->array + lists->used, WorldTick.nearArray)) << k.seed;
        size_t n = 0;
        Dcb* pools[2] = { OItems, MItems };
        for (int p = 0; p < 2; p++)
            for (int32_t i = 0; i < (p == 0 ? OItemCount : MItemCount); i++) {
                Dcb* o = &pools[p][i];
                if (o->type_index == 0 || (o->flags & DCB_INACTIVE) || o->def == &thing
                    || o->def == &building)
                    continue;
                ASSERT_LT(n, want.size()) << k.seed;
                EXPECT_EQ(o->near_first, (void*)&WorldTick.nearArray[want[n].first]) << k.seed << " " << i;
                EXPECT_EQ(o->near_count, want[n].second) << k.seed << " " << i;
                n++;
            }
        EXPECT_EQ(n, want.size()) << k.seed;
        if (k.seed == 3) {
            EXPECT_EQ(WorldTick.nearUsed, NEAR_ARRAY_SIZE); // the cap was met
        }
    }
}

// A building model: two nested region volumes (values 2 and 4) in a cube of
// half size h units around the origin.
struct Building
{
    VolumePlane planes[2][6];
    CollisionVolume volumes[2];
    CollisionPart part;
    CollisionModel collision;
    ModelHeader model;
    explicit Building(int32_t h)
    {
        memset(this, 0, sizeof *this);
        for (int v = 0; v < 2; v++) {
            const int32_t half = (h - v) * UNIT;
            for (int k = 0; k < 6; k++) {
                planes[v][k].normal[k / 2] = k & 1 ? -UNIT : UNIT;
                planes[v][k].d = -half;
            }
            volumes[v].type = VOL_REGION;
            coll_SetVolumeValue(&volumes[v], v == 0 ? 4 : 2);
            const int32_t box[6] = { -half, half, -half, half, -half, half };
            memcpy(volumes[v].box, box, sizeof box);
            volumes[v].planeCount = 6;
            volumes[v].planes = planes[v];
        }
        const int32_t box[6] = { -h * UNIT, h * UNIT, -h * UNIT, h * UNIT, -h * UNIT, h * UNIT };
        memcpy(part.box, box, sizeof box);
        memcpy(collision.box, box, sizeof box);
        part.volumeCount = 2;
        part.volumes = volumes;
        collision.partCount = 1;
        collision.parts = &part;
        collision.volumeCount = 2;
        collision.volumes = volumes;
        collision.planeCount = 12;
        collision.planes = planes[0];
        model.collision = &collision;
    }
};

int g_covered, g_coverMismatches, g_indoorMismatches, g_pointsCovered, g_pointMismatches;
Building* g_houses[3];
ItemDef* g_buildingDef;
int32_t g_carryOdds; // one think in this many carries a building away

// Each think compares what the tick's cover test found with the walk, and
// the cover of a point nearby; then it now and then turns a static thing
// into a building (telling the cover tests, as the game's writers do),
// empties one, or carries a building elsewhere (telling them of the move).
void CompareCover(Dcb* o, int32_t, int32_t)
{
    uint32_t want[REGION_ENTRIES], bits;
    const uint32_t indoors = o->flags & DCB_INDOORS;
    uint32_t got[REGION_ENTRIES];
    memcpy(got, o->region_entries, sizeof got);
    reference::Cover(o, want, &bits);
    g_covered++;
    if (memcmp(got, want, sizeof want) != 0) g_coverMismatches++;
    if ((indoors != 0) != ((bits & 0x2) != 0)) g_indoorMismatches++;
    const FixedVec at
        = { o->place.x + Rand(12 * UNIT) - 6 * UNIT, o->place.y + Rand(12 * UNIT) - 6 * UNIT, o->place.z };
    uint32_t atWant[REGION_ENTRIES], atGot[REGION_ENTRIES];
    int32_t gotCount = 0;
    const int32_t wantCount = reference::CoverAt(at, atWant, &bits);
    world_BuildingCoverAt(&at, atGot, &gotCount);
    g_pointsCovered++;
    if (gotCount != wantCount || memcmp(atGot, atWant, sizeof atWant) != 0 || CollState.regionBits != bits)
        g_pointMismatches++;
    o->think_timer = Rand(3);
    const int32_t pick = Rand(DItemCount > 0 ? DItemCount : 1);
    if (DItemCount > 0 && Rand(40) == 0) {
        Dcb* d = &DItems[pick];
        d->def = g_buildingDef;
        d->model = &g_houses[Rand(3)]->model;
        d->radius = (4 + Rand(6)) * UNIT;
        math_OrientToFixedMatrix(&d->transform, &d->place);
        world_BuildingsChanged();
    } else if (DItemCount > 0 && Rand(60) == 0) {
        DItems[pick].type_index = 0;
    } else if (DItemCount > 0 && Rand(g_carryOdds) == 0 && DItems[pick].def == g_buildingDef) {
        Dcb* d = &DItems[pick];
        d->place.x += Rand(30 * UNIT) - 15 * UNIT;
        d->place.y += Rand(30 * UNIT) - 15 * UNIT;
        math_OrientToFixedMatrix(&d->transform, &d->place);
        world_BuildingMoved(d);
    }
}

void Wander(Dcb* o)
{
    o->place.x += Rand(UNIT) - UNIT / 2;
    o->place.y += Rand(UNIT) - UNIT / 2;
}

// A building's own move: mostly a drift within a unit, now and then a jump
// of up to 12.0 or a larger radius.
void Shift(Dcb* o)
{
    const int32_t r = Rand(10);
    const int32_t step = r == 0 ? 24 * UNIT : 2 * UNIT;
    o->place.x += Rand(step) - step / 2;
    o->place.y += Rand(step) - step / 2;
    if (r == 1) o->radius += Rand(3 * UNIT);
    math_OrientToFixedMatrix(&o->transform, &o->place);
}

TEST_F(TickReferenceTest, BuildingCoverMatchesTheWalkOfEveryStaticThing)
{
    Building small(2), middle(4), large(7);
    g_houses[0] = &small;
    g_houses[1] = &middle;
    g_houses[2] = &large;
    g_buildingDef = &building;
    const struct
    {
        uint32_t seed;
        int32_t carryOdds;
        bool wide; // some buildings too wide for the grid
    } worlds[] = {
        { 11, 1000000, false }, // buildings move only by their own moves
        { 12, 200, false }, // some carried by thinks
        { 13, 1000000, true }, // some too wide for the grid
        { 14, 1, true }, // so many carried that the list is taken again within a tick
    };
    for (const auto& k : worlds) {
        const uint32_t seed = k.seed;
        g_seed = seed;
        g_carryOdds = k.carryOdds;
        world_Clear();
        memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
        // Statics over 40 x 40 units, every third a building of one of three
        // sizes (overlapping ones give more than four entries); moving
        // things among them, every one thinking every few ticks.
        for (int32_t i = 0; i < 600; i++) {
            Dcb* d = Put(DItems, i, &DItemCount, i % 3 ? kinds[Rand(4)] : &building);
            d->place = Orient { Rand(40 * UNIT) - 20 * UNIT, Rand(40 * UNIT) - 20 * UNIT,
                Rand(2 * UNIT) - UNIT, 0, 0, 0 };
            if (d->def == &building) {
                d->model = &g_houses[Rand(3)]->model;
                d->radius = (3 + Rand(6)) * UNIT;
                if (k.wide && Rand(20) == 0) d->radius = (40 + Rand(200)) * UNIT;
                coll_OwnRegion(d) = (uint32_t)Rand(1 << 20);
                if (Rand(4) == 0) d->move_fn = Shift;
            }
            math_OrientToFixedMatrix(&d->transform, &d->place);
            d->event_handler = CompareCover;
            d->think_timer = Rand(20);
        }
        for (int32_t i = 0; i < 400; i++) {
            Dcb* m = Put(MItems, i, &MItemCount, kinds[Rand(4)]);
            m->place = Orient { Rand(40 * UNIT) - 20 * UNIT, Rand(40 * UNIT) - 20 * UNIT,
                Rand(2 * UNIT) - UNIT, 0, 0, 0 };
            m->radius = UNIT;
            m->event_handler = CompareCover;
            m->move_fn = Wander;
            m->think_timer = Rand(4);
        }
        g_covered = g_coverMismatches = g_indoorMismatches = g_pointsCovered = g_pointMismatches = 0;
        for (uint32_t t = 0; t < 80; t++)
            world_Update(t);
        EXPECT_GT(g_covered, 10000) << seed;
        EXPECT_EQ(g_coverMismatches, 0) << seed;
        EXPECT_EQ(g_indoorMismatches, 0) << seed;
        EXPECT_EQ(g_pointsCovered, g_covered) << seed;
        EXPECT_EQ(g_pointMismatches, 0) << seed;
    }
    // Between ticks the tests walk the pool: a building made without notice
    // is found at once.
    world_Clear();
    Dcb* m = Put(MItems, 0, &MItemCount, &vehicle);
    world_UpdateBuildingCover(m);
    EXPECT_EQ(m->region_entries[0], 0u);
    Dcb* d = Put(DItems, 5, &DItemCount, &building);
    d->model = &middle.model;
    d->radius = 4 * UNIT;
    math_OrientToFixedMatrix(&d->transform, &d->place);
    world_UpdateBuildingCover(m);
    EXPECT_EQ(m->region_entries[0], coll_RegionEntry(5, 0));
    EXPECT_NE(m->flags & DCB_INDOORS, 0u);
}

// Cover tests within a tick find a building where it stands after it moved
// or grew, whether by its own move (a little, within the list's slack, or
// far) or carried by another object's think, which tells the cover tests.
int32_t g_moveToX, g_growTo;
Dcb* g_carried;
void MoveTo(Dcb* o)
{
    o->place.x = g_moveToX;
    if (g_growTo) o->radius = g_growTo;
    math_OrientToFixedMatrix(&o->transform, &o->place);
}
void Carry(Dcb* o, int32_t, int32_t)
{
    o->think_timer = 0;
    if (!g_carried) return;
    MoveTo(g_carried);
    world_BuildingMoved(g_carried);
}
void ThinkAgain(Dcb* o, int32_t, int32_t)
{
    o->think_timer = 0;
}

TEST_F(TickReferenceTest, BuildingsMovedWithinATickAreFoundWhereTheyStand)
{
    Building house(12); // regions within 12.0 of its middle
    ItemDef carrier {};
    carrier.kind = ITEM_DECORATION;
    // DItems[0], the building, runs before DItems[8], the thinker, in the
    // ticks of the first eighth; the carrier (MITEMS) runs before both.
    // Grid cells are 8.0 wide: the thinker at x (cell 1 or 2) is out of the
    // building's reach before the move, and within it after.
    const struct
    {
        const char* name;
        int32_t fromX, fromRadius; // units
        bool carried;
        int32_t toX2, toRadius; // half units; units (0: kept)
        int32_t thinkerX2; // half units
    } moves[] = {
        { "a small own move", 6, 1, false, 15, 0, 17 },
        { "a long own move", 1, 1, false, 16, 0, 17 },
        { "carried far", 1, 1, true, 16, 0, 17 },
        { "grown while carried", 6, 1, true, 12, 10, 33 },
    };
    uint32_t tick = 0;
    for (const auto& k : moves) {
        world_Clear();
        memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
        Dcb* b = Put(DItems, 0, &DItemCount, &building);
        b->model = &house.model;
        b->place = Orient { k.fromX * UNIT, 4 * UNIT, 0, 0, 0, 0 };
        b->radius = k.fromRadius * UNIT;
        b->think_timer = 1000;
        math_OrientToFixedMatrix(&b->transform, &b->place);
        Dcb* t = Put(DItems, 8, &DItemCount, &thing);
        t->place = Orient { k.thinkerX2 * UNIT / 2, 4 * UNIT, 0, 0, 0, 0 };
        t->event_handler = ThinkAgain;
        g_moveToX = k.toX2 * UNIT / 2;
        g_growTo = k.toRadius * UNIT;
        // The carrier's think is the tick's first cover test, before the move.
        Put(MItems, 0, &MItemCount, &carrier)->event_handler = Carry;
        g_carried = k.carried ? b : nullptr;
        if (!k.carried) b->move_fn = MoveTo;
        world_UpdateBuildingCover(t);
        EXPECT_EQ(t->region_entries[0], 0u) << k.name << ": within reach before the move";
        world_Update(tick);
        tick += 8;
        EXPECT_EQ(b->place.x, g_moveToX) << k.name;
        EXPECT_EQ(t->region_entries[0], coll_RegionEntry(0, 0)) << k.name;
        EXPECT_NE(t->flags & DCB_INDOORS, 0u) << k.name;
    }
    g_carried = nullptr;
}

} // namespace
