// The movie texture's size on a device that wants power-of-two textures.
#include <gtest/gtest.h>

#include "mission/movie.h"

TEST(Movie, TextureSidesRoundUpToAPowerOfTwoFromEightTo2048)
{
    const struct
    {
        int32_t side, texture;
    } cases[] = { { 1, 8 }, { 8, 8 }, { 9, 16 }, { 240, 256 }, { 320, 512 }, { 480, 512 }, { 640, 1024 },
        { 1024, 1024 }, { 1025, 2048 }, { 2048, 2048 } };
    for (const auto& c : cases)
        EXPECT_EQ(movie_TextureSide(c.side), c.texture) << c.side;
    // A 640 x 480 movie then uses 0..0.625 and 0..0.9375 of a 1024 x 512 texture.
    EXPECT_FLOAT_EQ(640.0f / (float)movie_TextureSide(640), 0.625f);
    EXPECT_FLOAT_EQ(480.0f / (float)movie_TextureSide(480), 0.9375f);
}
