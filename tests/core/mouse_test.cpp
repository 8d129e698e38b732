// The mouse, driven by synthetic SDL mouse events through the platform's
// translation and the main window's procedure.
#include <gtest/gtest.h>

#include <vector>

#include "core/input.h"
#include "core/sys.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "support/win32_fixture.h"

namespace {

// Callbacks that note their own number, the event code and the button word let the tests see who
// was called, with what and in which order. Input arrives by three routes: synthetic events that
// wait for Pump or a poll, messages sent straight to the window procedure, and direct calls of
// input_MouseEvent. The tests then compare the recorded calls and the shared Mouse state with the
// expected values. The record is emptied before each test, and again inside a test where earlier
// calls would blur the result.
struct Call
{
    // 1 for First, 2 for Second, 3 for Third and 4 for ClearsAll.
    int which;
    int32_t code;
    uint32_t buttons;
};

// Global because the callbacks are plain functions that receive no context pointer.
std::vector<Call> g_calls;

void First(int32_t code, uint32_t buttons)
{
    g_calls.push_back(Call { 1, code, buttons });
}
void Second(int32_t code, uint32_t buttons)
{
    g_calls.push_back(Call { 2, code, buttons });
}
void Third(int32_t code, uint32_t buttons)
{
    g_calls.push_back(Call { 3, code, buttons });
}
// Records itself before emptying the list it is being called from.
void ClearsAll(int32_t code, uint32_t buttons)
{
    g_calls.push_back(Call { 4, code, buttons });
    input_ClearMouseCallbacks();
}

class MouseTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The window is set up first, so calls recorded meanwhile are dropped by the clear that
        // follows.
        MainWindowTest::SetUp();
        g_calls.clear();
    }

    std::vector<int32_t> CodesOf(int which)
    {
        std::vector<int32_t> codes;
        for (const Call& c : g_calls)
            if (c.which == which) codes.push_back(c.code);
        return codes;
    }

    // Sends a wheel rotation straight to the layer, as the window procedure does.
    static void Wheel(int delta)
    {
        // The rotation is a signed 16-bit value in the high word. Narrowing it first keeps sign
        // bits out of the shift: -119 becomes 0xFF89, then 0xFF890000.
        input_MouseEvent((uint32_t)((uint32_t)(uint16_t)(int16_t)delta << 16), 0, WM_MOUSEWHEEL, 0);
    }
};

TEST_F(MouseTest, WheelNotchesGoToTheFirstCallbackOnly)
{
    input_SetMouseCallback(First);
    input_AddMouseCallback(Second, nullptr);
    plat_TestMouseWheel(main, 3);
    Pump();
    // Three notches arrive as three calls, not as one call with a count.
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { 256, 256, 256 }));
    EXPECT_TRUE(CodesOf(2).empty());
}

TEST_F(MouseTest, WheelRestCarriesPartialNotches)
{
    input_SetMouseCallback(First);
    Wheel(60);
    EXPECT_TRUE(g_calls.empty());
    // A notch is 120 units: 60 + 60 completes one and leaves no rest. Then -119 is held back, and
    // one more unit backwards makes -120 and the code 512.
    Wheel(60);
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { 256 }));
    g_calls.clear();
    Wheel(-119);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Mouse.wheelRest, -119);
    Wheel(-1);
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { 512 }));
}

TEST_F(MouseTest, WheelLeavesThePositionAlone)
{
    plat_TestMouseMove(main, 100, 200);
    // In Win32 a wheel message carries screen coordinates, so storing them would spoil the client
    // position set by the move.
    plat_TestMouseWheel(main, 1);
    Pump();
    EXPECT_EQ(Mouse.x, 100);
    EXPECT_EQ(Mouse.y, 200);
}

TEST_F(MouseTest, ButtonReachesEveryFilledSlot)
{
    input_SetMouseCallback(First);
    // A value that no call here returns, so the check below proves the slot was written.
    uint32_t slot = 99;
    EXPECT_EQ(input_AddMouseCallback(Second, &slot), 1);
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(input_AddMouseCallback(Third, nullptr), 2);
    // A null callback with slot 1 empties that slot. The count stays at 3 because it counts slots,
    // filled or not, and Third keeps index 2.
    EXPECT_EQ(input_AddMouseCallback(nullptr, &slot), 1);
    EXPECT_EQ(Mouse.callbackCount, 3u);

    plat_TestMouseButton(main, PLAT_BUTTON_LEFT, 1, 12, 34);
    Pump();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].which, 1);
    EXPECT_EQ(g_calls[1].which, 3);
    EXPECT_EQ(g_calls[0].code, MOUSEEV_LDOWN);
    EXPECT_EQ(g_calls[0].buttons, (uint32_t)MK_LBUTTON);
    EXPECT_EQ(Mouse.x, 12);
    EXPECT_EQ(Mouse.y, 34);

    // The emptied slot is the first reused.
    EXPECT_EQ(input_AddMouseCallback(Second, nullptr), 1);
    EXPECT_EQ(Mouse.callbackCount, 3u);
}

TEST_F(MouseTest, MessagesMapToEventCodes)
{
    input_SetMouseCallback(First);
    plat_TestMouseMove(main, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_LEFT, 1, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_LEFT, 0, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_RIGHT, 1, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_RIGHT, 0, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_MIDDLE, 1, 1, 1);
    plat_TestMouseButton(main, PLAT_BUTTON_MIDDLE, 0, 1, 1);
    Pump();
    // One bit per event, in the order sent: move, then down and up for the left, right and middle
    // buttons.
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { 1, 2, 4, 8, 16, 32, 64 }));
    g_calls.clear();
    // A double-click reaches the callbacks as its own message number.
    input_MouseEvent(MK_LBUTTON, 0, WM_LBUTTONDBLCLK, 1);
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { (int32_t)WM_LBUTTONDBLCLK }));
}

TEST_F(MouseTest, NonClientButtonsUseTheProceduresOwnButtonWord)
{
    input_SetMouseCallback(First);
    plat_TestMouseMove(main, 50, 60);
    Pump();
    g_calls.clear();
    // SendMessageA returns after the procedure has run, so no Pump is needed. In Win32 these
    // messages carry a hit-test code where client messages carry button flags, so the button word
    // has to be built up from message to message: right, right and left, left.
    SendMessageA(main, WM_NCRBUTTONDOWN, 0, MAKELPARAM(900, 900));
    SendMessageA(main, WM_NCLBUTTONDOWN, 0, MAKELPARAM(900, 900));
    SendMessageA(main, WM_NCRBUTTONUP, 0, MAKELPARAM(900, 900));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].code, MOUSEEV_RDOWN);
    EXPECT_EQ(g_calls[0].buttons, (uint32_t)MK_RBUTTON);
    EXPECT_EQ(g_calls[1].buttons, (uint32_t)(MK_RBUTTON | MK_LBUTTON));
    EXPECT_EQ(g_calls[2].code, MOUSEEV_RUP);
    EXPECT_EQ(g_calls[2].buttons, (uint32_t)MK_LBUTTON);
    // Screen positions of non-client messages do not move the client position.
    EXPECT_EQ(Mouse.x, 50);
    EXPECT_EQ(Mouse.buttons, (uint32_t)MK_LBUTTON);
}

TEST_F(MouseTest, PollReportsMotionFromTheCentreAndRecentres)
{
    // Unfocused, the warp is only ours; focused, SDL warps the pointer too
    // and reports the warp as motion of its own.
    for (int focused = 0; focused < 2; focused++) {
        SCOPED_TRACE(focused ? "focused" : "unfocused");
        plat_TestFocus(main, focused);
        Pump();
        input_PollMouse(); // the first poll puts the cursor at the centre
        plat_TestMouseMove(main, 330, 235);
        input_PollMouse();
        // Measured from the centre at (320, 240): 330 - 320 = 10 and 235 - 240 = -5.
        EXPECT_EQ(Mouse.dx, 10);
        EXPECT_EQ(Mouse.dy, -5);
        EXPECT_EQ(Mouse.x, 320);
        EXPECT_EQ(Mouse.y, 240);
        // With no movement since, a second poll must report zero; counting the warp back to the
        // centre as motion would show up here.
        input_PollMouse();
        EXPECT_EQ(Mouse.dx, 0);
        EXPECT_EQ(Mouse.dy, 0);

        POINT origin = { 0, 0 }, cursor;
        ClientToScreen(main, &origin);
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, origin.x + 320);
        EXPECT_EQ(cursor.y, origin.y + 240);
    }
}

TEST_F(MouseTest, PollLeavesTheWheelForTheWindowProcedure)
{
    input_SetMouseCallback(First);
    plat_TestMouseWheel(main, 1);
    input_PollMouse();
    // Had the poll called the callback for the wheel event, it would show here; had it thrown the
    // event away, the Pump below would deliver no wheel code.
    EXPECT_TRUE(g_calls.empty());
    Pump();
    // The wheel, then the move the poll's warp produced.
    EXPECT_EQ(CodesOf(1), (std::vector<int32_t> { MOUSEEV_WHEEL_FORWARD, MOUSEEV_MOVE }));
}

TEST_F(MouseTest, CenterCursorUsesTheClientRectangle)
{
    RECT client;
    GetClientRect(main, &client);
    input_CenterCursor();
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    EXPECT_EQ(Mouse.x, client.right >> 1);
    EXPECT_EQ(Mouse.y, client.bottom >> 1);
    POINT origin = { 0, 0 }, cursor;
    ClientToScreen(main, &origin);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, origin.x + Mouse.x);
    EXPECT_EQ(cursor.y, origin.y + Mouse.y);
}

TEST_F(MouseTest, HideThenShowLeavesTheDisplayCountAtZero)
{
    // The steps below are relative to this count. In Win32 the cursor is visible at zero or above,
    // so -1 hides it.
    ASSERT_EQ(plat_TestCursorCount(), 0);
    input_HideCursor();
    EXPECT_EQ(plat_TestCursorCount(), -1);
    input_ShowCursor();
    EXPECT_EQ(plat_TestCursorCount(), 0);
    EXPECT_EQ(input_ShowCursorOnce(), 1);
}

TEST_F(MouseTest, CallbackMayClearTheListWhileItIsCalled)
{
    input_SetMouseCallback(ClearsAll);
    input_AddMouseCallback(Second, nullptr);
    // A button event is needed, since a wheel event goes to the first callback alone. Second, in
    // the next slot, must not be called once the list is gone.
    input_MouseEvent(0, 0, WM_LBUTTONDOWN, 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].which, 4);
    EXPECT_EQ(Mouse.callbackCount, 0u);
}

TEST_F(MouseTest, SettingACallbackReplacesTheList)
{
    input_SetMouseCallback(First);
    input_AddMouseCallback(Second, nullptr);
    input_SetMouseCallback(Third);
    // Both earlier entries are gone, not just the one in the first slot.
    EXPECT_EQ(Mouse.callbackCount, 1u);
    input_SetMouseCallback(nullptr);
    EXPECT_EQ(Mouse.callbackCount, 0u);
    EXPECT_EQ(Mouse.callbacks, nullptr);
}

TEST_F(MouseTest, WindowDestructionFreesTheCallbackList)
{
    input_SetMouseCallback(First);
    // DestroyWindow runs the window procedure before it returns, so the list can be checked
    // without Pump.
    DestroyWindow(main);
    EXPECT_EQ(Mouse.callbackCount, 0u);
    EXPECT_EQ(Mouse.callbacks, nullptr);
}

} // namespace
