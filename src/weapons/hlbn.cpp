// The helicopter over its life: its record pool, mission set-up, init, per
// update step, systems, dead reckoning and loop sounds. See hlbn.h.
#include "weapons/hlbn.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/aiveh.h"
#include "audio/sound.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "frontend/gamestart.h"
#include "render/models/gpmfile.h"
#include "render/viewer.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "terrain/fx.h"
#include "terrain/trnquery.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/move.h"

// Keeps each helicopter's record in a fixed pool and drives it from mission start to wreck.
// Mission set-up empties the pool and hlbn_Init fills a record. From then on hlbn_Tick runs each
// update: detection values first, then the flight step on the machine that flies the helicopter or
// a glide toward the network's state elsewhere, then gear, bay and rotor, and last the loop
// sounds, which follow the rotor speed just computed. Object events bring the slower think, which
// watches for pads. PilotCtl, HeloOpts and HeloWorldIn are shared by all helicopters, so the tick
// sets HeloWorldIn's changing fields before each flight step.
HeloState HeloStates[HLBN_STATES];

namespace {

constexpr int32_t ONE = 0x10000;

int32_t GameSupport(Dcb* heli, int32_t dx, int32_t dy)
{
    // The column starts 3 units over the helicopter's origin, so that a pad
    // it sits on counts and a roof above its rotor does not.
    return org_SupportHeight(heli, dx, dy, 3 * ONE, ONE / 2, 1);
}

int32_t GameWater()
{
    return dev_WaterLevel();
}

int32_t Ramp(int32_t x, int32_t near, int32_t far, int32_t a, int32_t b)
{
    // Starts at an end value, so the result is defined even where the lerp leaves it alone.
    int32_t out = x <= near ? a : b;
    snd_LerpByDistance(&out, x, near, far, a, b);
    return out;
}

// A setting of 256 is unity, and 0x80 rounds to nearest: v 0xFFFF at setting 128 gives 8388608 >>
// 8 = 32768. The 64-bit product and the clamp keep large inputs from wrapping in the 16-bit
// volume.
uint16_t Scaled(int32_t v, int32_t setting)
{
    const int64_t r = ((int64_t)v * setting + 0x80) >> 8;
    return (uint16_t)(r < 0 ? 0 : r > 0xFFFF ? 0xFFFF : r);
}

// Refreshes one loop of the helicopter, silently doing nothing for a layer its item has no trigger
// for. The emitter id is 15 + layer, so the layers of one owner stay apart.
void Emit(Dcb* heli, int32_t layer, int32_t pitch, uint16_t volume, bool withVelocity)
{
    const ItemDef* d = heli->def;
    if (!d || layer < 0 || layer >= ITEM_SOUNDLOOPS || !d->soundloop_triggers[layer]) return;
    SoundEmitterRequest r = {};
    r.owner = heli;
    r.trigger = (SoundTrigger*)d->soundloop_triggers[layer];
    r.position = FixedVec { heli->place.x, heli->place.y, heli->place.z };
    if (withVelocity) r.velocity = heli->velocity;
    r.id = (uint8_t)(15 + layer);
    r.linger = 4;
    r.pitch = pitch;
    r.level = volume;
    snd_SetEmitter(&r);
}

} // namespace

int hlbn_Is(const Dcb* o)
{
    // An object without a type or definition fails here, which is also how hlbn_State recognises a
    // record whose owner is gone.
    return o && o->type_index && o->def && o->def->move_param == MOVE_PARAM_HLBN;
}

HeloState* hlbn_State(Dcb* o)
{
    if (!hlbn_Is(o)) return nullptr;
    // The class word holds the record's index plus 1, so that 0 means none: record 3 is stored as
    // 4. The owner must match too, since the word may be stale after the pool was emptied.
    const int32_t at = o->class_block.class_word[0] - 1;
    if (at >= 0 && at < HLBN_STATES && HeloStates[at].owner == o) return &HeloStates[at];
    for (int32_t i = 0; i < HLBN_STATES; i++) {
        HeloState& s = HeloStates[i];
        // A record whose owner went away (a removed object's slot reused by
        // another kind of object) is free again.
        if (s.owner && hlbn_Is(s.owner) && s.owner->class_block.class_word[0] == i + 1) continue;
        // Records are handed out zeroed apart from the owner; the starting values come from
        // hlbn_Init.
        memset(&s, 0, sizeof s);
        s.owner = o;
        o->class_block.class_word[0] = i + 1;
        return &s;
    }
    return nullptr;
}

Dcb* hlbn_LocalHeli()
{
    Dcb* body = LocalPlayer.body;
    Dcb* h = body ? body->mounted_on : nullptr;
    // Both links must agree: the player is mounted on the helicopter and it names him as its
    // pilot. Riding one that somebody else flies gives null.
    return hlbn_Is(h) && h->link == body ? h : nullptr;
}

int hlbn_FlownHere(const Dcb* heli)
{
    if (!hlbn_Is(heli)) return 0;
    // A piloted helicopter belongs to its pilot's machine even on the server; the server flies
    // only those without a pilot.
    if (heli->link) return heli->link == LocalPlayer.body;
    return LocalServer != 0;
}

void hlbn_UseGameWorld()
{
    HeloWorldIn.support = GameSupport;
    HeloWorldIn.smoothGround = polytrn_HeightAtSmooth;
    HeloWorldIn.waterLevel = GameWater;
    HeloWorldIn.isHost = LocalServer != 0;
    HeloWorldIn.externalCamera = 0;
}

// Has to run before the helicopters' hlbn_Init: it wipes every record, and hlbn_Init reads the
// options.
void hlbn_MissionSetup()
{
    // The flight options of the pilot the game started with.
    HeloOpts.slipControl = RunSettings.slipControl != 0;
    HeloOpts.limitCyclic = RunSettings.limitCyclic != 0;
    HeloOpts.rotorDamage = RunSettings.rotorDamage != 0;
    memset(HeloStates, 0, sizeof HeloStates);
    memset(&PilotCtl, 0, sizeof PilotCtl);
    HeloPilotState = HeloPilot {};
    HeloPilotState.targetMode = 4;
    hlbn_LoadFlightModel();
    hlbn_UseGameWorld();
}

void hlbn_Init(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    // The wipe would also clear the owner, and hlbn_State would then take the record for a free
    // one.
    Dcb* owner = s->owner;
    memset(s, 0, sizeof *s);
    s->owner = owner;
    // The new flags include engine on, gear down, bay fitted and already at a pad. A helicopter
    // starting on a pad thus gets no enter call, while one starting in the air gets a leave call
    // at its first think.
    s->flags = HLBN_NEW_FLAGS & ~HLBN_ALTIMETER_MODE;
    if (HeloOpts.altitudeMode) s->flags |= HLBN_ALTIMETER_MODE;
    // Gear 0xFFFF is locked down and bay 0xFFFF is shut. Both agree with the flags above, so the
    // first systems step plays no sound or voice.
    s->gear[0] = s->gear[1] = s->gear[2] = 0xFFFF;
    s->bay = 0xFFFF;
    s->flares = HLBN_FLARES;
    s->gunRounds = HLBN_GUN_ROUNDS;
    s->groundClearance = o->model ? 0 : HLBN_NO_MODEL_CLEARANCE;
    o->velocity = FixedVec {};
    o->place.pitch = 0;
    o->place.roll = 0;
    math_OrientToFixedMatrix(&o->transform, &o->place);
    o->flags |= DCB_STATIC;
    // The goal starts at the helicopter's own place; left at zero, a copy flown elsewhere would
    // glide toward the world's origin.
    s->goal = FixedVec { o->place.x, o->place.y, o->place.z };
    s->goalPlace = o->place;
    if (o->def && o->def->hp > 0) o->hit_points = o->def->hp;
    s->weaponKind = HLBN_KIND_GUN;
    // Comes after the wipe, which emptied the hardpoints.
    hlbn_MissionLoadout(o);
}

void hlbn_StopMotion(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    o->velocity = FixedVec {};
    s->rates = FixedVec {};
    // Without moving the goal here as well, dead reckoning would go on pulling a stopped copy
    // toward the old one.
    s->goal = FixedVec { o->place.x, o->place.y, o->place.z };
    s->goalPlace = o->place;
}

void hlbn_StartEngine(Dcb* o)
{
    if (HeloState* s = hlbn_State(o)) s->flags |= HLBN_ENGINE_ON;
}

void hlbn_Repair(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    if (o->def && o->def->hp > 0) o->hit_points = o->def->hp;
    s->damage = 0;
}

void hlbn_Destroy(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    // The alive test makes a second call harmless, as both the destroyed event and the systems
    // step can lead here.
    if (!s || (o->flags & DCB_NOT_ALIVE)) return;
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    o->hit_points = 0;
    s->flags &= ~HLBN_ENGINE_ON;
    // Sets every damage bit at once; hlbn_Repair clears them but does not revive the object.
    s->damage = 0xFFFF;
}

// Static storage leaves every hook null until a FARP module sets it, so hlbn_Think tests each one
// before its call.
HeloFarpHooks HeloFarp;

void hlbn_Think(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s || (o->flags & DCB_NOT_ALIVE)) return;
    // A snapshot of the flags: entering needs the landed bit and leaving needs it clear, so one
    // think cannot do both.
    const uint32_t f = s->flags;
    // Under one unit a step on each axis, about 62 units a second.
    const bool slow = std::abs(o->velocity.x) < 0x10000 && std::abs(o->velocity.y) < 0x10000
        && std::abs(o->velocity.z) < 0x10000;
    const bool down = (f & HLBN_LANDED) && (f & HLBN_GEAR_DOWN) && slow;
    // Service is offered at each think while the helicopter stands with its engine off. The pad
    // distance is not tested here.
    if (down && !(f & HLBN_ENGINE_ON) && HeloFarp.service) HeloFarp.service(o);
    if (down && !(f & HLBN_AT_FARP_PAD) && HeloFarp.padDistance && HeloFarp.padDistance(o) < HLBN_ON_PAD) {
        // Latched so that enter is called once per landing; only the loss of the landed bit
        // releases it, not a change in pad distance.
        s->flags |= HLBN_AT_FARP_PAD;
        if (HeloFarp.enter) HeloFarp.enter(o);
    }
    if (!(f & HLBN_LANDED) && (f & HLBN_AT_FARP_PAD)) {
        s->flags &= ~HLBN_AT_FARP_PAD;
        if (HeloFarp.leave) HeloFarp.leave(o);
    }
    hlbn_ThinkWeapons(o);
}

void hlbn_Event(Dcb* o, int32_t event, int32_t)
{
    if (event == DCBEV_DESTROYED) hlbn_Destroy(o);
    // The think runs on the machine of the player who flies it.
    if (event == DCBEV_THINK && o->link && o->link == LocalPlayer.body) hlbn_Think(o);
    // Rearmed after any event and on every machine, so the think starts by itself once the local
    // player takes the controls.
    o->think_timer = 8;
}

void hlbn_SystemsStep(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    // 1
    if (o->flags & DCB_NOT_ALIVE) {
        s->rates.y -= 0x100000;
        s->flags &= ~HLBN_ENGINE_ON;
    } else if (o->hit_points < 1 && HeloWorldIn.isHost && o->def && o->def->hp > 0) {
        hlbn_Destroy(o);
    }
    // 2: gear, one phase after another: the motor's sound as it starts,
    // the crew's call once it is locked down or stowed.
    const bool talk = !MissionOver;
    uint16_t* g = s->gear;
    if (s->flags & HLBN_GEAR_DOWN) {
        if (g[0] == 0) hlbn_Sound(o, "HLBRON_GEAR_DOWN");
        // The break lets one phase move per step, 0 to 2 on the way down and 2 to 0 on the way up.
        // A phase takes 42 steps (41 * 1598 = 65518, and the last step clamps), so the full travel
        // is 126 steps, about 2 seconds.
        for (int i = 0; i < 3; i++)
            if (g[i] < 0xFFFF) {
                g[i] = (uint16_t)(g[i] + 1598 > 0xFFFF ? 0xFFFF : g[i] + 1598);
                if (i == 2 && g[i] == 0xFFFF && talk) hlbn_Voice(o, "OCV_GEARDOWN");
                break;
            }
    } else {
        // Still fully down means the travel is just starting. The loop below lowers this phase in
        // the same step, so the sound plays once.
        if (g[2] == 0xFFFF) hlbn_Sound(o, "HLBRON_GEAR_UP");
        for (int i = 2; i >= 0; i--)
            if (g[i] > 0) {
                g[i] = (uint16_t)(g[i] < 1598 ? 0 : g[i] - 1598);
                if (i == 0 && g[i] == 0 && talk) hlbn_Voice(o, "OCV_GEARUP");
                break;
            }
    }
    // 3: bay
    if (s->flags & HLBN_BAY_OPEN) {
        if (s->bay == 0xFFFF) hlbn_Sound(o, "HLBRON_BAY_OPEN");
        if (s->bay > 0) {
            s->bay = (uint16_t)(s->bay < 2114 ? 0 : s->bay - 2114);
            if (s->bay == 0 && talk) hlbn_Voice(o, "OCV_BAYOPEN");
        }
    } else {
        if (s->bay == 0) hlbn_Sound(o, "HLBRON_BAY_CLOSE");
        if (s->bay < 0xFFFF) {
            s->bay = (uint16_t)(s->bay + 2114 > 0xFFFF ? 0xFFFF : s->bay + 2114);
            if (s->bay == 0xFFFF && talk) hlbn_Voice(o, "OCV_BAYCLOSED");
        }
    }
    // 4: rotor
    const int32_t up = HeloModel.spinUpTime > 0 ? HeloModel.spinUpTime : 1;
    const int32_t down = HeloModel.spinDownTime > 0 ? HeloModel.spinDownTime : 1;
    if ((s->flags & HLBN_ENGINE_ON) && o->hit_points > 0) {
        // 62 steps make about a second. With a spin-up time of 10 each step adds 298261600 / 620 =
        // 481067, and the clamp ends the climb on step 621.
        const uint32_t v = s->rotorSpeed + (uint32_t)(HLBN_ROTOR_FULL / ((int64_t)up * 62));
        s->rotorSpeed = v > (uint32_t)HLBN_ROTOR_FULL ? (uint32_t)HLBN_ROTOR_FULL : v;
    } else if (s->rotorSpeed) {
        const int32_t v = (int32_t)s->rotorSpeed - (int32_t)(HLBN_ROTOR_FULL / ((int64_t)down * 62));
        s->rotorSpeed = v < 0 ? 0 : (uint32_t)v;
        if (o->hit_points <= 0) s->rotorSpeed *= 2u;
    }
    // 5
    s->rotorPhase += s->rotorSpeed > (uint32_t)HLBN_ROTOR_FULL / 2 ? s->rotorSpeed / 2 : s->rotorSpeed;
}

void hlbn_Sounds(Dcb* o, int32_t local)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    uint32_t fr = s->rotorSpeed / HLBN_ROTOR_FRACTION_DIV;
    // Full speed divides to 65537, just over 1.0, hence the clamp.
    const int32_t f = fr > (uint32_t)ONE ? ONE : (int32_t)fr;
    // The factor is about 655 per unit of engine load, less 2048: loads up to 3 are silent, 100
    // gives 63488, and from 104 on the clamp holds it at full volume. A stopped rotor silences it.
    int32_t e = f ? (int32_t)((((int64_t)s->engineLoad * 0x28F5C + 0x80) >> 8) - 0x800) : 0;
    e = e < 0 ? 0 : e > 0xFFFF ? 0xFFFF : e;
    const HeloFlightModel& m = HeloModel;
    const int32_t rotorVolume = GameSettings.rotor_volume;
    // With the engine off only layer 0 is refreshed, its pitch sinking with the rotor; the rotor
    // loops get no further requests.
    if (!(s->flags & HLBN_ENGINE_ON)) {
        Emit(o, 0, f, Scaled(e, rotorVolume), true);
        return;
    }
    // The medium loop's volume is a trapezoid over rotor speed: it fades in, holds, then fades out
    // while the cruise loop takes over. The tests rely on the tuning values being in rising order.
    int32_t med;
    if (f <= m.medFadeInEnd)
        med = Ramp(f, m.medFadeInStart, m.medFadeInEnd, 0, 0xFFFF);
    else if (f <= m.medFadeOutStart)
        med = 0xFFFF;
    else if (f <= m.medFadeOutEnd)
        med = Ramp(f, m.medFadeOutStart, m.medFadeOutEnd, 0xFFFF, 0);
    else
        med = 0;
    const int32_t medPitch = Ramp(f, m.medPitchStart, m.medPitchEnd, m.medPitchStartP, m.medPitchEndP);
    const int32_t crs = Ramp(f, m.crsFadeInStart, m.crsFadeInEnd, 0, 0xFFFF);
    const int32_t crsPitch = Ramp(f, m.crsFadeInStart, m.crsFadeInEnd, m.crsPitchStartP, m.crsPitchEndP);
    // The player's own rotor obeys the rotor volume, other helicopters the general effects level.
    const int32_t setting = local ? rotorVolume : GameSettings.SFXLevel;
    const bool external = FollowCamState.mode != TRACKCAM_OWN_VIEW;
    // Layers 1 and 2 are the medium and cruise loops heard from the seat, 3 and 4 the same pair
    // heard from an outside camera.
    if (local && !external) {
        Emit(o, 2, crsPitch, Scaled(crs, setting), true);
        Emit(o, 1, medPitch, Scaled(med, setting), true);
    } else if (local) {
        Emit(o, 4, crsPitch, Scaled(crs, setting), true);
        Emit(o, 3, medPitch, Scaled(med, setting), true);
    } else {
        // A copy heard from outside: the outside loop at the cruise ramp.
        Emit(o, 3, crsPitch, Scaled(crs, setting), true);
    }
    Emit(o, 0, f, Scaled(e, setting), true);
}

namespace {

// Another machine's helicopter glides toward the state the network gave it.
void DeadReckon(Dcb* o, HeloState* s)
{
    if (o->flags & DCB_NOT_ALIVE) return;
    o->prev_place = o->place;
    // The goal itself flies on at the last known velocity between reports. The place then closes a
    // sixteenth of the gap each step, so at steady speed it trails the goal by about 15 steps of
    // travel.
    s->goal.x = (int32_t)((int64_t)s->goal.x + o->velocity.x);
    s->goal.y = (int32_t)((int64_t)s->goal.y + o->velocity.y);
    s->goal.z = (int32_t)((int64_t)s->goal.z + o->velocity.z);
    Orient& p = o->place;
    p.x = (int32_t)((int64_t)p.x + (((int64_t)s->goal.x - p.x) >> 4));
    p.y = (int32_t)((int64_t)p.y + (((int64_t)s->goal.y - p.y) >> 4));
    p.z = (int32_t)((int64_t)p.z + (((int64_t)s->goal.z - p.z) >> 4));
    // The signed cast of the wrapped difference turns the short way round: from 350 to 10 degrees
    // is +20, of which 1.25 is taken this step.
    p.yaw += (BinAngle)((int32_t)(s->goalPlace.yaw - p.yaw) >> 4);
    p.pitch += (BinAngle)((int32_t)(s->goalPlace.pitch - p.pitch) >> 4);
    p.roll += (BinAngle)((int32_t)(s->goalPlace.roll - p.roll) >> 4);
    math_OrientToFixedMatrix(&o->transform, &p);
    o->flags |= DCB_STATIC;
}

void Downwash(Dcb* o, HeloState* s)
{
    const int32_t f = (int32_t)(s->rotorSpeed / HLBN_ROTOR_FRACTION_DIV);
    // The returned handle must be stored, as the next call passes it back in.
    s->downwash = (uint16_t)aiveh_KeepDownwash(o, s->downwash, f > 0x10000 ? 0x10000 : f);
}

} // namespace

int32_t hlbn_ThrowWings(Dcb* o)
{
    ModelHeader* m = o ? o->model : nullptr;
    if (!m || !m->nodes) return 0;
    int32_t thrown = 0;
    // The node index is handed on as a single byte, so nodes past 255 are left out.
    for (int32_t i = 0; i < m->nodeCount && i < 256; i++) {
        const char* name = m->nodes[i].name;
        if (str_ICmp(name, "wingleft") != 0 && str_ICmp(name, "wingright") != 0) continue;
        FixedVec at;
        if (!fx_FindObjectPart(o, m, name, &at, 0)) continue;
        // Outward: along the line from the cabin's axis to the wing's middle.
        const double dx = (double)at.x - o->place.x, dy = (double)at.y - o->place.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        FixedVec v = o->velocity;
        // A wing right on the axis has no outward direction and simply keeps the helicopter's
        // speed. Otherwise the push is split by direction: an offset of 3 and 4 units adds 2536
        // and 3382 to x and y, and nothing to z.
        if (len > 0.0) {
            v.x += (int32_t)(dx / len * 0x1084);
            v.y += (int32_t)(dy / len * 0x1084);
        }
        Orient place = o->place;
        place.x = at.x;
        place.y = at.y;
        place.z = at.z;
        fx_SpawnDebris(m, (uint8_t)i, &v, &place);
        thrown++;
    }
    return thrown;
}

void hlbn_UpdateSignature(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    // Whole units: how far AI vehicles and the seekers' scans notice it.
    int32_t far = 300, near = 300;
    if (s->firedTimer > 0) {
        // Counted down here, so this must run once per update for the timer to keep its length.
        s->firedTimer--;
        far = 800;
        near = 400;
    }
    const uint32_t f = s->flags;
    const int32_t stores = f & HLBN_STORES_FITTED ? 150 : 0;
    // An open bay adds less when the fitted stores already add their 150.
    const int32_t bay = f & HLBN_BAY_OPEN ? (stores ? 50 : 100) : 0;
    const int32_t gear = f & HLBN_GEAR_DOWN ? 50 : 0;
    far += stores + bay + gear;
    near += stores + bay + gear;
    // High over the ground, and high over the world, it is seen farther.
    int32_t h = GameSupport(o, 0, 0);
    const int32_t water = GameWater();
    if (water > h) h = water;
    // 4 per unit beyond the first 10 over ground or water: 30 units up adds 80. Above a world
    // height of 110 the next term adds 15 per unit. Each is capped at 400, and only the far value
    // grows with height.
    const int64_t v = (((int64_t)o->place.z - h) >> 16) * 4 - 40;
    if (v > 0) far += (int32_t)(v < 400 ? v : 400);
    const int64_t w = (((int64_t)o->place.z >> 16) - 110) * 15;
    if (w > 0) far += (int32_t)(w < 400 ? w : 400);
    o->heat_signature = (int16_t)(near < HLBN_SIGNATURE_MAX ? near : HLBN_SIGNATURE_MAX);
    o->radar_signature = (int16_t)(far < HLBN_SIGNATURE_MAX ? far : HLBN_SIGNATURE_MAX);
}

void hlbn_Tick(Dcb* o)
{
    HeloState* s = hlbn_State(o);
    if (!s) return;
    hlbn_UpdateSignature(o);
    const bool local = o->link && o->link == LocalPlayer.body;
    HeloWorldIn.isHost = LocalServer != 0;
    // A wreck takes the other branch even on the machine that flew it: the glide returns at once
    // for it, but its systems still run.
    if (hlbn_FlownHere(o) && !(o->flags & DCB_NOT_ALIVE)) {
        // Set for each helicopter before its flight step, since the field is shared and would
        // otherwise keep the previous one's value.
        HeloWorldIn.externalCamera
            = local && FollowCamState.target == o && FollowCamState.mode != TRACKCAM_OWN_VIEW;
        if (local) {
            hlbn_FlightControl(o, &PilotCtl);
            // Used controls are cleared at once so that a later step without fresh input does not
            // apply them again; the collective steps stay.
            hlbn_ClearControls();
            hlbn_WeaponAim(o);
        } else {
            // A pilotless helicopter gets zeroed controls of its own, so the local player's input
            // cannot steer it.
            PilotControls idle = {};
            hlbn_FlightControl(o, &idle);
        }
        hlbn_SystemsStep(o);
    } else {
        DeadReckon(o, s);
        // Copies run the same systems from their flags, which moves their gear, bay and rotor here
        // step by step.
        hlbn_SystemsStep(o);
    }
    if (s->fireWait > 0) s->fireWait--;
    // The test matters for this unsigned byte, which would wrap from 0 to 255.
    if (s->gunTail > 0) s->gunTail--;
    if (s->rotorSpeed) Downwash(o, s);
    hlbn_Sounds(o, local ? 1 : 0);
}
