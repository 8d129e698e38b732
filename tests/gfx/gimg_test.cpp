// Tiled images: tile sizes under the device's limits, frames of a strip, the
// handle reports, the draws they make and images outliving their textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/gtex.h"
#include "platform/testing.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"

namespace {

// Checks how gimg cuts a picture into texture tiles and what its draw functions send, using
// captured draw calls and captured message boxes. A test calls Open with a texture size limit,
// builds images with Make, takes a capture mark, draws, and inspects the draws and their vertices
// since that mark. Open must come first, since the limit belongs to the device and decides the
// tile grid. Images and textures have separate lifetimes, which the last test relies on.
class ImageTest : public ::testing::Test
{
protected:
    void Open(UINT maxTexture)
    {
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        profile.adapters[0].caps.MaxTextureWidth = maxTexture;
        profile.adapters[0].caps.MaxTextureHeight = maxTexture;
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        // Reporting of bad handles is counted across calls, so the count and the captured boxes
        // are cleared to keep one test from using up another's reports.
        gimg_ResetReports();
        plat_TestClearMessageBoxes();
    }
    void TearDown() override
    {
        // Images left by a test are destroyed while its device is still open.
        gimg_DestroyAll();
        gfxtest_End();
    }
    GImage* Make(uint32_t w, uint32_t h, int32_t frameHeight = 0)
    {
        // The buffer is a member so that a test can fill an image from it again later. The cast
        // makes the product size_t before it can overflow 32 bits.
        pixels.assign((size_t)w * h, 0xFF808080u);
        GImage* im = gimg_Create();
        // ASSERT cannot be used in a function that returns a value, so a failed fill is recorded
        // and the image is returned anyway.
        EXPECT_EQ(gimg_SetPixelsFrames(im, pixels.data(), w, h, frameHeight, 0x11, 0), 0);
        return im;
    }
    HWND window = nullptr;
    std::vector<uint32_t> pixels;
};

TEST_F(ImageTest, TilesFollowTheDeviceLimit)
{
    Open(512);
    GImage* im = Make(800, 600);
    EXPECT_EQ(im->tilesAcross, 2u);
    EXPECT_EQ(im->tilesDown, 2u);
    // Tiles are numbered row by row: 800 = 512 + 288 across and 600 = 512 + 88 down.
    const uint32_t used[4][2] = { { 512, 512 }, { 288, 512 }, { 512, 88 }, { 288, 88 } };
    for (int k = 0; k < 4; k++) {
        // The texture stays 512 wide even where only 288 columns are used.
        EXPECT_EQ(im->tiles[k].width, 512u);
        EXPECT_EQ(im->tiles[k].usedWidth, used[k][0]) << k;
        EXPECT_EQ(im->tiles[k].usedHeight, used[k][1]) << k;
    }
    GImage* one = Make(1, 1);
    EXPECT_EQ(one->tilesAcross * one->tilesDown, 1u);
    // Sizes are not raised to a minimum: a single pixel gets a tile 1 wide.
    EXPECT_EQ(one->tiles[0].width, 1u);
    // Tile texture names carry the image, so two images do not share tiles.
    GTexture* t0 = (GTexture*)ghw_RefGet(im->tiles[0].texture);
    GTexture* t1 = (GTexture*)ghw_RefGet(one->tiles[0].texture);
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t1, nullptr);
    EXPECT_NE(std::string(t0->name), std::string(t1->name));
    // Drawing: one textured rectangle a tile.
    const int32_t rect[4] = { 0, 0, 400, 300 };
    size_t mark = capture_Mark();
    EXPECT_EQ(gimg_Draw(im, rect, 0xFFFFFFFFu), 0);
    auto d = capture_Since(mark);
    ASSERT_EQ(d.size(), 4u);
    // The second tile starts where 512 of 800 pixels end at half size.
    EXPECT_FLOAT_EQ(d[1].vertices[0].x, 256.0f);
    EXPECT_FLOAT_EQ(d[1].vertices[1].x, 400.0f);
    EXPECT_FLOAT_EQ(d[2].vertices[0].y, 256.0f);
}

TEST_F(ImageTest, OneTileWhenTheDeviceAllowsIt)
{
    Open(1024);
    GImage* im = Make(800, 600);
    EXPECT_EQ(im->tilesAcross * im->tilesDown, 1u);
    // The width is rounded up from 800 to the next power of two, and the used size keeps the
    // picture's real extent.
    EXPECT_EQ(im->tiles[0].width, 1024u);
    EXPECT_EQ(im->tiles[0].usedWidth, 800u);
    EXPECT_EQ(im->tiles[0].usedHeight, 600u);
}

TEST_F(ImageTest, PicturesNeedingMoreThan32TilesAreRefused)
{
    Open(64);
    GImage* im = gimg_Create();
    pixels.assign(800 * 600, 0);
    EXPECT_EQ(gimg_SetPixels(im, pixels.data(), 800, 600, 0x11, 0), -1); // 13 x 10 tiles
    // The refused fill leaves the image alive but without tiles, so drawing it fails while a
    // smaller picture can still be set.
    EXPECT_EQ(im->hasTiles, 0);
    const int32_t rect[4] = { 0, 0, 10, 10 };
    EXPECT_EQ(gimg_Draw(im, rect, 0xFFFFFFFFu), -1);
    // 256 / 64 = 4 across and 512 / 64 = 8 down, so the limit itself is allowed.
    EXPECT_EQ(gimg_SetPixels(im, pixels.data(), 256, 512, 0x11, 0), 0); // exactly 32
    EXPECT_EQ(im->tilesAcross * im->tilesDown, 32u);
}

TEST_F(ImageTest, FramesOfAStrip)
{
    Open(1024);
    // A height of 128 in frames of 32 gives frames 0 to 3.
    GImage* im = Make(32, 128, 32);
    EXPECT_EQ(im->frameHeight, 32);
    const int32_t rect[4] = { 10, 10, 42, 42 };
    for (int f = 0; f < 4; f++) {
        size_t mark = capture_Mark();
        EXPECT_EQ(gimg_DrawFrame(im, rect, 0xFFFFFFFFu, f), 0) << f;
        auto d = capture_Since(mark);
        ASSERT_EQ(d.size(), 1u);
        // v runs over the frame's rows of the 128-high tile.
        EXPECT_FLOAT_EQ(d[0].vertices[0].tv0, (float)(32 * f) / 128 + 0.5f / 128) << f;
        EXPECT_FLOAT_EQ(d[0].vertices[3].tv0, (float)(32 * f + 32) / 128 + 0.5f / 128) << f;
    }
    // One past the last frame and a negative frame are both refused, and the quad form applies the
    // same upper limit.
    EXPECT_EQ(gimg_DrawFrame(im, rect, 0xFFFFFFFFu, 4), RIRA_E_RANGE);
    EXPECT_EQ(gimg_DrawFrame(im, rect, 0xFFFFFFFFu, -1), RIRA_E_RANGE);
    const float quad[8] = { 10, 10, 42, 10, 42, 42, 10, 42 };
    EXPECT_EQ(gimg_DrawQuad(im, quad, 0xFFFFFFFFu, 4), RIRA_E_RANGE);
}

TEST_F(ImageTest, QuadsAreClippedToTheClipRectangle)
{
    Open(1024);
    GImage* im = Make(32, 32, 32);
    const float clip[4] = { 0, 0, 100, 100 };
    // The clip rectangle must be set before drawing, since the quads are cut against it when they
    // are drawn.
    gdraw_SetClipRect(clip);
    const float inside[8] = { 10, 10, 42, 10, 42, 42, 10, 42 };
    size_t mark = capture_Mark();
    EXPECT_EQ(gimg_DrawQuad(im, inside, 0xFFFFFFFFu, 0), 0);
    auto d = capture_Since(mark);
    // A quad is drawn as two separate triangles, each an indexed fan of its own, even when nothing
    // is cut off.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].indexed);
    EXPECT_EQ(d[0].type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(d[0].prims, 1);
    // Half outside the left: each triangle becomes a fan of four corners
    // (two triangles); wholly outside: nothing.
    const float half[8] = { -20, 10, 20, 10, 20, 50, -20, 50 };
    const float gone[8] = { -50, 10, -20, 10, -20, 50, -50, 50 };
    mark = capture_Mark();
    EXPECT_EQ(gimg_DrawQuad(im, half, 0xFFFFFFFFu, 0), 0);
    EXPECT_EQ(gimg_DrawQuad(im, gone, 0xFFFFFFFFu, 0), 0);
    d = capture_Since(mark);
    ASSERT_EQ(d.size(), 2u);
    // Corners 0, 1 and 2 are cut at x = 0 into (0, 10), (20, 10), (20, 50) and (0, 30), four
    // corners and so two triangles. The quad wholly outside returned 0 and added no draw.
    EXPECT_EQ(d[0].prims, 2);
    EXPECT_EQ(d[1].prims, 1); // (0, 30), corner 2 and (0, 50)
}

TEST_F(ImageTest, BadHandlesAreReported)
{
    Open(1024);
    // Null handles are reported on each of these calls, unlike the destroyed handle below, whose
    // reports stop after two.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(gimg_Destroy(nullptr), -1);
    ASSERT_EQ(plat_TestMessageBoxCount(), 3);
    const PlatTestMessageBox* box = plat_TestMessageBoxes();
    EXPECT_STREQ(box[0].caption, "RIra");
    // Only the start is compared, because the call stack that follows varies.
    EXPECT_EQ(std::string(box[0].text)
                  .rfind("Application is trying to use a NULL GImage handle\r\n"
                         "QA - Please include the following data when reporting the "
                         "problem\r\n\r\nCall stack: ",
                      0),
        0u);
    // The last call stack entry is printed as eight zeros.
    EXPECT_EQ(std::string(box[0].text).substr(std::string(box[0].text).size() - 9), " 00000000");
    GImage* im = Make(8, 8);
    ASSERT_EQ(gimg_Destroy(im), 0);
    plat_TestClearMessageBoxes();
    const int32_t rect[4] = { 0, 0, 8, 8 };
    // The handle has been destroyed, so each draw must fail, including those that no longer show a
    // box.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(gimg_Draw(im, rect, 0xFFFFFFFFu), -1);
    ASSERT_EQ(plat_TestMessageBoxCount(), 2); // the first two only
    EXPECT_NE(std::string(plat_TestMessageBoxes()[0].text).find("invalid GImage handle"), std::string::npos);
}

TEST_F(ImageTest, AnImageWhoseTexturesAreGoneDrawsNothing)
{
    Open(1024);
    GImage* im = Make(16, 16);
    // This drops the tile textures but leaves the image registered, so its handle stays valid.
    ASSERT_EQ(Ghw.DestroyAllObjects(), 0);
    // The device log lists the image still alive.
    EXPECT_NE(gfxtest_Log().find("GImage:  "), std::string::npos);
    const int32_t rect[4] = { 0, 0, 16, 16 };
    size_t mark = capture_Mark();
    // Missing textures are not an error: the draw returns 0 and sends nothing, unlike an image
    // that never had tiles, which returns -1.
    EXPECT_EQ(gimg_Draw(im, rect, 0xFFFFFFFFu), 0);
    EXPECT_TRUE(capture_Since(mark).empty());
    // Filling it again works; destroying it is harmless.
    EXPECT_EQ(gimg_SetPixels(im, pixels.data(), 16, 16, 0x11, 0), 0);
    mark = capture_Mark();
    EXPECT_EQ(gimg_Draw(im, rect, 0xFFFFFFFFu), 0);
    EXPECT_EQ(capture_Since(mark).size(), 1u);
    EXPECT_EQ(gimg_Destroy(im), 0);
}

} // namespace
