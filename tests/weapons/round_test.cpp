// The impact queue of one tick: what the blasts of the world add and the
// tick's application takes away.
#include "weapons/round.h"

#include <gtest/gtest.h>

#include <cstring>

#include "weapons/ammodef.h"

namespace {

TEST(RoundImpacts, TheQueueTakesThirtyATickAndNothingWithoutAmmunition)
{
    round_ResetTables();
    AmmoDef kz;
    memset(&kz, 0, sizeof kz);
    kz.kztype = 3;
    const FixedVec at = { 1, 2, 3 };
    round_AddImpact(nullptr, &at, nullptr, 0, 1.0f);
    EXPECT_EQ(RoundImpactCount, 0);
    for (int i = 0; i < ROUND_IMPACTS + 5; i++)
        round_AddImpact(&kz, &at, nullptr, i, 2.5f);
    ASSERT_EQ(RoundImpactCount, ROUND_IMPACTS);
    EXPECT_EQ(RoundImpacts[29].value, 29) << "the later ones are dropped";
    EXPECT_EQ(RoundImpacts[0].kind, 3);
    EXPECT_EQ(RoundImpacts[0].position.z, 3);
    EXPECT_EQ(RoundImpacts[0].override, 2.5f);
    round_ApplyImpacts();
    EXPECT_EQ(RoundImpactCount, 0);
}

} // namespace
