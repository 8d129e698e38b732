// animtool: info on bones files and maps, and bones files built from a glTF
// animation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "badfixture.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs the animtool program as a user would, checking its exit code and printed text, and reads
// the clip it builds back with the library's loader. The fixture supplies a work directory, and
// Run passes a command line to the tool there. The build test feeds it a small glTF made from
// kGltf and GltfBin, whose byte offsets have to agree. The info test covers clips and an animation
// map, and a last test calls the map writer directly.
class AnimToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("animtool");
    }
    // Both output streams go to out.txt, so error messages can be searched like normal output. The
    // next run overwrites that file, so the text is handed back as a string.
    std::string Run(const std::string& args, int* rc)
    {
        *rc = filestest_RunTool("animtool " + args + " > " + dir + "/out.txt 2>&1");
        return test_ReadFile(dir + "/out.txt");
    }
    std::string dir;
};

// A triangle on "Hip", whose child "Arm" turns 90 degrees about z in one
// second while "Hip" rises one unit.
const char* kGltf
    = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"name":"Hip","mesh":0,"children":[1]},{"name":"Arm","translation":[1,0,0]}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
      R"("animations":[{"channels":[{"sampler":0,"target":{"node":1,"path":"rotation"}},)"
      R"({"sampler":1,"target":{"node":0,"path":"translation"}}],)"
      R"("samplers":[{"input":2,"output":3},{"input":2,"output":4}]}],)"
      R"("buffers":[{"uri":"arm.bin","byteLength":108}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":44,"byteLength":8},{"buffer":0,"byteOffset":52,"byteLength":32},)"
      R"({"buffer":0,"byteOffset":84,"byteLength":24}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
      R"({"bufferView":2,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},)"
      R"({"bufferView":3,"componentType":5126,"count":2,"type":"VEC4"},)"
      R"({"bufferView":4,"componentType":5126,"count":2,"type":"VEC3"}]})";

// The blocks sit where the bufferViews in kGltf put them, the last ending at 84 + 24 = 108. The
// string starts zeroed, so values such as the first index and the first time need no write.
std::string GltfBin()
{
    std::string b(108, '\0');
    uint8_t* p = (uint8_t*)b.data();
    const float pos[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    for (int i = 0; i < 9; i++)
        le_PutF32(p + 4 * i, pos[i]);
    le_PutU16(p + 38, 1);
    le_PutU16(p + 40, 2);
    le_PutF32(p + 48, 1.0f); // times 0 and 1
    // A 90-degree turn has a half angle of 45 degrees, whose sine and cosine are both sqrt(0.5),
    // so z and w are equal in the second key.
    const float s = std::sqrt(0.5f);
    const float rot[8] = { 0, 0, 0, 1, 0, 0, s, s };
    for (int i = 0; i < 8; i++)
        le_PutF32(p + 52 + 4 * i, rot[i]);
    le_PutF32(p + 84 + 12 + 4, 1.0f); // translation (0, 1, 0) at 1 s
    return b;
}

TEST_F(AnimToolTest, BuildsABonesFileFromAGltfAnimation)
{
    ASSERT_TRUE(test_WriteFile(dir + "/arm.gltf", kGltf));
    ASSERT_TRUE(test_WriteFile(dir + "/arm.bin", GltfBin()));
    int rc;
    std::string out = Run("build " + dir + "/arm.gltf " + dir + "/arm.bad --fps 10", &rc);
    ASSERT_EQ(rc, 0) << out;
    BonesFile* c = bonefile_LoadBonesFile((dir + "/arm.bad").c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frameCount, 10u);
    EXPECT_EQ(c->fps, 10u);
    EXPECT_EQ(c->flags, (uint32_t)(BAD_LOOP | BAD_TRANSLATIONS));
    ASSERT_EQ(c->boneCount, 2u);
    EXPECT_STREQ(c->bones[0].name, "HIP");
    EXPECT_STREQ(c->bones[1].name, "ARM");
    EXPECT_EQ(c->bones[1].node, 1);
    const RotationTrack& arm = c->tracks[1];
    // One second at 10 frames a second gives 10 segments of one frame each, and so 11 keys, 0 to
    // 10.
    ASSERT_EQ(arm.keyCount, 10);
    EXPECT_EQ(arm.lengths[3], 1);
    // Keys are read mirrored in x: a turn about z is stored the other way.
    EXPECT_NEAR(arm.keys[10].z, -std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(arm.keys[5].z, -std::sin(3.14159265f / 8), 1e-3) << "half way is 45 degrees";
    // Hip rises: row 10, bone 0.
    EXPECT_NEAR(c->translations[(10 * 2 + 0) * 3 + 1], 1.0f, 1e-4);
    // Values are indexed by row, bone, then axis: (5 * 2 + 0) * 3 + 1 = 31 is Hip's y at frame 5,
    // half way up.
    EXPECT_NEAR(c->translations[(5 * 2 + 0) * 3 + 1], 0.5f, 1e-4);
    EXPECT_EQ(c->rootKeyCount, 11u);
    mem_Free(c);

    out = Run("info " + dir + "/arm.bad", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("10 frames at 10 frames a second"), std::string::npos) << out;
    EXPECT_NE(out.find("ARM"), std::string::npos) << out;

    // kGltf holds a single animation, so index 3 matches none.
    out = Run("build " + dir + "/arm.gltf " + dir + "/x.bad --anim 3", &rc);
    EXPECT_EQ(rc, 1) << out;
    out = Run("build " + dir + "/nothing.gltf " + dir + "/x.bad", &rc);
    EXPECT_EQ(rc, 1) << out;
}

TEST_F(AnimToolTest, InfoTellsWhatTheReadersSee)
{
    ASSERT_TRUE(badfix_Write(dir + "/walk.bad", ClipSpec {}));
    int rc;
    std::string out = Run("info " + dir + "/walk.bad", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("30 frames at 31 frames a second, flags 0x1 (loops)"), std::string::npos) << out;
    EXPECT_NE(out.find("BONE0"), std::string::npos) << out;

    std::string bad = badfix_Bytes(ClipSpec {});
    // The field at 0x1C is the offset of the track table. This value lies far past the end of the
    // clip, so info has to fail and name that table.
    le_PutU32((uint8_t*)bad.data() + 0x1C, 0xFFFFFF00u);
    ASSERT_TRUE(test_WriteFile(dir + "/bad.bad", bad));
    out = Run("info " + dir + "/bad.bad", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("track table"), std::string::npos) << out;

    // Both names are listed with .bad: the bare one gains the extension and .3di is replaced. A
    // count of 1 uses walk alone.
    const char* idle[] = { "walk", "run.3di" };
    AdmSourceLine lines[]
        = { { "anim_reset", idle, 1 }, { "anim_idle", idle, 2 }, { "anim_bogus", idle, 1 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    // With this key info reports the map as scrambled; the AdmWriter test passes 0 and gets plain
    // text.
    ASSERT_EQ(anim_WriteAdm(lines, 3, DEFKEY_ANIMMAP, &b), 0);
    ASSERT_TRUE(
        test_WriteFile(dir + "/man.adm", std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    out = Run("info " + dir + "/man.adm", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("scrambled"), std::string::npos) << out;
    EXPECT_NE(out.find("line 1: anim_reset (id 0): walk.bad"), std::string::npos) << out;
    EXPECT_NE(out.find("line 2: anim_idle (id 1): walk.bad run.bad"), std::string::npos) << out;
    EXPECT_NE(out.find("line 3: anim_bogus: not an animation name, ignored"), std::string::npos) << out;
}

TEST(AdmWriter, PlainTextAndRefusedTokens)
{
    const char* clips[] = { "a.bad", "b" };
    AdmSourceLine ok[] = { { "anim_idle", clips, 2 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(anim_WriteAdm(ok, 1, 0, &b), 0);
    // Clip names are written as given, so b gains no extension here.
    EXPECT_EQ(std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b)), "anim_idle a.bad b\r\n");
    const char* spaced[] = { "a b.bad" };
    const char* comment[] = { "/x.bad" };
    AdmSourceLine bad[] = { { "anim_idle", spaced, 1 }, { "anim_idle", comment, 1 }, { "", clips, 1 },
        { nullptr, clips, 1 } };
    // Lines are tried one at a time, so that a refused line can't hide one that is wrongly
    // accepted.
    for (const AdmSourceLine& l : bad)
        EXPECT_EQ(anim_WriteAdm(&l, 1, 0, &b), -1);
    bytebuf_Release(&b);
}

} // namespace
