// The whole road from the platform to the dispatch: synthetic SDL key, text
// and mouse events go through the real translation and window procedure,
// and the input pass turns them into dispatched commands.
#include "input_fixture.h"
#include "platform/testing.h"
#include "support/win32_fixture.h"

namespace {

constexpr int SC_R = PLAT_SC_A + ('R' - 'A');
constexpr int SC_RIGHTBRACKET = 48;

class InputPassTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ResetPlayerInput();
        cmd_StartInput();
    }
    void TearDown() override
    {
        rec_CloseRecording();
        rec_ClosePlayback();
        MainWindowTest::TearDown();
    }
    void Tap(int scancode, const char* text = nullptr)
    {
        plat_TestKey(main, scancode, 1, 0);
        if (text)
            plat_TestText(main, text);
        plat_TestKey(main, scancode, 0, 0);
    }
    int32_t tick = 0;
    void Pass()
    {
        Pump();
        cmd_InputPass(++tick);
    }
};

TEST_F(InputPassTest, AKeyPressReachesTheDispatchAsItsCommand)
{
    Tap(SC_R, "r");
    Pass();
    ASSERT_EQ(DispatchLog().size(), 1u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{210, 0, 3, 0, 0}));

    plat_TestKey(main, PLAT_SC_LSHIFT, 1, 0);
    Tap(SC_RIGHTBRACKET, "}");
    plat_TestKey(main, PLAT_SC_LSHIFT, 0, 0);
    Pass();
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[1], (Dispatched{211, 0, 3, 0, 1}));
}

TEST_F(InputPassTest, TheWheelTurnsIntoTheCycleWeaponCommand)
{
    plat_TestMouseWheel(main, 1);
    Pass();
    ASSERT_EQ(DispatchLog().size(), 1u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{211, 0, 0, 0, 1}));
}

TEST_F(InputPassTest, ALineTypedAtTheConsoleIsQueuedAndDispatched)
{
    console_OpenPrompt("STRMISC_ENTERCMD", "", [](const char* l) { console_Parse(l); }, PROMPT_CONSOLE_MAX);
    const char* word = "magazine 4";
    for (const char* p = word; *p; p++) {
        char t[2] = {*p, 0};
        int sc = *p == ' ' ? PLAT_SC_SPACE : *p == '4' ? PLAT_SC_1 + 3 : PLAT_SC_A + (*p - 'a');
        Tap(sc, t);
    }
    Pass();
    EXPECT_STREQ(console_PromptText(), "magazine 4");
    EXPECT_TRUE(DispatchLog().empty()); // the keys went to the prompt
    Tap(PLAT_SC_RETURN);
    Pass();
    EXPECT_EQ(console_IsPromptOpen(), 0);
    ASSERT_EQ(DispatchLog().size(), 1u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{210, 4, 0, 0, 0}));
}

TEST_F(InputPassTest, MouseMovementDrivesTheLookAndTurnRowsScaledBySensitivityAndZoom)
{
    ProfileSettings.mouseEnabled = 1;
    ProfileSettings.mouseSensitivity = 128;
    input_PollMouse(); // the cursor starts at the centre
    plat_TestMouseMove(main, 330, 235);
    input_PollMouse(); // the Game Loop's poll: the pass reads the movement it leaves
    Pass();
    // scale 128 x 2048; x: (262144 x 10) >> 16 = 40; y up 5, not inverted: 20.
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{164, 20, 0, 0, 0}));
    EXPECT_EQ(DispatchLog()[1], (Dispatched{166, 40, 0, 0, 0}));

    // Through a scope at zoom 4 the same movement turns a quarter as far.
    DispatchLog().clear();
    LocalPlayer.zoomLevel = 4;
    input_PollMouse();
    plat_TestMouseMove(main, 330, 240);
    input_PollMouse();
    Pass();
    // Any movement queues both rows; the look row gets the vertical 0.
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{164, 0, 0, 0, 0}));
    EXPECT_EQ(DispatchLog()[1], (Dispatched{166, 10, 0, 0, 0}));
}

TEST_F(InputPassTest, ScrollLockWalksForwardEveryPass)
{
    Tap(PLAT_SC_SCROLLLOCK);
    Pass();
    Pass();
    // The tap also holds the key's own row ("Last_move") for its one pass.
    ASSERT_EQ(DispatchLog().size(), 3u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{152, 0, 1, 1, 0}));
    EXPECT_EQ(DispatchLog()[1], (Dispatched{425, 0, 12, 0, 0}));
    EXPECT_EQ(DispatchLog()[2], (Dispatched{152, 0, 1, 1, 0}));
    Tap(PLAT_SC_SCROLLLOCK);
    Pass();
    ASSERT_EQ(DispatchLog().size(), 4u) << "no more walking";
    EXPECT_EQ(DispatchLog()[3].id, 425);
}

} // namespace
