// Segmented models built from plain meshes, read back through the reader.
#include "render/models/gpmbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmocc.h"
#include "support/files_env.h"

namespace {

struct Built
{
    ByteBuffer b;
    ModelResource res {};
    int result;
    char err[128] = "";
    explicit Built(const GpmModelSource& src, const GpmModelExtras* extras = nullptr)
    {
        bytebuf_Init(&b);
        result = gpm_BuildSegmentedEx(&src, extras, &b, err, sizeof err);
    }
    explicit Built(const GpmSkinnedSource& src)
    {
        bytebuf_Init(&b);
        result = gpm_BuildSkinned(&src, &b, err, sizeof err);
    }
    ~Built()
    {
        gpm_FreeModel(&res);
        bytebuf_Release(&b);
    }
    int Read() { return gpm_ReadModelBytes(&res, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)); }
};

// A square of two triangles in the z = h plane, x from x0 to x0 + 2.
struct Square
{
    std::vector<GpmSourceVertex> v;
    std::vector<uint32_t> idx = { 0, 1, 2, 0, 2, 3 };
    Square(float x0, float h)
    {
        for (int i = 0; i < 4; i++)
            v.push_back(
                GpmSourceVertex { { x0 + ((i == 1 || i == 2) ? 2.0f : 0.0f), (i >= 2) ? 1.0f : -1.0f, h },
                    { 0, 0, 1 }, { (float)(i & 1), 0.5f } });
    }
    GpmSourceMesh Mesh(const char* name, const char* tex)
    {
        return GpmSourceMesh { name, v.data(), (int32_t)v.size(), idx.data(), (int32_t)idx.size(), tex };
    }
};

class GpmBuild : public ::testing::Test
{
protected:
    void SetUp() override { filestest_Setup(); }
};

TEST_F(GpmBuild, MeshesBecomeSegmentsNodesAndLods)
{
    Square a(0.0f, 0.0f), b(-4.0f, 3.0f), c(0.0f, 0.0f);
    GpmSourceMesh lod0[2] = { a.Mesh("Hull", "hull.tga"), b.Mesh("Rotor", "hull.tga") };
    GpmSourceMesh lod1[1] = { c.Mesh("Hull", "low.tga") };
    GpmSourceLod lods[2] = { { lod0, 2 }, { lod1, 1 } };
    Built m(GpmModelSource { lods, 2 });
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    ModelHeader& h = m.res.header;
    EXPECT_EQ(h.kind, 'M');
    EXPECT_EQ(h.vertexCount, 12);
    EXPECT_EQ(h.lodCount, 2);
    EXPECT_GT(h.lodThreshold[0], h.lodThreshold[1]);
    ASSERT_EQ(h.nodeCount, 2) << "one node per mesh of LOD 0";
    EXPECT_STREQ(h.nodes[1].name, "Rotor");
    EXPECT_EQ(h.nodes[1].segment, 1);
    EXPECT_EQ(h.nodes[1].pos[0], -3 << 16) << "the node sits at its mesh's centre";
    EXPECT_EQ(h.nodes[1].pos[2], 3 << 16);
    ASSERT_EQ(m.res.textureCount, 2) << "one record per texture name";
    EXPECT_STREQ(m.res.textures[1].name, "low.tga");
    RenderModel* r = h.lods[0];
    ASSERT_EQ(r->segmentCount, 2);
    PrimitiveBatch& batch = r->segments[1].groups[0].first[0];
    EXPECT_EQ(batch.baseVertex, 4);
    EXPECT_EQ(batch.count, 6);
    EXPECT_EQ(batch.span, 3);
    EXPECT_EQ(batch.surface->texture, &m.res.textures[0]);
    EXPECT_EQ(h.lods[1]->segments[0].groups[0].first[0].surface->texture, &m.res.textures[1]);
    EXPECT_EQ(h.lods[1]->segments[0].groups[0].first[0].baseVertex, 8);

    // The collision box is LOD 0's bounds, x -4..2, y -1..1, z 0..3.
    const int32_t box[6] = { -4 << 16, 2 << 16, -1 << 16, 1 << 16, 0, 3 << 16 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(h.collision->box[i], box[i]) << i;
    EXPECT_EQ(h.collision->partCount, 1);
    EXPECT_EQ(h.collision->faceCount, 12);
    EXPECT_EQ(h.collision->volumes[0].type, 1);
    EXPECT_EQ(h.collision->vertices[7].x, 2 * 256) << "collision vertices in 1/256 units";
    EXPECT_EQ(h.halfSize, 4 << 16);
    EXPECT_EQ(h.halfHeight, 3 << 16);
}

TEST_F(GpmBuild, SourcesTheFormatCannotHoldAreRefused)
{
    Square a(0.0f, 0.0f);
    std::vector<GpmSourceVertex> many(32767, a.v[0]);
    std::vector<uint32_t> bad = { 0, 1, 4 };
    GpmSourceMesh meshes[] = {
        a.Mesh("x", "a_name_too_long.tga"),
        GpmSourceMesh { "x", many.data(), (int32_t)many.size(), a.idx.data(), 6, nullptr },
        GpmSourceMesh { "x", a.v.data(), 4, bad.data(), 3, nullptr },
        GpmSourceMesh { "x", a.v.data(), 4, a.idx.data(), 5, nullptr },
    };
    for (const GpmSourceMesh& mesh : meshes) {
        GpmSourceLod lod { &mesh, 1 };
        Built m(GpmModelSource { &lod, 1 });
        EXPECT_EQ(m.result, -1);
        EXPECT_NE(m.err[0], 0);
    }
    GpmSourceMesh ok = a.Mesh("x", nullptr);
    GpmSourceLod five[5] = { { &ok, 1 }, { &ok, 1 }, { &ok, 1 }, { &ok, 1 }, { &ok, 1 } };
    EXPECT_EQ(Built(GpmModelSource { five, 5 }).result, -1);
    EXPECT_EQ(Built(GpmModelSource { five, 4 }).result, 0);
}

TEST_F(GpmBuild, ACollisionMaterialMarksEveryCollisionFace)
{
    Square a(0.0f, 0.0f);
    GpmSourceMesh mesh = a.Mesh("Pane", nullptr);
    GpmSourceLod lod { &mesh, 1 };
    GpmModelExtras glass {};
    glass.collisionMaterial = 15;
    Built m(GpmModelSource { &lod, 1 }, &glass);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    const CollisionModel* c = m.res.header.collision;
    ASSERT_EQ(c->faceCount, 12);
    for (int32_t i = 0; i < c->faceCount; i++)
        EXPECT_EQ(c->faces[i].material, 15) << i;
    EXPECT_EQ(c->parts[0].faces[0].material, 15) << "the part's faces are the model's";

    Built plain(GpmModelSource { &lod, 1 });
    ASSERT_EQ(plain.Read(), 0);
    EXPECT_EQ(plain.res.header.collision->faces[0].material, 0) << "none given";
    glass.collisionMaterial = 256;
    EXPECT_EQ(Built(GpmModelSource { &lod, 1 }, &glass).result, -1);
}

// Lamps are kept in render axes: a world-axes source's point (x forward, y
// left, z up) is turned, a render-axes one copied; a colour makes a steady
// colour controller (kind 24), none leaves the lamp white.
TEST_F(GpmBuild, LampsBecomeLightPointsInRenderAxes)
{
    Square a(0.0f, 0.0f);
    GpmSourceMesh mesh = a.Mesh("Post", nullptr);
    GpmSourceLod lod { &mesh, 1 };
    const GpmSourceLight lamps[2]
        = { { { 1.0f, 2.0f, 3.0f }, 8.0f, 0xFFD8A0 }, { { 0.0f, 0.0f, 0.5f }, 2.5f, 0 } };
    GpmModelExtras extras {};
    extras.lights = lamps;
    extras.lightCount = 2;
    Built m(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    const LightBlock* l = m.res.header.lights;
    ASSERT_NE(l, nullptr);
    EXPECT_NE(m.res.header.flags & GPM_HAS_LIGHTS, 0u);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->lights[0].pos[0], -2.0f);
    EXPECT_EQ(l->lights[0].pos[1], 3.0f);
    EXPECT_EQ(l->lights[0].pos[2], 1.0f);
    EXPECT_EQ(l->lights[0].radius, 8.0f);
    EXPECT_EQ(l->lights[0].colour.kind, 24);
    EXPECT_EQ(l->lights[0].colour.low, 0xFFD8A0u);
    EXPECT_EQ(l->lights[1].colour.kind, 0);
    EXPECT_EQ(l->lights[1].pos[1], 0.5f);

    extras.renderAxes = 1;
    Built r(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(r.Read(), 0);
    EXPECT_EQ(r.res.header.lights->lights[0].pos[0], 1.0f);
    EXPECT_EQ(r.res.header.lights->lights[0].pos[2], 3.0f);

    // No reach, a point that is no number, a count without a list.
    for (GpmSourceLight bad :
        { GpmSourceLight { { 0, 0, 0 }, 0.0f, 0 }, GpmSourceLight { { NAN, 0, 0 }, 1.0f, 0 } }) {
        extras.lights = &bad;
        extras.lightCount = 1;
        EXPECT_EQ(Built(GpmModelSource { &lod, 1 }, &extras).result, -1);
    }
    extras.lights = nullptr;
    EXPECT_EQ(Built(GpmModelSource { &lod, 1 }, &extras).result, -1);
    // Without lamps the model has no light block.
    Built plain(GpmModelSource { &lod, 1 });
    ASSERT_EQ(plain.Read(), 0);
    EXPECT_EQ(plain.res.header.lights, nullptr);
}

// A glowing model is added to the frame, unlit and seen from both sides; its
// colour follows its register: black to white, or with the fade white to
// black (a tracer bright near the camera and gone far away).
TEST_F(GpmBuild, AGlowFollowsItsRegisterUpOrDown)
{
    Square a(0.0f, 0.0f);
    GpmSourceMesh mesh = a.Mesh("Streak", "streak.tga");
    GpmSourceLod lod { &mesh, 1 };
    const int32_t reg = model_FindCtrlReg("LOD_FADE_OUT");
    const int32_t saved = CtrlRegValues[reg];
    for (int32_t fades : { 0, 1 }) {
        GpmModelExtras extras {};
        extras.glowRegister = "LOD_FADE_OUT";
        extras.glowFades = fades;
        Built m(GpmModelSource { &lod, 1 }, &extras);
        ASSERT_EQ(m.result, 0) << m.err;
        ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
        const ModelSurface& s = m.res.header.lods[0]->surfaces[0];
        EXPECT_EQ(s.blend, 4) << "added to the frame";
        EXPECT_NE(s.flags & GPM_SURF_TWO_SIDED, 0u);
        const struct
        {
            int32_t value;
            float glow, fade;
        } rows[] = { { 0, 0.0f, 1.0f }, { 0x8000, 0.5f, 0.5f }, { 0x10000, 1.0f, 0.0f } };
        for (const auto& row : rows) {
            CtrlRegValues[reg] = row.value;
            D3DCOLORVALUE c {};
            model_EvalColour(&c, &s.colourAnim, 0);
            const float want = fades ? row.fade : row.glow;
            EXPECT_NEAR(c.r, want, 0.01f) << "fades " << fades << " register " << row.value;
            EXPECT_NEAR(c.g, want, 0.01f);
            EXPECT_NEAR(c.b, want, 0.01f);
        }
    }
    CtrlRegValues[reg] = saved;
}

// A box a mesh: part k of the collision model lies around mesh k, so a
// round's hit names the mesh (the segment) it struck.
TEST_F(GpmBuild, ABoxAMeshMakesOneCollisionPartAMesh)
{
    Square a(0.0f, 0.0f), b(-4.0f, 3.0f);
    GpmSourceMesh meshes[2] = { a.Mesh("Low", nullptr), b.Mesh("High", nullptr) };
    GpmSourceLod lod { meshes, 2 };
    GpmModelExtras extras {};
    extras.collisionPerMesh = 1;
    extras.collisionMaterial = 7;
    Built m(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    const CollisionModel* c = m.res.header.collision;
    ASSERT_EQ(c->partCount, 2);
    EXPECT_EQ(c->volumeCount, 2);
    EXPECT_EQ(c->faceCount, 24);
    // The model's box is still the whole: x -4..2, y -1..1, z 0..3.
    const int32_t whole[6] = { -4 << 16, 2 << 16, -1 << 16, 1 << 16, 0, 3 << 16 };
    // Part 0: x 0..2, y -1..1, z 0; part 1: x -4..-2, y -1..1, z 3.
    const int32_t part[2][6] = { { 0, 2 << 16, -1 << 16, 1 << 16, 0, 0 },
        { -4 << 16, -2 << 16, -1 << 16, 1 << 16, 3 << 16, 3 << 16 } };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(c->box[i], whole[i]) << i;
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(c->parts[k].box[i], part[k][i]) << "part " << k << " " << i;
            EXPECT_EQ(c->parts[k].volumes[0].box[i], part[k][i]) << "part " << k << " " << i;
        }
    }
    for (int k = 0; k < 2; k++) {
        const CollisionPart& p = c->parts[k];
        ASSERT_EQ(p.vertexCount, 8);
        ASSERT_EQ(p.faceCount, 12);
        EXPECT_EQ(p.vertices[0].x, k == 0 ? 0 : -4 * 256) << "the part's own corners";
        EXPECT_EQ(p.vertices[7].z, k == 0 ? 0 : 3 * 256);
        EXPECT_EQ(p.faces[11].material, 7);
        EXPECT_EQ(p.volumes[0].planeCount, 6);
    }
}

// Given volumes replace the box: part k holds node k's volumes in the
// order given, each the planes of its box; only solid ones get faces.
TEST_F(GpmBuild, CollisionVolumesAreBoxesOnTheirNodes)
{
    Square a(0.0f, 0.0f), b(-4.0f, 3.0f);
    GpmSourceMesh meshes[2] = { a.Mesh("Walls", nullptr), b.Mesh("Door", nullptr) };
    GpmSourceLod lod { meshes, 2 };
    const GpmSourceVolume volumes[3] = {
        { 1, 0, 1, { 0, -1, 0 }, { 1, 1, 2 } }, // the door's leaf
        { 8, 4, 0, { -2, -1, 0 }, { 0, 1, 3 } }, // a room
        { 9, 0, 1, { 1, -1, 0 }, { 1.5f, 1, 2 } }, // the door's trigger
    };
    GpmModelExtras extras {};
    extras.volumes = volumes;
    extras.volumeCount = 3;
    Built m(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    const CollisionModel* c = m.res.header.collision;
    ASSERT_EQ(c->partCount, 2);
    ASSERT_EQ(c->volumeCount, 3);
    EXPECT_EQ(c->faceCount, 12) << "the solid volume's six sides";
    // The model's box is the drawn one: x -4..2, y -1..1, z 0..3.
    const int32_t whole[6] = { -4 << 16, 2 << 16, -1 << 16, 1 << 16, 0, 3 << 16 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(c->box[i], whole[i]) << i;

    // Part 0: the room, type 8 with its code, no faces.
    const CollisionPart& p0 = c->parts[0];
    ASSERT_EQ(p0.volumeCount, 1);
    EXPECT_EQ(p0.faceCount, 0);
    EXPECT_EQ(p0.vertexCount, 0);
    EXPECT_EQ(p0.volumes[0].type, 8);
    EXPECT_EQ(p0.volumes[0].unread4[0], 4);
    EXPECT_EQ(p0.volumes[0].unread4[1] | p0.volumes[0].unread4[2] | p0.volumes[0].unread4[3], 0);
    // Part 1: the leaf and then the trigger.
    const CollisionPart& p1 = c->parts[1];
    ASSERT_EQ(p1.volumeCount, 2);
    EXPECT_EQ(p1.faceCount, 12);
    EXPECT_EQ(p1.vertexCount, 8);
    EXPECT_EQ(p1.volumes[0].type, 1);
    EXPECT_EQ(p1.volumes[1].type, 9);
    // The part's box holds both: x 0..1.5, y -1..1, z 0..2.
    const int32_t partBox[6] = { 0, 0x18000, -0x10000, 0x10000, 0, 0x20000 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(p1.box[i], partBox[i]) << i;

    // The leaf's planes, n . p + d > 0 outside: x >= 0, x <= 1, y >= -1,
    // y <= 1, z >= 0, z <= 2.
    const int32_t leaf[6][4] = {
        { -0x10000, 0, 0, 0 },
        { 0x10000, 0, 0, -0x10000 },
        { 0, -0x10000, 0, -0x10000 },
        { 0, 0x10000, 0, -0x10000 },
        { 0, 0, -0x10000, 0 },
        { 0, 0, 0x10000, -0x20000 },
    };
    const CollisionVolume& v = p1.volumes[0];
    ASSERT_EQ(v.planeCount, 6);
    for (int k = 0; k < 6; k++) {
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(v.planes[k].normal[a], leaf[k][a]) << k;
        EXPECT_EQ(v.planes[k].d, leaf[k][3]) << k;
    }
    // The trigger: x from 1 to 1.5.
    const CollisionVolume& t = p1.volumes[1];
    ASSERT_EQ(t.planeCount, 6);
    EXPECT_EQ(t.planes[0].d, 0x10000);
    EXPECT_EQ(t.planes[1].d, -0x18000);
    // The room: x -2..0, z 0..3.
    EXPECT_EQ(p0.volumes[0].planes[0].d, -0x20000);
    EXPECT_EQ(p0.volumes[0].planes[5].d, -0x30000);
    // The leaf's faces lie on its sides: the +x side's two triangles at d -1.
    EXPECT_EQ(p1.faces[2].d, -0x10000);
    EXPECT_EQ(p1.normals[p1.faces[2].normal].x, 16384);

    // A node past LOD 0, a box turned inside out and a type out of range are refused.
    for (int bad = 0; bad < 3; bad++) {
        GpmSourceVolume v0 = volumes[0];
        if (bad == 0) v0.node = 2;
        if (bad == 1) v0.lo[2] = 3;
        if (bad == 2) v0.type = 0;
        GpmModelExtras e {};
        e.volumes = &v0;
        e.volumeCount = 1;
        EXPECT_EQ(Built(GpmModelSource { &lod, 1 }, &e).result, -1) << bad;
    }
}

TEST_F(GpmBuild, TurningPartsViewThroughsAndRenderAxes)
{
    Square a(0.0f, 0.0f), b(-4.0f, 3.0f);
    GpmSourceMesh meshes[2] = { a.Mesh("Hull", nullptr), b.Mesh("Rotor", nullptr) };
    GpmSourceLod lod { meshes, 2 };
    GpmSourceTurn turn { "rotor", "HELO_ROTOR", 0, 0.5f, 1, { -3, 0, 2 } };
    const float corners[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    const uint32_t tris[6] = { 0, 1, 2, 0, 2, 3 };
    GpmSourcePortal portal { 1, 0, corners, 4, tris, 6 };
    GpmModelExtras extras { ('b' << 24 | 'l' << 16 | 'd' << 8 | 'g'), 1, &turn, 1, &portal, 1, nullptr, 0 };
    Built m(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    ModelHeader& h = m.res.header;
    EXPECT_EQ(h.kindTag[0], 0x626C6467u);
    EXPECT_EQ(h.kindTag[3], 0x626C6467u);

    // Render x -4..2, y -1..1, z 0..3 is world x 0..3, y -2..4, z -1..1.
    const int32_t box[6] = { 0, 3 << 16, -2 << 16, 4 << 16, -1 << 16, 1 << 16 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(h.collision->box[i], box[i]) << i;
    EXPECT_EQ(h.halfSize, 4 << 16);
    EXPECT_EQ(h.halfHeight, 1 << 16);
    EXPECT_EQ(h.nodes[0].pos[1], -1 << 16) << "the hull's centre, render x 1, is world y -1";
    EXPECT_EQ(h.nodes[1].pos[0], 2 << 16) << "the rotor's node sits at its pivot";

    // The rotor: a register-driven turn about render Y, half a turn at 1.0.
    RenderModel* r = h.lods[0];
    ASSERT_NE(r->nodes, nullptr);
    EXPECT_EQ(r->nodes[0].flags, 0u);
    EXPECT_EQ(r->nodes[1].flags, (uint32_t)(GPM_NODE_ANIMATED | GPM_NODE_ROTATION));
    EXPECT_EQ(r->nodes[1].ctrl[0].kind, 113);
    EXPECT_EQ(r->nodes[1].ctrl[0].param, CTRLREG_HELO_ROTOR) << "the binding resolved on load";
    EXPECT_EQ(r->nodes[1].ctrl[0].high, 8192);
    EXPECT_FLOAT_EQ(r->segments[1].pivot[2], 2.0f);
    ASSERT_EQ(h.bindingCount, 1);
    EXPECT_STREQ(h.bindings[0].name, "HELO_ROTOR");

    // The portal: an exterior view-through from room 1, its plane facing +z.
    ASSERT_EQ(h.occluderCount, 1);
    const Occluder& o = h.occluders[0];
    EXPECT_EQ(o.unread0[0], 2);
    EXPECT_EQ(o.unread0[1], 1);
    EXPECT_EQ(o.unread0[2], 0);
    ASSERT_EQ(o.planeCount, 1);
    EXPECT_FLOAT_EQ(o.planes[0][2], 1.0f);
    EXPECT_FLOAT_EQ(o.planes[0][3], 0.0f);
    ASSERT_EQ(o.faceCount, 2);
    // Edge 0-2 runs forwards in the first triangle and backwards in the second.
    EXPECT_EQ(o.faces[0].edge[2], 0 | 2 << 8 | 0x8000);
    EXPECT_EQ(o.faces[1].edge[0], 0 | 2 << 8);
    EXPECT_FLOAT_EQ(o.radius, std::sqrt(0.5f));

    // What the format cannot hold is refused.
    GpmSourceTurn badAxis = turn, badReg = turn;
    badAxis.axis = 3;
    badReg.reg = "A_NAME_TOO_LONG_";
    GpmSourcePortal sameRoom = portal, farRoom = portal, badCorner = portal;
    sameRoom.roomB = 1;
    farRoom.roomA = 28;
    const uint32_t past[3] = { 0, 1, 4 };
    badCorner.indices = past;
    badCorner.indexCount = 3;
    const GpmModelExtras bad[]
        = { { 0, 0, &badAxis, 1, nullptr, 0, nullptr, 0 }, { 0, 0, &badReg, 1, nullptr, 0, nullptr, 0 },
              { 0, 0, nullptr, 0, &sameRoom, 1, nullptr, 0 }, { 0, 0, nullptr, 0, &farRoom, 1, nullptr, 0 },
              { 0, 0, nullptr, 0, &badCorner, 1, nullptr, 0 }, { 0, 0, nullptr, 1, nullptr, 0, nullptr, 0 } };
    for (const GpmModelExtras& e : bad) {
        Built x(GpmModelSource { &lod, 1 }, &e);
        EXPECT_EQ(x.result, -1);
        EXPECT_NE(x.err[0], 0);
    }
}

// A cube of side 2 round the origin, two triangles a side, written with the
// winding of each side's triangles as a modeller might leave it: half of
// them one way, half the other.
struct OccluderCube
{
    float corners[8][3];
    std::vector<uint32_t> tris;
    OccluderCube()
    {
        for (int i = 0; i < 8; i++) {
            corners[i][0] = (i & 1) ? 1.0f : -1.0f;
            corners[i][1] = (i & 2) ? 1.0f : -1.0f;
            corners[i][2] = (i & 4) ? 1.0f : -1.0f;
        }
        // Corners round each side: -x, +x, -y, +y, -z, +z.
        const uint32_t sides[6][4] = { { 0, 2, 6, 4 }, { 1, 3, 7, 5 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 },
            { 0, 1, 3, 2 }, { 4, 5, 7, 6 } };
        for (int s = 0; s < 6; s++) {
            const uint32_t* c = sides[s];
            tris.insert(tris.end(), { c[0], c[1], c[2], c[0], c[2], c[3] });
            if (s & 1) std::swap(tris[tris.size() - 1], tris[tris.size() - 2]);
        }
    }
    GpmSourceOccluder Source(int32_t kind) const
    {
        return GpmSourceOccluder { kind, corners, 8, tris.data(), (int32_t)tris.size() };
    }
};

TEST_F(GpmBuild, OccludersHideWhatLiesBehindThem)
{
    Square a(0.0f, 0.0f);
    GpmSourceMesh mesh = a.Mesh("Core", nullptr);
    GpmSourceLod lod { &mesh, 1 };
    OccluderCube cube;
    const GpmSourceOccluder occ = cube.Source(1);
    const GpmModelExtras extras { 0, 0, nullptr, 0, nullptr, 0, &occ, 1 };
    Built m(GpmModelSource { &lod, 1 }, &extras);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    ASSERT_EQ(m.res.header.occluderCount, 1);
    const Occluder& o = m.res.header.occluders[0];
    EXPECT_EQ(o.unread0[0], 1) << "the kind";
    EXPECT_EQ(o.vertexCount, 8);
    EXPECT_EQ(o.faceCount, 12);
    // Two triangles a side share its plane: six outward planes 1 from the
    // centre.
    ASSERT_EQ(o.planeCount, 6);
    for (int p = 0; p < 6; p++) {
        const float* q = o.planes[p];
        EXPECT_FLOAT_EQ(std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(q[2]), 1.0f) << p;
        EXPECT_FLOAT_EQ(q[3], -1.0f) << p;
    }
    EXPECT_FLOAT_EQ(o.radius, std::sqrt(3.0f));

    // Seen from straight in front of the +z side: that side's two triangles
    // face the eye, their diagonal drops out and its four outer edges make
    // the silhouette; the other five sides face away. A point straight
    // behind the cube lies inside every silhouette plane and beyond the far
    // side; a point off to one side does not.
    Matrix4 place = {};
    for (int i = 0; i < 4; i++)
        place.m[i][i] = 1.0f;
    const Vec3 eye = { 0.0f, 0.0f, 6.0f };
    float sil[32][4], faces[32][4];
    int32_t silCount = 0, faceCount = 0;
    ASSERT_EQ(gpm_BuildOccluderPlanes(&o, &place, &eye, sil, 32, &silCount, faces, 32, &faceCount), 0);
    EXPECT_EQ(silCount, 4);
    EXPECT_EQ(faceCount, 5);
    auto side
        = [](const float* q, float x, float y, float z) { return q[0] * x + q[1] * y + q[2] * z + q[3]; };
    for (int i = 0; i < silCount; i++) {
        EXPECT_LT(side(sil[i], 0.0f, 0.0f, -4.0f), -0.5f) << "behind, plane " << i;
    }
    bool beyondFar = false;
    for (int i = 0; i < faceCount; i++)
        beyondFar = beyondFar || side(faces[i], 0.0f, 0.0f, -4.0f) > 0.0f;
    EXPECT_TRUE(beyondFar);
    bool outside = false;
    for (int i = 0; i < silCount; i++)
        outside = outside || side(sil[i], 3.0f, 0.0f, -4.0f) > 0.0f;
    EXPECT_TRUE(outside) << "a point off to the side is not hidden";

    // What is not a closed shape of kind 0 or 1 is refused.
    GpmSourceOccluder badKind = occ, open = occ, flat = occ, past = occ;
    badKind.kind = 2;
    open.indexCount = 9;
    const float plane[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    const uint32_t planeTris[12] = { 0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2 };
    flat.corners = plane;
    flat.cornerCount = 4;
    flat.indices = planeTris;
    flat.indexCount = 12;
    std::vector<uint32_t> far = cube.tris;
    far[4] = 8;
    past.indices = far.data();
    for (const GpmSourceOccluder& bad : { badKind, open, flat, past }) {
        const GpmModelExtras e { 0, 0, nullptr, 0, nullptr, 0, &bad, 1 };
        Built x(GpmModelSource { &lod, 1 }, &e);
        EXPECT_EQ(x.result, -1);
        EXPECT_NE(x.err[0], 0);
    }
}

// A chain of 20 joints, each with a triangle of its own, and one more
// triangle that mixes joint 0, joint 18 and a vertex shared by 18 and 19.
struct Chain
{
    std::vector<GpmSourceJoint> joints;
    std::vector<GpmSkinVertex> v;
    std::vector<uint32_t> idx;
    Chain()
    {
        for (int j = 0; j < 20; j++) {
            joints.push_back(GpmSourceJoint { "J", j ? j - 1 : 0, { 0, (float)j, 0 } });
            for (int c = 0; c < 3; c++) {
                GpmSkinVertex s {};
                s.pos[0] = (float)c;
                s.pos[1] = (float)j;
                s.joint[0] = (uint8_t)j;
                s.weight[0] = 1;
                idx.push_back((uint32_t)v.size());
                v.push_back(s);
            }
        }
        GpmSkinVertex mix {};
        mix.pos[1] = 18.5f;
        mix.joint[0] = 18;
        mix.weight[0] = 0.25f;
        mix.joint[1] = 19;
        mix.weight[1] = 0.75f;
        v.push_back(mix);
        idx.insert(idx.end(), { 0, 54, 60 });
    }
    GpmSkinnedSource Source()
    {
        return GpmSkinnedSource { joints.data(), (int32_t)joints.size(), v.data(), (int32_t)v.size(),
            idx.data(), (int32_t)idx.size(), "skin.tga", 0, nullptr, 0, nullptr };
    }
};

TEST_F(GpmBuild, SkinnedTrianglesAreCutIntoBatchesOfSixteenJoints)
{
    Chain c;
    Built m(c.Source());
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    ModelHeader& h = m.res.header;
    EXPECT_EQ(h.kind, 'P');
    ASSERT_EQ(h.nodeCount, 20);
    EXPECT_EQ(h.nodes[5].pos[2], 5 << 16) << "render y is world z";
    RenderModel* r = h.lods[0];
    ASSERT_EQ(r->segmentCount, 20);
    EXPECT_EQ(r->nodes[5].parent, 4);
    EXPECT_FLOAT_EQ(r->segments[5].pivot[1], 5.0f);
    ASSERT_NE(r->skin, nullptr);
    const PrimitiveGroup& g = r->skin->groups[0];
    ASSERT_EQ(g.firstCount, 2);
    const PrimitiveBatch& b0 = g.first[0];
    const PrimitiveBatch& b1 = g.first[1];
    EXPECT_EQ(b0.paletteSize, 16);
    EXPECT_EQ(b0.span, 48);
    EXPECT_EQ(b0.count, 48);
    // The second batch: joints 16..19, then 0 for the last triangle, which
    // brings its own copies of two vertices.
    ASSERT_EQ(b1.paletteSize, 5);
    const uint8_t palette[5] = { 16, 17, 18, 19, 0 };
    for (int e = 0; e < 5; e++)
        EXPECT_EQ(b1.palette[e], palette[e]) << e;
    EXPECT_EQ(b1.baseVertex, 48);
    EXPECT_EQ(b1.span, 14);
    EXPECT_EQ(b1.count, 15);
    EXPECT_EQ(h.vertexCount, 62);
    const ModelVertexP* v = (const ModelVertexP*)h.vertices;
    const ModelVertexP& mix = v[48 + 13];
    EXPECT_EQ(mix.bone[0], 2);
    EXPECT_EQ(mix.bone[1], 3);
    EXPECT_FLOAT_EQ(mix.weight[0], 0.25f);
    EXPECT_FLOAT_EQ(mix.weight[1], 0.75f);
    EXPECT_FLOAT_EQ(mix.weight[2], 0.0f);
    EXPECT_EQ(v[48 + 12].bone[0], 4) << "joint 0's copy names the fifth entry";

    Chain late, bare, past, many;
    late.joints[3].parent = 5;
    bare.v[7].weight[0] = 0;
    past.v[7].joint[0] = 20;
    many.joints.resize(65, many.joints[1]);
    for (Chain* bad : { &late, &bare, &past, &many }) {
        Built x(bad->Source());
        EXPECT_EQ(x.result, -1);
        EXPECT_NE(x.err[0], 0);
    }
}

// The chain's triangles on two surfaces: joints 0..9 the body, 10..19 the
// face, which wears the character textures. A batch never spans two
// surfaces, so the surface change cuts one even before 16 joints.
TEST_F(GpmBuild, SkinnedSurfacesEachHaveTheirOwnBatches)
{
    Chain c;
    std::vector<uint8_t> surfaceOf(c.idx.size() / 3);
    for (size_t t = 0; t < surfaceOf.size(); t++)
        surfaceOf[t] = t >= 10 && t < 20;
    const GpmSkinSurface surfaces[2] = { { "skin.tga", 0 }, { "face.tga", 1 } };
    GpmSkinnedSource src = c.Source();
    src.surfaces = surfaces;
    src.surfaceCount = 2;
    src.triangleSurfaces = surfaceOf.data();
    Built m(src);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.Read(), 0) << gpm_LastReadError();
    RenderModel* r = m.res.header.lods[0];
    ASSERT_EQ(r->surfaceCount, 2);
    EXPECT_EQ(r->surfaces[0].shaderKind, 0);
    EXPECT_EQ(r->surfaces[0].flags & GPM_SURF_TANGENT_SPACE, 0u);
    EXPECT_EQ(r->surfaces[1].shaderKind, 12) << "the per-pixel bump kind that reads the character textures";
    EXPECT_EQ(r->surfaces[1].flags & GPM_SURF_TANGENT_SPACE, (uint32_t)GPM_SURF_TANGENT_SPACE)
        << "its bump map made from the texture's own";
    EXPECT_NE(r->surfaces[0].schemeTexture[0], r->surfaces[1].schemeTexture[0]);
    const PrimitiveGroup& g = r->skin->groups[0];
    // Body joints 0..9, face 10..19, then the mixed triangle back on the body.
    ASSERT_EQ(g.firstCount, 3);
    const int32_t counts[3] = { 30, 30, 3 };
    for (int b = 0; b < 3; b++) {
        EXPECT_EQ(g.first[b].surface, &r->surfaces[b == 1 ? 1 : 0]) << b;
        EXPECT_EQ(g.first[b].count, counts[b]) << b;
    }

    // A triangle naming a surface past the list, a list of 17.
    std::vector<uint8_t> past = surfaceOf;
    past[3] = 2;
    GpmSkinnedSource bad = src;
    bad.triangleSurfaces = past.data();
    GpmSkinnedSource tooMany = src;
    tooMany.surfaceCount = 17;
    for (const GpmSkinnedSource& x : { bad, tooMany }) {
        Built y(x);
        EXPECT_EQ(y.result, -1);
        EXPECT_NE(y.err[0], 0);
    }
}

} // namespace
