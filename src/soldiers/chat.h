// Chat: the completion callbacks of the chat prompts, which send a line to the
// server as a chat message, and the repeat filter that keeps the same line
// from being sent again within CHAT_REPEAT_UPDATES updates.
#pragma once
#include <cstdint>

enum
{
    CHAT_RECORDS = 16,
    CHAT_RECORD_TEXT = 64,
    CHAT_LINE_MAX = 59, // characters of a line that are sent
    CHAT_REPEAT_UPDATES = 1280,
    CHAT_LOCAL_TIME = 930,
};

struct ChatRecord
{
    uint32_t time; // update count when the line was accepted
    char text[CHAT_RECORD_TEXT];
};
extern ChatRecord ChatRecords[CHAT_RECORDS]; // oldest first
// Update count at which the last chat line was sent.
extern uint32_t ChatFloodTime;

// Mission start: the filter is cleared and the flood time set to now.
void chat_Reset();
// Cuts line to CHAT_LINE_MAX characters in place; 1 accept, 0 refuse.
int chat_Filter(char* line);
void chat_SendAll(const char* line);
void chat_SendTeam(const char* line);
void chat_SendRed(const char* line);
void chat_SendBlue(const char* line);
