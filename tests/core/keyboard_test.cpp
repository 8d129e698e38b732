// The keyboard, driven by synthetic SDL key events through the platform's
// translation and the main window's procedure.
#include <gtest/gtest.h>

#include <vector>

#include "core/input.h"
#include "core/sys.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "support/win32_fixture.h"

namespace {

// The held-key table's entry of a virtual key.
int Held(int vk)
{
    return Keyboard.keyDown[vk];
}

class KeyboardTest : public MainWindowTest
{
protected:
    void Press(int scancode)
    {
        plat_TestKey(main, scancode, 1, 0);
        plat_TestKey(main, scancode, 0, 0);
    }
};

TEST_F(KeyboardTest, EventsCarryTheShiftControlRepeatAndExtendedFlags)
{
    struct Step
    {
        int scancode; // 0: type the text instead
        int down;
        int repeat;
        const char* text;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<uint32_t> events; // packed: key, character << 8, flags << 16
        int heldVk; // a key the table must show down afterwards, or -1
    };
    const Case cases[] = {
        { "Shift, then a letter typed with it",
            { { PLAT_SC_LSHIFT, 1, 0, nullptr }, { PLAT_SC_A, 1, 0, nullptr }, { 0, 0, 0, "A" },
                { PLAT_SC_A, 0, 0, nullptr }, { PLAT_SC_LSHIFT, 0, 0, nullptr } },
            { 0x02000010u, 0x02004141u }, -1 },
        // Right Control is an extended key; the table ignores the side.
        { "Control's own event", { { PLAT_SC_RCTRL, 1, 0, nullptr } },
            { (uint32_t)(VK_CONTROL | (KEYEV_CONTROL | KEYEV_EXTENDED) << 16) }, VK_CONTROL },
        { "auto-repeat, but not the first press",
            { { PLAT_SC_A, 1, 0, nullptr }, { PLAT_SC_A, 1, 1, nullptr }, { PLAT_SC_A, 1, 1, nullptr } },
            { 'A', 'A' | KEYEV_REPEAT << 16, 'A' | KEYEV_REPEAT << 16 }, 'A' },
        { "the arrow block is extended, the keypad arrow is not",
            { { PLAT_SC_UP, 1, 0, nullptr }, { PLAT_SC_KP_8, 1, 0, nullptr } },
            { (uint32_t)(VK_UP | KEYEV_EXTENDED << 16), (uint32_t)VK_UP }, VK_UP },
    };
    for (const Case& c : cases) {
        for (const Step& step : c.steps) {
            if (step.scancode)
                plat_TestKey(main, step.scancode, step.down, step.repeat);
            else
                plat_TestText(main, step.text);
        }
        Pump();
        for (uint32_t expected : c.events)
            EXPECT_EQ(input_PopKeyEvent(), expected) << c.what;
        EXPECT_EQ(input_PopKeyEvent(), 0u) << c.what;
        if (c.heldVk >= 0) {
            EXPECT_EQ(Keyboard.keyDown[c.heldVk], 1) << c.what;
        }
        // Each case starts from a fresh window and keyboard.
        TearDown();
        SetUp();
    }
}

TEST_F(KeyboardTest, KeyUpClearsTheTableAndFocusChangesClearIt)
{
    plat_TestKey(main, PLAT_SC_A, 1, 0);
    plat_TestKey(main, PLAT_SC_Z, 1, 0);
    plat_TestKey(main, PLAT_SC_A, 0, 0);
    Pump();
    EXPECT_EQ(Held('A'), 0);
    EXPECT_EQ(Held('Z'), 1);
    plat_TestFocus(main, 0);
    Pump();
    EXPECT_EQ(Held('Z'), 0);
    plat_TestKey(main, PLAT_SC_Z, 1, 0);
    plat_TestFocus(main, 1);
    Pump();
    EXPECT_EQ(Held('Z'), 0);
}

TEST_F(KeyboardTest, CharacterGoesToTheLatestKeyDown)
{
    // Nothing to attach to after a full clear.
    input_KeyChar('x');
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    input_KeyDown('Q', 0);
    input_KeyChar('q');
    input_KeyChar('Q');
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)('Q' | 'Q' << 8));
}

TEST_F(KeyboardTest, FlushDropsEventsButKeepsHeldKeys)
{
    plat_TestKey(main, PLAT_SC_A, 1, 0);
    plat_TestKey(main, PLAT_SC_1, 1, 0);
    Pump();
    EXPECT_EQ(input_FlushKeyEvents(), 0);
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    EXPECT_EQ(Held('A'), 1);
    input_ClearKeyboard();
    EXPECT_EQ(Held('A'), 0);
    EXPECT_EQ(Keyboard.lastEvent, nullptr);
}

TEST_F(KeyboardTest, FullRingDropsTheNewEventAndKeepsTheUnreadOnes)
{
    for (int i = 0; i < KEY_RING_SIZE - 1; i++)
        input_KeyDown((uint32_t)('A' + i % 26), 0);
    // The 128th: dropped, yet the key still counts as down; its character
    // must not land in another key's event.
    input_KeyDown(0xF0, 0);
    input_KeyChar('!');
    EXPECT_EQ(Keyboard.keyDown[0xF0], 1);
    EXPECT_EQ(Keyboard.lastEvent, nullptr);
    for (int i = 0; i < KEY_RING_SIZE - 1; i++)
        ASSERT_EQ(input_PopKeyEvent(), (uint32_t)('A' + i % 26)) << i;
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    // Room again: events are stored as before.
    input_KeyDown('B', 0);
    input_KeyChar('b');
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)('B' | 'b' << 8));
}

TEST_F(KeyboardTest, LockKeysFollowTheirToggles)
{
    EXPECT_EQ(input_IsCapsLockOn(), 0);
    Press(PLAT_SC_SCROLLLOCK);
    Pump();
    input_FlushKeyEvents();
    EXPECT_EQ(input_IsScrollLockOn(), 1);
    input_ScrollLockOff();
    EXPECT_EQ(input_IsScrollLockOn(), 0);
    // The synthesised press went through the window procedure.
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)VK_SCROLL);
    EXPECT_EQ(Keyboard.keyDown[VK_SCROLL], 0);
}

TEST_F(KeyboardTest, SettingALockKeyToItsStateSendsNothing)
{
    input_CapsLockOff();
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    input_SetLockKey(VK_CAPITAL, 1);
    EXPECT_EQ(input_IsCapsLockOn(), 1);
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)VK_CAPITAL);
    input_SetLockKey(VK_CAPITAL, 5);
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    input_CapsLockOff();
    EXPECT_EQ(input_IsCapsLockOn(), 0);
}

TEST_F(KeyboardTest, NumLockChangesWhatTheKeypadSends)
{
    input_SetNumLock(1);
    EXPECT_EQ(input_IsNumLockOn(), 1);
    input_FlushKeyEvents();
    plat_TestKey(main, PLAT_SC_KP_8, 1, 0);
    Pump();
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)(VK_NUMPAD0 + 8));
    input_SetNumLock(0);
    EXPECT_EQ(input_IsNumLockOn(), 0);
}

} // namespace
