// Segmented models built from plain meshes, read back through the reader.
#include "render/models/gpmbuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "render/models/gpmfile.h"
#include "support/files_env.h"

namespace {

struct Built
{
    ByteBuffer b;
    ModelResource res {};
    int result;
    char err[128] = "";
    explicit Built(const GpmModelSource& src)
    {
        bytebuf_Init(&b);
        result = gpm_BuildSegmented(&src, &b, err, sizeof err);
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

} // namespace
