// Team save sections: any bytes go through the teams' restore into a world
// of a few people with brains in teams, the restored team tasks are stepped
// a few times with no navigation graph, and what is saved again holds only
// whole records of known team-task types.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/teamtask.h"
#include "aiworld_fuzz.h"
#include "core/bytes.h"
#include "fuzz_target.h"
#include "world/dcb.h"
#include "world/itemdef.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int16_t teams[6] = { 1, 2, 3, 1, 2, 3 };
    fuzz_AiWorld(6, teams);
    // Each team's first man leads on his own orders; the others are on team
    // orders.
    for (int32_t i = 0; i < OItemCount; i++)
        OItems[i].ai_data->path_group = i < 3 ? 0 : 126;
    char text[256];
    aiteamtask_DescribeRecord(data, size, text, sizeof text);
    if (size >= AITEAMTASK_RECORD) delete ai_CreateTeamTask(data, nullptr);
    aiteam_RestoreAll(data, size);
    // The members come back as the brains' section would bring them.
    for (int32_t i = 0; i < OItemCount; i++)
        aiteam_AddPerson(OItems[i].team, &OItems[i]);
    for (int step = 0; step < 3; step++)
        for (int32_t i = 0; i < aiteam_Count(); i++)
            aiteam_Step(aiteam_At(i));
    const size_t whole = aiteam_SaveAll(nullptr, 0);
    if (whole % AITEAM_RECORD) abort();
    std::vector<uint8_t> again(whole);
    if (whole && aiteam_SaveAll(again.data(), again.size()) != whole) abort();
    for (size_t at = 0; at < whole; at += AITEAM_RECORD) {
        const int32_t number = le_I32(&again[at]);
        if (number < 0 || number >= AITEAM_MAX) abort();
        const uint8_t type = again[at + AITEAM_TASK_AT];
        if (type > AITEAMTASK_AUTO_ATTACK_ROOM) abort();
    }
    world_Clear();
    return 0;
}
