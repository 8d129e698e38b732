// The team radio's mailbox for mission scripts: four slots of (speaker's
// mission object id, voice, message code, lifetime in ticks) that the AI
// posts into and the scripts read.
#pragma once
#include <cstdint>

enum
{
    SCRIPT_TEAM_MESSAGES = 4,
};

struct ScriptTeamMessage
{
    int32_t speaker; // mission object id
    int32_t voice;
    int32_t code;
    int32_t lifetime; // ticks left; 0 = empty
};

// Replaces the slot with the smallest remaining lifetime (the first of equal
// ones).
void script_PostTeamMessage(int32_t speaker, int32_t voice, int32_t code, int32_t lifetime);
// Slot 0..3, null outside.
const ScriptTeamMessage* script_TeamMessage(int32_t slot);
void script_ClearTeamMessages();
