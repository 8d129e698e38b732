// The model shader texts and declarations: the handles the materials name,
// the declaration tokens of the shared buffers' layouts, and the limits of
// the first shader generation each text must keep.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/d3d8/d3d8shader.h"
#include "platform/d3dx8/d3dx8.h"
#include "render/models/gpmshaders.h"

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
    const DWORD segTangent[] = { 0x20000000, 0x40020000, 0x40020003, 0x40010007, 0x40010008, 0x40020009,
        0x4002000A, 0xFFFFFFFF };
    const DWORD skinnedShader[] = { 0x20000000, 0x40020000, 0x40020001, 0x40040002, 0x40020003, 0x40010007,
        0x40010008, 0xFFFFFFFF };
    const DWORD skinTangentShader[] = { 0x20000000, 0x40020000, 0x40020001, 0x40040002, 0x40020003, 0x40010007,
        0x40010008, 0x40020009, 0x4002000A, 0xFFFFFFFF };
    const DWORD skinnedFixed[] = { 0x20000000, 0x40020000, 0x40020001, 0x40050002, 0x40020003, 0x40010007,
        0x40010008, 0xFFFFFFFF };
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

} // namespace
