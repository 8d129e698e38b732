// The AI's sections of a saved game, each checked whole before the reader
// changes anything: a section of the wrong shape or naming a team outside
// 0..63 refuses the file.
#include "ai/aisave.h"

#include <cstring>

#include "ai/aiteam.h"
#include "ai/ainode.h"
#include "ai/brain.h"
#include "core/bytes.h"
#include "core/str.h"
#include "world/dcb.h"
#include "world/savefile.h"

namespace {

// One word for each group 0..255, 1024 bytes in all. It sizes the buffers of FlagWrite and
// FlagRead, so it has to match what ainode_SaveGroupFlags reports.
enum
{
    GROUP_FLAG_WORDS = 256,
};

// ---- the room flags of node groups 0..255 ----
void FlagShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = ainode_SaveGroupFlags(nullptr);
}

void FlagWrite(uint8_t* p, int32_t, int32_t size)
{
    uint32_t w[GROUP_FLAG_WORDS];
    // Nothing reaches p unless the block given and the flags copied are both exactly 1024 bytes.
    // le_PutU32 then fixes the byte order, whatever the machine's own is.
    if (size != (int32_t)sizeof w || ainode_SaveGroupFlags(w) != (int)sizeof w) return;
    for (int32_t i = 0; i < GROUP_FLAG_WORDS; i++)
        le_PutU32(p + 4 * i, w[i]);
}

int FlagCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count == 1 && size == ainode_SaveGroupFlags(nullptr) && size == 4 * GROUP_FLAG_WORDS) return 0;
    str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
    return -1;
}

// Relies on FlagCheck having passed: it takes 1024 bytes from p whatever size says.
void FlagRead(const uint8_t* p, int32_t, int32_t size)
{
    uint32_t w[GROUP_FLAG_WORDS];
    for (int32_t i = 0; i < GROUP_FLAG_WORDS; i++)
        w[i] = le_U32(p + 4 * i);
    ainode_RestoreGroupFlags(w, size);
}

// ---- the teams: one block of 272-byte records; left out when there are
// none ----
void TeamShape(int32_t* count, int32_t* size)
{
    // Asking for the size also compacts the team table, so teams without members are gone before
    // the bytes are counted. Three remaining teams give 816.
    const size_t bytes = aiteam_SaveAll(nullptr, 0);
    *count = bytes ? 1 : 0;
    *size = (int32_t)bytes;
}

void TeamWrite(uint8_t* p, int32_t count, int32_t size)
{
    aiteam_SaveAll(p, (size_t)count * (size_t)size);
}

int TeamCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    // Bounds the number of records before the loop walks them: 544 bytes pass as two records, 300
    // bytes are refused.
    if (count != 1 || size % AITEAM_RECORD != 0 || size / AITEAM_RECORD > AITEAM_MAX) {
        str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
        return -1;
    }
    bool seen[AITEAM_MAX] = {};
    for (int32_t k = 0; k < size / AITEAM_RECORD; k++) {
        const int32_t number = le_I32(p + (size_t)k * AITEAM_RECORD);
        // The range tests have to come before seen is indexed. A repeated number is refused as
        // well, because aiteam_RestoreAll would let the second record overwrite the orders of the
        // first.
        if (number < 0 || number >= AITEAM_MAX || seen[number]) {
            str_Format(why, cap, "record %d names team %d", (int)k, (int)number);
            return -1;
        }
        seen[number] = true;
    }
    return 0;
}

void TeamRead(const uint8_t* p, int32_t, int32_t size)
{
    aiteam_RestoreAll(p, (size_t)size);
}

// ---- the brains: one 304-byte record a people slot, 0xFF for none ----
void BrainShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = (int32_t)ai_SaveBrains(nullptr, 0);
}

void BrainWrite(uint8_t* p, int32_t count, int32_t size)
{
    ai_SaveBrains(p, (size_t)count * (size_t)size);
}

int BrainCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    // The exact size match keeps the walk over the people slots below inside the block.
    if (count != 1 || (size_t)size != ai_SaveBrains(nullptr, 0)) {
        str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
        return -1;
    }
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        AIBrainRecordView v;
        // A record that does not parse, such as an empty slot's 0xFF bytes, has no team number to
        // check and is passed over without refusing the file.
        if (ai_ParseBrainRecord(p + (size_t)i * AI_BRAIN_RECORD, AI_BRAIN_RECORD, &v) != 0) continue;
        if (v.team < 0 || v.team >= AITEAM_MAX) {
            str_Format(why, cap, "the brain of people slot %d names team %d", (int)i, (int)v.team);
            return -1;
        }
    }
    return 0;
}

void BrainRead(const uint8_t* p, int32_t, int32_t size)
{
    ai_RestoreBrains(p, (size_t)size);
}

} // namespace

void aisave_InstallSections()
{
    const SaveSection sections[] = {
        { SAVESEC_AIFLAGS, nullptr, FlagShape, FlagWrite, FlagCheck, FlagRead },
        { SAVESEC_TEAMS, nullptr, TeamShape, TeamWrite, TeamCheck, TeamRead },
        { SAVESEC_BRAINS, nullptr, BrainShape, BrainWrite, BrainCheck, BrainRead },
    };
    for (const SaveSection& s : sections)
        savefile_SetSection(&s);
}
