// The scope reticle's geometry: posts from 0.4 to 0.71 of the radius, a line
// width that follows the screen width, stadia marks every width / 64.
#include "terrain/viewfx.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewfxReticle, PostsAndStadiaMarksFollowTheScreenWidth)
{
    GScreenVertex v[108];
    // A 640 x 480 screen: R = 240 + 60 = 300 round the centre (320, 240).
    ASSERT_EQ(viewfx_BuildReticle(300, 320, 240, 1.0f, 640, v, 108), 108);
    // The left post: centre, then inner end at 0.4 R = 120, outer at 0.71 R = 213.
    EXPECT_FLOAT_EQ(v[0].x, 320.0f);
    EXPECT_EQ(v[0].diffuse, 0x20000000u);
    EXPECT_FLOAT_EQ(v[2].x, 200.0f);
    EXPECT_FLOAT_EQ(v[5].x, 107.0f);
    // Its edges lie 2 pixels either side of the centre line (640 / 320).
    EXPECT_FLOAT_EQ(v[1].y, 238.0f);
    EXPECT_FLOAT_EQ(v[3].y, 242.0f);
    EXPECT_EQ(v[1].diffuse, 0u);
    EXPECT_EQ(v[2].diffuse, 0xFF000000u);
    // The up post runs toward smaller y.
    EXPECT_FLOAT_EQ(v[7 + 2].y, 120.0f);
    EXPECT_FLOAT_EQ(v[7 + 1].x, 318.0f);
    // Stadia marks to the right every 10 pixels, a diamond 2 pixels across.
    for (int j = 0; j < 4; j++) {
        const GScreenVertex* m = &v[28 + j * 5];
        EXPECT_FLOAT_EQ(m[0].x, 320.0f + 10.0f * (float)(j + 1));
        EXPECT_FLOAT_EQ(m[0].y, 240.0f);
        EXPECT_EQ(m[0].diffuse, 0xFF000000u);
        EXPECT_FLOAT_EQ(m[1].x - m[0].x, 2.0f);
        EXPECT_EQ(m[1].diffuse, 0x10000000u);
    }
    // Then left, down and up.
    EXPECT_FLOAT_EQ(v[28 + 4 * 5].x, 310.0f);
    EXPECT_FLOAT_EQ(v[28 + 8 * 5].y, 250.0f);
    EXPECT_FLOAT_EQ(v[28 + 12 * 5].y, 230.0f);
}

TEST(ViewfxReticle, HorizontalPostsTakeTheAspectFactor)
{
    GScreenVertex v[108];
    ASSERT_EQ(viewfx_BuildReticle(100, 0, 0, 2.0f, 320, v, 108), 108);
    EXPECT_FLOAT_EQ(v[2].x, -80.0f); // 0.4 x 100 x 2
    EXPECT_FLOAT_EQ(v[7 + 2].y, -40.0f); // vertical posts unscaled
    EXPECT_EQ(viewfx_BuildReticle(100, 0, 0, 1.0f, 320, v, 107), 0) << "too little room";
}

} // namespace
