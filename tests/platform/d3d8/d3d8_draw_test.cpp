// Drawing on the OpenGL device, headless on Mesa's software renderer: the
// reference scenes against their stored images and against pixels worked out
// by hand from Direct3D's formulas, the same scenes' calls on the recording
// device, then the drawing rules one at a time: buffers and their locks, index
// formats and base vertices, refused draws, texture formats, sub-rectangle
// locks, mip levels, render targets read back, reset, shaders, culling, depth,
// fog, lighting, generated coordinates, vertex blending and clip planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gfxtest.h"

namespace {

// Side in pixels of the square window and of the images read back. The coordinates worked out by
// hand in this file count on 64, where clip x from -1 to 1 spans pixels 0 to 63; another size
// would move nearly every probed pixel.
const int S = D3DTEST_SCENE_SIZE;
// Largest difference of a channel from the stored image that still matches.
const int kTolerance = 2;

// The path starts at the source tree, a string fixed when the test is built, so the references are
// found from whatever folder the test runs in. The images of a failed comparison go to the working
// folder instead.
std::string RefPath(const char* name)
{
    return std::string(KVQ_SOURCE_DIR) + "/tests/platform/d3d8/d3d8_ref/" + name + ".png";
}

// Gives a test a window, a Direct3D object and a scene device on the OpenGL backend. gtest calls
// TearDown even when SetUp stopped at a failed ASSERT, so the pointers start as null and are
// checked before they are released.
class DrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        d3dtest_SetProfile(nullptr);
        // Chosen before Direct3DCreate8, which has no parameter for it. The setting is global,
        // which is why TearDown puts the default back for tests that follow.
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
        // The device goes before the Direct3D object that made it.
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
        // Cleared before the new device is made: if that fails, the ASSERT leaves dev null and
        // TearDown does not release the old device a second time.
        dev = nullptr;
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
    }
    std::vector<uint32_t> Image()
    {
        // One 32-bit pixel each, row after row from the top, so pixel (x, y) is at y * S + x. The
        // check below is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value.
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
    return gfxtest_NearRgb(got, want, tol);
}

// One expected pixel. A row counts only while its scene name equals a name from d3dtest_SceneName,
// so a renamed scene needs its rows renamed too. x and y count from the top left, and why ends up
// in the failure message.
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
    // mov oD0, c0 with c0 = (1, 0.5, 0.25, 1).
    {"shader_colour", 16, 20, 0xFF8040, "vertex shader colour from c0"},
    // oFog 0.25 towards blue: 0.25 x (1, 0.5, 0.25) + 0.75 x (0, 0, 1).
    {"shader_colour", 48, 20, 0x4020CF, "oFog through the fog state"},
    {"shader_colour", 32, 20, 0x000000, "between the two"},
    // Left: bone 0 (weight 0.96): y from -0.23 to 0.27, rows 23-39.
    {"shader_skinned", 10, 32, 0x20A0E0, "left column, bone 0, colour bytes read as RGBA"},
    {"shader_skinned", 10, 20, 0x000000, "above the left column"},
    {"shader_skinned", 10, 42, 0x000000, "below the left column"},
    // Middle: half of each, raised by 0.25: rows 16-32.
    {"shader_skinned", 32, 24, 0x20A0E0, "middle, half and half"},
    {"shader_skinned", 32, 12, 0x000000, "above the middle"},
    {"shader_skinned", 32, 36, 0x000000, "below the middle"},
    // Right: bone 2 (c40-c42) raised by 0.48: rows 9-24.
    {"shader_skinned", 54, 16, 0x20A0E0, "right column, palette entry 2"},
    {"shader_skinned", 54, 30, 0x000000, "below the right column"},
    // dp3_sat of bx2 normals with the +z light, times (1, 0.5, 0.25).
    {"shader_dot3", 16, 16, 0xFF8040, "normal along the light"},
    // (1, 1/255, 1/255) . (1/255, 1/255, 1) = 2/255: (2, 1, 0.5).
    {"shader_dot3", 48, 16, 0x020100, "normal across the light"},
    {"shader_dot3", 16, 48, 0x020100, "normal across the light (y)"},
    {"shader_dot3", 48, 48, 0x000000, "normal against the light"},
    // (u, v) = (0.375, 0.625) for normal (1, 0, 1): texel (1, 2); (-0.375 wraps to 0.625) for (-1, 0, 1): (2, 2).
    {"shader_texm3x2", 16, 32, 0x64A0C8, "texm3x2 lookup, left normal"},
    {"shader_texm3x2", 48, 32, 0xA0A0C8, "texm3x2 lookup, right normal"},
    // Lookup picture texel (x, y) = (40 + 60x, 40 + 60y, 200); bump matrix
    // (0.25, 0.5, 0.5, 0.25) moves (0.375, 0.375): du 1 gives (0.625, 0.875),
    // texel (2, 3); dv -1 gives (-0.125, 0.125), wrapped (0.875, 0.125),
    // texel (3, 0).
    {"shader_texbem", 16, 32, 0xA0DCC8, "texbem, du 1"},
    {"shader_texbem", 48, 32, 0xDC28C8, "texbem, dv -1"},
    // The same texels times the luminance 1 x 0.5 + 0.25.
    {"shader_texbeml", 16, 32, 0x78A596, "texbeml, du 1"},
    {"shader_texbeml", 48, 32, 0xA51E96, "texbeml, dv -1"},
    // (0x60, 0xE0) / 255 = (0.376, 0.878): texel (1, 3); (0xE0, 0x20): (3, 0).
    {"shader_texreg2ar", 16, 32, 0x64DCC8, "texreg2ar, left pair"},
    {"shader_texreg2ar", 48, 32, 0xDC28C8, "texreg2ar, right pair"},
    {"shader_texreg2gb", 16, 32, 0x64DCC8, "texreg2gb, left pair"},
    {"shader_texreg2gb", 48, 32, 0xDC28C8, "texreg2gb, right pair"},
    // The identity rows hand the normal on: +x picks the orange face, -z the teal one.
    {"shader_texm3x3diff", 16, 32, 0xE08020, "texm3x3diff, normal +x"},
    {"shader_texm3x3diff", 48, 32, 0x2080A0, "texm3x3diff, normal -z"},
    // The fixed-function bump stages give texbem's and texbeml's texels.
    {"fixed_bump", 16, 16, 0xA0DCC8, "BUMPENVMAP, du 1"},
    {"fixed_bump", 48, 16, 0xDC28C8, "BUMPENVMAP, dv -1"},
    {"fixed_bump", 16, 48, 0x78A596, "BUMPENVMAPLUMINANCE, du 1"},
    {"fixed_bump", 48, 48, 0xA51E96, "BUMPENVMAPLUMINANCE, dv -1"},
    // With t = (x + 0.5) / 64, u = 0.875 + 0.25 t wrapped, 0.875 - 0.75 t not:
    // at x 16 0.940 (texel 3) or 0.682 (texel 2); at x 48 1.064 (texel 0) or
    // 0.307 (texel 1).
    {"fixed_wrap", 16, 16, 0xE0E040, "wrapped, left"},
    {"fixed_wrap", 48, 16, 0xE04020, "wrapped, right"},
    {"fixed_wrap", 16, 48, 0x4060E0, "not wrapped, left"},
    {"fixed_wrap", 48, 48, 0x20C040, "not wrapped, right"},
};

// Checks a scene twice: first the single pixels that were derived from formulas, then the whole
// picture against the stored image. The first check does not depend on the stored images, so a
// reference made from a wrong picture would still be noticed at the probes.
TEST_F(DrawTest, ScenesMatchTheirReferenceImagesAndHandWorkedPixels)
{
    for (int i = 0; i < d3dtest_SceneCount(); i++) {
        const char* name = d3dtest_SceneName(i);
        SCOPED_TRACE(name);
        // The first scene uses the device from SetUp. Later scenes get a fresh one, so that render
        // states, textures or shaders set by one scene cannot change the next.
        if (i > 0)
            NewDevice();
        ASSERT_EQ(d3dtest_DrawScene(dev, i), D3D_OK);
        std::vector<uint32_t> got = Image();
        // Asked once per scene, after the read-back, so an OpenGL error is reported under the
        // scene that caused it.
        EXPECT_EQ(d3dtest_GLError(dev), 0u);
        for (const Probe& p : kProbes) {
            if (strcmp(p.scene, name) == 0) {
                EXPECT_TRUE(Near(got[(size_t)p.y * S + p.x], p.rgb)) << p.why << " at " << p.x << "," << p.y;
            }
        }
        std::vector<uint32_t> want((size_t)S * S), diff((size_t)S * S);
        std::string ref = RefPath(name);
        // An ASSERT, so a missing reference ends the whole test, later scenes included.
        ASSERT_EQ(d3dtest_ReadPng(ref.c_str(), want.data(), S, S), 0)
            << "no reference image " << ref << "; make it with build/tools/d3dref tests/platform/d3d8/d3d8_ref";
        int worst = 0;
        // Returns how many pixels differ by more than the tolerance in some channel, fills diff
        // and reports the largest difference in worst. The tolerance of 2 leaves room for rounding
        // in the renderer.
        int bad = d3dtest_CompareImages(got.data(), want.data(), S, S, kTolerance, diff.data(), &worst);
        // Written only on a mismatch, so that a passing run leaves no files. The got image can be
        // looked at beside the reference to judge whether the change was intended.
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
    // This test has no fixture, so it resets the platform and picks the backend itself and has to
    // undo both at the end.
    plat_TestReset();
    d3dtest_SetBackend(D3DBACKEND_RECORD);
    // The recording device never touches the window; any non-null handle will do.
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t{0x1000});
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Draw calls per scene: indexed + UP; 3 + 3 strips; ...
    const int kDraws[] = {2, 3, 7, 6, 6, 3, 6, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    // kDraws is indexed by scene number, so a scene that is added without its count has to stop
    // the test here, before the loop reads past the array.
    ASSERT_EQ(d3dtest_SceneCount(), (int)(sizeof(kDraws) / sizeof(kDraws[0])));
    for (int i = 0; i < d3dtest_SceneCount(); i++) {
        SCOPED_TRACE(d3dtest_SceneName(i));
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
        // Makes sure that the backend switch took effect; the call list read below exists for a
        // recording device.
        ASSERT_TRUE(d3dtest_IsRecording(dev));
        // Drops what was recorded while the device was being made, so that the counts below hold
        // the scene's own calls.
        d3dtest_ClearCalls(dev);
        EXPECT_EQ(d3dtest_DrawScene(dev, i), D3D_OK);
        int draws = 0, failed = 0;
        for (size_t c = 0; c < d3dtest_CallCount(dev); c++) {
            const D3DRecCall* call = d3dtest_Call(dev, c);
            // Adds 1 for a draw and 0 otherwise. The range test relies on the draw operations
            // standing side by side in the enumeration, from DrawPrimitive to
            // DrawIndexedPrimitiveUP; an operation inserted between them would be counted as a
            // draw.
            draws += call->op >= D3DOP_DrawPrimitive && call->op <= D3DOP_DrawIndexedPrimitiveUP;
            if (call->result != D3D_OK) {
                char text[128];
                // Turns the failed call into text, so that the report names the call and not just
                // its number.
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

namespace {

// Positions are already in screen space, and rhw is 1 in these tests, so x, y and z are used as
// they stand. Vertices are handed over as raw bytes, so the member order has to match kTL: 28
// bytes, with the colour at offset 16.
struct TL  // XYZRHW | DIFFUSE | TEX1
{
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v;
};
const DWORD kTL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Has to match D3DFVF_XYZ | D3DFVF_NORMAL: 24 bytes. It carries no colour and no texture
// coordinates, so these come from lighting or from coordinate generation.
struct LV  // XYZ | NORMAL
{
    float x, y, z, nx, ny, nz;
};

// Like DrawTest, but with the device set to plain drawing, and with helpers to draw a rectangle,
// read back a pixel or make a texture. A typical test sets one state, draws small areas apart from
// one another and compares a pixel inside each.
class GLDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        d3dtest_SetProfile(nullptr);
        d3dtest_SetBackend(D3DBACKEND_GL);
        hwnd = d3dtest_MakeWindow("D3DGLDRAW", S, S);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no OpenGL 3.3 core context (Mesa's llvmpipe under SDL's offscreen driver)";
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
        Defaults();
    }
    void TearDown() override
    {
        if (dev) {
            // Asked while the device still exists. It catches an error raised by a call whose own
            // result the test did not look at.
            EXPECT_EQ(d3dtest_GLError(dev), 0u) << "an OpenGL error on the way";
            dev->Release();
        }
        if (d3d)
            d3d->Release();
        // Undoes the switch that EveryTextureFormatReadsAsItsChannels leaves on after its second
        // pass.
        d3dtest_ForceDxtDecode(0);
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
        plat_TestReset();
    }
    // Unlit, untextured, no depth test, black target.
    void Defaults()
    {
        // Direct3D 8 starts with lighting on and with counter-clockwise triangles culled. Turning
        // these off makes a vertex's colour reach the pixel unchanged and lets a test draw its
        // corners in either order.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth is cleared to 1, the far end, so that a test that turns the depth test on later
        // finds an empty buffer.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }
    // Sets the colour and alpha operations of a stage with their first arguments. The second and
    // third arguments keep their values, so tests of operations that read them set them
    // separately. Left out, the alpha part passes the diffuse alpha on.
    void Op(DWORD stage, DWORD op, DWORD arg1, DWORD aop = D3DTOP_SELECTARG1, DWORD aarg1 = D3DTA_DIFFUSE)
    {
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, op);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, aop);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, aarg1);
    }
    // Pixels [x0, x1) x [y0, y1), texture coordinates 0..1 across.
    HRESULT Rect(int x0, int y0, int x1, int y1, D3DCOLOR c, float z = 0.5f)
    {
        // Direct3D 8 puts pixel centres on whole coordinates, so the edges move half a pixel up
        // and left. Rect(0, 0, 8, 8) runs from -0.5 to 7.5 and covers pixels 0 to 7 exactly, with
        // no centre lying on an edge.
        float a = x0 - 0.5f, b = y0 - 0.5f, e = x1 - 0.5f, f = y1 - 0.5f;
        TL v[4] = {{a, b, z, 1, c, 0, 0}, {e, b, z, 1, c, 1, 0}, {a, f, z, 1, c, 0, 1}, {e, f, z, 1, c, 1, 1}};
        // Stays set after the call. A test with its own vertex layout has to set that again after
        // a Rect, and one that draws TL vertices may rely on it.
        dev->SetVertexShader(kTL);
        dev->BeginScene();
        HRESULT hr = dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL));
        dev->EndScene();
        return hr;
    }
    // Reads the whole back buffer for one pixel and drops the top byte, so alpha has to be made
    // visible as a colour to be tested. Reading leaves the picture in place, and drawing can go on
    // afterwards.
    uint32_t Px(int x, int y)
    {
        std::vector<uint32_t> px((size_t)S * S);
        EXPECT_EQ(d3dtest_ReadBackBuffer(dev, px.data()), 0);
        return px[(size_t)y * S + x] & 0xFFFFFF;
    }
    // Makes a managed texture and fills level 0 from tightly packed rows of rowBytes. Further
    // levels are created but not written; Fill does that. The caller gets the reference and has to
    // release it.
    IDirect3DTexture8* Texture(UINT w, UINT h, D3DFORMAT f, const void* bits, UINT rowBytes, UINT levels = 1)
    {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, levels, 0, f, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t)
            return nullptr;
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The DXT formats are four-character codes, far larger than the plain format numbers, so
        // one comparison finds them. Their rows are rows of 4x4 blocks, rounded up: a height of 4
        // gives 1 and a height of 5 gives 2.
        UINT rows = (f >= D3DFMT_DXT1) ? (h + 3) / 4 : h;
        // Copied row by row, because the pitch of the locked level may be larger than the packed
        // row.
        for (UINT y = 0; y < rows; y++)
            memcpy((uint8_t*)lr.pBits + y * lr.Pitch, (const uint8_t*)bits + y * rowBytes, rowBytes);
        t->UnlockRect(0);
        return t;
    }
    // Writes one colour over a whole level. It steps 4 bytes per texel, so it suits the 32-bit
    // formats only, and it asks the level for its size, which halves from one level to the next.
    void Fill(IDirect3DTexture8* t, UINT level, uint32_t argb)
    {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(level, &d);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < d.Height; y++)
            for (UINT x = 0; x < d.Width; x++)
                memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &argb, 4);
        t->UnlockRect(level);
    }
    void SetFloat(D3DRENDERSTATETYPE s, float f)
    {
        DWORD v;
        // Float states travel as their bits in a DWORD: 1.0f has to arrive as 0x3F800000, where a
        // plain conversion would pass 1.
        memcpy(&v, &f, 4);
        dev->SetRenderState(s, v);
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

// ---- buffers -------------------------------------------------------------------------------
TEST_F(GLDraw, IndexFormatsAndTheBaseVertexPickTheVertices)
{
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        SCOPED_TRACE(format);
        // Also clears the target, so the second format cannot pass on pixels left by the first.
        Defaults();
        // Two quads: red at vertices 0-3, green at 4-7 (pixels 8..24 both).
        TL quads[8];
        // Both squares lie on the same pixels, so the colour alone tells which four vertices the
        // draw fetched.
        for (int q = 0; q < 2; q++) {
            D3DCOLOR c = q ? 0xFF00FF00 : 0xFFFF0000;
            float a = 7.5f, e = 23.5f;
            quads[q * 4 + 0] = {a, a, 0.5f, 1, c, 0, 0};
            quads[q * 4 + 1] = {e, a, 0.5f, 1, c, 0, 0};
            quads[q * 4 + 2] = {a, e, 0.5f, 1, c, 0, 0};
            quads[q * 4 + 3] = {e, e, 0.5f, 1, c, 0, 0};
        }
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(sizeof(quads), 0, kTL, D3DPOOL_DEFAULT, &vb), D3D_OK);
        UINT isize = format == D3DFMT_INDEX32 ? 4 : 2;
        ASSERT_EQ(dev->CreateIndexBuffer(8 * isize, 0, format, D3DPOOL_DEFAULT, &ib), D3D_OK);
        BYTE* p;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        memcpy(p, quads, sizeof(quads));
        vb->Unlock();
        // Indices 0-3 at index 4 (the first four are never drawn).
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t v = i < 4 ? 3 : i - 4;
            // Copies the low 2 or 4 bytes of v, which hold the index on a little-endian machine,
            // so one loop fills both formats.
            memcpy(p + i * isize, &v, isize);
        }
        ib->Unlock();
        dev->SetVertexShader(kTL);
        dev->SetStreamSource(0, vb, sizeof(TL));
        // The base vertex is added to the fetched indices: 0-3 become 4-7, the green square. The
        // first four indices name vertex 3 four times, so a draw that ignored its start index
        // would collapse to a point and leave black.
        dev->SetIndices(ib, 4);
        dev->BeginScene();
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 4, 2), D3D_OK);
        dev->EndScene();
        EXPECT_TRUE(Near(Px(10, 10), 0x00FF00));
        // The same draw with base 0 reaches the red square and covers the green one, as there is
        // no depth test. The base has to be taken from the latest SetIndices call.
        dev->SetIndices(ib, 0);
        dev->BeginScene();
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 4, 2), D3D_OK);
        dev->EndScene();
        EXPECT_TRUE(Near(Px(10, 10), 0xFF0000));
        // Unbound first, so that the device no longer uses the buffers when they are released.
        dev->SetStreamSource(0, nullptr, 0);
        dev->SetIndices(nullptr, 0);
        vb->Release();
        ib->Release();
    }
}

// Three locks and three draws share one buffer within a single scene. The squares lie side by side
// and are read after the scene, so a write that reached an earlier draw would show as a wrong
// colour in that draw's place.
TEST_F(GLDraw, DiscardAndNoOverwriteLocksDrawWhatWasWritten)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TL), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTL, D3DPOOL_DEFAULT,
                                      &vb),
              D3D_OK);
    // Writes a square of 8 x 8 pixels, rows 8 to 15, whose left column is x0. It writes straight
    // into locked memory, in strip order.
    auto quad = [](TL* v, int x0, D3DCOLOR c) {
        float a = x0 - 0.5f, e = x0 + 7.5f, t = 7.5f, b = 15.5f;
        v[0] = {a, t, 0.5f, 1, c, 0, 0};
        v[1] = {e, t, 0.5f, 1, c, 0, 0};
        v[2] = {a, b, 0.5f, 1, c, 0, 0};
        v[3] = {e, b, 0.5f, 1, c, 0, 0};
    };
    dev->SetVertexShader(kTL);
    dev->SetStreamSource(0, vb, sizeof(TL));
    BYTE* p;
    dev->BeginScene();
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(TL), &p, D3DLOCK_DISCARD), D3D_OK);
    quad((TL*)p, 0, 0xFFFF0000);
    vb->Unlock();
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Appending behind what the last draw used.
    ASSERT_EQ(vb->Lock(4 * sizeof(TL), 4 * sizeof(TL), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    // NOOVERWRITE is the caller's promise to leave vertices that earlier draws use alone. Here the
    // write goes to vertices 4-7, and the next draw starts at 4.
    quad((TL*)p, 8, 0xFF00FF00);
    vb->Unlock();
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    // New contents for the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    // Blue goes where red was in the buffer. Pixels 0 to 7 still have to come out red, because
    // their draw was issued before this lock; the discard must not change what that draw reads.
    quad((TL*)p, 16, 0xFF0000FF);
    vb->Unlock();
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(2, 10), 0xFF0000));
    EXPECT_TRUE(Near(Px(10, 10), 0x00FF00));
    EXPECT_TRUE(Near(Px(18, 10), 0x0000FF));
    dev->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// Bad draws are mixed with one good one inside the same scene. The results are checked call by
// call, and the pixels afterwards show that a refused draw left no trace and did not stop the good
// one.
TEST_F(GLDraw, DrawsOutsideTheirDataAreRefusedAndDrawNothing)
{
    TL v[4] = {};
    for (TL& x : v)
        x = {8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    // Makes the corners of a square from 8 to 40 in strip order: 0 top left, 1 top right, 2 bottom
    // left, 3 bottom right.
    v[1].x = v[3].x = 40;
    v[2].y = v[3].y = 40;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(v), 0, kTL, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* p;
    vb->Lock(0, 0, &p, 0);
    memcpy(p, v, sizeof(v));
    vb->Unlock();
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 9};  // 9: no such vertex
    ib->Lock(0, 0, &p, 0);
    memcpy(p, idx, sizeof(idx));
    ib->Unlock();
    dev->SetVertexShader(kTL);
    dev->SetStreamSource(0, vb, sizeof(TL));
    dev->SetIndices(ib, 0);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // vertices 1-4 of 4
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // index 9
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past the indices
    dev->SetIndices(ib, 1);  // base vertex 1: index 3 names vertex 4
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 1), D3DERR_INVALIDCALL);
    // A draw from user memory has no buffer to measure, so the limit is the vertex count given in
    // the call. Starting from index 0, the six indices include 9, which is past 4.
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, sizeof(TL)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 8), D3DERR_INVALIDCALL);  // stride shorter than the format
    dev->EndScene();
    // Stages run from 0 to 7, so 8 is the first number past the end; SetTextureStageState is held
    // to the same limit below.
    EXPECT_EQ(dev->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    IDirect3DTexture8* none = nullptr;
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8P8, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_UYVY, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL);
    // A refused creation must leave the pointer as it was, so there is nothing to release.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dev->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
    // Only the one good draw (vertices 1, 2, 3 from base 1: its triangle lies right of the diagonal).
    EXPECT_EQ(Px(12, 12), 0x000000u);
    // The good triangle's long side follows x + y = 48: pixel (12, 12) lies on the empty side and
    // (36, 36) inside.
    EXPECT_EQ(Px(36, 36), 0xFFFFFFu);
    // A range drawn before is checked again once its indices change.
    dev->SetStreamSource(0, vb, sizeof(TL));
    dev->SetIndices(ib, 0);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);  // 0, 1, 2
    const uint16_t nine = 9;
    // Locks just the first index, 2 bytes. If the device remembers that a range of indices was
    // checked, even a lock this small has to make it forget, or index 9 would be accepted on the
    // strength of the earlier draw.
    ib->Lock(0, 2, &p, 0);
    memcpy(p, &nine, 2);
    ib->Unlock();
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);  // 9, 1, 2
    dev->EndScene();
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

// ---- textures ----------------------------------------------------------------------------------
struct FormatCase
{
    D3DFORMAT format;
    // In memory order, low byte first: the 16-bit red 0xF800 of R5G6B5 is written 0x00, 0xF8.
    uint8_t bytes[16];  // one texel, or one 4x4 block
    // Formats without alpha read as opaque, and A8, which has no colour, reads as black.
    uint32_t argb;  // what a stage reads
};

// Narrow channels widen to the full 8 bits. The A4R4G4B4 texel is 0x8F00: alpha 8 becomes 0x88 and
// red 0xF becomes 0xFF. In X8R8G8B8 the unused byte is 0, and alpha must still read 0xFF.
const FormatCase kFormats[] = {
    {D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 0x80FF4020},
    {D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 0xFFFF4020},
    {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
    {D3DFMT_X1R5G5B5, {0xE0, 0x03}, 0xFF00FF00},
    {D3DFMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FF},
    {D3DFMT_A4R4G4B4, {0x00, 0x8F}, 0x88FF0000},
    {D3DFMT_X4R4G4B4, {0xF0, 0x00}, 0xFF00FF00},
    {D3DFMT_A8, {0x40}, 0x40000000},
    {D3DFMT_L8, {0x40}, 0xFF404040},
    {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
    // DXT1: red and blue end points, every texel index 0.
    {D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
    // DXT3: explicit alpha 8 (0x88) everywhere, green colour.
    {D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0, 0, 0, 0, 0, 0}, 0x8800FF00},
    // DXT5: alpha end points 0x40 and 0xC0, index 0; white colour.
    {D3DFMT_DXT5, {0x40, 0xC0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0x40FFFFFF},
};

TEST_F(GLDraw, EveryTextureFormatReadsAsItsChannels)
{
    // The first pass draws the table as the device handles it. The second forces DXT data through
    // the decoder and repeats just the block formats, so both routes have to give the same
    // colours.
    for (int decode = 0; decode < 2; decode++) {
        d3dtest_ForceDxtDecode(decode);
        // The device is made again after the switch, so that the setting is in place from its
        // creation on.
        dev->Release();
        dev = nullptr;
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
        Defaults();
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(::testing::Message() << "format " << c.format << (decode ? " decoded" : ""));
            int block = c.format >= D3DFMT_DXT1;
            if (decode && !block)
                continue;
            IDirect3DTexture8* t = nullptr;
            ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
            if (block) {
                // A 4x4 texture is exactly one block: 8 bytes for DXT1, 16 for DXT3 and DXT5.
                memcpy(lr.pBits, c.bytes, c.format == D3DFMT_DXT1 ? 8 : 16);
            } else {
                // Bytes per texel: 4 for the two 8888 formats, 1 for A8 and L8, 2 for the rest of
                // the table. A new plain format of another size needs its own case here.
                int n = c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8 ? 4
                        : c.format == D3DFMT_A8 || c.format == D3DFMT_L8          ? 1
                                                                                  : 2;
                for (int y = 0; y < 4; y++)
                    for (int x = 0; x < 4; x++)
                        memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * n, c.bytes, (size_t)n);
            }
            t->UnlockRect(0);
            dev->SetTexture(0, t);
            // Colour on the left, alpha as grey on the right.
            Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
            Rect(0, 0, 8, 8, 0xFFFFFFFF);
            // Px drops the alpha byte, so the texture's alpha is copied into the three colour
            // channels to be read from there.
            Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
            Rect(8, 0, 16, 8, 0xFFFFFFFF);
            // Expected grey for the right-hand square: alpha 0x88 becomes 0x888888.
            uint32_t a = c.argb >> 24;
            EXPECT_TRUE(Near(Px(4, 4), c.argb & 0xFFFFFF)) << "colour";
            EXPECT_TRUE(Near(Px(12, 4), a << 16 | a << 8 | a)) << "alpha";
            dev->SetTexture(0, nullptr);
            t->Release();
        }
    }
}

// P8 textures draw through the current palette, peFlags as alpha, and follow
// the palette when its entries or the current number change.
TEST_F(GLDraw, P8TexturesDrawThroughTheCurrentPalette)
{
    D3DCAPS8 caps;
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE);
    // 2 x 2 texels, indices 0 1 / 2 3; each texel covers 8 x 8 pixels of the rectangles.
    const uint8_t idx[4] = {0, 1, 2, 3};
    IDirect3DTexture8* t = Texture(2, 2, D3DFMT_P8, idx, 2);
    ASSERT_NE(t, nullptr);
    // Entries that are not set below stay zero. In b that leaves indices 1 to 3 transparent black,
    // which the checks of palette 7 count on.
    PALETTEENTRY a[256] = {}, b[256] = {};
    a[0] = {255, 0, 0, 255};
    a[1] = {0, 255, 0, 255};
    a[2] = {0, 0, 255, 255};
    a[3] = {255, 255, 255, 0x40};
    b[0] = {0, 255, 255, 255};
    ASSERT_EQ(dev->SetPaletteEntries(3, a), D3D_OK);
    ASSERT_EQ(dev->SetPaletteEntries(7, b), D3D_OK);
    ASSERT_EQ(dev->SetCurrentTexturePalette(3), D3D_OK);
    dev->SetTexture(0, t);
    // Colour in x 0..16, alpha as grey in x 16..32.
    auto draw = [&] {
        Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        Rect(0, 0, 16, 16, 0xFFFFFFFF);
        Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
        Rect(16, 0, 32, 16, 0xFFFFFFFF);
    };
    draw();
    EXPECT_TRUE(Near(Px(4, 4), 0xFF0000)) << "index 0";
    EXPECT_TRUE(Near(Px(12, 4), 0x00FF00)) << "index 1";
    EXPECT_TRUE(Near(Px(4, 12), 0x0000FF)) << "index 2";
    EXPECT_TRUE(Near(Px(12, 12), 0xFFFFFF)) << "index 3";
    EXPECT_TRUE(Near(Px(20, 4), 0xFFFFFF)) << "alpha of index 0";
    EXPECT_TRUE(Near(Px(28, 12), 0x404040)) << "alpha of index 3 from peFlags";

    // New entries in the current palette reach the next draw.
    a[1] = {255, 255, 0, 255};
    // The texture is neither locked nor bound again before the next draw, so the new colour has to
    // arrive through the palette change alone.
    ASSERT_EQ(dev->SetPaletteEntries(3, a), D3D_OK);
    draw();
    EXPECT_TRUE(Near(Px(12, 4), 0xFFFF00)) << "index 1 after the palette changed";
    // Another current palette: indices without entries there are transparent black.
    ASSERT_EQ(dev->SetCurrentTexturePalette(7), D3D_OK);
    // Same texture and same indices; just the current palette number has changed.
    draw();
    EXPECT_TRUE(Near(Px(4, 4), 0x00FFFF)) << "index 0 of palette 7";
    EXPECT_TRUE(Near(Px(12, 4), 0x000000)) << "index 1 of palette 7";
    EXPECT_TRUE(Near(Px(28, 12), 0x000000)) << "alpha of index 3 of palette 7";
    // New indices through a lock, drawn through the current palette.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ((uint8_t*)lr.pBits)[1] = 0;
    t->UnlockRect(0);
    draw();
    EXPECT_TRUE(Near(Px(12, 4), 0x00FFFF)) << "texel (1,0) now index 0";

    // Entries read back; numbers past the last palette, missing entries and
    // palettes never set are refused without changing anything.
    PALETTEENTRY back[256];
    ASSERT_EQ(dev->GetPaletteEntries(3, back), D3D_OK);
    // Compares with a as it stands now, with the yellow entry that replaced green.
    EXPECT_EQ(memcmp(back, a, sizeof(back)), 0);
    UINT current = 0;
    struct Refused
    {
        // The calls run while the array is being filled, before the checks below. That the current
        // palette is still 7 afterwards shows that the refused changes had no effect.
        HRESULT got;
        const char* what;
    } refused[] = {
        {dev->SetPaletteEntries(D3D_MAX_PALETTES, b), "set past the last palette"},
        {dev->SetPaletteEntries(0xFFFFFFFFu, b), "set at the largest number"},
        {dev->SetPaletteEntries(0, nullptr), "set without entries"},
        {dev->GetPaletteEntries(5, back), "get of a palette never set"},
        {dev->GetPaletteEntries(D3D_MAX_PALETTES, back), "get past the last palette"},
        {dev->GetPaletteEntries(3, nullptr), "get without room"},
        {dev->SetCurrentTexturePalette(D3D_MAX_PALETTES), "current past the last palette"},
        {dev->GetCurrentTexturePalette(nullptr), "current without room"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(r.got, D3DERR_INVALIDCALL) << r.what;
    ASSERT_EQ(dev->GetCurrentTexturePalette(&current), D3D_OK);
    EXPECT_EQ(current, 7u);
    // The last valid number. It is accepted as current although the test gave that palette no
    // entries.
    ASSERT_EQ(dev->SetCurrentTexturePalette(D3D_MAX_PALETTES - 1), D3D_OK);
    ASSERT_EQ(dev->GetCurrentTexturePalette(&current), D3D_OK);
    EXPECT_EQ(current, D3D_MAX_PALETTES - 1);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST(DxtDecode, BlocksDecodeByTheirEndPointsAndIndices)
{
    uint32_t px[16];
    // White and black end points, texel t has index t % 4: white, black, 2/3, 1/3 white.
    const uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // A byte 0xE4 is 11 10 01 00 in binary and is read two bits at a time from the low end, so a
    // row has indices 0, 1, 2, 3. The first end point is the larger one, which selects four
    // colours: two thirds of 255 is 170, or 0xAA.
    ASSERT_EQ(d3dtest_DecodeDxt(D3DFMT_DXT1, four, 8, 4, 4, px), 0);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[1], 0xFF000000u);
    EXPECT_EQ(px[2], 0xFFAAAAAAu);
    EXPECT_EQ(px[3], 0xFF555555u);
    // First end point not above the second: index 2 is the middle, 3 transparent black.
    const uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4};
    ASSERT_EQ(d3dtest_DecodeDxt(D3DFMT_DXT1, three, 8, 4, 4, px), 0);
    // Halfway between 0 and 255 is 127.5, cut to 0x7F.
    EXPECT_EQ(px[2], 0xFF7F7F7Fu);
    EXPECT_EQ(px[3], 0x00000000u);
    // DXT5 alpha 255 to 0 in 7 steps: index 2 is (6 x 255 + 0) / 7; texel 1 has index 1 (0).
    uint8_t five[16] = {0xFF, 0x00, 0x0A, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Alpha indices have three bits, again from the low end: 0x0A gives texel 0 the bits 010,
    // index 2, and texel 1 the bits 001, index 1. 6 x 255 / 7 is 218.57, cut to 218.
    ASSERT_EQ(d3dtest_DecodeDxt(D3DFMT_DXT5, five, 16, 4, 4, px), 0);
    EXPECT_EQ(px[0] >> 24, 218u);
    EXPECT_EQ(px[1] >> 24, 0x00u);
    // An image smaller than a block, and too few bytes.
    ASSERT_EQ(d3dtest_DecodeDxt(D3DFMT_DXT1, four, 8, 2, 1, px), 0);
    // A 2x1 image still takes a whole 8-byte block, of which two texels are used.
    EXPECT_EQ(px[1], 0xFF000000u);
    // One 4x4 block of DXT5 needs 16 bytes, so 8 are refused; the next call is refused for its
    // format, which has no blocks.
    EXPECT_EQ(d3dtest_DecodeDxt(D3DFMT_DXT5, five, 8, 4, 4, px), -1);
    EXPECT_EQ(d3dtest_DecodeDxt(D3DFMT_A8R8G8B8, five, 16, 4, 4, px), -1);
}

// The three levels have different colours, so a pixel shows which level was sampled. The size of
// the rectangle against the texture selects the level, and the stage and the texture can then each
// rule out the larger ones.
TEST_F(GLDraw, SubRectangleLocksAndMipLevelsReachTheDraws)
{
    const uint32_t red[16] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                              0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                              0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    IDirect3DTexture8* t = Texture(4, 4, D3DFMT_A8R8G8B8, red, 16, 3);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 3u);
    Fill(t, 1, 0xFF00FF00);
    Fill(t, 2, 0xFF0000FF);
    // The bottom-right quarter of level 0 turns white.
    RECT r = {2, 2, 4, 4};
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    // pBits points at the corner of the locked rectangle, so x and y start at 0 here, while the
    // pitch is still used to step from row to row.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            memset((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 0xFF, 4);
    t->UnlockRect(0);
    RECT outside = {2, 2, 5, 4};
    // The right edge 5 is past the width 4. The next call asks for level 3 of a texture whose
    // levels are 0 to 2.
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(3, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    dev->SetTexture(0, t);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    // Without a mip filter the smaller levels would not be used.
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);  // 1:1: level 0
    Rect(8, 0, 9, 1, 0xFFFFFFFF);  // 4 texels to a pixel: level 2
    EXPECT_TRUE(Near(Px(0, 0), 0xFF0000));
    EXPECT_TRUE(Near(Px(3, 3), 0xFFFFFF));
    EXPECT_TRUE(Near(Px(8, 0), 0x0000FF));
    // The stage's largest level, then the texture's own LOD.
    dev->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, 1);
    // Drawn one texel to a pixel, which gave level 0 before. MAXMIPLEVEL names the largest level
    // allowed, so level 1, green, has to take its place.
    Rect(16, 0, 20, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Px(17, 1), 0x00FF00));
    dev->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, 0);
    // SetLOD returns the value that it replaces, here 0. The stage's limit is back at 0, so the
    // blue below can come from the texture's own setting alone.
    EXPECT_EQ(t->SetLOD(2), 0u);
    Rect(24, 0, 28, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Px(25, 1), 0x0000FF));
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLDraw, SamplerAddressModesAndFilters)
{
    // 2x1: black, white.
    const uint32_t bw[2] = {0xFF000000, 0xFFFFFFFF};
    IDirect3DTexture8* t = Texture(2, 1, D3DFMT_X8R8G8B8, bw, 8);
    dev->SetTexture(0, t);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    struct Case
    {
        // Where u = 1.375 goes: wrapping leaves 0.375, the black texel 0; mirroring turns back to
        // 0.625, the white texel 1; clamping stops at the white edge; the border mode leaves the
        // texture and takes the green border colour.
        DWORD address;
        uint32_t at25;  // u = 1.375: texel 0 of the repeat, texel 1 clamped, mirrored, border
    } cases[] = {{D3DTADDRESS_WRAP, 0x000000},
                 {D3DTADDRESS_CLAMP, 0xFFFFFF},
                 {D3DTADDRESS_MIRROR, 0xFFFFFF},
                 {D3DTADDRESS_BORDER, 0x00FF00},
                 {D3DTADDRESS_MIRRORONCE, 0xFFFFFF}};
    dev->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF00FF00);
    int y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
        // u from 0 to 2 over 8 pixels: pixel 5 samples u = 1.375.
        float a = -0.5f, e = 7.5f, top = y - 0.5f, bot = y + 0.5f;
        // One strip per mode, a single pixel high. Pixel 5 has its centre 5.5 pixels from the left
        // edge, and 5.5 / 8 x 2 is 1.375. The diffuse colour is 0, as the stage reads the texture
        // alone.
        TL v[4] = {{a, top, 0.5f, 1, 0, 0, 0.5f}, {e, top, 0.5f, 1, 0, 2, 0.5f}, {a, bot, 0.5f, 1, 0, 0, 0.5f},
                   {e, bot, 0.5f, 1, 0, 2, 0.5f}};
        dev->SetVertexShader(kTL);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL));
        dev->EndScene();
        EXPECT_TRUE(Near(Px(5, y), c.at25));
        // Leaves an empty row between the strips.
        y += 2;
    }
    // Linear filtering halfway between the texels: mid grey.
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    Rect(0, 20, 2, 21, 0);  // pixel centres at u = 0.25 and 0.75 sample texel centres exactly
    {
        // One pixel whose centre sits at u = 0.5.
        TL v[4] = {{-0.5f, 29.5f, 0.5f, 1, 0, 0.25f, 0.5f}, {0.5f, 29.5f, 0.5f, 1, 0, 0.75f, 0.5f},
                   {-0.5f, 30.5f, 0.5f, 1, 0, 0.25f, 0.5f}, {0.5f, 30.5f, 0.5f, 1, 0, 0.75f, 0.5f}};
        // TL is still the current vertex format, set by the Rect just before.
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL));
        dev->EndScene();
    }
    EXPECT_TRUE(Near(Px(0, 20), 0x000000));
    EXPECT_TRUE(Near(Px(1, 20), 0xFFFFFF));
    EXPECT_TRUE(Near(Px(0, 30), 0x808080));
    dev->SetTexture(0, nullptr);
    t->Release();
}

// ---- render targets -------------------------------------------------------------------------
TEST_F(GLDraw, RenderTargetsAreReadBackTopRowFirst)
{
    IDirect3DSurface8 *back = nullptr, *depth = nullptr, *rt = nullptr, *copy = nullptr;
    // Kept so that the window's surfaces can be put back after drawing elsewhere.
    dev->GetRenderTarget(&back);
    dev->GetDepthStencilSurface(&depth);
    ASSERT_EQ(dev->CreateRenderTarget(16, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &rt), D3D_OK);
    ASSERT_EQ(dev->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &copy), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(rt, nullptr), D3D_OK);
    D3DVIEWPORT8 vp;
    // Changing the render target sets the viewport to the whole new target, so 16 x 8 is expected
    // without a SetViewport call. Rect below relies on it to land in the corner.
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 8u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Rect(0, 0, 4, 2, 0xFFFF0000);  // top-left corner red
    // No rectangles and a count of 0 copy the whole surface, here into one in system memory that
    // can be locked for reading.
    EXPECT_EQ(dev->CopyRects(rt, nullptr, 0, copy, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Holds lr by reference and reads through pBits, so it may be used only between the lock and
    // the unlock.
    auto at = [&](int x, int y) { return *(const uint32_t*)((const uint8_t*)lr.pBits + y * lr.Pitch + x * 4) & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    // (3, 1) is the last red pixel and (4, 1) the first blue one beside it. Red at (0, 0) with
    // blue at (0, 7) would fail if the rows came out bottom first.
    EXPECT_EQ(at(3, 1), 0xFF0000u);
    EXPECT_EQ(at(4, 1), 0x0000FFu);
    EXPECT_EQ(at(0, 7), 0x0000FFu);
    copy->UnlockRect();
    // A cube face as the target, then sampled through reflection-free lookups.
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube), D3D_OK);
    IDirect3DSurface8* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(face, nullptr), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The main target comes back together with its depth buffer, which was left off for the two
    // smaller targets. The face is then no longer a target and can be sampled.
    ASSERT_EQ(dev->SetRenderTarget(back, depth), D3D_OK);
    dev->SetTexture(0, cube);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    // Three-component coordinates pointing down -Y.
    struct V
    {
        float x, y, z, rhw, u, v, w;
    } q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, -1, 0}, {7.5f, -0.5f, 0.5f, 1, 0, -1, 0}, {-0.5f, 7.5f, 0.5f, 1, 0, -1, 0},
              {7.5f, 7.5f, 0.5f, 1, 0, -1, 0}};
    // TEXCOORDSIZE3(0) says that set 0 has three floats; without it two would be expected, and a
    // cube lookup needs a direction of three. The layout has no colour, so V has none either.
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(4, 4), 0x00FF00));
    dev->SetTexture(0, nullptr);
    // The Get calls handed out back and depth with references of their own, so they are released
    // along with the objects made here.
    for (IUnknown* u : {(IUnknown*)face, (IUnknown*)cube, (IUnknown*)rt, (IUnknown*)copy, (IUnknown*)back,
                        (IUnknown*)depth})
        u->Release();
}

TEST_F(GLDraw, ManagedTexturesSurviveAResetWithTheirContents)
{
    const uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    IDirect3DTexture8* managed = Texture(2, 2, D3DFMT_X8R8G8B8, green, 8);
    IDirect3DVertexBuffer8* vb = nullptr;
    // Neither filled nor drawn from: it exists to make the first Reset fail, since buffers in the
    // default pool have to be released before a reset.
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, kTL, D3DPOOL_DEFAULT, &vb), D3D_OK);
    // A copy of the device's present parameters, because Reset takes a pointer that it may write
    // through.
    D3DPRESENT_PARAMETERS pp = *d3dtest_PresentParams(dev);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);  // a DEFAULT buffer is alive
    vb->Release();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // A reset puts the render states back to their starting values, so plain drawing has to be set
    // up again. The texture is not filled again: its green has to come from the managed copy.
    Defaults();
    dev->SetTexture(0, managed);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Px(4, 4), 0x00FF00));
    dev->SetTexture(0, nullptr);
    managed->Release();
}

// ---- shaders and vertex declarations ---------------------------------------------------------
TEST_F(GLDraw, DeclarationsDrawFromTwoStreamsAndMalformedFunctionsAreRefused)
{
    const DWORD function[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};
    // The same frame of version and end token as the empty function above, which is accepted, but
    // with 0x99 between them, which is no instruction of version 1.1.
    const DWORD unknown[] = {D3DVS_VERSION(1, 1), 0x00000099, 0x0000FFFF};
    DWORD handle = 0, vsh = 0, psh = 0;
    // Register by register, where the data comes from: the position from stream 0 and the colour
    // from stream 1.
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT4), D3DVSD_STREAM(1),
                          D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    EXPECT_EQ(dev->CreateVertexShader(decl, function, &vsh, 0), D3D_OK);
    EXPECT_EQ(dev->DeleteVertexShader(vsh), D3D_OK);
    EXPECT_EQ(dev->CreateVertexShader(decl, unknown, &handle, 0), D3DERR_INVALIDCALL);
    const DWORD ps[] = {D3DPS_VERSION(1, 1), 0x0000FFFF};
    EXPECT_EQ(dev->CreatePixelShader(ps, &psh), D3D_OK);
    EXPECT_EQ(dev->DeletePixelShader(psh), D3D_OK);
    // Data type 9 lies past the last one that Direct3D 8 defines, which is 7, so the declaration
    // itself is at fault and is refused even without a function.
    const DWORD bad[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_DIFFUSE, 9), D3DVSD_END()};
    EXPECT_EQ(dev->CreateVertexShader(bad, nullptr, &handle, 0), D3DERR_INVALIDCALL);
    // No function: the declaration feeds the fixed pipeline.
    ASSERT_EQ(dev->CreateVertexShader(decl, nullptr, &handle, 0), D3D_OK);
    // SetVertexShader takes format codes and handles alike. Format codes leave bit 0 clear, so an
    // odd value marks a handle.
    EXPECT_EQ(handle & 1, 1u);
    // Pre-transformed positions from one stream (the declaration has no
    // position type of its own: four floats read as x, y, z, w), colours from another.
    const float pos[4][4] = {{-1, 1, 0.5f, 1}, {0, 1, 0.5f, 1}, {-1, 0, 0.5f, 1}, {0, 0, 0.5f, 1}};
    const D3DCOLOR col[4] = {0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF};
    IDirect3DVertexBuffer8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(pos), 0, 0, D3DPOOL_MANAGED, &a), D3D_OK);
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(col), 0, 0, D3DPOOL_MANAGED, &b), D3D_OK);
    BYTE* p;
    a->Lock(0, 0, &p, 0);
    memcpy(p, pos, sizeof(pos));
    a->Unlock();
    b->Lock(0, 0, &p, 0);
    memcpy(p, col, sizeof(col));
    b->Unlock();
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    // Identity, so that the positions are clip coordinates: x from -1 to 0 and y from 0 to 1 is
    // the top-left quarter.
    dev->SetTransform(D3DTS_PROJECTION, &id);
    dev->SetVertexShader(handle);
    dev->SetStreamSource(0, a, 16);
    dev->SetStreamSource(1, b, 4);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The declaration still names stream 1, so the next draw has to be refused and must not go on
    // with old colours.
    dev->SetStreamSource(1, nullptr, 0);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // stream 1 missing
    dev->EndScene();
    // The top-left quarter of the target.
    EXPECT_TRUE(Near(Px(8, 8), 0x00FFFF));
    EXPECT_TRUE(Near(Px(40, 40), 0x000000));
    dev->SetStreamSource(0, nullptr, 0);
    a->Release();
    b->Release();
    EXPECT_EQ(dev->DeleteVertexShader(handle), D3D_OK);
}

// ---- rasteriser states ---------------------------------------------------------------------------
TEST_F(GLDraw, CullModesNameTheWindingThatIsDropped)
{
    // Clockwise on screen: left to right along the top, then down.
    TL cw[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {24, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 24, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners turns the winding round and keeps the area.
    TL ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case
    {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    dev->SetVertexShader(kTL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (int w = 0; w < 2; w++) {
            // Cleared before each draw, as both windings cover the same pixels and an earlier one
            // would hide a culled one.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, w ? ccw : cw, sizeof(TL));
            dev->EndScene();
            EXPECT_EQ(Px(10, 10) != 0, w ? c.ccwDrawn : c.cwDrawn) << (w ? "counter-clockwise" : "clockwise");
        }
    }
}

// Four strips stand side by side just on and just past the two ends of the depth range; then two
// viewports show that depth is mapped through MinZ and MaxZ before it is compared.
TEST_F(GLDraw, DepthRangeClipsAtZeroAndOneAndFollowsTheViewport)
{
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Projection-free positions: z is the depth.
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(t, &id);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct V
    {
        float x, y, z;
        D3DCOLOR c;
    };
    // A strip of full height and a quarter of the width, 16 pixels: x0 = -0.5 starts at pixel 16.
    // The probes at 4, 20, 36 and 52 lie inside the four strips.
    auto quad = [&](float x0, float z, D3DCOLOR c) {
        float x1 = x0 + 0.5f;
        V v[4] = {{x0, 1, z, c}, {x1, 1, z, c}, {x0, -1, z, c}, {x1, -1, z, c}};
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        dev->EndScene();
    };
    quad(-1.0f, 0.0f, 0xFFFF0000);  // on the near plane: drawn
    quad(-0.5f, -0.01f, 0xFFFF0000);  // in front of it: clipped
    quad(0.0f, 1.0f, 0xFFFF0000);  // on the far plane: drawn (depth 1 passes LESSEQUAL against the clear)
    quad(0.5f, 1.01f, 0xFFFF0000);  // behind it: clipped
    EXPECT_EQ(Px(4, 32), 0xFF0000u);
    EXPECT_EQ(Px(20, 32), 0u);
    EXPECT_EQ(Px(36, 32), 0xFF0000u);
    EXPECT_EQ(Px(52, 32), 0u);
    // A viewport with depths 0..0.5: z 1 lands at 0.5, in front of a 0.6 drawn with the full range.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    D3DVIEWPORT8 half = {0, 0, S, S, 0.0f, 0.5f}, full = {0, 0, S, S, 0.0f, 1.0f};
    dev->SetViewport(&half);
    quad(-1.0f, 1.0f, 0xFF00FF00);
    dev->SetViewport(&full);
    // 0.6 is farther than the stored 0.5, so red fails. If the viewport's range were ignored,
    // green would be stored at 1 and red would cover it.
    quad(-1.0f, 0.6f, 0xFFFF0000);
    EXPECT_EQ(Px(4, 32), 0x00FF00u);
}

TEST_F(GLDraw, TableFogOfPretransformedVerticesUsesTheirDepth)
{
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Black fog over white makes the grey level the fog factor itself: 0.75 x 255 is 191, or 0xBF,
    // and 0.368 x 255 is 94, or 0x5E.
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    struct Case
    {
        DWORD mode;
        float z;
        uint32_t grey;
    } cases[] = {
        {D3DFOG_LINEAR, 0.25f, 0xBFBFBF},  // (1 - 0.25) / (1 - 0) = 0.75
        {D3DFOG_EXP, 0.5f, 0x5E5E5E},  // exp(-2 x 0.5) = 0.368
        {D3DFOG_EXP2, 0.5f, 0x5E5E5E},  // exp(-(2 x 0.5)^2) = 0.368
    };
    // The linear mode reads start and end, the two exponential modes the density, so the three
    // values can be set once for the whole table.
    SetFloat(D3DRS_FOGSTART, 0.0f);
    SetFloat(D3DRS_FOGEND, 1.0f);
    SetFloat(D3DRS_FOGDENSITY, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dev->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
        Rect(0, 0, 8, 8, 0xFFFFFFFF, c.z);
        EXPECT_TRUE(Near(Px(4, 4), c.grey));
    }
    // Vertex fog of pre-transformed vertices is the specular alpha they carry.
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    struct V
    {
        float x, y, z, rhw;
        D3DCOLOR d, s;
    } v[4] = {{-0.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0x40000000}, {7.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0x40000000},
              {-0.5f, 23.5f, 0.5f, 1, 0xFFFFFFFF, 0x40000000}, {7.5f, 23.5f, 0.5f, 1, 0xFFFFFFFF, 0x40000000}};
    // With table fog off, the specular colour's alpha is the factor: 0x40 of 255 keeps that much
    // of the white, and the rest is black fog.
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    dev->EndScene();
    EXPECT_TRUE(Near(Px(4, 20), 0x404040));
}

// ---- lighting --------------------------------------------------------------------------------------
TEST_F(GLDraw, DirectionalSpotAndSpecularLighting)
{
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(t, &id);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_LOCALVIEWER, FALSE);  // the viewer straight along +z
    D3DMATERIAL8 m{};
    // Ambient and emissive stay zero, so light reaches the pixels through the diffuse and specular
    // parts alone.
    m.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    m.Specular = {1, 1, 1, 1};
    m.Power = 10;
    dev->SetMaterial(&m);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    // Squares 16 pixels wide whose normals point at the viewer, along -z. A light that shines
    // along +z meets them straight on.
    auto quad = [&](float x0, float y0) {
        LV v[4] = {{x0, y0, 0.5f, 0, 0, -1}, {x0 + 0.5f, y0, 0.5f, 0, 0, -1}, {x0, y0 - 0.5f, 0.5f, 0, 0, -1},
                   {x0 + 0.5f, y0 - 0.5f, 0.5f, 0, 0, -1}};
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LV));
        dev->EndScene();
    };
    // Straight on: N.L = 1 gives the material's half grey; with specular, N.H = 1 adds white.
    D3DLIGHT8 d{};
    d.Type = D3DLIGHT_DIRECTIONAL;
    d.Diffuse = {1, 1, 1, 1};
    // A quarter keeps the sum below white: 0.5 diffuse + 0.25 specular is 0.75, or 0xBF. A full
    // highlight would be clamped and hide an error.
    d.Specular = {0.25f, 0.25f, 0.25f, 1};
    d.Direction = {0, 0, 1};
    dev->SetLight(0, &d);
    dev->LightEnable(0, TRUE);
    quad(-1, 1);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    quad(-0.5f, 1);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    EXPECT_TRUE(Near(Px(8, 8), 0x808080));
    EXPECT_TRUE(Near(Px(24, 8), 0xC0C0C0));
    // Lit from behind: only the ambient (none here).
    d.Direction = {0, 0, -1};
    // The device works with its own copy of the light, so the changed structure has to be set
    // again.
    dev->SetLight(0, &d);
    quad(0, 1);
    EXPECT_TRUE(Near(Px(40, 8), 0x000000));
    // Off, so that the spot below is the one light in its sums.
    dev->LightEnable(0, FALSE);
    // A spot at the eye looking down +z, half angles 0.5 (inner) and 0.9
    // (outer), falloff 2. The middle quad's corners (+-0.25, +-0.25, 0.5) lie
    // 0.615 rad off the axis: rho = cos 0.615 = 0.8165, factor
    // ((0.8165 - cos 0.9) / (cos 0.5 - cos 0.9))^2 = 0.580, times N.L 0.8165
    // and the material's 0.5: 0.237 (60). The corner quad is 0.955 rad off or more: dark.
    D3DLIGHT8 s{};
    s.Type = D3DLIGHT_SPOT;
    s.Diffuse = {1, 1, 1, 1};
    s.Position = {0, 0, 0};
    s.Direction = {0, 0, 1};
    s.Range = 100;
    s.Attenuation0 = 1;
    // Theta and Phi are the full cone angles, twice the half angles used in the sum above.
    s.Theta = 1.0f;
    s.Phi = 1.8f;
    s.Falloff = 2;
    dev->SetLight(1, &s);
    dev->LightEnable(1, TRUE);
    // Light is worked out at the vertices. The four corners are equally far from the axis, so the
    // whole square gets the same grey and its centre shows the corners' value.
    quad(-0.25f, 0.25f);
    quad(0.5f, -0.5f);
    EXPECT_TRUE(Near(Px(32, 32), 0x3C3C3C));
    EXPECT_TRUE(Near(Px(56, 56), 0x000000));
    // Out of range: nothing.
    s.Range = 0.5f;
    // The corners are 0.612 away, the square root of 0.25^2 + 0.25^2 + 0.5^2, which is past a
    // range of 0.5. Black then covers the grey of the draw before.
    dev->SetLight(1, &s);
    quad(-0.25f, 0.25f);
    EXPECT_TRUE(Near(Px(32, 32), 0x000000));
}

// ---- generated coordinates, vertex blending, clip planes -----------------------------------------
TEST_F(GLDraw, CameraSpacePositionsThroughATextureMatrixAddressATexture)
{
    // 2x2: red, green / blue, white.
    const uint32_t four[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture8* t = Texture(2, 2, D3DFMT_X8R8G8B8, four, 8);
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    for (D3DTRANSFORMSTATETYPE tr : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(tr, &id);
    // u = x / 2 + 0.5, v = -y / 2 + 0.5: the screen's quarters to the texels.
    D3DMATRIX tm{};
    tm.m[0][0] = 0.5f;
    tm.m[1][1] = -0.5f;
    // The generated position has a fourth component of 1, so its translation stands in the fourth
    // row. At x = -0.5 this gives u = 0.25, the centre of the left texel.
    tm.m[3][0] = 0.5f;
    tm.m[3][1] = 0.5f;
    tm.m[2][2] = tm.m[3][3] = 1;
    dev->SetTransform(D3DTS_TEXTURE0, &tm);
    dev->SetTexture(0, t);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    // The coordinates come from the position in camera space; the vertices used here carry none of
    // their own.
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    LV v[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LV)), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(16, 16), 0xFF0000));
    EXPECT_TRUE(Near(Px(48, 16), 0x00FF00));
    EXPECT_TRUE(Near(Px(16, 48), 0x0000FF));
    EXPECT_TRUE(Near(Px(48, 48), 0xFFFFFF));
    // A 2-D set's translation sits in the matrix's third row, and PROJECTED
    // divides by the last counted component.
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DMATRIX shift = id;
    shift.m[2][0] = 0.5f;  // u + 0.5
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);  // u 0..1 becomes 0.5..1.5: pixel 0 samples texel 1 (green)
    EXPECT_TRUE(Near(Px(1, 1), 0x00FF00));
    // Identity again, so that the division is the one thing that acts on the coordinates below.
    dev->SetTransform(D3DTS_TEXTURE0, &id);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    struct P
    {
        // s and t run from 0 to 2 and q is 2, so the division brings them back to 0 to 1: pixel 17
        // samples at 0.1875, in texel 0, and pixel 22 at 0.8125, in texel 1.
        float x, y, z, rhw, s, t, q;
    } q[4] = {{15.5f, 15.5f, 0.5f, 1, 0, 0, 2}, {23.5f, 15.5f, 0.5f, 1, 2, 0, 2}, {15.5f, 23.5f, 0.5f, 1, 0, 2, 2},
              {23.5f, 23.5f, 0.5f, 1, 2, 2, 2}};
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(P));
    dev->EndScene();
    EXPECT_TRUE(Near(Px(17, 17), 0xFF0000));
    EXPECT_TRUE(Near(Px(22, 22), 0xFFFFFF));
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLDraw, VertexBlendingAndClipPlanes)
{
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    D3DMATRIX right = id;
    right.m[3][0] = 1;  // one unit right: half the target
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(t, &id);
    dev->SetTransform(D3DTS_WORLD1, &right);
    // One weight per vertex; the second matrix, WORLD1, gets what is left of 1.
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    struct B
    {
        // w is the blend weight, which the XYZB1 format places right behind the position.
        float x, y, z, w;
        D3DCOLOR c;
    };
    // Weight 1 on WORLD (stays), weight 0 (the rest goes to WORLD1: moves right).
    auto quad = [&](float y0, float weight, D3DCOLOR c) {
        B v[4] = {{-1, y0, 0.5f, weight, c}, {-0.5f, y0, 0.5f, weight, c}, {-1, y0 - 0.5f, 0.5f, weight, c},
                  {-0.5f, y0 - 0.5f, 0.5f, weight, c}};
        dev->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(B));
        dev->EndScene();
    };
    quad(1, 1, 0xFFFF0000);
    quad(0, 0, 0xFF00FF00);
    EXPECT_EQ(Px(8, 8), 0xFF0000u);
    EXPECT_EQ(Px(40, 40), 0x00FF00u);
    // Where the second square would lie if it had not been moved.
    EXPECT_EQ(Px(8, 40), 0u);
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // A world-space plane keeps x >= 0 only.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // A point is kept where 1 * x + 0 * y + 0 * z + 0 is not negative.
    const float plane[4] = {1, 0, 0, 0};
    ASSERT_EQ(dev->SetClipPlane(0, plane), D3D_OK);
    // A mask with one bit per plane: bit 0 turns on plane 0.
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    struct C
    {
        float x, y, z;
        D3DCOLOR c;
    } v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(C));
    dev->EndScene();
    EXPECT_EQ(Px(16, 32), 0u);
    EXPECT_EQ(Px(48, 32), 0xFFFFFFu);
}

}  // namespace

namespace {

TEST_F(GLDraw, PointSpritesSpreadTheTextureAndScaleWithDistance)
{
    // 2x2: red, green / blue, white.
    const uint32_t four[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture8* t = Texture(2, 2, D3DFMT_X8R8G8B8, four, 8);
    dev->SetTexture(0, t);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    SetFloat(D3DRS_POINTSIZE, 8.0f);
    // The vertex's own coordinates are both 0. As a sprite the point gets coordinates that run
    // from 0 to 1 across it, so its four corners show the four texels. Pixels 11 and 20 check that
    // it is no wider than 8.
    dev->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // A point of 8 pixels centred on pixel 16 covers pixels 12 to 19.
    TL p = {16, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    dev->SetVertexShader(kTL);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof(TL)), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(12, 12), 0xFF0000));
    EXPECT_TRUE(Near(Px(19, 12), 0x00FF00));
    EXPECT_TRUE(Near(Px(12, 19), 0x0000FF));
    EXPECT_TRUE(Near(Px(19, 19), 0xFFFFFF));
    EXPECT_TRUE(Near(Px(11, 12), 0x000000));
    EXPECT_TRUE(Near(Px(20, 19), 0x000000));
    // Scaled: 64 (viewport height) x 0.125 x sqrt(1 / d^2) at d = 0.5 is 16 pixels.
    dev->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    dev->SetTexture(0, nullptr);
    // No texture is bound from here on, so the stage passes its second argument, the diffuse
    // colour, which the next line sets.
    Op(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    for (D3DTRANSFORMSTATETYPE tr : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(tr, &id);
    dev->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    SetFloat(D3DRS_POINTSCALE_A, 0.0f);
    SetFloat(D3DRS_POINTSCALE_B, 0.0f);
    // With A and B at 0 the factor is 1 / d, which is 2 at distance 0.5: 64 x 0.125 x 2 is 16
    // pixels, 24 to 39 around the centre.
    SetFloat(D3DRS_POINTSCALE_C, 1.0f);
    SetFloat(D3DRS_POINTSIZE, 0.125f);
    SetFloat(D3DRS_POINTSIZE_MIN, 0.0f);
    struct V
    {
        float x, y, z;
        D3DCOLOR c;
    } q = {0, 0, 0.5f, 0xFF00FF00};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &q, sizeof(V)), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(24, 32), 0x00FF00));
    EXPECT_TRUE(Near(Px(39, 39), 0x00FF00));
    EXPECT_TRUE(Near(Px(23, 32), 0x000000));
    EXPECT_TRUE(Near(Px(40, 32), 0x000000));
    t->Release();
}

}  // namespace

namespace {

TEST_F(GLDraw, UpdateTextureCopiesMatchingLevelsOfTexturesAndCubes)
{
    // An 8x8 system-memory chain into a 4x4 default one: level 1 becomes level 0.
    IDirect3DTexture8 *sys = nullptr, *vid = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 3, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &vid), D3D_OK);
    Fill(sys, 0, 0xFFFF0000);
    Fill(sys, 1, 0xFF00FF00);
    Fill(sys, 2, 0xFF0000FF);
    // Levels are matched by size, not by number: the 4x4 green and the 2x2 blue are copied, and
    // the 8x8 red has no counterpart.
    ASSERT_EQ(dev->UpdateTexture(sys, vid), D3D_OK);
    EXPECT_EQ(dev->UpdateTexture(vid, sys), D3DERR_INVALIDCALL);  // the pools the wrong way round
    dev->SetTexture(0, vid);
    Op(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Px(1, 1), 0x00FF00));
    // Cubes face by face.
    IDirect3DCubeTexture8 *csys = nullptr, *cvid = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &csys), D3D_OK);
    ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cvid), D3D_OK);
    for (UINT f = 0; f < 6; f++) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(csys->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
        // Yellow on the -X face and dark blue on the other five, so the lookup below fails if the
        // faces are mixed up in the copy.
        uint32_t c = f == D3DCUBEMAP_FACE_NEGATIVE_X ? 0xFFFFFF00 : 0xFF000080;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &c, 4);
        csys->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    EXPECT_EQ(dev->UpdateTexture(csys, vid), D3DERR_INVALIDCALL);  // a cube into a 2-D texture
    ASSERT_EQ(dev->UpdateTexture(csys, cvid), D3D_OK);
    dev->SetTexture(0, cvid);
    struct V
    {
        // u, v, w form the direction (-1, 0, 0) at the four corners, so the whole square looks at
        // the -X face.
        float x, y, z, rhw, u, v, w;
    } q[4] = {{15.5f, -0.5f, 0.5f, 1, -1, 0, 0}, {23.5f, -0.5f, 0.5f, 1, -1, 0, 0}, {15.5f, 7.5f, 0.5f, 1, -1, 0, 0},
              {23.5f, 7.5f, 0.5f, 1, -1, 0, 0}};
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    dev->EndScene();
    EXPECT_TRUE(Near(Px(20, 4), 0xFFFF00));
    dev->SetTexture(0, nullptr);
    for (IUnknown* u : {(IUnknown*)sys, (IUnknown*)vid, (IUnknown*)csys, (IUnknown*)cvid})
        u->Release();
}

}  // namespace

namespace {

// One stage on a texture texel T = (0x80, 0x40, 0xC0, a 0x40), the diffuse
// colour D = (0x40, 0x80, 0x20, a 0xC0) and the factor F = (0x20, 0x20, 0xFF,
// a 0x80) as arg1, arg2 and arg0; results worked out from the operations'
// formulas at 8 bits.
struct OpCase
{
    DWORD op;
    uint32_t rgb;
};
// Two rows in numbers. ADDSIGNED2X, red: (128 + 64 - 127.5) x 2 is 129, or 0x81. LERP, red: the
// factor 0x20 / 255 is 0.125, and 0.125 x 128 + 0.875 x 64 is 72, or 0x48; in blue the factor is
// 1, so the texel's 0xC0 comes out whole.
const OpCase kOps[] = {
    {D3DTOP_SELECTARG2, 0x408020},         {D3DTOP_MODULATE, 0x202018},
    {D3DTOP_MODULATE2X, 0x404030},         {D3DTOP_ADD, 0xC0C0E0},
    {D3DTOP_ADDSIGNED, 0x404060},          {D3DTOP_ADDSIGNED2X, 0x8181C1},
    {D3DTOP_SUBTRACT, 0x4000A0},           {D3DTOP_ADDSMOOTH, 0xA0A0C8},
    {D3DTOP_BLENDDIFFUSEALPHA, 0x705098},  {D3DTOP_BLENDTEXTUREALPHA, 0x507048},
    {D3DTOP_BLENDFACTORALPHA, 0x606070},   {D3DTOP_BLENDTEXTUREALPHAPM, 0xB0A0D8},
    {D3DTOP_BLENDCURRENTALPHA, 0x705098},  {D3DTOP_PREMODULATE, 0x8040C0},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 0x9060C8}, {D3DTOP_MODULATECOLOR_ADDALPHA, 0x606058},
    {D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0xB0A0D8}, {D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0x60A048},
    {D3DTOP_MULTIPLYADD, 0x4040FF},        {D3DTOP_LERP, 0x4878C0},
};

TEST_F(GLDraw, EveryStageOperationFollowsItsFormula)
{
    const uint32_t texel[1] = {0x408040C0};
    IDirect3DTexture8* t = Texture(1, 1, D3DFMT_A8R8G8B8, texel, 4);
    dev->SetTexture(0, t);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x802020FF);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Read by the operations with three arguments, MULTIPLYADD and LERP, where it is the addend
    // and the blend factor.
    dev->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (size_t i = 0; i < sizeof(kOps) / sizeof(kOps[0]); i++) {
        SCOPED_TRACE(::testing::Message() << "op " << kOps[i].op);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, kOps[i].op);
        // Eight tiles to a row: entry 9 lands at x 8, y 8. The 20 entries end above row 24, which
        // keeps rows 40 and up free for the alpha checks.
        int x = (int)(i % 8) * 8, y = (int)(i / 8) * 8;
        Rect(x, y, x + 8, y + 8, 0xC0408020);
        EXPECT_TRUE(Near(Px(x + 4, y + 4), kOps[i].rgb));
    }
    // The alpha channel of a stage: ADD of the two alphas, and a disabled alpha
    // operation passing the diffuse alpha on (seen through alpha replication
    // in the next stage).
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_ADD);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Px cannot see alpha, so stage 1 turns the alpha that stage 0 produced into grey.
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
    Rect(0, 40, 8, 48, 0xC0408020);
    EXPECT_TRUE(Near(Px(4, 44), 0xFFFFFF));  // 0x40 + 0xC0
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Rect(8, 40, 16, 48, 0xC0408020);
    EXPECT_TRUE(Near(Px(12, 44), 0xC0C0C0));
    // A stage whose colour operation is DISABLE ends the cascade.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Rect(16, 40, 24, 48, 0xC0408020);
    // The plain diffuse colour comes out. Stage 1 is still set to replicate alpha and would give
    // 0xC0C0C0, so it was not reached.
    EXPECT_TRUE(Near(Px(20, 44), 0x408020));
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Blending a source (0xFF, 0x40, 0x00, alpha 0x80) onto the target's
// (0x40, 0x80, 0xC0); the back buffer has no alpha, so its alpha reads 1.
struct BlendCase
{
    DWORD src, dst, op;
    uint32_t rgb;
};
// Three rows in numbers. BOTHSRCALPHA sets both factors whatever the second one says: red is 0.5 x
// 255 + 0.5 x 64, about 0xA0. SRCALPHASAT is the smaller of the source alpha and 1 - 1, so the
// source adds nothing. REVSUBTRACT takes the source from the target: green 0x80 - 0x40 is 0x40.
const BlendCase kBlends[] = {
    {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF1000},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x003000},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x402000},
    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xBF2000},
    {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF4000},
    {D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x000000},
    {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x4080C0},
    {D3DBLEND_ZERO, D3DBLEND_SRCALPHA, D3DBLENDOP_ADD, 0x204060},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x204060},
    {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xA06060},
    {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x9F6060},
    {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFC0C0},
    {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0xBF0000},
    {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x0040C0},
    {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x404000},
    {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0xFF80C0},
};

TEST_F(GLDraw, EveryBlendFactorAndOperation)
{
    // Passes the diffuse colour and alpha through unchanged, so the blend unit gets exactly the
    // source named above.
    Op(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const BlendCase& c : kBlends) {
        SCOPED_TRACE(::testing::Message() << c.src << "/" << c.dst << " op " << c.op);
        // Cleared with an alpha of 0, which a target without alpha has to ignore: DESTALPHA must
        // still read 1.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x004080C0, 1.0f, 0);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        dev->SetRenderState(D3DRS_BLENDOP, c.op);
        // Twice over the same pixels for the alpha-sensitive factors: the
        // first draw must not have left an alpha behind.
        Rect(0, 0, 8, 8, 0x80FF4000);
        if (c.src == D3DBLEND_DESTALPHA || c.src == D3DBLEND_INVDESTALPHA) {
            // With blending off the source's alpha 0x80 is written as it is. If the target kept
            // it, DESTALPHA would read about a half and give 0x802000 in place of 0xFF4000.
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            Rect(8, 0, 16, 8, 0x80FF4000);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            Rect(8, 0, 16, 8, 0x80FF4000);
            EXPECT_TRUE(Near(Px(12, 4), c.rgb)) << "over drawn pixels";
        }
        EXPECT_TRUE(Near(Px(4, 4), c.rgb));
    }
}

TEST_F(GLDraw, FlatShadingDepthBiasAndMaterialSources)
{
    // Flat: the first vertex's colour fills the triangle.
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    TL tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {32, 0, 0.5f, 1, 0xFF0000FF, 0, 0}, {0, 32, 0.5f, 1, 0xFF0000FF, 0, 0}};
    dev->SetVertexShader(kTL);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TL));
    dev->EndScene();
    // Inside the triangle, since 12 + 12 is less than 32. Smooth shading would mix in the blue of
    // the other two corners, so pure red proves flat shading.
    EXPECT_EQ(Px(12, 12), 0xFF0000u);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // Depth bias: a coplanar square drawn again with LESS passes only when biased.
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Rect(0, 40, 16, 48, 0xFF0000FF);
    // Drawn at the same depth without a bias: LESS refuses an equal depth, so the left half stays
    // blue.
    Rect(0, 40, 8, 48, 0xFF00FF00);
    // A larger ZBIAS brings a surface nearer to the viewer, so the right half of the square passes
    // LESS and turns green.
    dev->SetRenderState(D3DRS_ZBIAS, 4);
    Rect(8, 40, 16, 48, 0xFF00FF00);
    dev->SetRenderState(D3DRS_ZBIAS, 0);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    EXPECT_EQ(Px(4, 44), 0x0000FFu);
    EXPECT_EQ(Px(12, 44), 0x00FF00u);
    // Lit with the vertex's diffuse colour as the material's: straight-on light
    // gives that colour; with the material as the source, the material's.
    D3DMATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
    for (D3DTRANSFORMSTATETYPE tr : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(tr, &id);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    D3DMATERIAL8 m{};
    // Blue in the material against green in the vertices shows which of the two was used. The
    // emissive quarter of red, 0x40, is added in either case.
    m.Diffuse = {0, 0, 1, 1};
    m.Emissive = {0.25f, 0, 0, 1};
    dev->SetMaterial(&m);
    struct V
    {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
    };
    auto quad = [&](float x0) {
        V v[4] = {{x0, 1, 0.5f, 0, 0, -1, 0xFF00FF00}, {x0 + 0.5f, 1, 0.5f, 0, 0, -1, 0xFF00FF00},
                  {x0, 0.5f, 0.5f, 0, 0, -1, 0xFF00FF00}, {x0 + 0.5f, 0.5f, 0.5f, 0, 0, -1, 0xFF00FF00}};
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        dev->EndScene();
    };
    quad(0.0f);  // COLOR1 (the default): green from the vertex, plus the emissive red
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    quad(0.5f);
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // With COLORVERTEX off the vertex colour is ignored, even though the source is back at COLOR1,
    // so the third square has to look like the second.
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    quad(-0.5f);
    EXPECT_TRUE(Near(Px(40, 8), 0x40FF00));
    EXPECT_TRUE(Near(Px(56, 8), 0x4000FF));
    EXPECT_TRUE(Near(Px(24, 8), 0x4000FF));
}

}  // namespace

namespace {

// Every generated program links: each operation as colour and alpha operation
// with modified arguments, cube and 2-D textures, every fog mode and source,
// eight lights of each kind, vertex blending, coordinate generation and
// projected transforms. A program that does not link draws nothing and the
// draw fails.
TEST_F(GLDraw, EveryStateCombinationMakesAWorkingProgram)
{
    IDirect3DTexture8* t = nullptr;
    IDirect3DCubeTexture8* cube = nullptr;
    // Neither texture is filled, because this test checks that draws succeed and compares no
    // pixels.
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(dev->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    struct V
    {
        // The order follows fvf: position, three weights, normal, two colours, a pair of
        // coordinates and a set of three for the cube. A member added here needs its flag there.
        float x, y, z, w1, w2, w3, nx, ny, nz;
        D3DCOLOR d, s;
        float u, v, u2, v2, q2;
    } v[3] = {};
    // The vertices start as zeros; these two lines spread them into a real triangle.
    v[1].x = 1;
    v[2].y = 1;
    const DWORD fvf = D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                      D3DFVF_TEXCOORDSIZE3(1);
    auto draw = [&](const char* what) {
        dev->SetVertexShader(fvf);
        dev->BeginScene();
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK) << what;
        dev->EndScene();
    };
    dev->SetTexture(0, t);
    dev->SetTexture(1, cube);
    const DWORD args[] = {D3DTA_DIFFUSE, D3DTA_CURRENT | D3DTA_COMPLEMENT, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE,
                          D3DTA_TFACTOR, D3DTA_SPECULAR, D3DTA_TEMP};
    for (DWORD op = D3DTOP_SELECTARG1; op <= D3DTOP_LERP; op++) {
        for (DWORD stage = 0; stage < 2; stage++) {
            // Walks through the argument list as op grows and gives the two stages neighbouring
            // entries. For op 2, stage 0 takes entry 2 and stage 1 entry 3, so over the loop both
            // stages meet the six arguments.
            DWORD a = args[(op + stage) % 6];
            dev->SetTextureStageState(stage, D3DTSS_COLOROP, op);
            dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
            for (D3DTEXTURESTAGESTATETYPE s : {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_ALPHAARG2})
                dev->SetTextureStageState(stage, s, a);
            // Stage 0 writes TEMP and stage 1 CURRENT, so both result registers are used. The last
            // stage has to write CURRENT, which is where the pixel's colour is taken from.
            dev->SetTextureStageState(stage, D3DTSS_RESULTARG, stage ? D3DTA_CURRENT : D3DTA_TEMP);
            // Stage 1 reads set 1, the one with three components, as its cube texture needs.
            dev->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        }
        draw("stage operations");
    }
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Stage 0 is the last stage from here on, so its result has to go to CURRENT again.
    dev->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    for (DWORD mode = D3DFOG_EXP; mode <= D3DFOG_LINEAR; mode++)
        for (DWORD table = 0; table < 2; table++) {
            // One of the two fog sources gets the mode and the other is off, so table fog and
            // vertex fog are tried separately for the three formulas.
            dev->SetRenderState(D3DRS_FOGTABLEMODE, table ? mode : D3DFOG_NONE);
            dev->SetRenderState(D3DRS_FOGVERTEXMODE, table ? D3DFOG_NONE : mode);
            // On for EXP and LINEAR, whose numbers 1 and 3 are odd.
            dev->SetRenderState(D3DRS_RANGEFOGENABLE, mode & 1);
            draw("fog");
        }
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (DWORD type = D3DLIGHT_POINT; type <= D3DLIGHT_DIRECTIONAL; type++) {
        // The lights stay enabled from round to round, but the eight are replaced each time, so a
        // round has eight lights of a single kind.
        for (DWORD i = 0; i < 8; i++) {
            D3DLIGHT8 l{};
            l.Type = (D3DLIGHTTYPE)type;
            l.Diffuse = {1, 1, 1, 1};
            l.Direction = {0, 0, 1};
            l.Range = 10;
            l.Attenuation0 = 1;
            dev->SetLight(i, &l);
            dev->LightEnable(i, TRUE);
        }
        DWORD src = type - 1;  // material, vertex diffuse, vertex specular
        dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, src);
        dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, src);
        dev->SetRenderState(D3DRS_NORMALIZENORMALS, src & 1);
        dev->SetRenderState(D3DRS_LOCALVIEWER, src & 1);
        draw("lights");
    }
    // Goes up to three weights, as many as the vertices carry. Lighting is still on, and the last
    // value stays set, so the loops below run with lighting and full blending as well.
    for (DWORD blend = D3DVBF_DISABLE; blend <= D3DVBF_3WEIGHTS; blend++) {
        dev->SetRenderState(D3DRS_VERTEXBLEND, blend);
        draw("vertex blending");
    }
    // The low six bits turn on six clip planes.
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0x3F);
    const DWORD gens[] = {D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEPOSITION,
                          D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, (DWORD)D3DTSS_TCI_PASSTHRU | 1};
    const DWORD flags[] = {D3DTTFF_COUNT2, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED};
    for (int i = 0; i < 4; i++) {
        dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, gens[i]);
        // Four generators meet three flags; the fourth one starts over with COUNT2.
        dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags[i % 3]);
        draw("coordinates");
    }
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // NEVER lets no pixel through, yet the draw itself still has to succeed.
    for (DWORD f : {D3DCMP_NEVER, D3DCMP_EQUAL, D3DCMP_GREATEREQUAL}) {
        dev->SetRenderState(D3DRS_ALPHAFUNC, f);
        draw("alpha test");
    }
    // Both stages let go of their textures before these are released.
    for (DWORD i = 0; i < 2; i++)
        dev->SetTexture(i, nullptr);
    t->Release();
    cube->Release();
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
}

}  // namespace
