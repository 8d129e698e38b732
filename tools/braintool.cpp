// braintool: AI brain and task save records as the game's readers see them.
//   braintool brains FILE   every 304-byte brain record of FILE (one record or
//                           a whole section), with its task
//   braintool task FILE     one 180-byte task record
//   braintool teams FILE    every 272-byte team record of FILE (the teams'
//                           section), with its team task
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/bytes.h"

namespace {

// Appends to out without clearing it, so the caller passes an empty vector. False means the file
// could not be opened or a read failed, and after a failed read out still holds the bytes that
// came before it.
bool ReadAll(const char* path, std::vector<uint8_t>* out)
{
    // Binary mode keeps the record offsets right on platforms whose text mode changes line ends.
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    // fread returns 0 at the end of the file and on an error alike. Only the stream's error flag
    // tells them apart, and it must be asked before fclose.
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Reads 12 bytes from p, three 32-bit values, and prints them unscaled, so a stored 65536 shows as
// 65536.
void PrintVec(const char* name, const uint8_t* p)
{
    printf(" %s=(%d,%d,%d)", name, (int)le_I32(p), (int)le_I32(p + 4), (int)le_I32(p + 8));
}

// Restores the record into a task of no brain and prints what the task kept,
// read back from its own record.
void PrintTask(const uint8_t* rec)
{
    AITask* t = ai_CreateTask(rec, nullptr, nullptr);
    if (!t) {
        printf("  task: none (type byte 0x%02x)\n", rec[0]);
        return;
    }
    // Save is given no length, so the buffer has to hold a full task record.
    uint8_t kept[AI_TASK_RECORD];
    t->Save(kept);
    printf("  task: %s", t->GetName());
    // Byte 0 is the task type and decides what the later offsets mean. The same byte 12 starts a
    // position for a guard but holds the kind for a grenade throw.
    switch (kept[0]) {
    case AITASK_GUARD:
        PrintVec("position", kept + 12);
        printf(" fromRoom=%d", (int)le_I32(kept + 72));
        break;
    case AITASK_GUARD_TEAMMATE:
        PrintVec("point", kept + 12);
        printf(" moveAction=%d arriveRadius=%d arrived=%d endTick=%u", (int)le_I32(kept + 24),
            (int)le_I32(kept + 28), (int)le_I32(kept + 32), (unsigned)le_U32(kept + 36));
        break;
    case AITASK_GOTO:
        PrintVec("goal", kept + 12);
        printf(" moveAction=%d arriveRadius=%d", (int)le_I32(kept + 24), (int)le_I32(kept + 28));
        break;
    case AITASK_FOLLOW:
        // Without a world the people named by id are not found.
        printf(" leader=%d spacing=%d ahead=%d", (int)le_I32(rec + 12), (int)le_I32(kept + 16),
            (int)le_I32(rec + 20));
        break;
    case AITASK_THROW_GRENADE: {
        // Points lie 12 bytes apart from byte 16: point 0 at 16, point 1 at 28. Ten of them would
        // end at 136, where throwPos begins.
        const int32_t n = le_I32(kept + 160);
        printf(" kind=%d points=%d", (int)le_I32(kept + 12), (int)n);
        for (int32_t i = 0; i < n; i++)
            PrintVec("p", kept + 16 + 12 * i);
        PrintVec("throwPos", kept + 136);
        PrintVec("startPos", kept + 148);
        printf(" active=%d replan=%d mode=%d chosen=%d", (int)le_I32(kept + 164), (int)le_I32(kept + 168),
            (int)le_I32(kept + 172), (int)le_I32(kept + 176));
        break;
    }
    // Other task types show their name alone.
    default:
        break;
    }
    printf("\n");
    delete t;
}

int Brains(const std::vector<uint8_t>& data)
{
    // From here on there is at least one whole record. With 304-byte records, a file of 700 bytes
    // gives two and the last 92 bytes are only mentioned.
    if (data.size() < AI_BRAIN_RECORD) {
        fprintf(stderr, "braintool: %zu bytes, short of one %d-byte brain record\n", data.size(),
            AI_BRAIN_RECORD);
        return 1;
    }
    const size_t count = data.size() / AI_BRAIN_RECORD;
    if (data.size() % AI_BRAIN_RECORD)
        printf("%zu bytes past the last whole record are ignored\n", data.size() % AI_BRAIN_RECORD);
    for (size_t i = 0; i < count; i++) {
        AIBrainRecordView v;
        const int r = ai_ParseBrainRecord(&data[i * AI_BRAIN_RECORD], AI_BRAIN_RECORD, &v);
        // A result of 1 marks an empty slot, which is normal in a section and no error.
        if (r == 1) {
            // Empty slots are named only in files of up to 16 records. In longer ones they show as
            // gaps in the slot numbers.
            if (count <= 16) printf("slot %zu: no brain\n", i);
            continue;
        }
        // The note appears for teams outside 0 to 63: team 63 prints plain, team 64 and team -1
        // get it.
        printf("slot %zu: object %d team %d%s formation %d slot %d placed %d placeKey %d placeSpare %d "
               "action %d "
               "prevAction %d lastHp %d hp75 %d hp50 %d\n",
            i, (int)v.missionId, (int)v.team, v.team < 0 || v.team >= 64 ? " (not a team: joins none)" : "",
            (int)v.formation, (int)v.slot, (int)v.placed, (int)v.placeKey, (int)v.placeSpare, (int)v.action,
            (int)v.prevAction, (int)v.lastHp, (int)v.hp75, (int)v.hp50);
        PrintTask(v.task);
    }
    return 0;
}

int Teams(const std::vector<uint8_t>& data)
{
    // Stricter than Brains: one odd byte refuses the whole file. An empty file passes, prints
    // nothing and returns 0.
    if (data.size() % AITEAM_RECORD) {
        fprintf(stderr, "braintool: %zu bytes is not a whole number of %d-byte team records (the game ignores it)\n",
            data.size(), AITEAM_RECORD);
        return 1;
    }
    for (size_t i = 0; i < data.size() / AITEAM_RECORD; i++) {
        const uint8_t* r = &data[i * AITEAM_RECORD];
        const int32_t number = le_I32(r);
        const uint32_t flags = le_U32(r + 12);
        // Spacing is 16.16 fixed point, so 98304 prints as 1.5000. The hold bits print only when
        // set, while the fire bits print one word or the other: flags 5 give "hold fire-at-will
        // team2-hold-fire".
        printf("team %d%s formation %d spacing %.4f%s%s%s%s\n", (int)number,
            number < 0 || number >= AITEAM_MAX ? " (not a team: skipped)" : "", (int)le_I32(r + 4),
            le_I32(r + 8) / 65536.0, (flags & 1) ? " hold" : "", (flags & 2) ? " team2-hold" : "",
            (flags & 4) ? " fire-at-will" : " hold-fire", (flags & 8) ? " team2-fire-at-will" : " team2-hold-fire");
        char text[256];
        // Zero means the text was filled in. Any other result leaves only the type byte to show.
        if (aiteamtask_DescribeRecord(r + AITEAM_TASK_AT, AITEAMTASK_RECORD, text, sizeof text) == 0)
            printf("  task: %s\n", text);
        else
            printf("  task: unknown (type byte %u: none restored)\n", (unsigned)r[AITEAM_TASK_AT]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3
        || (strcmp(argv[1], "brains") != 0 && strcmp(argv[1], "task") != 0 && strcmp(argv[1], "teams") != 0)) {
        fprintf(stderr, "usage: braintool brains|task|teams FILE\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!ReadAll(argv[2], &data)) {
        fprintf(stderr, "braintool: cannot read %s\n", argv[2]);
        return 1;
    }
    if (strcmp(argv[1], "brains") == 0) return Brains(data);
    if (strcmp(argv[1], "teams") == 0) return Teams(data);
    // PrintTask takes a bare pointer and cannot check a length, so the size must match exactly
    // here.
    if (data.size() != AI_TASK_RECORD) {
        fprintf(stderr, "braintool: a task record is %d bytes, not %zu\n", AI_TASK_RECORD, data.size());
        return 1;
    }
    PrintTask(data.data());
    return 0;
}
