// The keyboard as the window procedure reports it: a key-down table for
// polling and a ring of key events for everything that needs presses in order.
#include <cstring>

#include "core/input.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

KeyboardState Keyboard;

enum : uint32_t
{
    KEYDATA_EXTENDED = 1u << 24,
    KEYDATA_PREVIOUS = 1u << 30
};

void input_KeyDown(uint32_t key, uint32_t keyData)
{
    // The table first, so Control's own event carries the Control flag.
    Keyboard.keyDown[key & 0xFF] = 1;

    // 127 unread events fill the ring: a further one is dropped rather than
    // overwrite them all, and the WM_CHAR that follows it has no slot to fill.
    uint32_t next = (Keyboard.writeIndex + 1) & (KEY_RING_SIZE - 1);
    if (next == Keyboard.readIndex) {
        Keyboard.lastEvent = nullptr;
        return;
    }
    KeyEvent* slot = &Keyboard.ring[Keyboard.writeIndex];
    Keyboard.writeIndex = next;
    Keyboard.lastEvent = slot;

    slot->key = (uint8_t)(key & 0xFF);
    slot->character = 0;
    slot->flags = 0;
    if (Keyboard.keyDown[VK_CONTROL]) slot->flags = KEYEV_CONTROL;
    if (Keyboard.keyDown[VK_SHIFT]) slot->flags += KEYEV_SHIFT;
    if (keyData & KEYDATA_EXTENDED) slot->flags += KEYEV_EXTENDED;
    if (keyData & KEYDATA_PREVIOUS) slot->flags += KEYEV_REPEAT;
}

void input_KeyUp(uint32_t key, uint32_t keyData)
{
    Keyboard.keyDown[key & 0xFF] = 0;
}

void input_KeyChar(uint32_t character)
{
    if (Keyboard.lastEvent) Keyboard.lastEvent->character = (uint8_t)(character & 0xFF);
}

uint32_t input_PopKeyEvent()
{
    if (Keyboard.readIndex == Keyboard.writeIndex) return 0;
    const KeyEvent& e = Keyboard.ring[Keyboard.readIndex];
    Keyboard.readIndex = (Keyboard.readIndex + 1) & (KEY_RING_SIZE - 1);
    return (uint32_t)e.key | ((uint32_t)e.character << 8) | ((uint32_t)e.flags << 16);
}

int input_FlushKeyEvents()
{
    Keyboard.readIndex = 0;
    Keyboard.writeIndex = 0;
    return 0;
}

void input_ClearKeysDown()
{
    memset(Keyboard.keyDown, 0, sizeof Keyboard.keyDown);
}

void input_ClearKeyboard()
{
    memset(&Keyboard, 0, sizeof Keyboard);
}

static int LockByteOn(UINT vk)
{
    BYTE state[256];
    if (!GetKeyboardState(state)) return 0;
    return state[vk] != 0;
}

int input_IsCapsLockOn()
{
    return LockByteOn(VK_CAPITAL);
}
int input_IsNumLockOn()
{
    return LockByteOn(VK_NUMLOCK);
}
int input_IsScrollLockOn()
{
    return LockByteOn(VK_SCROLL);
}

void input_SetLockKey(uint32_t vk, int32_t wanted)
{
    BYTE state[256];
    if (!GetKeyboardState(state)) return;
    if ((state[vk & 0xFF] != 0) == (wanted != 0)) return;
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = (WORD)vk;
    inputs[0].ki.wScan = (WORD)vk;
    inputs[0].ki.dwFlags = 0;
    inputs[0].ki.time = 0;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[1].ki.time = 10;
    SendInput(2, inputs, sizeof(INPUT));
    sys_PumpMessages();
}

void input_CapsLockOff()
{
    input_SetLockKey(VK_CAPITAL, 0);
}
void input_ScrollLockOff()
{
    input_SetLockKey(VK_SCROLL, 0);
}
void input_SetNumLock(int32_t wanted)
{
    input_SetLockKey(VK_NUMLOCK, wanted);
}
