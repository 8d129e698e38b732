// Brain save sections: any bytes go through the section restore into a world
// of a few people with brains; what is saved again holds only whole records
// whose team numbers lie within the table and tasks of known types.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "aiworld_fuzz.h"
#include "fuzz_target.h"
#include "world/dcb.h"
#include "world/itemdef.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int16_t teams[4] = { 0, 1, 2, 3 };
    fuzz_AiWorld(4, teams);
    const size_t whole = ai_SaveBrains(nullptr, 0);
    std::vector<uint8_t> section(whole, 0xFF);
    // The input fills the front of the section, or one record on its own.
    memcpy(section.data(), data, size < whole ? size : whole);
    AIBrainRecordView v;
    ai_ParseBrainRecord(data, size, &v);
    if (size >= AI_BRAIN_RECORD && OItems[0].ai_data->brain)
        ai_RestoreBrain((AIBrain*)OItems[0].ai_data->brain, data);
    ai_RestoreBrains(data, size);
    ai_RestoreBrains(section.data(), section.size());
    std::vector<uint8_t> again(whole);
    if (ai_SaveBrains(again.data(), again.size()) != whole) abort();
    for (size_t at = 0; at < whole; at += AI_BRAIN_RECORD) {
        if (ai_ParseBrainRecord(&again[at], AI_BRAIN_RECORD, &v) != 0) continue;
        if (v.team < 0 || v.team >= AITEAM_MAX) abort();
        const uint8_t type = v.task[0];
        if (type != 0 && (type < AITASK_GUARD || type > AITASK_THROW_GRENADE)) abort();
        if (type == AITASK_THROW_GRENADE && le_I32(v.task + 160) > AITASK_GRENADE_POINTS) abort();
    }
    world_Clear();
    return 0;
}
