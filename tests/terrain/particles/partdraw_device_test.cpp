// Particles on a device: the one vertex and index buffer the particle system
// owns (made, locked, drawn from and given back, on the recording device),
// and real pixels on the OpenGL device: two overlapping effects drawn back to
// front with their particles interleaved, and a bump particle lit by its
// normal map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/dximage.h"
#include "render/view.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"
#include "terrain/particles/partdraw.h"
#include "terrain/particles/partemit.h"
#include "terrain/particles/partfixture.h"
#include "terrain/particles/particle.h"
#include "core/str.h"
#include "support/testfs.h"

namespace {

// The camera at (0, 0, -5) looking along +z.
const float kEyeZ = -5.0f;

// Definitions of effects "fxa" and "fxb" of one stream each; pictures in tga/.
class PartDevice : public PartFolderTest
{
protected:
    void SetUp() override
    {
        PartFolderTest::SetUp();
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        part_KillAllEffects();
        part_ReleaseDevice();
        part_FreePages();
        gfxtest_End();
        PartFolderTest::TearDown();
    }
    static void Tga(const char* name, int w, int h, const std::vector<uint32_t>& px)
    {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(dximg_WriteTga(px.data(), (UINT)w, (UINT)h, 32, 0, 0, &bytes), 0);
        ASSERT_TRUE(test_WriteFile(std::string("tga/") + name, std::string(bytes.begin(), bytes.end())));
    }
    static void Plain(const char* name, uint32_t colour) { Tga(name, 16, 16, std::vector<uint32_t>(256, colour)); }
    // Two streams with their pictures and blends ("a.tga, blend").
    void Define(const char* graphicA, const char* graphicB)
    {
        std::string text;
        const char* g[2] = { graphicA, graphicB };
        for (int i = 0; i < 2; i++) {
            const char id = (char)('a' + i);
            text += std::string("[particledef]\n{\nid = p") + id + ";\nage = 10;\nspeed = 0;\ngravity = 0;\n"
                + "emit_maxoverride = 4000;\nbump_scale = 1;\ngraphic1 = " + g[i] + ";\n}\n";
            text += std::string("[effectdef]\n{\nid = fx") + id + ";\npdefs = p" + id + ";\n}\n";
        }
        Read(text);
        part_ResolveAll();
        str_Copy(ParticleManager->textureFolder, sizeof ParticleManager->textureFolder, "tga\\");
        part_BuildPages();
    }
    // An effect with particles at the points (render axes), each `size` wide
    // and white at full alpha; its emitter.
    ParticleEmitter* Spawn(const char* id, const std::vector<std::array<float, 3>>& at, float size)
    {
        const float origin[3] = { 0, 0, 0 }, up[3] = { 0, 1, 0 };
        EffectInstance* fx = part_CreateEffect(part_FindEffectDef(id), origin, up, 0);
        EXPECT_NE(fx, nullptr);
        if (!fx) return nullptr;
        fx->visible = 1;
        ParticleEmitter* e = (ParticleEmitter*)part_ListFirst(&fx->emitters)->data;
        e->tint = 0xFFFFFFFFu;
        for (size_t i = 0; i < at.size(); i++) {
            EXPECT_EQ(part_EmitOne(e, origin, up, 0, 0, nullptr, nullptr, 0), 1);
            Particle* p = &e->particles[e->count - 1];
            for (int j = 0; j < 3; j++) {
                p->position[j] = at[i][(size_t)j];
                e->boundsMin[j] = i == 0 ? at[i][(size_t)j] - size : std::min(e->boundsMin[j], at[i][(size_t)j] - size);
                e->boundsMax[j] = i == 0 ? at[i][(size_t)j] + size : std::max(e->boundsMax[j], at[i][(size_t)j] + size);
            }
            p->colour = 0xFFFFFFFFu;
            p->scale = size;
            p->roll = 0;
        }
        return e;
    }
    // The view the particles are drawn for and culled against: a 90-degree
    // view from the camera, near 0.1 and far 100.
    static void Camera()
    {
        math_Matrix4Identity(&RenderView.camera);
        RenderView.camera.m[3][2] = kEyeZ;
        math_Matrix4Identity(&RenderView.view);
        RenderView.view.m[3][2] = -kEyeZ;
        const float n = 0.1f, f = 100.0f;
        RenderView.projection = Matrix4 {};
        RenderView.projection.m[0][0] = RenderView.projection.m[1][1] = 1.0f;
        RenderView.projection.m[2][2] = f / (f - n);
        RenderView.projection.m[2][3] = 1.0f;
        RenderView.projection.m[3][2] = -n * f / (f - n);
    }
    HWND window = nullptr;
};

// ---- the buffers on the recording device ----

class PartBuffers : public PartDevice
{
protected:
    void SetUp() override
    {
        PartDevice::SetUp();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        dev = gfxtest_OpenDevice(window, &profile, 64, 64);
        ASSERT_NE(dev, nullptr);
    }
    // The calls of one frame of particles.
    std::vector<std::string> Frame()
    {
        Camera();
        const size_t first = d3dtest_CallCount(dev);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        part_RenderAll();
        dev->EndScene();
        return gfxtest_CallsSince(dev, first);
    }
    static std::vector<std::string> Only(const std::vector<std::string>& calls, const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(PartBuffers, MadeAtRestoreInTheDefaultPoolAndGivenBackAtRelease)
{
    const int before = d3dtest_LiveResources(dev, D3DPOOL_DEFAULT);
    const size_t first = d3dtest_CallCount(dev);
    part_RestoreDevice();
    const std::vector<std::string> made = gfxtest_CallsSince(dev, first);
    // 10000 quads: 1,120,000 bytes of 28-byte vertices (FVF 0x1C2 = 450) and
    // 120,000 bytes of 16-bit indices (101); write-only and dynamic (0x208),
    // the default pool (0).
    ASSERT_EQ(Only(made, "CreateVertexBuffer").size(), 1u);
    EXPECT_NE(Only(made, "CreateVertexBuffer")[0].find(",1120000,520,450,0)"), std::string::npos) << made[0];
    ASSERT_EQ(Only(made, "CreateIndexBuffer").size(), 1u);
    EXPECT_NE(Only(made, "CreateIndexBuffer")[0].find(",120000,520,101,0)"), std::string::npos);
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), before + 2);
    part_RestoreDevice(); // a second restore makes nothing more
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), before + 2);
    part_ReleaseDevice();
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), before);

    // A failing index buffer is logged and leaves nothing on the device:
    // particles then draw nothing.
    d3dtest_FailNext(dev, D3DOP_CreateIndexBuffer, E_OUTOFMEMORY, 1);
    part_RestoreDevice();
    EXPECT_NE(gfxtest_Log().find("_ParticleManager::InitGfx()  failed to create index buffer"), std::string::npos);
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), before);
    Plain("w.tga", 0xFFFFFFFFu);
    Define("w.tga", "w.tga");
    Spawn("fxa", { { 0, 0, 0 } }, 1.0f);
    EXPECT_TRUE(Only(Frame(), "DrawIndexedPrimitive").empty());
    d3dtest_FailNext(dev, D3DOP_CreateVertexBuffer, E_OUTOFMEMORY, 1);
    part_RestoreDevice();
    EXPECT_NE(gfxtest_Log().find("_ParticleManager::InitGfx()  failed to create vertex buffer"), std::string::npos);
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), before);
}

// Two overlapping effects, their particles interleaved in depth: a quad per
// particle written far to near into one buffer; on one page they draw in one
// call, on two pages the batch breaks at every change of page.
TEST_F(PartBuffers, MergedEffectsWriteFarToNearAndBreakOnlyWhereThePageChanges)
{
    Plain("a.tga", 0xFFFF0000u);
    Plain("b.tga", 0xFF0000FFu);
    const struct
    {
        const char* a;
        const char* b;
        std::vector<std::string> draws;
        bool blackFog; // an additive page fades to black in the fog
    } rows[] = {
        // One page: five quads, 20 vertices from 0, 10 triangles from index 0.
        { "a.tga", "b.tga", { "DrawIndexedPrimitive(4,0,20,0,10,0)" }, false },
        // Blend and additive pages: a draw a quad, each behind the last.
        { "a.tga", "b.tga, additive",
            { "DrawIndexedPrimitive(4,0,4,0,2,0)", "DrawIndexedPrimitive(4,4,4,6,2,0)",
                "DrawIndexedPrimitive(4,8,4,12,2,0)", "DrawIndexedPrimitive(4,12,4,18,2,0)",
                "DrawIndexedPrimitive(4,16,4,24,2,0)" },
            true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.b);
        part_KillAllEffects();
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
        Define(row.a, row.b);
        part_RestoreDevice();
        Spawn("fxa", { { 0, 0, 0 }, { 0, 0, 2 }, { 0, 0, 4 } }, 2.0f);
        Spawn("fxb", { { 0.2f, 0, 1 }, { 0.2f, 0, 3 } }, 2.0f);
        const std::vector<std::string> calls = Frame();
        EXPECT_EQ(Only(calls, "DrawIndexedPrimitive"), row.draws);
        EXPECT_EQ(ParticleManager->quadsDrawn, 5);
        // The frame's first lock discards, every later one appends.
        const std::vector<std::string> locks = Only(calls, "Lock(");
        ASSERT_GE(locks.size(), 2u);
        EXPECT_NE(locks[0].find(",8192)"), std::string::npos) << locks[0];
        for (size_t i = 2; i < locks.size(); i++)
            EXPECT_NE(locks[i].find(",4096)"), std::string::npos) << locks[i];
        EXPECT_FALSE(Only(calls, "SetRenderState(SOFTWAREVERTEXPROCESSING,0)").empty());
        EXPECT_EQ(Only(calls, "SetRenderState(FOGCOLOR,4278190080)").empty(), !row.blackFog);
        // What the buffer holds: quads far to near, a and b by turns.
        IDirect3DVertexBuffer8* vb = nullptr;
        UINT stride = 0;
        ASSERT_EQ(dev->GetStreamSource(0, &vb, &stride), D3D_OK);
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(stride, 28u);
        BYTE* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 5 * 112, &data, D3DLOCK_READONLY), D3D_OK);
        const PartVertex* v = (const PartVertex*)data;
        const float z[5] = { 4, 3, 2, 1, 0 };
        const float x[5] = { 0, 0.2f, 0, 0.2f, 0 };
        for (int q = 0; q < 5; q++) {
            EXPECT_FLOAT_EQ(v[4 * q].z, z[q]) << q;
            EXPECT_FLOAT_EQ(v[4 * q].x, x[q] - 1.0f) << q;
        }
        vb->Unlock();
        vb->Release();
        part_ReleaseDevice();
    }
}

// Only the emitters whose bounds reach into the view are drawn: one behind
// the camera and one well off to the right write nothing, one across the
// right edge of the view (half outside) is drawn whole.
TEST_F(PartBuffers, EmittersOutsideTheViewAreLeftOut)
{
    Plain("a.tga", 0xFFFF0000u);
    Define("a.tga", "a.tga");
    part_RestoreDevice();
    Spawn("fxa", { { 0, 0, 0 }, { 0, 0, 1 } }, 1.0f);
    Spawn("fxb", { { 0, 0, -10 } }, 1.0f); // 5 behind the eye
    Spawn("fxa", { { 20, 0, 0 } }, 1.0f); // 20 right at 5 ahead: 45 degrees is 5
    Spawn("fxb", { { 5.5f, 0, 0 } }, 1.0f); // 0.35 beyond the edge, radius 1.7
    const std::vector<std::string> calls = Frame();
    EXPECT_EQ(ParticleManager->quadsDrawn, 3);
    EXPECT_EQ(ParticleManager->runsDrawn, 2);
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive"),
        (std::vector<std::string> { "DrawIndexedPrimitive(4,0,12,0,6,0)" }));
}

// The bounds the game keeps hold the particles' centres only: a puff 4 wide
// centred 1 unit beyond the right edge of the view (x 6 at 5 ahead, where the
// edge is at 5) still shows its left part and is drawn; one centred at 10
// (its quad from 8 to 12) is not.
TEST_F(PartBuffers, APuffCentredJustOffTheScreenIsDrawnForItsQuad)
{
    Plain("a.tga", 0xFFFF0000u);
    Define("a.tga", "a.tga");
    part_RestoreDevice();
    for (float x : { 6.0f, 10.0f }) {
        ParticleEmitter* e = Spawn("fxa", { { x, 0, 0 } }, 4.0f);
        ASSERT_NE(e, nullptr);
        for (int j = 0; j < 3; j++)
            e->boundsMin[j] = e->boundsMax[j] = e->particles[0].position[j];
    }
    Frame();
    EXPECT_EQ(ParticleManager->quadsDrawn, 1);
    EXPECT_EQ(ParticleManager->runsDrawn, 1);
}

// More quads in a frame than the buffer holds: the batch is drawn at the
// buffer's end and writing starts again at quad 0 with a discarding lock.
TEST_F(PartBuffers, AFrameLargerThanTheBufferWrapsToItsStart)
{
    Plain("a.tga", 0xFFFF0000u);
    Define("a.tga", "a.tga");
    part_RestoreDevice();
    // Three emitters of 4000 quads apart in depth (all within the far
    // plane): each alone, far first.
    for (int k = 0; k < 3; k++) {
        std::vector<std::array<float, 3>> at(4000, std::array<float, 3> { 0, 0, 0 });
        for (size_t i = 0; i < at.size(); i++)
            at[i][2] = 30.0f * (float)k + (float)i * 0.001f;
        ParticleEmitter* e = Spawn(k == 1 ? "fxb" : "fxa", at, 0.5f);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->count, 4000) << "the emitter's array holds the test's particles";
    }
    const std::vector<std::string> calls = Frame();
    // 8000 quads in one batch; the third 4000 do not fit behind it.
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive"),
        (std::vector<std::string> { "DrawIndexedPrimitive(4,0,32000,0,16000,0)",
            "DrawIndexedPrimitive(4,0,16000,0,8000,0)" }));
    EXPECT_EQ(ParticleManager->quadsDrawn, 12000);
    int discards = 0;
    for (const std::string& l : Only(calls, "Lock("))
        discards += l.find(",8192)") != std::string::npos;
    EXPECT_EQ(discards, 4) << "vertices and indices, at the frame's start and at the wrap";
}

// ---- real pixels on the OpenGL device ----

class PartPixels : public PartDevice
{
protected:
    void SetUp() override
    {
        PartDevice::SetUp();
        ASSERT_NE(gfxtest_OpenGlDevice(window, D3DTEST_SCENE_SIZE, D3DTEST_SCENE_SIZE), nullptr);
    }
    // One frame on black through the game's particle drawing: the camera at
    // (0, 0, -5) looking along +z with a 90-degree view. The picture is kept
    // as "<name>.seen.png" in the working folder for looking at.
    std::vector<uint32_t> Frame(const char* name)
    {
        const int S = D3DTEST_SCENE_SIZE;
        IDirect3DDevice8* dev = ghw_GetDevice();
        Camera();
        std::vector<uint32_t> px((size_t)S * S, 0);
        if (ghw_BeginScene() != 0) return {};
        ghw_SetClearColor(0xFF000000u);
        ghw_SetClearDepth(1.0f);
        ghw_Clear(nullptr, 3);
        dev->SetTransform(D3DTS_VIEW, (const D3DMATRIX*)&RenderView.view);
        dev->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX*)&RenderView.projection);
        part_RenderAll();
        ghw_EndScene();
        if (d3dtest_ReadBackBuffer(dev, px.data()) != 0) return {};
        EXPECT_EQ(d3dtest_GLError(dev), 0u);
        std::vector<uint8_t> png;
        if (dximg_WritePng(px.data(), (UINT)S, (UINT)S, &png) == 0)
            test_WriteFile(std::string(name) + ".seen.png", std::string(png.begin(), png.end()));
        return px;
    }
    static int Ch(uint32_t c, int shift) { return (int)(c >> shift & 0xFF); }
};

// Red particles at depths 0 and 4 with a blue one at 2 between them, all
// on the screen's middle, the pictures at alpha 200: drawn back to front the
// near red one covers the blue one; drawn effect by effect the blue one
// would lie on top.
TEST_F(PartPixels, OverlappingEffectsDrawBackToFront)
{
    Plain("red.tga", 0xC8FF0000u);
    Plain("blue.tga", 0xC80000FFu);
    Define("red.tga", "blue.tga");
    part_RestoreDevice();
    Spawn("fxa", { { 0, 0, 0 }, { 0, 0, 4 } }, 2.0f);
    Spawn("fxb", { { 0, 0, 2 } }, 2.0f);
    const std::vector<uint32_t> px = Frame("partorder");
    ASSERT_EQ(px.size(), (size_t)D3DTEST_SCENE_SIZE * D3DTEST_SCENE_SIZE);
    const uint32_t middle = px[32 * 64 + 32];
    EXPECT_GT(Ch(middle, 16), 170) << std::hex << middle;
    EXPECT_GT(Ch(middle, 0), 15) << "the blue one shows through the near red one: " << std::hex << middle;
    EXPECT_LT(Ch(middle, 0), 80) << std::hex << middle;
    // The near red quad, 2 units at 5: a fifth of the screen; black beyond it.
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * 64 + 2], 0x000000u, 4));
    EXPECT_EQ(ParticleManager->drawCalls, 1) << "one page, one call";
}

// A bump particle: its page is a normal map made from a dome's heights, lit
// from the upper right in front: the flat rim shows the light's slant (0.577
// of white), the dome's right flank is brighter than its left. Drawn as a
// plain picture it would show the normal map's own colours (blue).
TEST_F(PartPixels, ABumpParticleIsLitByItsNormalMap)
{
    const int T = 32;
    std::vector<uint32_t> dome((size_t)T * T);
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            const float dx = (float)x - 15.5f, dy = (float)y - 15.5f, r2 = dx * dx + dy * dy;
            const int h = r2 < 100.0f ? (int)(255.0f * (1.0f - r2 / 100.0f)) : 0;
            dome[(size_t)y * T + x] = 0xFF000000u | (uint32_t)h;
        }
    Tga("dome.tga", T, T, dome);
    Define("dome.tga, bump", "dome.tga, bump");
    part_RestoreDevice();
    Spawn("fxa", { { 0, 0, 0 } }, 8.0f);
    const std::vector<uint32_t> px = Frame("partbump");
    ASSERT_EQ(px.size(), (size_t)D3DTEST_SCENE_SIZE * D3DTEST_SCENE_SIZE);
    // The quad spans pixels 6 to 57; the dome's flanks lie 5 texels (8
    // pixels) either side of the middle, its rim beyond 10 texels.
    const uint32_t rim = px[32 * 64 + 10];
    EXPECT_TRUE(gfxtest_NearRgb(rim, 0x939393u, 16)) << std::hex << rim;
    const uint32_t left = px[32 * 64 + 24], right = px[32 * 64 + 40];
    EXPECT_GT(Ch(right, 8), Ch(left, 8) + 60) << std::hex << left << " " << right;
    EXPECT_EQ(Ch(right, 16), Ch(right, 0)) << "grey: the shade times the particle's white";
}

} // namespace
