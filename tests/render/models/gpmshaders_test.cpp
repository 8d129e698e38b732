// The model shader texts and declarations: the handles the materials name,
// the declaration tokens of the shared buffers' layouts, and the limits of
// the first shader generation each text must keep.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8shader.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "gfx/ghw.h"
#include "render/models/gpmshaders.h"
#include "support/gfxtest.h"
#include "support/shadertest.h"

namespace {

// Instruction lines of a text (not the version line, not def, not blank).
int CountInstructions(const char* text, int* coissued)
{
    int count = 0;
    *coissued = 0;
    for (const char* p = text; *p;) {
        const char* end = strchr(p, '\n');
        std::string line(p, end ? (size_t)(end - p) : strlen(p));
        p = end ? end + 1 : p + line.size();
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.rfind("vs.", 0) == 0 || line.rfind("ps.", 0) == 0 || line.rfind("def ", 0) == 0) continue;
        if (line[0] == '+') (*coissued)++;
        count++;
    }
    return count;
}

TEST(GpmShaders, HandlesAreTheOnesTheMaterialsName)
{
    // Every handle name once, segmented ones on the SegTangent declaration,
    // skinned ones on both shader declarations, in that order.
    std::set<std::string> names;
    std::set<std::string> texts;
    for (int i = 0; i < GPM_VS_COUNT; i++) {
        const GpmShaderText* s = gpm_VertexShaderText(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_TRUE(names.insert(s->name).second) << s->name;
        texts.insert(s->text);
        EXPECT_EQ(strncmp(s->text, "vs.1.1\n", 7), 0) << s->name;
        if (i < GPM_VS_FIRST_SKINNED) {
            EXPECT_EQ(strncmp(s->name, "vsSeg", 5), 0) << s->name;
            EXPECT_EQ(s->declaration[0], GPM_DECL_SEG_TANGENT) << s->name;
            EXPECT_EQ(s->declaration[1], -1) << s->name;
        } else {
            EXPECT_EQ(strncmp(s->name, "vsSkin", 6), 0) << s->name;
            EXPECT_EQ(s->declaration[0], GPM_DECL_SKINNED_SHADER) << s->name;
            EXPECT_EQ(s->declaration[1], GPM_DECL_SKIN_TANGENT_SHADER) << s->name;
        }
    }
    EXPECT_EQ(GPM_VS_SEGMENTED_COUNT, 17);
    EXPECT_EQ(GPM_VS_SKINNED_COUNT, 16); // 16 assemblies of 15 texts
    EXPECT_EQ(texts.size(), 32u);
    EXPECT_STREQ(gpm_VertexShaderText(GPM_VS_SKIN_NORMAL_HALF_B)->name, "vsSkinNormalHalfB");
    EXPECT_EQ(gpm_VertexShaderText(GPM_VS_SKIN_NORMAL_HALF_B)->text,
        gpm_VertexShaderText(GPM_VS_SKIN_NORMAL_HALF)->text);
    EXPECT_STREQ(gpm_VertexShaderText(GPM_VS_SEG_SUN_PACKED_FOG2)->name, "vsSegSunPackedFog2");
    EXPECT_STREQ(gpm_VertexShaderText(GPM_VS_SEG_FRESNEL)->name, "vsSegFresnel");
    EXPECT_STREQ(gpm_VertexShaderText(GPM_VS_SKIN_TAN_POINT_HALF)->name, "vsSkinTanPointHalf");

    for (int i = 0; i < GPM_PS_COUNT; i++) {
        const GpmShaderText* s = gpm_PixelShaderText(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_TRUE(names.insert(s->name).second) << s->name;
        EXPECT_EQ(strncmp(s->name, "ps", 2), 0) << s->name;
        EXPECT_EQ(strncmp(s->text, "ps.1.1\n", 7), 0) << s->name;
        EXPECT_EQ(s->declaration[0], -1);
    }
    EXPECT_EQ(GPM_PS_COUNT, 13);
    EXPECT_STREQ(gpm_PixelShaderText(GPM_PS_POINT_DIFFUSE)->name, "psPointDiffuse");

    EXPECT_EQ(gpm_VertexShaderText(-1), nullptr);
    EXPECT_EQ(gpm_VertexShaderText(GPM_VS_COUNT), nullptr);
    EXPECT_EQ(gpm_PixelShaderText(GPM_PS_COUNT), nullptr);
}

TEST(GpmShaders, TextsKeepTheFirstGenerationLimits)
{
    // vs.1.1: 128 instructions; ps.1.1: 8 arithmetic slots (a co-issued
    // pair takes one) after at most 4 texture instructions.
    for (int i = 0; i < GPM_VS_COUNT; i++) {
        int co = 0;
        const GpmShaderText* s = gpm_VertexShaderText(i);
        EXPECT_LE(CountInstructions(s->text, &co), 128) << s->name;
        EXPECT_EQ(co, 0) << s->name;
    }
    for (int i = 0; i < GPM_PS_COUNT; i++) {
        int co = 0;
        const GpmShaderText* s = gpm_PixelShaderText(i);
        int all = CountInstructions(s->text, &co);
        int tex = 0;
        for (const char* p = s->text; (p = strstr(p, "\ntex")) != nullptr; p++)
            tex++;
        EXPECT_LE(tex, 4) << s->name;
        EXPECT_LE(all - tex - co, 8) << s->name;
    }
}

TEST(GpmShaders, DeclarationsAreTheBufferLayouts)
{
    // Stream 0 (type 1 at bit 29), then one element each (type 2 at bit 29,
    // data type at bit 16, register below), then the end token.
    const DWORD segTangent[]
        = { 0x20000000, 0x40020000, 0x40020003, 0x40010007, 0x40010008, 0x40020009, 0x4002000A, 0xFFFFFFFF };
    const DWORD skinnedShader[]
        = { 0x20000000, 0x40020000, 0x40020001, 0x40040002, 0x40020003, 0x40010007, 0x40010008, 0xFFFFFFFF };
    const DWORD skinTangentShader[] = { 0x20000000, 0x40020000, 0x40020001, 0x40040002, 0x40020003,
        0x40010007, 0x40010008, 0x40020009, 0x4002000A, 0xFFFFFFFF };
    const DWORD skinnedFixed[]
        = { 0x20000000, 0x40020000, 0x40020001, 0x40050002, 0x40020003, 0x40010007, 0x40010008, 0xFFFFFFFF };
    const DWORD skinTangentFixed[] = { 0x20000000, 0x40020000, 0x40020001, 0x40050002, 0x40020003, 0x40010007,
        0x40010008, 0x40020009, 0x4002000A, 0xFFFFFFFF };
    struct Case
    {
        int decl;
        const DWORD* tokens;
        size_t count;
        int stride;
    } cases[] = {
        { GPM_DECL_SEG_TANGENT, segTangent, std::size(segTangent), 64 },
        { GPM_DECL_SKINNED_SHADER, skinnedShader, std::size(skinnedShader), 56 },
        { GPM_DECL_SKIN_TANGENT_SHADER, skinTangentShader, std::size(skinTangentShader), 80 },
        { GPM_DECL_SKINNED_FIXED, skinnedFixed, std::size(skinnedFixed), 56 },
        { GPM_DECL_SKIN_TANGENT_FIXED, skinTangentFixed, std::size(skinTangentFixed), 80 },
    };
    for (const Case& c : cases) {
        const DWORD* got = gpm_Declaration(c.decl);
        ASSERT_NE(got, nullptr);
        for (size_t i = 0; i < c.count; i++)
            EXPECT_EQ(got[i], c.tokens[i]) << "declaration " << c.decl << " token " << i;
        EXPECT_EQ(gpm_DeclarationStride(c.decl), c.stride) << c.decl;
    }
    EXPECT_EQ(gpm_Declaration(GPM_DECL_COUNT), nullptr);
    EXPECT_EQ(gpm_DeclarationStride(-1), 0);
}

TEST(GpmShaders, PaletteFitsTheConstantFile)
{
    EXPECT_EQ(gpm_PaletteRegister(0), 32u);
    EXPECT_EQ(gpm_PaletteRegister(1), 36u);
    // The last entry's fourth register is the last of the 96.
    EXPECT_EQ(gpm_PaletteRegister(GPM_PALETTE_ENTRIES - 1) + 3, GPM_VC_COUNT - 1);
    // Index byte k reads as k / 255; c9.x must land it on 4k for every k.
    for (int k = 0; k < (int)GPM_PALETTE_ENTRIES; k++) {
        float offset = (float)k / 255.0f * GPM_INDEX_SCALE;
        EXPECT_EQ((int)offset, 4 * k) << k;
        EXPECT_EQ((int)(offset + 0.5f), 4 * k) << k;
    }
}

// Assembles a text, checks the stream the device will be given and
// translates it to GLSL. An empty string on success, else the reason.
std::string AssembleAndTranslate(const char* text)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text, (UINT)strlen(text), 0, nullptr, &code, &errors);
    std::string why;
    if (hr != D3D_OK || !code) {
        why = errors ? (const char*)errors->GetBufferPointer() : "no error text";
    } else {
        ShProgram prog;
        char err[256] = "";
        const DWORD* tokens = (const DWORD*)code->GetBufferPointer();
        std::string glsl;
        if (sh_Check(tokens, code->GetBufferSize() / 4, &prog, err, sizeof err) == 0)
            why = std::string("stream refused: ") + err;
        else if (sh_PlainGlsl(prog, &glsl, err, sizeof err) != 0)
            why = std::string("no GLSL: ") + err;
    }
    if (code) code->Release();
    if (errors) errors->Release();
    return why;
}

TEST(GpmShaders, EveryTextAssemblesAndTranslates)
{
    for (int i = 0; i < GPM_VS_COUNT; i++)
        EXPECT_EQ(AssembleAndTranslate(gpm_VertexShaderText(i)->text), "") << gpm_VertexShaderText(i)->name;
    for (int i = 0; i < GPM_PS_COUNT; i++)
        EXPECT_EQ(AssembleAndTranslate(gpm_PixelShaderText(i)->text), "") << gpm_PixelShaderText(i)->name;
}

// ---- on the OpenGL device (D3DBACKEND_GL through support/shadertest) ----
// Expected pixels are worked by hand from the block formulas.

// The longest vertex (SkinTangent); the other layouts are its prefixes
// (Skinned: the first 56 bytes) or laid out apart (SegTangent).
struct SkinVertex
{
    float pos[3];
    float weight[3];
    uint8_t index[4]; // memory order: bone k0 first
    float normal[3];
    float uv0[2], uv1[2];
    float tangent[3], binormal[3];
};
static_assert(sizeof(SkinVertex) == 80);

struct SegVertex
{
    float pos[3];
    float normal[3];
    float uv0[2], uv1[2];
    float tangent[3], binormal[3];
};
static_assert(sizeof(SegVertex) == 64);

class GpmShaderDraw : public ShaderDeviceTest
{
protected:
    void SetUp() override
    {
        ShaderDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // Colour straight from the vertex shader's diffuse.
        diffusePs = PixelShader("ps.1.1\nmov r0, v0\n");
        ASSERT_NE(diffusePs, 0u);
        IdentityTransforms();
        SetVertexConstant(GPM_VC_INDEX_SCALE, GPM_INDEX_SCALE, 1, 255, 0);
        SetVertexConstant(GPM_VC_NUMBERS, 0, 0.5f, 1, 0.25f);
        SetVertexConstant(GPM_VC_ALPHA, 0, 0, 0, 1);
        for (int k = 0; k < (int)GPM_PALETTE_ENTRIES; k++)
            Bone(k, 1.0f, 0.0f);
    }
    // Palette entry k: x moved by dx, z scaled by sz; its fourth register 0.
    void Bone(int k, float sz, float dx)
    {
        const DWORD r = gpm_PaletteRegister(k);
        SetVertexConstant(r, 1, 0, 0, dx);
        SetVertexConstant(r + 1, 0, 1, 0, 0);
        SetVertexConstant(r + 2, 0, 0, sz, 0);
        SetVertexConstant(r + 3, 0, 0, 0, 0);
    }
    // Four corners of clip space at depth z, facing +z, with the given
    // bones and weights.
    void SkinQuad(SkinVertex v[4], float z, const uint8_t index[4], float w0, float w1, float w2)
    {
        for (int k = 0; k < 4; k++) {
            v[k] = SkinVertex {};
            v[k].pos[0] = (k & 1) ? 1.0f : -1.0f;
            v[k].pos[1] = (k & 2) ? 1.0f : -1.0f;
            v[k].pos[2] = z;
            v[k].weight[0] = w0, v[k].weight[1] = w1, v[k].weight[2] = w2;
            memcpy(v[k].index, index, 4);
            v[k].normal[2] = 1.0f;
            v[k].tangent[0] = 1.0f;
            v[k].binormal[1] = 1.0f;
        }
    }
    void SegQuad(SegVertex v[4], float z)
    {
        for (int k = 0; k < 4; k++) {
            v[k] = SegVertex {};
            v[k].pos[0] = (k & 1) ? 1.0f : -1.0f;
            v[k].pos[1] = (k & 2) ? 1.0f : -1.0f;
            v[k].pos[2] = z;
            v[k].normal[2] = 1.0f;
            v[k].tangent[0] = 1.0f;
            v[k].binormal[1] = 1.0f;
        }
    }
    // The vertices packed at the declaration's stride.
    void DrawSkinned(const SkinVertex v[4], int decl)
    {
        const int stride = gpm_DeclarationStride(decl);
        std::vector<uint8_t> bytes((size_t)stride * 4);
        for (int k = 0; k < 4; k++)
            memcpy(&bytes[(size_t)k * stride], &v[k], (size_t)stride);
        DrawStrip(bytes.data(), (UINT)stride);
    }
    DWORD Use(int which, int declSlot = 0)
    {
        const GpmShaderText* s = gpm_VertexShaderText(which);
        DWORD h = VertexShader(gpm_Declaration(s->declaration[declSlot]), s->text);
        EXPECT_EQ(dev->SetVertexShader(h), D3D_OK) << s->name;
        return h;
    }
    DWORD diffusePs = 0;
};

TEST_F(GpmShaderDraw, EveryShaderIsCreatedAndDraws)
{
    // Creation translates and compiles each stage on Mesa; the draw links it
    // with the other stage.
    for (int i = 0; i < GPM_VS_COUNT; i++) {
        const GpmShaderText* s = gpm_VertexShaderText(i);
        for (int slot = 0; slot < 2 && s->declaration[slot] >= 0; slot++) {
            DWORD h = Use(i, slot);
            ASSERT_NE(h, 0u) << s->name << " declaration " << s->declaration[slot];
            ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
            if (s->declaration[slot] == GPM_DECL_SEG_TANGENT) {
                SegVertex v[4];
                SegQuad(v, 0.5f);
                DrawStrip(v, sizeof(SegVertex));
            } else {
                SkinVertex v[4];
                const uint8_t bones[4] = { 0, 1, 2, 3 };
                SkinQuad(v, 0.5f, bones, 1, 0, 0);
                DrawSkinned(v, s->declaration[slot]);
            }
            EXPECT_EQ(d3dtest_GLError(dev), 0u) << s->name;
            EXPECT_EQ(dev->DeleteVertexShader(h), D3D_OK);
        }
    }
    for (int i = 0; i < GPM_PS_COUNT; i++) {
        const GpmShaderText* s = gpm_PixelShaderText(i);
        DWORD h = PixelShader(s->text);
        ASSERT_NE(h, 0u) << s->name;
        ASSERT_EQ(dev->SetPixelShader(h), D3D_OK);
        DrawQuad(0xFF808080, nullptr);
        EXPECT_EQ(d3dtest_GLError(dev), 0u) << s->name;
        EXPECT_EQ(dev->DeletePixelShader(h), D3D_OK);
    }
    // The declarations alone feed the fixed-function pipeline.
    for (int d = 0; d < GPM_DECL_COUNT; d++) {
        DWORD h = 0;
        EXPECT_EQ(dev->CreateVertexShader(gpm_Declaration(d), nullptr, &h, 0), D3D_OK) << d;
        EXPECT_NE(h, 0u);
    }
}

TEST_F(GpmShaderDraw, ADiffuseNoBlockWritesReadsZero)
{
    // The environment-bump pass writes no colour; a pixel shader that reads
    // it anyway sees 0, not what an earlier draw left.
    SetVertexConstant(GPM_VC_KEY_COLOUR, 1, 1, 1, 1);
    ASSERT_NE(Use(GPM_VS_SEG_SUN_HALF), 0u); // diffuse = c15
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    SegVertex v[4];
    SegQuad(v, 0.5f);
    Clear(0xFF808080);
    DrawStrip(v, sizeof(SegVertex));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 20), 255, 255, 255));
    ASSERT_NE(Use(GPM_VS_SEG_ENV_BUMP), 0u);
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    Clear(0xFF808080);
    DrawStrip(v, sizeof(SegVertex));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 20), 0, 0, 0));
}

TEST_F(GpmShaderDraw, IndexByteKReadsPaletteEntryK)
{
    // Entry j scales z by (j + 1) / 16; the normal (0, 0, 1) turned by bone
    // k0 against the light vector (0, 0, 1) gives a white key light that
    // bright, with no ambient. The other index bytes name other entries.
    for (int j = 0; j < (int)GPM_PALETTE_ENTRIES; j++)
        Bone(j, (float)(j + 1) / 16.0f, 0.0f);
    SetVertexConstant(GPM_VC_KEY_COLOUR, 1, 1, 1, 1);
    SetVertexConstant(GPM_VC_KEY_DIRECTION, 0, 0, -1, 0.8f);
    ASSERT_NE(Use(GPM_VS_SKIN_SUN), 0u);
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    for (int k = 0; k < (int)GPM_PALETTE_ENTRIES; k++) {
        const uint8_t bones[4]
            = { (uint8_t)k, (uint8_t)((k + 5) % 16), (uint8_t)((k + 9) % 16), (uint8_t)((k + 13) % 16) };
        SkinVertex v[4];
        SkinQuad(v, 0.5f, bones, 1, 0, 0);
        Clear(0xFF000000);
        DrawSkinned(v, GPM_DECL_SKINNED_SHADER);
        const double want = (k + 1) / 16.0 * 255.0;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 20), want, want, want)) << "index " << k;
    }
}

TEST_F(GpmShaderDraw, WeightsSummingToOneLeaveTheFourthBoneOut)
{
    // Bone 3 moves x by 100: any share of it sends the quad off the target.
    Bone(3, 1.0f, 100.0f);
    ASSERT_NE(Use(GPM_VS_SKIN_GREY, 1), 0u);
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    const uint8_t bones[4] = { 0, 1, 2, 3 };
    struct Case
    {
        float w0, w1, w2;
        bool drawn;
    } cases[] = {
        { 0.5f, 0.3f, 0.2f, true },
        { 1.0f, 0.0f, 0.0f, true },
        { 0.2f, 0.2f, 0.6f, true },
        { 0.5f, 0.3f, 0.1f, false }, // fourth weight 0.1: 10 to the right
        { 0.0f, 0.0f, 0.0f, false },
    };
    for (const Case& c : cases) {
        SkinVertex v[4];
        SkinQuad(v, 0.5f, bones, c.w0, c.w1, c.w2);
        Clear(0xFF000000);
        DrawSkinned(v, GPM_DECL_SKIN_TANGENT_SHADER);
        const double grey = c.drawn ? 127.5 : 0.0; // DiffHalf
        EXPECT_TRUE(shadertest_NearRgb(Pixel(0, 24), grey, grey, grey)) << c.w0 << " " << c.w1 << " " << c.w2;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(63, 24), grey, grey, grey))
            << c.w0 << " " << c.w1 << " " << c.w2;
    }
}

TEST_F(GpmShaderDraw, PointLightAttenuation)
{
    // The attenuation is worked per vertex and interpolated, so the light
    // sits 3 above the middle of the quad: every corner is sqrt(1 + 1 + 9) =
    // 3.316625 from it, and so is every pixel's value. Segmented: the world
    // is moved 4 along x.
    SetVertexConstant(GPM_VC_WORLD, 1, 0, 0, 4);
    SetVertexConstant(GPM_VC_POINT_LIGHT, 4, 0, 3.5f, 1);
    SetVertexConstant(GPM_VC_POINT_LIGHT + 1, 1, 1, 1, 1);
    ASSERT_NE(Use(GPM_VS_SEG_POINT_RANGE), 0u); // diffuse = attenuation
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    struct Case
    {
        float a0, a1, a2;
        double want;
    } cases[] = {
        { 1, 0, 0, 255.0 }, { 0, 1, 0, 76.89 }, // 1 / d
        { 0, 0, 1, 23.18 }, // 1 / d^2
        { 0.5f, 0.25f, 0, 191.85 }, // 1 / (0.5 + d / 4)
    };
    for (const Case& c : cases) {
        SetVertexConstant(GPM_VC_POINT_LIGHT + 2, c.a0, c.a1, c.a2, 0);
        SegVertex v[4];
        SegQuad(v, 0.5f);
        Clear(0xFF000000);
        DrawStrip(v, sizeof(SegVertex));
        EXPECT_TRUE(shadertest_NearRgb(Pixel(32, 24), c.want, c.want, c.want)) << c.a0 << c.a1 << c.a2;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(1, 1), c.want, c.want, c.want)) << c.a0 << c.a1 << c.a2;
    }
    // Attenuation (1, 0, 0) at other distances: the light moved far away.
    SetVertexConstant(GPM_VC_POINT_LIGHT + 2, 1, 0, 0, 0);
    for (float far : { 0.0f, 10.0f, 1000.0f }) {
        SetVertexConstant(GPM_VC_POINT_LIGHT, -far, far, 0, 1);
        SegVertex v[4];
        SegQuad(v, 0.5f);
        Clear(0xFF000000);
        DrawStrip(v, sizeof(SegVertex));
        EXPECT_TRUE(shadertest_NearRgb(Pixel(60, 40), 255, 255, 255)) << far;
    }

    // Skinned: the light is the fourth register of bone k2 (bone space).
    SetVertexConstant(gpm_PaletteRegister(2) + 3, 0, 0, 3.5f, 1);
    ASSERT_NE(Use(GPM_VS_SKIN_TAN_POINT_HALF, 1), 0u); // diffuse = c22 x attenuation
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    const uint8_t bones[4] = { 0, 1, 2, 3 };
    for (int linear = 0; linear < 2; linear++) {
        SetVertexConstant(GPM_VC_POINT_LIGHT + 2, linear ? 0.0f : 1.0f, linear ? 1.0f : 0.0f, 0, 0);
        SkinVertex v[4];
        SkinQuad(v, 0.5f, bones, 1, 0, 0);
        Clear(0xFF000000);
        DrawSkinned(v, GPM_DECL_SKIN_TANGENT_SHADER);
        const double want = linear ? 76.89 : 255.0;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(32, 24), want, want, want)) << linear;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(5, 40), want, want, want)) << linear;
    }
}

TEST_F(GpmShaderDraw, FogClosesLinearlyAndFog2ATenthSooner)
{
    // Fog from 0.2 to 0.8 in the depth c2 gives (clip z here); a white pixel
    // shader over black fog shows the factor.
    SetVertexConstant(GPM_VC_FOG, 0.2f, 1.0f / 0.6f, 1.0f, 1.1f / 0.6f);
    DWORD white = PixelShader("ps.1.1\ndef c0, 1.0, 1.0, 1.0, 1.0\nmov r0, c0\n");
    ASSERT_NE(white, 0u);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    struct Case
    {
        int shader;
        float z;
        double factor;
    } cases[] = {
        { GPM_VS_SEG_GREY, 0.2f, 1.0 }, // Fog: 1 at the start
        { GPM_VS_SEG_GREY, 0.5f, 0.5 }, { GPM_VS_SEG_GREY, 0.8f, 0.0 }, // 0 at the end
        { GPM_VS_SEG_UP_PACKED, 0.2f, 1.0 }, // Fog2: 1 at the start
        { GPM_VS_SEG_UP_PACKED, 0.4f, 1.0 - 0.2 * 1.1 / 0.6 },
        { GPM_VS_SEG_UP_PACKED, 0.2f + 0.6f / 1.1f, 0.0 }, // 0 a tenth sooner
    };
    for (const Case& c : cases) {
        ASSERT_NE(Use(c.shader), 0u);
        ASSERT_EQ(dev->SetPixelShader(white), D3D_OK);
        SegVertex v[4];
        SegQuad(v, c.z);
        Clear(0xFF808080);
        DrawStrip(v, sizeof(SegVertex));
        const double want = 255.0 * c.factor;
        EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 30), want, want, want)) << c.shader << " at " << c.z;
    }
    // The skinned Fog reads the skinned position: bone 0 halves z, so 0.8
    // lands on 0.4, half way less a sixth: factor 1 - 0.2 / 0.6.
    Bone(0, 0.5f, 0.0f);
    ASSERT_NE(Use(GPM_VS_SKIN_GREY), 0u);
    ASSERT_EQ(dev->SetPixelShader(white), D3D_OK);
    SkinVertex v[4];
    const uint8_t bones[4] = { 0, 0, 0, 0 };
    SkinQuad(v, 0.8f, bones, 1, 0, 0);
    Clear(0xFF808080);
    DrawSkinned(v, GPM_DECL_SKINNED_SHADER);
    const double want = 255.0 * (1.0 - 0.2 / 0.6);
    EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 30), want, want, want));
}

TEST_F(GpmShaderDraw, PixelShadersLightAsTheirFormulasSay)
{
    // Texels expand as 2 x / 255 - 1: 0x80 is 1/255, 0xFF is 1. The vertex
    // colour is 0x80 (0.50196), the ambient c5 0.2.
    const float ambient[4] = { 0.2f, 0.2f, 0.2f, 1 };
    ASSERT_EQ(dev->SetPixelShaderConstant(GPM_PC_AMBIENT, ambient, 1), D3D_OK);
    const float tex[4][3] = { { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 } };
    struct Case
    {
        int shader;
        uint32_t texel[4];
        double r, g, b;
    } cases[] = {
        // n = (1/255, 1/255, 1), l from (0x80, 0xCC, 0xE6) = (1/255, 0.6,
        // 0.80392): n.l = 0.80629; 2 ((0.80629 x 0.50196 + 0.2) x 0.25098)
        // = 0.30355.
        { GPM_PS_POINT_DIFFUSE, { 0xFF8080FF, 0xFF80CCE6, 0, 0xFF404040 }, 77.40, 77.40, 77.40 },
        // d = 1 (n against itself); h from (0xB7, 0x80, 0xF2) gives n.h =
        // 0.89976, s = 0.89976^8 = 0.42956; base 0x40 with gloss 0x80:
        // 2 (0.25098 x 0.2 + (0.25098 + 0.42956 x 0.50196) x 0.50196) = 0.56882.
        { GPM_PS_PER_PIXEL_SPEC, { 0xFF8080FF, 0xFF8080FF, 0xFFB780F2, 0x80404040 }, 145.05, 145.05, 145.05 },
        // (t2 + 0) x t3 + t2 alpha squared, whatever the lookup coordinates
        // of a one-texel map: t2 (0x80, 0x40, 0x20, alpha 0x80), t3 (0xFF,
        // 0x80, 0x40).
        { GPM_PS_BUMP_LOOKUP_2D, { 0xFF8080FF, 0, 0x80804020, 0xFFFF8040 }, 192.25, 96.38, 72.28 },
    };
    for (const Case& c : cases) {
        DWORD ps = PixelShader(gpm_PixelShaderText(c.shader)->text);
        ASSERT_NE(ps, 0u);
        ASSERT_EQ(dev->SetPixelShader(ps), D3D_OK);
        for (int s = 0; s < 4; s++)
            Bind(s, Solid(c.texel[s]));
        Clear(0xFF000000);
        DrawQuad(0xFF808080, tex);
        EXPECT_TRUE(shadertest_NearRgb(Pixel(30, 20), c.r, c.g, c.b)) << gpm_PixelShaderText(c.shader)->name;
    }
}

TEST_F(GpmShaderDraw, ClearedLightRegistersAddNothing)
{
    // The shadow receivers' sun pass zeroes light 0 (c21..c23): the
    // projected pass then adds no light to its 1, where 1 / 0 times a zero
    // colour would give NaN.
    for (DWORD r = GPM_VC_POINT_LIGHT; r < GPM_VC_POINT_LIGHT + 3; r++)
        SetVertexConstant(r, 0, 0, 0, 0);
    ASSERT_NE(Use(GPM_VS_SEG_PROJECTED), 0u);
    ASSERT_EQ(dev->SetPixelShader(diffusePs), D3D_OK);
    SegVertex v[4];
    SegQuad(v, 0.5f);
    v[0].normal[2] = v[1].normal[2] = -1.0f; // facing away from the light too
    Clear(0xFF000000);
    DrawStrip(v, sizeof(SegVertex));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(2, 45), 255, 255, 255));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(32, 24), 255, 255, 255));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(60, 2), 255, 255, 255));
    // A darkening light (negative colour, as the receivers' light pass sets
    // it) at attenuation 1 takes the light off: n . l = 1 on the light's side.
    SetVertexConstant(GPM_VC_POINT_LIGHT, 0, 0, -10, 1);
    SetVertexConstant(GPM_VC_POINT_LIGHT + 1, -0.5f, -0.5f, -0.5f, 0);
    SetVertexConstant(GPM_VC_POINT_LIGHT + 2, 1, 0, 0, 0);
    SegQuad(v, 0.5f);
    for (int k = 0; k < 4; k++)
        v[k].normal[2] = -1.0f;
    Clear(0xFF000000);
    DrawStrip(v, sizeof(SegVertex));
    // Light to vertex (x, y, 10.5) against -n = (0, 0, 1): 10.5 / |..|, at
    // the corners 10.5 / sqrt(112.25) = 0.99105; 1 - 0.5 x 0.99105 = 0.50447.
    EXPECT_TRUE(shadertest_NearRgb(Pixel(1, 1), 128.6, 128.6, 128.6, 1.5));
}


// ---- created at mission start on the recording device ----------------------------------

class GpmShaderCreate : public GfxDeviceTest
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
        gpm_Exit();
        GfxDeviceTest::TearDown();
    }
    std::vector<const D3DRecCall*> Calls(size_t first, D3DRecOp op)
    {
        std::vector<const D3DRecCall*> out;
        for (size_t i = first; i < d3dtest_CallCount(dev); i++)
            if (d3dtest_Call(dev, i)->op == op) out.push_back(d3dtest_Call(dev, i));
        return out;
    }
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(GpmShaderCreate, ResetCreatesEveryShaderInHardwareOnACapableDevice)
{
    const size_t before = d3dtest_CallCount(dev);
    gpm_Reset(0);
    EXPECT_EQ(gpm_VertexShadersSoftware(), 0);
    // 17 segmented, 16 skinned twice, three declarations alone.
    std::vector<const D3DRecCall*> vs = Calls(before, D3DOP_CreateVertexShader);
    ASSERT_EQ(vs.size(), 17u + 32u + 3u);
    // All in hardware but the last two, the skinned fixed-function
    // declarations: the profile has no indexed blending.
    ASSERT_EQ(gpm_ShaderCaps()->indexedBlending, 0);
    for (size_t i = 0; i < vs.size(); i++) {
        EXPECT_EQ(vs[i]->result, D3D_OK);
        EXPECT_EQ(vs[i]->a[3], i < 50 ? 0u : (uint32_t)D3DUSAGE_SOFTWAREPROCESSING) << "usage of call " << i;
    }
    for (int i = 0; i < GPM_VS_COUNT; i++) {
        SCOPED_TRACE(gpm_VertexShaderText(i)->name);
        EXPECT_NE(gpm_VertexShaderHandle(i, 0), 0u);
        EXPECT_EQ(gpm_VertexShaderHandle(i, 1) != 0, i >= GPM_VS_FIRST_SKINNED);
    }
    // The same text makes both vsSkinNormalHalf pairs, as different handles.
    EXPECT_NE(gpm_VertexShaderHandle(GPM_VS_SKIN_NORMAL_HALF, 0), gpm_VertexShaderHandle(GPM_VS_SKIN_NORMAL_HALF_B, 0));
    EXPECT_NE(gpm_DeclarationHandle(GPM_DECL_SEG_TANGENT), 0u);
    EXPECT_NE(gpm_DeclarationHandle(GPM_DECL_SKINNED_FIXED), 0u);
    EXPECT_NE(gpm_DeclarationHandle(GPM_DECL_SKIN_TANGENT_FIXED), 0u);
    EXPECT_EQ(gpm_DeclarationHandle(GPM_DECL_SKINNED_SHADER), 0u);
    EXPECT_EQ(Calls(before, D3DOP_CreatePixelShader).size(), 13u);
    for (int i = 0; i < GPM_PS_COUNT; i++)
        EXPECT_NE(gpm_PixelShaderHandle(i), 0u) << gpm_PixelShaderText(i)->name;
    EXPECT_EQ(gpm_ShaderCaps()->pixelShaders, 1);
}

TEST_F(GpmShaderCreate, WithoutShaderSettingsNoPixelShaderAndVertexShadersInSoftware)
{
    const size_t before = d3dtest_CallCount(dev);
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS | GPM_RESET_NO_INDEXED_BLENDING);
    EXPECT_EQ(gpm_VertexShadersSoftware(), 1);
    EXPECT_EQ(Calls(before, D3DOP_CreatePixelShader).size(), 0u);
    for (int i = 0; i < GPM_PS_COUNT; i++)
        EXPECT_EQ(gpm_PixelShaderHandle(i), 0u);
    std::vector<const D3DRecCall*> vs = Calls(before, D3DOP_CreateVertexShader);
    ASSERT_EQ(vs.size(), 52u);
    // Shaders in software; the SegTangent declaration in hardware (T&L is
    // there); the skinned fixed-function ones in software (no blending).
    int software = 0;
    for (const D3DRecCall* c : vs)
        software += c->a[3] == (uint32_t)D3DUSAGE_SOFTWAREPROCESSING;
    EXPECT_EQ(software, 51);
    EXPECT_NE(gpm_VertexShaderHandle(GPM_VS_SKIN_SUN3, 1), 0u);
    // Software processing is on while they are made and off afterwards.
    std::vector<const D3DRecCall*> rs = Calls(before, D3DOP_SetRenderState);
    std::vector<uint32_t> svp;
    for (const D3DRecCall* c : rs)
        if (c->a[0] == (uint32_t)D3DRS_SOFTWAREVERTEXPROCESSING) svp.push_back(c->a[1]);
    EXPECT_EQ(svp, (std::vector<uint32_t> { 1, 0 }));
}

TEST_F(GpmShaderCreate, DeletingTwiceDeletesNothingTheSecondTime)
{
    gpm_Reset(0);
    size_t before = d3dtest_CallCount(dev);
    gpm_OnDeviceLost();
    EXPECT_EQ(Calls(before, D3DOP_DeleteVertexShader).size(), 52u);
    EXPECT_EQ(Calls(before, D3DOP_DeletePixelShader).size(), 13u);
    before = d3dtest_CallCount(dev);
    gpm_Exit();
    EXPECT_EQ(Calls(before, D3DOP_DeleteVertexShader).size(), 0u);
    EXPECT_EQ(Calls(before, D3DOP_DeletePixelShader).size(), 0u);
    EXPECT_EQ(gpm_VertexShaderHandle(GPM_VS_SEG_GREY, 0), 0u);
}


TEST(GpmShaderCreateGl, TheOpenGlDeviceTakesEveryShaderAndDeclaration)
{
    // The game's own device: every handle is made, the fixed-function
    // declarations included (their packed index bytes read as UBYTE4).
    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    ASSERT_EQ(ghw_OpenD3D(), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 64, 64, 1, 1, 3, 0), 0);
    for (uint32_t flags : { 0u, (uint32_t)(GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS) }) {
        SCOPED_TRACE(flags);
        gpm_Reset(flags);
        for (int i = 0; i < GPM_VS_COUNT; i++) {
            EXPECT_NE(gpm_VertexShaderHandle(i, 0), 0u) << gpm_VertexShaderText(i)->name;
            if (i >= GPM_VS_FIRST_SKINNED) {
                EXPECT_NE(gpm_VertexShaderHandle(i, 1), 0u) << gpm_VertexShaderText(i)->name;
            }
        }
        for (int d : { GPM_DECL_SEG_TANGENT, GPM_DECL_SKINNED_FIXED, GPM_DECL_SKIN_TANGENT_FIXED })
            EXPECT_NE(gpm_DeclarationHandle(d), 0u) << d;
        for (int i = 0; i < GPM_PS_COUNT; i++)
            EXPECT_EQ(gpm_PixelShaderHandle(i) != 0, flags == 0) << gpm_PixelShaderText(i)->name;
        gpm_Exit();
    }
    gfxtest_End();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
}

} // namespace
