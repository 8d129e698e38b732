/*
 * Runs the one-line text prompt and carries out typed console lines. A caller opens the prompt
 * with a callback, key input edits the text in the shared Prompt record, and Enter hands a copy of
 * the line to the callback while Escape hands it NULL. Parsing is separate: a line is offered to
 * the built-in words, the client or server hook and the keyword hook in turn, and what is left is
 * looked up in the command table and queued.
 */
#include "soldiers/console.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/str.h"
#include "frontend/keymap.h"
#include "frontend/profile.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "world/nfo.h"

PromptState Prompt = {0, nullptr, "", "", PROMPT_TEXT, {}, "", -1};
ConsoleHooks ConsoleHook;

// Leaves history and lastLine alone so that they outlive each prompt; only console_Init clears
// them.
static void ResetPrompt()
{
    Prompt.mode = 0;
    Prompt.callback = nullptr;
    Prompt.title[0] = 0;
    Prompt.text[0] = 0;
    Prompt.maxLength = PROMPT_TEXT;
    Prompt.historyIndex = -1;
}

void console_Init()
{
    memset(&Prompt, 0, sizeof Prompt);
    ResetPrompt();
}

// Without a callback or with a length below 1 nothing changes, and a prompt already open stays as
// it was.
void console_OpenPrompt(const char* title, const char* initialText, PromptCallback callback, int32_t maxLength)
{
    if (!callback || maxLength <= 0)
        return;
    Prompt.maxLength = maxLength < PROMPT_TEXT ? maxLength : PROMPT_TEXT;
    str_Copy(Prompt.title, sizeof Prompt.title, title);
    str_Copy(Prompt.text, sizeof Prompt.text, initialText);
    Prompt.callback = callback;
    Prompt.mode = 1;
}

const char* console_PromptTitle()
{
    return Prompt.mode ? Prompt.title : nullptr;
}

const char* console_PromptText()
{
    return Prompt.mode ? Prompt.text : nullptr;
}

int console_IsPromptOpen()
{
    return Prompt.mode;
}

static void Submit()
{
    // Closed before the callback runs, so the callback sees console_IsPromptOpen return 0.
    Prompt.mode = 0;
    // A server command carries its password: kept in no history.
    const int secret = str_NICmp(Prompt.text, "ADMIN ", 6) == 0;
    int known = secret;
    for (const char* h : Prompt.history)
        if (str_ICmp(h, Prompt.text) == 0)
            known = 1;
    if (!known) {
        // Makes room at the front: A, B becomes D, A, B, and the oldest line drops off. The ranges
        // overlap, hence memmove. A line already stored is not moved forward.
        memmove(Prompt.history[1], Prompt.history[0], sizeof Prompt.history[0] * (PROMPT_HISTORY - 1));
        str_Copy(Prompt.history[0], sizeof Prompt.history[0], Prompt.text);
    }
    if (!secret)
        str_Copy(Prompt.lastLine, sizeof Prompt.lastLine, Prompt.text);
    // The callback gets a copy: it may type into the prompt record itself.
    char line[PROMPT_TEXT];
    str_Copy(line, sizeof line, Prompt.text);
    if (Prompt.callback)
        Prompt.callback(line);
    ResetPrompt();
}

void console_KeyInput(int32_t character, int32_t key)
{
    if (!Prompt.mode)
        return;
    // Character 0 marks a key without text. Each of these keys replaces the whole line.
    if (character == 0) {
        if (key >= (int32_t)VK_F1 && key < (int32_t)VK_F1 + (int32_t)PROFILE_MACROS)
            str_Copy(Prompt.text, sizeof Prompt.text, ProfileSettings.macros[key - VK_F1]);
        else if (key == (int32_t)VK_UP)
            str_Copy(Prompt.text, sizeof Prompt.text, Prompt.lastLine);
        else if (key == (int32_t)VK_DOWN) {
            // Starts at -1, so the first press shows entry 0, the newest; after the last entry it
            // returns to 0.
            Prompt.historyIndex = Prompt.historyIndex >= PROMPT_HISTORY - 1 ? 0 : Prompt.historyIndex + 1;
            str_Copy(Prompt.text, sizeof Prompt.text, Prompt.history[Prompt.historyIndex]);
        }
        return;
    }
    size_t len = strlen(Prompt.text);
    switch (character) {
    case 8:
        if (len)
            Prompt.text[len - 1] = 0;
        return;
    case 13:
        Submit();
        return;
    case 27:
        if (Prompt.callback)
            Prompt.callback(nullptr);
        ResetPrompt();
        return;
    default:
        // The second test keeps one byte free for the terminator.
        if ((int32_t)len < Prompt.maxLength && len < PROMPT_TEXT - 1) {
            Prompt.text[len] = (char)character;
            Prompt.text[len + 1] = 0;
        }
        return;
    }
}

// atoi without its overflow: out-of-range numbers stop at the int32 limits.
static int32_t ToInt(const char* s)
{
    errno = 0;
    long long v = strtoll(s, nullptr, 10);
    // 3000000000 becomes 2147483647. Text without digits gives 0.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// Returns 1 once a line is taken and 0 when nobody wanted it. The three words below match as
// prefixes, so a command name beginning with STAT would never reach the table.
int console_Parse(const char* line)
{
    if (!line || !line[0])
        return 0;
    if (str_NICmp(line, "SAVEKEYS", 8) == 0) {
        keymap_WriteKeyList();
        return 1;
    }
    if (str_NICmp(line, "SAVENFO", 7) == 0) {
        world_WriteDebugNfo();
        return 1;
    }
    if (str_NICmp(line, "STAT", 4) == 0) {
        const char* rest = line + 4;
        size_t n = strlen(rest);
        // Cuts the text to leave room for the terminator, which is sent too: "STAT 5" sends " 5"
        // with length 3.
        if (n >= CLIENT_MESSAGE_MAX)
            n = CLIENT_MESSAGE_MAX - 1;
        char msg[CLIENT_MESSAGE_MAX];
        memcpy(msg, rest, n);
        msg[n] = 0;
        client_SendToServer(MSG_STAT, 1, -1, msg, (int32_t)n + 1);
        return 1;
    }
    // Only one side is asked: with a local client, a line its hook declines goes on to the table
    // and not to the server hook.
    if (client_HasLocalClient()) {
        if (ConsoleHook.clientCommands && ConsoleHook.clientCommands(line))
            return 1;
    } else if (ConsoleHook.serverCommands && ConsoleHook.serverCommands(line)) {
        return 1;
    }
    TokenLine tokens;
    cfg_TokenizeLine(&tokens, line);
    if (tokens.count == 0)
        return 0;
    if (ConsoleHook.keywordMessages && ConsoleHook.keywordMessages(line))
        return 1;
    int32_t row = cmd_FindByName(tokens.tokens[0]);
    // A name and three arguments fill all that a queued command can carry.
    if (row < 0 || tokens.count > 4)
        return 0;
    // Goes through uint16_t so that the sign of the 16-bit id cannot spread into bit 31, the
    // reverse flag.
    uint32_t id = (uint32_t)(uint16_t)CommandTable[row].id;
    int32_t a[3] = {0, 0, 0};
    for (int32_t i = 1; i < tokens.count; i++)
        a[i - 1] = ToInt(tokens.tokens[i]);
    cmd_Queue(id, CommandTick, a[0], a[1], a[2]);
    return 1;
}

// Clears the overlay screens and the map view; the prompt keeps its state.
void console_ResetEntry()
{
    OverlayState_t& o = OverlayState;
    o.quitPrompt = 0;
    o.helpScreen = 0;
    o.helpMap = 0;
    o.scorePage = 0;
    o.briefing = 0;
    o.commandMap = 0;
    MapViewMode = 0;
    o.recentMessages = 0;
    o.objectives = 0;
    o.emoteList = 0;
}
