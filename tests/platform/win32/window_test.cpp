// Window classes, windows and their geometry.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

// Drives the platform layer's window calls and checks their return values, rectangles and messages
// as exact numbers. The fixture registers one class whose procedure logs the messages it receives
// in g_seen and answers WM_CREATE with g_createResult, so a test can read back what arrived or
// make creation fail. Make creates windows of that class. SetUp resets the platform before
// registering, and TearDown resets it again, so windows a test leaves open are not destroyed by
// the test itself.
std::vector<UINT> g_seen;
LRESULT g_createResult;

// The message is logged before it is answered, so a refused WM_CREATE is recorded too. Messages
// other than WM_CREATE get the default handling.
LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(msg);
    if (msg == WM_CREATE) return g_createResult;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        g_seen.clear();
        // Zero lets creation go on; a test that wants it refused sets -1 after this.
        g_createResult = 0;
        WNDCLASSA wc {};
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = "WindowTest";
        // Registering a name twice returns 0, so a class left over from an earlier test would fail
        // here.
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override { plat_TestReset(); }

    // Spells the class name in capitals although it was registered in mixed case, so each window
    // made here also relies on the lookup ignoring case. Returns null when creation fails.
    HWND Make(DWORD style, int x, int y, int w, int h)
    {
        return CreateWindowExA(
            0, "WINDOWTEST", "title", style, x, y, w, h, nullptr, nullptr, plat_Instance(), nullptr);
    }
};

TEST_F(WindowTest, ClassesAreNamedOnceIgnoringCase)
{
    WNDCLASSA wc {};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "windowtest";
    EXPECT_EQ(RegisterClassA(&wc), 0);
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    EXPECT_EQ(
        CreateWindowExA(0, "NOSUCHCLASS", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The name is matched without case here as well, and once the class is gone Make can no longer
    // create a window.
    EXPECT_TRUE(UnregisterClassA("WINDOWTEST", nullptr));
    EXPECT_EQ(Make(0, 0, 0, 10, 10), nullptr);
}

TEST_F(WindowTest, AdjustWindowRectAddsTheFrameOfTheStyle)
{
    struct Case
    {
        DWORD style;
        RECT expected;
    } cases[] = {
        { WS_OVERLAPPEDWINDOW, { -4, -23, 643, 483 } },
        { 0x16CA0000, { -3, -22, 642, 482 } }, // the game's window: fixed frame and caption
        { WS_POPUP, { 0, 0, 639, 479 } },
    };
    for (const Case& c : cases) {
        // AdjustWindowRect changes the rectangle in place, so each case starts from a fresh one.
        // For the first style the frame is 4 pixels a side and the caption 19 more: top 0 - 4 - 19
        // = -23, right 639 + 4 = 643.
        RECT r = { 0, 0, 639, 479 };
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(WindowTest, ClientAreaIsTheWindowRectangleLessTheFrame)
{
    // The outer size is chosen for a 640 by 480 client area: 640 + 4 + 4 = 648 wide and 480 + 23 +
    // 4 = 507 high.
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 50, 60, 648, 507);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(plat_NativeWindow(hwnd), nullptr);
    RECT client, window;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    ASSERT_TRUE(GetWindowRect(hwnd, &window));
    EXPECT_EQ(window.left, 50);
    EXPECT_EQ(window.top, 60);
    EXPECT_EQ(window.right, 50 + 648);
    EXPECT_EQ(window.bottom, 60 + 507);
    POINT pt = { 10, 20 };
    ASSERT_TRUE(ClientToScreen(hwnd, &pt));
    // Window origin plus frame plus point: 50 + 4 + 10 = 64, and below 60 + 23 + 20 = 103.
    EXPECT_EQ(pt.x, 64);
    EXPECT_EQ(pt.y, 103);

    // MoveWindow takes the outer size too: 808 - 8 = 800 and 627 - 27 = 600.
    ASSERT_TRUE(MoveWindow(hwnd, 0, 0, 808, 627, TRUE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(WindowTest, DesktopIsTheDisplay)
{
    HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    RECT r;
    ASSERT_TRUE(GetWindowRect(desktop, &r));
    // The offscreen driver's display.
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_FALSE(DestroyWindow(desktop));
}

TEST_F(WindowTest, StyleAndTitleAreKeptPerWindow)
{
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ((DWORD)GetWindowLongA(hwnd, GWL_STYLE), (DWORD)WS_OVERLAPPEDWINDOW);
    // SetWindowLongA returns the value it replaces, hence the old style here and the new one on
    // the next read.
    EXPECT_EQ((DWORD)SetWindowLongA(hwnd, GWL_STYLE, (LONG)WS_POPUP), (DWORD)WS_OVERLAPPEDWINDOW);
    EXPECT_EQ((DWORD)GetWindowLongA(hwnd, GWL_STYLE), (DWORD)WS_POPUP);

    char text[8];
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
    EXPECT_STREQ(text, "title");
    SetWindowTextA(hwnd, "a longer title");
    // The eight-byte buffer holds seven characters and the terminator; the count returned is of
    // the characters copied, not of the full title.
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 7);
    EXPECT_STREQ(text, "a longe");
}

TEST_F(WindowTest, CreationAndDestructionReachTheProcedure)
{
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    ASSERT_NE(hwnd, nullptr);
    // WM_CREATE is the sole message even for a window created visible. Code that starts sending
    // others during creation will break this count and the indices below.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], (UINT)WM_CREATE);
    ASSERT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], (UINT)WM_DESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
    RECT r;
    EXPECT_FALSE(GetClientRect(hwnd, &r));
    EXPECT_EQ(plat_NativeWindow(hwnd), nullptr);

    // A procedure that refuses WM_CREATE gets no window.
    g_createResult = -1;
    EXPECT_EQ(Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100), nullptr);
}

TEST_F(WindowTest, ShowWindowTracksVisibilityAndMinimising)
{
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    ASSERT_NE(hwnd, nullptr);
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded.
    // The window was made without WS_VISIBLE, so the first call gives FALSE; a minimised window
    // still counts as visible.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
}

} // namespace
