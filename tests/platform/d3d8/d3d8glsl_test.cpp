// Shaders on the OpenGL device, one rule at a time, each by a pixel worked
// out by hand: vs.1.1 registers, inputs, the address register and constant
// reads past the end; ps.1.1 modifiers, clamping, co-issue; fog and alpha
// test after a pixel shader; creation failures; and the generated GLSL
// checked by glslangValidator where it is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8ffp.h"
#include "platform/d3d8/d3d8shader.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gfxtest.h"

namespace {

// Turns short assembly texts into token streams, makes shaders from them on a Direct3D 8 device
// over OpenGL, draws quads and compares pixels read back with expected colours. A device test runs
// in cycles: Begin clears and opens the scene, the test sets shader and state, a quad is drawn,
// and End or EndImage closes the scene and reads it back. Constants, render states and the current
// shader persist between cycles of one test, while the fixture makes a new device for the next
// test. The final test needs no device and hands generated GLSL files to an external validator.
// The literals 32 and 63.5 used with S rely on it being 64.
const int S = D3DTEST_SCENE_SIZE;

// Returns a value, so it cannot use ASSERT: a failed assembly is recorded with its text and the
// test goes on. With no code buffer the result is an empty vector.
std::vector<DWORD> Tokens(const std::string& text)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.data(), (UINT)text.size(), 0, nullptr, &code, &errors);
    EXPECT_EQ(hr, D3D_OK) << text << (errors ? (const char*)errors->GetBufferPointer() : "");
    std::vector<DWORD> t;
    if (code) {
        // The buffer size is in bytes and a token is four bytes.
        t.resize(code->GetBufferSize() / 4);
        memcpy(t.data(), code->GetBufferPointer(), t.size() * 4);
        code->Release();
    }
    if (errors)
        errors->Release();
    return t;
}

// The layout must match the declaration built in Vs: three floats from offset 0, then one
// four-byte element at offset 12. sizeof(Vertex) is passed as the stride.
struct Vertex  // v0 position, v1 four bytes
{
    float x, y, z;
    DWORD b;
};

// The fixture owns d3d and dev and releases both in TearDown. A fatal failure in SetUp skips the
// test body but still runs TearDown, so the pointers start null and are tested before use.
class ShaderGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        d3dtest_SetProfile(nullptr);
        // The backend is chosen before Direct3DCreate8, and TearDown puts the default back so that
        // later tests in the same process do not inherit this choice.
        d3dtest_SetBackend(D3DBACKEND_GL);
        hwnd = d3dtest_MakeWindow("D3DSHADERTEST", S, S);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no OpenGL 3.3 core context (Mesa's llvmpipe is expected)";
        ASSERT_EQ(d3dtest_CreateSceneDevice(d3d, hwnd, &dev), D3D_OK);
    }
    void TearDown() override
    {
        if (dev) {
            // Has to come before the Release, since it asks the device. It reports a GL error left
            // behind even when the pixels came out right.
            EXPECT_EQ(d3dtest_GLError(dev), 0u);
            dev->Release();
        }
        if (d3d)
            d3d->Release();
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
        plat_TestReset();
    }
    // Takes the body without its version line and returns a handle the caller deletes, or 0 with a
    // recorded failure. The type argument decides how the same four bytes reach v1. v0 is fed
    // three floats, so its w reads 1, and a shader that copies it to oPos takes x, y and z
    // straight as clip-space values.
    DWORD Vs(const std::string& body, DWORD type = D3DVSDT_D3DCOLOR)
    {
        const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, type), D3DVSD_END()};
        std::vector<DWORD> t = Tokens("vs.1.1\n" + body);
        DWORD h = 0;
        EXPECT_EQ(dev->CreateVertexShader(decl, t.data(), &h, 0), D3D_OK) << body;
        return h;
    }
    // Like Vs, the caller supplies no version line and deletes the handle. After a failed creation
    // h is still 0, which SetPixelShader takes as no pixel shader.
    DWORD Ps(const std::string& body)
    {
        std::vector<DWORD> t = Tokens("ps.1.1\n" + body);
        DWORD h = 0;
        EXPECT_EQ(dev->CreatePixelShader(t.data(), &h), D3D_OK) << body;
        return h;
    }
    // A quad over the whole target at depth z, its four bytes in v1.
    void Quad(DWORD bytes = 0, float z = 0.5f, float x0 = -1, float x1 = 1)
    {
        // Strip order is top left, top right, bottom left, bottom right. With a shader that copies
        // v0, x0 = -1 and x1 = 0 cover the left half of the target, pixel columns 0 to 31.
        Vertex v[4] = {{x0, 1, z, bytes}, {x1, 1, z, bytes}, {x0, -1, z, bytes}, {x1, -1, z, bytes}};
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }
    // A pre-transformed quad over the target with the given colours.
    void ScreenQuad(D3DCOLOR diffuse, D3DCOLOR specular)
    {
        // Field order follows the vertex format set below: position, rhw, diffuse, specular.
        // Direct3D 8 puts pixel centres at whole coordinates, so corners at -0.5 and 63.5 cover
        // pixels 0 to 63 exactly.
        struct TL
        {
            float x, y, z, rhw;
            D3DCOLOR d, s;
        } v[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, specular},
                  {63.5f, -0.5f, 0.5f, 1, diffuse, specular},
                  {-0.5f, 63.5f, 0.5f, 1, diffuse, specular},
                  {63.5f, 63.5f, 0.5f, 1, diffuse, specular}};
        // Replaces a programmable vertex shader if one is current. A test that goes back to Quad
        // afterwards must set its own shader again.
        EXPECT_EQ(dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL)), D3D_OK);
    }
    // Depth is cleared to 1 along with the colour, so a draw is not hidden by the previous cycle.
    // An ASSERT here leaves just this helper, not the calling test.
    void Begin(D3DCOLOR clear = 0xFF000000)
    {
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    // Pixels come back row by row, so the one at column x and row y is px[y * S + x].
    std::vector<uint32_t> EndImage()
    {
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        std::vector<uint32_t> px((size_t)S * S);
        EXPECT_EQ(d3dtest_ReadBackBuffer(dev, px.data()), 0);
        return px;
    }
    // The centre pixel is enough where one flat colour fills the target. Tests that draw halves
    // use EndImage and look at columns 16 and 48.
    uint32_t End() { return EndImage()[(size_t)32 * S + 32]; }
    void SetVsConst(DWORD reg, float x, float y, float z, float w)
    {
        const float c[4] = {x, y, z, w};
        ASSERT_EQ(dev->SetVertexShaderConstant(reg, c, 1), D3D_OK);
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

// Each case draws with its own shader and compares the centre pixel, allowing a difference of 1
// per channel. That allowance covers halves: 0.5 x 255 = 127.5 may be stored as 0x7F or 0x80.
TEST_F(ShaderGL, VertexShaderRegistersAndInstructions)
{
    struct Case
    {
        // Appended to "mov oPos, v0", so a body writes colour only and the quad still covers the
        // target.
        const char* body;
        DWORD bytes;
        // Goes into c2.x before the draw. Most cases that use it load the address register from
        // it.
        float c2x;
        uint32_t rgb;
        const char* why;
    } cases[] = {
        {"mov oD0, c0\n", 0, 0, 0xFF8040, "c0 = (1, 0.5, 0.25, 1)"},
        {"add oD0, r5, c1\n", 0, 0, 0x808080, "a temporary nothing wrote reads 0"},
        {"add oD0, v7, c1\n", 0, 0, 0x808080, "an input the declaration does not feed reads 0"},
        {"mov oD0, v1\n", 0xFF102030, 0, 0x102030, "D3DCOLOR bytes B, G, R, A read as RGBA"},
        {"mov a0.x, c2.x\nmov oD0, c[a0.x + 90]\n", 0, 1.4f, 0xFF0000, "a0.x: 1.4 rounds to 1 (c91)"},
        {"mov a0.x, c2.x\nmov oD0, c[a0.x + 90]\n", 0, 1.6f, 0x00FF00, "a0.x: 1.6 rounds to 2 (c92)"},
        {"mov a0.x, c2.x\nmov oD0, c[a0.x + 90]\n", 0, 6.0f, 0x000000, "c96 is past the end: 0"},
        {"mov a0.x, c2.x\nmov oD0, c[a0.x + 90]\n", 0, -91.0f, 0x000000, "c-1 is before the start: 0"},
        {"mov a0.x, c2.x\nmov oD0, c[a0.x + 90]\n", 0, 5.0f, 0x0000FF, "c95, the last one"},
        {"rcp r0.x, c3.x\nrsq r0.y, c3.y\nmov oD0.xy, r0\n", 0, 0, 0x808000, "rcp 2, rsq 4"},
        {"slt r0, c4, c1\nsge r1, c4, c1\nmov oD0.x, r0.x\nmov oD0.y, r1.x\nmov oD0.z, r1.y\n", 0, 0, 0xFF00FF,
         "slt and sge"},
        {"max r0, c4, c1\nmin oD0, r0, c3.yyyy\n", 0, 0, 0x80FF80, "max then min"},
        {"dp3 oD0, c1, c1\n", 0, 0, 0xBFBFBF, "dp3 to every channel"},
        {"dp4 oD0, c1, c1\n", 0, 0, 0xFFFFFF, "dp4 to every channel"},
        {"lit oD0, c5\n", 0, 0, 0xFF8040, "lit: (1, N.L 0.5, 0.5 ^ 2)"},
        {"expp r0, c5.x\nmov oD0.xy, r0\n", 0, 0, 0xFF8000, "expp 0.5: 2 ^ 0, fraction 0.5"},
        {"frc oD0.xy, c2.x\n", 0, 1.25f, 0x404000, "frc 1.25"},
        {"m4x4 r0, v0, c10\nmul oD0, r0.w, c0\n", 0, 0, 0xFF8040, "m4x4 rows c10-c13: w of the point is 1"},
    };
    SetVsConst(0, 1, 0.5f, 0.25f, 1);
    // dp3 of c1 with itself is 3 x 0.25 = 0.75, giving 0xBF. dp4 adds w x w = 1 for 1.75, which
    // the colour output clamps to white.
    SetVsConst(1, 0.5f, 0.5f, 0.5f, 1);
    // 1 / 2 and 1 / sqrt(4) both give 0.5. c3.y = 4 is also above everything in the min case, so
    // the result of max, (0.5, 1, 0.5), passes unchanged.
    SetVsConst(3, 2, 4, 0, 0);
    // Against c1, x = 0 is below 0.5 and y = 1 is above it. slt gives 1 in x, while sge gives 0 in
    // x and 1 in y, which makes 0xFF00FF.
    SetVsConst(4, 0, 1, 0, 0);
    // For lit, x is the diffuse term, y the specular base and w the power: (1, 0.5, 0.5 x 0.5 =
    // 0.25).
    SetVsConst(5, 0.5f, 0.5f, 0, 2);
    // Writes the identity matrix to c10-c13, one row per register, so the m4x4 result keeps the
    // position's w.
    for (int i = 0; i < 4; i++)
        SetVsConst(10 + (DWORD)i, i == 0, i == 1, i == 2, i == 3);
    // c91, c92 and c95 hold red, green and blue, so an index that is off by one shows up as a
    // different colour or black.
    SetVsConst(91, 1, 0, 0, 1);
    SetVsConst(92, 0, 1, 0, 1);
    SetVsConst(95, 0, 0, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DWORD h = Vs(std::string("mov oPos, v0\n") + c.body);
        SetVsConst(2, c.c2x, 0, 0, 0);
        Begin();
        ASSERT_EQ(dev->SetVertexShader(h), D3D_OK);
        Quad(c.bytes);
        EXPECT_TRUE(gfxtest_NearRgb(End(), c.rgb, 1));
        EXPECT_EQ(dev->DeleteVertexShader(h), D3D_OK);
    }
    // UBYTE4 arrives unscaled: bytes (2, 1, 0, 0) x 0.25.
    SetVsConst(6, 0.25f, 0.25f, 0.25f, 0.25f);
    DWORD h = Vs("mov oPos, v0\nmul oD0, v1, c6\n", D3DVSDT_UBYTE4);
    Begin();
    dev->SetVertexShader(h);
    // In little-endian memory 0x00000102 is the bytes 2, 1, 0, 0, and the product is (0.5, 0.25,
    // 0). Had the bytes been scaled to 0..1 first, the pixel would be almost black.
    Quad(0x00000102);
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x804000, 1));
    dev->DeleteVertexShader(h);
}

// Constants set while another program draws reach every program, whole and
// in ranges (the device sends only what changed to the program in use).
TEST_F(ShaderGL, ConstantsReachEveryProgram)
{
    // Program a reads c0 alone and b reads c0 + c1, so the colour tells which values each program
    // holds.
    DWORD a = Vs("mov oPos, v0\nmov oD0, c0\n");
    DWORD b = Vs("mov oPos, v0\nadd oD0, c0, c1\n");
    SetVsConst(0, 1, 0, 0, 1);
    Begin();
    dev->SetVertexShader(a);
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0xFF0000, 1));
    // c0 was set before b had ever drawn, and c1 is set while a is still current. The magenta
    // result needs both to arrive in b.
    SetVsConst(1, 0, 0, 1, 0);
    Begin();
    dev->SetVertexShader(b);
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0xFF00FF, 1));
    // Changes c0 while b is current and draws without setting the shader again: green from c0 plus
    // blue from c1 is cyan.
    SetVsConst(0, 0, 1, 0, 1);
    Begin();
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x00FFFF, 1));
    Begin();
    // Nothing has been set since b drew, yet a must show the c0 changed in the meantime. A stale
    // copy in a would still give red.
    dev->SetVertexShader(a);
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x00FF00, 1));
    dev->DeleteVertexShader(a);
    dev->DeleteVertexShader(b);
}

// Constants a declaration carries are loaded whenever its shader is set.
TEST_F(ShaderGL, DeclarationConstantsLoadAtSetVertexShader)
{
    const float green[4] = {0, 1, 0, 1};
    // A declaration is a list of DWORDs, so the floats are carried as their bit patterns, four
    // words for the one constant D3DVSD_CONST announces.
    DWORD g[4];
    memcpy(g, green, sizeof(g));
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_CONST(3, 1), g[0], g[1], g[2], g[3],
                          D3DVSD_END()};
    std::vector<DWORD> t = Tokens("vs.1.1\nmov oPos, v0\nmov oD0, c3\n");
    DWORD h = 0;
    ASSERT_EQ(dev->CreateVertexShader(decl, t.data(), &h, 0), D3D_OK);
    // Puts red in c3 after the shader was created. If the declaration's constant were loaded at
    // creation instead of at SetVertexShader, this red would remain and the test would fail.
    SetVsConst(3, 1, 0, 0, 1);
    Begin();
    ASSERT_EQ(dev->SetVertexShader(h), D3D_OK);
    float c3[4] = {};
    // Checks the value the device reports, while the pixel below checks the value the shader
    // received.
    ASSERT_EQ(dev->GetVertexShaderConstant(3, c3, 1), D3D_OK);
    EXPECT_EQ(c3[1], 1.0f);
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x00FF00, 1));
    dev->DeleteVertexShader(h);
}

// oPos depth is Direct3D's 0..w: a quad at z = -0.05 is clipped, one at 0 is
// drawn; user clip planes cut in clip space.
TEST_F(ShaderGL, VertexShaderDepthRunsFromZeroToWAndClipPlanesCutClipSpace)
{
    DWORD h = Vs("mov oPos, v0\nmov oD0, v1\n");
    // The depth buffer is cleared to 1, so the later quad at z = 1.0 passes with LESSEQUAL but
    // would fail with LESS.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    Begin();
    dev->SetVertexShader(h);
    // OpenGL's own clip range is -w..w, in which z = -0.05 would be visible. Black on the left
    // therefore shows that the depth range was converted.
    Quad(0xFFFF0000, -0.05f, -1, 0);
    Quad(0xFF00FF00, 0.0f, 0, 1);
    std::vector<uint32_t> px = EndImage();
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 16], 0x000000, 1));
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 48], 0x00FF00, 1));
    Begin();
    // The same check at the far end: 1.0 is still inside and 1.05 is outside.
    Quad(0xFF0000FF, 1.0f, -1, 0);
    Quad(0xFFFF0000, 1.05f, 0, 1);
    px = EndImage();
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 16], 0x0000FF, 1));
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 48], 0x000000, 1));
    // A user clip plane is in clip space: (1, 0, 0, 0) keeps x >= 0.
    const float plane[4] = {1, 0, 0, 0};
    dev->SetClipPlane(0, plane);
    // Bit 0 of the mask enables plane 0. The plane's distance is x itself, about -0.5 at column
    // 16, which is cut, and about 0.5 at column 48, which stays.
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    Begin();
    Quad(0xFF00FF00);
    px = EndImage();
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 16], 0x000000, 1));
    EXPECT_TRUE(gfxtest_NearRgb(px[32 * S + 48], 0x00FF00, 1));
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->DeleteVertexShader(h);
}

// Runs each body over a quad that carries specular but no diffuse, with c2 and c3 set once on the
// device for all cases.
TEST_F(ShaderGL, PixelShaderModifiersClampingAndCoIssue)
{
    // The co-issue case in numbers: r0 starts as (0.25, 0.5, 0.75, 1), and the pair makes rgb
    // (0.5, 0.75, 1) and alpha 0.75 from the old blue. The product (0.375, 0.5625, 0.75) is
    // 0x608FBF. Reading the new blue would make alpha 1 and give 0x80BFFF.
    struct Case
    {
        const char* body;
        uint32_t rgb;
        const char* why;
    } cases[] = {
        {"def c0, 0.25, 0.5, 0.75, 1\ndef c1, 0.25, 0.25, 0.25, 0.25\n"
         "mov r0, c0\nadd r0.rgb, r0, c1\n+mov r0.a, r0.b\nmul r0.rgb, r0, r0.a\n",
         0x608FBF, "co-issue reads r0 as before the pair: (0.5, 0.75, 1) x 0.75"},
        {"def c0, 1, 1, 1, 1\nadd r0, c0, c0\nsub r0, r0, c0\n", 0x000000, "registers hold at most 1"},
        {"def c0, 0.5, 0.5, 0.5, 0.5\nadd r0, r1, c0\n", 0x808080, "r1 unwritten reads 0"},
        {"mul r0, c2, c3\n", 0x404040, "a constant set to 2 reads as 1"},
        {"def c0, 0.75, 0.25, 1, 1\nmov r0, c0_bias\n", 0x400080, "_bias"},
        {"def c0, 0.75, 0.25, 1, 1\nmov r0, 1-c0\n", 0x40BF00, "1- complement"},
        {"def c0, 0.75, 0.25, 1, 1\nmov_d2 r0, c0\n", 0x602080, "_d2"},
        {"def c0, 0.75, 0.25, 1, 1\nmov_x2 r0, -c0_bias\n", 0x008000, "negated bias, _x2, r0 clamped 0..1 at the end"},
        {"def c0, 0.75, 0.25, 1, 1\nmov_x4_sat r0, c0_bx2\n", 0xFF00FF, "_bx2 then _x4 then _sat"},
        {"def c0, 0.25, 0.5, 0.75, 1\ndef c1, 1, 1, 1, 1\ndef c2, 0, 0, 0, 0\nlrp r0, c0, c1, c2\n", 0x4080BF,
         "lrp"},
        {"def c0, 1, 0, 0, 0.6\ndef c1, 0, 1, 0, 1\nmov r0, c0\ncnd r0, r0.a, c1, c0\n", 0x00FF00, "cnd above 0.5"},
        {"def c0, 1, 0, 0, 0.5\ndef c1, 0, 1, 0, 1\nmov r0, c0\ncnd r0, r0.a, c1, c0\n", 0xFF0000, "cnd at 0.5"},
        {"def c0, 0.5, 0.25, 0.125, 0\ndef c1, 1, 1, 1, 0\ndp3 r0, c0, c1\n", 0xDFDFDF, "dp3 to every channel"},
        {"mov r0, v0\n", 0x000000, "a vertex without diffuse gives v0 = 0"},
        {"mov r0, v1\n", 0x204060, "v1 is the specular colour"},
    };
    // c2 is clamped from 2 to 1, so c2 x c3 is 0.25, or 0x40. Unclamped it would be 0.5, or 0x80.
    const float c23[2][4] = {{2, 2, 2, 1}, {0.25f, 0.25f, 0.25f, 1}};
    ASSERT_EQ(dev->SetPixelShaderConstant(2, c23, 2), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DWORD h = Ps(c.body);
        // Clears to grey so that an expected black pixel must come from the shader and not from
        // the cleared target.
        Begin(0xFF808080);
        ASSERT_EQ(dev->SetPixelShader(h), D3D_OK);
        // ScreenQuad cannot serve here because it supplies a diffuse colour. This vertex leaves it
        // out, and the cases reading v0 and v1 depend on that.
        struct TL
        {
            float x, y, z, rhw;
            D3DCOLOR s;
        } v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF204060},
                  {63.5f, -0.5f, 0.5f, 1, 0xFF204060},
                  {-0.5f, 63.5f, 0.5f, 1, 0xFF204060},
                  {63.5f, 63.5f, 0.5f, 1, 0xFF204060}};
        EXPECT_EQ(dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_SPECULAR), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL)), D3D_OK);
        EXPECT_TRUE(gfxtest_NearRgb(End(), c.rgb, 1));
        dev->SetPixelShader(0);
        EXPECT_EQ(dev->DeletePixelShader(h), D3D_OK);
    }
}

// Fog and alpha test work on what the pixel shader gives, as they do on the stages.
TEST_F(ShaderGL, FogAndAlphaTestFollowThePixelShader)
{
    // The alpha of 0.25 is about 0x40, which lies between the two alpha references used below,
    // 0x80 and 0x20.
    DWORD white = Ps("def c0, 1, 1, 1, 0.25\nmov r0, c0\n");
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    Begin();
    dev->SetPixelShader(white);
    // The factor is the share of the shader's colour that is kept: white x 0.25 + red x 0.75 is
    // (1, 0.25, 0.25), or 0xFF4040.
    ScreenQuad(0xFFFFFFFF, 0x40000000);  // fog factor 0x40 / 255 in the specular alpha
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0xFF4040, 1));
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // A blue target tells the two outcomes apart: blue remains if the pixel is rejected, and white
    // replaces it if it passes.
    Begin(0xFF0000FF);
    ScreenQuad(0xFFFFFFFF, 0);
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x0000FF, 1));  // alpha 0.25 fails
    dev->SetRenderState(D3DRS_ALPHAREF, 0x20);
    Begin(0xFF0000FF);
    ScreenQuad(0xFFFFFFFF, 0);
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0xFFFFFF, 1));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The vertex shader's oFog under the same state, with a pixel shader too.
    DWORD vs = Vs("mov oPos, v0\nmov oFog.x, c7.x\n");
    SetVsConst(7, 0.25f, 0, 0, 0);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    Begin();
    // The pixel shader set earlier is still current, so the quad is white before fog although this
    // vertex shader writes no colour. oFog.x = 0.25 then gives the same result as the specular
    // alpha did.
    dev->SetVertexShader(vs);
    Quad();
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0xFF4040, 1));
    dev->SetPixelShader(0);
    dev->DeletePixelShader(white);
    dev->DeleteVertexShader(vs);
}

// texm3x3pad, texm3x3pad, texm3x3vspec: the normal from the bump texel through
// the three rows, the eye from the rows' w, the reflection into a cube map.
TEST_F(ShaderGL, Texm3x3VspecReflectsTheEyeFromTheRowsW)
{
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // In face order +X, -X, +Y, -Y, +Z, -Z, so the colour names the face that was hit. Green is -X
    // and cyan is +Z.
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int f = 0; f < 6; f++) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &faces[f], 4);
        cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    IDirect3DTexture8* bump = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &bump), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // _bx2 maps a byte b to 2b / 255 - 1: 0x80 becomes 1/255 and 0xFF becomes 1.
    const uint32_t up = 0xFF8080FF;  // normal (1/255, 1/255, 1)
    memcpy(lr.pBits, &up, 4);
    bump->UnlockRect(0);
    DWORD ps = Ps("tex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3vspec t3, t0_bx2\nmov r0, t3\n");
    // u, v address the bump texel. In r1, r2 and r3, xyz is a matrix row and w is one component of
    // the eye vector. The rows used are the identity, so the normal passes through unchanged.
    struct V
    {
        float x, y, z, rhw, u, v, r1[4], r2[4], r3[4];
    };
    // Eye (1, 0, 0.5): R = 2 N (N.E) / (N.N) - E = (-1, 0, 0.5): the -X face.
    // Eye (0, 0, 1): R = N: the +Z face.
    for (int eye = 0; eye < 2; eye++) {
        float ex = eye ? 0.0f : 1.0f, ez = eye ? 1.0f : 0.5f;
        V v[4];
        const float xy[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}, {63.5f, 63.5f}};
        for (int i = 0; i < 4; i++)
            v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0.5f, 0.5f, {1, 0, 0, ex}, {0, 1, 0, 0}, {0, 0, 1, ez}};
        Begin();
        dev->SetTexture(0, bump);
        // texm3x3vspec writes t3 and so samples stage 3. Stages 1 and 2 only supply rows and need
        // no texture.
        dev->SetTexture(3, cube);
        dev->SetPixelShader(ps);
        // Sets 1 to 3 have four floats each. Set 0 keeps the default of two, matching u and v in
        // the struct.
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2) |
                             D3DFVF_TEXCOORDSIZE4(3));
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
        EXPECT_TRUE(gfxtest_NearRgb(End(), eye ? 0x00FFFF : 0x00FF00, 1)) << "eye " << eye;
    }
    dev->SetPixelShader(0);
    dev->SetTexture(0, nullptr);
    dev->SetTexture(3, nullptr);
    dev->DeletePixelShader(ps);
    bump->Release();
    cube->Release();
}

// tex divides by the last coordinate when the stage's transform is projected.
TEST_F(ShaderGL, TexHonoursProjectedCoordinates)
{
    uint32_t texels[16];
    // Red encodes the column and green the row, so a wrong pixel names the texel that was read:
    // (3, 1) is (220, 100, 200), or 0xDC64C8.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            texels[y * 4 + x] = D3DCOLOR_ARGB(255, 40 + 60 * x, 40 + 60 * y, 200);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; y++)
        memcpy((uint8_t*)lr.pBits + y * lr.Pitch, texels + y * 4, 16);
    tex->UnlockRect(0);
    DWORD ps = Ps("tex t0\nmov r0, t0\n");
    struct V
    {
        float x, y, z, rhw, s, t, q;
    };
    V v[4];
    const float xy[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}, {63.5f, 63.5f}};
    // All four corners share one coordinate, so interpolation cannot change it and the whole quad
    // shows a single texel.
    for (int i = 0; i < 4; i++)
        v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0.75f, 1.25f, 2.0f};
    dev->SetTexture(0, tex);
    dev->SetPixelShader(ps);
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    for (int projected = 0; projected < 2; projected++) {
        // Vertices, texture and shader are the same in both passes. Only this flag decides whether
        // q = 2 divides s and t or is ignored.
        dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS,
                                  projected ? D3DTTFF_COUNT3 | D3DTTFF_PROJECTED : D3DTTFF_DISABLE);
        Begin();
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
        // (0.75, 1.25) wraps to texel (3, 1); divided by 2 it is (0.375, 0.625): texel (1, 2).
        EXPECT_TRUE(gfxtest_NearRgb(End(), projected ? 0x64A0C8 : 0xDC64C8, 1)) << projected;
    }
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    dev->SetPixelShader(0);
    dev->SetTexture(0, nullptr);
    dev->DeletePixelShader(ps);
    tex->Release();
}

TEST_F(ShaderGL, CreationRefusesMalformedStreamsAndFailsUntranslatedOnes)
{
    // Every ps.1.1 texture instruction is made, the bump-environment and
    // dependent reads among them.
    for (const char* text : {"ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n",
             "ps.1.1\ntex t0\ntexbeml t1, t0\nmov r0, t1\n", "ps.1.1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n",
             "ps.1.1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1\n",
             "ps.1.1\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3diff t3, t0\nmov r0, t3\n"}) {
        std::vector<DWORD> t = Tokens(text);
        DWORD made = 0;
        EXPECT_EQ(dev->CreatePixelShader(t.data(), &made), D3D_OK) << text;
        EXPECT_NE(made, 0u) << text;
        dev->DeletePixelShader(made);
    }
    EXPECT_EQ(dev->SetPixelShader(0), D3D_OK);
    // A well-formed stream that is not translated: a texm3x2tex without its pad row.
    std::vector<DWORD> lone = Tokens("ps.1.1\ntex t0\ntexm3x2tex t2, t0\nmov r0, t2\n");
    // Starts as a value that is neither 0 nor a handle just made, so the check below proves that
    // the failed call wrote 0.
    DWORD h = 77;
    EXPECT_EQ(dev->CreatePixelShader(lone.data(), &h), E_FAIL);
    EXPECT_EQ(h, 0u);
    // Malformed: an unknown opcode, a register out of range, a vertex stream as a pixel shader.
    const DWORD unknown[] = {0xFFFF0101, 0x00000033, 0x0000FFFF};
    // The source token 0xA0E40008 names c8, one past the last pixel shader constant, c7.
    const DWORD range[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40008, 0x0000FFFF};
    // A complete, empty stream whose version word marks it as a vertex shader.
    const DWORD vsTokens[] = {0xFFFE0101, 0x0000FFFF};
    for (const DWORD* t : {unknown, range, vsTokens}) {
        h = 77;
        EXPECT_EQ(dev->CreatePixelShader(t, &h), D3DERR_INVALIDCALL);
    }
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD vsRange[] = {0xFFFE0101, 0x00000001, 0xD00F0000, 0xA0E40060, 0x0000FFFF};  // c96
    EXPECT_EQ(dev->CreateVertexShader(decl, vsRange, &h, 0), D3DERR_INVALIDCALL);
    // The same tokens twice share one translation; both handles work.
    std::vector<DWORD> t = Tokens("ps.1.1\ndef c0, 0, 1, 0, 1\nmov r0, c0\n");
    DWORD a = 0, b = 0;
    ASSERT_EQ(dev->CreatePixelShader(t.data(), &a), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(t.data(), &b), D3D_OK);
    EXPECT_NE(a, b);
    // Deletes one of the two handles before the other is used. The draw below shows that the
    // shared translation outlives the first handle.
    EXPECT_EQ(dev->DeletePixelShader(a), D3D_OK);
    Begin();
    dev->SetPixelShader(b);
    ScreenQuad(0xFFFFFFFF, 0);
    EXPECT_TRUE(gfxtest_NearRgb(End(), 0x00FF00, 1));
    dev->SetPixelShader(0);
    dev->DeletePixelShader(b);
    // Constants past the banks are refused.
    float c[8] = {};
    EXPECT_EQ(dev->SetVertexShaderConstant(96, c, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetPixelShaderConstant(8, c, 1), D3DERR_INVALIDCALL);
    // c7 itself is valid, but a count of two reaches c8, so the check has to cover the end of the
    // range and not just its start.
    EXPECT_EQ(dev->SetPixelShaderConstant(7, c, 2), D3DERR_INVALIDCALL);
}

// The generated stages pass the reference GLSL front end (Debian's
// glslang-tools, which cmake/debian-packages.txt installs).
TEST(ShaderGlsl, GlslangValidatorAcceptsTheGeneratedStages)
{
    ASSERT_EQ(system("glslangValidator --version > /dev/null 2>&1"), 0)
        << "glslangValidator is not installed (Debian: glslang-tools)";
    const char* texts[] = {
        "vs.1.1\nmul r0, v2.zyxw, c9.x\nmov a0.x, r0.x\nm4x3 r1.xyz, v0, c[a0.x + 32]\nmov r1.w, c8.y\n"
        "m4x4 oPos, r1, c0\nrsq r2.w, r1.w\nrcp r2.x, r2.w\nexpp r3, r2.x\nlogp r4, r2.x\nlit r5, r3\n"
        "slt r6, r5, r4\nsge r7, r5, r4\nmin r8, r6, r7\nmax oD1, r8, r6\ndp3 oFog.x, r1, c10\nmov oT0.xy, v7\n"
        "mov oPts.x, c11.x\nmov oD0, v3\n",
        "ps.1.1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\ntex t3\nmov r0, t2\nmul_x2 r0.rgb, r0, v0\n"
        "mul_x4 r0.rgb, r0, t3\n+mul_x2 r0.a, t3.a, v0.a\n",
        "ps.1.1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3vspec t3, t0_bx2\n"
        "lrp_d2 r0, 1-t0.a, t3, -v1_bias\ncnd r1, r0.a, t3, c7\nsub_sat r0.rgb, r0, r1\n+add_x4 r0.a, r0, v0\n",
        "ps.1.1\ntexcoord t0\ntexkill t1\ndp3_sat r0, t0_bx2, v0_bx2\n",
        "ps.1.1\ntex t0\ntexbem t1, t0\ntexbeml t2, t0_bx2\ntexreg2ar t3, t1\nmul r0, t2, t3\n",
        "ps.1.1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1\n",
        "ps.1.1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3diff t3, t0_bx2\nmov r0, t3\n",
    };
    // Runs on through both loops, so file names do not repeat: stage0 to stage6, then fixed7
    // onwards. The files and their logs are left in the working directory.
    int n = 0;
    for (const char* text : texts) {
        std::vector<DWORD> t = Tokens(text);
        ShProgram prog;
        // sh_Check returns the number of words it took, including the end token, and 0 for a
        // refused stream. Equality means the whole text was accepted.
        ASSERT_EQ(sh_Check(t.data(), t.size(), &prog, nullptr, 0), t.size());
        std::string glsl;
        char err[256];
        ASSERT_EQ(sh_PlainGlsl(prog, &glsl, err, sizeof(err)), 0) << err;
        // glslangValidator picks the shader stage from the file extension.
        std::string path = "stage" + std::to_string(n++) + (prog.pixel ? ".frag" : ".vert");
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(glsl.data(), 1, glsl.size(), f);
        // Closing flushes the text to disk before the validator, a separate process, opens the
        // file.
        fclose(f);
        std::string cmd = "glslangValidator " + path + " > " + path + ".log 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0) << text << "\n" << glsl << "\n(see " << path << ".log)";
    }
    // The fixed-function stages with a bump stage (with and without
    // luminance) before a lookup, and wrapped coordinates.
    for (int op : {D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE}) {
        // Starts zeroed, so fields not set below are 0. The FfpStage values are positional and
        // must follow the order of that struct's members.
        FfpKey k{};
        k.rhw = k.hasDiffuse = 1;
        k.texSize[0] = k.texSize[1] = 2;
        k.stageCount = 2;
        k.stage[0] = FfpStage{(uint8_t)op, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE}, D3DTOP_SELECTARG1,
                              {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_CURRENT}, 0, 1, 0, 0, 0, 0, D3DWRAP_U | D3DWRAP_V};
        k.stage[1] = FfpStage{D3DTOP_SELECTARG1, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE}, D3DTOP_SELECTARG1,
                              {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_CURRENT}, 0, 1, 1, 0, 0, 0, D3DWRAP_U};
        std::string vs, fs;
        ffp_VertexSource(k, &vs);
        ffp_FragmentSource(k, &fs);
        for (const std::string* glsl : {&vs, &fs}) {
            std::string path = "fixed" + std::to_string(n++) + (glsl == &vs ? ".vert" : ".frag");
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(glsl->data(), 1, glsl->size(), f);
            fclose(f);
            std::string cmd = "glslangValidator " + path + " > " + path + ".log 2>&1";
            EXPECT_EQ(system(cmd.c_str()), 0) << *glsl << "\n(see " << path << ".log)";
        }
        // Stage 0 is the bump stage, so its uniform must appear in the fragment source.
        EXPECT_NE(fs.find("uBump[0]"), std::string::npos);
        // Stage 0 wraps in U and V and stage 1 in U only, so the derivative of y is expected for
        // coordinate 0 and must be absent for coordinate 1.
        EXPECT_NE(fs.find("fwidth(vTexW0.y)"), std::string::npos);
        EXPECT_EQ(fs.find("fwidth(vTexW1.y)"), std::string::npos);
    }
}

}  // namespace
