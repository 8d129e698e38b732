// The token-stream check on streams from outside: what it refuses, that it
// stops at the end token and never reads past the words it was given, and the
// decoded fields of hand-written tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8shader.h"

namespace {

// A copy in a heap block of exactly its size, so a read past it is caught by
// the address sanitizer.
size_t CheckExact(const std::vector<DWORD>& t, std::string* why = nullptr, ShProgram* prog = nullptr)
{
    std::unique_ptr<DWORD[]> copy(new DWORD[t.size() ? t.size() : 1]);
    if (!t.empty())
        memcpy(copy.get(), t.data(), t.size() * 4);
    char err[160] = "";
    size_t n = sh_Check(copy.get(), t.size(), prog, err, sizeof(err));
    if (why)
        *why = err;
    return n;
}

TEST(D3d8Shader, DecodesHandWrittenTokens)
{
    // ps.1.1: tex t0; mad_x2_sat r0.rgb, -t0_bx2, c1.a, v0; +mov r0.a, 1-v1.a
    std::vector<DWORD> t = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000004, 0x81170000, 0xB5E40000,
                            0xA0FF0001, 0x90E40000, 0x40000001, 0x80080000, 0x96FF0001, 0x0000FFFF};
    ShProgram p;
    ASSERT_EQ(CheckExact(t, nullptr, &p), t.size());
    EXPECT_EQ(p.pixel, 1);
    ASSERT_EQ(p.code.size(), 3u);
    const ShInstr& mad = p.code[1];
    EXPECT_EQ(mad.op, D3DSIO_MAD);
    EXPECT_EQ(mad.dst.type, D3DSPR_TEMP);
    EXPECT_EQ(mad.dst.mask, 7);
    EXPECT_EQ(mad.dst.sat, 1);
    EXPECT_EQ(mad.dst.shift, 1);
    EXPECT_EQ(mad.src[0].type, D3DSPR_TEXTURE);
    EXPECT_EQ(mad.src[0].mod, D3DSPSM_SIGNNEG);
    EXPECT_EQ(mad.src[1].swizzle, 0xFF);
    EXPECT_EQ(mad.src[1].num, 1);
    EXPECT_EQ(p.code[2].coissue, 1);
    EXPECT_EQ(p.code[2].src[0].mod, D3DSPSM_COMP);
    std::string dis;
    sh_Disassemble(p, &dis);
    EXPECT_EQ(dis, "ps.1.1\ntex t0\nmad_x2_sat r0.rgb, -t0_bx2, c1.a, v0\n+mov r0.a, 1-v1.a\n");
}

TEST(D3d8Shader, CommentsAreSkippedWithinTheStream)
{
    std::vector<DWORD> t = {0xFFFE0101, 0x0002FFFE, 0x12345678, 0x0000FFFF, 0x00000001, 0xD00F0000, 0xA0E40000,
                            0x0000FFFF};
    ShProgram p;
    EXPECT_EQ(CheckExact(t, nullptr, &p), t.size());  // the end token inside the comment is data
    EXPECT_EQ(p.code.size(), 1u);
    std::vector<DWORD> runs = {0xFFFE0101, 0x0009FFFE, 0, 0x0000FFFF};
    std::string why;
    EXPECT_EQ(CheckExact(runs, &why), 0u);
    EXPECT_NE(why.find("comment"), std::string::npos);
}

TEST(D3d8Shader, MalformedStreamsAreRefused)
{
    struct Case
    {
        std::vector<DWORD> t;
        const char* words;
    } cases[] = {
        {{}, "short"},
        {{0xFFFE0101}, "short"},
        {{0xFFFE0200, 0x0000FFFF}, "version"},
        {{0xFFFD0101, 0x0000FFFF}, "version"},
        {{0xFFFE0101, 0x00000001, 0xD00F0000}, "past"},  // cut in the middle of an instruction
        {{0xFFFE0101, 0x00000001, 0xD00F0000, 0xA0E40000}, "end token"},  // no end
        {{0xFFFE0101, 0x00000099, 0x0000FFFF}, "unknown instruction"},
        {{0xFFFE0101, 0x00000042, 0xB00F0000, 0x0000FFFF}, "unknown instruction"},  // tex in a vs
        {{0xFFFE0101, 0x00000001, 0x500F0000, 0xA0E40000, 0x0000FFFF}, "destination"},  // no token bit
        {{0xFFFE0101, 0x00000001, 0xD00F0000, 0xA0E40060, 0x0000FFFF}, "range"},  // c96
        {{0xFFFE0101, 0x00000001, 0xD00F0002, 0xA0E40000, 0x0000FFFF}, "range"},  // oD2
        {{0xFFFE0101, 0x00000001, 0xF00F0000, 0xA0E40000, 0x0000FFFF}, "register type"},  // type 7
        {{0xFFFE0101, 0x00000001, 0x800F0000, 0xA0E40800, 0x0000FFFF}, "register type"},  // type bits 11-12
        {{0xFFFE0101, 0x00000001, 0x800F0000, 0xA0E4C000, 0x0000FFFF}, "source"},  // reserved bits
        {{0xFFFE0101, 0x00000001, 0x80000000, 0xA0E40000, 0x0000FFFF}, "mask"},
        {{0xFFFE0101, 0x00000001, 0x801F0000, 0xA0E40000, 0x0000FFFF}, "modifier"},  // _sat in a vs
        {{0xFFFE0101, 0x00000001, 0x800F0000, 0x94E40000, 0x0000FFFF}, "modifier"},  // _bx2 in a vs
        {{0xFFFE0101, 0x00000001, 0x800F0000, 0x90E42000, 0x0000FFFF}, "relative"},  // v[a0.x]
        {{0xFFFE0101, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF}, "address"},  // reads a0
        {{0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40008, 0x0000FFFF}, "range"},  // ps c8
        {{0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E42000, 0x0000FFFF}, "relative"},
        {{0xFFFF0101, 0x40000001, 0x800F0000, 0xB0E40000, 0x0000FFFF}, "co-issue"},
        {{0xFFFF0101, 0x00000001, 0x870F0000, 0xB0E40000, 0x0000FFFF}, "modifier"},  // shift 7
        {{0xFFFF0101, 0x00000051, 0x800F0000, 0, 0, 0, 0, 0x0000FFFF}, "def"},  // def r0
        {{0xFFFF0101, 0x00000051, 0xA00F0000, 0, 0}, "past"},
        {{0xFFFF0101, 0x00000042, 0x800F0000, 0x0000FFFF}, "texture instruction"},  // tex r0
        {{0xFFFF0101, 0x00100001, 0x800F0000, 0xB0E40000, 0x0000FFFF}, "reserved"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CheckExact(c.t, &why), 0u) << c.words;
        EXPECT_NE(why.find(c.words), std::string::npos) << c.words << " -> " << why;
    }
}

TEST(D3d8Shader, StopsAtTheEndToken)
{
    // Words after the end token are not read (a caller's buffer may end there).
    std::vector<DWORD> t = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x0000FFFF, 0xDEADBEEF};
    EXPECT_EQ(CheckExact(t), 4u);
    // A def value that looks like the end token is data.
    std::vector<DWORD> d = {0xFFFF0101, 0x00000051, 0xA00F0000, 0x0000FFFF, 0, 0, 0, 0x0000FFFF};
    EXPECT_EQ(CheckExact(d), d.size());
}

}  // namespace
