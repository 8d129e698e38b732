/*
 * Keeps the messages in one static array: zeroed slots have lifetime 0 and so are taken before
 * live ones, and readers get pointers whose contents a later post can overwrite.
 */
#include "mission/script/teammsg.h"

#include <cstring>

static ScriptTeamMessage s_slots[SCRIPT_TEAM_MESSAGES];

void script_PostTeamMessage(int32_t speaker, int32_t voice, int32_t code, int32_t lifetime)
{
    int32_t best = 0;
    for (int32_t i = 1; i < SCRIPT_TEAM_MESSAGES; i++)
        if (s_slots[i].lifetime < s_slots[best].lifetime) best = i;
    s_slots[best] = ScriptTeamMessage { speaker, voice, code, lifetime };
}

const ScriptTeamMessage* script_TeamMessage(int32_t slot)
{
    return slot >= 0 && slot < SCRIPT_TEAM_MESSAGES ? &s_slots[slot] : nullptr;
}

void script_ClearTeamMessages()
{
    memset(s_slots, 0, sizeof s_slots);
}
