// The two on-screen message logs: the chat log and the game-message log. Each
// keeps its last 40 lines as given and, beside them, the same text wrapped to
// its overlay column, ready to draw. Lines carry a colour and a display time
// in game updates that counts down once per update.
#pragma once
#include <cstdint>

enum { MSGLOG_LINES = 40, MSGLOG_TEXT = 120, MSGLOG_MIN_GAP = 186 };

struct MessageLine
{
    char text[MSGLOG_TEXT]; // at most 119 characters
    int32_t colour; // ARGB
    int32_t time; // updates left; 0 = expired
};

struct MessageLog
{
    MessageLine lines[MSGLOG_LINES]; // line 0 is the newest
    int32_t word; // cleared with the log
};

extern MessageLog ChatLogRaw, ChatLogWrapped, GameLogRaw, GameLogWrapped;

// Colour of every game message in single player.
enum : int32_t { MSGLOG_SINGLE_PLAYER_COLOUR = -8064 };

void console_AddChatLine(const char* text, int32_t colour, int32_t time);
// In single player a chat-log line of MSGLOG_SINGLE_PLAYER_COLOUR; in a
// network game a game-message line (an empty text is ignored there). 1 when a
// line was added, 0 for a NULL or ignored text.
int console_AddMessage(const char* text, int32_t colour, int32_t time);
void msglog_Clear();
void msglog_Tick();

// The text of the last line added to either log and how many lines were added
// since the program started.
const char* console_LastMessage();
int32_t console_MessageCount();
