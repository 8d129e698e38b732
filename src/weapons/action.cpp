/*
 * Turns the lines of "action" blocks into records of a fixed table and plays those records as
 * sounds, a particle effect and a control-register ramp. act_ParseLine keeps the block being read
 * in Open, so lines must arrive in file order, and it resolves sounds, particles, registers and
 * functions by name as it reads them. act_Null, the function a record runs by default, takes
 * positions and slot state from the hooks. A ramp it starts waits in Ramps until act_UpdateRamps
 * moves it and writes the register.
 */
#include "weapons/action.h"

#include <cstring>

#include "core/errlog.h"
#include "core/str.h"
#include "render/models/ctrlreg.h"
#include "terrain/particles/particle.h"
#include "weapons/defnum.h"
#include "weapons/wsnd.h"

static ActionDef Table[ACT_TABLE_SIZE];
static int TableReady;
static ActionDef* Open;
static ActionPending Ramps[ACT_RAMP_SIZE];
static int RampsReady;
static ActHooks Hooks;

// Rows whose functions belong to modules not built yet do nothing until
// their owners bind them.
static int Unbound(ActionDef*, void*, Dcb*)
{
    return 0;
}

static ActionFunctionEntry Functions[ACT_FUNCTION_COUNT] = {
    { "null", act_Null, 0 },
    { "wpn_std_null", wpn_std_null, 0 },
    { "wpn_std_idle", Unbound, 0 },
    { "wpn_std_emptyidle", Unbound, 0 },
    { "wpn_std_fire", Unbound, 0 },
    { "wpn_std_recoil", Unbound, 0 },
    { "wpn_std_reload", Unbound, 0 },
    { "wpn_std_empty", Unbound, 0 },
    { "wpn_std_switchto", Unbound, 0 },
    { "wpn_std_switchfrom", Unbound, 0 },
    { "wpn_std_switchrank", Unbound, 0 },
    { "hlbn_fire", Unbound, 0 },
    { "hlbn_fireflare", Unbound, 0 },
    { "powerup_pickup", Unbound, 0 },
    { "powerup_respawn", Unbound, 0 },
};

// Also frees the record, because an empty name marks it free; a caller that keeps the record must
// write the name afterwards.
void act_Reset(ActionDef* action)
{
    if (!action) return;
    *action = ActionDef {};
    action->function = act_Null;
    action->animIndex = -1;
    action->ctrlreginc = ACT_DEFAULT_CTRLREGINC;
}

static void EnsureTable()
{
    if (TableReady) return;
    for (ActionDef& a : Table)
        act_Reset(&a);
    TableReady = 1;
}

void act_Init()
{
    // Dropping the flag makes EnsureTable reset every record again. The ramps hold pointers into
    // the table, so they are cleared with it. Function bindings survive, but hooks must be
    // installed again.
    TableReady = 0;
    EnsureTable();
    Open = nullptr;
    memset(Ramps, 0, sizeof Ramps);
    RampsReady = 1;
    Hooks = ActHooks {};
}

void act_SetHooks(const ActHooks* hooks)
{
    Hooks = hooks ? *hooks : ActHooks {};
}

ActionDef* act_Table()
{
    EnsureTable();
    return Table;
}

ActionDef* act_Current()
{
    return Open;
}

ActionDef* act_FindByName(const char* name)
{
    EnsureTable();
    if (!name || !name[0]) return nullptr;
    for (ActionDef& a : Table)
        if (a.name[0] && str_ICmp(a.name, name) == 0) return &a;
    return nullptr;
}

ActionDef* act_FindFree()
{
    EnsureTable();
    for (ActionDef& a : Table)
        if (!a.name[0]) return &a;
    return nullptr;
}

const ActionFunctionEntry* act_FunctionTable()
{
    return Functions;
}

// Records copy the function pointer when their "function" line is parsed, so a binding made later
// does not reach records already read. A null function turns the row back into one that does
// nothing.
int act_BindFunction(const char* name, ActionFn function)
{
    for (ActionFunctionEntry& e : Functions)
        if (name && str_ICmp(e.name, name) == 0) {
            e.function = function ? function : Unbound;
            return 1;
        }
    return 0;
}

static const ActionFunctionEntry* FindFunction(const char* name)
{
    for (const ActionFunctionEntry& e : Functions)
        if (str_ICmp(e.name, name) == 0) return &e;
    return nullptr;
}

static void LogNotFound(const char* keyword, const char* value, const char* action)
{
    sys_ErrLogF("Couldn't find %s (%s) for action (%s)", keyword, value, action);
}

static void LogParseError(const char* name, const char* message)
{
    sys_ErrLogF("Error parsing action %s: %s", name, message);
}

static int32_t AutoOrNumber(const char* text)
{
    return str_ICmp(text, "auto") == 0 ? -1 : defnum_Int(text);
}

// Packs the one to four values after the function name, first value highest: one fills all 32
// bits, two take 16 each, three take 16, 8 and 8, four take 8 each. The values 1 2 3 give
// 0x00010203. The masks keep a negative or large later value out of its neighbours' bits. Any
// other number of values returns the fallback.
static int32_t PackParams(TokenLine* line, int32_t fallback)
{
    int32_t n = line->count - 2;
    if (n < 1 || n > 4) return fallback;
    uint32_t p[4] = {};
    for (int32_t i = 0; i < n; i++)
        p[i] = (uint32_t)defnum_Int(line->tokens[2 + i]);
    switch (n) {
    case 1:
        return (int32_t)p[0];
    case 2:
        return (int32_t)((p[0] << 16) | (p[1] & 0xFFFF));
    case 3:
        return (int32_t)((p[0] << 16) | ((p[1] & 0xFF) << 8) | (p[2] & 0xFF));
    default:
        return (int32_t)((p[0] << 24) | ((p[1] & 0xFF) << 16) | ((p[2] & 0xFF) << 8) | (p[3] & 0xFF));
    }
}

int act_ParseLine(TokenLine* line, int32_t, const char* prefix)
{
    if (!line || line->count < 1) return 0;
    EnsureTable();
    const char* key = line->tokens[0];
    const char* value = line->tokens[1];
    if (str_ICmp(key, "action") == 0) {
        // A block must be closed before the next one opens. The new name is refused and the
        // earlier record stays open, so the lines that follow still go to it.
        if (Open) {
            LogParseError(value, "forgot an end");
            return 1;
        }
        // A record without a name would count as free and be handed out
        // again, so an unnamed block opens nothing.
        if (!value[0]) return 1;
        char full[ACT_NAME];
        if (prefix && prefix[0])
            str_Format(full, sizeof full, "%s_%s", prefix, value);
        else
            str_Copy(full, sizeof full, value);
        // A known name reuses its record, so a second block replaces the first completely while
        // pointers to the record stay valid. With prefix "gun", the block "fire" becomes
        // "gun_fire".
        ActionDef* a = act_FindByName(full);
        if (!a) a = act_FindFree();
        if (!a) {
            LogParseError(full, "ran out of action table space");
            return 1;
        }
        act_Reset(a);
        str_Copy(a->name, sizeof a->name, full);
        Open = a;
        return 0;
    }
    if (!Open) return 0;
    ActionDef* a = Open;
    if (str_ICmp(key, "end") == 0) {
        Open = nullptr;
    } else if (str_ICmp(key, "particle") == 0) {
        uint16_t h = part_GetStockHandle(value);
        // A failed lookup leaves the field as it was and the block open, so the remaining lines
        // still count.
        if (!h) {
            LogNotFound(key, value, a->name);
            return 1;
        }
        a->particle = h;
    } else if (str_ICmp(key, "particleuserpoint") == 0) {
        str_Copy(a->particleuserpoint, sizeof a->particleuserpoint, value);
    } else if (str_ICmp(key, "soundset") == 0 || str_ICmp(key, "soundsetend") == 0) {
        const WsndTrigger* t = wsnd_FindTrigger(value);
        if (!t) {
            LogNotFound(key, value, a->name);
            return 1;
        }
        if (str_ICmp(key, "soundset") == 0)
            a->soundset = t;
        else
            a->soundsetend = t;
    } else if (str_ICmp(key, "delaystart") == 0) {
        a->delaystart = AutoOrNumber(value);
    } else if (str_ICmp(key, "delay") == 0 || str_ICmp(key, "delayend") == 0) {
        // Both keywords write the same field, so the later line in a block wins.
        a->delay = AutoOrNumber(value);
    } else if (str_ICmp(key, "ctrlreginc") == 0) {
        a->ctrlreginc = defnum_Int(value);
    } else if (str_ICmp(key, "ctrlreg") == 0) {
        int32_t r = model_FindCtrlReg(value);
        if (!r) {
            LogNotFound(key, value, a->name);
            return 1;
        }
        a->ctrlreg = r;
    } else if (str_ICmp(key, "anim") == 0) {
        str_Copy(a->anim, sizeof a->anim, value);
    } else if (str_ICmp(key, "function") == 0) {
        const ActionFunctionEntry* e = FindFunction(value);
        if (!e) {
            // Falls back to the default, so a function set by an earlier line of the same block
            // does not remain.
            a->function = act_Null;
            LogNotFound(key, value, a->name);
            return 0;
        }
        a->function = e->function;
        if (line->count - 2 < e->required) {
            LogNotFound("bad function params", value, a->name);
            return 1;
        }
        a->params = PackParams(line, a->params);
    }
    return 0;
}

static void ObjectPosition(const Dcb* object, FixedVec* out)
{
    *out = FixedVec { 0, 0, 0 };
    if (object && Hooks.objectPosition) Hooks.objectPosition(object, out);
}

static void PlaySet(const WsndTrigger* set, Dcb* object, const FixedVec* position)
{
    if (!set) return;
    // A missing position means the origin. For the local player's own object the given position is
    // replaced by the one the hook reports now.
    FixedVec at = position ? *position : FixedVec { 0, 0, 0 };
    if (object && Hooks.isLocalPlayerObject && Hooks.isLocalPlayerObject(object)) ObjectPosition(object, &at);
    wsnd_PlayAtObject(set, &at, object);
}

void act_PlayStartSound(ActionDef* action, void*, Dcb* object, const FixedVec* position)
{
    if (action) PlaySet(action->soundset, object, position);
}

void act_PlayEndSound(ActionDef* action, void*, Dcb* object, const FixedVec* position)
{
    if (action) PlaySet(action->soundsetend, object, position);
}

void act_StartParticle(ActionDef* action, void* slot, Dcb* object, ActionEndFn callback)
{
    if (!action || !action->particle) return;
    EffectSpawnRequest r = {};
    // The hook may fill the request in first; handle, owner, callback and argument are set after
    // it, so they hold whatever it wrote there.
    if (!Hooks.effectOrigin || !Hooks.effectOrigin(&r, object, action, slot))
        ObjectPosition(object, &r.position);
    r.handle = action->particle;
    r.owner = object;
    r.callback = callback;
    r.argument = slot;
    EffectInstance* effect = part_SpawnEffect(&r, nullptr);
    int32_t instance = effect ? effect->serial : 0;
    // The slot is told only when a callback was given too, which act_Null never does. An effect
    // that failed to start is reported as instance 0.
    if (callback && slot && Hooks.slotEffectStarted)
        Hooks.slotEffectStarted(slot, object, instance, &r.position);
}

int wpn_std_null(ActionDef*, void*, Dcb*)
{
    return 0;
}

int act_Null(ActionDef* action, void* slot, Dcb* object)
{
    if (!action) return 0;
    // The ramp needs no object, so it starts before the object check; everything after that needs
    // a place in the world.
    act_StartCtrlRegRamp(action, slot, object);
    if (!object) return 0;
    FixedVec at;
    ObjectPosition(object, &at);
    act_PlayStartSound(action, slot, object, &at);
    // Without a slot, or for a replayed shot, the end sound follows the start sound at once.
    if (!slot || (Hooks.slotIsReplay && Hooks.slotIsReplay(slot)))
        act_PlayEndSound(action, slot, object, &at);
    if (action->particle) act_StartParticle(action, slot, object, nullptr);
    if (slot && Hooks.slotFired) Hooks.slotFired(action, slot, object);
    return 0;
}

void act_StartCtrlRegRamp(ActionDef* action, void* subject, Dcb*)
{
    if (!action || !action->ctrlreg) return;
    // Takes the first free entry; when all are in use the ramp is dropped silently. The same
    // action may hold several entries at once, and the last one in the table then sets the
    // register.
    for (ActionPending& p : Ramps)
        if (!p.action) {
            // A subject's register starts above the top and falls; one
            // without rises first.
            p = ActionPending { action, 1, subject ? 0x10000 : 0, action->ctrlreginc };
            return;
        }
}

static int32_t Negate(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : -v;
}

// Null is outside the table too, so this one test also skips free entries.
static bool InTable(const ActionDef* a)
{
    return a >= Table && a < Table + ACT_TABLE_SIZE;
}

void act_UpdateRamps()
{
    if (!RampsReady) {
        memset(Ramps, 0, sizeof Ramps);
        RampsReady = 1;
    }
    for (ActionPending& p : Ramps) {
        if (!InTable(p.action)) continue;
        // 64 bits: a step from data must not overflow the sum.
        int64_t v = (int64_t)p.value + p.step;
        // Moves each value between 0 and 0xFFFF, turning at either end; only a fall below 0 uses
        // up a cycle. With a subject and step 8192, the first update clamps 73728 to 65535 and
        // turns the step, seven more bring it to 8191, and the ninth frees the entry without
        // writing the register. Without a subject it climbs for eight updates first.
        if (v < 0) {
            if (--p.cycles <= 0) {
                p = ActionPending {};
                continue;
            }
            v = 0;
            p.step = Negate(p.step);
        } else if (v > 0xFFFF) {
            v = 0xFFFF;
            p.step = Negate(p.step);
        }
        p.value = (int32_t)v;
        // The index is read from the record on each update and checked against both ends, since 0
        // means no register and a larger one would write past the array.
        if (p.action->ctrlreg > 0 && p.action->ctrlreg < CTRLREG_COUNT)
            CtrlRegValues[p.action->ctrlreg] = p.value;
    }
}

const ActionPending* act_Ramps()
{
    return Ramps;
}
