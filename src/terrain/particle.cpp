/*
 * Keeps two fixed tables behind file-level counters: effect names, whose handle is their index
 * plus one, and the latest spawn requests. Both spawn calls end in Record, which copies the
 * request and numbers it, and the accessors read the table back. Clearing the spawns leaves names
 * and numbering alone, while the reset restarts all three counters.
 */
#include "terrain/particle.h"

#include "core/str.h"

static char StockNames[PART_MAX_STOCK][PART_NAME];
static int32_t StockCount;
static EffectSpawn Spawns[PART_RECORD];
static int32_t SpawnCount;
static int32_t NextInstance;

void part_FreeDefinitions() { }

uint16_t part_AddStockName(const char* name)
{
    if (!name || !name[0]) return 0;
    uint16_t h = part_GetStockHandle(name);
    // For an unknown name h is 0 here, so a full table also answers 0.
    if (h || StockCount >= PART_MAX_STOCK) return h;
    str_Copy(StockNames[StockCount], PART_NAME, name);
    return (uint16_t)++StockCount;
}

uint16_t part_GetStockHandle(const char* name)
{
    if (!name || !name[0]) return 0;
    for (int32_t i = 0; i < StockCount; i++)
        if (str_ICmp(StockNames[i], name) == 0) return (uint16_t)(i + 1);
    return 0;
}

static int32_t Record(const EffectSpawnRequest* request, const Dcb* orient)
{
    if (!request || !request->handle) return 0;
    if (SpawnCount == PART_RECORD) {
        // Shifting down keeps index 0 the oldest spawn, so a pointer from part_SpawnAt sees a
        // later entry afterwards.
        for (int32_t i = 1; i < PART_RECORD; i++)
            Spawns[i - 1] = Spawns[i];
        SpawnCount--;
    }
    EffectSpawn& s = Spawns[SpawnCount++];
    s.request = *request;
    s.orient = orient;
    s.instance = ++NextInstance;
    return s.instance;
}

int32_t part_SpawnEffect(const EffectSpawnRequest* request, int32_t)
{
    return Record(request, nullptr);
}

int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle)
{
    EffectSpawnRequest r = {};
    r.handle = handle;
    r.owner = owner;
    if (position) r.position = *position;
    return Record(&r, orient);
}

void part_ResetStandIn()
{
    StockCount = 0;
    SpawnCount = 0;
    NextInstance = 0;
}

int32_t part_SpawnCount()
{
    return SpawnCount;
}
const EffectSpawn* part_SpawnAt(int32_t i)
{
    return i >= 0 && i < SpawnCount ? &Spawns[i] : nullptr;
}
void part_ClearSpawns()
{
    SpawnCount = 0;
}
