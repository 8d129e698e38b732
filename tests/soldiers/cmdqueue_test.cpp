// The command queue: what the keyboard, mouse and joystick passes queue, the
// queue's limits, the injected queue, due ticks, and the dispatch's gates.
#include "input_fixture.h"
#include "frontend/menus.h"
#include "platform/win32/win32.h"

namespace {

// The W key's virtual key, an index of the key tables.
constexpr int kKeyW = 'W';

class CommandQueueTest : public PlayerInputTest
{
protected:
    // A key event as the window procedure packs it.
    static void PushKey(uint8_t key, uint16_t flags = 0)
    {
        uint32_t w = Keyboard.writeIndex;
        Keyboard.ring[w] = KeyEvent{key, 0, flags};
        Keyboard.writeIndex = (w + 1) & (KEY_RING_SIZE - 1);
    }
    static const PlayerCommand& Cell(int i) { return CmdMainQueue.cells[i]; }
};

TEST_F(CommandQueueTest, BracketKeysQueueCycleWeaponWithTheReverseFlagFromShiftOrTheRow)
{
    struct Case
    {
        uint8_t key;
        uint16_t flags;
        uint32_t id;
    } cases[] = {
        {VK_OEM_6, KEYEV_SHIFT, 211u | CMD_REVERSE}, // Shift + "]": previous weapon
        {VK_OEM_4, 0, 211u | CMD_REVERSE}, // "[" is the Reverse row
        {VK_OEM_6, 0, 211u}, // "]" alone: next weapon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CmdMainQueue.count = 0;
        PushKey(c.key, c.flags);
        cmd_KeyboardPass(1);
        ASSERT_EQ(CmdMainQueue.count, 1);
        EXPECT_EQ(Cell(0).id, c.id);
        EXPECT_EQ(Cell(0).tick, 1);
        EXPECT_EQ(Cell(0).arg2, 3); // a fresh press's hold counter
    }
}

TEST_F(CommandQueueTest, AHeldModifierKeyWinsOverTheRowWithoutOne)
{
    // Page Down alone is the second prone key; with Ctrl held it repeats the
    // last console command.
    PushKey(VK_NEXT);
    cmd_KeyboardPass(1);
    Keyboard.keyDown[VK_CONTROL] = 1;
    PushKey(VK_NEXT, KEYEV_CONTROL | KEYEV_SHIFT);
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 171u);
    EXPECT_EQ(Cell(1).id, 126u); // found through its modifier: no reverse flag even with Shift
}

TEST_F(CommandQueueTest, TheTagsKeyWithShiftIsTheReversedTagsCommand)
{
    // "I" alone steps the team's tags; with Shift it is the same command
    // reversed, which switches the enemies' tags.
    PushKey('I');
    cmd_KeyboardPass(1);
    PushKey('I', KEYEV_SHIFT);
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 40u);
    EXPECT_EQ(Cell(1).id, 40u | CMD_REVERSE);
}

TEST_F(CommandQueueTest, ReleaseRowsFireWhenTheKeyGoesUpAndNotWhileThePromptIsOpen)
{
    Keyboard.keyDown[VK_CONTROL] = 1;
    PushKey(VK_CONTROL, KEYEV_CONTROL);
    cmd_KeyboardPass(1);
    Keyboard.keyDown[VK_CONTROL] = 0;
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 219u); // ToSpecial on the press
    EXPECT_EQ(Cell(1).id, 220u); // FrmSpecial on the release
    EXPECT_EQ(CmdInput.keyReported[VK_CONTROL], 0);

    // With the console open the press goes to the prompt, and the release is
    // matched but not queued.
    CmdMainQueue.count = 0;
    console_OpenPrompt("", "", [](const char*) {}, 60);
    Keyboard.keyDown[VK_SHIFT] = 1;
    PushKey(VK_SHIFT, KEYEV_SHIFT);
    cmd_KeyboardPass(1);
    Keyboard.keyDown[VK_SHIFT] = 0;
    cmd_KeyboardPass(1);
    EXPECT_EQ(CmdMainQueue.count, 0);
    EXPECT_EQ(CmdInput.keyReported[VK_SHIFT], 0);
}

TEST_F(CommandQueueTest, KeyPressesFollowTheAliveAndDeadRows)
{
    // "9" is the medpack while alive and the medic request while dead.
    PushKey('9');
    cmd_KeyboardPass(1);
    LocalPlayer.bodyAlive = 0;
    PushKey('9');
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 209u);
    EXPECT_EQ(Cell(1).id, 216u);
}

TEST_F(CommandQueueTest, HeldKeysRepeatWithFourTimesTheAgedHoldCounter)
{
    Keyboard.keyDown[kKeyW] = 1;
    PushKey('W');
    cmd_KeyboardPass(1); // fresh press: counter 3; W is Continuous so no press command
    EXPECT_EQ(CmdMainQueue.count, 0);
    cmd_HeldKeysPass(1);
    cmd_KeyboardPass(3); // two ticks later: 3 + 3 x 2
    cmd_HeldKeysPass(3);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 152u);
    EXPECT_EQ(Cell(0).arg2, 12);
    EXPECT_EQ(Cell(1).arg2, 36);
}

TEST_F(CommandQueueTest, AKeyTappedBetweenTwoPassesHoldsItsRowForOnePass)
{
    // Space pressed and let go again before the pass sees it (a tap quicker
    // than a frame): the jump row is queued once, as if held for the pass.
    PushKey(VK_SPACE);
    cmd_KeyboardPass(1);
    cmd_HeldKeysPass(1);
    ASSERT_EQ(CmdMainQueue.count, 1);
    EXPECT_EQ(Cell(0).id, 153u);
    EXPECT_EQ(Cell(0).arg2, 12); // the fresh press's counter x 4
    // The next pass has no press: the key is up, nothing is queued.
    cmd_KeyboardPass(2);
    cmd_HeldKeysPass(2);
    EXPECT_EQ(CmdMainQueue.count, 1);
    // An auto-repeat event is no fresh press.
    PushKey(VK_SPACE, KEYEV_REPEAT);
    cmd_KeyboardPass(3);
    cmd_HeldKeysPass(3);
    EXPECT_EQ(CmdMainQueue.count, 1);
}

TEST_F(CommandQueueTest, TheThirtyThirdCommandOfAPassIsLost)
{
    for (int i = 0; i < 33; i++)
        cmd_Queue(210, 0, i, 0, 0);
    ASSERT_EQ(CmdMainQueue.count, 32);
    EXPECT_EQ(Cell(31).arg1, 31);
    EXPECT_EQ(Cell(0).tick, 1); // tick 0 means now
    // An id past the table is refused too.
    EXPECT_EQ(cmd_Queue(768, 0, 0, 0, 0), 32);
}

TEST_F(CommandQueueTest, InjectedCommandsRunOnTheNextPassWithTheMarker)
{
    // The handler injects while the pass dispatches.
    CmdHook.modal[CMD_MODAL_FARP] = [](int32_t id, int32_t, int32_t, int32_t, int32_t) {
        if (id == 149)
            cmd_Inject(149, 99, 7, 8, 9);
        return 0;
    };
    cmd_Queue(149, 0, 0, 0, 0);
    cmd_InputPass(1);
    ASSERT_EQ(DispatchLog().size(), 1u);
    CmdHook.modal[CMD_MODAL_FARP] = nullptr;
    EXPECT_EQ(CmdInjectedQueue.count, 1);
    cmd_InputPass(2);
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[1], (Dispatched{149, 7, 8, (int32_t)0xFFFFEEEE, 0}));

    // A full injected queue drops further commands.
    for (int i = 0; i < 40; i++)
        cmd_Inject(210, 0, i, 0, 0);
    EXPECT_EQ(CmdInjectedQueue.count, 32);
}

TEST_F(CommandQueueTest, AFutureCommandHoldsBackTheOnesBehindIt)
{
    cmd_Queue(210, 5, 1, 0, 0);
    cmd_Queue(209, 2, 2, 0, 0);
    cmd_InputPass(2);
    EXPECT_TRUE(DispatchLog().empty());
    cmd_InputPass(5);
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[0].id, 210);
    EXPECT_EQ(DispatchLog()[1].id, 209);
}

TEST_F(CommandQueueTest, FollowUpsQueuedDuringTheDrainRunInTheSamePass)
{
    CmdHook.modal[CMD_MODAL_SQUAD] = [](int32_t id, int32_t, int32_t, int32_t, int32_t) {
        if (id == 210)
            cmd_Queue(209, 0, 0, 0, 0);
        return 0;
    };
    cmd_Queue(210 | CMD_REVERSE, 0, 0, 0, 0);
    cmd_InputPass(1);
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched{210, 0, 0, 0, 1}));
    EXPECT_EQ(DispatchLog()[1].id, 209);
}

// Each gate, by the row it stops and the state that closes it.
TEST_F(CommandQueueTest, DispatchGates)
{
    struct Case
    {
        const char* what;
        int32_t id;
        int alive, paused, over, net, delay;
        int32_t arg3;
        bool passes;
    } cases[] = {
        {"AliveOnly while alive", 210, 1, 0, 0, 0, 0, 0, true},
        {"AliveOnly while dead", 210, 0, 0, 0, 0, 0, 0, false},
        {"AliveOnly while paused", 210, 1, 1, 0, 0, 0, 0, false},
        {"not AliveOnly while paused", 21, 1, 1, 0, 0, 0, 0, true},
        {"DeadOnly while alive", 216, 1, 0, 0, 0, 0, 0, false},
        {"DeadOnly while dead", 216, 0, 0, 0, 0, 0, 0, true},
        {"AliveOnly after the end", 210, 1, 0, 1, 0, 0, 0, false},
        {"cinematic after the end", 210, 1, 0, 1, 0, 0, CMD_CINEMATIC_MARKER, true},
        {"cinematic after a network game's end", 210, 1, 0, 1, 1, 0, CMD_CINEMATIC_MARKER, false},
        {"SinglePlayerOnly in a network game", 120, 1, 0, 0, 1, 0, 0, false},
        {"SinglePlayerOnly alone", 120, 1, 0, 0, 0, 0, 0, true},
        {"NoDuringStartDelay in the delay", 149, 1, 0, 0, 1, 50, 0, false},
        {"no start-delay flag in the delay", 210, 1, 0, 0, 1, 50, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchLog().clear();
        LocalPlayer.bodyAlive = c.alive;
        GamePaused = c.paused;
        MissionOver = c.over;
        NetGame = c.net;
        ClientStartDelay = c.delay;
        EXPECT_EQ(cmd_Dispatch(c.id, 0, 0, c.arg3, 0), c.passes ? 1 : 0);
        EXPECT_EQ(DispatchLog().size(), c.passes ? 1u : 0u);
    }
}

TEST_F(CommandQueueTest, QueueRefusesNotInMode1RowsInMode1AndNotInNetGameRowsInANetworkGame)
{
    cmd_SetInputMode(1);
    cmd_Queue(21, 0, 0, 0, 0); // escape
    cmd_Queue(1, 0, 0, 0, 0); // console
    cmd_Queue(210, 0, 0, 0, 0);
    ASSERT_EQ(CmdMainQueue.count, 1);
    EXPECT_EQ(Cell(0).id, 210u);
    cmd_SetInputMode(0);
    NetGame = 1;
    cmd_Queue(218, 0, 0, 0, 0); // AutoTakedown
    EXPECT_EQ(CmdMainQueue.count, 1);
}

TEST_F(CommandQueueTest, AModalConsumerStopsTheHandlerAndTheSwitch)
{
    static int handlerCalls;
    handlerCalls = 0;
    LocalPlayer.controlHandler = [](int32_t, int32_t, int32_t, int32_t, int32_t) {
        handlerCalls++;
        return 0;
    };
    CmdHook.modal[CMD_MODAL_CINEMATIC] = [](int32_t id, int32_t, int32_t, int32_t, int32_t) { return id == 210 ? 1 : 0; };
    EXPECT_EQ(cmd_Dispatch(210, 0, 0, 0, 0), 1);
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_TRUE(DispatchLog().empty());
    // Another command passes the consumer, reaches the handler (which
    // declines) and ends in the switch.
    EXPECT_EQ(cmd_Dispatch(209, 0, 0, 0, 0), 1);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(DispatchLog().size(), 1u);
    // A handler that takes the command keeps it from the switch.
    LocalPlayer.controlHandler = [](int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; };
    EXPECT_EQ(cmd_Dispatch(209, 0, 0, 0, 0), 1);
    EXPECT_EQ(DispatchLog().size(), 1u);
}

TEST_F(CommandQueueTest, TheFirstFarpCommandClearsTheStartDelayFlagOfItsRow)
{
    CommandTable[252].id = 252;
    CommandTable[252].flags = CMDF_NO_DURING_START_DELAY;
    NetGame = 1;
    ClientStartDelay = 10;
    EXPECT_EQ(cmd_Dispatch(252, 0, 0, 0, 0), 1);
    EXPECT_EQ(CommandTable[252].flags & CMDF_NO_DURING_START_DELAY, 0u);
}

TEST_F(CommandQueueTest, CategoryFilterLetsOnlyItsOwnRowsThrough)
{
    // A FARP row (on F, a key no default row uses) answers only while the filter is 8; other rows only while it is 0 or theirs.
    CommandTable[600].id = 600;
    CommandTable[600].category = CMDCAT_FARP;
    CommandTable[600].key = 'F';
    PushKey('F');
    PushKey('R');
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 1);
    EXPECT_EQ(Cell(0).id, 210u);
    CmdInput.categoryFilter = CMDCAT_FARP;
    PushKey('F');
    PushKey('R');
    cmd_KeyboardPass(1);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(1).id, 600u);
}

TEST_F(CommandQueueTest, WhileTheFarpMenuIsOpenItsKeysAreItsOwn)
{
    struct Case
    {
        uint8_t key;
        uint32_t normal, inMenu; // 0: nothing queued by a press
    } cases[] = {
        // The arrows and A move the soldier while held (the held-keys pass),
        // so a press queues nothing but the menu's command.
        {VK_ESCAPE, 21u, 337u}, {VK_UP, 0u, 336u}, {VK_DOWN, 0u, 335u}, {VK_LEFT, 0u, 332u},
        {VK_RIGHT, 0u, 333u}, {VK_RETURN, 149u, 334u}, {'A', 0u, 330u}, {VK_BACK, 218u, 331u},
        {'1', 201u, 338u}, {'6', 206u, 343u}, {VK_DELETE, 173u, 344u}, {VK_SNAPSHOT, 2u, 2u},
        {VK_HOME, 252u, 0u}, // the engine waits for the menu to close
        // and so do the gear, the bay and the jettison beside it
        {VK_INSERT, 251u, 0u}, {VK_PRIOR, 253u, 0u}, {VK_F1 + 9, 274u, 0u},
    };
    for (const uint8_t filter : {(uint8_t)0, (uint8_t)CMDCAT_FARP}) {
        CmdInput.categoryFilter = filter;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "filter " << (int)filter << " key " << (int)c.key);
            CmdMainQueue.count = 0;
            PushKey(c.key);
            cmd_KeyboardPass(1);
            const uint32_t want = filter ? c.inMenu : c.normal;
            ASSERT_EQ(CmdMainQueue.count, want ? 1 : 0);
            if (want) EXPECT_EQ(Cell(0).id, want);
        }
    }
}

// ---- mouse ---------------------------------------------------------------------

TEST_F(CommandQueueTest, MouseEventsFollowTheMouseList)
{
    struct Case
    {
        int32_t event;
        bool ctrl;
        uint32_t id; // 0: nothing
    } cases[] = {
        {256, false, 211u | CMD_REVERSE}, // wheel forward: previous weapon (Reverse row)
        {512, false, 211u}, // wheel back: next weapon
        {256, true, 212u}, // Ctrl + wheel forward: scope zero up
        {512, true, 212u | CMD_REVERSE}, // Ctrl + wheel back: scope zero down
        {2, false, 149u}, // left button
        {8, false, 6u}, // right button: the scope row comes first in the table
        {16, false, 150u}, // right button up: attack_2 has RightRelease
        {32, false, 171u}, // middle button: prone
        {4, false, 0u}, // left up: nothing
        {1, false, 0u}, // movement is the mouse pass's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        CmdMainQueue.count = 0;
        Keyboard.keyDown[VK_CONTROL] = c.ctrl ? 1 : 0;
        player_MouseCallback(c.event, 0);
        if (!c.id) {
            EXPECT_EQ(CmdMainQueue.count, 0);
            continue;
        }
        ASSERT_EQ(CmdMainQueue.count, 1);
        EXPECT_EQ(Cell(0).id, c.id);
    }
}

TEST_F(CommandQueueTest, AttackTwoAloneOnTheRightButtonFiresOnPressAndRelease)
{
    CommandTable[6].mouseTrigger = 0; // the scope row gives the button up
    cmd_BuildBindingLists();
    player_MouseCallback(8, 2);
    player_MouseCallback(16, 0);
    ASSERT_EQ(CmdMainQueue.count, 2);
    EXPECT_EQ(Cell(0).id, 150u);
    EXPECT_EQ(Cell(1).id, 150u);
}

TEST_F(CommandQueueTest, BindingListsPutModifierRowsFirstAndFollowTheProfilesAxesAndHat)
{
    // Held list: a Continuous row with a modifier comes before the rest.
    CommandTable[600] = CommandTable[152];
    CommandTable[600].id = 600;
    CommandTable[600].modKey = VK_MENU;
    cmd_BuildBindingLists();
    ASSERT_GT(CmdInput.heldCount, 1);
    EXPECT_EQ(CmdInput.held[0], 600);
    // Mouse list: the Ctrl + wheel rows first.
    EXPECT_EQ(CommandTable[CmdInput.mouse[0]].id, 212);

    auto inJoyList = [](int16_t row) {
        for (int32_t i = 0; i < CmdInput.joyCount; i++)
            if (CmdInput.joy[i] == row)
                return true;
        return false;
    };
    CommandTable[601].id = 601;
    CommandTable[601].joyButton = 129; // first hat, up
    struct Case
    {
        int throttle, rudder, hat;
        uint32_t mask;
        bool collective, rudderAlt, hatRow;
    } cases[] = {
        {1, 1, 1, 0xFF000u, true, true, true},
        {0, 1, 0, 0xFB000u, false, true, false},
        {1, 0, 0, 0xF7000u, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        ProfileSettings.throttleAxis = c.throttle;
        ProfileSettings.rudderAxis = c.rudder;
        ProfileSettings.hatSwitch = c.hat;
        cmd_StartInput();
        EXPECT_EQ(CmdInput.axisMask, c.mask);
        EXPECT_EQ(inJoyList(268), c.collective);
        int16_t rudderAlt = -1;
        for (int16_t i = 0; i < COMMAND_ROWS; i++)
            if (strcmp(CommandTable[i].bindName, "rudder_alt") == 0)
                rudderAlt = i;
        EXPECT_EQ(inJoyList(rudderAlt), c.rudderAlt);
        EXPECT_EQ(inJoyList(601), c.hatRow);
    }
}

TEST_F(CommandQueueTest, MouseEventsStopAtTheCommandMapAndTheInGameMenu)
{
    OverlayState.commandMap = 1;
    CommandMapLastEvent = 0;
    player_MouseCallback(2, 1);
    EXPECT_EQ(CommandMapLastEvent, 2);
    player_MouseCallback(8, 2);
    EXPECT_EQ(CmdMainQueue.count, 0);
    player_MouseCallback(512, 0); // other events go on
    EXPECT_EQ(CmdMainQueue.count, 1);
    OverlayState.commandMap = 0;
    IngameMenuOpen = 1;
    player_MouseCallback(2, 1);
    IngameMenuOpen = 0;
    EXPECT_EQ(CmdMainQueue.count, 1);
}

TEST_F(CommandQueueTest, RightButtonStartsAGrenadeHoldOnlyWithAReadyGrenade)
{
    CommandTick = 40;
    LocalPlayer.grenadeReady = 1;
    player_MouseCallback(8, 2);
    EXPECT_EQ(LocalPlayer.grenadeHoldStart, 40);
    LocalPlayer.grenadeReady = 0;
    player_MouseCallback(8, 2);
    EXPECT_EQ(LocalPlayer.grenadeHoldStart, 0);
}

// ---- joystick ------------------------------------------------------------------

static int32_t g_axes[8];
static uint32_t g_buttons[5];

static int FakeController(int32_t axes[8], uint32_t buttons[5])
{
    memcpy(axes, g_axes, sizeof g_axes);
    memcpy(buttons, g_buttons, sizeof g_buttons);
    return 1;
}

TEST_F(CommandQueueTest, AJoystickButtonFiresOncePerPressAndAxesCarryTheirValue)
{
    ProfileSettings.joystickEnabled = 1;
    ProfileSettings.joyInvert[1] = 1;
    CmdHook.pollController = FakeController;
    memset(g_axes, 0, sizeof g_axes);
    memset(g_buttons, 0, sizeof g_buttons);
    g_buttons[0] = 1u << 0; // button 1: attack_1
    for (int pass = 0; pass < 3; pass++)
        cmd_JoystickPass(1);
    g_buttons[0] = 0;
    cmd_JoystickPass(1);
    g_buttons[0] = 1u << 0;
    cmd_JoystickPass(1);
    // The throttle and rudder axes report every pass, even at 0; count the fire commands.
    int fires = 0;
    for (int i = 0; i < CmdMainQueue.count; i++)
        fires += Cell(i).id == 149u;
    EXPECT_EQ(fires, 2);

    CmdMainQueue.count = 0;
    g_buttons[0] = 0;
    g_axes[0] = 100; // rudder
    g_axes[1] = 40; // pitch, inverted by the profile
    cmd_JoystickPass(1);
    bool rudder = false, pitch = false;
    for (int i = 0; i < CmdMainQueue.count; i++) {
        if (Cell(i).id == 267 && Cell(i).arg1 == 100)
            rudder = true;
        if (Cell(i).id == 265 && Cell(i).arg1 == -40)
            pitch = true;
    }
    EXPECT_TRUE(rudder);
    EXPECT_TRUE(pitch);
}

TEST_F(CommandQueueTest, HoldCountersAgeThreePerTickAndStopAtTheirCaps)
{
    ProfileSettings.joystickEnabled = 1;
    CmdHook.pollController = FakeController;
    memset(g_axes, 0, sizeof g_axes);
    memset(g_buttons, 0, sizeof g_buttons);
    // A Continuous row on button 34 (the second button of the second group).
    CommandTable[600].id = 600;
    CommandTable[600].flags = CMDF_CONTINUOUS;
    CommandTable[600].joyButton = 34;
    cmd_BuildBindingLists();
    g_buttons[1] = 1u << 1;
    Keyboard.keyDown[kKeyW] = 1;
    CmdInput.lastKeyTick = 1;
    cmd_JoystickPass(1); // the poll sees the button down
    cmd_KeyboardPass(11); // ten ticks: +30
    EXPECT_EQ(CmdInput.keyHold[kKeyW], 30);
    EXPECT_EQ(CmdInput.joyHold[1 * 5 + 1], 30);
    cmd_KeyboardPass(111); // +300: the key stops at 255, the button at 511
    EXPECT_EQ(CmdInput.keyHold[kKeyW], 255);
    EXPECT_EQ(CmdInput.joyHold[6], 330);
    cmd_KeyboardPass(211);
    EXPECT_EQ(CmdInput.joyHold[6], 511);
    CmdMainQueue.count = 0;
    cmd_JoystickPass(211);
    bool found = false;
    for (int i = 0; i < CmdMainQueue.count; i++)
        found |= Cell(i).id == 600u && Cell(i).arg2 == 511;
    EXPECT_TRUE(found);
    Keyboard.keyDown[kKeyW] = 0;
    cmd_KeyboardPass(212);
    EXPECT_EQ(CmdInput.keyHold[kKeyW], 0);
}

TEST_F(CommandQueueTest, BindingHeldByKeyMouseOrJoystick)
{
    EXPECT_EQ(cmd_IsBindingHeld(149), 0);
    Keyboard.keyDown[VK_RETURN] = 1;
    EXPECT_EQ(cmd_IsBindingHeld(149), 1);
    Keyboard.keyDown[VK_RETURN] = 0;
    Mouse.buttons = 1;
    EXPECT_EQ(cmd_IsBindingHeld(149), 1);
    Mouse.buttons = 0;
    EXPECT_EQ(cmd_IsBindingHeld(-1), 0);
    EXPECT_EQ(cmd_IsBindingHeld(768), 0);
}

} // namespace
