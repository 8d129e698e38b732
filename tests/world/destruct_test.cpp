// Death behaviours of destroyed objects, tick by tick, on a world without a
// terrain height field (the ground is at 0 everywhere) and a water level the
// test chooses. Expected values are worked out by hand from the fall, sink
// and debris rules.
#include "world/destruct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "mp/msgids.h"
#include "render/models/gpmfile.h"
#include "support/partfixture.h"
#include "support/servertap.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/alarm.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

// A husk model of `segments` drawn nodes (node n's pivot at (n, 0, 0) units),
// named points, and a first collision part reaching 0.5 below its origin.
struct HuskModel
{
    ModelHeader header {};
    RenderModel lod {};
    std::vector<ModelSegment> segments;
    std::vector<ModelNode> nodes;
    CollisionModel collision {};
    CollisionPart part {};

    explicit HuskModel(int32_t segmentCount, int32_t radius = 4 * U)
    {
        segments.resize((size_t)segmentCount);
        for (int32_t n = 0; n < segmentCount; n++)
            segments[(size_t)n].pivot[0] = (float)n;
        lod.segmentCount = segmentCount;
        lod.segments = segments.data();
        header.lods[0] = &lod;
        header.radius = radius;
        part.box[4] = -U / 2;
        part.box[5] = U / 2;
        collision.partCount = 1;
        collision.parts = &part;
        header.collision = &collision;
    }
    void AddNode(const char* name, int32_t x, int32_t y, int32_t z)
    {
        ModelNode node {};
        node.pos[0] = x;
        node.pos[1] = y;
        node.pos[2] = z;
        str_Copy(node.name, sizeof node.name, name);
        nodes.push_back(node);
        header.nodes = nodes.data();
        header.nodeCount = (int32_t)nodes.size();
    }
};

class DestructTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        math_InitSinTable();
        svclog_Clear();
        snd_ClearRecord();
        partfixture_Reset();
        // The effects the destruction names, each a small puff.
        for (const char* name : { "Effect_Boat01Steam", "Effect_BoatExpSec", "Effect_BoatExp_OilFire", "Effect_Boatexp_Bub2m", "Effect_Boatexp_Bubm", "Effect_Boatexp_Lastbubm", "Effect_Boatexp_Oilm", "Effect_Boatexp_Shockm", "Effect_BurnScar", "Effect_DustBounce", "Effect_DustBounceF", "Effect_DustBounceS", "Effect_FireballOnly", "Effect_FlashPop", "Effect_GiantExp", "Effect_LargeSplash", "Effect_MedSplash", "Effect_PDust_M", "Effect_PDust_S", "Effect_ShipSmoke", "Effect_ShockWaterBrdg", "Effect_SmlSplash", "Effect_Smoke", "Effect_Type5Bubs", "Effect_Type6Bubs", "Effect_VexpL", "Effect_VexpM", "Effect_VexpS", "Effect_VexpSL" })
            partfixture_Add(name);
        fx_ResetDebris();
        RoundImpactCount = 0;
        WorldTick.tickCount = 1000;
        EnvSettings.waterHeight = -100 * U; // dry land unless a test floods it
        memset(&ammo, 0, sizeof ammo);
        for (AmmoDef*& kz : AmmoKillZones)
            kz = &ammo;
        memset(&def, 0, sizeof def);
        def.kind = ITEM_VEHICLE;
    }
    void TearDown() override
    {
        for (AmmoDef*& kz : AmmoKillZones)
            kz = nullptr;
        worldtest_SetRole(0, 0, 0);
        part_KillAllEffects(); // their end callbacks write into the objects
        worldtest_EndWorld();
    }
    // A moving object of the definition at (x, y, z) units with the husk.
    Dcb* Object(HuskModel* husk, int32_t x = 0, int32_t y = 0, int32_t z = 0)
    {
        Dcb* o = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
        o->type_index = 1;
        o->def = &def;
        o->husk_model = husk ? &husk->header : nullptr;
        o->place = Orient { x * U, y * U, z * U, 0, 0, 0 };
        o->radius = U;
        return o;
    }
    int Logged(const char* prefix) { return svclog_CountPrefix(prefix); }
    // Spawn requests for an effect of that name.
    static int Spawned(const char* name)
    {
        int n = 0;
        for (int32_t i = 0; i < part_SpawnCount(); i++) {
            const char* d = part_SpawnAt(i)->request.definition;
            n += d && std::strcmp(d, name) == 0;
        }
        return n;
    }
    AmmoDef ammo;
    ItemDef def;
};

TEST_F(DestructTest, TheTableChoosesStartTickAndFlagsByUnitType)
{
    struct Row
    {
        int32_t unitType;
        DcbMoveFn tick;
        uint32_t flags;
    };
    const Row rows[] = {
        { 1, destruct_TickWreck, 0xC },
        { 2, destruct_TickWreck, 0xC },
        { 10, destruct_TickWreck, 0xC },
        { 5, destruct_TickUnit5, 0x4 },
        { 6, destruct_TickUnit6, 0xC },
        { 7, destruct_TickUnit7, 0xC },
        { 8, destruct_TickUnit8, 0xC },
        { 11, nullptr, 0xC },
    };
    for (const Row& r : rows) {
        const DeathBehaviourEntry* e = destruct_FindBehaviour(r.unitType);
        ASSERT_NE(e, nullptr) << r.unitType;
        EXPECT_EQ(e->tick, r.tick) << r.unitType;
        EXPECT_EQ(e->flags, r.flags) << r.unitType;
    }
    EXPECT_EQ(destruct_FindBehaviour(0), nullptr) << "the closing row is never found";
    EXPECT_EQ(destruct_FindBehaviour(4), nullptr);
    EXPECT_EQ(destruct_FindBehaviour(12), nullptr);
}

TEST_F(DestructTest, AnUnlistedUnitTypeExplodesAndGetsNoDeathMovement)
{
    HuskModel husk(1);
    def.unit_type = 4;
    Dcb* o = Object(&husk, 0, 0, 5);
    o->flags = DCB_STATIC;
    o->move_fn = destruct_TickWreck;
    destruct_OnDeath(o, 0);
    EXPECT_EQ(o->flags, DCB_NOT_ALIVE | DCB_HUSK);
    EXPECT_EQ(o->move_fn, nullptr);
    EXPECT_EQ(RoundImpactCount, 1) << "the explosion's blast";
    destruct_OnDeath(nullptr, 0); // nothing for no object
}

TEST_F(DestructTest, ABoatKeepsItsModelAndOnlyLosesItsLife)
{
    HuskModel husk(1);
    def.unit_type = 5;
    Dcb* o = Object(&husk);
    destruct_OnDeath(o, 0);
    EXPECT_EQ(o->flags, (uint32_t)DCB_NOT_ALIVE);
    EXPECT_EQ(o->move_fn, destruct_TickUnit5);
    EXPECT_EQ(o->velocity.z, 0);
    EXPECT_EQ(snd_RecordCountName("EXPLO_SHIP_TINY"), 1);
}

TEST_F(DestructTest, TheDeadObjectsMountedWeaponsGoWithIt)
{
    HuskModel husk(1);
    def.unit_type = 1;
    ItemDef gunDef {};
    gunDef.attrib = ITEMA_WEAPON_STORE; // EWeap
    ItemDef crateDef {};
    Dcb* o = Object(&husk);
    o->group = 7;
    Dcb* gun = Object(nullptr);
    gun->def = &gunDef;
    gun->group = 7;
    Dcb* otherGun = Object(nullptr);
    otherGun->def = &gunDef;
    otherGun->group = 8;
    Dcb* cargo = Object(nullptr);
    cargo->def = &crateDef;
    cargo->group = 7;
    destruct_OnDeath(o, 0);
    EXPECT_EQ(gun->type_index, 0);
    EXPECT_NE(otherGun->type_index, 0) << "another group";
    EXPECT_NE(cargo->type_index, 0) << "not a weapon";
    EXPECT_EQ(o->group, 0);
}

TEST_F(DestructTest, AStartWithoutAHuskModelLeavesNoDeathMovement)
{
    def.unit_type = 1;
    Dcb* o = Object(nullptr);
    destruct_OnDeath(o, 0);
    EXPECT_EQ(o->move_fn, nullptr);
    EXPECT_EQ(RoundImpactCount, 0);
}

// A wreck released at 10.0 with no vertical speed: after n ticks it has
// fallen 334 x n(n+1)/2, and it lands on the first tick whose next height is
// at or below the ground (0) less its underside (0.5).
TEST_F(DestructTest, AWreckFalls334ATickAndScorchesTheTerrainWhereItLands)
{
    HuskModel husk(1);
    def.unit_type = 1;
    Dcb* o = Object(&husk, 3, 4, 10);
    o->move_fn = destruct_TickWreck;
    const int32_t ground = -U / 2;
    int64_t z = 10 * U, vz = 0;
    int ticks = 0;
    while (o->move_fn && ticks < 1000) {
        vz -= 334;
        const int64_t next = z + vz;
        destruct_TickWreck(o);
        ticks++;
        if (next <= ground) {
            EXPECT_EQ(o->place.z, ground);
            break;
        }
        z = next;
        ASSERT_EQ(o->place.z, z) << "tick " << ticks;
        ASSERT_EQ(o->velocity.z, vz) << "tick " << ticks;
    }
    EXPECT_EQ(ticks, 64) << "the first n with 334 x n(n+1)/2 >= 10.5 units";
    EXPECT_EQ(o->move_fn, nullptr);
    EXPECT_EQ(Logged("polytrn_AddScorchByKind 196608 262144 7"), 1);
    EXPECT_EQ(snd_RecordCountName("IMP_VCL_DROP"), 1);
    EXPECT_EQ(RoundImpactCount, 1) << "the landing blast";
}

TEST_F(DestructTest, AWreckLandingOnAnotherObjectMakesNoScorch)
{
    HuskModel husk(1);
    def.unit_type = 1;
    Dcb* o = Object(&husk, 0, 0, 10);
    o->move_fn = destruct_TickWreck;
    // A slab whose solid box tops out at 3.0.
    ItemDef slabDef {};
    slabDef.kind = ITEM_BUILDING;
    ByteBuffer file;
    ModelResource box {};
    const float lo[3] = { -4, -4, -1 }, hi[3] = { 4, 4, 3 };
    ASSERT_EQ(worldtest_BoxModel(&file, &box, lo, hi), 0) << gpm_LastReadError();
    Dcb* slab = dcb_TakeSlot(DItems, DCB_DITEMS, &DItemCount, 0);
    slab->type_index = 1;
    slab->def = &slabDef;
    slab->place = Orient { 0, 0, 0, 0, 0, 0 };
    slab->radius = 5 * U;
    slab->model = &box.header;
    move_BuildTransform(slab);
    for (int i = 0; i < 1000 && o->move_fn; i++)
        destruct_TickWreck(o);
    EXPECT_EQ(o->move_fn, nullptr);
    // Its underside (0.5 below its origin) on the slab's top; the volume
    // sweep rounds the top to a few raw units.
    EXPECT_NEAR(o->place.z, 3 * U - U / 2, 16);
    EXPECT_EQ(Logged("polytrn_AddScorchByKind"), 0);
    gpm_FreeModel(&box);
    bytebuf_Release(&file);
}

TEST_F(DestructTest, AWreckSinksSteadilyInWaterAfterItsSplash)
{
    HuskModel husk(1);
    EnvSettings.waterHeight = 5 * U;
    Dcb* o = Object(&husk, 0, 0, 6);
    o->velocity = FixedVec { 4096, 0, 0 };
    o->move_fn = destruct_TickWreck;
    for (int i = 0; i < 5000 && o->move_fn; i++)
        destruct_TickWreck(o);
    EXPECT_EQ(snd_RecordCountName("IMP_DEBLRG_WATER"), 1);
    EXPECT_EQ(o->velocity.z, -4096);
    EXPECT_EQ(o->velocity.x, 0) << "halved every tick under water";
    EXPECT_EQ(o->place.z, -U / 2);
    EXPECT_EQ(Logged("polytrn_AddScorchByKind"), 1) << "the sea floor is terrain";
}

// Boats and ships in 30.0 of water sink until they are more than 25.0 below
// the terrain, where the host removes them.
TEST_F(DestructTest, ASinkingShipIsRemovedMoreThan25BelowTheTerrain)
{
    for (int32_t unit : { 5, 6 }) {
        SCOPED_TRACE(unit);
        svclog_Clear();
        const ServerTap tap = servertap_Start();
        snd_ClearRecord();
        HuskModel husk(1);
        EnvSettings.waterHeight = 30 * U;
        def.unit_type = (uint8_t)unit;
        Dcb* o = Object(&husk, 0, 0, 30);
        o->velocity = FixedVec { 20000, -3000, 0 };
        destruct_OnDeath(o, 0);
        int32_t lastZ = o->place.z;
        int ticks = 0;
        while (o->type_index != 0 && ticks < 20000) {
            lastZ = o->place.z + o->velocity.z; // where this tick takes it
            ASSERT_EQ(o->move_fn, destruct_FindBehaviour(unit)->tick);
            o->move_fn(o);
            WorldTick.tickCount++;
            ticks++;
            if (o->type_index != 0) {
                ASSERT_GE(o->place.z, -25 * U) << "still in the world at tick " << ticks;
            }
        }
        EXPECT_EQ(o->type_index, 0) << "removed after " << ticks << " ticks";
        EXPECT_LT(lastZ, -25 * U);
        EXPECT_EQ(servertap_Count(tap, SC_REMOVE_OBJECT), 1);
        servertap_Stop(tap);
        MItemCount = 0;
    }
}

TEST_F(DestructTest, ABoatInShallowWaterSettlesOnTheBottom)
{
    HuskModel husk(1);
    EnvSettings.waterHeight = 10 * U; // exactly 10.0 deep counts as shallow
    def.unit_type = 5;
    def.particlefinale[0] = 'F';
    Dcb* o = Object(&husk, 0, 0, 10);
    destruct_OnDeath(o, 0);
    for (int i = 0; i < 20000 && o->move_fn; i++)
        o->move_fn(o);
    EXPECT_NE(o->type_index, 0);
    EXPECT_EQ(o->move_fn, nullptr);
    EXPECT_EQ(o->place.z, 0);
    EXPECT_EQ(Spawned("F"), 1) << "the finale effect";
}

TEST_F(DestructTest, ALargeShipInWaterExactly20DeepRestsOnTheBottom)
{
    HuskModel husk(1, U);
    EnvSettings.waterHeight = 20 * U;
    def.unit_type = 7;
    Dcb* o = Object(&husk, 0, 0, 20);
    destruct_OnDeath(o, 0);
    for (int i = 0; i < 20000 && o->move_fn; i++) {
        o->move_fn(o);
        WorldTick.tickCount++;
    }
    EXPECT_NE(o->type_index, 0);
    EXPECT_EQ(o->move_fn, nullptr);
    EXPECT_EQ(o->place.z, 0);
}

int SlotsPlaying(const Dcb* o, const char* sound)
{
    int n = 0;
    for (const EffectSlot& s : EffectSlots)
        n += s.object == o && s.sound && strcmp(s.sound, sound) == 0;
    return n;
}

// The large ship's hull nodes 1 to 3 smoke above the water (renewed every
// 64th tick) and stop under it; its alarms sound from eight seconds after
// the death.
TEST_F(DestructTest, ALargeShipSmokesAboveTheWaterAndSoundsItsAlarmsAfterEightSeconds)
{
    HuskModel husk(4);
    EnvSettings.waterHeight = 30 * U;
    Dcb* o = Object(&husk, 0, 0, 32);
    o->move_fn = destruct_TickUnit7;
    o->velocity = FixedVec { 1000, 0, 0 }; // drifting: the alarms stop only once it lies still
    o->class_words_a[1] = 1000; // died at tick 1000
    WorldTick.tickCount = 1024;
    destruct_TickUnit7(o);
    for (int n = 0; n < 3; n++)
        EXPECT_NE(o->hull_smoke[n], nullptr) << n;
    EXPECT_EQ(o->hull_smoke[3], nullptr) << "the model has no node 4";
    EXPECT_EQ(snd_RecordCountName("FLAME_ON"), 3);
    EXPECT_EQ(SlotsPlaying(o, "SHIP_GNRLALARM"), 0);
    WorldTick.tickCount = 1000 + 496;
    destruct_TickUnit7(o);
    EXPECT_EQ(SlotsPlaying(o, "SHIP_GNRLALARM"), 1);
    EXPECT_EQ(SlotsPlaying(o, "SHIP_FIREALARM"), 1);
    destruct_TickUnit7(o);
    EXPECT_EQ(SlotsPlaying(o, "SHIP_GNRLALARM"), 1) << "once";
    o->place.z = 20 * U;
    destruct_TickUnit7(o);
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(o->hull_smoke[n], nullptr) << n;
    EXPECT_EQ(snd_RecordCountName("FLAME_OFF"), 3);
}

// 40 drawn nodes, all of a kind that always flies: nodes 1..31 fly (the
// mask has 32 bits), node n takes husk_sub_part_types[n], and nodes past
// the sixteen entries take the last one.
TEST_F(DestructTest, DebrisFliesFromNodes1To31WithTheirKinds)
{
    HuskModel husk(40);
    def.unit_type = 1;
    def.debris_scale = 0.5f;
    const int32_t chunkL = fx_FindDebrisKind("CHUNK_L");
    ASSERT_EQ(chunkL, 4);
    def.husk_sub_part_types[15] = (uint8_t)chunkL;
    Dcb* o = Object(&husk, 10, 20, 5);
    destruct_OnDeath(o, 0);
    EXPECT_EQ(o->broken_parts, 0xFFFFFFFEu);
    int pieces = 0;
    for (const DebrisPiece& p : DebrisPieces) {
        if (!p.model) continue;
        pieces++;
        ASSERT_GE(p.node, 1);
        ASSERT_LE(p.node, 31);
        EXPECT_EQ(p.kind, fx_DebrisKindAt(p.node >= 15 ? chunkL : 0)) << (int)p.node;
        EXPECT_EQ(p.hiddenNodes, ~(1u << p.node));
        EXPECT_EQ(p.place.x, (10 + p.node) * U) << "moved by its pivot";
        EXPECT_EQ(p.place.y, 20 * U);
        EXPECT_EQ(p.scale, 0.5f);
        EXPECT_EQ(p.move, destruct_PieceMove);
        EXPECT_GE(p.bouncesLeft, 1);
    }
    EXPECT_EQ(pieces, 31);
    // The explosion's blast and one small blast where each piece starts.
    EXPECT_EQ(RoundImpactCount, 30) << "the queue holds 30 a tick";
}

TEST_F(DestructTest, AQuietDeathHasNoSoundPartEffectsOrTrails)
{
    HuskModel husk(4);
    husk.AddNode("Dead", 0, 0, U);
    def.unit_type = 1;
    str_Copy(def.sounddeath, sizeof def.sounddeath, "BOOM");
    str_Copy(def.particledeath, sizeof def.particledeath, "Effect_Dead");
    partfixture_Add("Effect_Dead"); // a definition of that name
    def.husk_sub_part_types[1] = def.husk_sub_part_types[2] = def.husk_sub_part_types[3]
        = 2; // CHUNK_S: a trail
    for (int32_t argument : { 0, (int32_t)DESTRUCT_QUIET }) {
        SCOPED_TRACE(argument);
        svclog_Clear();
        part_ClearSpawns();
        snd_ClearRecord();
        fx_ResetDebris();
        Dcb* o = Object(&husk);
        destruct_OnDeath(o, argument);
        const bool quiet = argument != 0;
        EXPECT_EQ(snd_RecordCountName("BOOM"), quiet ? 0 : 1);
        EXPECT_EQ(Spawned("Effect_Dead"), quiet ? 0 : 1);
        EXPECT_EQ(o->death_fx[DEATH_FX_DEAD][0] != nullptr, !quiet);
        int trails = 0;
        for (const DebrisPiece& p : DebrisPieces)
            trails += p.trail != nullptr;
        EXPECT_EQ(trails, quiet ? 0 : 3);
        MItemCount = 0;
    }
}

TEST_F(DestructTest, DeadPartEffectsStopUnderTheWaterAndEmptyTheirSlot)
{
    HuskModel husk(1);
    husk.AddNode("Dead", 0, 0, 0);
    str_Copy(def.particledeath, sizeof def.particledeath, "Effect_Dead");
    partfixture_Add("Effect_Dead"); // a definition of that name
    def.unit_type = 1;
    Dcb* o = Object(&husk, 0, 0, 10);
    destruct_OnDeath(o, 0);
    ASSERT_NE(o->death_fx[DEATH_FX_DEAD][0], nullptr);
    destruct_UpdateDeadParts(o);
    EXPECT_NE(o->death_fx[DEATH_FX_DEAD][0], nullptr);
    EnvSettings.waterHeight = 11 * U;
    destruct_UpdateDeadParts(o);
    EXPECT_EQ(o->death_fx[DEATH_FX_DEAD][0], nullptr);
}

TEST_F(DestructTest, AnEndedEffectEmptiesOnlyTheSlotStillHoldingIt)
{
    EffectInstance a {}, b {};
    EffectInstance* slot = &b;
    destruct_EffectEnded(&a, &slot);
    EXPECT_EQ(slot, &b) << "the slot was renewed since";
    destruct_EffectEnded(&b, &slot);
    EXPECT_EQ(slot, nullptr);
}

struct PieceCase
{
    const char* name;
    const char* kind;
    int8_t bounces;
    int32_t z, vz; // before the tick
    int32_t water;
    bool freed, still;
    int32_t afterZ, afterVz;
    int scorches;
};

// Debris one tick at a time: ground at 0 + 1/64, 334 a tick of gravity.
TEST_F(DestructTest, APieceBouncesRestsOrGoesAsItsKindSays)
{
    const PieceCase cases[] = {
        // z 0x1000 falling 0x2000 + 334 ends below the ground (0x400): it lands
        { "bounces up at the restitution", "CHUNK_M", 2, 0x1000, -0x2000, -100 * U, false, false, 0x400,
            (int32_t)((0x2000 + 334) * 0.25f), 0 },
        { "no bounces left: a scorch, then gone", "CHUNK_M", 0, 0x1000, -0x2000, -100 * U, true, false, 0, 0,
            1 },
        { "no bounces left, a kind that stays", "CHUNK_L", 0, 0x1000, -0x2000, -100 * U, false, true,
            0x1000 - 0x2000 - 334, 0, 1 },
        { "in the air it only falls", "CHUNK_M", 2, 10 * U, 0, -100 * U, false, false, 10 * U - 334, -334,
            0 },
        { "under water it sinks at 4096", "CHUNK_M", 2, 2 * U, 0, 5 * U, false, false, 2 * U - 4096, -4096,
            0 },
        { "reaching the sea floor frees it", "CHUNK_M", 2, 0x400, 0, 5 * U, true, false, 0, 0, 0 },
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        svclog_Clear();
        snd_ClearRecord();
        EnvSettings.waterHeight = c.water;
        DebrisPiece* p = fx_TakeDebrisPiece();
        HuskModel husk(2);
        p->model = &husk.header;
        p->kind = fx_DebrisKindAt(fx_FindDebrisKind(c.kind));
        p->bouncesLeft = p->bouncesTotal = c.bounces;
        p->place.z = c.z;
        p->velocity.z = c.vz;
        p->move = destruct_PieceMove;
        destruct_PieceMove(p);
        EXPECT_EQ(p->model == nullptr, c.freed);
        EXPECT_EQ(Logged("polytrn_AddScorchByKind"), c.scorches);
        if (c.freed) continue;
        EXPECT_EQ(p->move == nullptr, c.still);
        EXPECT_EQ(p->place.z, c.afterZ);
        EXPECT_EQ(p->velocity.z, c.afterVz);
        if (c.bounces && c.afterZ == 0x400) {
            EXPECT_EQ(p->bouncesLeft, c.bounces - 1);
        }
    }
}

// The class handler on the host: alive it waits; at 0 hit points it dies and
// is reported; the next call starts the death behaviour and tells clients.
TEST_F(DestructTest, TheGenericClassDiesThenStartsItsDeathOnTheNextCall)
{
    HuskModel husk(1);
    def.unit_type = 1;
    Dcb* o = Object(&husk, 0, 0, 10);
    const ServerTap tap = servertap_Start(); // a network game: kills are told too
    o->hit_points = 5;
    obj_GenericEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 992);
    EXPECT_EQ(o->flags, 0u);
    o->hit_points = 0;
    obj_GenericEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags, (uint32_t)DCB_NOT_ALIVE);
    EXPECT_EQ(o->think_timer, 4);
    EXPECT_EQ(o->class_words_a[1], 1000) << "the death tick";
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 1) << "the kill";
    EXPECT_EQ(o->move_fn, nullptr);
    obj_GenericEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->flags & (DCB_NOT_ALIVE | DCB_HUSK), (uint32_t)(DCB_NOT_ALIVE | DCB_HUSK));
    EXPECT_EQ(o->move_fn, destruct_TickWreck);
    EXPECT_EQ(o->think_timer, 32);
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 2) << "the destruction";
    obj_GenericEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 1024);
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 2) << "once";
    servertap_Stop(tap);
}

TEST_F(DestructTest, AClientStartsTheDeathOnTheHostsDestroyMessage)
{
    worldtest_SetRole(1, 0, 1);
    HuskModel husk(1);
    def.unit_type = 1;
    Dcb* o = Object(&husk, 0, 0, 10);
    o->hit_points = 0;
    obj_GenericEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->flags, 0u) << "only the host decides deaths";
    obj_GenericEvent(o, DCBEV_DESTROYED, 0);
    EXPECT_EQ(o->flags & (DCB_NOT_ALIVE | DCB_HUSK), (uint32_t)(DCB_NOT_ALIVE | DCB_HUSK));
    EXPECT_EQ(o->move_fn, destruct_TickWreck);
    EXPECT_EQ(RoundImpactCount, 0) << "blasts are the host's";
}

// The bursts of a debris message: the blast throws count / 2 fragments
// pitched r x 32768 and count / 2 pitched r x 65536 at (r | 256) x 20 (none
// in a network game), the cloud count pitched r x 16384 at (r | 256) x 30;
// yaw r x 65536; r drawn from generator C for yaw, pitch and speed in turn;
// at most 8 pieces.
TEST_F(DestructTest, DebrisBurstsThrowTheirFragmentsOverTheirAngles)
{
    AmmoDef table[2] {};
    table[1].bullet_mass = 7;
    AmmoDef* const savedDefs = AmmoDefs;
    const int32_t savedCount = AmmoDefCount;
    AmmoDefs = table;
    AmmoDefCount = 2;
    round_SetFragmentAmmo(1);
    partfixture_Add(DESTRUCT_BLAST_EFFECT);
    partfixture_Add(DESTRUCT_SMALL_EFFECT);
    const struct
    {
        const char* name;
        bool small, net;
        int32_t count;
        int32_t low, high; // fragments of the first and the second pitch range
    } cases[] = {
        { "blast of 20", false, false, 20, 4, 4 },
        { "blast of 3", false, false, 3, 1, 1 },
        { "blast in a network game", false, true, 8, 0, 0 },
        { "cloud of 200", true, false, 200, 8, 0 },
        { "cloud of 5 in a network game", true, true, 5, 5, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        round_ClearAll();
        alarm_ClearAll();
        part_ClearSpawns();
        NetGame = c.net ? 1 : 0;
        Dcb* o = Object(nullptr, 1, 2, 3);
        const FixedVec at = { 5 * U, 6 * U, 7 * U };
        RandomStateC = 1234;
        std::vector<uint32_t> r;
        for (int i = 0; i < 3 * 8; i++)
            r.push_back((uint32_t)math_Random3());
        RandomStateC = 1234;
        if (c.small)
            destruct_SmallDebris(o, &at, c.count);
        else
            destruct_BlastDebris(o, &at, c.count);
        NetGame = 0;
        EXPECT_EQ(partfixture_CountSpawns(c.small ? DESTRUCT_SMALL_EFFECT : DESTRUCT_BLAST_EFFECT, 0), 1);
        EXPECT_EQ(alarm_ZonesInUse(), 1);
        EXPECT_EQ(RoundImpactCount, c.small ? 0 : 1) << "only a blast queues an impact";
        // The fragments in the order they were made.
        std::vector<Dcb*> made;
        Dcb* pool = round_GetPool();
        for (int32_t i = 0; i < ROUND_TABLE; i++)
            if (round_IsLive(&pool[i]) && round_AmmoIndex(&pool[i]) == 1) made.push_back(&pool[i]);
        std::sort(made.begin(), made.end(), [](Dcb* a, Dcb* b) { return round_Id(a) < round_Id(b); });
        ASSERT_EQ((int32_t)made.size(), c.low + c.high);
        for (size_t i = 0; i < made.size(); i++) {
            Dcb* f = made[i];
            const uint32_t yaw = r[3 * i], pitch = r[3 * i + 1], speed = r[3 * i + 2];
            const uint32_t scale = c.small ? 16384 : (int32_t)i < c.low ? 32768 : 65536;
            EXPECT_EQ(f->place.yaw, yaw << 16) << i;
            EXPECT_EQ(f->place.pitch, pitch * scale) << i;
            EXPECT_EQ(round_Shooter(f), o);
            EXPECT_EQ(f->place.x, at.x);
            // The step speed is the burst's speed / 64 (16.16 a tick).
            const double step = (double)((speed | 256) * (c.small ? 30 : 20) >> 6);
            const double vx = f->velocity.x, vy = f->velocity.y, vz = f->velocity.z;
            EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), step, step * 0.01 + 2) << i;
        }
        MItemCount = 0;
    }
    round_ClearAll();
    round_SetFragmentAmmo(0);
    AmmoDefs = savedDefs;
    AmmoDefCount = savedCount;
}

} // namespace
