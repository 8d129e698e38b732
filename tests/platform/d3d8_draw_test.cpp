// Drawing on the OpenGL device, headless on Mesa's software renderer: the
// reference scenes against their stored images and against pixels worked out
// by hand from Direct3D's formulas, the same scenes' calls on the recording
// device, and the buffer, texture and render-target rules behind them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

const int S = D3DTEST_SCENE_SIZE;
// Largest difference of a channel from the stored image that still matches.
const int kTolerance = 2;

std::string RefPath(const char* name)
{
    return std::string(KVQ_SOURCE_DIR) + "/tests/platform/d3d8_ref/" + name + ".png";
}

class DrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        d3dtest_SetProfile(nullptr);
        d3dtest_SetBackend(D3DBACKEND_GL);
        hwnd = d3dtest_MakeWindow("D3DDRAWTEST", S, S);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no OpenGL 3.3 core context could be made (see the reason above); "
                                   "Mesa's llvmpipe with SDL_VIDEODRIVER=offscreen is expected to give one";
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
    }
    void TearDown() override
    {
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
        plat_TestReset();
    }
    void NewDevice()
    {
        dev->Release();
        dev = nullptr;
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
    }
    std::vector<uint32_t> Image()
    {
        std::vector<uint32_t> px((size_t)S * S);
        EXPECT_EQ(d3dtest_ReadBackBuffer(dev, px.data()), 0);
        return px;
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

// Channels within the tolerance of 0xRRGGBB.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = kTolerance)
{
    for (int c = 0; c < 3; c++) {
        int a = (int)((got >> (c * 8)) & 255), b = (int)((want >> (c * 8)) & 255);
        if (a - b > tol || b - a > tol) {
            char text[64];
            snprintf(text, sizeof(text), "got %06X, want %06X", (unsigned)(got & 0xFFFFFF), (unsigned)want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Probe
{
    const char* scene;
    int x, y;
    uint32_t rgb;
    const char* why;
};

// Pixels worked out by hand from the scenes' values.
const Probe kProbes[] = {
    // lit: ambient 0.25 + diffuse 0.5 x N.L 1 = 0.75 x white texel; fog (10 - 4) / (10 - 2) = 0.75 towards blue.
    {"lit_fog_mesh", 32, 32, 0x8F8FCF, "lit, textured, fogged square"},
    // dot3 of +z with +z = 1, x diffuse (255,128,64), + tfactor alpha 0x20.
    {"combiner_stages", 8, 8, 0xFFA060, "dot3 of matching normals"},
    // dot3 of +x with +z ~ 0.008: (2,1,0) + 0x20.
    {"combiner_stages", 24, 8, 0x222120, "dot3 of crossing normals"},
    {"combiner_stages", 24, 24, 0x202020, "dot3 of a zero normal"},
    // lerp(0x20/255; 2 x diffuse x (128,128,128); tfactor (128,128,255)).
    {"combiner_stages", 56, 24, 0x9080E7, "TEMP, MODULATE2X and LERP"},
    // addsigned (128,128,255)+(128,96,64)-0.5 = (128,96,191); minus complement (127,127,0) = (1,0,191);
    // x4 tfactor (128,128,255) -> (2,0,255).
    {"combiner_stages", 8, 40, 0x0200FF, "ADDSIGNED, SUBTRACT of a complement, MODULATE4X"},
    {"alpha_test_blend", 8, 8, 0x0000FF, "alpha 0x80 fails GREATER 0x80"},
    {"alpha_test_blend", 24, 8, 0xFFFFFF, "alpha 0x81 passes"},
    {"alpha_test_blend", 8, 24, 0x80007F, "half red over blue"},
    {"alpha_test_blend", 40, 24, 0x00FFFF, "green added to blue"},
    {"alpha_test_blend", 8, 40, 0x4040FF, "white at A8 alpha 0x40 over blue"},
    {"alpha_test_blend", 40, 40, 0x000080, "blue times grey"},
    {"stencil_mask", 20, 20, 0x00FF00, "stencil 1"},
    {"stencil_mask", 31, 31, 0xFFFFFF, "stencil 3 after two saturating increments"},
    {"stencil_mask", 8, 8, 0xFF0000, "unmarked, left half"},
    {"stencil_mask", 56, 8, 0x000000, "unmarked, right half"},
    {"stencil_mask", 44, 56, 0x000000, "unmarked below the square"},
    {"cube_reflection", 16, 16, 0x00FFFF, "-Z face"},
    {"cube_reflection", 32, 16, 0x00FF00, "-X face"},
    {"cube_reflection", 48, 16, 0xFF0000, "+X face"},
    {"cube_reflection", 16, 40, 0x0000FF, "+Y face"},
    {"cube_reflection", 32, 40, 0xFFFF00, "-Y face"},
    {"render_to_texture", 20, 20, 0x00FF00, "top-left quarter drawn into the texture"},
    {"render_to_texture", 40, 20, 0xFF0000, "texture's clear colour"},
    {"render_to_texture", 44, 34, 0x0000FF, "triangle in the bottom-right quarter"},
    {"render_to_texture", 34, 44, 0xFF0000, "below the triangle's diagonal"},
    {"render_to_texture", 8, 8, 0x000000, "outside the quad"},
    {"pretransformed_2d", 8, 8, 0x141480, "texel (0,0)"},
    {"pretransformed_2d", 11, 8, 0xC81480, "texel (3,0)"},
    {"pretransformed_2d", 9, 11, 0x50C880, "texel (1,3)"},
    {"pretransformed_2d", 23, 11, 0x141480, "texel (0,0) four times larger"},
    {"pretransformed_2d", 24, 12, 0x505080, "texel (1,1) four times larger"},
    {"pretransformed_2d", 40, 8, 0xFF0000, "top-left pixel of a whole-number rectangle"},
    {"pretransformed_2d", 47, 15, 0xFF0000, "its bottom-right pixel"},
    {"pretransformed_2d", 39, 8, 0x000000, "left of it"},
    {"pretransformed_2d", 40, 7, 0x000000, "above it"},
    {"pretransformed_2d", 48, 15, 0x000000, "right of it"},
    {"pretransformed_2d", 48, 16, 0x00FF00, "the next rectangle's top-left pixel"},
    {"pretransformed_2d", 47, 16, 0x000000, "left of the next rectangle"},
    // Half a pixel of 48 from blue to white: 255 / 96.
    {"pretransformed_2d", 8, 40, 0x0303FF, "start of the gradient"},
    {"pretransformed_2d", 55, 47, 0xFCFCFF, "end of the gradient"},
    {"pretransformed_2d", 30, 60, 0xFFFF00, "the line"},
};

TEST_F(DrawTest, ScenesMatchTheirReferenceImagesAndHandWorkedPixels)
{
    for (int i = 0; i < d3dtest_SceneCount(); i++) {
        const char* name = d3dtest_SceneName(i);
        SCOPED_TRACE(name);
        if (i > 0)
            NewDevice();
        ASSERT_EQ(d3dtest_DrawScene(dev, i), D3D_OK);
        std::vector<uint32_t> got = Image();
        for (const Probe& p : kProbes) {
            if (strcmp(p.scene, name) == 0) {
                EXPECT_TRUE(Near(got[(size_t)p.y * S + p.x], p.rgb)) << p.why << " at " << p.x << "," << p.y;
            }
        }
        std::vector<uint32_t> want((size_t)S * S), diff((size_t)S * S);
        std::string ref = RefPath(name);
        ASSERT_EQ(d3dtest_ReadPng(ref.c_str(), want.data(), S, S), 0)
            << "no reference image " << ref << "; make it with build/tools/d3dref tests/platform/d3d8_ref";
        int worst = 0;
        int bad = d3dtest_CompareImages(got.data(), want.data(), S, S, kTolerance, diff.data(), &worst);
        if (bad) {
            std::string base = std::string(name);
            d3dtest_WritePng((base + ".got.png").c_str(), got.data(), S, S);
            d3dtest_WritePng((base + ".diff.png").c_str(), diff.data(), S, S);
        }
        EXPECT_EQ(bad, 0) << "pixels off by more than " << kTolerance << " (largest " << worst << "); "
                          << name << ".got.png and " << name << ".diff.png are in the test's folder";
    }
}

}  // namespace

namespace {

// The recording device takes the same scenes call for call: every call
// succeeds and the draws arrive in the order the scenes make them.
TEST(DrawRecord, TheScenesRecordTheirDrawCalls)
{
    plat_TestReset();
    d3dtest_SetBackend(D3DBACKEND_RECORD);
    // The recording device never touches the window; any non-null handle will do.
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t{0x1000});
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Draw calls per scene: indexed + UP; 3 + 3 strips; ...
    const int kDraws[] = {2, 3, 7, 6, 6, 3, 6};
    ASSERT_EQ(d3dtest_SceneCount(), (int)(sizeof(kDraws) / sizeof(kDraws[0])));
    for (int i = 0; i < d3dtest_SceneCount(); i++) {
        SCOPED_TRACE(d3dtest_SceneName(i));
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
        ASSERT_TRUE(d3dtest_IsRecording(dev));
        d3dtest_ClearCalls(dev);
        EXPECT_EQ(d3dtest_DrawScene(dev, i), D3D_OK);
        int draws = 0, failed = 0;
        for (size_t c = 0; c < d3dtest_CallCount(dev); c++) {
            const D3DRecCall* call = d3dtest_Call(dev, c);
            draws += call->op >= D3DOP_DrawPrimitive && call->op <= D3DOP_DrawIndexedPrimitiveUP;
            if (call->result != D3D_OK) {
                char text[128];
                d3dtest_CallText(call, text, sizeof(text));
                ADD_FAILURE() << text;
                failed++;
            }
        }
        EXPECT_EQ(draws, kDraws[i]);
        EXPECT_EQ(failed, 0);
        // Everything the scene made is released again.
        EXPECT_EQ(d3dtest_LiveResources(dev, -1), 0);
        dev->Release();
    }
    d3d->Release();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    plat_TestReset();
}

}  // namespace
