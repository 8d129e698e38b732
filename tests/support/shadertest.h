// A headless OpenGL device for shader tests: shaders from text, solid and
// small textures, a full-target quad of pre-transformed or shader-fed
// vertices, and pixels read back from the 64 x 48 back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/d3d8/d3d8.h"

class ShaderDeviceTest : public ::testing::Test
{
protected:
    enum
    {
        WIDTH = 64,
        HEIGHT = 48
    };
    void SetUp() override;
    void TearDown() override;

    // Assembled and created; 0 (with a test failure naming the reason) when
    // the text does not assemble or the device refuses it.
    DWORD PixelShader(const char* text);
    DWORD VertexShader(const DWORD* declaration, const char* text);
    // A width x height A8R8G8B8 texture, texels row by row; point sampled
    // when bound with Bind.
    IDirect3DTexture8* Texture(int width, int height, const uint32_t* texels);
    IDirect3DTexture8* Solid(uint32_t argb) { return Texture(1, 1, &argb); }
    void Bind(int stage, IDirect3DTexture8* texture);

    // Four corners of the whole target (x, y in pixels, z, rhw 1), diffuse,
    // then four texture sets of three coordinates: the same for every corner
    // unless the corner's own are given.
    struct QuadVertex
    {
        float x, y, z, rhw;
        uint32_t diffuse;
        float tex[4][3];
    };
    void DrawQuad(uint32_t diffuse, const float tex[4][3]);
    // The same with each corner's own coordinates: corner k (x right when
    // k & 1, y down when k & 2), set s.
    void DrawQuadCorners(uint32_t diffuse, const float tex[4][4][3]);
    // A strip of four vertices of `stride` bytes through the current vertex
    // shader, between BeginScene and EndScene.
    void DrawStrip(const void* vertices, UINT stride);
    void Clear(uint32_t argb);
    // Back-buffer pixel as 0xAARRGGBB.
    uint32_t Pixel(int x, int y);
    // The whole back buffer compared with the stored image `ref` (a PNG of
    // WIDTH x HEIGHT), each channel within tolerance. A missing or differing
    // image fails, leaving NAME.got.png in the test's folder.
    void ExpectImage(const std::string& ref, const char* name, int tolerance);
    void SetVertexConstant(DWORD reg, float x, float y, float z, float w);
    // c0..c3 the identity (clip position = v0), c4..c6 the identity rows.
    void IdentityTransforms();

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    static const int kMaxObjects = 32;
    IDirect3DTexture8* textures[kMaxObjects] = {};
    int textureCount = 0;
};

// Red, green and blue of a pixel each within tol of the given 0..255 values.
::testing::AssertionResult shadertest_NearRgb(uint32_t got, double r, double g, double b, double tol = 1.0);
