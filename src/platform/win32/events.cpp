// Message queues and the translation of SDL's events into window messages.
//
// Each thread has its own queue. SDL's events are read by the thread that
// started SDL video (the main thread) whenever it peeks or waits, and become
// the messages Windows would have posted: keys with virtual-key codes and
// Windows-style key data, characters in Windows-1252, mouse messages with
// client positions, activation and focus messages, WM_CLOSE. The keyboard
// record behind GetKeyboardState, the cursor position and the cursor display
// count live here too.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/internal.h"

enum : UINT
{
    VK_F10 = VK_F1 + 9,
    VK_CLEAR = 0x0C,
    VK_NUMPAD_FIRST = VK_NUMPAD0
};

// Windows refuses to post once a queue holds this many messages.
enum
{
    MAX_QUEUED = 10000,
    MAX_SDL_EVENTS_PER_PUMP = 10000
};

struct ThreadQueue
{
    std::thread::id thread;
    std::deque<MSG> msgs;
    std::condition_variable wake;
    int quitPending;
    int quitCode;
};

// Never destroyed: threads may still post while the process exits.
static std::vector<ThreadQueue*>& s_queues = *new std::vector<ThreadQueue*>;

// Keyboard record: 0x80 while held, indexed by virtual-key code (both the
// generic and the left/right codes of Shift, Control and Alt).
static uint8_t s_keys[256];
// The virtual-key code each SDL scancode went down as, so the release matches
// the press even if Num Lock changed in between.
static uint8_t s_pressedVk[SDL_NUM_SCANCODES];
// Lock toggles. Linux cannot switch the keyboard lights for us, so the game's
// view of them is this record: seeded from SDL, flipped by each press.
static int s_capsOn, s_numOn, s_scrollOn;

static uint32_t s_mouseButtons; // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
static POINT s_cursor; // screen pixels
static int s_cursorCount;
static HWND s_focus;
static int s_clipOn;
static RECT s_clip;
static int s_relative; // relative mouse mode: positions come from summed motion

// ---- key tables ----------------------------------------------------------------

struct KeyInfo
{
    uint8_t vk; // what the window procedure sees (Shift, Control, Alt generic)
    uint8_t sided; // left/right code for the keyboard record, 0 = same as vk
    uint8_t scan; // PC set-1 make code
    uint8_t extended; // the separate navigation block, right Ctrl/Alt, keypad Enter and divide...
};

struct KeyRow
{
    uint16_t usage; // SDL scancode = USB HID usage
    KeyInfo info;
};

// clang-format off
static const KeyRow s_keyRows[] = {
    {4, {'A', 0, 0x1E, 0}},  {5, {'B', 0, 0x30, 0}},  {6, {'C', 0, 0x2E, 0}},  {7, {'D', 0, 0x20, 0}},
    {8, {'E', 0, 0x12, 0}},  {9, {'F', 0, 0x21, 0}},  {10, {'G', 0, 0x22, 0}}, {11, {'H', 0, 0x23, 0}},
    {12, {'I', 0, 0x17, 0}}, {13, {'J', 0, 0x24, 0}}, {14, {'K', 0, 0x25, 0}}, {15, {'L', 0, 0x26, 0}},
    {16, {'M', 0, 0x32, 0}}, {17, {'N', 0, 0x31, 0}}, {18, {'O', 0, 0x18, 0}}, {19, {'P', 0, 0x19, 0}},
    {20, {'Q', 0, 0x10, 0}}, {21, {'R', 0, 0x13, 0}}, {22, {'S', 0, 0x1F, 0}}, {23, {'T', 0, 0x14, 0}},
    {24, {'U', 0, 0x16, 0}}, {25, {'V', 0, 0x2F, 0}}, {26, {'W', 0, 0x11, 0}}, {27, {'X', 0, 0x2D, 0}},
    {28, {'Y', 0, 0x15, 0}}, {29, {'Z', 0, 0x2C, 0}},
    {30, {'1', 0, 0x02, 0}}, {31, {'2', 0, 0x03, 0}}, {32, {'3', 0, 0x04, 0}}, {33, {'4', 0, 0x05, 0}},
    {34, {'5', 0, 0x06, 0}}, {35, {'6', 0, 0x07, 0}}, {36, {'7', 0, 0x08, 0}}, {37, {'8', 0, 0x09, 0}},
    {38, {'9', 0, 0x0A, 0}}, {39, {'0', 0, 0x0B, 0}},
    {40, {VK_RETURN, 0, 0x1C, 0}}, {41, {VK_ESCAPE, 0, 0x01, 0}}, {42, {VK_BACK, 0, 0x0E, 0}},
    {43, {VK_TAB, 0, 0x0F, 0}}, {44, {VK_SPACE, 0, 0x39, 0}},
    {45, {VK_OEM_MINUS, 0, 0x0C, 0}}, {46, {VK_OEM_PLUS, 0, 0x0D, 0}}, {47, {VK_OEM_4, 0, 0x1A, 0}},
    {48, {VK_OEM_6, 0, 0x1B, 0}}, {49, {VK_OEM_5, 0, 0x2B, 0}}, {50, {VK_OEM_5, 0, 0x2B, 0}},
    {51, {VK_OEM_1, 0, 0x27, 0}}, {52, {VK_OEM_7, 0, 0x28, 0}}, {53, {VK_OEM_3, 0, 0x29, 0}},
    {54, {VK_OEM_COMMA, 0, 0x33, 0}}, {55, {VK_OEM_PERIOD, 0, 0x34, 0}}, {56, {VK_OEM_2, 0, 0x35, 0}},
    {57, {VK_CAPITAL, 0, 0x3A, 0}},
    {58, {VK_F1, 0, 0x3B, 0}}, {59, {VK_F1 + 1, 0, 0x3C, 0}}, {60, {VK_F1 + 2, 0, 0x3D, 0}},
    {61, {VK_F1 + 3, 0, 0x3E, 0}}, {62, {VK_F1 + 4, 0, 0x3F, 0}}, {63, {VK_F1 + 5, 0, 0x40, 0}},
    {64, {VK_F1 + 6, 0, 0x41, 0}}, {65, {VK_F1 + 7, 0, 0x42, 0}}, {66, {VK_F1 + 8, 0, 0x43, 0}},
    {67, {VK_F1 + 9, 0, 0x44, 0}}, {68, {VK_F1 + 10, 0, 0x57, 0}}, {69, {VK_F12, 0, 0x58, 0}},
    {70, {VK_SNAPSHOT, 0, 0x37, 1}}, {71, {VK_SCROLL, 0, 0x46, 0}}, {72, {VK_PAUSE, 0, 0x45, 0}},
    {73, {VK_INSERT, 0, 0x52, 1}}, {74, {VK_HOME, 0, 0x47, 1}}, {75, {VK_PRIOR, 0, 0x49, 1}},
    {76, {VK_DELETE, 0, 0x53, 1}}, {77, {VK_END, 0, 0x4F, 1}}, {78, {VK_NEXT, 0, 0x51, 1}},
    {79, {VK_RIGHT, 0, 0x4D, 1}}, {80, {VK_LEFT, 0, 0x4B, 1}}, {81, {VK_DOWN, 0, 0x50, 1}},
    {82, {VK_UP, 0, 0x48, 1}},
    {83, {VK_NUMLOCK, 0, 0x45, 1}}, {84, {VK_DIVIDE, 0, 0x35, 1}}, {85, {VK_MULTIPLY, 0, 0x37, 0}},
    {86, {VK_SUBTRACT, 0, 0x4A, 0}}, {87, {VK_ADD, 0, 0x4E, 0}}, {88, {VK_RETURN, 0, 0x1C, 1}},
    // Keypad digits: the code here is the Num Lock on one; see KeypadVk.
    {89, {VK_NUMPAD0 + 1, 0, 0x4F, 0}}, {90, {VK_NUMPAD0 + 2, 0, 0x50, 0}}, {91, {VK_NUMPAD0 + 3, 0, 0x51, 0}},
    {92, {VK_NUMPAD0 + 4, 0, 0x4B, 0}}, {93, {VK_NUMPAD0 + 5, 0, 0x4C, 0}}, {94, {VK_NUMPAD0 + 6, 0, 0x4D, 0}},
    {95, {VK_NUMPAD0 + 7, 0, 0x47, 0}}, {96, {VK_NUMPAD0 + 8, 0, 0x48, 0}}, {97, {VK_NUMPAD0 + 9, 0, 0x49, 0}},
    {98, {VK_NUMPAD0, 0, 0x52, 0}}, {99, {VK_DECIMAL, 0, 0x53, 0}},
    {100, {VK_OEM_102, 0, 0x56, 0}}, {101, {VK_APPS, 0, 0x5D, 1}},
    {104, {VK_F1 + 12, 0, 0x64, 0}}, {105, {VK_F1 + 13, 0, 0x65, 0}}, {106, {VK_F1 + 14, 0, 0x66, 0}},
    {107, {VK_F1 + 15, 0, 0x67, 0}}, {108, {VK_F1 + 16, 0, 0x68, 0}}, {109, {VK_F1 + 17, 0, 0x69, 0}},
    {110, {VK_F1 + 18, 0, 0x6A, 0}}, {111, {VK_F1 + 19, 0, 0x6B, 0}}, {112, {VK_F1 + 20, 0, 0x6C, 0}},
    {113, {VK_F1 + 21, 0, 0x6D, 0}}, {114, {VK_F1 + 22, 0, 0x6E, 0}}, {115, {VK_F24, 0, 0x76, 0}},
    {224, {VK_CONTROL, VK_LCONTROL, 0x1D, 0}}, {225, {VK_SHIFT, VK_LSHIFT, 0x2A, 0}},
    {226, {VK_MENU, VK_LMENU, 0x38, 0}}, {227, {VK_LWIN, 0, 0x5B, 1}},
    {228, {VK_CONTROL, VK_RCONTROL, 0x1D, 1}}, {229, {VK_SHIFT, VK_RSHIFT, 0x36, 0}},
    {230, {VK_MENU, VK_RMENU, 0x38, 1}}, {231, {VK_RWIN, 0, 0x5C, 1}},
};
// clang-format on

static const KeyInfo* KeyForScancode(int scancode)
{
    static const auto table = [] {
        static KeyInfo t[256] = {};
        for (const KeyRow& row : s_keyRows)
            t[row.usage] = row.info;
        return t;
    }();
    if (scancode < 0 || scancode >= 256 || table[scancode].vk == 0) return nullptr;
    return &table[scancode];
}

// With Num Lock off the keypad digits and point are the navigation keys (not
// extended: that is how Windows tells them from the separate block).
static uint8_t KeypadVk(int scancode, uint8_t vk)
{
    static const uint8_t navigation[11] = { VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME,
        VK_UP, VK_PRIOR, VK_INSERT, VK_DELETE };
    if (scancode < 89 || scancode > 99 || s_numOn) return vk;
    return navigation[scancode - 89];
}

// ---- Windows-1252 ----------------------------------------------------------------

static const uint16_t s_cp1252High[32] = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

// The Windows-1252 byte of a code point, or 0 when it has none.
static uint8_t ToCp1252(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (uint8_t)cp;
    for (int i = 0; i < 32; i++)
        if (s_cp1252High[i] && s_cp1252High[i] == cp) return (uint8_t)(0x80 + i);
    return 0;
}

// Decodes one UTF-8 sequence of at most `left` bytes; a malformed one is one
// byte long and decodes to 0 (skipped by the caller).
static int DecodeUtf8(const uint8_t* p, size_t left, uint32_t* cp)
{
    uint8_t b = p[0];
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || (size_t)len > left) {
        *cp = 0;
        return 1;
    }
    uint32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            *cp = 0;
            return 1;
        }
        v = (v << 6) | (p[i] & 0x3F);
    }
    *cp = v;
    return len;
}

// ---- queues ----------------------------------------------------------------------

static ThreadQueue* QueueLocked(std::thread::id thread)
{
    for (ThreadQueue* q : s_queues)
        if (q->thread == thread) return q;
    ThreadQueue* q = new ThreadQueue {};
    q->thread = thread;
    s_queues.push_back(q);
    return q;
}

static void WakeLocked(ThreadQueue* q)
{
    q->wake.notify_all();
    // The event thread sleeps in SDL's wait, not on the condition variable.
    if (w32_VideoReady() && q->thread == w32_EventThread() && q->thread != std::this_thread::get_id()) {
        SDL_Event wake {};
        wake.type = w32_WakeEventType();
        SDL_PushEvent(&wake);
    }
}

BOOL w32_PostLocked(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::thread::id thread = std::this_thread::get_id();
    if (hwnd) {
        PlatWindow* w = w32_WindowLocked(hwnd);
        if (!w) return FALSE;
        thread = w->thread;
    }
    ThreadQueue* q = QueueLocked(thread);
    if (q->msgs.size() >= MAX_QUEUED) return FALSE;
    MSG m {};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    m.pt = s_cursor;
    q->msgs.push_back(m);
    WakeLocked(q);
    return TRUE;
}

void w32_ForgetWindowLocked(HWND hwnd)
{
    for (ThreadQueue* q : s_queues)
        q->msgs.erase(
            std::remove_if(q->msgs.begin(), q->msgs.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
            q->msgs.end());
    if (s_focus == hwnd) s_focus = nullptr;
}

static bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// WM_QUIT is a flag of the queue, seen only once nothing else matches and
// only by a peek over all windows, as on Windows.
static bool TakeLocked(ThreadQueue* q, MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = q->msgs.begin(); it != q->msgs.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
        *out = *it;
        if (remove) q->msgs.erase(it);
        return true;
    }
    if (q->quitPending && !hwnd
        && ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
        *out = MSG {};
        out->message = WM_QUIT;
        out->wParam = (WPARAM)(intptr_t)q->quitCode;
        out->time = timeGetTime();
        out->pt = s_cursor;
        if (remove) q->quitPending = 0;
        return true;
    }
    return false;
}

// ---- translation -------------------------------------------------------------------

static HWND WindowForEventLocked(uint32_t sdlId)
{
    PlatWindow* w = w32_WindowBySdlIdLocked(sdlId);
    if (!w) w = w32_WindowLocked(s_focus);
    if (!w) w = w32_FirstWindowLocked();
    return w;
}

static bool Held(UINT vk)
{
    return (s_keys[vk & 0xFF] & 0x80) != 0;
}

static void SetHeldLocked(uint8_t vk, bool down)
{
    s_keys[vk] = down ? 0x80 : 0;
    auto pair = [](uint8_t generic, uint8_t left, uint8_t right) {
        s_keys[generic] = (uint8_t)((s_keys[left] | s_keys[right]) & 0x80);
    };
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    else if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    else if (vk == VK_LMENU || vk == VK_RMENU)
        pair(VK_MENU, VK_LMENU, VK_RMENU);
}

static void FlipLockLocked(uint8_t vk)
{
    if (vk == VK_CAPITAL)
        s_capsOn = !s_capsOn;
    else if (vk == VK_NUMLOCK)
        s_numOn = !s_numOn;
    else if (vk == VK_SCROLL)
        s_scrollOn = !s_scrollOn;
}

static uint32_t MkWordLocked()
{
    uint32_t word = s_mouseButtons;
    if (Held(VK_SHIFT)) word |= MK_SHIFT;
    if (Held(VK_CONTROL)) word |= MK_CONTROL;
    return word;
}

// One key message, Windows style: repeat count 1, scan code, extended bit,
// context bit (Alt), previous state, transition. Alt or F10 make it a system
// key message. Returns the key data.
static LPARAM PostKeyLocked(HWND hwnd, uint8_t vk, uint8_t scan, int extended, bool down, bool wasDown)
{
    bool alt = Held(VK_MENU);
    uint32_t data = 1u | ((uint32_t)scan << 16);
    if (extended) data |= 1u << 24;
    if (alt) data |= 1u << 29;
    if (!down || wasDown) data |= 1u << 30;
    if (!down) data |= 1u << 31;
    bool sys = alt || vk == VK_F10 || vk == VK_MENU;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    if (hwnd) w32_PostLocked(hwnd, msg, vk, (LPARAM)data);
    return (LPARAM)data;
}

static void TranslateKey(const SDL_KeyboardEvent& ev)
{
    int sc = ev.keysym.scancode;
    const KeyInfo* key = KeyForScancode(sc);
    if (!key) return;
    bool down = ev.type == SDL_KEYDOWN;
    std::lock_guard<std::mutex> guard(w32_Lock());
    bool wasDown = s_pressedVk[sc] != 0;
    uint8_t vk = down || !wasDown ? KeypadVk(sc, key->vk) : s_pressedVk[sc];
    uint8_t sided = key->sided ? key->sided : vk;
    if (down && !wasDown) FlipLockLocked(vk);
    SetHeldLocked(sided, down);
    s_pressedVk[sc] = down ? vk : 0;
    HWND hwnd = WindowForEventLocked(ev.windowID);
    LPARAM data = PostKeyLocked(hwnd, vk, key->scan, key->extended, down, wasDown || ev.repeat);
    // The control characters Windows types for these keys; SDL's text input
    // leaves them out.
    if (down && hwnd && !Held(VK_MENU)
        && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        w32_PostLocked(hwnd, WM_CHAR, vk, data);
}

static void TranslateText(const SDL_TextInputEvent& ev)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    HWND hwnd = WindowForEventLocked(ev.windowID);
    if (!hwnd) return;
    const uint8_t* p = (const uint8_t*)ev.text;
    size_t left = strnlen(ev.text, sizeof ev.text);
    while (left > 0) {
        uint32_t cp;
        int used = DecodeUtf8(p, left, &cp);
        p += used;
        left -= (size_t)used;
        uint8_t c = cp ? ToCp1252(cp) : 0;
        if (c) w32_PostLocked(hwnd, WM_CHAR, c, 1);
    }
}

static void ClampToClipLocked(POINT* pt)
{
    if (!s_clipOn) return;
    pt->x = std::clamp<LONG>(pt->x, s_clip.left, std::max(s_clip.left, s_clip.right - 1));
    pt->y = std::clamp<LONG>(pt->y, s_clip.top, std::max(s_clip.top, s_clip.bottom - 1));
}

// Moves the cursor record to a client point of w; returns the (clipped)
// client point.
static POINT MoveCursorLocked(PlatWindow* w, int x, int y)
{
    s_cursor = POINT { w->clientX + x, w->clientY + y };
    ClampToClipLocked(&s_cursor);
    return POINT { s_cursor.x - w->clientX, s_cursor.y - w->clientY };
}

static void TranslateMotion(const SDL_MouseMotionEvent& ev)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(WindowForEventLocked(ev.windowID));
    if (!w) return;
    POINT c;
    if (s_relative)
        c = MoveCursorLocked(w, s_cursor.x - w->clientX + ev.xrel, s_cursor.y - w->clientY + ev.yrel);
    else
        c = MoveCursorLocked(w, ev.x, ev.y);
    w32_PostLocked(w, WM_MOUSEMOVE, MkWordLocked(), MAKELPARAM(c.x, c.y));
}

static void TranslateButton(const SDL_MouseButtonEvent& ev)
{
    uint32_t bit;
    UINT msgDown, msgUp;
    switch (ev.button) {
    case SDL_BUTTON_LEFT:
        bit = MK_LBUTTON, msgDown = WM_LBUTTONDOWN, msgUp = WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        bit = MK_RBUTTON, msgDown = WM_RBUTTONDOWN, msgUp = WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        bit = MK_MBUTTON, msgDown = WM_MBUTTONDOWN, msgUp = WM_MBUTTONUP;
        break;
    default:
        return;
    }
    bool down = ev.type == SDL_MOUSEBUTTONDOWN;
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(WindowForEventLocked(ev.windowID));
    if (!w) return;
    if (down)
        s_mouseButtons |= bit;
    else
        s_mouseButtons &= ~bit;
    POINT c = s_relative ? POINT { s_cursor.x - w->clientX, s_cursor.y - w->clientY }
                         : MoveCursorLocked(w, ev.x, ev.y);
    w32_PostLocked(w, down ? msgDown : msgUp, MkWordLocked(), MAKELPARAM(c.x, c.y));
}

static void TranslateWheel(const SDL_MouseWheelEvent& ev)
{
    int notches = ev.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.y : ev.y;
    if (notches == 0) return;
    int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
    std::lock_guard<std::mutex> guard(w32_Lock());
    // The wheel goes to the window with the keyboard focus, as on Windows.
    HWND hwnd = w32_WindowLocked(s_focus) ? s_focus : WindowForEventLocked(ev.windowID);
    if (!hwnd) return;
    WPARAM wParam = (WPARAM)(DWORD)((MkWordLocked() & 0xFFFF) | ((DWORD)(WORD)(short)delta << 16));
    w32_PostLocked(hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(s_cursor.x, s_cursor.y));
}

static void ReleaseAllLocked()
{
    for (int vk = 0; vk < 256; vk++)
        s_keys[vk] = 0;
    memset(s_pressedVk, 0, sizeof s_pressedVk);
    s_mouseButtons = 0;
}

static void TranslateWindowEvent(const SDL_WindowEvent& ev)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowBySdlIdLocked(ev.windowID);
    if (!w) return;
    switch (ev.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s_focus = w;
        w32_PostLocked(w, WM_ACTIVATEAPP, 1, 0);
        w32_PostLocked(w, WM_ACTIVATE, WA_ACTIVE, 0);
        w32_PostLocked(w, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (s_focus == w) s_focus = nullptr;
        // Keys released elsewhere never come back to us.
        ReleaseAllLocked();
        w32_PostLocked(w, WM_ACTIVATE, WA_INACTIVE, 0);
        w32_PostLocked(w, WM_KILLFOCUS, 0, 0);
        w32_PostLocked(w, WM_ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        w32_PostLocked(w, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        w->clientX = ev.data1;
        w->clientY = ev.data2;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        w->clientW = std::max(1, (int)ev.data1);
        w->clientH = std::max(1, (int)ev.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = 1;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        w->minimized = 0;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        w->visible = 1;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        w->visible = 0;
        break;
    default:
        break;
    }
}

// The last window closing (or a signal) asks the application to quit; the
// game hears that as WM_CLOSE to its window, once. With no window left to
// close, the request ends this thread's message loop instead.
static void TranslateQuit()
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_FirstWindowLocked();
    if (!w) {
        ThreadQueue* self = QueueLocked(std::this_thread::get_id());
        self->quitPending = 1;
        self->quitCode = 0;
        return;
    }
    ThreadQueue* q = QueueLocked(w->thread);
    for (const MSG& m : q->msgs)
        if (m.hwnd == w && m.message == WM_CLOSE) return;
    w32_PostLocked(w, WM_CLOSE, 0, 0);
}

static void TranslateEvent(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(ev.key);
        break;
    case SDL_TEXTINPUT:
        TranslateText(ev.text);
        break;
    case SDL_MOUSEMOTION:
        TranslateMotion(ev.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(ev.button);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(ev.wheel);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(ev.window);
        break;
    case SDL_QUIT:
        TranslateQuit();
        break;
    default:
        break; // wake-ups and everything the game never hears of
    }
}

void w32_PumpSdl()
{
    if (!w32_IsEventThread()) return;
    SDL_PumpEvents();
    SDL_Event ev;
    for (int i = 0; i < MAX_SDL_EVENTS_PER_PUMP; i++) {
        if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
        TranslateEvent(ev);
    }
}

void w32_OnVideoReady()
{
    SDL_Keymod mod = SDL_GetModState();
    std::lock_guard<std::mutex> guard(w32_Lock());
    s_capsOn = (mod & KMOD_CAPS) != 0;
    s_numOn = (mod & KMOD_NUM) != 0;
    SDL_ShowCursor(s_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

static std::atomic<int> s_defSysCommands;  // WM_SYSCOMMAND messages that reached the default handling

void w32_ResetEvents()
{
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        for (ThreadQueue* q : s_queues)
            delete q;
        s_queues.clear();
        ReleaseAllLocked();
        s_capsOn = s_numOn = s_scrollOn = 0;
        s_cursor = POINT { 0, 0 };
        s_cursorCount = 0;
        s_focus = nullptr;
        s_clipOn = 0;
        s_defSysCommands = 0;
        s_relative = 0;
    }
    if (w32_VideoReady()) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// ---- messages ------------------------------------------------------------------------

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    return w32_PostLocked(hwnd, msg, wParam, lParam);
}

// On the window's own thread the procedure runs at once. From another thread
// the message is posted instead and 0 returned: nothing waits across threads.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        PlatWindow* w = w32_WindowLocked(hwnd);
        if (!w || !w->proc) return 0;
        if (w->thread != std::this_thread::get_id()) {
            w32_PostLocked(hwnd, msg, wParam, lParam);
            return 0;
        }
        proc = w->proc;
    }
    return proc(hwnd, msg, wParam, lParam);
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (!msg) return FALSE;
    w32_PumpSdl();
    std::lock_guard<std::mutex> guard(w32_Lock());
    ThreadQueue* q = QueueLocked(std::this_thread::get_id());
    return TakeLocked(q, msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    for (;;) {
        w32_PumpSdl();
        bool eventThread = w32_IsEventThread();
        {
            std::unique_lock<std::mutex> lock(w32_Lock());
            ThreadQueue* q = QueueLocked(std::this_thread::get_id());
            if (TakeLocked(q, msg, hwnd, filterMin, filterMax, true))
                return msg->message == WM_QUIT ? FALSE : TRUE;
            if (!eventThread) {
                q->wake.wait(lock);
                continue;
            }
        }
        // Posts from other threads push a wake-up event, so SDL's wait also
        // ends for them; the timeout only bounds a lost wake-up.
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, 500)) TranslateEvent(ev);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    // Characters come from SDL's text input, already queued after their key.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        PlatWindow* w = w32_WindowLocked(msg->hwnd);
        if (!w || !w->proc) return 0;
        proc = w->proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int plat_TestDefSysCommands()
{
    return s_defSysCommands;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        s_defSysCommands++;
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            ShowWindow(hwnd, SW_MINIMIZE);
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            ShowWindow(hwnd, SW_RESTORE);
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int exitCode)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    ThreadQueue* q = QueueLocked(std::this_thread::get_id());
    q->quitPending = 1;
    q->quitCode = exitCode;
}

HWND GetFocus()
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    return w32_WindowLocked(s_focus) ? s_focus : nullptr;
}

// ---- cursor ------------------------------------------------------------------------------

int ShowCursor(BOOL show)
{
    int count;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        s_cursorCount += show ? 1 : -1;
        count = s_cursorCount;
    }
    if (w32_VideoReady()) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

static PlatWindow* WindowAtLocked(POINT pt)
{
    auto inside = [&](PlatWindow* w) {
        return w && pt.x >= w->clientX && pt.x < w->clientX + w->clientW && pt.y >= w->clientY
            && pt.y < w->clientY + w->clientH;
    };
    PlatWindow* focus = w32_WindowLocked(s_focus);
    if (inside(focus)) return focus;
    PlatWindow* first = w32_FirstWindowLocked();
    return inside(first) ? first : nullptr;
}

// The cursor record moves at once and the window under it gets the
// WM_MOUSEMOVE Windows would send, so the move is seen in order even where
// SDL cannot warp (or reports the warp late). SDL warps the real pointer only
// for the window that has the focus.
BOOL SetCursorPos(int x, int y)
{
    w32_PumpSdl(); // motion from before the warp is older than the warp
    SDL_Window* warp = nullptr;
    POINT client {};
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        s_cursor = POINT { x, y };
        ClampToClipLocked(&s_cursor);
        PlatWindow* w = WindowAtLocked(s_cursor);
        if (w) {
            client = POINT { s_cursor.x - w->clientX, s_cursor.y - w->clientY };
            w32_PostLocked(w, WM_MOUSEMOVE, MkWordLocked(), MAKELPARAM(client.x, client.y));
            if (w == s_focus && !s_relative) warp = w->sdl;
        }
    }
    if (warp) SDL_WarpMouseInWindow(warp, client.x, client.y);
    return TRUE;
}

BOOL GetCursorPos(POINT* pt)
{
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> guard(w32_Lock());
    *pt = s_cursor;
    return TRUE;
}

// Confines the cursor: SDL grabs the pointer; where the pointer cannot be
// warped (Wayland) relative mode takes its place and positions are summed from
// the motion.
BOOL ClipCursor(const RECT* rect)
{
    SDL_Window* sdl = nullptr;
    bool relative = false;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        s_clipOn = rect != nullptr;
        if (rect) s_clip = *rect;
        PlatWindow* w = w32_WindowLocked(s_focus);
        if (!w) w = w32_FirstWindowLocked();
        if (w) sdl = w->sdl;
        const char* driver = w32_VideoReady() ? SDL_GetCurrentVideoDriver() : nullptr;
        relative = rect && driver && strcmp(driver, "wayland") == 0;
        s_relative = relative;
        if (s_clipOn) ClampToClipLocked(&s_cursor);
    }
    if (sdl) {
        SDL_SetWindowGrab(sdl, rect ? SDL_TRUE : SDL_FALSE);
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }
    return TRUE;
}

// ---- keyboard state ------------------------------------------------------------------------

BOOL GetKeyboardState(BYTE* state256)
{
    if (!state256) return FALSE;
    std::lock_guard<std::mutex> guard(w32_Lock());
    memcpy(state256, s_keys, 256);
    if (s_capsOn) state256[VK_CAPITAL] |= 0x01;
    if (s_numOn) state256[VK_NUMLOCK] |= 0x01;
    if (s_scrollOn) state256[VK_SCROLL] |= 0x01;
    return TRUE;
}

// Keyboard inputs become the key messages of the focus window (or the first
// window), and a lock key press flips our record of its toggle: that is all a
// lock key can do here. Mouse inputs are not supported.
UINT SendInput(UINT count, INPUT* inputs, int size)
{
    if (!inputs || size != (int)sizeof(INPUT)) return 0;
    UINT inserted = 0;
    std::lock_guard<std::mutex> guard(w32_Lock());
    HWND hwnd = w32_WindowLocked(s_focus) ? s_focus : w32_FirstWindowLocked();
    for (UINT i = 0; i < count; i++) {
        if (inputs[i].type != INPUT_KEYBOARD) continue;
        const KEYBDINPUT& ki = inputs[i].ki;
        uint8_t vk = (uint8_t)ki.wVk;
        if (vk == 0) continue;
        bool down = (ki.dwFlags & KEYEVENTF_KEYUP) == 0;
        bool wasDown = Held(vk);
        if (down && !wasDown) FlipLockLocked(vk);
        SetHeldLocked(vk, down);
        uint8_t generic = vk == VK_LSHIFT || vk == VK_RSHIFT ? (uint8_t)VK_SHIFT
            : vk == VK_LCONTROL || vk == VK_RCONTROL         ? (uint8_t)VK_CONTROL
            : vk == VK_LMENU || vk == VK_RMENU               ? (uint8_t)VK_MENU
                                                             : vk;
        PostKeyLocked(
            hwnd, generic, (uint8_t)ki.wScan, (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0, down, wasDown);
        inserted++;
    }
    return inserted;
}

// ---- clipboard -------------------------------------------------------------------------
// The system's clipboard holds UTF-8; the game's texts are Windows-1252.
// Without video (tools, tests without a window) there is none.

int plat_GetClipboardText(char* out, size_t cap)
{
    if (!out || cap == 0) return -1;
    out[0] = 0;
    if (!w32_VideoReady() || !SDL_HasClipboardText()) return -1;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return -1;
    size_t n = 0;
    const uint8_t* p = (const uint8_t*)utf8;
    size_t left = strlen(utf8);
    while (left > 0 && n + 1 < cap) {
        uint32_t cp;
        int used = DecodeUtf8(p, left, &cp);
        p += used;
        left -= (size_t)used;
        uint8_t c = cp ? ToCp1252(cp) : 0;
        if (c) out[n++] = (char)c;
    }
    out[n] = 0;
    SDL_free(utf8);
    return (int)n;
}

int plat_SetClipboardText(const char* text)
{
    if (!text || !w32_VideoReady()) return -1;
    std::vector<char> utf8;
    for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
        uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0) cp = s_cp1252High[cp - 0x80];
        if (cp == 0) continue;
        if (cp < 0x80) {
            utf8.push_back((char)cp);
        } else if (cp < 0x800) {
            utf8.push_back((char)(0xC0 | (cp >> 6)));
            utf8.push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            utf8.push_back((char)(0xE0 | (cp >> 12)));
            utf8.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    utf8.push_back(0);
    return SDL_SetClipboardText(utf8.data()) == 0 ? 0 : -1;
}
