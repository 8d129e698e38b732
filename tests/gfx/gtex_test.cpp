// Textures on the recording device: the name cache, reduction and mip counts,
// the 16-bit format choice, file images in memory (DDS kept or converted,
// levels dropped), read-back, the statistics and the registry's counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "platform/d3dx8/dximage.h"
#include "support/gfxtest.h"

namespace {

// Creates textures from pixels, palettes, files and file images on the recording device, then
// compares the GTexture fields, the device's level descriptions and the texels read back with
// worked-out values. SetUp fills the profile, opens the device and initialises the renderer in
// that order, as each step uses the one before. Names act as cache keys, so tests that loop over
// cases give each texture its own name. Some tests change global switches in Ghw.m_Workarounds or
// the size limit, and do so before the creation that is meant to see them.
class GtexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), 0);
        dev = ghw_GetDevice();
    }
    void TearDown() override { gfxtest_End(); }

    // Needs a texture that has a device texture; a named shell has none to ask.
    static D3DFORMAT Format(GTexture* t)
    {
        D3DSURFACE_DESC d = {};
        t->deviceTexture->GetLevelDesc(0, &d);
        return d.Format;
    }
    static std::vector<uint32_t> Flat(int w, int h, uint32_t c)
    {
        return std::vector<uint32_t>((size_t)w * h, c);
    }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(GtexTest, TheSameNameReturnsTheFirstTextureUnchanged)
{
    // Later counts are compared with this start, so objects that already exist do not matter.
    int32_t before = ghw_ObjectCount(GOBJ_TEXTURE);
    std::vector<uint32_t> red = Flat(8, 8, 0xFFFF0000), blue = Flat(16, 16, 0xFF0000FF);
    GTexture* a = gtex_CreateFromPixels("wall", red.data(), 8, 8, 0, GTEX_CLAMP);
    ASSERT_NE(a, nullptr);
    GTexture* b = gtex_CreateFromPixels("wall", blue.data(), 16, 16, 0, GTEX_POINT);
    EXPECT_EQ(b, a);
    // Size, flags and texels all stay those of the first call; the blue 16 x 16 pixels are
    // ignored.
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->flags, (uint32_t)GTEX_CLAMP);
    std::vector<uint32_t> back(64);
    ASSERT_EQ(gtex_ReadPixels(a, back.data(), 0), 0);
    EXPECT_EQ(back[0], 0xFFFF0000u);
    // Names are compared with case, so this makes a second texture.
    GTexture* upper = gtex_CreateFromPixels("WALL", blue.data(), 16, 16, 0, 0);
    EXPECT_NE(upper, a);
    EXPECT_EQ(gtex_Find("WALL"), upper);
    EXPECT_EQ(gtex_Find("wall"), a);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_TEXTURE), before + 2);
    EXPECT_EQ(gtex_Destroy(a), 0);
    EXPECT_EQ(gtex_Destroy(upper), 0);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_TEXTURE), before);
    EXPECT_EQ(gtex_TotalBytes(), 0);
    EXPECT_EQ(ghw_GetMemory(1), 0);
    // Destroying what is no longer a live texture changes nothing.
    EXPECT_EQ(gtex_Destroy(a), RIRA_E_BADHANDLE);
    EXPECT_EQ(gtex_Destroy(nullptr), RIRA_E_BADHANDLE);
}

TEST_F(GtexTest, TheRegistryCountsTexturesAndReportsWhatIsLeft)
{
    gmat_DestroyAll(); // the built-in materials, so that only textures count
    std::vector<uint32_t> px = Flat(4, 4, 0);
    GTexture* a = gtex_CreateFromPixels("a", px.data(), 4, 4, 0, 0);
    // Copied now, because a is gone after gtex_Destroy.
    uint32_t serial = a->header.serial;
    EXPECT_EQ(a->header.type, GOBJ_TEXTURE);
    gtex_Destroy(a);
    GTexture* b = gtex_CreateFromPixels("b", px.data(), 4, 4, 0, 0);
    // The serial of a destroyed object is not handed out again; the next object takes the
    // following number.
    EXPECT_EQ(b->header.serial, serial + 1);
    ghw_ReportObjects();
    gtex_Destroy(b);
    ghw_ReportObjects();
    std::vector<std::string> lines = gfxtest_LogLines();
    // Earlier steps may have logged too, so just the last two lines are compared: one report with
    // b alive, one after its destruction.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "1 GTexture objects remaining");
    EXPECT_EQ(lines.back(), "All objects have been deallocated");
}

TEST_F(GtexTest, NamesThatDoNotFitAreRefusedNotCut)
{
    // 63 characters is the longest name accepted; the names below have 64 and 65.
    std::string longName(63, 'a');
    std::vector<uint32_t> px = Flat(4, 4, 0xFF000000);
    GTexture* fits = gtex_CreateFromPixels(longName.c_str(), px.data(), 4, 4, 0, 0);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(gtex_CreateFromPixels((longName + "b").c_str(), px.data(), 4, 4, 0, 0), nullptr);
    // The lookup does not cut the name either, or it would find the 63-character texture.
    EXPECT_EQ(gtex_Find((longName + "b").c_str()), nullptr);
    EXPECT_EQ(gtex_CreateFromPalPixels((longName + "bc").c_str(), nullptr, nullptr, 4, 4, 0, 0), nullptr);
    // GTEX_NODEVICE would give a shell even for unreadable bytes, so the null here comes from the
    // name.
    EXPECT_EQ(gtex_CreateFromFileImage((longName + "b").c_str(), "x", 1, 0, GTEX_NODEVICE), nullptr);
    EXPECT_EQ(gtex_Find(longName.c_str()), fits);
}

TEST_F(GtexTest, ReductionAndLevelCounts)
{
    // Flag reductions come first, then halving until the size limit fits: 256 x 128 quartered is
    // 64 x 32 and already below 128, while halved to 128 x 64 it needs one more halving for a
    // limit of 64. Levels are counted while the smaller side is at least 4, so 64 x 32 has 4 (32,
    // 16, 8, 4) and 32 x 8 has 2. A smaller side below 4 gives 0. GTEX_ONELEVEL and
    // GTEX_MAX3LEVELS cap the count.
    struct Case
    {
        int w, h;
        uint32_t flags;
        int maxSide; // 0 keeps the device's
        int ew, eh, levels;
    } cases[] = {
        { 256, 128, GTEX_QUARTER | GTEX_MAX128, 0, 64, 32, 4 }, { 256, 128, GTEX_HALF, 64, 64, 32, 4 },
        { 2, 2, 0, 0, 2, 2, 0 }, { 1, 1, 0, 0, 1, 1, 0 }, { 4, 4, 0, 0, 4, 4, 1 }, { 32, 8, 0, 0, 32, 8, 2 },
        { 16, 16, 0, 0, 16, 16, 3 }, { 64, 64, GTEX_ONELEVEL, 0, 64, 64, 1 },
        { 64, 64, GTEX_MAX3LEVELS, 0, 64, 64, 3 },
        { 1024, 1, GTEX_QUARTER, 0, 256, 1, 0 }, // a side never halves below 1
    };
    int n = 0;
    for (const Case& c : cases) {
        // The limit persists between creations, so rows with 0 must put 2048 back.
        gtex_SetMaxSize(c.maxSide ? c.maxSide : 2048, 2048);
        std::vector<uint32_t> px = Flat(c.w, c.h, 0xFF204060);
        std::string name = "t" + std::to_string(n++);
        GTexture* t = gtex_CreateFromPixels(name.c_str(), px.data(), c.w, c.h, 0, c.flags);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->deviceTexture, nullptr) << name;
        EXPECT_EQ(t->width, c.ew) << name;
        EXPECT_EQ(t->height, c.eh) << name;
        // Counts level 0 at 4 bytes a texel; the smaller levels are not included.
        EXPECT_EQ(t->bytes, c.ew * c.eh * 4) << name;
        EXPECT_EQ(t->mipLevels, c.levels) << name;
        D3DSURFACE_DESC d;
        t->deviceTexture->GetLevelDesc(0, &d);
        EXPECT_EQ((int)d.Width, c.ew) << name;
        // With 0 there is no fixed count to compare with the device's.
        if (c.levels) {
            EXPECT_EQ((int)t->deviceTexture->GetLevelCount(), c.levels) << name;
        }
    }
}

TEST_F(GtexTest, ReductionAveragesBoxesAndLeavesTheCallersPixels)
{
    // 4 x 2: two 2x2 boxes; quartering-free halving gives their averages.
    std::vector<uint32_t> px
        = { 0x04000000, 0x00040000, 0x00000400, 0x00000004, 0x04000000, 0x00040000, 0x00000400, 0x00000004 };
    // Kept to show that the reduction does not write into the caller's buffer.
    std::vector<uint32_t> copy = px;
    GTexture* t = gtex_CreateFromPixels("half", px.data(), 4, 2, 0, GTEX_HALF);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(px, copy);
    std::vector<uint32_t> back(2);
    ASSERT_EQ(gtex_ReadPixels(t, back.data(), 0), 0);
    // The two rows are equal, so the left box sums to 8 in alpha and 8 in red, and 8 >> 2 = 2 in
    // each. The right box does the same in green and blue.
    EXPECT_EQ(back[0], 0x02020000u);
    EXPECT_EQ(back[1], 0x00000202u);
    uint32_t out = 0;
    const uint32_t quad[4] = { 0xFF0000FF, 0xFF0000FE, 0xFF000001, 0xFF000000 };
    gtex_HalveBox(&out, quad, 1, 1, 2, 2);
    EXPECT_EQ(out, 0xFF00007Fu); // (255 + 254 + 1 + 0) >> 2, truncated
}

TEST_F(GtexTest, SixteenBitTexturesFollowTheFlags)
{
    std::vector<uint32_t> px = Flat(4, 4, 0xFFFFFFFF);
    // With 16-bit textures on, GTEX_ALPHA4 wins over GTEX_KEEP32, and with neither flag the format
    // has no alpha. With them off, the flags make no difference to the format.
    struct Case
    {
        uint32_t flags;
        D3DFORMAT with16, with32;
    } cases[] = {
        { GTEX_ALPHA4, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8 },
        { GTEX_KEEP32, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8 },
        { GTEX_ALPHA4 | GTEX_KEEP32, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8 },
        { 0, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8 },
    };
    // Runs on through both passes, giving f0 to f7; a repeated name would return the texture of
    // the first pass with its old format.
    int n = 0;
    for (int sixteen : { 1, 0 })
        for (const Case& c : cases) {
            Ghw.m_Workarounds.textures16 = sixteen;
            std::string name = "f" + std::to_string(n++);
            GTexture* t = gtex_CreateFromPixels(name.c_str(), px.data(), 4, 4, 0, c.flags);
            ASSERT_NE(t->deviceTexture, nullptr);
            EXPECT_EQ(Format(t), sixteen ? c.with16 : c.with32) << name;
        }
}

TEST_F(GtexTest, NoDeviceTexturesAreNamedShellsAndPaletteTexturesMapIndices)
{
    GTexture* shell = gtex_CreateFromPixels("shell", nullptr, 64, 64, 0, GTEX_NODEVICE);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->deviceTexture, nullptr);
    // The 64 x 64 passed in is not stored, since there are no pixels behind it.
    EXPECT_EQ(shell->width, 0);
    EXPECT_EQ(shell->flags, (uint32_t)GTEX_NODEVICE);
    EXPECT_EQ(gtex_Find("shell"), shell);
    uint32_t none[4];
    EXPECT_NE(gtex_ReadPixels(shell, none, 0), 0);
    EXPECT_EQ(gtex_Destroy(shell), 0);

    uint32_t pal[256] = {};
    pal[1] = 0x80102030; // bytes B, G, R, A in memory
    // Indices alternate 1, 0, so the first texel is palette entry 1 and the second is the zero
    // entry.
    const uint8_t idx[16] = { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 };
    GTexture* p = gtex_CreateFromPalPixels("pal", idx, pal, 4, 4, 0, 0);
    uint32_t back[16];
    ASSERT_EQ(gtex_ReadPixels(p, back, 0), 0);
    EXPECT_EQ(back[0], 0x80102030u);
    EXPECT_EQ(back[1], 0u);
    GTexture* grey = gtex_CreateFromPalPixels("grey", idx, nullptr, 4, 4, 0, 0);
    ASSERT_EQ(gtex_ReadPixels(grey, back, 0), 0);
    // Without a palette the index is copied into all four bytes, alpha included: 1 becomes
    // 0x01010101.
    EXPECT_EQ(back[0], 0x01010101u);
}

TEST_F(GtexTest, ReadPixelsOfALevelAndUpdatePixels)
{
    std::vector<uint32_t> px = Flat(64, 32, 0xFF408020);
    GTexture* t = gtex_CreateFromPixels("lv", px.data(), 64, 32, 0, 0);
    // Level 1 of 64 x 32 is 32 x 16, or 512 words; the extra word catches a write past the end.
    std::vector<uint32_t> back(32 * 16 + 1, 0xDEADBEEF);
    ASSERT_EQ(gtex_ReadPixels(t, back.data(), 1), 0);
    EXPECT_EQ(back[32 * 16 - 1], 0xFF408020u);
    EXPECT_EQ(back[32 * 16], 0xDEADBEEFu); // exactly 32 x 16 words
    // This texture has levels 0 to 3, so level 9 is refused.
    EXPECT_NE(gtex_ReadPixels(t, back.data(), 9), 0);
    // Points at ordinary pixel memory, which has to be recognised as no live texture.
    EXPECT_EQ(gtex_ReadPixels(reinterpret_cast<GTexture*>(&back[0]), back.data(), 0), RIRA_E_BADHANDLE);
    std::vector<uint32_t> green = Flat(64, 32, 0xFF00FF00);
    EXPECT_EQ(gtex_UpdatePixels(t, green.data()), 0);
    // Level 2 is 16 x 8, so the buffer is large enough, and its green shows that the update also
    // rebuilt the lower levels.
    ASSERT_EQ(gtex_ReadPixels(t, back.data(), 2), 0);
    EXPECT_EQ(back[0], 0xFF00FF00u); // the levels follow level 0
    EXPECT_EQ(gtex_UpdatePixels(nullptr, green.data()), RIRA_E_BADHANDLE);
    int32_t w = 0, h = 0;
    EXPECT_EQ(gtex_GetSize(t, &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
}

TEST_F(GtexTest, BindingStatisticsAndMemoryCounters)
{
    std::vector<uint32_t> px = Flat(8, 8, 0);
    GTexture* a = gtex_CreateFromPixels("a", px.data(), 8, 8, 0, 0);
    // Uses the first 16 of the 64 pixels, so b takes 4 * 4 * 4 = 64 bytes beside the 256 of a.
    GTexture* b = gtex_CreateFromPixels("b", px.data(), 4, 4, 0, 0);
    EXPECT_EQ(gtex_TotalBytes(), 256 + 64);
    EXPECT_EQ(ghw_GetMemory(1), 256 + 64);
    gtex_ResetFrameStats();
    a->MarkUsed(7);
    a->MarkUsed(7);
    b->MarkUsed(7);
    // Each use adds the texture's size, so a counts twice: 256 * 2 + 64 = 576. The distinct total
    // counts it once, giving 320.
    EXPECT_EQ(gtex_FrameBytes(), 256 * 2 + 64);
    EXPECT_EQ(gtex_FrameDistinctBytes(), 256 + 64);
    gtex_ResetFrameStats();
    EXPECT_EQ(gtex_FrameBytes(), 0);
    // Index 12 holds no counter: the call hands back 12 and nothing is added.
    EXPECT_EQ(ghw_AddMemory(12, 5), 12);
    EXPECT_EQ(ghw_GetMemory(12), 0);
    gtex_DestroyAll();
    EXPECT_EQ(gtex_TotalBytes(), 0);
    EXPECT_EQ(ghw_GetMemory(1), 0);
    EXPECT_EQ(gtex_First(), nullptr);
}

TEST_F(GtexTest, TexturesFromFilesOnDisk)
{
    std::vector<uint32_t> px = Flat(32, 16, 0x80402010);
    std::vector<uint8_t> tga;
    ASSERT_EQ(dximg_WriteTga(px.data(), 32, 16, 32, 0, 0, &tga), 0);
    FILE* f = fopen("disk.tga", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(tga.data(), 1, tga.size(), f);
    // Closed before loading, so that the buffered bytes are on disk when gtex_LoadFile opens the
    // file.
    fclose(f);
    GTexture* t = gtex_LoadFile("disk.tga", 0, GTEX_MAX3LEVELS);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->deviceTexture, nullptr);
    EXPECT_EQ(t->width, 32);
    EXPECT_EQ(t->height, 16);
    EXPECT_EQ(t->mipLevels, 3);
    EXPECT_EQ(t->deviceTexture->GetLevelCount(), 3u);
    EXPECT_EQ(Format(t), D3DFMT_A8R8G8B8);
    EXPECT_EQ(ghw_GetMemory(1), 32 * 16 * 4);
    // Level 2 of 32 x 16 is 8 x 4. The image has a single colour, so averaging leaves it unchanged
    // at that level.
    std::vector<uint32_t> back(8 * 4);
    ASSERT_EQ(gtex_ReadPixels(t, back.data(), 2), 0);
    EXPECT_EQ(back[0], 0x80402010u);
    // A missing file leaves a named texture without a device texture.
    GTexture* none = gtex_LoadFile("none.tga", 0, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->deviceTexture, nullptr);
    // The file name is also the cache key, so a second load returns t even though the flags
    // differ.
    EXPECT_EQ(gtex_LoadFile("disk.tga", 0, 0), t);
}

TEST_F(GtexTest, FileImagesInMemory)
{
    std::vector<uint32_t> px = Flat(64, 64, 0xFF0000FF);
    DxImage img;
    ASSERT_EQ(dximg_FromPixels(px.data(), 64, 64, D3DFMT_DXT1, 0, &img), 0);
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(img, &dds), 0);
    int32_t size = (int32_t)dds.size();
    // GTEX_FILEFORMAT keeps DXT1 and the full chain, 7 levels for 64 (64 down to 1), 5 after
    // quartering to 16. With dxt3Usable off, even this DXT1 file is converted to A8R8G8B8, but the
    // chain stays full: 6 levels after halving to 32, where GTEX_MAX128 has nothing to do. Without
    // GTEX_FILEFORMAT the image is converted and gets 4 levels.
    struct Case
    {
        const char* name;
        int dxt3;
        uint32_t flags;
        int w;
        D3DFORMAT format;
        UINT levels;
    } cases[] = {
        { "own", 1, GTEX_FILEFORMAT, 64, D3DFMT_DXT1, 7 },
        { "own-quarter", 1, GTEX_FILEFORMAT | GTEX_QUARTER, 16, D3DFMT_DXT1, 5 },
        { "converted", 0, GTEX_FILEFORMAT | GTEX_ALPHA4, 64, D3DFMT_A8R8G8B8, 7 },
        { "converted-max", 0, GTEX_FILEFORMAT | GTEX_MAX128 | GTEX_HALF, 32, D3DFMT_A8R8G8B8, 6 },
        { "plain", 1, 0, 64, D3DFMT_A8R8G8B8, 4 },
        { "readback", 1, GTEX_FILEFORMAT | GTEX_SYSMEMCOPY, 64, D3DFMT_DXT1, 7 },
    };
    for (const Case& c : cases) {
        // Read during creation, so it is set anew for each row.
        Ghw.m_Workarounds.dxt3Usable = c.dxt3;
        GTexture* t = gtex_CreateFromFileImage(c.name, dds.data(), size, 0, c.flags);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->width, c.w) << c.name;
        EXPECT_EQ(Format(t), c.format) << c.name;
        EXPECT_EQ(t->deviceTexture->GetLevelCount(), c.levels) << c.name;
        std::vector<uint32_t> back((size_t)c.w * c.w);
        ASSERT_EQ(gtex_ReadPixels(t, back.data(), 0), 0);
        // The last texel shows that the read-back reached the end of the image. Pure blue survives
        // DXT1 exactly, since a full 5-bit channel widens to 0xFF.
        EXPECT_EQ(back.back(), 0xFF0000FFu) << c.name;
    }
    // A file the device cannot read: no texture, and the failure is logged.
    const uint8_t junk[32] = { 'D', 'D', 'S', ' ' };
    // The last row left this at 1; 0 sends the junk through the conversion, whose failure is the
    // one logged below.
    Ghw.m_Workarounds.dxt3Usable = 0;
    EXPECT_EQ(gtex_CreateFromFileImage("junk", junk, sizeof junk, 0, GTEX_FILEFORMAT), nullptr);
    // The failed texture must not stay in the cache under its name, unlike gtex_LoadFile, which
    // keeps a named texture when there is no file.
    EXPECT_EQ(gtex_Find("junk"), nullptr);
    EXPECT_NE(gfxtest_Log().find("GTexture::InitFromMemory failed during D3DX call (88760b59) line 641"),
        std::string::npos);
    // The same bytes succeed here, because a texture without a device texture does not need them
    // decoded.
    GTexture* shell = gtex_CreateFromFileImage("shell", junk, sizeof junk, 0, GTEX_NODEVICE);
    EXPECT_NE(shell, nullptr);
}

} // namespace
