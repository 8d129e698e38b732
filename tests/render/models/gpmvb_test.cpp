// The models' shared vertex buffers: draw paths and pools planned from the
// capabilities, the six layouts and their strides, how many models share a
// buffer, the bindings, the table's limit, the draw pools, and the release
// and rebuild around a device reset, on the recording device.
#include "render/models/gpmvb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "render/modelfixture.h"
#include "render/models/gpmshaders.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/gamerun.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

// An 'M' model of n vertices (vertex i at x = i) and one triangle 0, 1, 2
// in one segment; surface flags and layers as asked; a vertex stream whose
// tangent of vertex i is (i, 0.5, 0) and binormal (0, 0, -1).
std::string MModel(int32_t n, uint32_t surfaceFlags = 0, bool secondLayer = false, bool stream = false)
{
    ModelSource s;
    s.Init('M');
    std::vector<ModelVertexM> v((size_t)n);
    for (int32_t i = 0; i < n; i++) {
        v[(size_t)i].pos[0] = (float)i;
        v[(size_t)i].uv1[0] = 7.0f;
    }
    SetVerticesM(s, v);
    RenderModel* m = AddLod(s, 0, 1, secondLayer ? 2 : 1);
    m->surfaces[0].flags = surfaceFlags;
    m->surfaces[0].hasSecondLayer = secondLayer;
    AddGroup(s, m, 0, { { 0, 1, 2 } });
    if (stream) {
        ModelHeader& h = s.Header();
        h.flags |= GPM_HAS_STREAM;
        h.stream = s.Array<VertexStream>(1);
        h.stream->data = s.Array<float>((size_t)n * 6);
        for (int32_t i = 0; i < n; i++) {
            h.stream->data[i * 6 + 0] = (float)i;
            h.stream->data[i * 6 + 1] = 0.5f;
            h.stream->data[i * 6 + 5] = -1.0f;
        }
    }
    return s.Bytes();
}

// A skinned model ('S' or 'P') of n vertices without LODs.
std::string SkinModel(char kind, int32_t n, bool stream = false)
{
    ModelSource s;
    s.Init((uint8_t)kind);
    const size_t size = kind == 'S' ? sizeof(ModelVertexS) : sizeof(ModelVertexP);
    s.Header().vertices = s.Array<uint8_t>(size * (size_t)n);
    s.Header().vertexCount = n;
    if (stream) {
        s.Header().flags |= GPM_HAS_STREAM;
        s.Header().stream = s.Array<VertexStream>(1);
        s.Header().stream->data = s.Array<float>((size_t)n * 6);
    }
    return s.Bytes();
}

struct CreatedVb
{
    uint32_t length, usage, fvf, pool;
};

class GpmVb : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
    }
    void TearDown() override
    {
        gpm_ReleaseBuffers();
        gpm_Exit();
        gpm_Reset(GPM_RESET_NO_HWTL | GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS);
        gpm_DeleteVertexShaders();
        GfxDeviceTest::TearDown();
    }

    // Loads a model written to name (the cache plans its paths as it reads).
    ModelResource* Load(const char* name, const std::string& bytes)
    {
        if (!test_WriteFile(name, bytes)) return nullptr;
        ModelHeader* h = gpm_LoadModel(name, nullptr);
        EXPECT_NE(h, nullptr) << name << ": " << gpm_LastReadError();
        return gpm_ResourceOf(h);
    }

    std::vector<CreatedVb> CreatedSince(size_t first)
    {
        std::vector<CreatedVb> out;
        for (size_t i = first; i < d3dtest_CallCount(dev); i++) {
            const D3DRecCall* c = d3dtest_Call(dev, i);
            if (c->op == D3DOP_CreateVertexBuffer && c->result == D3D_OK)
                out.push_back({ c->a[1], c->a[2], c->a[3], c->a[4] }); // a[0] is the buffer's id
        }
        return out;
    }

    IDirect3DDevice8* dev = nullptr;
};

bool Contains(const char* text, const char* line)
{
    return strstr(text, line) != nullptr;
}

// ---- planning ----------------------------------------------------------------------------

TEST_F(GpmVb, PlacementFollowsTheCapabilities)
{
    gpm_Reset(0);
    const ModelCaps* caps = gpm_Caps();
    ASSERT_TRUE(caps->hardwareTL && caps->vertexShaders && caps->pixelShaders) << "the capable profile";
    const std::string tangent = MModel(8, GPM_SURF_TANGENT_SPACE, false, true);
    const std::string plain = MModel(8);

    struct Case
    {
        const char* what;
        uint32_t flags;
        bool tangentModel;
        int32_t primary, secondary, drawsPrimary, drawsSecondary, uses, kind;
    } cases[] = {
        // T&L without vertex shaders: drawn fixed-function from video memory
        // and through the processor's tangent path from system memory.
        { "T&L, no vs", GPM_RESET_NO_VERTEX_SHADERS, true, 2, 1, 1, 1, 1, GPM_VK_SEG_TANGENT },
        { "vs", 0, true, 2, 2, 0, 1, 1, GPM_VK_SEG_TANGENT },
        // Without T&L the surface bit counts for nothing and the stream neither.
        { "no T&L", GPM_RESET_NO_HWTL | GPM_RESET_NO_VERTEX_SHADERS, true, 1, 1, 1, 0, 0, GPM_VK_SEGMENTED1 },
        { "plain, T&L, no vs", GPM_RESET_NO_VERTEX_SHADERS, false, 2, 0, 1, 0, 0, GPM_VK_SEGMENTED1 },
        // Vertex shaders take the primary flag away, a batch without the
        // tangent bit gives it back.
        { "plain, vs", 0, false, 2, 2, 1, 0, 0, GPM_VK_SEGMENTED1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpm_Reset(c.flags);
        ModelResource* r = Load("m.3di", c.tangentModel ? tangent : plain);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->primaryPool, c.primary);
        EXPECT_EQ(r->secondaryPool, c.secondary);
        const ModelSegment& seg = r->header.lods[0]->segments[0];
        EXPECT_EQ(seg.drawsPrimary, c.drawsPrimary);
        EXPECT_EQ(seg.drawsSecondary, c.drawsSecondary);
        EXPECT_EQ(r->usesSecondaryPath, c.uses);
        EXPECT_EQ(gpm_VertexKindOf(r, gpm_Caps()), c.kind);
    }
}

TEST_F(GpmVb, PaletteModelsPlanTheirPoolsByShadersAndBlending)
{
    // HandModel's 'P' batch names surface 0; its shader kind is byte 50 of
    // the surface record, the file's last 152 bytes.
    // The hand model's batch head as a 'P' batch: 10 vertices spanned, a
    // palette of two entries.
    std::string plain = HandModel('P');
    const size_t head = plain.size() - 152 - 6 - 48;
    Put32(plain, head + 20, 10);
    for (int i = 24; i < 47; i++)
        Put8(plain, head + i, 0);
    Put8(plain, head + 47, 2);
    std::string shaded = plain;
    Put8(shaded, shaded.size() - 152 + 50, 3);
    struct Case
    {
        const char* what;
        uint32_t flags;
        const std::string* file;
        int32_t primary, secondary, drawsPrimary, drawsSecondary;
    };
    const Case cases[] = {
        { "vs", 0, &plain, 2, 2, 0, 1 },
        { "blending", GPM_RESET_NO_VERTEX_SHADERS, &plain, 2, 1, 1, 0 },
        { "neither", GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING, &plain, 1, 1, 1, 0 },
        { "shader kind, no vs", GPM_RESET_NO_VERTEX_SHADERS, &shaded, 2, 1, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpm_Reset(0);
        ModelResource* r = Load("p.3di", *c.file);
        ASSERT_NE(r, nullptr);
        // The capable profile without the ones the case turns off, blending
        // included (the profile itself has none).
        ModelCaps caps { 1, !(c.flags & GPM_RESET_NO_VERTEX_SHADERS), 1, !(c.flags & GPM_RESET_NO_INDEXED_BLENDING) };
        gpm_PlanModelPaths(r, &caps);
        EXPECT_EQ(r->primaryPool, c.primary);
        EXPECT_EQ(r->secondaryPool, c.secondary);
        const ModelSegment& seg = r->header.lods[0]->segments[0];
        EXPECT_EQ(seg.drawsPrimary, c.drawsPrimary);
        EXPECT_EQ(seg.drawsSecondary, c.drawsSecondary);
        EXPECT_EQ(r->usesSecondaryPath, c.drawsSecondary);
    }
}

// ---- building ----------------------------------------------------------------------------

TEST_F(GpmVb, EachLayoutHasItsStrideAndFormat)
{
    gpm_Reset(0);
    ASSERT_NE(Load("seg1.3di", MModel(100)), nullptr);
    ASSERT_NE(Load("seg2.3di", MModel(100, 0, true)), nullptr);
    ASSERT_NE(Load("segtan.3di", MModel(100, 0, false, true)), nullptr);
    ASSERT_NE(Load("old.3di", SkinModel('S', 100)), nullptr);
    ASSERT_NE(Load("skin.3di", SkinModel('P', 100)), nullptr);
    ASSERT_NE(Load("skintan.3di", SkinModel('P', 100, true)), nullptr);
    gpm_ClearTrace();
    const size_t before = d3dtest_CallCount(dev);
    gpm_CreateBuffers();
    // With vertex shaders everything is in video memory, in build order.
    std::vector<CreatedVb> vbs = CreatedSince(before);
    ASSERT_EQ(vbs.size(), 7u) << gpm_TraceText() << "six layouts and the draw pool";
    const uint32_t want[6][2] = { { 32, 0 }, { 40, 0 }, { 64, 0 }, { 56, 0 }, { 80, 0 }, { 44, 0x216 } };
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(gpm_VertexKindName(k));
        EXPECT_EQ(vbs[(size_t)k].length, 100 * want[k][0]);
        EXPECT_EQ(vbs[(size_t)k].fvf, want[k][1]);
        EXPECT_EQ(vbs[(size_t)k].pool, (uint32_t)D3DPOOL_DEFAULT);
        EXPECT_EQ(vbs[(size_t)k].usage, (uint32_t)D3DUSAGE_WRITEONLY);
    }
    // The draw pool: 44-byte vertices of format 0x252, at least 200 of them.
    EXPECT_EQ(vbs[6].length, (uint32_t)std::max(200, gpm_MaxSkinSpan()) * 44u);
    EXPECT_EQ(vbs[6].fvf, 0x252u);
    ASSERT_NE(gpm_DrawVertexPool(), nullptr);
    EXPECT_EQ(gpm_DrawVertexPool()->stride, 44);
    EXPECT_GE(gpm_DrawVertexPool()->capacity, 200);
    ASSERT_NE(gpm_DrawIndexPool(), nullptr);

    const char* t = gpm_TraceText();
    EXPECT_TRUE(Contains(t, "Model Count - Vid Segmented1:  1\n")) << t;
    EXPECT_TRUE(Contains(t, "Model Count - Vid Skinned:     1\n")) << t;
    EXPECT_TRUE(Contains(t, "Model Count - Vid Skinned Old: 1\n")) << t;
    EXPECT_TRUE(Contains(t, "Model Count - Sys SkinTangent: 0\n")) << t;
    EXPECT_TRUE(Contains(t, "Created VB - SegTangent: 1 models  (6k)  v =  100 i =    3\n")) << t;
    EXPECT_TRUE(Contains(t, "Created VB - SkinnedTangent: 1 models  (7k)  v =  100 i =    0\n")) << t;
    EXPECT_TRUE(Contains(t, "Created VB - Skinned OLD: 1 models  (4k)  v =  100 i =    0\n")) << t;
    // 100 x (32 + 40 + 64 + 56 + 80 + 44) = 31600 bytes.
    EXPECT_TRUE(Contains(t, "Total VB Usage: 0.03Mb\n")) << t;

    // The layouts the fixed-function pipeline reads them with.
    EXPECT_EQ(gpm_VertexKindHandle(GPM_VK_SEGMENTED1), 0x112u);
    EXPECT_EQ(gpm_VertexKindHandle(GPM_VK_SEGMENTED2), 0x212u);
    EXPECT_EQ(gpm_VertexKindHandle(GPM_VK_SKINNED_OLD), 0x216u);
    EXPECT_EQ(gpm_VertexKindHandle(GPM_VK_SEG_TANGENT), gpm_DeclarationHandle(GPM_DECL_SEG_TANGENT));
    EXPECT_NE(gpm_VertexKindHandle(GPM_VK_SEG_TANGENT), 0u);
    EXPECT_EQ(gpm_VertexKindHandle(GPM_VK_SKIN_TANGENT), gpm_DeclarationHandle(GPM_DECL_SKIN_TANGENT_FIXED));
}

TEST_F(GpmVb, ModelsShareABufferUpTo32766Vertices)
{
    gpm_Reset(0);
    ASSERT_NE(Load("big1.3di", MModel(20000)), nullptr);
    ASSERT_NE(Load("big2.3di", MModel(20000)), nullptr);
    ASSERT_NE(Load("s1.3di", MModel(10000, 0, true)), nullptr);
    ASSERT_NE(Load("s2.3di", MModel(10000, 0, true)), nullptr);
    ASSERT_NE(Load("s3.3di", MModel(10000, 0, true)), nullptr);
    gpm_ClearTrace();
    gpm_CreateBuffers();
    const char* t = gpm_TraceText();
    // 20000 x 32 = 640000 bytes = 625 KB; 30000 x 40 = 1200000 bytes = 1171 KB.
    EXPECT_TRUE(Contains(t, "Created VB - Segmented1: 1 models  (625k)  v =20000 i =    3\n"
                            "Created VB - Segmented1: 1 models  (625k)  v =20000 i =    3\n"
                            "Created VB - Segmented2: 3 models  (1171k)  v =30000 i =    9\n"))
        << t;
    EXPECT_EQ(gpm_VertexBufferCount(), 3);

    // The three sharing models follow each other in the buffer, newest
    // first (the cache's order); each index block stays model-relative.
    ModelResource* s3 = gpm_ResourceOf(gpm_LoadModel("s3", nullptr));
    ModelResource* s2 = gpm_ResourceOf(gpm_LoadModel("s2", nullptr));
    ModelResource* s1 = gpm_ResourceOf(gpm_LoadModel("s1", nullptr));
    EXPECT_EQ(s3->binding.primary.baseVertex, 0);
    EXPECT_EQ(s2->binding.primary.baseVertex, 10000);
    EXPECT_EQ(s1->binding.primary.baseVertex, 20000);
    EXPECT_EQ(s1->binding.primary.baseIndex, 6);
    EXPECT_EQ(s1->binding.primary.vertexBuffer, s3->binding.primary.vertexBuffer);
    EXPECT_EQ(s1->binding.primary.stride, 40);
    EXPECT_EQ(s1->binding.format, 0x212u);
    EXPECT_EQ(s1->binding.vertices, s1->header.vertices);
    EXPECT_TRUE(s1->buffersBuilt);

    // The buffer holds the whole 40-byte vertices and the indices as read.
    BYTE* data = nullptr;
    ASSERT_EQ(s1->binding.primary.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    float x = 0, u1 = 0;
    memcpy(&x, data + (20000 + 5) * 40, 4);
    memcpy(&u1, data + (20000 + 5) * 40 + 32, 4);
    s1->binding.primary.vertexBuffer->Unlock();
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(u1, 7.0f);
    ASSERT_EQ(s1->binding.primary.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    uint16_t idx[9];
    memcpy(idx, data, sizeof idx);
    s1->binding.primary.indexBuffer->Unlock();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(idx[i], i % 3) << i;
}

TEST_F(GpmVb, EveryDrawnBatchFindsItsIndicesAtItsPosition)
{
    // Two LODs; LOD 0 has two segments, the first with a second list and a
    // later group that is never drawn. A batch is drawn from base index +
    // its first index, so the gathered block must follow the numbering.
    ModelSource src;
    src.Init('M');
    SetVerticesM(src, CubeVertices());
    RenderModel* m0 = AddLod(src, 0, 2, 1);
    AddGroup(src, m0, 0, { { 0, 1, 2 }, { 2, 3, 0 } }, { { 4, 5, 6 } });
    AddGroup(src, m0, 0, { { 7, 7, 7 } });
    AddGroup(src, m0, 1, { { 1, 3, 5, 7, 6, 4 } });
    RenderModel* m1 = AddLod(src, 1, 1, 1);
    AddGroup(src, m1, 0, { { 6, 5, 4 } });
    gpm_Reset(0);
    ASSERT_NE(Load("pad.3di", MModel(5)), nullptr); // so the model under test starts later in the buffer
    ModelResource* r = Load("lods.3di", src.Bytes());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->indexTotal, 3 + 3 + 3 + 6 + 3);
    gpm_CreateBuffers();
    ASSERT_NE(r->binding.primary.indexBuffer, nullptr);
    EXPECT_EQ(r->binding.primary.baseIndex, 0) << "newest first";
    ModelResource* pad = gpm_ResourceOf(gpm_LoadModel("pad", nullptr));
    EXPECT_EQ(pad->binding.primary.baseIndex, r->indexTotal);
    EXPECT_EQ(pad->binding.primary.baseVertex, 8);
    BYTE* data = nullptr;
    ASSERT_EQ(r->binding.primary.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint16_t> block((size_t)r->indexTotal + 3);
    memcpy(block.data(), data, block.size() * 2);
    r->binding.primary.indexBuffer->Unlock();
    int checked = 0;
    for (int lod = 0; lod < 2; lod++)
        for (int32_t sgi = 0; sgi < r->header.lods[lod]->segmentCount; sgi++) {
            const PrimitiveGroup& g = r->header.lods[lod]->segments[sgi].groups[0];
            for (int pass = 0; pass < 2; pass++)
                for (int32_t b = 0; b < (pass ? g.secondCount : g.firstCount); b++) {
                    const PrimitiveBatch& batch = (pass ? g.second : g.first)[b];
                    ASSERT_GE(batch.firstIndex, 0);
                    for (int k = 0; k < batch.count; k++)
                        EXPECT_EQ(block[(size_t)(r->binding.primary.baseIndex + batch.firstIndex + k)], batch.indices[k])
                            << "LOD " << lod << " segment " << sgi << " batch " << b;
                    checked++;
                }
        }
    EXPECT_EQ(checked, 5);
    // The pad model's triangle follows, model-relative.
    EXPECT_EQ(block[(size_t)r->indexTotal + 1], 1);
}

TEST_F(GpmVb, TangentModelsCarryTheirStreamAndZerosWithout)
{
    gpm_Reset(0);
    ModelResource* a = Load("a.3di", MModel(4, 0, false, true));
    ASSERT_NE(a, nullptr);
    gpm_CreateBuffers();
    BYTE* data = nullptr;
    ASSERT_NE(a->binding.primary.vertexBuffer, nullptr);
    ASSERT_EQ(a->binding.primary.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    float v[16];
    memcpy(v, data + 3 * 64, sizeof v);
    a->binding.primary.vertexBuffer->Unlock();
    EXPECT_EQ(v[0], 3.0f); // position x
    EXPECT_EQ(v[8], 7.0f); // second texture pair
    EXPECT_EQ(v[10], 3.0f); // tangent
    EXPECT_EQ(v[11], 0.5f);
    EXPECT_EQ(v[15], -1.0f); // binormal z
}

TEST_F(GpmVb, ATangentModelWithoutVertexShadersIsBoundTwice)
{
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS);
    ModelResource* r = Load("t.3di", MModel(8, GPM_SURF_TANGENT_SPACE, false, true));
    ASSERT_NE(r, nullptr);
    gpm_ClearTrace();
    const size_t before = d3dtest_CallCount(dev);
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_ModelListLength(GPM_VK_SEG_TANGENT, GPM_POOL_VIDEO), 0) << "the lists are emptied";
    const char* t = gpm_TraceText();
    EXPECT_TRUE(Contains(t, "Model Count - Vid SegTangent:  1\n")) << t;
    EXPECT_TRUE(Contains(t, "Model Count - Sys SegTangent:  1\n")) << t;
    std::vector<CreatedVb> vbs = CreatedSince(before);
    ASSERT_GE(vbs.size(), 2u);
    EXPECT_EQ(vbs[0].pool, (uint32_t)D3DPOOL_DEFAULT);
    EXPECT_EQ(vbs[0].usage, (uint32_t)D3DUSAGE_WRITEONLY);
    EXPECT_EQ(vbs[1].pool, (uint32_t)D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(vbs[1].usage, (uint32_t)(D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING));
    const ModelBinding& b = r->binding;
    EXPECT_NE(b.primary.vertexBuffer, nullptr);
    EXPECT_NE(b.secondary.vertexBuffer, nullptr);
    EXPECT_NE(b.primary.vertexBuffer, b.secondary.vertexBuffer);
    EXPECT_EQ(b.primary.software, 0);
    EXPECT_EQ(b.secondary.software, 1);
    EXPECT_EQ(b.primary.stride, 64);

    // With vertex shaders: one list, one buffer, both halves the same.
    gpm_ReleaseBuffers();
    gpm_Exit();
    gpm_Reset(0);
    r = Load("t.3di", MModel(8, GPM_SURF_TANGENT_SPACE, false, true));
    ASSERT_NE(r, nullptr);
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 1);
    EXPECT_EQ(r->binding.primary.vertexBuffer, r->binding.secondary.vertexBuffer);
    EXPECT_EQ(memcmp(&r->binding.primary, &r->binding.secondary, sizeof(ModelBindingHalf)), 0);

    // Without T&L: system lists only.
    gpm_ReleaseBuffers();
    gpm_Exit();
    gpm_Reset(GPM_RESET_NO_HWTL);
    r = Load("t.3di", MModel(8, GPM_SURF_TANGENT_SPACE, false, true));
    ASSERT_NE(r, nullptr);
    gpm_ClearTrace();
    gpm_CreateBuffers();
    t = gpm_TraceText();
    EXPECT_TRUE(Contains(t, "Model Count - Sys Segmented1:  1\n")) << t;
    EXPECT_TRUE(Contains(t, "Model Count - Vid Segmented1:  0\n")) << t;
    EXPECT_EQ(r->binding.primary.software, 1);
    EXPECT_EQ(r->binding.primary.stride, 32);
}

TEST_F(GpmVb, NoSixtyFifthPairIsMade)
{
    // Two models of 16384 vertices never share (32768 > 32766): 65 of them
    // ask for 65 pairs. One file, 65 names.
    gpm_Reset(0);
    ASSERT_TRUE(test_WriteFile("m0.3di", MModel(16384)));
    for (int i = 0; i < 65; i++) {
        char name[16];
        str_Format(name, sizeof name, "m%d.3di", i);
        if (i > 0) std::filesystem::copy_file("m0.3di", name, std::filesystem::copy_options::overwrite_existing);
        ASSERT_NE(gpm_LoadModel(name, nullptr), nullptr) << name;
    }
    gpm_ClearTrace();
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 64);
    int built = 0;
    for (ModelResource* r = gpm_FirstModel(); r; r = r->next)
        built += r->buffersBuilt;
    EXPECT_EQ(built, 64);
    EXPECT_TRUE(Contains(gpm_TraceText(), "No room for a 65th vertex buffer: 1 models left without buffers\n"))
        << gpm_TraceText();
    // The one left over (the oldest: the list runs newest first) stays
    // unbound, so nothing draws from a buffer that is not there.
    ModelResource* last = gpm_ResourceOf(gpm_LoadModel("m0", nullptr));
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->buffersBuilt);
    EXPECT_EQ(last->binding.primary.vertexBuffer, nullptr);
}

TEST_F(GpmVb, AFailedCreationGivesUpTheListAndLeavesItsModelsUnbound)
{
    gpm_Reset(0);
    ModelResource* a = Load("a.3di", MModel(100));
    ModelResource* b = Load("b.3di", MModel(100, 0, true));
    ASSERT_TRUE(a && b);
    d3dtest_FailNext(dev, D3DOP_CreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY, 1);
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 1) << "the Segmented2 list still builds";
    EXPECT_FALSE(a->buffersBuilt);
    EXPECT_EQ(a->binding.primary.vertexBuffer, nullptr);
    EXPECT_TRUE(b->buffersBuilt);

    // A lock that fails leaves the pair made but empty, and its model
    // unbound (the next build places it again).
    gpm_ReleaseBuffers();
    d3dtest_FailNext(dev, D3DOP_Lock, D3DERR_INVALIDCALL, 1);
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 2);
    EXPECT_FALSE(a->buffersBuilt);
    EXPECT_EQ(a->binding.primary.vertexBuffer, nullptr);
    EXPECT_TRUE(b->buffersBuilt);
}

TEST_F(GpmVb, DeviceLossReleasesEverythingAndTheRestoreBuildsItAgain)
{
    gpm_Reset(0);
    ModelResource* a = Load("a.3di", MModel(100));
    ASSERT_NE(a, nullptr);
    gpm_CreateBuffers();
    ASSERT_EQ(gpm_VertexBufferCount(), 1);
    ASSERT_NE(gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0), 0u);
    gpm_OnDeviceLost();
    EXPECT_EQ(gpm_VertexBufferCount(), 0);
    EXPECT_EQ(gpm_DrawVertexPool(), nullptr);
    EXPECT_EQ(a->binding.primary.vertexBuffer, nullptr);
    EXPECT_EQ(gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0), 0u);
    EXPECT_EQ(gpm_PixelShaderHandle(GPM_PS_ALPHA_ONLY), 0u);
    gpm_ClearTrace();
    gpm_OnDeviceRestore();
    EXPECT_EQ(gpm_VertexBufferCount(), 1);
    EXPECT_TRUE(a->buffersBuilt);
    EXPECT_NE(a->binding.primary.vertexBuffer, nullptr);
    EXPECT_NE(gpm_DrawVertexPool(), nullptr);
    EXPECT_NE(gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0), 0u);
    EXPECT_NE(gpm_PixelShaderHandle(GPM_PS_ALPHA_ONLY), 0u);
    EXPECT_TRUE(Contains(gpm_TraceText(), "Created VB - Segmented1: 1 models  (3k)  v =  100 i =    3\n"))
        << gpm_TraceText();
}

TEST_F(GpmVb, AModelLoadedAfterTheBuildIsPlacedByTheNext)
{
    gpm_Reset(0);
    ASSERT_NE(Load("a.3di", MModel(100)), nullptr);
    gpm_CreateBuffers();
    ModelResource* b = Load("b.3di", MModel(50));
    ASSERT_NE(b, nullptr);
    gpm_ClearTrace();
    gpm_PlanVertexBuffers();
    EXPECT_TRUE(Contains(gpm_TraceText(), "Model Count - Vid Segmented1:  1\n")) << gpm_TraceText();
    gpm_BuildVertexBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 2);
    EXPECT_TRUE(b->buffersBuilt);
}


TEST(GpmVbGl, TheOpenGlDeviceTakesBothPools)
{
    // The game's own device: a video and a system pair for the tangent model
    // drawn without vertex shaders, and the draw pools.
    filestest_Setup();
    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    ASSERT_EQ(ghw_OpenD3D(), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 64, 64, 1, 1, 3, 0), 0);
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS);
    ASSERT_TRUE(test_WriteFile("gl.3di", MModel(8, GPM_SURF_TANGENT_SPACE, false, true)));
    ModelResource* r = gpm_ResourceOf(gpm_LoadModel("gl.3di", nullptr));
    ASSERT_NE(r, nullptr);
    gpm_CreateBuffers();
    EXPECT_EQ(gpm_VertexBufferCount(), 2) << gpm_TraceText();
    EXPECT_NE(r->binding.primary.vertexBuffer, nullptr);
    EXPECT_NE(r->binding.secondary.vertexBuffer, nullptr);
    EXPECT_NE(gpm_DrawVertexPool(), nullptr);
    EXPECT_NE(gpm_DrawIndexPool(), nullptr);
    gpm_ReleaseBuffers();
    gpm_Exit();
    gfxtest_End();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
}

// ---- the buffers in the running game ---------------------------------------------------------
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.

struct GameVb
{
    int32_t gameFrames;
    int32_t models, built, pairs;
    int32_t countLines, createdLines, totalLine;
    uint32_t segGrey, psAlpha, segTangentDecl;
    int32_t drawPool;
    uint32_t firstVb; // resource id of the newest model's buffer
    // After a forced device reset.
    int32_t pairsAfter, builtAfter, drawPoolAfter;
    uint32_t firstVbAfter, segGreyAfter;
    char trace[4096];
};

GameVb g_vb;

int32_t Built()
{
    int32_t n = 0;
    for (ModelResource* r = gpm_FirstModel(); r; r = r->next)
        n += r->buffersBuilt;
    return n;
}

int32_t CountOf(const char* text, const char* what)
{
    int32_t n = 0;
    for (const char* p = strstr(text, what); p; p = strstr(p + 1, what))
        n++;
    return n;
}

void VbChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (g_vb.gameFrames > 0) frontend_RequestQuit();
        // The Startup screen's 3-D item builds buffers of its own before the
        // mission starts: the lines counted are the mission's.
        if (g_vb.gameFrames == 0 && StateStack.current == &MainMenuState) gpm_ClearTrace();
        return;
    }
    const int32_t f = ++g_vb.gameFrames;
    if (f == 1) {
        const char* t = gpm_TraceText();
        g_vb.models = gpm_ModelCount();
        g_vb.built = Built();
        g_vb.pairs = gpm_VertexBufferCount();
        g_vb.countLines = CountOf(t, "Model Count - ");
        g_vb.createdLines = CountOf(t, "Created VB - ");
        g_vb.totalLine = CountOf(t, "Total VB Usage: ");
        str_Copy(g_vb.trace, sizeof g_vb.trace, t);
        g_vb.segGrey = gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0);
        g_vb.psAlpha = gpm_PixelShaderHandle(GPM_PS_ALPHA_ONLY);
        g_vb.segTangentDecl = gpm_DeclarationHandle(GPM_DECL_SEG_TANGENT);
        g_vb.drawPool = gpm_DrawVertexPool() != nullptr;
        if (gpm_FirstModel()) g_vb.firstVb = d3dtest_ResourceId(gpm_FirstModel()->binding.primary.vertexBuffer);
        // The device wants a reset: the graphics layer releases and restores.
        d3dtest_SetCooperativeLevel(ghw_GetDevice(), D3DERR_DEVICENOTRESET);
    }
    if (f == 10) {
        g_vb.pairsAfter = gpm_VertexBufferCount();
        g_vb.builtAfter = Built();
        g_vb.drawPoolAfter = gpm_DrawVertexPool() != nullptr;
        g_vb.segGreyAfter = gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0);
        if (gpm_FirstModel())
            g_vb.firstVbAfter = d3dtest_ResourceId(gpm_FirstModel()->binding.primary.vertexBuffer);
    }
    gamerun_QuitMission(f, 12);
    gamerun_QuitMission(f, 2000);
}

class GpmVbInTheGame : public GameRunTest
{
};

TEST_F(GpmVbInTheGame, MissionStartBuildsTheShadersAndBuffersAndADeviceResetRebuildsThem)
{
    gpm_ClearTrace(); // the child counts the game's lines only
    GameVb r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, VbChildFrame, g_vb, &r, "vb.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    // The starter mission's weapons bring their models; every one of them is
    // in a shared buffer by the first frame.
    ASSERT_GT(r.models, 0);
    EXPECT_EQ(r.built, r.models);
    EXPECT_GE(r.pairs, 1);
    EXPECT_EQ(r.countLines, 12) << r.trace;
    EXPECT_EQ(r.createdLines, r.pairs);
    EXPECT_EQ(r.totalLine, 1);
    EXPECT_NE(r.segGrey, 0u);
    EXPECT_NE(r.psAlpha, 0u);
    EXPECT_NE(r.segTangentDecl, 0u);
    EXPECT_EQ(r.drawPool, 1);
    EXPECT_NE(r.firstVb, 0u);
    // After the reset: the same pairs again, new buffers, shaders made again.
    EXPECT_EQ(r.pairsAfter, r.pairs);
    EXPECT_EQ(r.builtAfter, r.models);
    EXPECT_EQ(r.drawPoolAfter, 1);
    EXPECT_NE(r.segGreyAfter, 0u);
    EXPECT_NE(r.firstVbAfter, 0u);
    EXPECT_NE(r.firstVbAfter, r.firstVb);
}

} // namespace
