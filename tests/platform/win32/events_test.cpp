// Message queues and the translation of SDL events into window messages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

// Feeds made-up key, text, mouse, focus and close events to one window and checks the window
// messages that come out, together with the queue, cursor and keyboard state behind them. Each
// test gets a fresh window whose procedure appends what it receives to g_seen. Posted messages and
// injected events reach that record once Drain dispatches them, and Drain hands the record back
// and leaves it empty. Messages sent on the window's own thread are recorded at once, so some
// tests read g_seen directly. Expected positions rest on the client area starting at (100, 50) on
// the screen.
struct Seen
{
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Has no lock: the window procedure must run only on the test's own thread, also when another
// thread sends or posts.
std::vector<Seen> g_seen;

// Records before passing the message on, so a message caused by the default handling (WM_DESTROY
// during WM_CLOSE) is listed after its cause. The closing and minimising tests need the
// DefWindowProcA call, as it does the work they check.
LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(Seen { msg, wParam, lParam });
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test registers the same class name and expects default key, lock and cursor state,
        // so it starts from a reset.
        plat_TestReset();
        WNDCLASSA wc {};
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = "EVENTSTEST";
        ASSERT_NE(RegisterClassA(&wc), 0);
        // Client area 640 x 480 at (100, 50) on the screen.
        RECT r = { 100, 50, 740, 530 };
        // CreateWindowExA takes the outer rectangle. Growing the client rectangle by the frame
        // first keeps the client origin at (100, 50), so client (7, 8) is screen (107, 58).
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd = CreateWindowExA(0, "EVENTSTEST", "events", WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top,
            r.right - r.left, r.bottom - r.top, nullptr, nullptr, plat_Instance(), nullptr);
        ASSERT_NE(hwnd, nullptr);
        // Messages from creating the window are thrown away here, because the tests assert exact
        // message counts.
        Drain();
        g_seen.clear();
    }
    void TearDown() override { plat_TestReset(); }

    // Dispatches everything waiting; returns what the procedure saw.
    std::vector<Seen> Drain()
    {
        MSG msg;
        // Peeking ends the loop on an empty queue, where GetMessageA would wait for more.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::vector<Seen> seen;
        // The swap empties g_seen, so each call returns only what was recorded since the last one.
        seen.swap(g_seen);
        return seen;
    }

    // The messages of the given kinds only.
    static std::vector<Seen> Only(const std::vector<Seen>& all, std::initializer_list<UINT> kinds)
    {
        std::vector<Seen> out;
        for (const Seen& s : all)
            for (UINT k : kinds)
                if (s.msg == k) out.push_back(s);
        return out;
    }

    HWND hwnd = nullptr;
};

// Compares only the low 32 bits of lParam. Key-up data such as 0xC01E0001 has bit 31 set, and the
// upper half of a wider LPARAM would depend on sign extension.
void ExpectMessage(const Seen& seen, UINT msg, WPARAM wParam, uint32_t lParam)
{
    EXPECT_EQ(seen.msg, msg);
    EXPECT_EQ(seen.wParam, wParam);
    EXPECT_EQ((uint32_t)seen.lParam, lParam);
}

// ---- queues ----------------------------------------------------------------------------

TEST_F(EventsTest, PeekHonoursRangeWindowAndRemoveFlags)
{
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_COMMAND, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 2, 3, 0)); // a thread message

    MSG msg;
    // The range holds WM_COMMAND alone, so the WM_USER + 1 posted before it is passed over.
    // PM_NOREMOVE leaves the message for the next peek; once that removes it, the third finds
    // nothing.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));

    // A window filter skips the thread message.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
    // Without a window filter the thread message is found too, with a null hwnd.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(EventsTest, QuitComesAfterTheQueueAndOnlyWithoutWindowFilter)
{
    // The quit request is made first, yet WM_USER must be delivered before it.
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER, 0, 0);
    MSG msg;
    // The range names WM_QUIT, but a window filter still hides it, as it belongs to the thread and
    // to no window.
    EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_QUIT, WM_QUIT, PM_REMOVE));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    // GetMessageA returns FALSE for WM_QUIT but still fills in msg, with the exit code in wParam.
    // The peek below shows that the quit is delivered once.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(EventsTest, GetMessageWakesForAPostFromAnotherThread)
{
    // The window belongs to the test's thread, so the post lands in that thread's queue. Either
    // order passes: the message is already waiting, or it must wake the blocked GetMessageA.
    std::thread poster([&] { PostMessageA(hwnd, WM_USER + 5, 42, 0); });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, (UINT)WM_USER + 5);
    EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(EventsTest, EachThreadHasItsOwnQueue)
{
    std::atomic<int> workerSaw { 0 };
    std::thread worker([&] {
        // With no window the message goes to the calling thread's queue, so the worker reads it
        // back and the main thread's peek finds nothing.
        PostMessageA(nullptr, WM_USER + 9, 9, 0);
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) && msg.message == WM_USER + 9) workerSaw = (int)msg.wParam;
    });
    worker.join();
    EXPECT_EQ(workerSaw.load(), 9);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(EventsTest, SendRunsAtOnceOnTheWindowsThreadAndPostsFromOthers)
{
    // On the window's own thread the procedure has run by the time the call returns, so no Drain
    // is needed.
    SendMessageA(hwnd, WM_USER + 3, 1, 2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].msg, (UINT)WM_USER + 3);
    g_seen.clear();

    // From another thread the send only queues the message and returns 0 without waiting. That is
    // why join can come before Drain without a deadlock.
    std::thread other([&] { EXPECT_EQ(SendMessageA(hwnd, WM_USER + 4, 0, 0), 0); });
    other.join();
    EXPECT_TRUE(g_seen.empty());
    auto seen = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, (UINT)WM_USER + 4);
}

TEST_F(EventsTest, DestroyedWindowLosesItsMessagesAndRefusesNewOnes)
{
    // This message is still queued when the window goes and must vanish with it. WM_DESTROY is
    // sent directly, so it is recorded without a Drain.
    PostMessageA(hwnd, WM_USER, 0, 0);
    ASSERT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].msg, (UINT)WM_DESTROY);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The old handle stays refused: posting and a second destroy fail, and sending returns 0.
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(EventsTest, QueueRefusesPostsBeyondItsLimit)
{
    // Nothing is removed in between, so the count is the queue's capacity. The bound of 20000 ends
    // the loop even if no post is refused.
    int posted = 0;
    while (posted < 20000 && PostMessageA(hwnd, WM_USER, 0, 0))
        posted++;
    EXPECT_EQ(posted, 10000);
}

// ---- keys --------------------------------------------------------------------------------

struct KeyCase
{
    const char* name;
    int scancode;
    UINT vk;
    // The lParam of the key-down message: repeat count in bits 0 to 15, scan code in bits 16 to
    // 23, extended key in bit 24. Arrow up, 0x01480001, is count 1, scan code 0x48, extended;
    // keypad 8 is the same without the extended bit.
    uint32_t downData;
};

TEST_F(EventsTest, KeysCarryVirtualKeyScanCodeAndExtendedBit)
{
    // Left and right modifiers share one virtual key. The shifts differ by scan code (0x2A and
    // 0x36), the controls only by the extended bit.
    const KeyCase cases[] = {
        { "letter A", PLAT_SC_A, 'A', 0x001E0001 },
        { "digit 1", PLAT_SC_1, '1', 0x00020001 },
        { "arrow up", PLAT_SC_UP, VK_UP, 0x01480001 },
        { "keypad 8, Num Lock off", PLAT_SC_KP_8, VK_UP, 0x00480001 },
        { "keypad divide", PLAT_SC_KP_DIVIDE, VK_DIVIDE, 0x01350001 },
        { "left shift", PLAT_SC_LSHIFT, VK_SHIFT, 0x002A0001 },
        { "right shift", PLAT_SC_RSHIFT, VK_SHIFT, 0x00360001 },
        { "left control", PLAT_SC_LCTRL, VK_CONTROL, 0x001D0001 },
        { "right control", PLAT_SC_RCTRL, VK_CONTROL, 0x011D0001 },
        { "F1", PLAT_SC_F1, VK_F1, 0x003B0001 },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two arguments are down and repeat: 1, 0 is a first press, 1, 1 an auto-repeat
        // and 0, 0 a release.
        plat_TestKey(hwnd, c.scancode, 1, 0);
        plat_TestKey(hwnd, c.scancode, 0, 0);
        auto keys = Only(Drain(), { WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP });
        ASSERT_EQ(keys.size(), 2u);
        ExpectMessage(keys[0], WM_KEYDOWN, c.vk, c.downData);
        // Key up: previous state and transition bits set.
        ExpectMessage(keys[1], WM_KEYUP, c.vk, c.downData | 0xC0000000u);
    }
}

TEST_F(EventsTest, KeypadEnterIsExtendedAndTypesCarriageReturn)
{
    plat_TestKey(hwnd, PLAT_SC_KP_ENTER, 1, 0);
    auto seen = Drain();
    ASSERT_EQ(seen.size(), 2u);
    ExpectMessage(seen[0], WM_KEYDOWN, VK_RETURN, 0x011C0001u);
    // Enter yields its character from the key alone, with no text event, and WM_CHAR repeats the
    // key's lParam.
    ExpectMessage(seen[1], WM_CHAR, 13, 0x011C0001u);
}

TEST_F(EventsTest, AutoRepeatSetsThePreviousStateBit)
{
    plat_TestKey(hwnd, PLAT_SC_A, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_A, 1, 1);
    auto keys = Only(Drain(), { WM_KEYDOWN });
    ASSERT_EQ(keys.size(), 2u);
    // Bit 30 tells whether the key was already down: clear on the first press, set on the repeat.
    EXPECT_EQ((uint32_t)keys[0].lParam & 0x40000000u, 0u);
    EXPECT_EQ((uint32_t)keys[1].lParam & 0x40000000u, 0x40000000u);
}

TEST_F(EventsTest, AltAndF10MakeSystemKeysWithContextBit)
{
    plat_TestKey(hwnd, PLAT_SC_LALT, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_A, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_A, 0, 0);
    plat_TestKey(hwnd, PLAT_SC_LALT, 0, 0);
    plat_TestKey(hwnd, PLAT_SC_F10, 1, 0);
    auto seen = Drain();
    ASSERT_EQ(seen.size(), 5u);
    // Bit 29 (0x20000000) is the context bit, set while Alt is down. A's release is 0xE01E0001:
    // the two key-up bits, the context bit and scan code 0x1E. Alt's own release has the context
    // bit clear but is still a system key, and so is F10 without Alt.
    ExpectMessage(seen[0], WM_SYSKEYDOWN, VK_MENU, 0x20380001u);
    ExpectMessage(seen[1], WM_SYSKEYDOWN, 'A', 0x201E0001u);
    ExpectMessage(seen[2], WM_SYSKEYUP, 'A', 0xE01E0001u);
    ExpectMessage(seen[3], WM_SYSKEYUP, VK_MENU, 0xC0380001u);
    ExpectMessage(seen[4], WM_SYSKEYDOWN, VK_F1 + 9, 0x00440001u);
}

TEST_F(EventsTest, TextBecomesWindows1252CharactersAfterTheirKey)
{
    plat_TestKey(hwnd, PLAT_SC_A, 1, 0);
    // "A", e acute, euro sign, a CJK ideograph (no Windows-1252 byte), "z".
    plat_TestText(hwnd,
        "A\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"
        "z");
    auto seen = Drain();
    // One key message and four characters: the letter key itself adds no WM_CHAR, and the
    // ideograph is dropped. The euro sign, U+20AC, becomes byte 0x80.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].msg, (UINT)WM_KEYDOWN);
    const WPARAM chars[] = { 'A', 0xE9, 0x80, 'z' };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(seen[1 + i].msg, (UINT)WM_CHAR);
        EXPECT_EQ(seen[1 + i].wParam, chars[i]);
    }
}

TEST_F(EventsTest, MalformedTextIsSkippedByteByByte)
{
    // 0xC3 needs a continuation byte, so it alone is skipped and the bracket after it survives.
    // 0xFF never occurs in UTF-8, and the last two bytes are a sequence cut off by the end of the
    // string.
    plat_TestText(hwnd, "\xC3(\xFF\xE2\x82");
    auto seen = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, (WPARAM)'(');
}

TEST_F(EventsTest, KeyboardStateShowsHeldKeysAndLockToggles)
{
    BYTE state[256];
    plat_TestKey(hwnd, PLAT_SC_LSHIFT, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_CAPSLOCK, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_CAPSLOCK, 0, 0);
    plat_TestKey(hwnd, PLAT_SC_SCROLLLOCK, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_SCROLLLOCK, 1, 1); // a repeat does not toggle again
    Drain();
    ASSERT_TRUE(GetKeyboardState(state));
    // 0x80 means held and 0x01 toggled on. Caps Lock was released and shows only 0x01; Scroll Lock
    // is still held and shows both, 0x81. Left shift sets the general shift entry as well as its
    // own.
    EXPECT_EQ(state[VK_SHIFT], 0x80);
    EXPECT_EQ(state[VK_LSHIFT], 0x80);
    EXPECT_EQ(state[VK_RSHIFT], 0);
    EXPECT_EQ(state[VK_CAPITAL], 0x01);
    EXPECT_EQ(state[VK_SCROLL], 0x81);
    EXPECT_EQ(state[VK_NUMLOCK], 0);
    EXPECT_FALSE(GetKeyboardState(nullptr));
}

TEST_F(EventsTest, NumLockTurnsKeypadDigitsIntoNumbers)
{
    plat_TestKey(hwnd, PLAT_SC_NUMLOCK, 1, 0);
    plat_TestKey(hwnd, PLAT_SC_NUMLOCK, 0, 0);
    plat_TestKey(hwnd, PLAT_SC_KP_8, 1, 0);
    auto keys = Only(Drain(), { WM_KEYDOWN });
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, (WPARAM)VK_NUMLOCK);
    EXPECT_EQ((uint32_t)keys[0].lParam, 0x01450001u);
    // With Num Lock on, the key that gave VK_UP in the table above gives VK_NUMPAD8.
    EXPECT_EQ(keys[1].wParam, (WPARAM)(VK_NUMPAD0 + 8));
}

TEST_F(EventsTest, SendInputQueuesKeysAndFlipsTheLockRecord)
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_CAPITAL;
    // The scan code is passed through as given, so the expected lParam has VK_CAPITAL's value,
    // 0x14, in its scan code bits.
    inputs[0].ki.wScan = VK_CAPITAL;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[1].ki.time = 10;
    // A wrong structure size is refused whole: the Drain below sees only the two messages of the
    // second call.
    EXPECT_EQ(SendInput(2, inputs, 0), 0u);
    ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
    auto seen = Drain();
    ASSERT_EQ(seen.size(), 2u);
    ExpectMessage(seen[0], WM_KEYDOWN, VK_CAPITAL, 0x00140001u);
    ExpectMessage(seen[1], WM_KEYUP, VK_CAPITAL, 0xC0140001u);
    BYTE state[256];
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_CAPITAL], 0x01);
    // No Drain comes before the state is read this time: the toggle changes when the input is
    // queued, not when it is dispatched.
    SendInput(2, inputs, sizeof(INPUT));
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_CAPITAL], 0);
}

// ---- mouse ---------------------------------------------------------------------------------

TEST_F(EventsTest, MouseMessagesCarryClientPositionsAndTheButtonWord)
{
    plat_TestMouseMove(hwnd, 10, 20);
    plat_TestKey(hwnd, PLAT_SC_LCTRL, 1, 0);
    plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 1, 5, 6);
    plat_TestMouseButton(hwnd, PLAT_BUTTON_RIGHT, 1, 5, 6);
    plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 0, 7, 8);
    auto seen = Only(Drain(), { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN });
    ASSERT_EQ(seen.size(), 4u);
    ExpectMessage(seen[0], WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    // A button's own bit is set in its down message and already clear in its up message. Control
    // comes from the key held since before the clicks.
    ExpectMessage(seen[1], WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 6));
    ExpectMessage(seen[2], WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, MAKELPARAM(5, 6));
    ExpectMessage(seen[3], WM_LBUTTONUP, MK_RBUTTON | MK_CONTROL, MAKELPARAM(7, 8));
    POINT pt;
    GetCursorPos(&pt);
    // The cursor follows the last button event: client (7, 8) plus the origin (100, 50).
    EXPECT_EQ(pt.x, 107);
    EXPECT_EQ(pt.y, 58);
}

TEST_F(EventsTest, WheelCarriesSignedDeltaAndScreenPosition)
{
    plat_TestMouseMove(hwnd, 30, 40);
    plat_TestMouseWheel(hwnd, 3);
    plat_TestMouseWheel(hwnd, -1);
    auto seen = Only(Drain(), { WM_MOUSEWHEEL });
    ASSERT_EQ(seen.size(), 2u);
    // One notch is 120, so 3 notches give 360. Unlike the other mouse messages the position is in
    // screen coordinates, taken from the last move: (30, 40) becomes (130, 90).
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[0].wParam), 360);
    EXPECT_EQ(LOWORD(seen[0].wParam), 0);
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(130, 90));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[1].wParam), -120);
}

TEST_F(EventsTest, CursorWarpQueuesTheMoveForTheWindowUnderIt)
{
    ASSERT_TRUE(SetCursorPos(420, 290));
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 420);
    EXPECT_EQ(pt.y, 290);
    auto seen = Only(Drain(), { WM_MOUSEMOVE });
    ASSERT_GE(seen.size(), 1u);
    // Screen (420, 290) less the client origin (100, 50).
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(320, 240));

    SetCursorPos(5, 5); // outside the window
    EXPECT_TRUE(Only(Drain(), { WM_MOUSEMOVE }).empty());
}

TEST_F(EventsTest, ClipCursorConfinesTheCursor)
{
    RECT clip = { 100, 50, 740, 530 };
    ClipCursor(&clip);
    SetCursorPos(2000, -30);
    POINT pt;
    GetCursorPos(&pt);
    // The right and bottom edges are exclusive: x is held to 739, one less than 740, while y stops
    // at the top edge itself, 50.
    EXPECT_EQ(pt.x, 739);
    EXPECT_EQ(pt.y, 50);
    ClipCursor(nullptr);
    SetCursorPos(2000, -30);
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 2000);
}

TEST_F(EventsTest, ShowCursorCountsDisplayRequests)
{
    // Each call returns the new count, which starts at 0 after the reset. Hides add up, so two of
    // them need two shows.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(plat_TestCursorCount(), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

// ---- focus and closing ------------------------------------------------------------------------

TEST_F(EventsTest, FocusChangesBecomeActivationMessagesInWindowsOrder)
{
    plat_TestFocus(hwnd, 1);
    auto gained = Drain();
    ASSERT_EQ(gained.size(), 3u);
    ExpectMessage(gained[0], WM_ACTIVATEAPP, 1, 0);
    ExpectMessage(gained[1], WM_ACTIVATE, WA_ACTIVE, 0);
    ExpectMessage(gained[2], WM_SETFOCUS, 0, 0);
    EXPECT_EQ(GetFocus(), hwnd);

    plat_TestKey(hwnd, PLAT_SC_A, 1, 0);
    plat_TestFocus(hwnd, 0);
    // Filtered, because the key press queued before the focus change is dispatched too. On loss
    // WM_ACTIVATEAPP comes last, where on gain it came first.
    auto lost = Only(Drain(), { WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATEAPP });
    ASSERT_EQ(lost.size(), 3u);
    ExpectMessage(lost[0], WM_ACTIVATE, WA_INACTIVE, 0);
    ExpectMessage(lost[1], WM_KILLFOCUS, 0, 0);
    ExpectMessage(lost[2], WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(GetFocus(), nullptr);
    // A key held when the focus went is no longer held.
    BYTE state[256];
    GetKeyboardState(state);
    EXPECT_EQ(state[(int)'A'], 0);
}

TEST_F(EventsTest, CloseAndQuitReachTheWindowAsOneClose)
{
    plat_TestClose(hwnd);
    plat_TestQuit();
    auto seen = Drain();
    // The default handling of WM_CLOSE destroys the window, which sends WM_DESTROY. The quit
    // request must add no second WM_CLOSE.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, (UINT)WM_CLOSE);
    EXPECT_EQ(seen[1].msg, (UINT)WM_DESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(EventsTest, QuitWithNoWindowLeftEndsTheMessageLoop)
{
    DestroyWindow(hwnd);
    plat_TestQuit();
    MSG msg;
    // With no window to close, the quit request becomes WM_QUIT with exit code 0, which makes
    // GetMessageA return FALSE.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(EventsTest, DefaultSystemCommandsMinimiseAndRestore)
{
    EXPECT_FALSE(IsIconic(hwnd));
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
}

} // namespace
