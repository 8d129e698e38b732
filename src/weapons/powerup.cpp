/*
 * Reads power-up definitions into a table and runs the objects made from them. A counting pass
 * sizes the table and a second pass fills it; each object then holds the index of its definition
 * plus one in its class block. A touch runs the definition's pickup function, which gives the
 * goods and then either hides the object behind a countdown or removes it. The move function
 * counts down on the server only and calls the respawn function at zero. Clients follow through a
 * one-byte state message, and saved games keep just the countdown and the appearances left.
 * Definitions must be loaded before objects are set up, since an object without one is removed.
 */
#include "weapons/powerup.h"

#include <climits>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/deaths.h"
#include "soldiers/player.h"
#include "terrain/particles/particle.h"
#include "weapons/action.h"
#include "weapons/defnum.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/netstate.h"
#include "world/saveobj.h"
#include "world/tick.h"

PowerUpDef* PowerUpDefs;
int32_t PowerUpDefsAllocated;
int32_t PowerUpDefCount;

// powerup_State lays PowerUpState over the object's class block. A struct grown past that block
// would overwrite whatever follows it in the Dcb, so the build stops here instead.
static_assert(sizeof(PowerUpState) <= sizeof(((Dcb*)nullptr)->class_block), "power-up words fit the class block");

namespace {

const char kSource[] = "powerup";
const char kRefusalSound[] = "POWERUP_DENY";

struct Parse
{
    const char* fileName;
    int32_t counting; // the first pass only counts definitions
    int32_t counted;
    int32_t open; // a definition is open
    int32_t inAction;
    PowerUpDef buffer;
};
Parse s_parse;
// The tick of the last refusal sound (they come at most every 186 ticks).
uint32_t s_lastRefusal;
// Tells whether s_lastRefusal holds a real tick. Without it the starting 0 would mute a refusal in
// the first 186 ticks.
int32_t s_refusalPlayed;

void Report(int32_t lineNumber, const char* at, const char* param, const char* message)
{
    defnum_Report(s_parse.fileName ? s_parse.fileName : "powerup.def", lineNumber, s_parse.buffer.name, at, param,
                  message);
}

// The shared default action of that name, made when absent (a free record,
// reset, named so, running the function of the same name).
ActionDef* DefaultAction(const char* name)
{
    // An action already known by that name is shared, so all definitions without an action of
    // their own point to one record. With the action table full the result is null, the definition
    // keeps a null action, and its callers skip it.
    ActionDef* a = act_FindByName(name);
    if (a) return a;
    a = act_FindFree();
    if (!a) return nullptr;
    act_Reset(a);
    str_Copy(a->name, sizeof a->name, name);
    for (int32_t i = 0; i < ACT_FUNCTION_COUNT; i++)
        if (str_ICmp(act_FunctionTable()[i].name, name) == 0) a->function = act_FunctionTable()[i].function;
    return a;
}

void Store()
{
    // A definition beyond the allocated table is dropped before any default action is made for it.
    if (PowerUpDefCount >= PowerUpDefsAllocated || !PowerUpDefs) return;
    if (!s_parse.buffer.pickup) s_parse.buffer.pickup = DefaultAction("powerup_pickup");
    if (!s_parse.buffer.respawn) s_parse.buffer.respawn = DefaultAction("powerup_respawn");
    PowerUpDefs[PowerUpDefCount++] = s_parse.buffer;
}

int CountLine(TokenLine* line, int32_t)
{
    // Counts opening lines only, whether or not the definition turns out well, so the count may be
    // higher than what Store later keeps.
    if (line && line->count > 0 && str_ICmp(line->tokens[0], "powerup") == 0) s_parse.counted++;
    return 0;
}

Dcb* AsObject(void* object)
{
    return (Dcb*)object;
}

void ObjectPlace(const Dcb* o, FixedVec* out)
{
    *out = FixedVec { o->place.x, o->place.y, o->place.z };
}

void StartIdleEffect(Dcb* o, PowerUpState* s)
{
    // The effect pointer in o->effect is overwritten, so an effect already running has to be ended
    // by KillIdleEffect first.
    if (!s->idleEffect) return;
    FixedVec at;
    ObjectPlace(o, &at);
    EffectSpawnRequest r = {};
    r.handle = (uint16_t)s->idleEffect;
    r.owner = o;
    r.position = at;
    o->effect = part_SpawnEffect(&r, nullptr);
}

void KillIdleEffect(Dcb* o)
{
    if (!o->effect) return;
    part_KillEffect(o->effect);
    o->effect = nullptr;
}

// The action's start sound at the person and its particle at the person's
// position.
void ActionShow(ActionDef* action, Dcb* at)
{
    if (!action || !at) return;
    FixedVec p;
    ObjectPlace(at, &p);
    act_PlayStartSound(action, nullptr, at, &p);
    if (action->particle) {
        EffectSpawnRequest r = {};
        r.handle = action->particle;
        r.owner = at;
        r.position = p;
        part_SpawnEffect(&r, nullptr);
    }
}

void Refuse(Dcb* person)
{
    // Only the person played on this machine hears the refusal; the pickup function may run here
    // for other persons too.
    if (person != LocalPlayer.body) return;
    const uint32_t now = WorldTick.tickCount;
    // The unsigned difference stays right when the tick count wraps. With a last sound at tick
    // 1000, the next can come at 1186.
    if (s_refusalPlayed && now - s_lastRefusal < POWERUP_REFUSAL_TICKS) return;
    s_refusalPlayed = 1;
    s_lastRefusal = now;
    FixedVec p;
    ObjectPlace(person, &p);
    if (const WsndTrigger* t = wsnd_FindTrigger(kRefusalSound)) wsnd_PlayAtObject(t, &p, person);
}

int16_t ClampHealth(int64_t v)
{
    // Hit points are 16 bits wide while a definition's hp is 32, so the sum is formed in 64 bits
    // and cut to what the field can hold.
    return (int16_t)(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

int32_t Appearances(int32_t maxRespawns)
{
    // The object in place at the start already uses up one appearance, so 3 becomes 2 left to
    // come. 0 in the definition means unlimited and turns into -1, because 0 here means that it
    // will not come back.
    return maxRespawns == 0 ? -1 : maxRespawns - 1;
}

} // namespace

// ---- definitions ----

void powerup_BeginParse()
{
    // The file name is carried over the clearing because Report needs it and the loader sets it
    // before calling here.
    const char* name = s_parse.fileName;
    memset(&s_parse, 0, sizeof s_parse);
    s_parse.fileName = name;
    PowerUpDefCount = 0;
}

int powerup_ParseLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count < 1) return 0;
    const char* key = line->tokens[0];
    const char* value = line->tokens[1];
    PowerUpDef& d = s_parse.buffer;
    if (str_ICmp(key, "powerup") == 0) {
        // A second "powerup" before "end" is reported and skipped. The first definition stays
        // open, and the lines that follow go into it.
        if (s_parse.open) {
            Report(lineNumber, "powerup", nullptr, "definition missing end");
            return 0;
        }
        memset(&d, 0, sizeof d);
        str_CopyN(d.name, POWERUP_NAME_KEPT + 1, value, POWERUP_NAME_KEPT);
        s_parse.open = 1;
        return 0;
    }
    // "end" closes the innermost block: the action first, and only the next "end" stores the
    // definition. Each closed definition leaves the buffer cleared for the one after it.
    if (str_ICmp(key, "end") == 0) {
        if (s_parse.inAction) {
            if (ActionDef* a = act_Current()) Report(lineNumber, a->name, nullptr, "loaded action");
            act_ParseLine(line, lineNumber, d.name);
            s_parse.inAction = 0;
        } else if (s_parse.open) {
            Report(lineNumber, nullptr, nullptr, "loaded");
            Store();
            memset(&d, 0, sizeof d);
            s_parse.open = 0;
        } else {
            Report(lineNumber, "end", nullptr, "definition missing start");
        }
        return 0;
    }
    // Lines outside a definition are passed over without a report. Inside an action block every
    // line but "end" belongs to the action parser, even one whose key is also a power-up key.
    if (!s_parse.open) return 0;
    if (s_parse.inAction) {
        act_ParseLine(line, lineNumber, d.name);
        return 0;
    }
    if (str_ICmp(key, "action") == 0) {
        const int pickup = str_ICmp(value, "pickup") == 0;
        if (!pickup && str_ICmp(value, "respawn") != 0) {
            Report(lineNumber, "action", value, "Invalid for powerup");
            return 0;
        }
        // The block opens even when the action table is full, so that its
        // lines and its "end" stay inside it.
        if (act_ParseLine(line, lineNumber, d.name) == 0) (pickup ? d.pickup : d.respawn) = act_Current();
        s_parse.inAction = 1;
    } else if (str_ICmp(key, "respawn_time") == 0) {
        d.respawn_time = defnum_Int(value);
    } else if (str_ICmp(key, "max_respawns") == 0) {
        d.max_respawns = defnum_Int(value);
    } else if (str_ICmp(key, "hp") == 0) {
        d.hp = defnum_Int(value);
    } else if (str_ICmp(key, "mana") == 0) {
        d.mana = defnum_Int(value);
    } else if (str_ICmp(key, "weapon") == 0) {
        if (str_ICmp(value, "all") == 0) {
            d.weapon = -1;
        } else {
            // Index 0 counts as not found, since 0 in the weapon field means that no weapon is
            // given.
            const int32_t id = wpn_FindIndex(value);
            if (id > 0)
                d.weapon = id;
            else
                Report(lineNumber, "weapon", value, "Weapon not found");
        }
    } else if (str_ICmp(key, "allammo") == 0) {
        d.allammo = 1;
    } else if (str_ICmp(key, "ammo") == 0) {
        const int32_t c = ammo_FindClass(value);
        // Class 0 is refused together with classes past the array, so the write below stays inside
        // ammo[1..29]. The amount is the line's third token.
        if (c <= 0 || c >= POWERUP_AMMO_CLASSES)
            Report(lineNumber, "ammo", nullptr, "ammo class error");
        else
            d.ammo[c] = defnum_Int(line->tokens[2]);
    } else {
        Report(lineNumber, key, nullptr, "unrecognized token");
    }
    return 0;
}

int powerup_LoadDefs(const char* fileName, uint32_t key)
{
    // The functions are bound before the lines that name them are read.
    act_BindFunction("powerup_pickup", powerup_pickup);
    act_BindFunction("powerup_respawn", powerup_respawn);
    s_parse.fileName = fileName;
    powerup_BeginParse();
    s_refusalPlayed = 0;
    // The table is allocated on the first load and reused at that size until powerup_FreeDefs, so
    // the counting pass is skipped while it exists. An error in that pass returns before anything
    // is allocated.
    if (!PowerUpDefs) {
        const int r = cfg_ReadDefFile(fileName, CountLine, key);
        if (r != 0) return r;
        int32_t n = s_parse.counted;
        if (n > POWERUP_MAX_DEFS) {
            sys_ErrLogF("%s: Attempted to allocate too many PowerUp Defs", kSource);
            n = POWERUP_MAX_DEFS;
        }
        if (n > 0) {
            PowerUpDefs = (PowerUpDef*)mem_AllocTagged(n * (int32_t)sizeof(PowerUpDef), 16, 0, "PowerUp Defs");
            if (!PowerUpDefs) {
                sys_ErrLogF("%s: Could not allocate memory for PowerUp Defs", kSource);
                n = 0;
            }
        }
        PowerUpDefsAllocated = PowerUpDefs ? n : 0;
    }
    // Old definitions are wiped before the second pass. Objects that still hold an index find no
    // definition until the count has grown past it again.
    if (PowerUpDefs) memset(PowerUpDefs, 0, (size_t)PowerUpDefsAllocated * sizeof(PowerUpDef));
    powerup_BeginParse();
    const int r = cfg_ReadDefFile(fileName, powerup_ParseLine, key);
    // A definition still open at the end of the input is forgotten, as only its "end" stores it.
    s_parse.open = 0;
    s_parse.inAction = 0;
    return r == 1 ? r : 0;
}

void powerup_FreeDefs()
{
    if (PowerUpDefs) mem_Free(PowerUpDefs);
    PowerUpDefs = nullptr;
    PowerUpDefsAllocated = 0;
    PowerUpDefCount = 0;
}

PowerUpDef* powerup_FindDef(const char* name)
{
    if (!name) return nullptr;
    // With two definitions of one name the earlier one wins.
    for (int32_t i = 0; i < PowerUpDefCount; i++)
        if (str_ICmp(PowerUpDefs[i].name, name) == 0) return &PowerUpDefs[i];
    return nullptr;
}

// ---- objects ----

PowerUpState* powerup_State(Dcb* o)
{
    return o ? (PowerUpState*)(void*)o->class_block.class_word : nullptr;
}

const PowerUpDef* powerup_DefOf(Dcb* o)
{
    PowerUpState* s = powerup_State(o);
    // The index is stored plus one, so a cleared class block means no definition: 3 stands for
    // PowerUpDefs[2]. The check against the count also turns every object's definition to null
    // once the table has been freed.
    if (!s || s->def <= 0 || s->def > PowerUpDefCount) return nullptr;
    return &PowerUpDefs[s->def - 1];
}

void powerup_Setup(Dcb* o)
{
    if (!o || !o->def) return;
    // The item keeps the power-up's name in its class words.
    char name[sizeof o->def->class_params + 1];
    // The buffer is one byte longer than the item's field, which leaves room for the terminator
    // when the name fills the field.
    str_CopyN(name, sizeof name, (const char*)o->def->class_params, sizeof o->def->class_params);
    const PowerUpDef* d = powerup_FindDef(name);
    if (!d) {
        sys_ErrLogF("%s: no definition \"%s\" for object %d", kSource, name, (int)dcb_NetIndex(o));
        dcb_Remove(o);
        return;
    }
    PowerUpState* s = powerup_State(o);
    // Clears all of the object's power-up words, so a caller that wants to keep the countdown or
    // the appearances must put them back afterwards, as powerup_Restore does.
    memset(s, 0, sizeof *s);
    s->def = (int32_t)(d - PowerUpDefs) + 1;
    s->countdown = -1;
    s->appearances = Appearances(d->max_respawns);
    o->move_fn = powerup_Think;
    // Clients learn from the server when it goes and comes back.
    if (!o->def->netstate_handler) o->def->netstate_handler = powerup_NetState;
    if (o->def->particlefx[0]) {
        s->idleEffect = part_GetStockHandle(o->def->particlefx);
        StartIdleEffect(o, s);
    }
}

void powerup_SetupAll()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* o = &MItems[i];
        // type_index 0 marks a free entry of the moving-object pool.
        if (o->type_index && o->def && (o->def->attrib & ITEMA_POWERUP)) powerup_Setup(o);
    }
}

void powerup_ItemInit(Dcb* o)
{
    if (!o || !o->def) return;
    o->move_fn = o->def->move_fn ? o->def->move_fn : powerup_Think;
    PowerUpState* s = powerup_State(o);
    s->countdown = -1;
    const PowerUpDef* d = powerup_DefOf(o);
    // An object not yet bound to a definition gets unlimited appearances; powerup_Setup replaces
    // that with the definition's own number.
    s->appearances = d ? Appearances(d->max_respawns) : -1;
}

void powerup_ItemDefaults(ItemDef* def)
{
    if (!def) return;
    def->attrib |= ITEMA_MOVECB | ITEMA_POWERUP;
    def->armor[0] = def->armor[1] = -1;
    def->hp = 0;
    def->mana = 0;
    def->kind = 6;
    def->move_fn = powerup_Think;
    def->init_handler = powerup_ItemInit;
}

void powerup_Touch(Dcb* person, Dcb* object)
{
    const PowerUpDef* d = powerup_DefOf(object);
    // A missing definition, action or function makes the touch do nothing. The function receives
    // the object as its subject and the toucher as the person.
    if (d && d->pickup && d->pickup->function) d->pickup->function(d->pickup, object, person);
}

int powerup_pickup(ActionDef* action, void* subject, Dcb* person)
{
    Dcb* o = AsObject(subject);
    const PowerUpDef* d = powerup_DefOf(o);
    PowerUpState* s = powerup_State(o);
    // A running countdown means that the object is hidden, so it can't be taken. On a client
    // powerup_NetState holds the countdown at 1 for the same purpose.
    if (!person || !d || s->countdown > 0) return 0;
    if (d->weapon != -1 && d->weapon != 0) {
        s->weapon = d->weapon;
        if (ObjWeaponWords* w = objw_Of(o)) w->currentWeaponId = d->weapon;
        if (person == LocalPlayer.body && LocalPlayer.slots) wpnslots_AddWeapon(LocalPlayer.slots, person, o);
        // The server adds it to the player's slot and tells his client.
        if (LocalServer) server_WeaponPickedUp(person, o);
    }
    if (d->allammo == 1) player_RefillAmmo(person);
    if (d->hp == -1) {
        // Whether healing to the maximum did anything is told by comparing the hit points before
        // and after. An unchanged person is refused, and the object stays where it is.
        const int16_t before = person->hit_points;
        dcb_RaiseHealthToMax(person);
        if (person->hit_points == before) {
            Refuse(person);
            return 0;
        }
    } else if (d->hp > 0) {
        const int16_t before = person->hit_points;
        if (before >= dcb_MaxHealth(person)) {
            Refuse(person);
            return 0;
        }
        // Not capped at the maximum: a pack taken at 90 of 100 leaves 115.
        person->hit_points = ClampHealth((int64_t)before + d->hp);
    }
    // A person whose mana is negative is skipped. For a fill the old mana is zeroed first, and
    // then the largest 16-bit amount, 0x7FFF, is added as class 1.
    if (person->mana >= 0) {
        if (d->mana == -1) {
            person->mana = 0;
            ammo_Add(0x7FFF, 1, person);
        } else if (d->mana != 0) {
            ammo_Add(d->mana, 1, person);
        }
    }
    // Starts at class 3, as class 1 was served by the mana field above. A 0 entry gives nothing.
    for (int32_t c = 3; c < POWERUP_AMMO_CLASSES; c++) {
        if (d->ammo[c] == -1)
            ammo_Add(0x7FFF, c, person);
        else if (d->ammo[c] != 0)
            ammo_Add(d->ammo[c], c, person);
    }
    ActionShow(action, person);
    // It comes back only if it has both a respawn time and appearances left. With max_respawns 3
    // the count starts at 2 and drops at each return, so the third pickup finds 0 and removes the
    // object.
    if (d->respawn_time != 0 && s->appearances != 0) {
        // Seconds become frames in 64 bits so that a huge time stops at INT32_MAX: 30 seconds make
        // 1860 frames. A negative time is raised to 1 frame, since the countdown must be above 0
        // for powerup_Think to bring the object back.
        const int64_t frames = (int64_t)d->respawn_time * POWERUP_FRAMES_PER_SECOND;
        s->countdown = frames > INT32_MAX ? INT32_MAX : frames < 1 ? 1 : (int32_t)frames;
        // Without a model the object isn't shown, and powerup_NetState packs that as "taken". It
        // therefore has to be cleared before the state is sent below.
        o->model = nullptr;
        KillIdleEffect(o);
        s->light = 0;
        dcb_MarkDirty(o);
        if (NetGame && LocalServer) server_SendObjectState(o, POWERUP_NET_VALUE);
    } else {
        // In a network game the server's removal goes through server_RemoveObject; otherwise the
        // object is removed locally.
        KillIdleEffect(o);
        if (NetGame && LocalServer)
            server_RemoveObject(o);
        else
            dcb_Remove(o);
    }
    return 0;
}

void powerup_Think(Dcb* o)
{
    // Clients stop here, so their countdown of 1 never runs out by itself; the server's message
    // ends it.
    if (!LocalServer) return;
    PowerUpState* s = powerup_State(o);
    const PowerUpDef* d = powerup_DefOf(o);
    if (!d || s->appearances == 0) return;
    if (s->countdown > 0) s->countdown--;
    // Only a countdown that has just reached 0 goes on. The idle value -1 is neither decremented
    // nor equal to 0, so a power-up lying in view leaves here each frame.
    if (s->countdown != 0) return;
    s->countdown = -1;
    // The respawn function puts the model back, so it has to run before the state message, which
    // reports whether there is a model.
    if (d->respawn && d->respawn->function) d->respawn->function(d->respawn, o, o);
    StartIdleEffect(o, s);
    if (s->appearances > 0) s->appearances--;
    if (NetGame) server_SendObjectState(o, POWERUP_NET_VALUE);
}

int32_t powerup_ReadNetState(const uint8_t* data, int32_t length, int32_t* shown)
{
    // Both the length and the value are checked, so a byte other than 0 or 1 is refused rather
    // than read as "shown".
    if (!data || length != POWERUP_NET_BYTES || data[0] > 1) return -1;
    if (shown) *shown = data[0];
    return 0;
}

int32_t powerup_NetState(NetStateCursor* c)
{
    // Nothing is read or written until the cursor, the value and the room for one byte have been
    // checked. A refused call leaves the cursor where it was.
    if (!c || !c->object || !c->cursor || c->cursor > c->end || c->value != POWERUP_NET_VALUE) return -1;
    if (c->end - c->cursor < POWERUP_NET_BYTES) return -1;
    Dcb* o = c->object;
    PowerUpState* s = powerup_State(o);
    if (c->mode == NETSTATE_SERVER_PACK) {
        *c->cursor++ = o->model ? 1 : 0;
        return 0;
    }
    if (c->mode != NETSTATE_CLIENT_UNPACK) return -1;
    int32_t shown = 0;
    if (powerup_ReadNetState(c->cursor, POWERUP_NET_BYTES, &shown) != 0 || !s || !powerup_DefOf(o) || !o->def)
        return -1;
    c->cursor += POWERUP_NET_BYTES;
    if (shown) {
        // Back: the countdown the server ran is over here too.
        s->countdown = -1;
        // A repeated "shown" message finds the model in place and does not start a second idle
        // effect over the first.
        if (!o->model) {
            o->model = o->def->model_normal;
            StartIdleEffect(o, s);
        }
    } else {
        // Taken: hidden, and no touch here takes it again until the server
        // shows it (this machine runs no countdown of its own).
        s->countdown = 1;
        o->model = nullptr;
        KillIdleEffect(o);
        s->light = 0;
    }
    dcb_MarkDirty(o);
    return 0;
}

int powerup_respawn(ActionDef* action, void* subject, Dcb*)
{
    Dcb* o = AsObject(subject);
    if (!o || !o->def) return 0;
    o->model = o->def->model_normal;
    ActionShow(action, o);
    dcb_MarkDirty(o);
    return 0;
}

void powerup_SaveWords(Dcb* o, int32_t out[POWERUP_SAVED_WORDS])
{
    const PowerUpState* s = powerup_State(o);
    // Without an object both words are -1: no countdown and unlimited appearances.
    out[0] = s ? s->countdown : -1;
    out[1] = s ? s->appearances : -1;
}

void powerup_Restore(Dcb* o, const int32_t words[POWERUP_SAVED_WORDS], int32_t flag)
{
    if (!o || flag != 0) return;
    // powerup_Setup may start a new idle effect and overwrite the pointer, so the old one is ended
    // while it can still be reached.
    KillIdleEffect(o);
    powerup_Setup(o);
    if (!o->type_index) return; // removed: no definition
    PowerUpState* s = powerup_State(o);
    // A saved count outside what a definition can make is taken as none.
    s->countdown = words[0] > 0 || words[0] == -1 ? words[0] : -1;
    // Words below -1 become -1, while 0 is kept, as it means that this is the last appearance. The
    // countdown above is stricter and also turns 0 into -1.
    s->appearances = words[1] >= -1 ? words[1] : -1;
    if (s->countdown > 0) {
        // powerup_Setup has just started the idle effect again, so an object restored as taken
        // must lose both its model and that effect.
        o->model = nullptr;
        KillIdleEffect(o);
    } else {
        o->model = o->def->model_normal;
    }
}

int powerup_SaveClass(Dcb* o, uint8_t* record, int32_t direction)
{
    if (!o || !record) return 0;
    int32_t words[POWERUP_SAVED_WORDS];
    // Direction 1 writes the two words into the record as little-endian values at 600 and 604; any
    // other direction reads them back and sets the object up again.
    if (direction == 1) {
        powerup_SaveWords(o, words);
        for (int32_t i = 0; i < POWERUP_SAVED_WORDS; i++)
            le_PutU32(record + POWERUP_RECORD_AT + 4 * i, (uint32_t)words[i]);
        return 0;
    }
    for (int32_t i = 0; i < POWERUP_SAVED_WORDS; i++)
        words[i] = le_I32(record + POWERUP_RECORD_AT + 4 * i);
    powerup_Restore(o, words, 0);
    return 0;
}

void powerup_InstallSaveHook()
{
    saveobj_SetClassHook("POWERUP", powerup_SaveClass);
}
