// The connection icon's state as the client's updates feed it: it comes up
// after a quiet second, shows the quiet seconds blinking, and fades away
// once packets come again.
#include "mp/neticon.h"

#include <gtest/gtest.h>

namespace {

TEST(NetIcon, ComesUpWhenQuietShowsTheSecondsAndFadesWhenPacketsReturn)
{
    NetIcon_t icon {};
    for (int32_t i = 0; i < 100; i++)
        neticon_Step(&icon, i % 60);
    EXPECT_EQ(icon.alpha, 0) << "packets within a second: nothing";
    EXPECT_EQ(icon.flags, 0);

    // Quiet: the alpha rises by 64 an update to 255, the frame shows the
    // quiet seconds (at most three).
    const int32_t rising[5] = { 64, 128, 192, 255, 255 };
    for (int32_t i = 0; i < 5; i++) {
        neticon_Step(&icon, 70 + i);
        EXPECT_EQ(icon.alpha, rising[i]) << i;
    }
    EXPECT_EQ(icon.flags, 1);
    EXPECT_EQ(icon.frame, 1);
    neticon_Step(&icon, 130);
    EXPECT_EQ(icon.frame, 2);
    neticon_Step(&icon, 1000);
    EXPECT_EQ(icon.frame, 3);
    // It blinks: frame 0 every other ten updates.
    int32_t shown = 0, blank = 0;
    for (int32_t i = 0; i < 40; i++) {
        neticon_Step(&icon, 1000 + i);
        (neticon_DrawnFrame(&icon) == 3 ? shown : blank)++;
    }
    EXPECT_EQ(shown, 20);
    EXPECT_EQ(blank, 20);

    // Packets again: the countdown (63) holds it 31 updates, then 10 less an
    // update, gone at the countdown's end.
    for (int32_t i = 0; i < 31; i++)
        neticon_Step(&icon, 0);
    EXPECT_EQ(icon.alpha, 255);
    EXPECT_EQ(neticon_DrawnFrame(&icon), 0) << "no longer held: the mast alone";
    neticon_Step(&icon, 0);
    EXPECT_EQ(icon.alpha, 245);
    for (int32_t i = 0; i < 40; i++)
        neticon_Step(&icon, 0);
    EXPECT_EQ(icon.alpha, 0);
    EXPECT_EQ(icon.flags, 0);
    EXPECT_EQ(icon.countdown, 0);
}

} // namespace
