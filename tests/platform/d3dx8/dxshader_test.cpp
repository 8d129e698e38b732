// The shader assembler: text to token words written out by hand from the
// token layout, every modifier and register form the game's shaders use, and
// the failures with the line they name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8shader.h"
#include "platform/d3dx8/d3dx8.h"
#include "support/files_env.h"

namespace {

// Holds plain copies of what one assembler call returned. A buffer the call left null shows up
// here as an empty vector or an empty string.
struct Result
{
    HRESULT hr;
    std::vector<DWORD> tokens;
    std::string errors;
};

// Runs the assembler on the text, copies both returned buffers and releases them, so the tests
// never hold a COM reference. The length is passed explicitly, and an empty string goes in as size
// 0.
Result Assemble(const std::string& text)
{
    Result r;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // A non-null junk value, so the check after the call passes only if the assembler itself wrote
    // null here. It must not be dereferenced or released.
    ID3DXBuffer* constants = (ID3DXBuffer*)1;
    r.hr = D3DXAssembleShader(text.data(), (UINT)text.size(), 0, &constants, &code, &errors);
    EXPECT_EQ(constants, nullptr);
    if (code) {
        // The buffer size is in bytes and a token is four bytes, hence the division here and the
        // multiplication in the copy.
        r.tokens.resize(code->GetBufferSize() / 4);
        memcpy(r.tokens.data(), code->GetBufferPointer(), r.tokens.size() * 4);
        code->Release();
    }
    if (errors) {
        // Read up to the first NUL, so the error buffer has to be terminated.
        r.errors = (const char*)errors->GetBufferPointer();
        errors->Release();
    }
    return r;
}

TEST(DxShader, VertexShaderTokensByHand)
{
    Result r = Assemble(
        "vs.1.1\n"
        "; comment line\n"
        "mov oD0, c0        // colour\n"
        "mov a0.x, v2.x\n"
        "dp4 oPos.x, v0, c[a0.x + 32]\n"
        "mad r1, -r1.yzw, c[7 + a0.x], v3\n"
        "mov oFog.x, r1.w\n"
        "mov oT3.xy, v7\n"
        "rsq r2.w, r2.w\n");
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    // The version token comes first and 0x0000FFFF ends the stream; the comment line adds nothing.
    // In c[a0.x + 32] the low bits hold 32 (0x20) and 0x2000 marks relative addressing, in either
    // operand order. The short swizzle .yzw repeats its last letter: y, z, w, w is 1, 2, 3, 3,
    // which packs from the low bits up to 0xF9.
    std::vector<DWORD> want = {
        0xFFFE0101,
        0x00000001, 0xD00F0000, 0xA0E40000,  // mov oD0, c0
        0x00000001, 0xB0010000, 0x90000002,  // mov a0.x, v2.x
        0x00000009, 0xC0010000, 0x90E40000, 0xA0E42020,  // dp4 oPos.x, v0, c[a0.x + 32]
        0x00000004, 0x800F0001, 0x81F90001, 0xA0E42007, 0x90E40003,  // mad
        0x00000001, 0xC0010001, 0x80FF0001,  // mov oFog.x, r1.w
        0x00000001, 0xE0030003, 0x90E40007,  // mov oT3.xy, v7
        0x00000007, 0x80080002, 0x80FF0002,  // rsq r2.w, r2.w
        0x0000FFFF,
    };
    EXPECT_EQ(r.tokens, want);
}

TEST(DxShader, PixelShaderTokensByHand)
{
    // The CR LF line ends, tabs and indentation the game's texts have.
    Result r = Assemble(
        "\r\n ps.1.1\r\n"
        "  def c0, 1, 0.5, 0.25, 1\r\n"
        "  tex\t\tt0\r\n"
        "  texm3x2pad\tt1, t0_bx2\r\n"
        "  texm3x2tex\tt2, t0_bx2\r\n"
        "  dp3_sat\tr0.rgb, t0_bx2, v0_bx2\r\n"
        "  +mov\tr0.a, 1-t0.a\r\n"
        "  mul_x4 r1, -r0_bias, v1\r\n"
        "  mad_x2_sat r0, -t2_bx2, c0, r1\r\n"
        "  lrp_d2 r0.rgb, c0, r0, r1\r\n"
        "  cnd r0, r0.a, t1, t2\r\n");
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    // Destination modifiers sit above the write mask: 0x00100000 is _sat, and the nibble above it
    // is a signed shift, so 2 is _x4, 1 is _x2 and F (-1) is _d2. Source modifiers add to the
    // register type's top byte, as in B0 to B4 for _bx2 and B5 for its negation. The + sets
    // 0x40000000 in the opcode token, and def stores raw float bits.
    std::vector<DWORD> want = {
        0xFFFF0101,
        0x00000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x3E800000, 0x3F800000,  // def
        0x00000042, 0xB00F0000,  // tex t0
        0x00000047, 0xB00F0001, 0xB4E40000,  // texm3x2pad
        0x00000048, 0xB00F0002, 0xB4E40000,  // texm3x2tex
        0x00000008, 0x80170000, 0xB4E40000, 0x94E40000,  // dp3_sat r0.rgb
        0x40000001, 0x80080000, 0xB6FF0000,  // +mov r0.a, 1-t0.a
        0x00000005, 0x820F0001, 0x83E40000, 0x90E40001,  // mul_x4 r1, -r0_bias, v1
        0x00000004, 0x811F0000, 0xB5E40002, 0xA0E40000, 0x80E40001,  // mad_x2_sat
        0x00000012, 0x8F070000, 0xA0E40000, 0x80E40000, 0x80E40001,  // lrp_d2
        0x00000050, 0x800F0000, 0x80FF0000, 0xB0E40001, 0xB0E40002,  // cnd
        0x0000FFFF,
    };
    EXPECT_EQ(r.tokens, want);
}

TEST(DxShader, TexM3x3AndSpellings)
{
    // Upper case, the underscore version and texm3x3 are all read.
    Result r = Assemble("PS_1_1\nTEX t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3vspec t3, t0_bx2\n"
                        "mov r0, t3\n");
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    // One version token, two for tex, three for each of the four other instructions and one end
    // token make 16. The assertion also keeps the indexing below in range.
    ASSERT_EQ(r.tokens.size(), 16u);
    EXPECT_EQ(r.tokens[0], 0xFFFF0101u);
    EXPECT_EQ(r.tokens[3], 0x00000049u);
    EXPECT_EQ(r.tokens[9], 0x0000004Du);
    EXPECT_EQ(r.tokens[10], 0xB00F0003u);
}

TEST(DxShader, FailuresNameTheLine)
{
    // The two strings are looked for separately as substrings of the error text, so a case fixes
    // the line number and the kind of failure but not the full wording.
    struct Case
    {
        const char* text;
        const char* line;
        const char* words;
    } cases[] = {
        {"vs.1.1\nmov oD0, c0\nfoo r0, r1\n", "line 3", "unknown instruction"},
        {"vs.1.1\nmov r0, c96\n", "line 2", "out of range"},
        {"vs.1.1\nmov r12, c0\n", "line 2", "out of range"},
        {"ps.1.1\nmov r0, c8\n", "line 2", "out of range"},
        {"ps.1.1\n\nmov r2, t0\n", "line 3", "out of range"},
        {"ps.1.1\ntex t4\n", "line 2", "out of range"},
        {"ps.1.1\nmov r0, c[a0.x + 1]\n", "line 2", "relative"},
        {"ps.1.1\nrsq r0, r1\n", "line 2", "unknown instruction"},
        {"vs.1.1\ntex t0\n", "line 2", "unknown instruction"},
        {"mov r0, c0\n", "line 1", "version"},
        {"", "line 0", "no version"},
        {"vs.1.1\nmov r0, c0, c1\n", "line 2", "parameters"},
        {"vs.1.1\nmov r0.zx, c0\n", "line 2", "write mask"},
        {"vs.1.1\nmov v0, c0\n", "line 2", "read-only"},
        {"ps.1.1\nmov r0, t0\nmov c0, r0\n", "line 3", "constant"},
        {"ps.1.1\n+mov r0, t0\n", "line 2", "co-issue"},
        {"vs.1.1\nmov_sat r0, c0\n", "line 2", "pixel shaders"},
        {"ps.1.1\nmul_x3 r0, t0, t0\n", "line 2", "modifier"},
        {"ps.1.1\ndef c0, 1, 2, x, 4\n", "line 2", "def"},
        {"vs.2.0\nmov r0, c0\n", "line 1", "version"},
    };
    for (const Case& c : cases) {
        Result r = Assemble(c.text);
        EXPECT_EQ(r.hr, D3DERR_INVALIDCALL) << c.text;
        // A failed assembly must not hand back a partial token stream.
        EXPECT_TRUE(r.tokens.empty()) << c.text;
        EXPECT_NE(r.errors.find(c.line), std::string::npos) << c.text << " -> " << r.errors;
        EXPECT_NE(r.errors.find(c.words), std::string::npos) << c.text << " -> " << r.errors;
    }
    // Called directly because the helper always passes a text pointer and output pointers. With
    // null outputs the failure has to come back without writing through them.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// Disassembly reads back as the same tokens, for every form above.
TEST(DxShader, DisassemblyAssemblesToTheSameTokens)
{
    // Adds forms the tests above lack: m4x4, expp, lit and a negative exponent. Since -1e-3 has no
    // exact binary form, the disassembler must print enough digits to give back the same float
    // bits.
    const char* texts[] = {
        "vs.1.1\nmov oD0, c0\nmov a0.x, v2.x\ndp4 oPos.x, v0, c[a0.x + 32]\nmad r1, -r1.yzw, c[7 + a0.x], v3\n"
        "mov oFog.x, r1.w\nmov oT3.xy, v7\nrsq r2.w, r2.w\nm4x4 oPos, v0, c0\nexpp r3, r1.x\nlit r4, r3\n",
        "ps.1.1\ndef c0, 1, 0.5, 0.25, -1e-3\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\n"
        "dp3_sat r0.rgb, t0_bx2, v0_bx2\n+mov r0.a, 1-t0.a\nmul_x4 r1, -r0_bias, v1\nmad_x2_sat r0, -t2_bx2, c0, r1\n"
        "lrp_d2 r0.rgb, c0, r0, r1\ncnd r0, r0.a, t1, t2\n",
    };
    for (const char* text : texts) {
        Result a = Assemble(text);
        ASSERT_EQ(a.hr, D3D_OK) << a.errors;
        ShProgram prog;
        // The check must consume the whole stream, end token included, before the program it fills
        // is disassembled.
        ASSERT_EQ(sh_Check(a.tokens.data(), a.tokens.size(), &prog, nullptr, 0), a.tokens.size());
        std::string dis;
        sh_Disassemble(prog, &dis);
        Result b = Assemble(dis);
        ASSERT_EQ(b.hr, D3D_OK) << dis << b.errors;
        // Tokens are compared, not text, because different spellings can stand for the same
        // tokens.
        EXPECT_EQ(b.tokens, a.tokens) << dis;
    }
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so the searches on it fail as
    // ordinary expectations.
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// shadertool prints the tokens and the disassembly, or the GLSL, of a text or
// of a token stream; text that does not assemble ends it with the line.
TEST(DxShader, ShaderToolShowsTokensDisassemblyAndGlsl)
{
    {
        // Each stream is a temporary, destroyed at the end of its statement, so the file is
        // flushed and closed before the tool runs.
        std::ofstream("water.psh") << "ps.1.1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\n"
                                      "mul_x4 r0.rgb, t2, v0\n+mov r0.a, t2.a\n";
        std::ofstream("bad.vsh") << "vs.1.1\nmov oD0, c0\nmov r0, c96\n";
        const uint32_t words[] = {0xFFFE0101, 0x00000001, 0xD00F0000, 0xA0E40000, 0x0000FFFF};
        std::ofstream("colour.bin", std::ios::binary).write((const char*)words, sizeof(words));
    }
    ASSERT_EQ(filestest_RunTool("shadertool asm water.psh > water.txt"), 0);
    std::string out = ReadAll("water.txt");
    // 1 + 2 + 3 + 3 + 4 + 3 + 1 tokens make 17, printed eight to a row.
    EXPECT_NE(out.find("17 tokens:\nFFFF0101 00000042 B00F0000 00000047 B00F0001 B4E40000 00000048 B00F0002\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("+mov r0.a, t2.a\n"), std::string::npos) << out;
    ASSERT_EQ(filestest_RunTool("shadertool glsl water.psh > water.glsl"), 0);
    out = ReadAll("water.glsl");
    EXPECT_EQ(out.compare(0, 17, "#version 330 core"), 0) << out;
    // Stage 2 is the one texm3x2tex t2 samples.
    EXPECT_NE(out.find("uniform sampler2D uS2;"), std::string::npos) << out;
    ASSERT_EQ(filestest_RunTool("shadertool asm colour.bin > colour.txt"), 0);
    EXPECT_NE(ReadAll("colour.txt").find("vs.1.1\nmov oD0, c0\n"), std::string::npos);
    // The message is expected on the error stream, with exit status 1; a missing input file below
    // gives the same status.
    EXPECT_EQ(filestest_RunTool("shadertool asm bad.vsh 2> bad.txt"), 1);
    EXPECT_NE(ReadAll("bad.txt").find("line 3: register 'c96' out of range"), std::string::npos) << ReadAll("bad.txt");
    EXPECT_EQ(filestest_RunTool("shadertool glsl missing.psh 2> /dev/null"), 1);
}

}  // namespace
