// The screenshot TGA's bytes, worked out by hand: an 18-byte header of
// image type 10, then run and raw packets in storage order (the bottom row
// first) that may run on from one row into the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/screenshot.h"

namespace {

std::vector<uint8_t> Header(uint16_t w, uint16_t h)
{
    return { 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), 24,
        0 };
}

std::vector<uint8_t> Data(const std::vector<uint8_t>& file)
{
    return std::vector<uint8_t>(file.begin() + 18, file.end());
}

TEST(ScreenshotTga, ABlackScreenIsRunsOfOneHundredAndTwentyEight)
{
    const std::vector<uint32_t> black(640 * 480, 0);
    std::vector<uint8_t> out;
    game_EncodeScreenshotTga(black.data(), 640, 480, &out);
    ASSERT_EQ(out.size(), 18u + 2400u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 18), Header(640, 480));
    for (size_t i = 18; i < out.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>(out.begin() + i, out.begin() + i + 4)), (std::vector<uint8_t>{ 0xFF, 0, 0, 0 }))
            << "packet at " << i;
}

TEST(ScreenshotTga, PacketsFollowTheStorageOrder)
{
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    struct Case
    {
        const char* what;
        int32_t w, h;
        std::vector<uint32_t> pixels; // rows from the top
        std::vector<uint8_t> data;
    } cases[] = {
        // Storage order G B R | R G G: a raw packet stops where a run starts.
        { "raw then runs", 3, 2, { R, G, G, G, B, R },
            { 0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x81, 0x00, 0x00, 0xFF, 0x81, 0x00, 0xFF, 0x00 } },
        // The bits above the colour are not compared: one run over both rows.
        { "run across rows", 2, 2, { 0x12345678, 0xFF345678, 0x00345678, 0x80345678 }, { 0x83, 0x78, 0x56, 0x34 } },
        // A lone last pixel is a raw packet of one.
        { "single", 1, 1, { B }, { 0x00, 0xFF, 0x00, 0x00 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        game_EncodeScreenshotTga(c.pixels.data(), c.w, c.h, &out);
        ASSERT_GE(out.size(), 18u) << c.what;
        EXPECT_EQ(Data(out), c.data) << c.what;
    }
}

TEST(ScreenshotTga, PacketsHoldAtMostOneHundredAndTwentyEightPixels)
{
    // 130 different pixels: a raw packet of 128, then one of 2; 300 equal
    // ones: runs of 128, 128 and 44.
    std::vector<uint32_t> ramp(130);
    for (uint32_t i = 0; i < 130; i++)
        ramp[i] = i * 3;
    std::vector<uint8_t> out;
    game_EncodeScreenshotTga(ramp.data(), 130, 1, &out);
    ASSERT_EQ(out.size(), 18u + 1 + 128 * 3 + 1 + 2 * 3);
    EXPECT_EQ(out[18], 0x7F);
    EXPECT_EQ(out[18 + 1 + 128 * 3], 0x01);

    const std::vector<uint32_t> flat(300, 0x102030);
    game_EncodeScreenshotTga(flat.data(), 300, 1, &out);
    EXPECT_EQ(Data(out), (std::vector<uint8_t>{ 0xFF, 0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0xAB, 0x30, 0x20, 0x10 }));
}

} // namespace
