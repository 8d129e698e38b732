/*
 * Opens a small device for each test, turns shader text into device handles, draws strips over the
 * target and reads the result back from the back buffer. The device and the textures belong to the
 * fixture, which releases them in TearDown. A test creates its shaders and textures, binds them,
 * draws, and then checks single pixels or the whole image. Failed steps are reported as test
 * failures at the point where they happen.
 */
#include "support/shadertest.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "support/gldevice.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "platform/platform.h"
#include "platform/testing.h"

void ShaderDeviceTest::SetUp()
{
    GlTestDevice g;
    const bool opened = gltest_Open(&g, "SHADERTEST", WIDTH, HEIGHT);
    // Stored before the assertion, because TearDown runs even when SetUp fails and takes the
    // handles from these members.
    hwnd = g.hwnd;
    d3d = g.d3d;
    dev = g.dev;
    ASSERT_TRUE(opened);
    // With depth test, lighting and culling off, neither earlier draws, light state nor the
    // winding of the strip can hide or tint the output.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

void ShaderDeviceTest::TearDown()
{
    // The textures are released while their device is still open.
    for (int i = 0; i < textureCount; i++)
        textures[i]->Release();
    GlTestDevice g = { hwnd, d3d, dev };
    gltest_Close(&g);
    dev = nullptr;
    d3d = nullptr;
}

// The caller owns the returned buffer and must release it. On failure the assembler's message and
// the source text go into the test failure, and the result is null.
static ID3DXBuffer* Assemble(const char* text)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text, (UINT)strlen(text), 0, nullptr, &code, &errors);
    if (hr != D3D_OK)
        ADD_FAILURE() << "does not assemble: " << (errors ? (const char*)errors->GetBufferPointer() : "")
                      << "\n"
                      << text;
    if (errors) errors->Release();
    return hr == D3D_OK ? code : nullptr;
}

DWORD ShaderDeviceTest::PixelShader(const char* text)
{
    ID3DXBuffer* code = Assemble(text);
    if (!code) return 0;
    DWORD handle = 0;
    HRESULT hr = dev->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &handle);
    // The device has taken in the code by the time creation returns, so the buffer can go whether
    // or not it succeeded.
    code->Release();
    EXPECT_EQ(hr, D3D_OK) << text;
    return hr == D3D_OK ? handle : 0;
}

DWORD ShaderDeviceTest::VertexShader(const DWORD* declaration, const char* text)
{
    ID3DXBuffer* code = Assemble(text);
    if (!code) return 0;
    DWORD handle = 0;
    HRESULT hr = dev->CreateVertexShader(declaration, (const DWORD*)code->GetBufferPointer(), &handle, 0);
    code->Release();
    EXPECT_EQ(hr, D3D_OK) << text;
    return hr == D3D_OK ? handle : 0;
}

IDirect3DTexture8* ShaderDeviceTest::Texture(int width, int height, const uint32_t* texels)
{
    IDirect3DTexture8* t = nullptr;
    // The room check comes first, so no texture is created that the array could not hold for
    // release. The fixture keeps the reference, and callers must not release it themselves.
    if (textureCount == kMaxObjects
        || dev->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) {
        ADD_FAILURE() << "no texture";
        return nullptr;
    }
    D3DLOCKED_RECT lr;
    if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
        // Copied row by row, as the locked pitch may be larger than width * 4 bytes.
        for (int y = 0; y < height; y++)
            memcpy((uint8_t*)lr.pBits + y * lr.Pitch, texels + y * width, (size_t)width * 4);
        t->UnlockRect(0);
    }
    textures[textureCount++] = t;
    return t;
}

void ShaderDeviceTest::Bind(int stage, IDirect3DTexture8* texture)
{
    dev->SetTexture(stage, texture);
    // Point sampling and clamping return texel values unblended and keep the edges from wrapping,
    // so a test can expect exact colours.
    dev->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
}

void ShaderDeviceTest::DrawQuad(uint32_t diffuse, const float tex[4][3])
{
    float corners[4][4][3] = {};
    // A null tex leaves all coordinates 0; otherwise the same four sets are copied to each corner.
    for (int k = 0; k < 4 && tex; k++)
        memcpy(corners[k], tex, sizeof corners[k]);
    DrawQuadCorners(diffuse, corners);
}

void ShaderDeviceTest::DrawQuadCorners(uint32_t diffuse, const float tex[4][4][3])
{
    QuadVertex v[4];
    for (int k = 0; k < 4; k++) {
        v[k] = QuadVertex {};
        // Bit 0 of k picks the right edge and bit 1 the bottom one: (0, 0), (64, 0), (0, 48), (64,
        // 48). In that order the strip's two triangles cover the whole target.
        v[k].x = (k & 1) ? (float)WIDTH : 0.0f;
        v[k].y = (k & 2) ? (float)HEIGHT : 0.0f;
        v[k].z = 0.5f;
        v[k].rhw = 1.0f;
        v[k].diffuse = diffuse;
        memcpy(v[k].tex, tex[k], sizeof v[k].tex);
    }
    // This must describe QuadVertex field by field: 16 bytes of position, 4 of diffuse and four
    // sets of 12, 68 in all. Changing the struct means changing these flags.
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE3(0)
        | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2) | D3DFVF_TEXCOORDSIZE3(3);
    // The format code takes the place of any vertex shader set before, so that shader has to be
    // set again before DrawStrip.
    EXPECT_EQ(dev->SetVertexShader(fvf), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

void ShaderDeviceTest::DrawStrip(const void* vertices, UINT stride)
{
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

void ShaderDeviceTest::Clear(uint32_t argb)
{
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0), D3D_OK);
}

// Locks the back buffer for a single pixel, 4 bytes wide. When the buffer cannot be had or locked
// the result is 0, the same as a transparent black pixel.
uint32_t ShaderDeviceTest::Pixel(int x, int y)
{
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    if (!bb) return 0;
    D3DLOCKED_RECT lr;
    uint32_t v = 0;
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        memcpy(&v, (const uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 4);
        bb->UnlockRect();
    }
    bb->Release();
    return v;
}

void ShaderDeviceTest::ExpectImage(const std::string& ref, const char* name, int tolerance)
{
    std::vector<uint32_t> got((size_t)WIDTH * HEIGHT), want(got.size()), diff(got.size());
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            got[(size_t)y * WIDTH + x] = Pixel(x, y);
    const std::string gotPath = std::string(name) + ".got.png";
    // Without a stored image there is nothing to compare, so the drawn one is saved as a candidate
    // and the test fails.
    if (d3dtest_ReadPng(ref.c_str(), want.data(), WIDTH, HEIGHT) != 0) {
        d3dtest_WritePng(gotPath.c_str(), got.data(), WIDTH, HEIGHT);
        ADD_FAILURE() << "no stored image " << ref << "; " << gotPath
                      << " in the test's folder is what was drawn (check it before storing it)";
        return;
    }
    int worst = 0;
    int bad = d3dtest_CompareImages(got.data(), want.data(), WIDTH, HEIGHT, tolerance, diff.data(), &worst);
    if (bad) d3dtest_WritePng(gotPath.c_str(), got.data(), WIDTH, HEIGHT);
    EXPECT_EQ(bad, 0) << name << ": " << bad << " pixels off by more than " << tolerance << " (largest "
                      << worst << "); " << gotPath << " is in the test's folder";
}

void ShaderDeviceTest::SetVertexConstant(DWORD reg, float x, float y, float z, float w)
{
    const float c[4] = { x, y, z, w };
    EXPECT_EQ(dev->SetVertexShaderConstant(reg, c, 1), D3D_OK);
}

void ShaderDeviceTest::IdentityTransforms()
{
    // The comparisons turn into 1.0 or 0.0, so register 1 becomes (0, 1, 0, 0).
    for (DWORD i = 0; i < 4; i++)
        SetVertexConstant(i, i == 0, i == 1, i == 2, i == 3);
    for (DWORD i = 0; i < 3; i++)
        SetVertexConstant(4 + i, i == 0, i == 1, i == 2, 0.0f);
}

::testing::AssertionResult shadertest_NearRgb(uint32_t got, double r, double g, double b, double tol)
{
    const double want[3] = { r, g, b };
    for (int i = 0; i < 3; i++) {
        // Shifts of 16, 8 and 0 take red, green and blue, and alpha is ignored: 0xFF804020 gives
        // 128, 64 and 32.
        double c = (got >> (16 - 8 * i)) & 0xFF;
        if (std::fabs(c - want[i]) > tol) {
            char text[128];
            str_Format(text, sizeof text, "got %06X (%u, %u, %u), want (%.2f, %.2f, %.2f) within %.1f",
                got & 0xFFFFFF, (got >> 16) & 0xFF, (got >> 8) & 0xFF, got & 0xFF, r, g, b, tol);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}
