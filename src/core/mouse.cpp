// The mouse as the window procedure reports it: position, button word, the
// callbacks menus register, and the relative motion aiming polls for.
#include <cstring>

#include "core/input.h"
#include "core/mem.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

// Keeps the latest mouse position and button word in one shared state and passes messages on to a
// growable array of callbacks. input_MouseEvent is the entry point; input_PollMouse also feeds it
// from the message queue, then turns the position into an offset from a fixed centre. Removed
// callbacks leave null slots, so the slot numbers other callers hold stay valid. input_InitMouse
// zeroes the state without freeing the array, so it belongs before any registration.
MouseState Mouse;

static const char* const kCallbackTag = "MouseCallbacks";

void input_InitMouse()
{
    memset(&Mouse, 0, sizeof Mouse);
}

static int32_t CodeOf(uint32_t message)
{
    switch (message) {
    case WM_MOUSEMOVE:
        return MOUSEEV_MOVE;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        return MOUSEEV_LDOWN;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        return MOUSEEV_LUP;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        return MOUSEEV_RDOWN;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        return MOUSEEV_RUP;
    case WM_MBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        return MOUSEEV_MDOWN;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
        return MOUSEEV_MUP;
    default:
        // Messages without a case, such as double clicks, reach the callbacks as their raw message
        // number.
        return (int32_t)message;
    }
}

void input_MouseEvent(uint32_t buttons, uint32_t lParam, uint32_t message, int32_t clientPosition)
{
    if (clientPosition) {
        // The signed cast keeps positions left of or above the client area negative: 0xFFFB
        // becomes -5, not 65531.
        Mouse.x = (int16_t)(lParam & 0xFFFF);
        Mouse.y = (int16_t)(lParam >> 16);
    }
    Mouse.buttons = buttons;
    // A callback may register or remove callbacks: the list and its count are
    // read afresh for every slot.
    for (uint32_t i = 0; i < Mouse.callbackCount; i++) {
        MouseCallback callback = Mouse.callbacks[i];
        if (!callback) continue;
        if (message == WM_MOUSEWHEEL) {
            // Only the first registered callback hears the wheel.
            Mouse.wheelRest += (int32_t)buttons >> 16;
            // Partial notches carry over between messages: with WHEEL_DELTA at 120, three turns of
            // 50 add up to 150, giving one forward call and a rest of 30.
            while (Mouse.wheelRest >= WHEEL_DELTA) {
                Mouse.wheelRest -= WHEEL_DELTA;
                callback(MOUSEEV_WHEEL_FORWARD, buttons);
            }
            while (Mouse.wheelRest <= -WHEEL_DELTA) {
                Mouse.wheelRest += WHEEL_DELTA;
                callback(MOUSEEV_WHEEL_BACK, buttons);
            }
            return;
        }
        callback(CodeOf(message), buttons);
    }
}

void input_PollMouse()
{
    HWND main = SysSettings.mainWindow;
    MSG msg;
    // WM_MOUSEWHEEL (0x20A) lies outside the range: it stays for the window procedure.
    while (PeekMessageA(&msg, main, WM_MOUSEFIRST, WM_MBUTTONDBLCLK, PM_REMOVE))
        input_MouseEvent((uint32_t)msg.wParam, (uint32_t)msg.lParam, msg.message, 1);
    // SetCursorPos takes screen coordinates, so the client area's corner is converted first.
    POINT origin = { 0, 0 };
    ClientToScreen(main, &origin);
    SetCursorPos(origin.x + MOUSE_CENTRE_X, origin.y + MOUSE_CENTRE_Y);
    Mouse.dx = Mouse.x - MOUSE_CENTRE_X;
    Mouse.dy = Mouse.y - MOUSE_CENTRE_Y;
    // Without this reset, a poll that finds no messages would report the previous motion again.
    Mouse.x = MOUSE_CENTRE_X;
    Mouse.y = MOUSE_CENTRE_Y;
}

void input_CenterCursor()
{
    RECT client = { 0, 0, 0, 0 };
    GetClientRect(SysSettings.mainWindow, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    Mouse.x = client.right >> 1;
    Mouse.y = client.bottom >> 1;
    POINT pt = { Mouse.x, Mouse.y };
    ClientToScreen(SysSettings.mainWindow, &pt);
    SetCursorPos(pt.x, pt.y);
}

void input_ClearMouseCallbacks()
{
    if (Mouse.callbacks) mem_Free(Mouse.callbacks);
    Mouse.callbacks = nullptr;
    Mouse.callbackCount = 0;
}

void input_SetMouseCallback(MouseCallback callback)
{
    input_ClearMouseCallbacks();
    if (!callback) return;
    MouseCallback* list = (MouseCallback*)mem_AllocTagged((int32_t)sizeof(MouseCallback), 4, 0, kCallbackTag);
    if (!list) return;
    list[0] = callback;
    Mouse.callbacks = list;
    Mouse.callbackCount = 1;
}

int32_t input_AddMouseCallback(MouseCallback callback, uint32_t* slot)
{
    // Removal only empties the slot; shifting later entries down would change their numbers.
    if (!callback && slot && *slot < Mouse.callbackCount) {
        Mouse.callbacks[*slot] = nullptr;
        return (int32_t)*slot;
    }
    uint32_t used = Mouse.callbackCount;
    for (uint32_t i = 0; i < Mouse.callbackCount; i++) {
        if (!Mouse.callbacks[i]) {
            used = i;
            break;
        }
    }
    // No gap was found, so the array grows by one. With A, null, C the new callback takes slot 1;
    // with three filled slots it becomes slot 3.
    if (used == Mouse.callbackCount) {
        int32_t bytes = (int32_t)((Mouse.callbackCount + 1) * sizeof(MouseCallback));
        MouseCallback* list = Mouse.callbacks ? (MouseCallback*)mem_Realloc(Mouse.callbacks, bytes, 4)
                                              : (MouseCallback*)mem_AllocTagged(bytes, 4, 0, kCallbackTag);
        if (!list) return -1;
        Mouse.callbacks = list;
        Mouse.callbackCount++;
    }
    Mouse.callbacks[used] = callback;
    if (slot) *slot = used;
    return (int32_t)used;
}

void input_HideCursor()
{
    // ShowCursor moves a counter and the cursor shows while it is 0 or more, so from 1 this takes
    // two calls.
    while (ShowCursor(FALSE) >= 0) { }
}

void input_ShowCursor()
{
    while (ShowCursor(TRUE) < 0) { }
}

int input_ShowCursorOnce()
{
    return ShowCursor(TRUE);
}
