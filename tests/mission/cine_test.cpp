// The mission endings' clock: an ended single-player mission is left by
// itself (MissionEndCode 1) once its ending screen has held 18600 world
// ticks; the winning ending's screen comes after the player's own view has
// held for its 595 ticks, the losing one's on the second tick.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "mission/cine.h"

namespace {

// World ticks from the start of the ending to the tick on which it ends the
// mission; -1 when it does not within `limit`.
int32_t TicksToEnd(void (*start)(), int32_t limit)
{
    MissionEndCode = 0;
    MissionOver = 0;
    start();
    for (int32_t t = 1; t <= limit; t++) {
        cine_Tick();
        if (MissionEndCode != 0) return t;
    }
    return -1;
}

TEST(CineEnding, EachEndingLeavesTheMissionWhenItsScreenHasHeldFiveMinutes)
{
    struct Case
    {
        const char* name;
        void (*start)();
        int32_t kind;
        int32_t ticks; // by hand: the ticks before the screen, then 18600 and one more
    };
    const Case cases[] = {
        { "win", cine_StartWinEnding, CINE_ENDING_WIN, 596 + 18600 + 1 },
        { "lose", cine_StartLoseEnding, CINE_ENDING_LOSE, 2 + 18600 + 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TicksToEnd(c.start, 30000), c.ticks);
        EXPECT_EQ(CineEnding.kind, c.kind);
        EXPECT_EQ(MissionEndCode, 1);
    }
    // The losing ending marks the mission over itself; the winning one leaves
    // that to the end-of-mission routine.
    MissionOver = 0;
    cine_StartLoseEnding();
    EXPECT_EQ(MissionOver, 1);
    EXPECT_EQ(cine_EndingRuns(), 1);

    cine_ClearEnding();
    EXPECT_EQ(cine_EndingRuns(), 0);
    MissionEndCode = 0;
    MissionOver = 0;
}

} // namespace
