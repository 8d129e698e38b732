// The debris ring, its kind table, the random spin rates and the periodic
// sounds at objects.
#include "terrain/fx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "core/rand.h"
#include "core/svclog.h"
#include "world/dcb.h"

namespace {

class FxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shared state that outlives a test; the fixed seed makes the random draws repeatable.
        fx_ResetDebris();
        svclog_Clear();
        snd_ClearRecord();
        math_LibSeed(7);
    }
};

TEST_F(FxTest, KindsAreFoundByNameWithoutRegardToCase)
{
    EXPECT_EQ(fx_FindDebrisKind("chunk_l"), 4);
    EXPECT_EQ(fx_FindDebrisKind("CHUNKSF_M"), 11);
    EXPECT_EQ(fx_FindDebrisKind("GRAVEL"), 0) << "unknown names are the hull row";
    EXPECT_EQ(fx_FindDebrisKind(nullptr), 0);
    // An index below 0 or past the last row falls back to row 0, as an unknown name does.
    EXPECT_STREQ(fx_DebrisKindAt(-1)->name, "HULL");
    EXPECT_STREQ(fx_DebrisKindAt(DEBRIS_KINDS)->name, "HULL");
    EXPECT_EQ(fx_DebrisKindAt(1)->chance, 0.5f); // WHEEL
}

TEST_F(FxTest, TheRingOverwritesItsOldestPiece)
{
    DebrisPiece* first = fx_TakeDebrisPiece();
    first->active = 1;
    first->scale = 3.0f;
    // Starts at 1 because first has already used one place; the take after the loop is the one
    // that wraps.
    for (int i = 1; i < DEBRIS_PIECES; i++)
        EXPECT_NE(fx_TakeDebrisPiece(), first);
    DebrisPiece* again = fx_TakeDebrisPiece();
    EXPECT_EQ(again, first) << "the 129th piece";
    // Taking a piece resets it: the 1 and 3.0 set above must not leak into its next use.
    EXPECT_EQ(again->active, 0);
    EXPECT_EQ(again->scale, 1.0f);
}

TEST_F(FxTest, ARandomSpinRateLiesBetweenItsBounds)
{
    // 2.5 and 16 degrees a tick in BinAngle units (11930464 a degree).
    for (int i = 0; i < 500; i++) {
        const uint32_t v = fx_RandomDebrisSpeed(2.5f, 16);
        ASSERT_GE(v, 29826160u);
        ASSERT_LT(v, 16u * 11930464u);
    }
}

TEST_F(FxTest, APeriodicSoundPlaysWithinASecondThenEveryThreeToFiveSeconds)
{
    Dcb o {};
    o.type_index = 1;
    ASSERT_EQ(fx_AddEffectSlot(3, 6, "SHIP_CREAK", &o), 6);
    std::vector<int> plays;
    // 40 seconds of 62 ticks. At the latest the first sound comes at tick 61 and the next ones 310
    // ticks apart, so the eighth comes by 61 + 7 x 310 = 2231, inside the 2480 ticks run.
    for (int t = 0; t < 62 * 40; t++) {
        svclog_Clear();
        snd_ClearRecord();
        fx_TickDebris();
        if (snd_RecordCountName("SHIP_CREAK") == 1) plays.push_back(t);
    }
    ASSERT_GE(plays.size(), 8u);
    EXPECT_LT(plays[0], 62);
    for (size_t i = 1; i < plays.size(); i++) {
        const int gap = plays[i] - plays[i - 1];
        EXPECT_TRUE(gap == 3 * 62 || gap == 4 * 62 || gap == 5 * 62) << gap;
    }
    fx_RemoveObjectEffectSlot(&o, "ship_creak");
    svclog_Clear();
    snd_ClearRecord();
    // Six seconds outlast the longest gap of five, so silence shows that the slot is gone,
    // although it was removed by a name in lower case.
    for (int t = 0; t < 62 * 6; t++)
        fx_TickDebris();
    EXPECT_EQ(snd_RecordCount(), 0);
}

TEST_F(FxTest, AFullSlotTableDropsTheNewSound)
{
    Dcb o {};
    for (int i = 0; i < EFFECT_SLOTS; i++)
        ASSERT_EQ(fx_AddEffectSlot(1, 0, "A", &o), 1) << "a maximum of 0 counts as 1";
    // The table's size as the result means refused; a stored sound returns its maximum, here 2
    // once the slots are freed.
    EXPECT_EQ(fx_AddEffectSlot(1, 2, "B", &o), EFFECT_SLOTS);
    fx_RemoveObjectEffectSlots(&o);
    EXPECT_EQ(fx_AddEffectSlot(1, 2, "B", &o), 2);
}

} // namespace
