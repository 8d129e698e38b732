/*
 * Sends a typed chat line to the server unless it repeats a recent one. The public senders differ
 * in the mode byte they give Send, and the red and blue ones do nothing when there is a local
 * client. Send passes the line through chat_Filter, then either sends it or shows it only locally.
 */
#include "soldiers/chat.h"

#include <cstring>

#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/profile.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "soldiers/msglog.h"

ChatRecord ChatRecords[CHAT_RECORDS];
uint32_t ChatFloodTime;

enum : uint8_t { CHAT_ALL = 1, CHAT_TEAM = 2, CHAT_RED = 4, CHAT_BLUE = 5 };

void chat_Reset()
{
    memset(ChatRecords, 0, sizeof ChatRecords);
    ChatFloodTime = UpdateCount;
}

static void StoreNewest(int32_t removeIndex, const char* line)
{
    // Closes the gap at removeIndex so that the last slot is free and the order stays oldest
    // first; index 0 drops the oldest record.
    memmove(&ChatRecords[removeIndex], &ChatRecords[removeIndex + 1],
            sizeof(ChatRecord) * (size_t)(CHAT_RECORDS - 1 - removeIndex));
    ChatRecord& r = ChatRecords[CHAT_RECORDS - 1];
    memset(&r, 0, sizeof r);
    r.time = UpdateCount;
    str_Copy(r.text, sizeof r.text, line);
}

int chat_Filter(char* line)
{
    if (strlen(line) > CHAT_LINE_MAX)
        line[CHAT_LINE_MAX] = 0;
    for (int32_t i = 0; i < CHAT_RECORDS; i++) {
        if (strcmp(ChatRecords[i].text, line) != 0)
            continue;
        // A refusal leaves the stored time alone, so a line accepted at update 1000 is refused
        // through 2280 and accepted again at 2281.
        if (UpdateCount - ChatRecords[i].time <= CHAT_REPEAT_UPDATES)
            return 0;
        StoreNewest(i, line);
        return 1;
    }
    StoreNewest(0, line);
    return 1;
}

static void Send(const char* text, uint8_t mode)
{
    if (!text || !text[0])
        return;
    char line[CHAT_RECORD_TEXT];
    str_Copy(line, sizeof line, text);
    char message[PROFILE_NAME + 2 + CHAT_RECORD_TEXT];
    int accepted = chat_Filter(line);
    // The line is an argument here, never the format.
    str_Format(message, sizeof message, "%s: %s", ProfileSettings.playerName, line);
    if (!accepted) {
        // Shown as if it had been sent, so a flood looks normal to its sender.
        uint32_t colour = OverlayState.hudColours[mode == CHAT_TEAM ? 2 : 3];
        console_AddChatLine(message, (int32_t)colour, CHAT_LOCAL_TIME);
        return;
    }
    uint8_t wire[1 + sizeof message];
    size_t n = strlen(message) + 1;
    wire[0] = mode;
    memcpy(wire + 1, message, n);
    // The length covers the mode byte, the text and its terminating zero: "A: hi" gives 1 + 5 + 1
    // = 7.
    client_SendToServer(MSG_CHAT, 1, 80, wire, (int32_t)(n + 1));
    ChatFloodTime = UpdateCount;
}

void chat_SendAll(const char* line)
{
    Send(line, CHAT_ALL);
}

void chat_SendTeam(const char* line)
{
    Send(line, CHAT_TEAM);
}

void chat_SendRed(const char* line)
{
    if (!client_HasLocalClient())
        Send(line, CHAT_RED);
}

void chat_SendBlue(const char* line)
{
    if (!client_HasLocalClient())
        Send(line, CHAT_BLUE);
}
