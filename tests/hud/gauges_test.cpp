// The smoothed gauges the mission keeps for the local player and the HUD's
// gauge registers made from them.
#include "hud/hud.h"

#include <gtest/gtest.h>

#include "mission/mission.h"
#include "render/models/ctrlreg.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// The global LocalPlayer points at this fixture's own body, so TearDown must clear the pointer
// before the body is destroyed.
class Gauges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These maxima are what the registers divide by: a displayed mana of 10 out of 40 gives
        // 0x4000.
        def.hp = 100;
        def.mana = 40;
        body.def = &def;
        LocalPlayer.object = &body;
        MissionGauges = MissionGauges_t {};
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        MissionGauges = MissionGauges_t {};
    }
    ItemDef def {};
    Dcb body {};
};

TEST_F(Gauges, TheDisplayedValuesFollowTheBodyAnEighthATick)
{
    body.hit_points = 100;
    body.mana = 40;
    mission_Tick();
    // The gauge starts at 0, so one tick gives (100 + 0 x 7) / 8.
    EXPECT_FLOAT_EQ(MissionGauges.hitPoints, 12.5f);
    EXPECT_FLOAT_EQ(MissionGauges.mana, 5.0f);
    mission_Tick();
    EXPECT_FLOAT_EQ(MissionGauges.hitPoints, 23.4375f); // (100 + 12.5 x 7) / 8
    // Each tick leaves 7/8 of the gap, so 200 more bring it within float rounding of the target.
    for (int i = 0; i < 200; i++)
        mission_Tick();
    EXPECT_NEAR(MissionGauges.hitPoints, 100.0f, 0.01f);
    hud_SetGaugeRegisters();
    // The gauge climbs from below and may stop just short of 100, hence a range.
    EXPECT_GE(CtrlRegValues[CTRLREG_HUD_HEALTH], 0xFFF0);
    EXPECT_LE(CtrlRegValues[CTRLREG_HUD_HEALTH], 0x10000);
    // A sudden blow: the gauge runs down behind it.
    body.hit_points = 20;
    mission_Tick();
    // (20 + 100 x 7) / 8 = 90.
    EXPECT_NEAR(MissionGauges.hitPoints, 90.0f, 0.01f);
}

TEST_F(Gauges, RegistersAreTheFractionOfTheMaximumHeldToOne)
{
    // A maximum of 0 gives an empty gauge for 0 and a full one for 5.
    struct Case
    {
        float displayed;
        int32_t maximum, value;
    } cases[] = {
        { 50.0f, 100, 0x8000 },
        { 12.5f, 100, 8192 },
        { 100.0f, 100, 0x10000 },
        { 150.0f, 100, 0x10000 }, // more than the maximum shows a full gauge
        { -5.0f, 100, 0 },
        { 1.0f, 3, 21845 }, // 65536 / 3 truncated
        { 0.0f, 0, 0 },
        { 5.0f, 0, 0x10000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_GaugeRegister(c.displayed, c.maximum), c.value) << c.displayed << " / " << c.maximum;
    // Hit points come first, then mana.
    MissionGauges = { 150.0f, 10.0f };
    hud_SetGaugeRegisters();
    EXPECT_EQ(CtrlRegValues[CTRLREG_HUD_HEALTH], 0x10000);
    EXPECT_EQ(CtrlRegValues[CTRLREG_HUD_MANA], 0x4000);
}

} // namespace
