// Task records: any 180 bytes (shorter inputs padded with zeros) make a task
// of a known type or none; the task saves a record of its own type with at
// most ten grenade points and a chosen point among them, and goes cleanly.
#include <cstdlib>
#include <cstring>

#include "ai/brain.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t rec[AI_TASK_RECORD] = {};
    memcpy(rec, data, size < sizeof rec ? size : sizeof rec);
    AIBrain brain {};
    AITask* t = ai_CreateTask(rec, &brain, nullptr);
    const bool known = rec[0] >= AITASK_GUARD && rec[0] <= AITASK_THROW_GRENADE;
    if (!t) {
        if (known) abort();
        return 0;
    }
    if (!known) abort();
    brain.task = t;
    uint8_t out[AI_TASK_RECORD];
    t->Save(out);
    if (out[0] != rec[0]) abort();
    for (int i = 1; i < 12; i++)
        if (out[i]) abort();
    if (out[0] == AITASK_THROW_GRENADE) {
        const int32_t n = le_I32(out + 160);
        const int32_t chosen = le_I32(out + 176);
        if (n < 0 || n > AITASK_GRENADE_POINTS) abort();
        if (n > 0 && (chosen < 0 || chosen >= n)) abort();
    }
    ai_DropTask(&brain);
    if (brain.task) abort();
    return 0;
}
