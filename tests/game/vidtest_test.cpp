// The graphics detail levels suggested from the device's capabilities and
// the processor's speed, each row worked out by hand.
#include "game/vidtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int64_t MB = 1 << 20;

struct Case
{
    VideoDetailInput in;
    int32_t level;
    std::vector<int32_t> words;
};

TEST(VideoDetail, SuggestedFromTheDevice)
{
    const Case cases[] = {
        // A capable device: terrain 3 with more than 128 MB, water 3 with shaders.
        { { 1, 1, 256 * MB, 0 }, 2, { 3, 2, 0, 3, 3, 2, 4, 1, 1, 0 } },
        { { 1, 0, 128 * MB, 0 }, 2, { 2, 2, 0, 2, 3, 2, 4, 1, 1, 0 } },
        // Without hardware transform and lighting: the low levels, no foliage.
        { { 0, 1, 256 * MB, 0 }, 1, { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 } },
        { { 0, 0, 64 * MB, 0 }, 0, { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 } },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> w(VIDEO_DETAIL_WORDS, -1);
        EXPECT_EQ(game_SuggestVideoDetail(&c.in, w.data()), c.level);
        EXPECT_EQ(w, c.words) << c.in.capable << " " << c.in.features << " " << c.in.videoMemory;
    }
}

TEST(VideoDetail, ByProcessorSpeed)
{
    const Case cases[] = {
        { { 0, 1, 256 * MB, 2000 }, 0, { 0, 0, 2, 1, 0, 0, 1, 0, 1, 1 } },
        // Below 680 MHz the shaders decide the first word and the level.
        { { 1, 1, 256 * MB, 679 }, 1, { 1, 0, 0, 1, 0, 0, 1, 1, 1, 0 } },
        { { 1, 0, 64 * MB, 500 }, 0, { 0, 0, 1, 1, 0, 0, 1, 1, 1, 0 } },
        // 680 to 1050 MHz: not fast.
        { { 1, 1, 256 * MB, 1050 }, 2, { 1, 1, 0, 3, 2, 1, 1, 1, 1, 0 } },
        // Fast with shaders and more than 128 MB: the shadow word (and the level) 3.
        { { 1, 1, 256 * MB, 1051 }, 3, { 2, 2, 0, 3, 3, 2, 1, 1, 1, 0 } },
        { { 1, 1, 128 * MB, 2000 }, 2, { 2, 2, 1, 3, 2, 2, 1, 1, 1, 0 } },
        { { 1, 0, 256 * MB, 2000 }, 2, { 1, 2, 0, 2, 2, 2, 1, 1, 1, 0 } },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> w(VIDEO_DETAIL_WORDS, -1);
        EXPECT_EQ(game_SuggestVideoDetailByCpu(&c.in, w.data()), c.level);
        EXPECT_EQ(w, c.words) << c.in.capable << " " << c.in.features << " " << c.in.videoMemory << " "
                              << c.in.cpuMhz;
    }
}

} // namespace
