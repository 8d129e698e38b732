// ".bad" bones files: the layout the reader takes, the checks that refuse a
// damaged or oversized file, and sampling, blending and composing poses.
#include "soldiers/bonefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "badfixture.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/mem.h"
#include "soldiers/bone.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Checks bones files from raw bytes to finished poses. Tests get clip bytes from HandMadeClip,
// which fixes the layout without help from the writer, or from the badfix helpers. They pass them
// through Decode or LoadFile, which hand the clip to Keep so that TearDown frees it. Sampling and
// blending write into the shared bone pool, so the order of those calls matters within a test: a
// bone that a call does not write keeps its earlier value.
class BoneFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("bones");
        // The pool has room for 64 bones and runs at 62 ticks a second, the rate the expected
        // values in StartAndBlendTakeRatesAndFlags are worked out from.
        ASSERT_EQ(bone_InitPool(64, 62.0f, nullptr), 0);
        ErrLogEnabled = 1;
        // A log left by an earlier test would upset the checks that search it or expect it to be
        // empty.
        std::remove("_errlog.txt");
    }
    void TearDown() override
    {
        for (BonesFile* c : loaded)
            mem_Free(c);
        bone_FreePool();
        ErrLogEnabled = 0;
    }
    // Null passes straight through, so a test can wrap a load that is meant to fail.
    BonesFile* Keep(BonesFile* c)
    {
        if (c) loaded.push_back(c);
        return c;
    }
    // The bytes are often a temporary that is gone by the time the test looks at the clip, so the
    // decoded clip must not point into them.
    BonesFile* Decode(const std::string& bytes, const char** why = nullptr)
    {
        return Keep(bonefile_Decode((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), why));
    }
    BonesFile* LoadFile(const std::string& name, const std::string& bytes)
    {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(test_WriteFile(dir + "/" + name, bytes));
        return Keep(bonefile_LoadBonesFile((dir + "/" + name).c_str()));
    }
    std::string dir;
    std::vector<BonesFile*> loaded;
};

// One bone, one segment of 4 frames, laid out by hand: header, bone record
// at 0x50, track at 0xB4, segment length at 0xC0, two keys at 0xC2, three
// root keys at 0xE2.
static std::string HandMadeClip()
{
    // The blocks follow one another without gaps: 0x50 + 100 = 0xB4 for the bone record, + 12 =
    // 0xC0 for the track, + 2 = 0xC2 for the one length, + 32 = 0xE2 for two keys. The three root
    // keys of 24 bytes end the file at 298 bytes, so cutting a single byte already damages it.
    std::string f(0xE2 + 3 * 24, '\0');
    uint8_t* p = (uint8_t*)f.data();
    le_PutU32(p + 0x08, 24); // frames per second
    le_PutU32(p + 0x0C, 4); // frames
    le_PutU32(p + 0x10, 0x1); // loops
    le_PutU32(p + 0x14, 1); // one bone
    le_PutU32(p + 0x18, 0x50); // bone table
    le_PutU32(p + 0x1C, 0xB4); // tracks
    le_PutU32(p + 0x20, 0xE2); // frame tags (none)
    le_PutU32(p + 0x38, 2); // a root key every 2 frames
    le_PutU32(p + 0x40, 0xE2); // root keys
    memcpy(p + 0x50, "Pelvis", 6);
    p[0x50 + 35] = 7; // drives node 7
    // The bind is nine floats in rows, so the diagonal lies at byte offsets 0, 16 and 32.
    le_PutF32(p + 0x50 + 64, 1.0f); // bind rotation: identity
    le_PutF32(p + 0x50 + 64 + 16, 1.0f);
    le_PutF32(p + 0x50 + 64 + 32, 1.0f);
    le_PutU16(p + 0xB4, 1); // one segment
    le_PutU32(p + 0xB4 + 4, 0xC0);
    le_PutU32(p + 0xB4 + 8, 0xC2);
    le_PutU16(p + 0xC0, 4);
    le_PutF32(p + 0xC2 + 12, 1.0f); // key 0: (0, 0, 0, 1)
    le_PutF32(p + 0xC2 + 16 + 8, 1.0f); // key 1: (0, 0, 1, 0)
    // Key k gets x = k and the flag 0x20 << k, so each one can be told apart: key 1 has 0x40 and
    // key 2 has x = 2.
    for (int k = 0; k < 3; k++) {
        le_PutF32(p + 0xE2 + 24 * k, (float)k); // x
        le_PutU32(p + 0xE2 + 24 * k + 20, 0x20u << k); // event flags
    }
    return f;
}

TEST_F(BoneFileTest, HandMadeLayoutIsRead)
{
    const char* why = nullptr;
    BonesFile* c = Decode(HandMadeClip(), &why);
    ASSERT_NE(c, nullptr) << why;
    EXPECT_EQ(c->fps, 24u);
    EXPECT_EQ(c->frameCount, 4u);
    EXPECT_EQ(c->flags, 1u);
    ASSERT_EQ(c->boneCount, 1u);
    // The bytes hold "Pelvis"; the reader turns names into upper case.
    EXPECT_STREQ(c->bones[0].name, "PELVIS");
    EXPECT_EQ(c->bones[0].node, 7);
    EXPECT_EQ(c->bones[0].bind.m[1][1], 1.0f);
    EXPECT_EQ(c->tracks[0].keyCount, 1);
    EXPECT_EQ(c->tracks[0].lengths[0], 4);
    EXPECT_EQ(c->tracks[0].keys[1].z, 1.0f);
    EXPECT_EQ(c->translations, nullptr);
    EXPECT_EQ(c->rootStep, 2u);
    ASSERT_EQ(c->rootKeyCount, 3u); // frames 0, 2 and 4
    EXPECT_EQ(c->rootKeys[2].x, 2.0f);
    EXPECT_EQ(c->rootKeys[1].flags, 0x40u);
}

TEST_F(BoneFileTest, WriterRoundTrip)
{
    ClipSpec s;
    s.bones = 2;
    s.frames = 2;
    s.flags = BAD_LOOP | BAD_TRANSLATIONS;
    s.lengths = { 1, 1 };
    s.keys = { { 0, 0, 0, 1 }, badfix_AboutZ(90), { 0, 0, 0, 1 } };
    // Two frames need three rows, one for each frame boundary, of two bones with three floats: 18
    // values. Index 17 is therefore the very last one, and finding 17 there shows that the whole
    // block came through.
    for (int i = 0; i < 3 * 2 * 3; i++)
        s.translations.push_back((float)i);
    s.rootStep = 1;
    s.rootKeys = { { 1, 2, 3, 4, 5, 6 }, { 0, 0, 0, 0, 0, 0 }, { 7, 8, 9, 10, 11, 12 } };
    std::string bytes = badfix_Bytes(s);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(le_U32((const uint8_t*)bytes.data() + 0x18), 0x50u) << "the bone table follows the header";
    BonesFile* c = Decode(bytes);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->bones[1].name, "BONE1");
    EXPECT_EQ(c->bones[1].node, 1);
    ASSERT_NE(c->translations, nullptr);
    EXPECT_EQ(c->translations[17], 17.0f);
    EXPECT_NEAR(c->tracks[1].keys[1].z, std::sin(3.14159265f / 4), 1e-6);
    EXPECT_EQ(c->rootKeys[2].topHeight, 11.0f);
    EXPECT_EQ(c->rootKeys[0].flags, 6u);
}

TEST_F(BoneFileTest, SegmentsAreFoundByFrame)
{
    ClipSpec s;
    s.lengths = { 10, 20 };
    // Key 1 ends the first segment and begins the second. The first segment stands still at 0
    // degrees, so a sample taken from the wrong segment would give 0.
    s.keys = { badfix_AboutZ(0), badfix_AboutZ(0), badfix_AboutZ(90) };
    BonesFile* c = Decode(badfix_Bytes(s));
    ASSERT_NE(c, nullptr);
    // t = 0.5 is frame 15, in the second segment: s = (0.5 - 10/30) / (20/30) = 0.25.
    Quat q;
    ASSERT_TRUE(bone_SampleTrack(c, 0, 0.5f, &q));
    Quat want = badfix_AboutZ(22.5f);
    EXPECT_NEAR(q.z, want.z, 1e-5);
    EXPECT_NEAR(q.w, want.w, 1e-5);
    // Near the end: the last segment near its end.
    ASSERT_TRUE(bone_SampleTrack(c, 0, 0.99999f, &q));
    EXPECT_NEAR(q.z, badfix_AboutZ(90).z, 1e-3);
}

TEST_F(BoneFileTest, UncoveredFramesKeepThePreviousPose)
{
    ClipSpec s;
    s.lengths = { 10 }; // a 30-frame clip whose track covers only 10 frames
    s.keys = { badfix_AboutZ(90), badfix_AboutZ(90) };
    BonesFile* c = Decode(badfix_Bytes(s));
    Quat q;
    // Time 0.5 is frame 15 of 30, past the 10 frames the track covers, so there is nothing to
    // sample.
    EXPECT_FALSE(bone_SampleTrack(c, 0, 0.5f, &q));
    // Time 0.1 is frame 3, inside the track, which puts a known pose in the pool for the next call
    // to leave alone.
    bone_SamplePose(c, 0.1f);
    Matrix3 before = bone_Pool()->rotations[0];
    bone_SamplePose(c, 0.5f);
    // Compared byte for byte, since the matrix should not be written at all.
    EXPECT_EQ(memcmp(&before, &bone_Pool()->rotations[0], sizeof before), 0);
}

TEST_F(BoneFileTest, TranslationsInterpolateAndBlendFromTheClipThatHasThem)
{
    ClipSpec moving;
    moving.frames = 2;
    moving.lengths = { 2 };
    moving.flags = BAD_LOOP | BAD_TRANSLATIONS;
    moving.translations = { 0, 0, 0, 2, 4, 6, 4, 8, 12 }; // frames 0, 1, 2
    BonesFile* m = Decode(badfix_Bytes(moving));
    ClipSpec still;
    BonesFile* st = Decode(badfix_Bytes(still));
    ASSERT_TRUE(m && st);

    // Half way between (2, 4, 6) and (4, 8, 12) is (3, 6, 9).
    bone_SamplePose(m, 0.75f); // frame 1.5
    Vec3 t = bone_Pool()->translations[0];
    EXPECT_FLOAT_EQ(t.x, 3);
    EXPECT_FLOAT_EQ(t.z, 9);
    bone_SamplePose(st, 0.5f);
    EXPECT_FLOAT_EQ(bone_Pool()->translations[0].x, 3) << "a clip without translations leaves them";

    for (float w : { 0.0f, 0.3f, 1.0f }) {
        PoseChannel ch;
        bone_InitChannel(&ch, nullptr);
        bone_StartClip(&ch, st, BONE_DEFAULT_FLAGS, 0.2f);
        bone_BlendToClip(&ch, m, 4, BONE_DEFAULT_FLAGS);
        // Time 0.5 of two frames is frame 1, where y is 4. The pool still holds y = 6 from frame
        // 1.5, so reading 4 at weight 0 shows that the blend wrote it and did not scale it by the
        // weight.
        ch.blendTime = 0.5f; // frame 1
        bone_BlendPose(&ch, w);
        EXPECT_FLOAT_EQ(bone_Pool()->translations[0].y, 4) << "whatever the weight " << w;
    }
}

TEST_F(BoneFileTest, BlendCoversOnlyTheCommonBones)
{
    ClipSpec one;
    one.keys = { badfix_AboutZ(0), badfix_AboutZ(0) };
    ClipSpec three = one;
    three.bones = 3;
    three.keys = { badfix_AboutZ(90), badfix_AboutZ(90) };
    BonesFile* a = Decode(badfix_Bytes(one));
    BonesFile* b = Decode(badfix_Bytes(three));
    // The three-bone clip goes first: the one-bone clip sampled after it resets bone 0 and can't
    // reach bones 1 and 2, which stay at 90 degrees.
    bone_SamplePose(b, 0); // bones 1 and 2 at 90 degrees
    bone_SamplePose(a, 0); // bone 0 back at 0
    PoseChannel ch;
    bone_InitChannel(&ch, nullptr);
    bone_StartClip(&ch, a, BONE_DEFAULT_FLAGS, 0);
    bone_BlendToClip(&ch, b, 9, BONE_DEFAULT_FLAGS);
    // The weight is passed in directly, so no ticks have to run. Half way from 0 to 90 degrees
    // puts bone 0 at 45.
    bone_BlendPose(&ch, 0.5f);
    Matrix3 m45, m90;
    Quat q45 = badfix_AboutZ(45), q90 = badfix_AboutZ(90);
    math_QuatToMatrix3(&q45, &m45);
    math_QuatToMatrix3(&q90, &m90);
    EXPECT_NEAR(bone_Pool()->rotations[0].m[0][1], m45.m[0][1], 1e-5);
    EXPECT_NEAR(bone_Pool()->rotations[2].m[0][1], m90.m[0][1], 1e-5) << "bone 2 is left as it was";
}

TEST_F(BoneFileTest, ComposeTurnsByTheTransposedBind)
{
    ClipSpec s;
    s.flags = BAD_LOOP | BAD_TRANSLATIONS;
    s.keys = { badfix_AboutZ(90), badfix_AboutZ(90) };
    // 30 frames need 31 rows of one bone. With y = 5 in all of them, the result doesn't depend on
    // the time sampled.
    s.translations.assign(31 * 3, 0);
    for (size_t i = 0; i < s.translations.size(); i += 3)
        s.translations[i + 1] = 5;
    BonesFile* c = Decode(badfix_Bytes(s));
    ASSERT_NE(c, nullptr);
    // The bind itself is the 90-degree turn, so the composed bone has none.
    Quat q = badfix_AboutZ(90);
    // The fixture writes an identity bind, so the turn is put into the decoded clip before
    // composing. The transpose of a rotation is its inverse, and the two 90-degree turns cancel
    // out.
    math_QuatToMatrix3(&q, &c->bones[0].bind);
    PoseChannel ch;
    bone_InitChannel(&ch, nullptr);
    bone_StartClip(&ch, c, BONE_DEFAULT_FLAGS, 0.5f);
    Matrix4 out[64];
    ASSERT_EQ(bone_ComposePose(&ch, out), 1);
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++)
            EXPECT_NEAR(out[0].m[r][col], r == col ? 1.0f : 0.0f, 1e-5) << r << "," << col;
    // The translation sits in the fourth row and is not turned by the bind; a quarter turn about z
    // would have moved the 5 from y to x.
    EXPECT_FLOAT_EQ(out[0].m[3][1], 5);
    EXPECT_FLOAT_EQ(out[0].m[3][3], 1);
}

TEST_F(BoneFileTest, StartAndBlendTakeRatesAndFlags)
{
    ClipSpec s; // 31 fps, 30 frames
    // The extra bits lie above the low 16, to be dropped when the channel takes over the clip's
    // flags.
    s.flags = BAD_LOOP | 0x50000;
    BonesFile* c = Decode(badfix_Bytes(s));
    PoseChannel ch;
    bone_InitChannel(&ch, &ch);
    EXPECT_EQ(ch.user, &ch);
    bone_StartClip(&ch, c, BONE_DEFAULT_FLAGS, 0.25f);
    EXPECT_EQ(ch.flags, (uint32_t)BAD_LOOP) << "only the low 16 bits are kept";
    // Time runs from 0 to 1 over the clip, so the rate is a fraction of the clip per tick: 31 / 62
    // = 0.5 frames, over 30 frames, is 1/60.
    EXPECT_FLOAT_EQ(ch.rate, 31.0f / 62.0f / 30.0f);
    EXPECT_FLOAT_EQ(ch.time, 0.25f);
    // Flags given outright replace the clip's own, so passing 0 clears the loop flag.
    bone_StartClip(&ch, c, 0x0, 0);
    EXPECT_EQ(ch.flags, 0u);
    bone_BlendToClip(&ch, c, 4, BONE_DEFAULT_FLAGS);
    EXPECT_EQ(ch.blendClip, c);
    EXPECT_EQ(ch.blendTicks, 4);
    // The weight starts at 0 and the step is 1 / 4 ticks. Zero ticks would have no such step,
    // which is why the count is raised to 1 below.
    EXPECT_FLOAT_EQ(ch.step, 0.25f);
    EXPECT_FLOAT_EQ(ch.weight, 0);
    bone_BlendToClip(&ch, c, 0, BONE_DEFAULT_FLAGS);
    EXPECT_EQ(ch.blendTicks, 1) << "a blend takes a tick at least";
}

TEST_F(BoneFileTest, SizeLimitIsFiveHundredThousandBytes)
{
    std::string clip = badfix_Bytes(ClipSpec {});
    // Zero bytes after the last block do no harm, so padding brings a valid clip to the exact
    // limit, and one more byte puts it over.
    std::string exact = clip + std::string(500000 - clip.size(), '\0');
    EXPECT_NE(LoadFile("exact.bad", exact), nullptr);
    EXPECT_EQ(LoadFile("over.bad", exact + '\0'), nullptr);
    EXPECT_EQ(test_ReadFile("_errlog.txt"), "") << "an oversized file is refused without a word";
}

TEST_F(BoneFileTest, MissingFileIsLogged)
{
    EXPECT_EQ(Keep(bonefile_LoadBonesFile((dir + "/nothere.bad").c_str())), nullptr);
    // The expected text spells out the path, so it depends on filestest_Dir("bones") giving
    // tmp/bones.
    EXPECT_NE(
        test_ReadFile("_errlog.txt").find("bonefile_LoadBonesFile: Couldn't find tmp/bones/nothere.bad"),
        std::string::npos);
}

TEST_F(BoneFileTest, DamagedFilesAreRefused)
{
    const std::string good = HandMadeClip();
    // The undamaged clip has to decode first; otherwise the refusals below could have a cause
    // other than the one field each case changes.
    ASSERT_NE(Decode(good), nullptr);
    struct Case
    {
        // Each case overwrites one field of the 298-byte clip: value goes to byte offset at, as 2
        // or 4 bytes by width. Keys moved to 298 - 16 = 282, for example, need 32 bytes and would
        // end at 314.
        const char* what;
        uint32_t at;
        uint32_t value;
        int width;
    } cases[] = {
        { "no frames", 0x0C, 0, 4 },
        { "65 bones", 0x14, 65, 4 },
        { "bone table past the end", 0x18, 0xF0, 4 },
        { "huge bone table offset", 0x18, 0xFFFFFFF0u, 4 },
        { "tracks past the end", 0x1C, (uint32_t)good.size() - 4, 4 },
        { "frame tags past the end", 0x24, 1000, 4 },
        { "root keys past the end", 0x40, 0xF0, 4 },
        { "root keys without a step", 0x38, 0, 4 },
        { "further block past the end", 0x4C, 0x10000, 4 },
        { "segment lengths past the end", 0xB4 + 4, 0x1000, 4 },
        { "keys past the end", 0xB4 + 8, (uint32_t)good.size() - 16, 4 },
        { "too many keys", 0xB4, 0xFFFF, 2 },
        { "bone record offset", 0x50 + 44, 0x7FFFFFFF, 4 },
    };
    for (const Case& c : cases) {
        std::string bad = good;
        if (c.width == 4)
            le_PutU32((uint8_t*)bad.data() + c.at, c.value);
        else
            le_PutU16((uint8_t*)bad.data() + c.at, (uint16_t)c.value);
        // Set back to null for each case, so a reason left by the previous one can't pass for this
        // one's.
        const char* why = nullptr;
        EXPECT_EQ(Decode(bad, &why), nullptr) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
    }
    EXPECT_EQ(Decode(good.substr(0, 0x4F)), nullptr) << "shorter than a header";
    std::string moving = good; // per-frame translations of 21 frames run past the end
    // Adds the translations flag to the loop flag. Five rows of 12 bytes take 60 bytes, while the
    // 21 rows of a 20-frame clip take 252.
    le_PutU32((uint8_t*)moving.data() + 0x10, 0x3);
    EXPECT_NE(Decode(moving), nullptr) << "five rows of one bone fit";
    le_PutU32((uint8_t*)moving.data() + 0x0C, 20);
    // With a step of 2, 20 frames would need 11 root keys, or 264 bytes, and the clip would be
    // refused for those before proving anything about translations.
    le_PutU32((uint8_t*)moving.data() + 0x40, 0); // no root keys to outgrow
    EXPECT_EQ(Decode(moving), nullptr);
    EXPECT_EQ(LoadFile("cut.bad", good.substr(0, good.size() - 1)), nullptr);
    // Unlike an oversized file, a damaged one is logged by name.
    EXPECT_NE(test_ReadFile("_errlog.txt").find("cut.bad is damaged"), std::string::npos);
}

} // namespace
