// A soldier with a brain put into the people's pool for the AI tests, and the
// team messages the script side holds.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "mission/script/teammsg.h"
#include "support/worldfixture.h"
#include "world/dcb.h"

inline AIBrain* aiperson_Brain(Dcb* o) { return (AIBrain*)o->ai_data->brain; }

// A person of `def` at (x, 0, 0) (16.16) in team `team`. A non-zero `order`
// is the path group it keeps (126 makes a rifleman on team orders, who never
// leads) and it joins its team again under that order.
inline Dcb* aiperson_Put(ItemDef* def, int32_t missionId, int32_t team, int32_t x, bool playerBody, int32_t order)
{
    Dcb* o = worldtest_PutObject(OItems, &OItemCount, def, x, 0, 0);
    o->mission_id = missionId;
    o->team = (int16_t)team;
    if (playerBody) o->flags |= DCB_PLAYER_BODY;
    EXPECT_TRUE(dcb_AllocAiData(o));
    if (order) {
        o->ai_data->path_group = order;
        AIBrain* b = aiperson_Brain(o);
        aiteam_RemoveMember(b->team, b);
        aiteam_AddMember(aiteam_GetOrCreate(team), b);
    }
    return o;
}

// The codes of the team messages still alive, in slot order.
inline std::vector<int32_t> aiperson_TeamCodes()
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < SCRIPT_TEAM_MESSAGES; i++)
        if (script_TeamMessage(i)->lifetime) out.push_back(script_TeamMessage(i)->code);
    return out;
}
