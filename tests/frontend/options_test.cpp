// The options rows: the volume sliders and their arrows, and the pilot's
// devices and helicopter flight options with what each shows on refresh.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/profile.h"

namespace {

// Runs the options screen's callbacks on a button or scroll bar owned by the fixture and checks
// what lands in Pilots[0], in GameSettings and on the control itself. For buttons a second
// argument of 0 refreshes and a non-zero one applies; sliders refresh on -1 and store a position
// otherwise. Each test starts with CurrentProfile pointing at a zeroed Pilots[0], and TearDown
// restores the pointer and clears the joystick flags. A refresh can also correct the pilot's
// fields, so the order of calls within a test matters.
class OptionsTest : public ::testing::Test
{
protected:
    MenuButton button {};
    MenuScrollBar bar {};
    PilotProfile* kept = nullptr;
    void SetUp() override
    {
        kept = CurrentProfile;
        // Tests count on zero in the fields they do not set, such as the flight control set of 0
        // that options_InitControls replaces.
        memset(&Pilots[0], 0, sizeof Pilots[0]);
        CurrentProfile = &Pilots[0];
    }
    void TearDown() override
    {
        CurrentProfile = kept;
        // These globals describe the joystick hardware and are set by single tests; left on, they
        // would enable rows that the next test expects to be disabled.
        ProfileJoystickPresent = ProfileJoystickThrottle = ProfileJoystickRudder = ProfileJoystickForceFeedback = 0;
    }
    // A fresh button with that first parameter.
    MenuButton* Button(const char* param1 = "", uint32_t flags = 0)
    {
        // There is one button for the whole fixture: a new call wipes the state, tick and index of
        // the last one, so results must be read before it.
        button = MenuButton {};
        str_Copy(button.param1, sizeof button.param1, param1);
        button.flags = flags;
        return &button;
    }
    static bool Ticked(const MenuButton& b) { return (b.input & MENU_IN_CHECKED) != 0; }
};

TEST_F(OptionsTest, VolumeSlidersShowStoreAndStepWithinTheirRange)
{
    // The fixture does not reset GameSettings, so the test stores its starting levels itself.
    GameSettings.SFXLevel = 200;
    // -1: the bar shows the setting and hears the maximum.
    EXPECT_EQ(options_FxVolSlider(&bar, -1), 255);
    EXPECT_EQ(bar.position, 200);
    options_FxVolSlider(&bar, 17);
    EXPECT_EQ(GameSettings.SFXLevel, 17);
    options_FxVolSlider(&bar, 300); // not a position of the bar
    // A position out of range is ignored, not clamped: 300 leaves 17 and does not become 255.
    EXPECT_EQ(GameSettings.SFXLevel, 17);
    // Arrows without a bar step the setting itself, within 0..255.
    GameSettings.DialogueLevel = 255;
    // At the end of the range a step does nothing; it neither wraps to 0 nor passes 255.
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
    // A click changes the setting and the tick together, without a refresh in between.
    options_FlipMouse(&button, 1);
    EXPECT_EQ(Pilots[0].invertMouse, 1);
    EXPECT_NE(button.input & MENU_IN_CHECKED, 0u);
    options_FlipMouse(&button, 0);
    EXPECT_NE(button.input & MENU_IN_CHECKED, 0u) << "a refresh keeps the tick";
    options_FlipMouse(&button, 1);
    EXPECT_EQ(Pilots[0].invertMouse, 0);
    EXPECT_EQ(button.input & MENU_IN_CHECKED, 0u);

    Pilots[0].mouseOn = 1;
    // The new value comes back both as the result and in the button's index.
    EXPECT_EQ(options_MouseOn(&button, 1), 0);
    EXPECT_EQ(button.index, 0);
    // The refresh must report 0 without toggling; the click after it then gives 1.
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
        // A pointer to member lets one loop check each callback against its own field of the
        // profile.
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
        // The field is not brought back to 0 or 1: from 2 the toggle gives 3, and the tick goes
        // away because it wants exactly 1.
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
    // The step is read from the button's parameter. Past either end it comes round: 1 + 1 gives
    // -1, and -1 - 1 gives 1.
    const Case cases[] = { { 1, "1", -1 }, { 0, "1", 1 }, { -1, "-1", 1 }, { 0, "-1", -1 }, { 1, "-1", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Pilots[0].spDifficulty = c.from;
        str_Copy(button.param1, sizeof button.param1, c.step);
        EXPECT_EQ(options_Difficulty(&button, 1), c.to);
        EXPECT_EQ(button.index, c.to);
    }
    // The last case left 0 and the parameter is still "-1", so a refresh that stepped would return
    // -1 here.
    EXPECT_EQ(options_Difficulty(&button, 0), 0) << "a refresh only shows it";
}

TEST_F(OptionsTest, TheFlightDeviceSetsTheMouseTheJoystickAndTheTargeting)
{
    struct Case
    {
        const char* param;
        // Device 1 is the mouse, 2 the joystick and 3 both. Targeting set 1 comes with device 2
        // alone, and the target device is 1 for the mouse and 2 for the others.
        int32_t device, mouse, joystick, targeting, targetDevice;
    } cases[] = {
        { "1", 1, 1, 0, 0, 1 }, { "2", 2, 0, 1, 1, 2 }, { "3", 3, 1, 1, 0, 2 },
        { "7", 3, 1, 1, 0, 2 }, { "0", 1, 1, 0, 0, 1 }, // kept within 1..3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        options_FlightControl(Button(c.param), 1);
        EXPECT_EQ(Pilots[0].flightDevice, c.device);
        EXPECT_EQ(Pilots[0].mouseOn, c.mouse);
        EXPECT_EQ(Pilots[0].joystickOn, c.joystick);
        EXPECT_EQ(Pilots[0].targetingSet, c.targeting);
        EXPECT_EQ(Pilots[0].targetDevice, c.targetDevice);
    }
}

TEST_F(OptionsTest, WithoutAJoystickOnlyTheMouseFliesAndTheJoysticksRowsAreOff)
{
    Pilots[0].flightDevice = 2;
    // All of these start at 1 so that the refreshes below can be seen to clear them.
    Pilots[0].joystickOn = Pilots[0].throttleOn = Pilots[0].forceFeedback = 1;
    options_FlightControl(Button("2"), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
    // The refresh does more than disable the row: with no joystick present it puts the pilot's
    // device 2 back to 1.
    EXPECT_EQ(Pilots[0].flightDevice, 1);
    options_FlightControl(Button("3"), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
    options_FlightControl(Button("1"), 0);
    EXPECT_EQ(button.state, MENU_STATE_PRESSED) << "device 1 shows selected";
    const struct
    {
        int32_t (*fn)(void*, int32_t);
        int32_t PilotProfile::*field;
    } rows[] = { { options_JoystickOn, &PilotProfile::joystickOn }, { options_ThrottleOn, &PilotProfile::throttleOn },
        { options_ForceFeedback, &PilotProfile::forceFeedback } };
    for (const auto& r : rows) {
        r.fn(Button(), 0);
        EXPECT_EQ(button.state, MENU_STATE_DISABLED);
        // Without the hardware a refresh also switches the stored option off, so the profile does
        // not keep a setting that its disabled row could not change.
        EXPECT_EQ(Pilots[0].*r.field, 0);
    }
    // The joystick's own rows with the mouse flying alone.
    Pilots[0].rudderOn = 1;
    // The pedals are present and switched on, so what disables the reverse row is the flight
    // device, which is 1 by now.
    ProfileJoystickRudder = 1;
    options_ReverseRudder(Button(), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
    options_HatSwitch(Button(), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
}

TEST_F(OptionsTest, WithAJoystickItsRowsFollowTheHardwareAndTheChosenDevice)
{
    // The rudder flag stays 0, which the check of the rudder row further down needs.
    ProfileJoystickPresent = ProfileJoystickThrottle = 1;
    // The first call chooses device 2 and the second refreshes a fresh button, so the pressed
    // state comes from the stored device and not from the click.
    options_FlightControl(Button("2"), 1);
    options_FlightControl(Button("2"), 0);
    EXPECT_EQ(button.state, MENU_STATE_PRESSED) << "the current device shows selected";
    options_FlightControl(Button("1"), 0);
    EXPECT_EQ(button.state, MENU_STATE_NORMAL);
    Pilots[0].throttleOn = 1;
    options_ThrottleOn(Button("", MENU_BTN_CHECKBOX), 0);
    EXPECT_TRUE(Ticked(button));
    EXPECT_NE(button.state, MENU_STATE_DISABLED);
    // The reverse row follows the pilot's throttleOn as well as the hardware: the two refreshes
    // differ in that field alone.
    options_ReverseThrottle(Button(), 0);
    EXPECT_NE(button.state, MENU_STATE_DISABLED) << "the throttle is on";
    Pilots[0].throttleOn = 0;
    options_ReverseThrottle(Button(), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
    options_RudderOn(Button(), 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED) << "no rudder pedals";
    // throttleOn was set to 0 above, so one click brings it to 1.
    EXPECT_EQ(options_ThrottleOn(Button(), 1), 1) << "used: toggled";
}

TEST_F(OptionsTest, ControlSetsViewSetsAndTargetingSetsStayInTheirRanges)
{
    // Flight control sets are stored as the parameter gives them, while view and targeting sets
    // are stored one lower. Choosing view "3" stores view set 2 and flight control set 3; choosing
    // flight control set "2" stores view set 1.
    struct Case
    {
        int32_t (*fn)(void*, int32_t);
        const char* param;
        int32_t flightSet, viewSet, targetingSet;
    } cases[] = {
        { options_FlightControlSet, "2", 2, 1, 0 },
        { options_FlightControlSet, "4", 4, 1, 0 }, // 4 leaves the view set
        { options_FlightControlSet, "9", 0, 1, 0 },
        { options_ViewSet, "3", 3, 2, 0 },
        { options_ViewSet, "7", 3, 2, 0 },
        { options_ViewSet, "0", 1, 0, 0 },
        { options_TargetingSet, "2", 1, 0, 1 },
        { options_TargetingSet, "5", 1, 0, 1 },
        { options_TargetingSet, "-3", 1, 0, 0 },
    };
    // The cases run in order on one profile that is not reset, so each expects what the cases
    // before it left. The view set of 1 in the second and third comes from the first, and
    // reordering them would break the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        c.fn(Button(c.param), 1);
        EXPECT_EQ(Pilots[0].flightControlSet, c.flightSet);
        EXPECT_EQ(Pilots[0].viewSet, c.viewSet);
        // The parameter is clamped before it is stored: "5" ends as set 1 like "2", and "-3" as
        // set 0.
        EXPECT_EQ(Pilots[0].targetingSet, c.targetingSet);
    }
    // A refresh selects the button of the current set only.
    options_TargetingSet(Button("1"), 0);
    EXPECT_EQ(button.state, MENU_STATE_PRESSED);
    options_TargetingSet(Button("2"), 0);
    EXPECT_EQ(button.state, MENU_STATE_NORMAL);
}

TEST_F(OptionsTest, TheTargetDeviceStepsAndTakesTheMouseOnlyFromAnEvenDevice)
{
    // Device 1 is the mouse alone, where a step has to leave the target device unchanged.
    Pilots[0].flightDevice = 1;
    Pilots[0].targetDevice = 1;
    options_TargetDevice(Button("1"), 1);
    EXPECT_EQ(Pilots[0].targetDevice, 1) << "nothing with the mouse alone";
    Pilots[0].flightDevice = 2;
    Pilots[0].mouseOn = 1;
    // From 1 to 2: targeting leaves the mouse, so under device 2 the same click also clears
    // mouseOn and the tick.
    options_TargetDevice(Button("1"), 1);
    EXPECT_EQ(Pilots[0].targetDevice, 2);
    EXPECT_EQ(Pilots[0].mouseOn, 0);
    EXPECT_FALSE(Ticked(button));
    options_TargetDevice(Button("1"), 1);
    EXPECT_EQ(Pilots[0].targetDevice, 1) << "past 2 it is 1 again";
    EXPECT_EQ(Pilots[0].mouseOn, 1);
    EXPECT_TRUE(Ticked(button));
    // The target device is 1 again, so this is the same step that cleared mouseOn under device 2;
    // under device 3 the mouse also flies and has to stay on.
    Pilots[0].flightDevice = 3;
    options_TargetDevice(Button("1"), 1);
    EXPECT_EQ(Pilots[0].mouseOn, 1) << "device 3 keeps the mouse";
}

TEST_F(OptionsTest, TheFanTailMixMovesTheFanTailBitToTheRudderOrTheStrafeAxis)
{
    PilotProfile& p = Pilots[0];
    p.flightDevice = 2;
    p.bindingCount = 3;
    // This binding matches neither of the two commands, so the rudder and strafe bindings have to
    // be found by command id and not by position.
    p.bindings[0].commandId = 100;
    p.bindings[1].commandId = 267; // rudder
    // Two bits with different fates: 0x2000 is replaced when the mix goes on, while 0x4000000 must
    // survive both clicks.
    p.bindings[1].flags = 0x2000 | 0x4000000;
    p.bindings[2].commandId = 269; // strafe
    p.bindings[2].flags = 0x1000;
    // A second joystick input on the strafe axis, which switching the mix on has to clear along
    // with the flag.
    p.bindings[2].joy2 = 5;
    options_MixFantail(Button("1"), 1);
    EXPECT_EQ(p.mixFanTail, 1);
    EXPECT_EQ(p.bindings[1].flags, 0x1000u | 0x4000000u) << "the rudder's axis bits give way to 0x1000";
    EXPECT_EQ(p.bindings[2].flags, 0u);
    EXPECT_EQ(p.bindings[2].joy2, 0);
    options_MixFantail(Button("1"), 1);
    EXPECT_EQ(p.mixFanTail, 0);
    EXPECT_EQ(p.bindings[2].flags, 0x1000u) << "off: the strafe axis carries it";
    // Switching off removes 0x1000 from the rudder but does not bring back its earlier 0x2000.
    EXPECT_EQ(p.bindings[1].flags, 0x4000000u);
    // A refresh with nothing else on the tail switches the mix on.
    options_MixFantail(Button("1", MENU_BTN_CHECKBOX), 0);
    EXPECT_EQ(p.mixFanTail, 1);
    EXPECT_TRUE(Ticked(button));
    // Same refresh as before except for rudderOn, so this field alone keeps the mix from being
    // switched on.
    p.mixFanTail = 0;
    p.rudderOn = 1;
    options_MixFantail(Button("1"), 0);
    EXPECT_EQ(p.mixFanTail, 0) << "the rudder pedals turn the tail";
}

TEST_F(OptionsTest, TheControlsScreenFindsTheHatModeInThePilotsBindings)
{
    PilotProfile& p = Pilots[0];
    // Sets the name and joystick input of one binding. Later calls overwrite single entries, so
    // the others keep their earlier values.
    auto Bind = [&](int32_t i, const char* name, uint8_t joy) {
        str_Copy(p.bindings[i].name, sizeof p.bindings[i].name, name);
        p.bindings[i].joy = joy;
    };
    p.bindingCount = 4;
    Bind(0, "collective_inc", 129);
    Bind(1, "collective_dec", 130);
    Bind(2, "turn_left", 131);
    Bind(3, "turn_right", 132);
    // options_HatMode gives what the last options_InitControls found, so the screen has to be
    // initialised again after each change of the bindings.
    options_InitControls(Button(), 1);
    EXPECT_EQ(options_HatMode(), 1);
    EXPECT_EQ(p.flightControlSet, 2) << "a set of 0 becomes 2";
    // Both modes share the collective on 129 and 130; inputs 131 and 132 decide, with turning for
    // mode 1 and weapon cycling for mode 2.
    Bind(2, "cycleweaponP", 131);
    Bind(3, "cycleweaponN", 132);
    options_InitControls(Button(), 1);
    EXPECT_EQ(options_HatMode(), 2);
    // One binding away from its expected input is enough to lose the mode: 7 instead of 130 gives
    // 0.
    Bind(1, "collective_dec", 7);
    options_InitControls(Button(), 1);
    EXPECT_EQ(options_HatMode(), 0);
}

TEST_F(OptionsTest, FriendliesAreOffUnderTargetingSetOneAndTheAltitudeSwitchesAreTheSettings)
{
    Pilots[0].targetFriendlies = 1;
    Pilots[0].targetingSet = 1;
    options_TargetFriendlies(Button("", MENU_BTN_CHECKBOX), 0);
    // Under targeting set 1 the refresh writes the pilot's field back to 0 as well as disabling
    // the row.
    EXPECT_EQ(Pilots[0].targetFriendlies, 0);
    EXPECT_EQ(button.state, MENU_STATE_DISABLED);
    EXPECT_FALSE(Ticked(button));
    Pilots[0].targetingSet = 0;
    options_TargetFriendlies(Button("", MENU_BTN_CHECKBOX), 1);
    // The refresh gets the same button, since a new one from Button would need the checkbox flag
    // again. The field was cleared above, so the click has turned it on.
    options_TargetFriendlies(&button, 0);
    EXPECT_TRUE(Ticked(button));
    GameSettings.AltLock = 0;
    GameSettings.AltLockType = 1;
    EXPECT_EQ(options_AltitudeLock(Button(), 1), 1);
    EXPECT_EQ(GameSettings.AltLock, 1);
    EXPECT_EQ(options_AltitudeMode(Button(), 0), 1) << "a refresh shows it";
    EXPECT_EQ(button.index, 1);
    // The refresh left the mode at 1, so this click toggles it to 0.
    EXPECT_EQ(options_AltitudeMode(Button(), 1), 0);
}

} // namespace
