// The options rows built so far: the volume sliders and their arrows, mouse
// on, mouse flip, the helicopter's switches and the single-player difficulty.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/profile.h"

namespace {

class OptionsTest : public ::testing::Test
{
protected:
    MenuButton button {};
    MenuScrollBar bar {};
    PilotProfile* kept = nullptr;
    void SetUp() override
    {
        kept = CurrentProfile;
        memset(&Pilots[0], 0, sizeof Pilots[0]);
        CurrentProfile = &Pilots[0];
    }
    void TearDown() override { CurrentProfile = kept; }
};

TEST_F(OptionsTest, VolumeSlidersShowStoreAndStepWithinTheirRange)
{
    GameSettings.SFXLevel = 200;
    // -1: the bar shows the setting and hears the maximum.
    EXPECT_EQ(options_FxVolSlider(&bar, -1), 255);
    EXPECT_EQ(bar.position, 200);
    options_FxVolSlider(&bar, 17);
    EXPECT_EQ(GameSettings.SFXLevel, 17);
    options_FxVolSlider(&bar, 300); // not a position of the bar
    EXPECT_EQ(GameSettings.SFXLevel, 17);
    // Arrows without a bar step the setting itself, within 0..255.
    GameSettings.DialogueLevel = 255;
    options_DialogueVolStep(&button, 1);
    EXPECT_EQ(GameSettings.DialogueLevel, 255);
    GameSettings.DialogueLevel = 0;
    options_DialogueVolStep(&button, -1);
    EXPECT_EQ(GameSettings.DialogueLevel, 0);
    options_DialogueVolStep(&button, 1);
    EXPECT_EQ(GameSettings.DialogueLevel, 1);
    options_DialogueVolStep(&button, 0); // a refresh changes nothing
    EXPECT_EQ(GameSettings.DialogueLevel, 1);
}

TEST_F(OptionsTest, MouseFlipAndMouseOnToggleAndShowThePilotsSetting)
{
    button.flags = MENU_BTN_CHECKBOX;
    options_FlipMouse(&button, 0); // refresh
    EXPECT_EQ(button.input & MENU_IN_CHECKED, 0u);
    options_FlipMouse(&button, 1);
    EXPECT_EQ(Pilots[0].invertMouse, 1);
    EXPECT_NE(button.input & MENU_IN_CHECKED, 0u);
    options_FlipMouse(&button, 0);
    EXPECT_NE(button.input & MENU_IN_CHECKED, 0u) << "a refresh keeps the tick";
    options_FlipMouse(&button, 1);
    EXPECT_EQ(Pilots[0].invertMouse, 0);
    EXPECT_EQ(button.input & MENU_IN_CHECKED, 0u);

    Pilots[0].mouseOn = 1;
    EXPECT_EQ(options_MouseOn(&button, 1), 0);
    EXPECT_EQ(button.index, 0);
    EXPECT_EQ(options_MouseOn(&button, 0), 0);
    EXPECT_EQ(options_MouseOn(&button, 1), 1);

    // Without a pilot nothing is touched.
    CurrentProfile = nullptr;
    EXPECT_EQ(options_FlipMouse(&button, 1), 0);
}

// The helicopter's three switches: toggled by the row's parameter, ticked
// only while the pilot's field is 1 (a stored 2 toggles to 3 and shows
// unticked), the value returned.
TEST_F(OptionsTest, TheHelicopterSwitchesToggleThePilotsFlightOptions)
{
    struct Row
    {
        int32_t (*fn)(void*, int32_t);
        int32_t PilotProfile::*field;
    };
    const Row rows[] = { { options_SlipControl, &PilotProfile::slipControl },
        { options_LimitCyclic, &PilotProfile::limitCyclic }, { options_RotorDamage, &PilotProfile::rotorDamage } };
    for (const Row& r : rows) {
        button = MenuButton {};
        button.flags = MENU_BTN_CHECKBOX;
        Pilots[0].*r.field = 0;
        EXPECT_EQ(r.fn(&button, 0), 0) << "refresh";
        EXPECT_EQ(button.input & MENU_IN_CHECKED, 0u);
        EXPECT_EQ(r.fn(&button, 1), 1);
        EXPECT_EQ(Pilots[0].*r.field, 1);
        EXPECT_NE(button.input & MENU_IN_CHECKED, 0u);
        Pilots[0].*r.field = 2;
        EXPECT_EQ(r.fn(&button, 1), 3);
        EXPECT_EQ(button.input & MENU_IN_CHECKED, 0u);
    }
}

TEST_F(OptionsTest, DifficultyStepsWrapBetweenMinusOneAndOne)
{
    struct Case
    {
        int32_t from;
        const char* step;
        int32_t to;
    };
    const Case cases[] = { { 1, "1", -1 }, { 0, "1", 1 }, { -1, "-1", 1 }, { 0, "-1", -1 }, { 1, "-1", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Pilots[0].spDifficulty = c.from;
        str_Copy(button.param1, sizeof button.param1, c.step);
        EXPECT_EQ(options_Difficulty(&button, 1), c.to);
        EXPECT_EQ(button.index, c.to);
    }
    EXPECT_EQ(options_Difficulty(&button, 0), 0) << "a refresh only shows it";
}

} // namespace
