// The model cache: names, handles, load flags, the checksum list, node
// lookups and the mission life cycle, on model files in the test's folder
// and in an archive.
#include "render/models/gpm.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pff.h"
#include "render/modelfixture.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Adds the bytes as unsigned values, wrapping at 32 bits. The tests compare this sum, worked out
// apart from the loader, with the vertexSum of a loaded model.
uint32_t ByteSumOf(const void* p, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i < n; i++)
        s += ((const uint8_t*)p)[i];
    return s;
}

// A model of the cube's 8 corners moved by dx, with named nodes.
std::string CubeFile(float dx, uint32_t* vertexSum = nullptr)
{
    ModelSource s;
    SmallModel(s);
    std::vector<ModelVertexM> v = CubeVertices(dx);
    // SmallModel has already set the unmoved cube; this replaces its vertices with the shifted
    // ones. A different dx gives different vertex bytes, which lets the checksum test tell tree
    // from rock.
    SetVerticesM(s, v);
    s.Header().nodeCount = 2;
    s.Header().nodes = s.Array<ModelNode>(2);
    str_Copy(s.Header().nodes[0].name, sizeof(s.Header().nodes[0].name), "LOOK");
    str_Copy(s.Header().nodes[1].name, sizeof(s.Header().nodes[1].name), "TARGET");
    if (vertexSum) *vertexSum = ByteSumOf(v.data(), v.size() * sizeof(ModelVertexM));
    return s.Bytes();
}

// Each test starts with an empty cache and four model files, and ends with a check that the heap
// holds as many blocks and bytes as at the start. A test may therefore leave models loaded, but
// must itself release whatever else it takes from that heap.
class Gpm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        gpm_Reset(0);
        gpm_ClearTrace();
        int32_t gaps;
        // The heap is measured after gpm_Reset, so that nothing an earlier test left in the cache
        // counts towards the baseline.
        mem_GetStats(&blocks, &bytes, &gaps);
        ASSERT_TRUE(test_WriteFile("tree.3di", CubeFile(0.0f, &treeSum)));
        ASSERT_TRUE(test_WriteFile("rock.3di", CubeFile(5.0f, &rockSum)));
        ASSERT_TRUE(test_WriteFile("a.3di", CubeFile(-3.0f)));
        std::string broken = CubeFile(1.0f);
        // ModelSource::Init writes format 2 at this offset; with 3 the file exists and is
        // otherwise whole, so only the format check can refuse it.
        broken[3] = 3; // format byte
        ASSERT_TRUE(test_WriteFile("broken.3di", broken));
    }
    void TearDown() override
    {
        gpm_ReleaseTextures();
        gpm_Reset(0);
        // Flags set for the next load outlive failed loads, so they are cleared here lest they
        // reach the first model of the next test.
        gpm_SetNextLoadFlags(0, 0);
        int32_t b, gaps;
        uint32_t n;
        mem_GetStats(&b, &n, &gaps);
        EXPECT_EQ(b, blocks) << "the cache frees every block it took";
        EXPECT_EQ(n, bytes);
    }
    int32_t blocks = 0;
    uint32_t bytes = 0;
    uint32_t treeSum = 0, rockSum = 0;
};

TEST_F(Gpm, NamesInAnyCaseAndFormShareOneModel)
{
    int32_t now = -1;
    ModelHeader* a = gpm_LoadModel("Tree.3di", &now);
    ASSERT_NE(a, nullptr) << gpm_TraceText();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(gpm_ModelCount(), 1);
    EXPECT_STREQ(gpm_ResourceOf(a)->name, "Tree.3DI");
    // Each name is cut at its first dot and given ".3DI", then compared without regard to case, so
    // all three find the loaded model. It keeps the spelling of the first load, "Tree.3DI".
    for (const char* name : { "TREE", "tree.3DI", "tree.x.y" }) {
        EXPECT_EQ(gpm_LoadModel(name, &now), a) << name;
        EXPECT_EQ(now, 0) << name;
    }
    EXPECT_EQ(gpm_ModelCount(), 1);
    EXPECT_NE(strstr(gpm_TraceText(), "Loading 'Tree.3DI'\n"), nullptr);

    ModelHeader* b = gpm_LoadModel("a.b.c", nullptr);
    ASSERT_NE(b, nullptr) << "a.b.c is looked up as a.3DI";
    EXPECT_STREQ(gpm_ResourceOf(b)->name, "a.3DI");
    EXPECT_EQ(gpm_FirstModel(), gpm_ResourceOf(b)) << "newest first";
    EXPECT_EQ(gpm_ModelCount(), 2);
}

TEST_F(Gpm, CacheNames)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = { { "tree.3di", "tree.3DI" }, { "tree", "tree.3DI" }, { "tree.x.y", "tree.3DI" },
        { ".3di", ".3DI" }, { "dir/obj.bin", "dir/obj.3DI" } };
    // The cut falls at the first dot, not the last: "tree.x.y" becomes "tree.3DI". A folder in
    // front is kept, and an empty stem is accepted.
    for (const Case& c : cases) {
        char out[GPM_NAME_SIZE];
        ASSERT_EQ(gpm_CacheName(c.in, out, sizeof out), 0) << c.in;
        EXPECT_STREQ(out, c.out);
    }
    char out[GPM_NAME_SIZE];
    // The size must cover the stem, the four characters of ".3DI" and the closing zero: 28 + 4 + 1
    // = 33 is refused, while 27 + 4 + 1 = 32 just fits.
    EXPECT_EQ(gpm_CacheName("abcdefghijklmnopqrstuvwxyz01", out, sizeof out), -1) << "28 + 4 needs 33 bytes";
    EXPECT_EQ(gpm_CacheName("abcdefghijklmnopqrstuvwxyz0", out, sizeof out), 0);
    EXPECT_EQ(gpm_LoadModel("abcdefghijklmnopqrstuvwxyz0123456789", nullptr), nullptr);
}

TEST_F(Gpm, FailedLoadsLeaveNothingAndKeepPendingFlags)
{
    // The second argument names the bits to clear and is kept as its complement: 0x30000F becomes
    // the mask 0xFFCFFFF0. With nothing pending the mask is all ones.
    gpm_SetNextLoadFlags(0x40000, 0x30000F);
    int32_t now = -1;
    EXPECT_EQ(gpm_LoadModel("missing", &now), nullptr);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(gpm_LoadModel("broken", &now), nullptr);
    EXPECT_NE(strstr(gpm_TraceText(), "format byte 3"), nullptr) << gpm_TraceText();
    EXPECT_EQ(gpm_ModelCount(), 0);
    EXPECT_EQ(gpm_FirstModel(), nullptr);
    uint32_t orFlags, mask;
    gpm_PendingLoadFlags(&orFlags, &mask);
    EXPECT_EQ(orFlags, 0x40000u);
    EXPECT_EQ(mask, 0xFFCFFFF0u);

    // The first load that succeeds takes the pending pair into its resource and puts the defaults
    // back, so the tree loaded next gets 0 and a full mask.
    ModelHeader* h = gpm_LoadModel("rock", nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gpm_ResourceOf(h)->loadOrFlags, 0x40000u);
    EXPECT_EQ(gpm_ResourceOf(h)->loadMask, 0xFFCFFFF0u);
    gpm_PendingLoadFlags(&orFlags, &mask);
    EXPECT_EQ(orFlags, 0u);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    ModelHeader* next = gpm_LoadModel("tree", nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(gpm_ResourceOf(next)->loadOrFlags, 0u) << "the flags applied to one successful load";
    EXPECT_EQ(gpm_ResourceOf(next)->loadMask, 0xFFFFFFFFu);
}

TEST_F(Gpm, NamedNodes)
{
    ModelHeader* h = gpm_LoadModel("tree", nullptr);
    ASSERT_NE(h, nullptr);
    // The result points into the model's own node array, so it lasts no longer than the model.
    // Case is ignored but the whole name must match; an empty name or a null model finds nothing.
    ModelNode* n = gpm_FindNamedNode(h, "target");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n, &h->nodes[1]);
    EXPECT_EQ(gpm_FindNamedNode(h, "Look"), &h->nodes[0]);
    EXPECT_EQ(gpm_FindNamedNode(h, ""), nullptr);
    EXPECT_EQ(gpm_FindNamedNode(h, "TARGET2"), nullptr);
    EXPECT_EQ(gpm_FindNamedNode(nullptr, "TARGET"), nullptr);
}

TEST_F(Gpm, ChecksumsLeaveOutExcludedModels)
{
    ModelHeader* tree = gpm_LoadModel("tree", nullptr);
    ModelHeader* a = gpm_LoadModel("a", nullptr);
    ModelHeader* rock = gpm_LoadModel("rock", nullptr);
    ASSERT_TRUE(tree && a && rock);
    EXPECT_EQ(gpm_ResourceOf(tree)->vertexSum, treeSum);
    // The exclusion comes before gpm_FinishLoading, after which the list is read. The models stand
    // as rock, a, tree, newest first, so leaving out a gives rock and then tree.
    gpm_ExcludeFromChecksums(a);
    gpm_FinishLoading();
    const uint32_t* sums = nullptr;
    int32_t count = -1;
    gpm_GetModelChecksums(&sums, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sums[0], rockSum) << "list order: newest first";
    EXPECT_EQ(sums[1], treeSum);
    // Either output may be null when the caller wants only the other.
    gpm_GetModelChecksums(nullptr, &count);
    gpm_GetModelChecksums(&sums, nullptr);

    // Releasing the textures also drops the checksum list, so a pointer fetched earlier must not
    // be used after this.
    gpm_ReleaseTextures();
    gpm_GetModelChecksums(&sums, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sums, nullptr);
}

TEST_F(Gpm, MissionEndWritesStatisticsAndFreesEverything)
{
    ASSERT_NE(gpm_LoadModel("tree", nullptr), nullptr);
    gpm_FinishLoading();
    gpm_ReleaseTextures();
    gpm_ReleaseBuffers();
    gpm_Exit();
    EXPECT_EQ(gpm_ModelCount(), 0);
    // SmallModel sets no collision model, which is what this line of the statistics reports.
    EXPECT_NE(strstr(gpm_TraceText(), "'tree.3DI' has no bounding data\n"), nullptr) << gpm_TraceText();
    int32_t now = 0;
    EXPECT_NE(gpm_LoadModel("tree", &now), nullptr);
    EXPECT_EQ(now, 1) << "read again after the cache was emptied";
}

TEST_F(Gpm, StatisticsCountLadderVolumes)
{
    ModelSource s;
    SmallModel(s);
    CollisionModel* c = s.Array<CollisionModel>(1);
    c->volumeCount = 3;
    c->volumes = s.Array<CollisionVolume>(3);
    // Type 4 is the one counted as a ladder: types 4, 1 and 4 give the 2 expected below. Having a
    // collision model also keeps the model out of the "no bounding data" lines.
    c->volumes[0].type = 4;
    c->volumes[1].type = 1;
    c->volumes[2].type = 4;
    c->partCount = 1;
    c->parts = s.Array<CollisionPart>(1);
    c->parts[0].volumeCount = 3;
    s.Header().collision = c;
    ASSERT_TRUE(test_WriteFile("ladder.3di", s.Bytes()));
    ASSERT_NE(gpm_LoadModel("ladder", nullptr), nullptr) << gpm_TraceText();
    gpm_Exit();
    EXPECT_NE(strstr(gpm_TraceText(), "'ladder.3DI' has 2 ladder volume(s)\n"), nullptr) << gpm_TraceText();
    EXPECT_EQ(strstr(gpm_TraceText(), "'ladder.3DI' has no bounding data"), nullptr);
}

TEST_F(Gpm, SettingsForTheTexturesOfLaterModels)
{
    struct Case
    {
        int level;
        uint32_t flags;
    } cases[] = { { 0, 0 }, { 1, 0x10000 }, { 2, 0x20000 }, { 3, 0 }, { -1, 0 } };
    // Only levels 1 and 2 set a bit; a level outside the range, such as 3 or -1, gives 0 just as
    // level 0 does.
    for (const Case& c : cases) {
        gpm_SetModelTextureDetail(c.level);
        EXPECT_EQ(gpm_TextureDetailFlags(), c.flags) << c.level;
    }
    gpm_SetModelTextureDetail(1);
    // Turning device textures off adds 0x10000000 to the detail bit already set: 0x10000 becomes
    // 0x10010000. Both settings are put back afterwards for the tests that follow.
    gpm_SetDeviceTextures(0);
    EXPECT_EQ(gpm_TextureDetailFlags(), 0x10010000u);
    gpm_SetDeviceTextures(1);
    gpm_SetModelTextureDetail(0);

    gpm_SetTextureSizeFlag(1);
    EXPECT_EQ(gpm_PlaceholderSizeFlag(), 0);
    ASSERT_NE(gpm_LoadModel("tree", nullptr), nullptr);
    EXPECT_EQ(gpm_PlaceholderSizeFlag(), 1) << "every successful load sets it";

    // The reset flags switch the shader capabilities off, and the same call empties the cache of
    // the tree loaded above.
    gpm_Reset(GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS);
    EXPECT_EQ(gpm_Caps()->vertexShaders, 0);
    EXPECT_EQ(gpm_Caps()->pixelShaders, 0);
    EXPECT_EQ(gpm_ModelCount(), 0);
}

// A model cut short inside an archive is refused, not filled from the
// entry stored after it.
TEST_F(Gpm, ModelInAnArchiveEndsWithItsEntry)
{
    std::string whole = CubeFile(0.0f);
    // Ten bytes short, so the header still reads well and the failure comes only when the reader
    // reaches the end of the entry.
    std::string cut = whole.substr(0, whole.size() - 10);
    PffSourceEntry entries[2] = { { "CUT.3DI", cut.data(), (uint32_t)cut.size(), 0 },
        { "DAA.3DI", whole.data(), (uint32_t)whole.size(), 0 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(pff_BuildArchive(entries, 2, 36, &b, nullptr, 0), 0);
    std::string dir = filestest_Dir("gpmpff");
    ASSERT_TRUE(test_WriteFile(
        dir + "/models.pff", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    PffArchive* a = pff_Open((dir + "/models.pff").c_str());
    ASSERT_NE(a, nullptr);
    file_SetArchiveSlot(0, a);
    // Loading the whole entry first shows that the archive is mounted and searched, so the refusal
    // of the cut one is due to its length and not to a missing file.
    EXPECT_NE(gpm_LoadModel("daa", nullptr), nullptr);
    EXPECT_EQ(gpm_LoadModel("cut", nullptr), nullptr);
    EXPECT_NE(strstr(gpm_TraceText(), "past the end"), nullptr) << gpm_TraceText();
    gpm_Reset(0);
    // The slot is emptied before the archive is closed, so that the file layer never holds a
    // pointer to a closed archive.
    file_SetArchiveSlot(0, nullptr);
    pff_Close(a);
}

} // namespace
