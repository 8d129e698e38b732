#include "terrain/particles/particle.h"

#include "core/str.h"
#include "core/svclog.h"
#include "world/dcb.h"

static char StockNames[PART_MAX_STOCK][PART_NAME];
static int32_t StockCount;
static EffectSpawn Spawns[PART_RECORD];
static int32_t SpawnCount;
static int32_t NextInstance;
static EffectInstance Live[EFFECT_STANDIN_INSTANCES];
// Effects nobody waits on share one instance: nothing ever ends them.
static EffectInstance Unwatched;
float PartTimeScale = 1.0f;

void part_FreeDefinitions() { }

uint16_t part_AddStockName(const char* name)
{
    if (!name || !name[0]) return 0;
    uint16_t h = part_GetStockHandle(name);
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
    if (SpawnCount == PART_RECORD) {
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

EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, const FixedVec* directionSource)
{
    (void)directionSource;
    if (!request || (request->handle == 0 && (!request->definition || !request->definition[0])))
        return nullptr;
    EffectInstance* e = &Unwatched;
    if (request->callback) {
        e = nullptr;
        // An instance nobody set a callback on is nobody's to wait for.
        for (EffectInstance& live : Live)
            if (live.serial == 0 || !live.callback) {
                e = &live;
                break;
            }
        if (!e) return nullptr;
    }
    svclog_Add("part_SpawnEffect %s %d %d %d", request->definition ? request->definition : "",
        request->position.x, request->position.y, request->position.z);
    e->serial = Record(request, nullptr);
    e->callback = request->callback;
    e->argument = request->argument;
    return e;
}

int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle)
{
    if (!handle) return 0;
    EffectSpawnRequest r = {};
    r.handle = handle;
    r.owner = owner;
    if (position) r.position = *position;
    return Record(&r, orient);
}

void part_KillStandInEffect(EffectInstance* effect)
{
    if (!effect || effect == &Unwatched || effect->serial == 0) return;
    if (effect->callback) effect->callback(effect, effect->argument);
    *effect = EffectInstance {};
}

EffectInstance* part_SpawnEffectByName(const char* name, int32_t x, int32_t y, int32_t z, Dcb* owner, Dcb* attach)
{
    (void)attach;
    EffectSpawnRequest r = {};
    r.definition = name;
    r.owner = owner;
    r.position = FixedVec { x, y, z };
    // A placeholder callback reserves a live instance, so that the caller
    // can set its own; it is replaced at once.
    r.callback = [](EffectInstance*, void*) { };
    EffectInstance* e = part_SpawnEffect(&r, nullptr);
    if (e) e->callback = nullptr;
    return e;
}

void part_SetEffectCallback(EffectInstance* effect, EffectEndFn callback, void* argument)
{
    if (!effect || effect == &Unwatched || effect->serial == 0) return;
    effect->callback = callback;
    effect->argument = argument;
}

void part_SetEffectPosition(EffectInstance*, const FixedVec*) { }

void part_StopEffect(EffectInstance* effect)
{
    part_KillStandInEffect(effect);
}

void part_ResetStandIn()
{
    StockCount = 0;
    SpawnCount = 0;
    NextInstance = 0;
    for (EffectInstance& e : Live)
        e = EffectInstance {};
    Unwatched = EffectInstance {};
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

void part_LoadDefinitions()
{
    svclog_Add("part_LoadDefinitions");
}

void part_LoadStockEffects()
{
    svclog_Add("part_LoadStockEffects");
}

void part_InitPools()
{
    svclog_Add("part_InitPools");
}

void part_CreateBuffers()
{
    svclog_Add("part_CreateBuffers");
}

void part_FinishLoading()
{
    svclog_Add("part_FinishLoading");
}

void part_FreeBuffers()
{
    svclog_Add("part_FreeBuffers");
}

void part_FreeObjects()
{
    svclog_Add("part_FreeObjects");
}

void part_KillAllEffects()
{
    svclog_Add("part_KillAllEffects");
}

void part_UpdateAll(int32_t updateCounter)
{
    svclog_Add("part_UpdateAll %d", updateCounter);
}

int32_t part_UpdateAttachedEffect(Dcb* object)
{
    if (!object || !object->effect) return 0;
    svclog_Add("part_UpdateAttachedEffect %d", dcb_NetIndex(object));
    return 0;
}

void part_SetTimeScale(float scale)
{
    PartTimeScale = scale;
    svclog_Add("part_SetTimeScale %g", (double)scale);
}

void part_RenderAll()
{
    svclog_Add("part_RenderAll");
}
