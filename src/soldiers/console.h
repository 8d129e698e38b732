// The one text prompt that can be open over the game, and the console that
// turns its lines into commands. Typed keys go to the open prompt instead of
// the bindings; Enter hands the line to the prompt's completion callback.
#pragma once
#include <cstdint>

#include "soldiers/msglog.h"

enum { PROMPT_TEXT = 100, PROMPT_HISTORY = 5, PROMPT_CONSOLE_MAX = 60 };

// Called with the line on Enter and with NULL on Escape.
typedef void (*PromptCallback)(const char* line);

struct PromptState
{
    int32_t mode; // 0 closed, 1 open
    PromptCallback callback;
    char title[PROMPT_TEXT];
    char text[PROMPT_TEXT];
    int32_t maxLength; // at most 100
    char history[PROMPT_HISTORY][PROMPT_TEXT]; // newest first
    char lastLine[PROMPT_TEXT];
    int32_t historyIndex; // -1 after every close
};
extern PromptState Prompt;

// Program start: closed, empty history.
void console_Init();
void console_OpenPrompt(const char* title, const char* initialText, PromptCallback callback, int32_t maxLength);
const char* console_PromptTitle();
const char* console_PromptText();
int console_IsPromptOpen();
void console_KeyInput(int32_t character, int32_t key);
int console_Parse(const char* line);
// Closes every overlay window (quit prompt, help screen and map, score page,
// briefing, command map, map mode, recent messages, objectives, emote list);
// the server screen stays. Cinematics call it as they start and end.
void console_ResetEntry();

// What the multiplayer game offers each console line: the client's console
// commands (a machine with a local client), the server's (a host without
// one) and the client's keyword messages. Non-zero takes the line.
typedef int (*ConsoleLineHook)(const char* line);
struct ConsoleHooks
{
    ConsoleLineHook clientCommands;
    ConsoleLineHook serverCommands;
    ConsoleLineHook keywordMessages;
};
extern ConsoleHooks ConsoleHook;
