// Decals and breakable glass without a device: the ring of simple marks, the
// rules that keep a mark off, the glass table's pane breaking once, and the
// clipped decal cut from the pane's triangles. The fixture is a static
// object whose model is a 2 x 2 window pane: one collision face looking
// along +x, the pane node "GLASS" at its middle, and a render level of two
// triangles.
#include "terrain/decal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math.h"
#include "render/models/gpmfile.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t ONE = 1 << 16;

class DecalTest : public ::testing::Test
{
protected:
    ModelResource res {};
    CollisionModel coll {};
    CollisionPart part {};
    CollisionVertex cverts[3] {};
    CollisionFace face {};
    FaceNormal normal {};
    ModelNode node {};
    RenderModel level {};
    ModelSegment segment {};
    PrimitiveGroup group {};
    PrimitiveBatch batch {};
    ModelSurface surface {};
    uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    ModelVertexM verts[4] {};
    ItemDef def {};
    Dcb* pane = nullptr;
    int32_t savedWater = 0;

    void SetUp() override
    {
        math_InitSinTable();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        savedWater = EnvSettings.waterHeight;
        EnvSettings.waterHeight = 0;
        // The model: collision face 0 of part 0 looks along +x (world).
        normal = { 16384, 0, 0, {} };
        face.normal = 0;
        part.faceCount = 1;
        part.faces = &face;
        part.normalCount = 1;
        part.normals = &normal;
        part.vertexCount = 3;
        part.vertices = cverts;
        coll.partCount = 1;
        coll.parts = &part;
        // The pane node at the pane's middle, 2.0 up.
        str(node.name, "GLASS");
        node.pos[2] = 2 * ONE;
        node.dir[0] = ONE;
        // The render level: a quad in the render plane z = 0 (world x = 0),
        // x from -1 to 1 (world y 1 to -1), y from 1 to 3 (world z), normal
        // toward render -z... the mark is laid on what faces the shot.
        const float quad[4][2] = { { -1, 1 }, { 1, 1 }, { -1, 3 }, { 1, 3 } };
        for (int k = 0; k < 4; k++) {
            verts[k].pos[0] = quad[k][0];
            verts[k].pos[1] = quad[k][1];
            verts[k].normal[2] = 1.0f; // render +z is world +x
        }
        batch.surface = &surface;
        batch.count = 6;
        batch.indices = indices;
        group.first = &batch;
        group.firstCount = 1;
        segment.groups = &group;
        segment.groupCount = 1;
        level.segmentCount = 1;
        level.segments = &segment;
        ModelHeader& h = res.header;
        h.kind = 'M';
        h.collision = &coll;
        h.nodeCount = 1;
        h.nodes = &node;
        h.vertexCount = 4;
        h.vertices = verts;
        h.lods[0] = &level;
        str(res.name, "wallglas.3di");
        def.kind = ITEM_OBJECT;
        pane = &DItems[0];
        pane->type_index = 1;
        pane->def = &def;
        pane->model = &res.header;
        pane->place = { -180 * ONE, -38 * ONE, 37 * ONE, 0, 0, 0 };
        DItemCount = 1;
        scar_InitMemory();
        part_ClearSpawns();
    }

    void TearDown() override
    {
        scar_ClearMemory();
        EnvSettings.waterHeight = savedWater;
        dcb_FreePools();
    }

    template <size_t N>
    static void str(char (&out)[N], const char* s)
    {
        strncpy(out, s, N - 1);
    }

    int32_t SlotsOf(const Dcb* o)
    {
        int32_t n = 0;
        for (const ScarDecal& d : ScarDecals.slots)
            n += d.object == o;
        return n;
    }

    int32_t Spawns(const char* name)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < part_SpawnCount(); i++)
            n += part_SpawnAt(i)->request.definition && strcmp(part_SpawnAt(i)->request.definition, name) == 0;
        return n;
    }
};

const ScarHit kHit = { 0, 0 };

TEST_F(DecalTest, TheKindTableGivesHalfSizesAndTexturesOfItsTypes)
{
    ASSERT_NE(scar_FindKind(1), nullptr);
    EXPECT_EQ(scar_FindKind(1)->halfSize, 8192) << "0.125 units";
    EXPECT_EQ(scar_FindKind(1)->first, 0);
    EXPECT_EQ(scar_FindKind(1)->last, 3);
    EXPECT_EQ(scar_HalfSize(11), 1310720) << "20.0 units";
    EXPECT_EQ(scar_FindKind(5), nullptr) << "a type not in the table";
    EXPECT_EQ(scar_HalfSize(5), ONE) << "1.0 for a type not in the table";
    ASSERT_NE(scar_FindKind(0), nullptr) << "the end row answers type 0";
    EXPECT_EQ(scar_HalfSize(0), 0);
    EXPECT_STREQ(scar_TextureRow(0)->name, "scorch1.tga");
    EXPECT_STREQ(scar_TextureRow(26)->name, "atgls6a.tga");
    EXPECT_EQ(scar_TextureRow(26)->flags, 0x40000u);
    EXPECT_EQ(scar_TextureRow(27), nullptr);
}

TEST_F(DecalTest, AMarkLiesOnTheStruckFaceAndTheRingOverwritesItsOldest)
{
    def.kind = ITEM_BUILDING; // no glass row for a building of this model name either
    str(res.name, "slab.3di");
    ASSERT_EQ(scar_AddDecal(pane, &kHit, -180 * ONE, -38 * ONE, 39 * ONE, 1, 0), 1);
    const ScarDecal& d = ScarDecals.slots[0];
    // The face looks along +x: the tangent comes out as (0, 0, -1), and
    // since (n x t) x t points against n it is turned to (0, 0, 1); the
    // bitangent n x t = (0, 1, 0) stays.
    EXPECT_EQ(d.normal[0], ONE);
    EXPECT_EQ(d.tangent[0], 0);
    EXPECT_EQ(d.tangent[1], 0);
    EXPECT_EQ(d.tangent[2], ONE);
    EXPECT_EQ(d.bitangent[0], 0);
    EXPECT_EQ(d.bitangent[1], ONE);
    EXPECT_EQ(d.bitangent[2], 0);
    EXPECT_EQ(d.halfSize, 8192);
    EXPECT_EQ(d.building, 1);
    ASSERT_NE(d.texture, nullptr);
    EXPECT_EQ(strncmp(d.texture->name, "scorch", 6), 0) << d.texture->name;
    // 1024 more: the 1025th mark takes the first slot.
    for (int32_t i = 1; i <= SCAR_RING; i++)
        ASSERT_EQ(scar_AddDecal(pane, &kHit, -180 * ONE, -38 * ONE, (39 * ONE) + i, 1, 1), 1);
    EXPECT_EQ(ScarDecals.cursor, 1);
    EXPECT_EQ(ScarDecals.slots[0].position.z, 39 * ONE + SCAR_RING) << "the newest mark";
    EXPECT_EQ(ScarDecals.slots[1].position.z, 39 * ONE + 1);
    EXPECT_EQ(SlotsOf(pane), SCAR_RING);
    // A rotated mark keeps unit axes at right angles.
    const ScarDecal& r = ScarDecals.slots[7];
    const int64_t dot = (int64_t)r.tangent[1] * r.bitangent[1] + (int64_t)r.tangent[2] * r.bitangent[2];
    EXPECT_LT(llabs(dot >> 16), 64);
    EXPECT_EQ(r.tangent[0], 0);
    // Removing the object frees every slot and says how many.
    EXPECT_EQ(scar_RemoveObjectDecals(pane), SCAR_RING);
    EXPECT_EQ(SlotsOf(pane), 0);
    EXPECT_EQ(scar_RemoveObjectDecals(pane), 0);
}

TEST_F(DecalTest, MarksAreKeptOffWhereTheRulesSaySo)
{
    str(res.name, "slab.3di"); // no glass
    struct Case
    {
        const char* what;
        int32_t z, type;
        uint32_t attrib, flags, faceFlags;
        int32_t node, face;
        int32_t marks;
    } cases[] = {
        { "a bullet on the slab", 39, 1, 0, 0, 0, 0, 0, 1 },
        { "below the water", 9, 1, 0, 0, 0, 0, 0, 0 },
        { "impact type 2 with no glass", 39, 2, 0, 0, 0, 0, 0, 0 },
        { "impact type 0", 39, 0, 0, 0, 0, 0, 0, 0 },
        { "a type that takes no marks", 39, 1, SCAR_NO_MARKS, 0, 0, 0, 0, 0 },
        { "a hidden object", 39, 1, 0, DCB_INACTIVE, 0, 0, 0, 0 },
        { "a face that takes no marks", 39, 1, 0, 0, SCAR_FACE_NO_MARKS, 0, 0, 0 },
        { "a node the model lacks", 39, 1, 0, 0, 0, 1, 0, 0 },
        { "a face the node lacks", 39, 1, 0, 0, 0, 0, 1, 0 },
    };
    EnvSettings.waterHeight = 10 * ONE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        def.attrib = c.attrib;
        pane->flags = c.flags;
        face.flags = c.faceFlags;
        const ScarHit hit = { c.node, c.face };
        scar_ImpactDecal(pane, &hit, -180 * ONE, -38 * ONE, c.z * ONE, c.type);
        EXPECT_EQ(SlotsOf(pane), c.marks);
        scar_RemoveObjectDecals(pane);
    }
    // Only the static pool takes marks.
    def.attrib = 0;
    pane->flags = 0;
    face.flags = 0;
    Dcb* mover = &MItems[0];
    *mover = *pane;
    scar_ImpactDecal(mover, &kHit, -180 * ONE, -38 * ONE, 39 * ONE, 1);
    EXPECT_EQ(SlotsOf(mover), 0);
    scar_ImpactDecal(pane, nullptr, -180 * ONE, -38 * ONE, 39 * ONE, 1);
    EXPECT_EQ(SlotsOf(pane), 0) << "no hit, no mark";
}

TEST_F(DecalTest, AShotBreaksThePaneOnceAndLeavesNoBulletHole)
{
    // The pane's middle: the node 2.0 above the object's foot.
    const int32_t x = -180 * ONE, y = -38 * ONE + ONE / 2, z = 39 * ONE + ONE / 4;
    scar_ImpactDecal(pane, &kHit, x, y, z, 1);
    const ScarChain* c = scar_ChainOf(pane);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->patchCount, 1);
    const ScarPatch* p = c->first;
    EXPECT_EQ(p->centre.x, x);
    EXPECT_EQ(p->centre.y, -38 * ONE) << "the mark goes on the pane's centre";
    EXPECT_EQ(p->centre.z, 39 * ONE);
    EXPECT_EQ(p->halfSize, 144179) << "type 9 of the window's row";
    ASSERT_EQ(p->nodeCount, 1);
    EXPECT_EQ(p->nodes[0].faceCount, 2) << "both triangles lie under the mark";
    EXPECT_EQ(p->nodes[0].vertexCount, 4) << "their shared corners once";
    // u runs across the pane (world y), v up it: the pane's corners lie
    // 1.0 from its centre, half size 2.2, so 0.5 -+ 1.0 / 2.2.
    for (int32_t i = 0; i < p->nodes[0].vertexCount; i++) {
        const ScarVertex& v = p->nodes[0].vertices[i];
        EXPECT_NEAR(std::fabs(v.uv0[0] - 0.5f), 1.0f / 2.2f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(v.uv0[1] - 0.5f), 1.0f / 2.2f, 1e-4f) << i;
    }
    EXPECT_EQ(SlotsOf(pane), 0) << "broken glass, no bullet hole";
    EXPECT_EQ(Spawns("Effect_BldGlassExp"), 1) << "the glass always flies";
    EXPECT_GT(scar_HeapUsed(), 0);
    // Again at the broken pane: nothing more breaks, flies or marks it.
    const int32_t spawns = part_SpawnCount();
    scar_ImpactDecal(pane, &kHit, x, y - ONE / 2, z, 1);
    EXPECT_EQ(scar_ChainOf(pane)->patchCount, 1);
    EXPECT_EQ(part_SpawnCount(), spawns);
    EXPECT_EQ(SlotsOf(pane), 0);
    // Beside the pane (beyond its 2.0 on an axis) a bullet hole.
    scar_ImpactDecal(pane, &kHit, x, y - 3 * ONE, z, 1);
    EXPECT_EQ(SlotsOf(pane), 1);
    // A wrecked object drops its clipped marks when it is next drawn; a
    // removed one at once.
    EXPECT_EQ(scar_RemoveObjectDecals(pane), 1);
    EXPECT_EQ(scar_ChainOf(pane), nullptr);
    EXPECT_EQ(scar_HeapUsed(), 0);
}

TEST_F(DecalTest, ABlastBreaksTheBuildingsPanesInItsReachOnce)
{
    const FixedVec near = { -180 * ONE + 3 * ONE, -38 * ONE, 39 * ONE }; // 3.0 from the pane's middle
    def.kind = ITEM_OBJECT;
    EXPECT_EQ(glass_BreakInRadius(pane, &near, 4 * ONE, "GLASS1"), 0) << "only buildings";
    def.kind = ITEM_BUILDING;
    EXPECT_EQ(glass_BreakInRadius(pane, &near, 2 * ONE, "GLASS1"), 0) << "out of reach";
    EXPECT_EQ(glass_BreakInRadius(pane, &near, 4 * ONE, "GLASS2"), 0) << "no pane of that class";
    EXPECT_EQ(glass_BreakInRadius(pane, &near, 4 * ONE, "GLASS1"), 1);
    ASSERT_NE(scar_ChainOf(pane), nullptr);
    EXPECT_EQ(scar_ChainOf(pane)->first->centre.z, 39 * ONE);
    EXPECT_EQ(glass_BreakInRadius(pane, &near, 4 * ONE, "GLASS1"), 0) << "a pane breaks once";
    EXPECT_EQ(scar_ChainOf(pane)->patchCount, 1);
}

TEST_F(DecalTest, WithoutItsHeapGlassTakesNoClippedMarks)
{
    scar_ClearMemory();
    EXPECT_EQ(scar_HeapUsed(), -1);
    EXPECT_EQ(scar_ClipDecal(pane, &kHit, -180 * ONE, -38 * ONE, 39 * ONE, 9), 0);
    EXPECT_EQ(scar_ChainOf(pane), nullptr);
    // Simple marks still work.
    EXPECT_EQ(scar_AddDecal(pane, &kHit, -180 * ONE, -38 * ONE, 39 * ONE, 1, 0), 1);
}

TEST_F(DecalTest, AFullHeapFreesTheMarksOfTheObjectMarkedLongestAgo)
{
    // Every static object a pane: marks at many points of each until the
    // heap is full; the first object's marks go first.
    const int32_t objects = 64;
    for (int32_t i = 1; i < objects; i++)
        DItems[i] = *pane;
    DItemCount = objects;
    int32_t added = 0;
    const uint32_t tick = WorldTick.tickCount;
    for (int32_t i = 0; i < objects; i++) {
        WorldTick.tickCount = tick + (uint32_t)i; // the game update each object is marked in
        for (int32_t k = 0; k < 40; k++)
            added += scar_ClipDecal(&DItems[i], &kHit, -180 * ONE, -38 * ONE + k, 39 * ONE, 9);
    }
    WorldTick.tickCount = tick;
    EXPECT_EQ(added, objects * 40) << "every mark was taken, older ones making room";
    EXPECT_EQ(scar_ChainOf(&DItems[0]), nullptr) << "the object marked first lost its marks first";
    ASSERT_NE(scar_ChainOf(&DItems[objects - 1]), nullptr);
    EXPECT_EQ(scar_ChainOf(&DItems[objects - 1])->patchCount, 40) << "the one marked last keeps all";
    EXPECT_LE(scar_HeapUsed(), SCAR_HEAP_BYTES);
}

} // namespace
