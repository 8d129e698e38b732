#include "world/dcb.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"
#include "world/area.h"
#include "world/bms.h"
#include "world/dcbsvc.h"
#include "world/door.h"

Dcb* OItems;
Dcb* MItems;
Dcb* DItems;
Dcb* MarkerItems;
Dcb* ExtraItems;
int32_t OItemCount;
int32_t MItemCount;
int32_t DItemCount;
int32_t MarkerCount;
ItemAiData AiDataPool[DCB_AI_RECORDS];
void (*WorldClearFactsHook)();

static uint8_t* s_block;
static uint32_t s_groups[WORLD_GROUPS / 32];

int dcb_AllocPoolsAt(size_t offset)
{
    dcb_FreePools();
    size_t bytes = sizeof(Dcb) * (size_t)DCB_TOTAL;
    s_block = (uint8_t*)malloc(bytes + offset);
    if (!s_block) return -1;
    uint8_t* base = s_block + offset;
    memset(base, 0, bytes);
    // malloc's block is 16-byte aligned and the offset a multiple of 8, which
    // every field of the record (pointers included) is content with.
    OItems = (Dcb*)base;
    MItems = OItems + DCB_OITEMS;
    DItems = MItems + DCB_MITEMS;
    MarkerItems = DItems + DCB_DITEMS;
    ExtraItems = MarkerItems + DCB_MARKERS;
    return 0;
}

int dcb_AllocPools()
{
    // The start moves by up to 120 bytes from run to run, so that the pools do
    // not always share their cache alignment with the same other data.
    return dcb_AllocPoolsAt(8u * ((GetTickCount() / 4) % 16));
}

void dcb_FreePools()
{
    free(s_block);
    s_block = nullptr;
    OItems = MItems = DItems = MarkerItems = ExtraItems = nullptr;
    OItemCount = MItemCount = DItemCount = MarkerCount = 0;
}

Dcb* dcb_ByNetIndex(int32_t index)
{
    if (!OItems || index < 0 || index >= DCB_TOTAL) return nullptr;
    return OItems + index;
}

int32_t dcb_NetIndex(const Dcb* object)
{
    if (!OItems || !object || object < OItems || object >= OItems + DCB_TOTAL) return -1;
    return (int32_t)(object - OItems);
}

Dcb* dcb_TakeSlot(Dcb* pool, int32_t capacity, int32_t* used, int neverUsed)
{
    if (!pool) return nullptr;
    for (int32_t i = 0; i < capacity; i++) {
        Dcb* o = &pool[i];
        if (o->type_index != 0 || (neverUsed && o->removed_index != 0)) continue;
        if (used && *used < i + 1) *used = i + 1;
        return o;
    }
    return nullptr;
}

void dcb_Remove(Dcb* object)
{
    int32_t index = dcb_NetIndex(object);
    if (index < 0) return;
    memset(object, 0, sizeof *object);
    object->removed_index = index + 1;
}

void dcb_MarkDirty(Dcb* object)
{
    if (!object) return;
    object->dirty = 0;
    object->dirty = 1;
}

void dcb_ClearDirty(Dcb* object)
{
    if (object) object->dirty = 0;
}

ItemAiData* dcb_AllocAiData(Dcb* object)
{
    if (!object) return nullptr;
    for (ItemAiData& r : AiDataPool) {
        if (r.owner) continue;
        memset(&r, 0, sizeof r);
        r.owner = object;
        r.nav_node[0] = r.nav_node[1] = -1;
        object->ai_data = &r;
        // The AI brain and its team come with the AI subsystem.
        return &r;
    }
    return nullptr;
}

int world_GroupTaken(int32_t n)
{
    if (n <= 0 || n >= WORLD_GROUPS) return 0;
    return (int)(s_groups[n / 32] >> (n % 32) & 1);
}

void world_TakeGroup(int32_t n)
{
    if (n > 0 && n < WORLD_GROUPS) s_groups[n / 32] |= 1u << (n % 32);
}

int32_t world_NewGroup()
{
    for (int32_t n = 1; n < WORLD_GROUPS; n++) {
        if (world_GroupTaken(n)) continue;
        world_TakeGroup(n);
        return n;
    }
    return 0;
}

static bool TeamIndexOk(int32_t team)
{
    return team >= 0 && team < WORLD_TEAMS;
}

void world_CountPoolsAlive(int32_t alive[64])
{
    if (!OItems) return;
    const struct
    {
        Dcb* pool;
        int32_t used;
    } pools[] = { { DItems, DItemCount }, { OItems, OItemCount }, { MItems, MItemCount } };
    for (const auto& p : pools)
        for (int32_t i = 0; i < p.used; i++) {
            const Dcb& o = p.pool[i];
            if (!(o.flags & DCB_NOT_ALIVE) && o.hit_points > 0 && TeamIndexOk(o.team)) alive[o.team]++;
        }
}

void world_CountTeams()
{
    for (TeamRecord& t : TeamRecords)
        t.membersAtStart = t.generation = 0;
    if (OItems) {
        const struct
        {
            Dcb* pool;
            int32_t used;
        } pools[] = { { DItems, DItemCount }, { OItems, OItemCount }, { MItems, MItemCount } };
        for (const auto& p : pools)
            for (int32_t i = 0; i < p.used; i++)
                if (TeamIndexOk(p.pool[i].team)) TeamRecords[p.pool[i].team].membersAtStart++;
    }
    TeamRecords[0].membersAtStart = 0;
    for (TeamRecord& t : TeamRecords)
        t.membersAlive = t.membersAtStart;
}

void world_Clear()
{
    // The AI teams belong to the AI subsystem, which deletes them itself.
    mission_ClearHeader();
    if (OItems) memset(OItems, 0, sizeof(Dcb) * (size_t)DCB_TOTAL);
    mission_ClearTables();
    for (TeamRecord& t : TeamRecords)
        t = TeamRecord {};
    memset(AiDataPool, 0, sizeof AiDataPool);
    door_ClearParts();
    OItemCount = MItemCount = DItemCount = MarkerCount = 0;
    mission_ResetThinkPhase();
    memset(s_groups, 0, sizeof s_groups);
    world_ClearAreas();
    if (WorldClearFactsHook) WorldClearFactsHook();
    mission_SetName("No Name Loaded");
}
