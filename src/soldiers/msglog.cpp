/*
 * Adding a line stores its text whole in a raw log, then cuts a copy to the width of an overlay
 * column and stores the pieces in the wrapped log beside it, newest at index 0. Chat lines and
 * game messages share that path and differ in the logs and layout columns passed in; outside a
 * network game both go to the chat log. The tick counts the display times down, and a clear leaves
 * the last text and the running count alone.
 */
#include "soldiers/msglog.h"

#include <cstring>
#include <initializer_list>

#include "core/netgame.h"
#include "core/str.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/overlay.h"

// The bold game font, which the HUD draws the message lines in.
static const int MESSAGE_FONT = 1;

MessageLog ChatLogRaw, ChatLogWrapped, GameLogRaw, GameLogWrapped;

static char s_last[MSGLOG_TEXT];
static int32_t s_count;

static void AddLine(MessageLog* raw, MessageLog* wrapped, int32_t colA, int32_t colB, const char* text,
                    int32_t colour, int32_t time)
{
    // The oldest of the 40 lines falls off the end; the ranges overlap, hence memmove.
    memmove(&raw->lines[1], &raw->lines[0], sizeof(MessageLine) * (MSGLOG_LINES - 1));
    MessageLine& r0 = raw->lines[0];
    memset(&r0, 0, sizeof r0);
    str_Copy(r0.text, sizeof r0.text, text);
    r0.colour = colour;
    r0.time = time;

    // Wrap a copy; the raw line keeps the text whole.
    char buf[MSGLOG_TEXT];
    memcpy(buf, r0.text, sizeof buf);
    int32_t width = ovr_GetLayoutColumn(colB) - (ovr_GetLayoutColumn(colA) - 4);
    int32_t n = hud_WrapText(&HudFonts[MESSAGE_FONT], buf, width, 0);
    if (n < 1)
        n = 1; // an empty text still takes a line
    if (n > MSGLOG_LINES)
        n = MSGLOG_LINES;

    memmove(&wrapped->lines[n], &wrapped->lines[0], sizeof(MessageLine) * (size_t)(MSGLOG_LINES - n));
    memset(&wrapped->lines[0], 0, sizeof(MessageLine) * (size_t)n);
    int32_t previous = n < MSGLOG_LINES ? wrapped->lines[n].time : 0;
    // Each new line stays at least MSGLOG_MIN_GAP updates longer than the one before.
    int32_t t = previous + MSGLOG_MIN_GAP;

    const char* piece = buf;
    for (int32_t line = n - 1; line >= 0; line--) {
        MessageLine& w = wrapped->lines[line];
        if (line == n - 1)
            str_Copy(w.text, sizeof w.text, piece);
        else
            str_Format(w.text, sizeof w.text, "  %s", piece);
        w.colour = colour;
        piece += strlen(piece) + 1;
        if (piece >= buf + sizeof buf)
            piece = buf + sizeof buf - 1; // the terminator at the end: no more pieces
    }
    wrapped->lines[0].time = time > t ? time : t;

    str_Copy(s_last, sizeof s_last, r0.text);
    s_count++;
}

void console_AddChatLine(const char* text, int32_t colour, int32_t time)
{
    AddLine(&ChatLogRaw, &ChatLogWrapped, 1, 2, text ? text : "", colour, time);
}

int console_AddMessage(const char* text, int32_t colour, int32_t time)
{
    if (!text)
        return 0;
    // Tested before the empty text, so in single player an empty message still adds a line.
    if (!NetGame) {
        console_AddChatLine(text, MSGLOG_SINGLE_PLAYER_COLOUR, time);
        return 1;
    }
    if (!text[0])
        return 0;
    AddLine(&GameLogRaw, &GameLogWrapped, 3, 4, text, colour, time);
    return 1;
}

void msglog_Clear()
{
    memset(&ChatLogRaw, 0, sizeof ChatLogRaw);
    memset(&ChatLogWrapped, 0, sizeof ChatLogWrapped);
    memset(&GameLogRaw, 0, sizeof GameLogRaw);
    memset(&GameLogWrapped, 0, sizeof GameLogWrapped);
}

void msglog_Tick()
{
    for (MessageLog* log : {&ChatLogRaw, &ChatLogWrapped, &GameLogRaw, &GameLogWrapped})
        for (MessageLine& l : log->lines)
            if (l.time > 0)
                l.time--;
}

const char* console_LastMessage()
{
    return s_last;
}

int32_t console_MessageCount()
{
    return s_count;
}
