// Object drawing on the recording device, over render models made in memory:
// hidden segments, passes without materials, per-light passes, the skin path
// chosen by the device's features, the switches, the silhouette, material
// colours, texture frames and software skinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/drawqueue.h"
#include "render/lightsel.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "support/gfxtest.h"

namespace {

// Two segments of one batch each in their first lists and one in their
// second; a palette-skinned body of one batch; every batch its own surface.
struct MemModel
{
    // Surfaces 0 and 1 serve the first lists, 2 and 3 the second lists and 4 the skinned batch. No
    // batch uses surface 5. The texture frame test relies on this order, because its run covers
    // surfaces 2 to 4.
    ModelSurface surfaces[6] {};
    SurfacePassSet sets[6] {};
    PrimitiveBatch first[2] {};
    PrimitiveBatch second[2] {};
    PrimitiveGroup groups[2] {};
    ModelSegment segments[2] {};
    PrimitiveBatch skinBatch {};
    PrimitiveGroup skinGroup {};
    SkinBlock skin {};
    ModelBinding binding {};
    ModelVertexP vertices[4] {};
    RenderModel model {};
};

// Gives each test a fresh recording device, an open scene and a freshly built model. Tests change
// single fields of mm or base, draw, and then count or compare the calls recorded since a saved
// position.
class ModelDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        // The profile has to be filled in and adjusted before the device is opened with it.
        d3dtest_DefaultProfile(&profile);
        // Palette skinning as the graphics layer asks for it.
        profile.adapters[0].caps.MaxVertexBlendMatrixIndex = 255;
        profile.adapters[0].caps.MaxVertexBlendMatrices = 24;
        dev = gfxtest_OpenDevice(window, &profile, 64, 64);
        ASSERT_NE(dev, nullptr);
        // This state is global and outlives a test, so it is put back here: render state, device
        // features, lights, frame selectors, draw switches and the queue.
        tex_ResetRenderState(1000.0f);
        gpm_Reset(0);
        light_ResetTable();
        render_ClearTexFrames();
        ModelOpaqueDrawOn = ModelAlphaDrawOn = 1;
        tex_ResetDrawCounters();
        ASSERT_EQ(dev->CreateVertexBuffer(64 * 512, 0, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(2 * 64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
        material = gmat_Create(nullptr, 0x20);
        ASSERT_NE(material, nullptr);
        // Build copies the buffer and material pointers into the model, so it must follow their
        // creation.
        Build();
        // Direct3D expects draw calls between BeginScene and EndScene; TearDown closes the scene.
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a failed ASSERT in SetUp, so each of these pointers
        // may still be null.
        if (dev) dev->EndScene();
        if (vb) vb->Release();
        if (ib) ib->Release();
        // The material colour test leaves this set, so it is cleared here for the tests that
        // follow.
        RenderSceneLights.silhouette = 0;
        tex_ResetDrawCounters();
        gfxtest_End();
    }

    void Build()
    {
        // A reference, not a copy: the model is a web of pointers into its own arrays, and a copy
        // would still point into the original.
        MemModel& m = mm;
        for (int i = 0; i < 6; i++) {
            // Each surface gets its own set of one pass, so a test can change one surface without
            // touching the others. passes[1] stays null until a test fills it.
            m.surfaces[i].passes[0] = &m.sets[i];
            m.surfaces[i].alpha = 255;
            m.sets[i].count = 1;
            m.sets[i].pass[0].material = material;
            m.sets[i].pass[0].colour[7] = 3;
            m.sets[i].pass[0].colour[6] = 1;
        }
        for (int s = 0; s < 2; s++) {
            // Segment 0 starts at base vertices 0 and 3, segment 1 at 10 and 13. Six indices make
            // two triangles, three make one.
            m.first[s] = Batch(&m.surfaces[s], s * 10, 6);
            m.second[s] = Batch(&m.surfaces[2 + s], s * 10 + 3, 3);
            m.groups[s] = PrimitiveGroup { &m.first[s], 1, &m.second[s], 1, {} };
            m.segments[s].groups = &m.groups[s];
            m.segments[s].groupCount = 1;
            m.segments[s].binding = &m.binding;
            // drawsSecondary stays 0, so the segments draw from the primary pool unless a test
            // asks for the other.
            m.segments[s].drawsPrimary = 1;
        }
        m.skinBatch = Batch(&m.surfaces[4], 20, 6);
        // Here span is the vertex count itself. The rigid batches have a span of 3 and yet draw 4
        // vertices, so the two kinds count differently.
        m.skinBatch.span = 4;
        m.skinBatch.paletteSize = 2;
        // The palette holds 1 before 0, so a slot's number differs from the number stored in it.
        m.skinBatch.palette[0] = 1;
        m.skinBatch.palette[1] = 0;
        m.skinGroup = PrimitiveGroup { &m.skinBatch, 1, nullptr, 0, {} };
        m.skin = SkinBlock { &m.skinGroup, 1, &m.binding, {} };
        // The two pools share the buffers but have different base vertices, 100 and 200, so a
        // recorded draw shows which pool it used.
        m.binding.primary = { vb, ib, 100, 40, 32, 0 };
        m.binding.secondary = { vb, ib, 200, 40, 56, 0 };
        m.binding.format = 0x112;
        m.binding.vertices = m.vertices;
        m.model.segmentCount = 2;
        m.model.segments = m.segments;
        m.model.surfaceCount = 6;
        m.model.surfaces = m.surfaces;
        m.model.kind = GPM_KIND_SEGMENTED;
        // Both segments stand at z = 10. With the identity view set below, that is also their view
        // depth, which the queue test expects as the sort key.
        for (Matrix4& b : base) {
            math_Matrix4Identity(&b);
            b.m[3][2] = 10.0f; // in front of the camera
        }
        Matrix4 view;
        math_Matrix4Identity(&view);
        render_SetViewport(0, 0, 64, 64);
        render_SetCamera(&view, 90.0f);
    }
    // Fields not set here stay zero, among them the first index, so a draw starts at the pool's
    // base index of 40. A span of 3 is drawn as 4 vertices.
    static PrimitiveBatch Batch(ModelSurface* s, int32_t baseVertex, uint16_t count)
    {
        PrimitiveBatch b {};
        b.surface = s;
        b.baseVertex = baseVertex;
        b.count = count;
        b.span = 3;
        return b;
    }
    // Take first from d3dtest_CallCount just before the calls under test, so that setup and
    // earlier draws are left out.
    std::vector<std::string> Since(size_t first, D3DRecOp op) { return gfxtest_CallsSince(dev, first, op); }
    size_t Draws(size_t first) { return Since(first, D3DOP_DrawIndexedPrimitive).size(); }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    GMaterial* material = nullptr;
    MemModel mm;
    // One matrix per segment, with the translation in row 3. Setting m[3][3] to 0 hides the
    // segment.
    Matrix4 base[2];
};

TEST_F(ModelDraw, AHiddenSegmentDrawsAndQueuesNothing)
{
    size_t first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 2u) << "one first-list batch a segment";
    EXPECT_EQ(tex_QueueCount(), 2) << "one second-list batch a segment";
    const SortedDrawEntry* e = tex_QueueEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->key, 10.0f) << "the view depth of the segment's origin";
    // Empties the queue; otherwise the two entries from the first draw would be counted with those
    // of the next.
    tex_ResetDrawCounters();

    base[1].m[3][3] = 0.0f;
    first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 1u);
    ASSERT_EQ(tex_QueueCount(), 1);
    EXPECT_EQ(tex_QueueEntry(0)->batch, &mm.second[0]);
    // A list (4) of 4 vertices from start index = the pool's base index + the
    // batch's first index; base vertex = the pool's + the batch's.
    EXPECT_EQ(Since(first, D3DOP_DrawIndexedPrimitive),
        (std::vector<std::string> { "DrawIndexedPrimitive(4,0,4,40,2,100)" }));
    EXPECT_EQ(Since(first, D3DOP_SetIndices),
        (std::vector<std::string> { "SetIndices(" + std::to_string(d3dtest_ResourceId(ib)) + ",100)" }));
}

TEST_F(ModelDraw, LaterPassesNeedAMaterialAndAnAllPassesContext)
{
    mm.sets[0].count = 3;
    // Passes 0 and 1 have materials, so segment 0 draws twice and segment 1 adds one.
    mm.sets[0].pass[1].material = material; // pass 2 has none
    size_t first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 3u) << "segment 0 twice, segment 1 once";
    // Pass 1 still draws although pass 0 is skipped: one draw from segment 0 and one from segment
    // 1.
    mm.sets[0].pass[0].material = nullptr;
    first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 2u) << "a pass without a material is skipped, the first one too";
    mm.surfaces[1].passes[0] = nullptr;
    first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 1u) << "a surface without a pass table draws nothing";
}

TEST_F(ModelDraw, TheSecondListsAreNotQueuedUnderTheAlternativeSet)
{
    tex_PushPassAltSet();
    mm.sets[0].count = 1;
    // Surface 0 gets a pass table for the alternative set, while the second-list surfaces 2 and 3
    // have none there. The check is on the queue alone.
    mm.surfaces[0].passes[1] = &mm.sets[0];
    model_Draw(&mm.model, base);
    EXPECT_EQ(tex_QueueCount(), 0);
    // Undoes the push. The check above is an EXPECT, so this line is reached even when it fails.
    tex_PopPass();
}

TEST_F(ModelDraw, APerLightPassDrawsOncePerLightThatReachesTheObject)
{
    mm.sets[0].pass[0].flagsB = 1;
    mm.sets[0].pass[0].vertexShader[0] = 0x3; // a shader handle: the secondary pool
    mm.segments[0].drawsSecondary = 1;
    // Hides segment 1, so the draws counted below come from segment 0 alone.
    base[1].m[3][3] = 0.0f;
    size_t first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 0u) << "no light reaches it";
    // Positions and radii are 16.16 fixed point: both lights stand at (10, 0, 0) with a radius of
    // 8.
    const FixedVec at = { 10 << 16, 0, 0 };
    const int32_t h1 = light_Add(&at, 8 << 16, 0xFFFFFF, LIGHT_STEADY, -1);
    const int32_t h2 = light_Add(&at, 8 << 16, 0xFF0000, LIGHT_STEADY, -1);
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    const FixedVec mn = { 9 << 16, -1 << 16, -1 << 16 }, mx = { 11 << 16, 1 << 16, 1 << 16 };
    int32_t n = 0;
    // model_Draw is given no box, so the lights it uses come from this query. The box, x from 9 to
    // 11, surrounds both lights.
    light_QueryBox(&mn, &mx, &n, LIGHT_CHOSEN_MAX);
    ASSERT_EQ(n, 2);
    first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 2u);
    EXPECT_EQ(Since(first, D3DOP_SetIndices).size(), 1u) << "set up once, drawn once per light";
    light_ResetTable();
}

// Each case switches device features off and states the path expected. Without vertex shaders the
// choice is indexed blending, unless segment 0 draws from the secondary pool; without indexed
// blending it is software. Taking away hardware transform as well leads back to indexed blending.
TEST_F(ModelDraw, TheSkinPathFollowsTheDeviceFeatures)
{
    struct Case
    {
        uint32_t off;
        uint8_t secondary;
        int32_t path;
    } cases[] = {
        { 0, 0, MODEL_SKIN_SHADER },
        { GPM_RESET_NO_VERTEX_SHADERS, 1, MODEL_SKIN_SHADER },
        { GPM_RESET_NO_VERTEX_SHADERS, 0, MODEL_SKIN_INDEXED },
        { GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING, 0, MODEL_SKIN_SOFTWARE },
        { GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING | GPM_RESET_NO_HWTL, 0,
            MODEL_SKIN_INDEXED },
    };
    mm.model.kind = GPM_KIND_PALETTE;
    mm.model.skin = &mm.skin;
    for (const Case& c : cases) {
        gpm_Reset(c.off);
        mm.segments[0].drawsSecondary = c.secondary;
        EXPECT_EQ(model_SkinPath(&mm.model), c.path) << c.off;
    }
    // Indexed blending sets one world matrix per palette entry.
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS);
    mm.segments[0].drawsSecondary = 0;
    size_t first = d3dtest_CallCount(dev);
    model_DrawAlpha(&mm.model, base);
    EXPECT_EQ(Draws(first), 1u);
    const std::vector<std::string> blend = Since(first, D3DOP_SetRenderState);
    EXPECT_NE(
        std::find(blend.begin(), blend.end(), "SetRenderState(INDEXEDVERTEXBLENDENABLE,1)"), blend.end());
    EXPECT_NE(
        std::find(blend.begin(), blend.end(), "SetRenderState(INDEXEDVERTEXBLENDENABLE,0)"), blend.end())
        << "and off again after the body";
    // Direct3D numbers the blend matrices from 256, so 256 and 257 are palette slots 0 and 1. The
    // loop ends when d3dtest_Call returns null past the last record.
    int worlds = 0;
    for (size_t i = first; const D3DRecCall* c = d3dtest_Call(dev, i); i++)
        worlds += c->op == D3DOP_SetTransform && (c->a[0] == 256 || c->a[0] == 257);
    EXPECT_EQ(worlds, 2);
    // The base vertex is the pool's 100 plus the batch's 20.
    EXPECT_EQ(Since(first, D3DOP_DrawIndexedPrimitive),
        (std::vector<std::string> { "DrawIndexedPrimitive(4,0,4,40,2,120)" }))
        << "a skinned batch spans its vertex count";
}

TEST_F(ModelDraw, TheOpaqueSwitchLeavesSkinnedBodiesDrawn)
{
    mm.model.kind = GPM_KIND_PALETTE;
    mm.model.skin = &mm.skin;
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS);
    // The toggles return the new state, so 0 means the switch is now off.
    EXPECT_EQ(render_ToggleOpaqueDraw(), 0);
    size_t first = d3dtest_CallCount(dev);
    model_Draw(&mm.model, base);
    EXPECT_EQ(Draws(first), 0u);
    EXPECT_EQ(tex_QueueCount(), 0);
    model_DrawAlpha(&mm.model, base);
    // first was taken before model_Draw, so this one draw is the total for both calls and belongs
    // to model_DrawAlpha.
    EXPECT_EQ(Draws(first), 1u);
    EXPECT_EQ(render_ToggleOpaqueDraw(), 1);
    EXPECT_EQ(render_ToggleAlphaDraw(), 0);
    first = d3dtest_CallCount(dev);
    model_DrawAlpha(&mm.model, base);
    EXPECT_EQ(Draws(first), 0u);
    EXPECT_EQ(render_ToggleAlphaDraw(), 1);
}

TEST_F(ModelDraw, MaterialColoursFromTheColourBlockAndTheSilhouette)
{
    ModelSurface& s = mm.surfaces[0];
    s.colour = 0x336699;
    s.alpha = 128;
    SurfacePass e {};
    // The entries are numbers into the colour and scalar tables. 4 and 0 make the ambient colour,
    // 2 and 6 the emissive, and the final 10 picks the colour for the ambient render state. Colour
    // 2 comes from the surface's own colour and scalar 2 from its alpha.
    const uint8_t block[12] = { 4, 0, 2, 6, 1, 2, 2, 3, 0, 0, 0, 10 };
    memcpy(e.colour, block, sizeof block);
    MaterialColourTable[RENDER_COLOUR_ANIMATED][0] = 0.5f;
    MaterialColourTable[RENDER_COLOUR_ANIMATED][1] = 0.25f;
    MaterialColourTable[RENDER_COLOUR_ANIMATED][2] = 1.0f;
    MaterialColourTable[RENDER_COLOUR_ANIMATED][3] = 0.0f;
    MaterialColourTable[RENDER_COLOUR_AMBIENT][0] = 0.1f;
    MaterialColourTable[RENDER_COLOUR_AMBIENT][1] = 0.1f;
    MaterialColourTable[RENDER_COLOUR_AMBIENT][2] = 0.1f;
    MaterialColourTable[RENDER_COLOUR_TINT][0] = 2.0f;
    MaterialColourTable[RENDER_COLOUR_TINT][1] = 0.5f;
    MaterialColourTable[RENDER_COLOUR_TINT][2] = -1.0f;
    MaterialColourTable[RENDER_COLOUR_TINT][3] = 0.0f;
    MaterialScalarTable[3] = 0.5f;
    render_SetGlobalAlpha(0.5f);
    render_SetSurfaceMaterial(&s, &e);
    D3DMATERIAL8 m;
    ASSERT_EQ(dev->GetMaterial(&m), D3D_OK);
    const float c2[3] = { 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f };
    // Diffuse alpha = scalar 3 x scalar 2 (128 / 255) x global alpha.
    EXPECT_FLOAT_EQ(m.Diffuse.a, 0.5f * (128 / 255.0f) * 0.5f);
    // Diffuse = white x colour 2; ambient = colour 4 + black, times colour 2.
    EXPECT_FLOAT_EQ(m.Diffuse.r, c2[0]);
    // 0x66 / 255 is 0.4, so the ambient green is 0.25 x 0.4 = 0.1.
    EXPECT_FLOAT_EQ(m.Ambient.g, 0.25f * c2[1]);
    // Emissive = colour 2 + ambient, times colour 2.
    EXPECT_FLOAT_EQ(m.Emissive.b, (c2[2] + 0.1f) * c2[2]);
    EXPECT_EQ(m.Specular.r, 0.0f);
    DWORD ambient = 0;
    dev->GetRenderState(D3DRS_AMBIENT, &ambient);
    // 2.0 is held to 255 and -1.0 to 0. 0.5 x 255 = 127.5 comes out as 0x80, so this conversion
    // rounds up where model_PackColour gives 0x7F.
    EXPECT_EQ(ambient, 0x00FF8000u) << "colour 10 held to 0..255 per channel";

    RenderSceneLights.silhouette = 1;
    render_SetSurfaceMaterial(&s, &e);
    ASSERT_EQ(dev->GetMaterial(&m), D3D_OK);
    EXPECT_EQ(m.Diffuse.r + m.Diffuse.g + m.Diffuse.b + m.Ambient.r + m.Emissive.g, 0.0f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 0.5f * (128 / 255.0f) * 0.5f) << "black, with the model's alpha";
    dev->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0u);
    // The global alpha outlives the test, so it goes back to opaque for later ones.
    render_SetGlobalAlpha(1.0f);
}

TEST_F(ModelDraw, AQueuedBatchKeepsTheFrameItsSelectorChose)
{
    ModelSurface& s = mm.surfaces[2]; // segment 0's second list
    s.flags = GPM_SURF_FRAME_RUN;
    s.frameCount = 3;
    s.frameSelector = 5;
    TexFrameSelectors[5] = -1; // counts back from the end of the run
    // With segment 1 hidden, the queue holds just the batch whose surface has the frame run.
    base[1].m[3][3] = 0.0f;
    model_Draw(&mm.model, base);
    ASSERT_EQ(tex_QueueCount(), 1);
    // The run of 3 starts at surface 2, and selector -1 picks its last frame: 2 + 3 - 1 = 4. The
    // entry stores the chosen surface, so clearing the selectors afterwards does not affect it.
    EXPECT_EQ(tex_QueueEntry(0)->surface, &mm.surfaces[4]);
    render_ClearTexFrames();
    EXPECT_EQ(TexFrameSelectors[5], 0);
}

// Works on plain memory, so it needs neither the fixture nor a device.
TEST(ModelSkinVertex, WeightsBlendPositionsAndTheFirstBoneTurnsTheNormal)
{
    Matrix4 palette[2];
    math_Matrix4Translation(&palette[0], 10.0f, 0.0f, 0.0f);
    math_Matrix4RotationY(&palette[1], 3.14159265f / 2);
    ModelVertexP v {};
    v.pos[0] = 1.0f;
    v.normal[0] = 1.0f;
    v.weight[0] = 0.25f; // bone 1
    v.bone[0] = 1;
    v.bone[1] = 0;
    v.bone[2] = 0;
    v.bone[3] = 0; // the rest, 0.75, on bone 0
    v.uv0[0] = 0.5f;
    v.uv1[1] = 0.75f;
    ModelSkinnedVertex out[2];
    // The 0xFF fill shows two things: that diffuse is really written as 0, and that the second
    // vertex is left alone.
    memset(out, 0xFF, sizeof out);
    model_SkinVertex(&v, out, 1, palette, 2);
    // Bone 1 turns (1, 0, 0) a quarter about Y to (0, 0, -1); bone 0 moves it to (11, 0, 0).
    EXPECT_NEAR(out[0].pos[0], 0.75f * 11.0f, 1e-5);
    EXPECT_NEAR(out[0].pos[2], 0.25f * -1.0f, 1e-5);
    // A weighted normal would have z = -0.25 and keep 0.75 in x; the full -1 shows that no weight
    // is applied.
    EXPECT_NEAR(out[0].normal[2], -1.0f, 1e-5) << "the first index's bone alone";
    EXPECT_EQ(out[0].diffuse, 0u);
    EXPECT_EQ(out[0].uv0[0], 0.5f);
    EXPECT_EQ(out[0].uv1[1], 0.75f);
    EXPECT_EQ(out[1].diffuse, 0xFFFFFFFFu) << "one vertex written";
    // An index past the palette falls back to entry 0.
    v.bone[0] = 9;
    model_SkinVertex(&v, out, 1, palette, 2);
    // Both weights now fall on entry 0: 0.25 x 11 + 0.75 x 11 = 11.
    EXPECT_NEAR(out[0].pos[0], 11.0f, 1e-5);
}

} // namespace
