#include "soldiers/keyprompt.h"

#include "core/gamestate.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "hud/statsfile.h"
#include "hud/ovrpages.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "world/saverq.h"

int32_t KeyPromptLetters[KEYPROMPT_LETTERS] = {'Y', 'N', 'R', 'A', 'S'};
void (*KeyPromptEndCinematic)();

enum { KEY_PGUP = 33, KEY_PGDN = 34, KEY_SLOT_10 = 58 };

void keyprompt_ReadLetters()
{
    static const char* const kKeys[KEYPROMPT_LETTERS] = {"STRKEYPRESS_YES", "STRKEYPRESS_NO",
                                                         "STRKEYPRESS_RESTART", "STRKEYPRESS_ADVANCED",
                                                         "STRKEYPRESS_SAVE"};
    static const int32_t kDefaults[KEYPROMPT_LETTERS] = {'Y', 'N', 'R', 'A', 'S'};
    for (int32_t i = 0; i < KEYPROMPT_LETTERS; i++) {
        const char* t = text_GameString("KeyPress", kKeys[i]);
        int32_t c = t && t[0] ? (uint8_t)t[0] : kDefaults[i];
        // Letters are typed as their virtual keys, which are the capitals.
        KeyPromptLetters[i] = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
}

// "1" .. "9" and the key after them: saved-game slots 1 .. 10.
static int32_t SlotOfKey(int32_t key)
{
    return key >= '1' && key <= KEY_SLOT_10 ? key - '0' : 0;
}

// The mission ends and starts again in place with the slot's save loaded.
static void LoadSlot(int32_t slot)
{
    if (!NetGame)
        save_ApplyPending(slot);
}

static int PagesAndBriefing(int32_t key)
{
    int32_t step = key == KEY_PGDN ? 1 : key == KEY_PGUP ? -1 : 0;
    if (OverlayState.helpScreen) {
        if (!step)
            return 0;
        keyhelp_ChangePage(step > 0);
        return 1;
    }
    if (OverlayState.briefing && step) {
        ovr_ChangePage(step);
        return 1;
    }
    return 0;
}

static int AfterMission(int32_t key)
{
    if (NetGame && ServerGameType != 2) {
        if (key == KEY_PGUP || key == KEY_PGDN) {
            ovr_StepStatsPage(key == KEY_PGDN ? 1 : -1);
            return 1;
        }
        if (key == KeyPromptLetters[KEYPROMPT_ADVANCED])
            OverlayState.advancedStats = !OverlayState.advancedStats;
        else if (key == KeyPromptLetters[KEYPROMPT_SAVE])
            ovr_WriteStatsFile();
        return -1;
    }
    if (SlotOfKey(key)) {
        LoadSlot(SlotOfKey(key));
    } else if (key == KeyPromptLetters[KEYPROMPT_RESTART]) {
        if (KeyPromptEndCinematic)
            KeyPromptEndCinematic();
        cmd_Queue(13, 0, 0, 0, 0);
    } else if (key == VK_RETURN) {
        // Queued as the quit prompt's yes is: a recording keeps the player's
        // leaving of the ended mission, and its playback leaves there too.
        cmd_Queue(3, 0, 0, 0, 0);
    } else {
        // Escape among them: its command opens the quit prompt, whose yes
        // leaves the ended mission as it leaves a running one.
        return -1;
    }
    return 1;
}

static int InNetGame(int32_t key)
{
    if (OverlayState.playerListMode == 1 && (key == KEY_PGUP || key == KEY_PGDN)) {
        OverlayState.playerListPage = key == KEY_PGUP ? (OverlayState.playerListPage == 0 ? 1 : 0)
                                                      : (OverlayState.playerListPage == 1 ? 0 : 1);
        return 1;
    }
    if (!player_IsAlive()) {
        if (key == VK_SPACE) {
            cmd_Queue(13, 0, 0, 0, 0);
            return 1;
        }
        int32_t pos = key - 'A';
        if (key >= 'A' && key <= 'Z' && pos < ClientSpawnPointCount && pos < CLIENT_SPAWN_POINTS &&
            ClientSpawnPointOwnSide[pos]) {
            cmd_Queue(13, 0, pos + 1, 0, 0);
            return 1;
        }
    }
    if (key == VK_RETURN && ((netgame_IsHosting() && OverlayState.serverScreen) || !client_HasLocalClient())) {
        ServerSecondSwitch = !ServerSecondSwitch;
        return 1;
    }
    return -1;
}

int keyprompt_HandleKey(int32_t key)
{
    if (OverlayState.quitPrompt) {
        if (key == KeyPromptLetters[KEYPROMPT_YES]) {
            // Queued, not run at once: the input recording then keeps the
            // exit, and a played recording ends where the player quit. It
            // still runs in this input pass.
            cmd_Queue(3, 0, 0, 0, 0);
            return 1;
        }
        if (key == KeyPromptLetters[KEYPROMPT_NO]) {
            OverlayState.quitPrompt = 0;
            return 1;
        }
        if (key == KeyPromptLetters[KEYPROMPT_RESTART]) {
            cmd_Queue(13, 0, 0, 0, 0);
            return 1;
        }
        if (SlotOfKey(key)) {
            LoadSlot(SlotOfKey(key));
            return 1;
        }
    } else if (OverlayState.emoteList) {
        if (key >= '1' && key <= '9') {
            uint8_t n[2] = {(uint8_t)(key - '0'), 0};
            client_SendToServer(MSG_EMOTE, 0, 0, n, 2);
            OverlayState.emoteList = 0;
            return 1;
        }
    } else if (MissionOver || ovr_EndGamePagesUp()) {
        if (AfterMission(key) > 0)
            return 1;
    } else if (NetGame) {
        if (InNetGame(key) > 0)
            return 1;
    }
    return PagesAndBriefing(key);
}

