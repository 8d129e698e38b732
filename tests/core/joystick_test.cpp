// Game controllers: axis scaling, hat directions, and the virtual controller
// found, selected and polled through SDL's joystick interface.
#include <gtest/gtest.h>

#include <cstring>

#include "core/joystick.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinputtest.h"

namespace {

TEST(ControllerScale, RawReadingsScaleToTheHandComputedValues)
{
    struct Case
    {
        int32_t raw, scaled;
    } const cases[] = {
        { 0x8000, 0 }, { 0x8000 + 0x800, 0 }, // the dead zone's edges
        { 0x8000 - 0x800, 0 }, { 0, -1023 }, { 0xFFFF, 1023 },
        { 0x8000 + 0x900, 9 }, // (2182 * 256 + 0x8000) >> 16
        { 0x8000 - 0x900, -9 }, // (2182 * -256 + 0x8000) >> 16 = -525824 >> 16, rounded down
    };
    for (const Case& c : cases)
        EXPECT_EQ(input_ScaleAxis(c.raw), c.scaled) << "raw " << c.raw;
}

TEST(ControllerHat, DirectionsSetTheirButtonBitsAndClearTheOthers)
{
    struct Case
    {
        uint32_t hat;
        uint32_t bits; // of 128..131: up, down, left, right
    } const cases[] = {
        { 0, 0x1 },
        { 2200, 0x1 },
        { 4500, 0x9 },
        { 9000, 0x8 },
        { 13500, 0xA },
        { 18000, 0x2 },
        { 22500, 0x6 },
        { 27000, 0x4 },
        { 31500, 0x5 },
        { 35999, 0x1 },
        { 0xFFFF, 0 },
        { 0xFFFFFFFF, 0 },
    };
    for (const Case& c : cases) {
        input_ClearControllerState();
        ControllerInput.buttons[4] = 0xFu; // stale directions are cleared
        input_PovToButtons(c.hat, 128);
        EXPECT_EQ(ControllerInput.buttons[4] & 0xFu, c.bits) << "hat " << c.hat;
    }
}

class VirtualController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dinputtest_SetHapticRecording(1);
        ASSERT_EQ(dinput_Create(), 0) << SDL_ERROR_HINT;
        ASSERT_EQ(dinput_AttachVirtual(), 0) << "SDL refused the virtual joystick";
        input_InitDirectInput(nullptr, nullptr);
    }
    void TearDown() override
    {
        input_ReleaseDirectInput();
        dinput_DetachVirtual();
        dinput_Release();
        dinputtest_SetHapticRecording(0);
    }
    static constexpr const char* SDL_ERROR_HINT = "the joystick interface did not start";
};

TEST_F(VirtualController, IsFoundSelectedAndShowsItsFeatures)
{
    ASSERT_EQ(input_ControllerCount(), 1);
    ControllerDevice* c = input_ActiveController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, input_FirstController());
    EXPECT_EQ(c->kind, CTRL_KIND_DIRECTINPUT);
    EXPECT_EQ(c->joystickNumber, -1);
    EXPECT_STREQ(c->product, c->name);
    // Present, throttle, rudder, hat 0 and (with the recording backend) force feedback.
    EXPECT_EQ(c->capabilities, 0x8Fu);
    const uint8_t caps[8] = { 1, 1, 1, 1, 0, 0, 0, 1 };
    EXPECT_EQ(memcmp(ControllerCaps, caps, 8), 0);
}

TEST_F(VirtualController, PollScalesTheStickAndSetsTriggerAndHatBits)
{
    ASSERT_EQ(dinput_SetVirtualAxis(0, 32767), 0);
    ASSERT_EQ(dinput_SetVirtualAxis(1, -32768), 0);
    ASSERT_EQ(dinput_SetVirtualButton(0, 1), 0);
    ASSERT_EQ(dinput_SetVirtualHat(0, 0x1 | 0x2), 0); // up and right
    input_PollController();
    EXPECT_EQ(ControllerInput.axes[0], 1023);
    EXPECT_EQ(ControllerInput.axes[1], 0xFC01); // -1023 as a 16-bit pattern
    EXPECT_EQ(ControllerInput.axes[2], 0); // throttle and rudder centred
    EXPECT_EQ(ControllerInput.axes[3], 0);
    EXPECT_EQ(ControllerInput.buttons[0], 0x1u); // the trigger is button bit 0
    EXPECT_EQ(ControllerInput.buttons[4], 0x1u | 0x8u); // hat 0 up and right: bits 128 and 131

    // A latched bit lasts while its button is held.
    ControllerInput.latched[0] = 0x1;
    input_PollController();
    EXPECT_EQ(ControllerInput.latched[0], 0x1u);
    ASSERT_EQ(dinput_SetVirtualButton(0, 0), 0);
    input_PollController();
    EXPECT_EQ(ControllerInput.buttons[0], 0u);
    EXPECT_EQ(ControllerInput.latched[0], 0u);
}

TEST_F(VirtualController, ADetachedControllerPollsAsCleared)
{
    ASSERT_EQ(dinput_SetVirtualButton(3, 1), 0);
    input_PollController();
    EXPECT_EQ(ControllerInput.buttons[0], 0x8u);
    dinput_DetachVirtual();
    input_PollController();
    // The device is gone: its readings reset (buttons up, axes centred).
    EXPECT_EQ(ControllerInput.buttons[0], 0u);
    EXPECT_EQ(ControllerInput.axes[0], 0);
}

TEST(ControllerList, WithoutADeviceNothingIsActiveAndPollsClear)
{
    input_InitDirectInput(nullptr, nullptr);
    EXPECT_EQ(input_ControllerCount(), 0);
    EXPECT_EQ(input_ActiveController(), nullptr);
    const uint8_t none[8] = {};
    EXPECT_EQ(memcmp(ControllerCaps, none, 8), 0);
    ControllerInput.buttons[0] = 5;
    input_PollController();
    EXPECT_EQ(ControllerInput.buttons[0], 0u);
    input_ReleaseDirectInput();
}

} // namespace
