// The AI helicopter's stand-in move: its rotor feeds one downwash volume at
// the helicopter's transform, taken again after a reset, and it flies its
// marker path at its pass speed facing its way.
#include "ai/aiveh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "terrain/fx.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

class AivehTest : public ::testing::Test
{
protected:
    Dcb heli {};
    void SetUp() override
    {
        WorldTick.tickCount = 10;
        fx_ResetDownwash();
        heli.place = Orient { 5 << 16, 6 << 16, 40 << 16, 0, 0, 0 };
    }
    void TearDown() override { fx_ResetDownwash(); }
};

TEST_F(AivehTest, TheRotorFeedsOneVolumeAtTheHelicopter)
{
    aiveh_RotorUpdate(&heli, 1);
    EXPECT_EQ(aiveh_Rotor(&heli)->downwash, 0x8000);
    EXPECT_EQ(DownwashCount, 1);
    aiveh_RotorUpdate(&heli, 1);
    EXPECT_EQ(DownwashCount, 1) << "refreshed, not created again";
    const DownwashVolume& v = DownwashVolumes[0];
    EXPECT_EQ(v.hub.x, 5 << 16);
    EXPECT_EQ(v.hub.z, 40 << 16);
    EXPECT_EQ(v.strength, AIVEH_ROTOR_FULL / 3276) << "a rotor at full speed: about 1.0";
    EXPECT_EQ(v.reach, 0x1E0000);
    EXPECT_EQ(v.influenceRadius, 45 << 16);
    const FixedVec below = { 5 << 16, 6 << 16, 30 << 16 };
    EXPECT_EQ(fx_DownwashAt(&below, nullptr), 65536);
    // A new mission empties the table: the old handle names nothing of ours.
    fx_ResetDownwash();
    aiveh_RotorUpdate(&heli, 1);
    EXPECT_EQ(DownwashCount, 1);
    EXPECT_EQ(DownwashVolumes[0].owner, &heli);
}

TEST_F(AivehTest, WithoutAPathTheHelicopterHovers)
{
    aiveh_HeloMove(&heli);
    EXPECT_EQ(heli.place.x, 5 << 16);
    EXPECT_EQ(heli.place.z, 40 << 16);
    EXPECT_EQ(DownwashCount, 1) << "its rotor still blows";
}

} // namespace
