/*
 * Connects the game to the particle manager: requests in 16.16 world vectors become live effects
 * in render floats. The spawning functions all go through Spawn, which finds a definition by stock
 * handle or by name, creates the effect and records the request whether or not it succeeded.
 * Handles are places in StockTable, filled by part_GetStockHandle, so they hold only until
 * part_ForgetStockTable. Definitions must be loaded before part_BindStockEffects, and resolved
 * before anything can spawn. The other functions move, stop, update and draw the effects the
 * manager holds.
 */
#include "terrain/particles/particle.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/errlog.h"
#include "core/mathrender.h"
#include "core/str.h"
#include "terrain/particles/partemit.h"
#include "render/view.h"
#include "terrain/particles/partdraw.h"
#include "world/dcb.h"

// The order matters: entries 51 to 55 must stay the five rotor-wash ids, because STOCK_RW_DUST and
// STOCK_RW_SAND index this table and Spawn treats the handles between them as one range.
const char* const PartStockIds[PART_STOCK_BINDINGS] = { "Effect_AirExp", "Effect_BigSplash", "Effect_BullVDirt",
    "Effect_BullVFlesh", "Effect_BullVGrass", "Effect_BullVMetal", "Effect_BullVMud", "Effect_BullVSand",
    "Effect_BullVSnow", "Effect_BullVStone", "Effect_DirtExp", "Effect_pover_bana", "Effect_pover_cact",
    "Effect_pover_cbls", "Effect_pover_mrsh", "Effect_pover_palm", "Effect_pover_pine", "Effect_pover_scrb",
    "Effect_pover_spin", "Effect_SmokePuff", "Effect_TreeFoliageExp", "Effect_TreeWoodExp", "Effect_WaterExp",
    "Effect_sboatwake", "Effect_sboatwakef", "Effect_snowmobilewake", "Effect_DirtWake", "Effect_WaterSplash",
    "Effect_Boatexp_Bub2m", "Effect_Boatexp_Bub2s", "Effect_Boatexp_Bubm", "Effect_Boatexp_Bubs",
    "Effect_Boatexp_Lastbubm", "Effect_Boatexp_Lastbubs", "Effect_Boatexp_Oilm", "Effect_Boatexp_Shockm",
    "Effect_Boatexp_Shocks", "Effect_DebrisExp", "Effect_DebrisFlamel", "Effect_DebrisFlamem",
    "Effect_DebrisFlames", "Effect_DebrisSmokel", "Effect_DebrisSmokem", "Effect_DebrisSmokes", "Effect_DemoDust",
    "Effect_DemoDustM", "Effect_GiantExp", "Effect_ManFire", "Effect_ManFires", "Effect_MedSplash",
    "Effect_LargeSplash", "Effect_RwDust", "Effect_RwWater", "Effect_RwSnow", "Effect_RwGrass", "Effect_RwSand",
    "Effect_ShipSmoke", "Effect_SmlSplash", "Effect_VexpS", "Effect_VexpM", "Effect_VexpL", "Effect_VexpSL",
    "Effect_BurnScar", "Effect_DustBounce", "Effect_DustBounceS", "Effect_DustBounceF", "Effect_HeloGroundHit",
    "Effect_Type5Bubs", "Effect_Type6Bubs", "Effect_Boat01Steam", "Effect_BoatExpSec", "Effect_PDust_S",
    "Effect_PDust_M", "Effect_PDust_L", "Effect_ShockWater" };
uint16_t PartStockHandles[PART_STOCK_BINDINGS];
int32_t PartRendering = 1;
void (*PartOwnerHook)(Dcb* owner, EffectInstance* effect);

enum
{
    STOCK_RW_DUST = 51, // the five rotor-wash effects are bound in a row
    STOCK_RW_SAND = 55,
    PART_MISSING_NAMES = 256, // names reported missing, kept to report each once
};

// Entry i belongs to handle i + 1. Entries are only appended until the whole table is cleared, so
// a handle given out keeps its meaning. The pointers are not owned here.
static std::vector<EffectDef*> StockTable;
static std::vector<std::string> MissingNames;
static EffectSpawn Spawns[PART_RECORD];
static int32_t SpawnCount;
// Counts up before use, so the first effect gets serial 1 and 0 can mean that nothing was spawned.
// Clearing the spawn record does not restart it.
static int32_t NextSerial;

static bool Disabled() { return SysSwitches.noParticles != 0; }

static void ToRender(const FixedVec* in, float out[3])
{
    Vec3 v;
    math_FixedVecToFloat(&v, in);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

uint16_t part_GetStockHandle(const char* name)
{
    if (Disabled() || !name || !name[0] || !ParticleManager) return 0;
    // A name already in the table gives its old handle back, so asking again, in any letter case,
    // adds nothing.
    for (size_t i = 0; i < StockTable.size(); i++)
        if (StockTable[i] && str_ICmp(StockTable[i]->id, name) == 0) return (uint16_t)(i + 1);
    // Handles are 16 bits wide and start at 1, so 65535 entries is the most that can be numbered
    // without wrapping to 0.
    if (StockTable.size() >= 0xFFFF) return 0;
    EffectDef* d = part_FindEffectDef(name);
    if (!d) d = part_CloneEffectDef(part_FindEffectDef("stockeffect"), name);
    if (!d) return 0;
    StockTable.push_back(d);
    return (uint16_t)StockTable.size();
}

void part_BindStockEffects()
{
    if (!ParticleManager || !ParticleManager->loaded) return;
    for (int i = 0; i < PART_STOCK_BINDINGS; i++) {
        PartStockHandles[i] = part_GetStockHandle(PartStockIds[i]);
        if (!PartStockHandles[i]) sys_ErrLogF("Particle Effect Not Found! (%s)\n", PartStockIds[i]);
    }
    // Runs after the loop because binding may have added copies of "stockeffect" that still need
    // resolving.
    part_ResolveAll();
}

// Resolving is tried in any case, but pages are built only after a full load; definitions from
// part_LoadStockOnly alone get none.
void part_ResolveAndBuildPages()
{
    part_ResolveAll();
    if (ParticleManager && ParticleManager->loaded) part_BuildPages();
}

void part_RestoreDevice() { part_CreateBuffers(); }
void part_ReleaseDevice() { part_ReleaseBuffers(); }
void part_ReleasePages() { part_FreePages(); }

// Keeps the latest 64 requests, oldest first. When full, every record moves down one place, so a
// pointer from part_SpawnAt then shows a different request.
static void Record(const EffectSpawnRequest* r, const Dcb* orient, const EffectInstance* fx)
{
    if (SpawnCount == PART_RECORD) {
        for (int32_t i = 1; i < PART_RECORD; i++) {
            Spawns[i - 1] = Spawns[i];
            // The copied pointer still aims at the name in the record it came from, which is about
            // to be overwritten, so it is turned to the name in its new place.
            if (Spawns[i - 1].request.definition) Spawns[i - 1].request.definition = Spawns[i - 1].name;
        }
        SpawnCount--;
    }
    EffectSpawn& s = Spawns[SpawnCount++];
    s.request = *r;
    // The caller's text may not outlive the call.
    str_Copy(s.name, sizeof s.name, r->definition ? r->definition : "");
    s.request.definition = r->definition ? s.name : nullptr;
    s.orient = orient;
    s.instance = fx ? fx->serial : 0;
}

int32_t part_SpawnCount() { return SpawnCount; }
const EffectSpawn* part_SpawnAt(int32_t i) { return i >= 0 && i < SpawnCount ? &Spawns[i] : nullptr; }
void part_ClearSpawns() { SpawnCount = 0; }

// Names are compared without letter case. Once 256 are held, a further name is logged but not
// kept, so it is logged again each time it is requested.
static void NoteMissing(const char* name)
{
    for (const std::string& m : MissingNames)
        if (str_ICmp(m.c_str(), name) == 0) return;
    if (MissingNames.size() < PART_MISSING_NAMES) MissingNames.push_back(name);
    sys_ErrLogF("Particle effect not found: %s\n", name);
}

// A non-zero handle takes precedence over the definition name. The orient object goes only into
// the record and does not affect the effect. Any non-null request is recorded, even with particles
// off, and then with instance 0.
static EffectInstance* Spawn(const EffectSpawnRequest* r, const FixedVec* directionSource, const Dcb* orient)
{
    EffectInstance* fx = nullptr;
    EffectDef* def = nullptr;
    bool manual = false;
    if (Disabled() || !r || !ParticleManager) {
        // nothing to spawn
    } else if (r->handle > 0) {
        if (r->handle <= StockTable.size()) def = StockTable[r->handle - 1];
        const uint16_t lo = PartStockHandles[STOCK_RW_DUST], hi = PartStockHandles[STOCK_RW_SAND];
        // Rotor-wash effects are recognised by handle range, which relies on their names entering
        // StockTable in a row. With a fresh table and every id bound, that is handles 52 to 56.
        // They are created with 0 as the last argument, others with 1.
        manual = lo && hi && r->handle >= lo && r->handle <= hi;
    } else if (r->definition && r->definition[0]) {
        def = part_FindEffectDef(r->definition);
        if (!def) NoteMissing(r->definition);
    }
    if (def && def->resolved) {
        float at[3], dir[3] = { 0, 0, 0 };
        ToRender(&r->position, at);
        // directionSource wins over the request's own direction, which counts only when flag bit 0
        // or 1 is set; with neither, the direction stays zero.
        if (directionSource)
            ToRender(directionSource, dir);
        else if (r->flags & 3)
            ToRender(&r->direction, dir);
        fx = part_CreateEffect(def, at, dir, manual ? 0 : 1);
        if (fx) {
            fx->serial = ++NextSerial;
            fx->owner = r->owner;
            if (r->callback) {
                fx->destroyCallback = r->callback;
                fx->destroyArg = r->argument;
            }
        }
    }
    if (r) Record(r, orient, fx);
    return fx;
}

EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, const FixedVec* directionSource)
{
    return Spawn(request, directionSource, nullptr);
}

int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle)
{
    if (!handle) return 0;
    EffectSpawnRequest r = {};
    r.handle = handle;
    r.owner = owner;
    // A null position leaves the zeroed request as it is, so the effect appears at the world
    // origin.
    if (position) r.position = *position;
    EffectInstance* fx = Spawn(&r, nullptr, orient);
    return fx ? fx->serial : 0;
}

EffectInstance* part_SpawnEffectByName(const char* name, int32_t x, int32_t y, int32_t z, Dcb* owner, Dcb*)
{
    EffectSpawnRequest r = {};
    r.definition = name;
    r.owner = owner;
    r.position = FixedVec { x, y, z };
    return Spawn(&r, nullptr, nullptr);
}

void part_SetEffectCallback(EffectInstance* fx, EffectEndFn callback, void* argument)
{
    // A null callback is ignored, so this can replace a callback but not remove one.
    if (!fx || !callback) return;
    fx->destroyCallback = callback;
    fx->destroyArg = argument;
}

void part_SetEffectPosition(EffectInstance* fx, const FixedVec* position)
{
    if (!fx || !position) return;
    float p[3];
    ToRender(position, p);
    part_MoveEffect(fx, p);
}

// Follows object->effect directly, so that word must be cleared when the effect is freed;
// PartOwnerHook exists for this.
int32_t part_UpdateAttachedEffect(Dcb* object)
{
    if (!object || !object->effect) return 0;
    const FixedVec at = { object->place.x, object->place.y, object->place.z };
    part_SetEffectPosition(object->effect, &at);
    return 1;
}

void part_StopEffect(EffectInstance* fx) { part_StopEffectEmitting(fx); }
void part_KillEffect(EffectInstance* fx) { part_KillEffectEmitters(fx); }

void part_EmitAt(EffectInstance* fx, const FixedVec* position)
{
    if (!fx || !position) return;
    float p[3];
    ToRender(position, p);
    const float up[3] = { 0, 1, 0 };
    for (ListNode* n = part_ListFirst(&fx->emitters); n; n = part_ListNext(n)) {
        ParticleEmitter* e = (ParticleEmitter*)n->data;
        // Child emitters are skipped. The result is not checked, so an emitter whose array is full
        // adds nothing.
        if (!e->isChild) part_EmitOne(e, p, up, 0, 0, nullptr, nullptr, 0);
    }
}

int32_t part_StopObjectEffectsByName(const Dcb* owner, const char* name)
{
    if (!owner || !name || !name[0] || !ParticleManager) return 0;
    int32_t stopped = 0;
    // The next node is read after the stop, which works because stopping ends emission but leaves
    // the effect on the list. An effect stopped earlier whose particles are still alive is
    // therefore counted again.
    for (ListNode* n = part_ListFirst(&ParticleManager->liveEffects); n; n = part_ListNext(n)) {
        EffectInstance* fx = (EffectInstance*)n->data;
        if (fx->owner != owner || !fx->definition || str_ICmp(fx->definition->id, name) != 0) continue;
        part_StopEffect(fx);
        stopped++;
    }
    return stopped;
}

void part_KillAllEffects() { part_KillEffects(); }

// The step is fixed and not measured, so effects run at the pace of the game's updates: 62.5 calls
// make one second of effect time.
void part_UpdateAll() { part_UpdateEffects(0.016f); }

void part_SetDensity(float density)
{
    // Zero, a negative value or NaN fails the comparison and gives full density.
    if (ParticleManager) ParticleManager->density = density > 0.0f ? density : 1.0f;
}

// Only drawing is switched; part_UpdateAll does not look at the flag, so effects go on ageing
// while hidden.
int32_t part_ToggleRendering()
{
    PartRendering = !PartRendering;
    return PartRendering;
}

void part_SetEnvironment(uint32_t sun, uint32_t ambient, uint32_t ceiling, uint32_t floor, uint32_t gain,
    const FixedVec* wind)
{
    if (!ParticleManager) return;
    part_SetLightColours(sun, ambient, ceiling, floor, gain);
    float w[3] = { 0, 0, 0 };
    if (wind) ToRender(wind, w);
    // A null wind stores zero here instead of keeping the previous wind. A render component of 0.5
    // is stored as 31.
    for (int j = 0; j < 3; j++)
        ParticleManager->wind[j] = w[j] * 62.0f;
}

// Called by the manager as it frees an effect.
void part_EffectFreed(EffectInstance* fx)
{
    // The hook gets the owner as well as the effect, and runs only for an effect that has an
    // owner.
    if (fx->owner && PartOwnerHook) PartOwnerHook(fx->owner, fx);
}

// Must accompany the release of the definitions, since StockTable holds bare pointers that Spawn
// would follow. Handles kept elsewhere turn stale: after a refill the same number may name another
// effect. Zeroed stock handles spawn nothing until they are bound again.
void part_ForgetStockTable()
{
    StockTable.clear();
    MissingNames.clear();
    std::memset(PartStockHandles, 0, sizeof PartStockHandles);
    SpawnCount = 0;
}

void part_RenderAll()
{
    if (!PartRendering || !ParticleManager) return;
    PartCamera cam;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            cam.m[r * 4 + c] = RenderView.camera.m[r][c];
    // The view culled against is the one the device draws with now, taken
    // from its view and projection here: the frustum records are rebuilt by
    // the water reflection and the first-person weapon between a view's
    // set-up and its particles, and the night-vision pictures scale the
    // projection past their record.
    float vp[16];
    // View comes first and projection second, the order for row vectors; swapping them would give
    // a wrong frustum. The result is stored by rows, so row 2, column 3 is vp[11].
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += RenderView.view.m[r][k] * RenderView.projection.m[k][c];
            vp[r * 4 + c] = sum;
        }
    PartFrustum view;
    part_FrustumFromMatrix(vp, &view);
    part_KeepView(&view);
    // An identity world matrix keeps a transform left by earlier drawing from shifting the
    // effects.
    Matrix4 world;
    math_Matrix4Identity(&world);
    render_SetWorldMatrix(&world);
    part_DrawEffects(&cam, &view);
}
