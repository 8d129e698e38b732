/*
 * Turns keyboard, mouse and controller input into commands by looking it up in CommandTable,
 * queues them with a tick and hands them to the game's handlers. cmd_StartInput has to run first,
 * because it sets the axis mask and builds the index lists that the mouse, joystick and held-key
 * passes walk. cmd_InputPass then gathers the input of one pass, moves injected commands into the
 * main queue and dispatches from its front until it is empty or its head is due later. Hold
 * counters and "reported" flags in CmdInput carry key and button state from one pass to the next.
 */
#include "soldiers/cmdqueue.h"

#include <cstring>

#include "core/gamestate.h"
#include "core/input.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "hud/hudwaypoint.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "platform/win32/win32.h"
#include "soldiers/chat.h"
#include "soldiers/command.h"
#include "soldiers/console.h"
#include "soldiers/gamecmd.h"
#include "soldiers/keyprompt.h"
#include "soldiers/msglog.h"
#include "soldiers/record.h"

// Both queues are first in, first out: cells 0 to count - 1 are in use, new commands go to the end
// and cell 0 is taken first.
CommandQueue CmdMainQueue;
CommandQueue CmdInjectedQueue;
CmdInputState CmdInput;
// Any hook may be null; each is tested before it is called.
CmdHooks CmdHook;

// Held buttons of the last controller poll.
static uint32_t s_joyDown[CMD_JOY_BUTTONS / 32];

enum : uint32_t
{
    // The modifier and repeat flags sit in the upper 16 bits of a key event, above the key code in
    // bits 0 to 7 and the character in bits 8 to 15.
    KEY_EVENT_SHIFT = 0x200u << 16,
    KEY_EVENT_CTRL = 0x800u << 16,
    KEY_EVENT_REPEAT = 0x80u << 16,
    MOUSE_BUTTON_BITS = CMD_MOUSE_LEFT | CMD_MOUSE_RIGHT | CMD_MOUSE_MIDDLE,
};

static int KeyDown(int32_t code)
{
    return code > 0 && code < 256 && Keyboard.keyDown[code];
}

static int JoyDown(int32_t button)
{
    // Buttons count from 1 and are packed 32 to a word, so button 34 is bit 1 of word 1. Button 0
    // reads as not held.
    return button >= 1 && button <= CMD_JOY_BUTTONS && (s_joyDown[(button - 1) >> 5] >> ((button - 1) & 31) & 1);
}

static uint32_t MouseHeld()
{
    return Mouse.buttons & MOUSE_BUTTON_BITS;
}

static int PassesFilter(const CommandRow& r)
{
    // With no filter set, ordinary rows pass, but the FARP and node editor rows need the filter to
    // name their own category. With a filter set, only rows of that category pass.
    uint32_t f = CmdInput.categoryFilter, c = r.category & 0xFF;
    if (c == CMDCAT_FARP || c == CMDCAT_NODE_EDITOR)
        return f == c;
    return f == 0 || f == c;
}

static uint32_t WithReverse(const CommandRow& r, int shift)
{
    return (uint32_t)r.id | (shift || (r.flags & CMDF_REVERSE) ? CMD_REVERSE : 0u);
}

static int32_t Append(CommandQueue* q, uint32_t id, int32_t tick, int32_t a1, int32_t a2, int32_t a3)
{
    // There is no room check here; both callers compare count with CMD_QUEUE_CELLS first.
    PlayerCommand& c = q->cells[q->count++];
    c.id = id;
    c.tick = tick;
    c.arg1 = a1;
    c.arg2 = a2;
    c.arg3 = a3;
    return q->count;
}

static int32_t QueueCommand(uint32_t id, int32_t tick, int32_t a1, int32_t a2, int32_t a3, int record)
{
    // The count is returned whether or not the command was stored, so a refusal shows only as an
    // unchanged count.
    const CommandRow* row = cmd_Row(id);
    // An id past the table would read outside it at dispatch.
    if (!row || CmdMainQueue.count >= CMD_QUEUE_CELLS)
        return CmdMainQueue.count;
    if (CmdInput.inputMode == 1 && (row->flags & CMDF_NOT_IN_MODE1))
        return CmdMainQueue.count;
    if (NetGame && (row->flags & CMDF_NOT_IN_NET_GAME))
        return CmdMainQueue.count;
    // Tick 0 stands for "now". It is replaced before the command is stored, so the recording also
    // gets the real tick.
    if (tick == 0)
        tick = CommandTick;
    Append(&CmdMainQueue, id, tick, a1, a2, a3);
    if (record && id != 1)
        rec_RecordCommand(&CmdMainQueue.cells[CmdMainQueue.count - 1]);
    return CmdMainQueue.count;
}

int32_t cmd_Queue(uint32_t id, int32_t tick, int32_t arg1, int32_t arg2, int32_t arg3)
{
    return QueueCommand(id, tick, arg1, arg2, arg3, 1);
}

void cmd_Inject(uint32_t id, int32_t tick, int32_t value1, int32_t value2, int32_t value3)
{
    // A full queue drops the new command without notice. Table and mode checks wait until
    // cmd_InputPass moves the command to the main queue.
    if (CmdInjectedQueue.count >= CMD_QUEUE_CELLS)
        return;
    Append(&CmdInjectedQueue, id, tick, value1, value2, value3);
}

void cmd_SetInputMode(int32_t mode)
{
    CmdInput.inputMode = mode;
}

void cmd_ResetQueues()
{
    input_FlushKeyEvents();
    input_ClearKeysDown();
    CmdMainQueue.count = 0;
    CmdInjectedQueue.count = 0;
    // Without this, a key reported before the reset would still trigger its release command in the
    // next keyboard pass.
    memset(CmdInput.keyReported, 0, sizeof CmdInput.keyReported);
    // Movement gathered meanwhile is dropped.
    if (ProfileSettings.mouseEnabled)
        input_PollMouse();
}

void cmd_ClipCursor()
{
    RECT r = {0, 0, 639, 479};
    ClipCursor(&r);
}

static int HasMod(const CommandRow& r)
{
    return r.modKey || r.modMouse || r.modJoyButton;
}

static int IsHatRow(const CommandRow& r)
{
    return r.joyButton >= 129 && r.joyButton <= 132;
}

void cmd_BuildBindingLists()
{
    // The lists hold row indexes, in table order within each pass. Each list counts only the
    // modifiers its own device code tests, except the held list, which counts all three. The lists
    // are not updated by themselves when bindings, the axis mask or the hat setting change, so
    // this has to run again then.
    CmdInput.heldCount = CmdInput.mouseCount = CmdInput.joyCount = 0;
    // Rows with a modifier go first so that a held modifier wins.
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < COMMAND_ROWS; i++) {
            const CommandRow& r = CommandTable[i];
            if (r.id == 0)
                continue;
            if ((r.flags & CMDF_CONTINUOUS) && (HasMod(r) != 0) == (pass == 0))
                CmdInput.held[CmdInput.heldCount++] = (int16_t)i;
            if ((r.mouseTrigger || (r.flags & (CMDF_MOUSE_X | CMDF_MOUSE_Y))) &&
                ((r.modKey || r.modMouse) != 0) == (pass == 0))
                CmdInput.mouse[CmdInput.mouseCount++] = (int16_t)i;
            if ((r.joyButton || (r.flags & CmdInput.axisMask)) && (!IsHatRow(r) || ProfileSettings.hatSwitch) &&
                ((r.modKey || r.modJoyButton) != 0) == (pass == 0))
                CmdInput.joy[CmdInput.joyCount++] = (int16_t)i;
        }
    }
}

void cmd_StartInput()
{
    CmdInput.inputMode = 0;
    input_ClearMouseCallbacks();
    input_SetMouseCallback(player_MouseCallback);
    CmdInput.lastKeyTick = CommandTick;
    // The two masks differ in bit 0x4000, which is left out when the throttle axis is off. The
    // mask must be final before cmd_BuildBindingLists, which uses it to choose the joystick rows.
    CmdInput.axisMask = ProfileSettings.throttleAxis ? 0xFF000u : 0xFB000u;
    if (!ProfileSettings.rudderAxis)
        CmdInput.axisMask &= ~(uint32_t)CMDF_JOY_AXIS3;
    cmd_ClipCursor();
    msglog_Clear();
    cmd_ResetQueues();
    chat_Reset();
    cmd_BuildBindingLists();
    keyprompt_ReadLetters();
    gamecmd_Reset();
}

// ---- keyboard ------------------------------------------------------------------

static void AgeCounters(int32_t tick)
{
    // Several passes within one tick must not age the counters twice. Otherwise a held key gains 3
    // per elapsed tick up to 255, and a key that is up falls to 0: a count of 250 after two more
    // ticks is 256, stored as 255.
    if (tick == CmdInput.lastKeyTick)
        return;
    int32_t d = 3 * (tick - CmdInput.lastKeyTick);
    for (int32_t k = 0; k < 255; k++) {
        int32_t v = Keyboard.keyDown[k] ? CmdInput.keyHold[k] + d : 0;
        CmdInput.keyHold[k] = (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
    }
    for (int32_t g = 0; g < 5; g++)
        for (int32_t b = 0; b < 5; b++) {
            // Five counters for each group of 32 buttons: button 35 is g 1, b 2 and uses entry 7.
            // The held state comes from the last successful poll, since the joystick pass runs
            // after this one.
            int32_t& h = CmdInput.joyHold[g * 5 + b];
            int32_t v = JoyDown(32 * g + b + 1) ? h + d : 0;
            h = v > 511 ? 511 : v < 0 ? 0 : v;
        }
    CmdInput.lastKeyTick = tick;
}

static int32_t Hold(int32_t code)
{
    return code >= 0 && code < 256 ? CmdInput.keyHold[code] : 0;
}

void cmd_KeyboardPass(int32_t tick)
{
    AgeCounters(tick);
    int alive = player_IsAlive();
    memset(CmdInput.keyPressedInPass, 0, sizeof CmdInput.keyPressedInPass);

    for (int32_t code = 0; code < CMD_KEY_CODES; code++) {
        // Finds keys that were reported down and are now up, and queues the first release row
        // bound to each.
        if (!CmdInput.keyReported[code] || KeyDown(code))
            continue;
        for (int32_t i = 0; i < COMMAND_ROWS; i++) {
            const CommandRow& r = CommandTable[i];
            if (r.id == 0 || r.key != code || !(r.flags & CMDF_ON_RELEASE))
                continue;
            if (!console_IsPromptOpen())
                cmd_Queue(WithReverse(r, KeyDown(VK_SHIFT)), tick, 0, Hold(code), 0);
            // Cleared even when an open prompt kept the command from being queued, so the release
            // does not fire later when the prompt closes.
            CmdInput.keyReported[code] = 0;
            break;
        }
    }

    for (uint32_t ev; (ev = input_PopKeyEvent()) != 0;) {
        int32_t code = (int32_t)(ev & 0xFF);
        int32_t character = (int32_t)(ev >> 8 & 0xFF);
        CmdInput.keyReported[code] = 1;
        if (!(ev & KEY_EVENT_REPEAT)) {
            // A fresh press starts at 3, the gain of one tick, so a key tapped between two passes
            // still has a hold value. Ageing has already run and does not reset it in this pass.
            CmdInput.keyHold[code] = 3;
            if (code < 256) CmdInput.keyPressedInPass[code] = 1;
        }
        // An open prompt takes the key before any binding is searched, then keyprompt_HandleKey
        // may consume it.
        if (console_IsPromptOpen()) {
            console_KeyInput(character, code);
            continue;
        }
        if (keyprompt_HandleKey(code))
            continue;
        const CommandRow* found = nullptr;
        int withMod = 0;
        // The first search accepts only rows whose modifier key is down, the second only rows
        // without one. With both K and modifier+K bound, holding the modifier therefore picks the
        // combined row.
        for (int search = 0; search < 2 && !found; search++) {
            for (int32_t i = 0; i < COMMAND_ROWS; i++) {
                const CommandRow& r = CommandTable[i];
                if (r.id == 0 || r.key != code)
                    continue;
                if (((r.flags & CMDF_ALIVE_ONLY) && !alive) || ((r.flags & CMDF_DEAD_ONLY) && alive))
                    continue;
                // Release rows were handled by the loop above, and continuous rows are left to
                // cmd_HeldKeysPass; taking them here as well would queue them twice.
                if ((r.flags & (CMDF_ON_RELEASE | CMDF_CONTINUOUS)) || !PassesFilter(r))
                    continue;
                if (search == 0 ? !(r.modKey && KeyDown(r.modKey)) : r.modKey != 0)
                    continue;
                if (search == 1 && (r.flags & CMDF_NEED_CTRL) && !(ev & KEY_EVENT_CTRL))
                    continue;
                found = &r;
                withMod = search == 0;
                break;
            }
        }
        if (!found)
            continue;
        // A row found through its modifier never takes the reverse flag.
        uint32_t id = withMod ? (uint32_t)found->id : WithReverse(*found, (ev & KEY_EVENT_SHIFT) != 0);
        // Repeat events get here too, so a key kept down queues its command again for each of
        // them.
        cmd_Queue(id, tick, 0, Hold(code), 0);
    }
}

void cmd_HeldKeysPass(int32_t tick)
{
    for (int32_t n = 0; n < CmdInput.heldCount; n++) {
        const CommandRow& r = CommandTable[CmdInput.held[n]];
        // A key pressed and let go before this pass is no longer down, but its press event still
        // earns it one command.
        const bool tapped = r.key > 0 && r.key < 256 && CmdInput.keyPressedInPass[r.key];
        if (!KeyDown(r.key) && !tapped)
            continue;
        if ((r.flags & CMDF_NEED_ALT) && !KeyDown(VK_MENU))
            continue;
        // The hold value is sent times four, so a fresh tap gives 12 and the longest hold 1020.
        if (PassesFilter(r))
            cmd_Queue((uint32_t)r.id, tick, 0, Hold(r.key) * 4, 0);
    }
}

// ---- mouse ---------------------------------------------------------------------

static int MouseModifierOk(const CommandRow& r)
{
    // When a row has both a key and a mouse modifier, either one is enough.
    if (r.modKey && KeyDown(r.modKey))
        return 1;
    if (r.modMouse && (MouseHeld() & (uint32_t)r.modMouse))
        return 1;
    return !r.modKey && !r.modMouse;
}

void cmd_MousePass(int32_t tick)
{
    if (OverlayState.commandMap || !ProfileSettings.mouseEnabled)
        return;
    // The Game Loop's update polled the mouse once for the pass and left this
    // update's share of the movement in dx and dy; a poll here would read the
    // cursor it has just put back at the centre and lose the movement.
    int64_t dx = Mouse.dx, dy = Mouse.dy;
    if (!ProfileSettings.mouseInvert)
        dy = -dy;
    // Together with the shift by 16 below, this multiplies movement by sensitivity / 32. At
    // sensitivity 32 a dx of 5 gives 5; at zoom level 4 the scale drops from 65536 to 16384 and
    // the same dx gives 1. The 64-bit type keeps the product from overflowing.
    int64_t scale = (int64_t)ProfileSettings.mouseSensitivity * 2048;
    if (LocalPlayer.zoomLevel > 0 && !LocalPlayer.inputLocked)
        scale /= LocalPlayer.zoomLevel;
    int32_t vx = (int32_t)((scale * dx) >> 16), vy = (int32_t)((scale * dy) >> 16);
    if (vx || vy) {
        // Only the first matching row gets the movement, which is why rows with a modifier must
        // come first in the list. Using the held list means that only continuous rows receive
        // movement.
        for (int32_t n = 0; n < CmdInput.heldCount; n++) {
            const CommandRow& r = CommandTable[CmdInput.held[n]];
            if ((r.flags & CMDF_MOUSE_Y) && PassesFilter(r) && MouseModifierOk(r)) {
                cmd_Queue((uint32_t)r.id, tick, (r.flags & CMDF_MOUSE_X) ? vx : vy, 0, 0);
                break;
            }
        }
        for (int32_t n = 0; n < CmdInput.heldCount; n++) {
            const CommandRow& r = CommandTable[CmdInput.held[n]];
            if ((r.flags & CMDF_MOUSE_X) && PassesFilter(r) && MouseModifierOk(r)) {
                cmd_Queue((uint32_t)r.id, tick, vx, 0, 0);
                break;
            }
        }
    }
    uint32_t held = MouseHeld();
    // Unlike movement, a held button serves every row that matches, once per pass.
    for (int32_t n = 0; n < CmdInput.heldCount; n++) {
        const CommandRow& r = CommandTable[CmdInput.held[n]];
        if (((uint32_t)r.mouseTrigger & held) && PassesFilter(r) && MouseModifierOk(r))
            cmd_Queue((uint32_t)r.id, tick, 0, 0, 0);
    }
}

static int MouseEvent(int32_t event, const CommandRow& r)
{
    int match = 0;
    int cont = (r.flags & CMDF_CONTINUOUS) != 0;
    switch (event) {
    // Continuous rows are left out of the button presses because cmd_MousePass queues them for as
    // long as the button is held.
    case 2: match = r.mouseTrigger == CMD_MOUSE_LEFT && !cont; break;
    case 8: match = r.mouseTrigger == CMD_MOUSE_RIGHT && !cont; break;
    case 32: match = r.mouseTrigger == CMD_MOUSE_MIDDLE && !cont; break;
    case 16: match = r.mouseTrigger == CMD_MOUSE_RIGHT && (r.flags & CMDF_RIGHT_RELEASE); break;
    case 256: match = r.mouseTrigger == CMD_MOUSE_WHEEL_FORWARD; break;
    case 512: match = r.mouseTrigger == CMD_MOUSE_WHEEL_BACK; break;
    default: break;
    }
    if (!match)
        return 0;
    // No tick is known here, so 0 is passed and the queue stamps the command with CommandTick.
    cmd_Queue(WithReverse(r, KeyDown(VK_SHIFT)), 0, 0, 0, 0);
    return 1;
}

void player_MouseCallback(int32_t event, uint32_t buttons)
{
    // While the command map is open, events 1 and 2 go to the map and 8 and 32 are swallowed; the
    // other events still reach the bindings below.
    if (OverlayState.commandMap) {
        if (event == 1 || event == 2) {
            cmap_Mouse(event, buttons);
            return;
        }
        if (event == 8 || event == 32)
            return;
    }
    if (menus_IngameMenuIsOpen())
        return;
    // Notes the tick at which the hold began, or 0 when no grenade is ready.
    if (event == 8 && !LocalPlayer.inputLocked)
        LocalPlayer.grenadeHoldStart = LocalPlayer.grenadeReady ? CommandTick : 0;
    if (event == 1)
        return;
    for (int32_t n = 0; n < CmdInput.mouseCount; n++) {
        const CommandRow& r = CommandTable[CmdInput.mouse[n]];
        int queued = 0;
        if (r.modKey && KeyDown(r.modKey))
            queued = MouseEvent(event, r);
        if (!queued && ((r.modMouse && (MouseHeld() & (uint32_t)r.modMouse)) || (!r.modKey && !r.modMouse)))
            queued = MouseEvent(event, r);
        // The first row that matches ends the search, so a row with its modifier held keeps a
        // plain row on the same button from firing as well.
        if (queued)
            break;
    }
}

// ---- joystick ------------------------------------------------------------------

static int JoyButton(const CommandRow& r, int32_t tick)
{
    if (!r.joyButton || !JoyDown(r.joyButton))
        return 0;
    int32_t b = r.joyButton;
    if (r.flags & CMDF_CONTINUOUS) {
        // Only the first five buttons of each group of 32 keep a counter.
        int32_t g = (b - 1) >> 5, k = (b - 1) & 31;
        int32_t hold = g < 5 && k < 5 ? CmdInput.joyHold[g * 5 + k] : 0;
        cmd_Queue((uint32_t)r.id, tick, 0, hold, 0);
        return 1;
    }
    uint32_t bit = 1u << ((b - 1) & 31);
    uint32_t& word = CmdInput.joyReported[(b - 1) >> 5];
    // A button that is not continuous fires once per press. The bit stays set until
    // cmd_JoystickPass sees the button up, and it is shared by all rows on that button, so the
    // first row to match takes the press.
    if (word & bit)
        return 0;
    word |= bit;
    cmd_Queue((uint32_t)r.id, tick, 0, 0, 0);
    return 1;
}

static int JoyAxis(const CommandRow& r, const int32_t axes[8], int32_t tick)
{
    uint32_t f = r.flags & CmdInput.axisMask;
    int32_t value;
    // Axes 0 and 1 count only when they are off centre, so a row at rest can fall through to
    // another axis or to its button. Axes 2 to 7 queue a command on each pass, even with the value
    // 0.
    if ((f & CMDF_JOY_AXIS0) && axes[0])
        value = axes[0];
    else if ((f & CMDF_JOY_AXIS1) && axes[1])
        value = ProfileSettings.joyInvert[1] ? -axes[1] : axes[1];
    else if (f & CMDF_JOY_AXIS2)
        value = ProfileSettings.joyInvert[2] ? -axes[2] : axes[2];
    else if (f & CMDF_JOY_AXIS3)
        value = ProfileSettings.joyInvert[3] ? -axes[3] : axes[3];
    else {
        int32_t a = 4;
        while (a < 8 && !(f & (CMDF_JOY_AXIS4 << (a - 4))))
            a++;
        if (a == 8)
            return 0;
        value = axes[a];
    }
    cmd_Queue((uint32_t)r.id, tick, value, 0, 0);
    return 1;
}

static int TryJoyRow(const CommandRow& r, const int32_t axes[8], int32_t tick)
{
    int queued = 0;
    if (r.flags & CmdInput.axisMask)
        queued = JoyAxis(r, axes, tick);
    // The button is tried only when no axis command was queued, so a row gives at most one command
    // per call.
    if (!queued)
        queued = JoyButton(r, tick);
    return queued;
}

void cmd_JoystickPass(int32_t tick)
{
    if (!ProfileSettings.joystickEnabled || !CmdHook.pollController)
        return;
    int32_t axes[8] = {};
    uint32_t buttons[CMD_JOY_BUTTONS / 32] = {};
    // When the poll fails, the button state of the last good poll stays in place.
    if (!CmdHook.pollController(axes, buttons))
        return;
    memcpy(s_joyDown, buttons, sizeof s_joyDown);
    // Keeps the reported bit only for buttons that are still down, which lets a released button
    // fire again at its next press.
    for (int32_t w = 0; w < CMD_JOY_BUTTONS / 32; w++)
        CmdInput.joyReported[w] &= s_joyDown[w];
    for (int32_t n = 0; n < CmdInput.joyCount; n++) {
        const CommandRow& r = CommandTable[CmdInput.joy[n]];
        if (r.modKey && KeyDown(r.modKey) && TryJoyRow(r, axes, tick))
            continue;
        if (r.modJoyButton && JoyDown(r.modJoyButton) && TryJoyRow(r, axes, tick))
            continue;
        if (!r.modKey && !r.modJoyButton)
            TryJoyRow(r, axes, tick);
    }
}

// ---- dispatch ------------------------------------------------------------------

int cmd_Dispatch(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse)
{
    if (id < 0 || id >= COMMAND_ROWS)
        return 0;
    CommandRow& r = CommandTable[id];
    int alive = player_IsAlive();
    if (((r.flags & CMDF_ALIVE_ONLY) && !alive) || ((r.flags & CMDF_DEAD_ONLY) && alive))
        return 0;
    // This changes the table itself, so the start delay no longer holds these rows back, now or in
    // later dispatches.
    if (id == 252 || (r.category & 0xFF) == CMDCAT_FARP)
        r.flags &= ~(uint32_t)CMDF_NO_DURING_START_DELAY;
    if ((r.flags & CMDF_NO_DURING_START_DELAY) && client_GetStartDelay())
        return 0;
    if ((r.flags & CMDF_ALIVE_ONLY) && GamePaused)
        return 0;
    // After the mission ends, a command for the living passes only in single player and only with
    // the cinematic marker in arg3.
    if ((r.flags & CMDF_ALIVE_ONLY) && MissionOver && (NetGame || arg3 != CMD_CINEMATIC_MARKER))
        return 0;
    if ((r.flags & CMDF_SINGLE_PLAYER_ONLY) && NetGame)
        return 0;
    // Handlers are asked in a fixed order: modal hooks, the handler of the player's body, then the
    // game. The first modal or body handler that returns nonzero ends the search, and the game's
    // result is returned as it is.
    for (CmdHandlerFn modal : CmdHook.modal)
        if (modal && modal(id, arg1, arg2, arg3, reverse))
            return 1;
    if (LocalPlayer.hasBody && LocalPlayer.controlHandler &&
        LocalPlayer.controlHandler(id, arg1, arg2, arg3, reverse))
        return 1;
    return CmdHook.gameCommand ? CmdHook.gameCommand(id, arg1, arg2, arg3, reverse) : 0;
}

int cmd_IsBindingHeld(int32_t row)
{
    if (row < 0 || row >= COMMAND_ROWS)
        return 0;
    const CommandRow& r = CommandTable[row];
    // Modifiers are not considered, and the joystick part reflects the last successful poll.
    return KeyDown(r.key) || ((uint32_t)r.mouseTrigger & MouseHeld()) || (r.joyButton && JoyDown(r.joyButton));
}

// ---- the pass ------------------------------------------------------------------

void cmd_InputPass(int32_t tick)
{
    // Requests from the previous pass are cleared before any of this pass's commands are
    // dispatched.
    LocalPlayer.moveRequest = 0;
    LocalPlayer.viewRequest &= ~0x50;
    cmd_KeyboardPass(tick);
    // During playback the mouse and the controller are not read, but the keyboard still is.
    if (!rec_IsPlaying()) {
        cmd_MousePass(tick);
        cmd_JoystickPass(tick);
    }
    // Scroll Lock walks forward; arg3 1 tells the handler it is the lock.
    if (input_IsScrollLockOn())
        cmd_Queue(152, tick, 0, 1, 1);
    if (!console_IsPromptOpen())
        cmd_HeldKeysPass(tick);
    // Injected commands are not recorded: the recording replays what caused them.
    while (CmdInjectedQueue.count > 0) {
        PlayerCommand c = CmdInjectedQueue.cells[0];
        CmdInjectedQueue.count--;
        memmove(CmdInjectedQueue.cells, CmdInjectedQueue.cells + 1, sizeof(PlayerCommand) * (size_t)CmdInjectedQueue.count);
        // The command takes this pass's tick, and its third value is replaced by the injected
        // marker. If the main queue refuses it, it is lost, since it has already left its own
        // queue.
        QueueCommand(c.id, tick, c.arg1, c.arg2, CMD_INJECTED_MARKER, 0);
    }
    // Handlers may queue follow-ups with tick 0: they run in this same pass.
    while (CmdMainQueue.count > 0 && (tick == 0 || CmdMainQueue.cells[0].tick <= tick)) {
        // The cell is copied and removed before dispatch, because a handler may append to this
        // same queue.
        PlayerCommand c = CmdMainQueue.cells[0];
        CmdMainQueue.count--;
        memmove(CmdMainQueue.cells, CmdMainQueue.cells + 1, sizeof(PlayerCommand) * (size_t)CmdMainQueue.count);
        cmd_Dispatch((int32_t)(c.id & CMD_ID_MASK), c.arg1, c.arg2, c.arg3, (c.id & CMD_REVERSE) ? 1 : 0);
    }
    rec_PlaybackPass(tick);
    if (LocalPlayer.hasBody && LocalPlayer.controlPerPass)
        LocalPlayer.controlPerPass();
}
