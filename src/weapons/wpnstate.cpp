/*
 * Runs the weapon state machine that idles, fires, recoils, reloads and swaps the weapon in an
 * object's current slot. Requests mostly just write requestedState; wpn_UpdateSlot counts the
 * slot's timer down, runs the current state's action on each pass, and changes state once the
 * timer is out and the phase lets go. Actions do their work when they see timer 0 in an unfinished
 * phase, then set the phase to WPH_DONE and pick the follow-up state. A weapon change also goes
 * through LocalPlayer.pendingSlot, which has to hold the new slot before the switch actions look
 * at it.
 */
#include "weapons/wpnstate.h"

#include <cstring>

#include "core/gamestate.h"
#include "core/math.h"
#include "core/rand.h"
#include "frontend/gamestart.h"
#include "frontend/profile.h"
#include "mp/csaction.h"
#include "render/objlights.h"
#include "soldiers/animmap.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "soldiers/trackcam.h"
#include "soldiers/troop.h"
#include "soldiers/weaponview.h"
#include "terrain/particles/particle.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/round.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/gun.h"
#include "world/itemdef.h"

namespace {

// The three alarm-zone words of a shot: kind 2, alive a second of ticks.
const int32_t SHOT_ALARM_KIND = 2;
const int32_t SHOT_ALARM_TICKS = 62;
// A switch lowers and raises the weapon by this much a step, from 0 down to
// -900 and back; -901 marks a weapon lowered and handed over.
const int32_t RAISE_STEP = 30;
const int32_t RAISE_LOWERED = -900;
// One below RAISE_LOWERED, so it also passes the raise < RAISE_LOWERED test in wpn_std_switchfrom
// and ends the lowering at once.
const int32_t RAISE_HANDED_OVER = -901;
// The head sound's shot counter stops here.
const int32_t SHOT_COUNT_CAP = 20;

WeaponSlot* SlotOf(void* subject)
{
    return static_cast<WeaponSlot*>(subject);
}

bool Usable(const WeaponSlot* s)
{
    return s && s->type && s->owner;
}

bool IsLocal(const Dcb* object)
{
    return object && object == LocalPlayer.body;
}

bool AutoReloadOn()
{
    return gamestart_AutoReload() != 0;
}

// Null for an empty slot, a state outside the action table or a table entry that is null, so
// callers must test the result.
ActionDef* ActionOf(const WeaponSlot* s, int32_t state)
{
    if (!s->type || state < 0 || state >= WPN_ACTIONS) return nullptr;
    return s->type->actions[state];
}

void Run(ActionDef* a, WeaponSlot* s)
{
    if (a && a->function) a->function(a, s, s->owner);
}

bool MountedOnStore(const Dcb* object)
{
    return object && object->mounted_on && objw_CarriesStore(object->mounted_on);
}

// The local player sees his own weapon first-person unless he mans a gun
// with its own store or the follow camera shows him from outside.
bool FirstPerson(const Dcb* object)
{
    return IsLocal(object) && !MountedOnStore(object) && !FollowCameraOn;
}

FixedVec PositionOf(const Dcb* object)
{
    return object ? FixedVec { object->place.x, object->place.y, object->place.z } : FixedVec { 0, 0, 0 };
}

void StartAnim(const ActionDef* a, const WeaponSlot* s, const Dcb* object)
{
    if (a->animIndex >= 0 && IsLocal(object) && s->type && s->type->animObject)
        anim_SetAnimation(s->type->animObject, a->animIndex);
}

void StepAnim(const ActionDef* a, const WeaponSlot* s, const Dcb* object)
{
    if (s->timer && a->animIndex >= 0 && IsLocal(object) && s->type && s->type->animObject)
        anim_Advance(s->type->animObject);
}

void StartSound(ActionDef* a, WeaponSlot* s, Dcb* object)
{
    FixedVec at = PositionOf(object);
    act_PlayStartSound(a, s, object, &at);
}

int32_t ClipOf(const WeaponSlot* s)
{
    return wpn_ClipCount(s, s->owner);
}

// A clipsize of -1 marks a weapon without a clip; its ammunition is judged by the reserve instead
// of by ClipOf.
bool HasClip(const WeaponSlot* s)
{
    return s->type && s->type->clipsize != -1;
}

// The head sound plays on the first shot after the slot was set up; the
// count then only grows (held as a plain int so a long delay cannot wrap it
// back to 0 and play the head again).
void CountShot(WeaponSlot* s, Dcb* object)
{
    if (s->shotCount == 0 && s->type->soundhead && object) {
        FixedVec at = PositionOf(object);
        wsnd_PlayAtObject(s->type->soundhead, &at, object);
    }
    const ActionDef* recoil = ActionOf(s, WA_RECOIL);
    // At least 4 is added, so the count cannot return to 0 through this function. With a recoil
    // delaystart of 0, a recoil delay of 3 and a slot timer of 2, it goes 0, 9, 18, then stops at
    // 20.
    int32_t add = (recoil ? (recoil->delaystart & 0xFF) + (recoil->delay & 0xFF) : 0) + (s->timer & 0xFF) + 4;
    int32_t v = s->shotCount + add;
    s->shotCount = (uint8_t)(v > SHOT_COUNT_CAP ? SHOT_COUNT_CAP : v);
}

// A switch step: a switch action without a delay still takes a frame a step,
// or the update would leave the state before the weapon was lowered.
int32_t SwitchDelay(const ActionDef* a)
{
    return a->delay > 0 ? a->delay : 1;
}

// People keep no jump counter of their own yet: the airborne flag is the
// jump.
bool InJump(const Dcb* o)
{
    return o && (o->flags & DCB_AIRBORNE);
}

bool UnderWater(const Dcb* o)
{
    // At least half a unit below the water level.
    return o && (o->flags & PERSON_IN_WATER) && (int64_t)o->place.z <= (int64_t)dev_WaterLevel() - 32768;
}

// A player's current-slot change: the slot, its weapon id.
void MakeCurrent(Dcb* object, WeaponSlot* slot)
{
    ObjWeaponWords* w = objw_Of(object);
    if (!w) return;
    w->currentSlot = slot;
    w->weaponIndex = slot && slot->type ? wpn_IdOf(slot->type) : -1;
}

// The shooter's current weapon id: the words' index, the slot's type for an
// object without words.
int32_t ShooterWeaponId(const Dcb* object, const WeaponSlot* s)
{
    const ObjWeaponWords* w = objw_Of(object);
    return w ? w->weaponIndex : wpn_IdOf(s->type);
}

// Reports one round and spends it, then asks for recoil. That request must be in place before
// wpn_std_fire calls wpn_ActionEffects, which starts the particle of a delayed shot only when it
// sees WA_RECOIL requested.
void Shoot(ActionDef*, WeaponSlot* s, Dcb* object)
{
    const WeaponType* t = s->type;
    const WeaponType* current = wpn_GetType(ShooterWeaponId(object, s));
    if (current && current->attack_anim == 2)
        if (ObjWeaponWords* w = objw_Of(object)) w->armGesture = 8;
    Orient launch = {};
    // A stored launch point replaces parts of the eye orientation: the first three words are the
    // position, the last three the angles.
    if (s->launchPointSet) {
        Orient over = { s->launchPoint[0], s->launchPoint[1], s->launchPoint[2], (BinAngle)s->launchPoint[3],
            (BinAngle)s->launchPoint[4], (BinAngle)s->launchPoint[5] };
        person_EyeOrient(&launch, object, &over);
    } else {
        person_EyeOrient(&launch, object, nullptr);
    }
    client_ReportRoundFired(
        &launch, s->owner, nullptr, ROUNDREP_WEAPON, ShooterWeaponId(object, s), s->extra, s->target);
    // Weapons with a clip spend from it through wpn_UseRound. A weapon without one spends here
    // only when its user is mounted on a store, and a roundsPerShot of 0 or less then counts as 1.
    if (t->clipsize != -1)
        wpn_UseRound(s, s->owner);
    else if (MountedOnStore(object)) // a manned gun spends its own store
        objclass_UseAmmo(t->roundsPerShot > 0 ? t->roundsPerShot : 1, object->mounted_on, t->ammoclass);
    // The first shot of a burst sets 2, the second leaves 1, the third leaves 0. Recoil asks for
    // fire again while the value is not 0, which makes three shots per trigger pull.
    if (t->flags & WF_BURST) s->burstLeft = s->burstLeft == 0 ? 2 : s->burstLeft - 1;
    s->requestedState = WA_RECOIL;
}

void ViewKick()
{
    // The 15 random bits move to the top of the 32-bit angle, so 0x4000 becomes 0x80000000. Only
    // the direction of the kick is random: the first shake component is fixed, and the other two
    // are the scaled sine and cosine of this angle.
    BinAngle d = (BinAngle)((uint32_t)(math_LibRand() & 0x7FFF) << 17);
    int32_t sine = 0, cosine = 0;
    math_SinCos(d, &sine, &cosine);
    LocalPlayer.viewShake[0] = -2048;
    LocalPlayer.viewShake[1] = (int32_t)(((int64_t)sine * 512) >> 22);
    LocalPlayer.viewShake[2] = (int32_t)(((int64_t)cosine * 512) >> 22);
}

// Idle and emptyidle share their work: the animation, the empty-clip test
// and the default function's sounds.
int IdleWork(ActionDef* a, WeaponSlot* s, Dcb* object, int32_t which)
{
    if (IsLocal(object) && s->type->animObject)
        anim_SetAnimation(s->type->animObject, which == WA_IDLE ? 1 : 2);
    s->phase = WPH_DONE;
    if (HasClip(s) && ClipOf(s) == 0) {
        int32_t reserve = ammo_GetCount(s->type->ammoclass, s->owner);
        int32_t want = (reserve <= 0 || (which == WA_IDLE && !AutoReloadOn())) ? WA_EMPTYIDLE : WA_RELOAD;
        // Only an idle request is replaced, so a shot or weapon switch requested in the meantime
        // keeps its place.
        if (s->requestedState == WA_IDLE || s->requestedState == WA_EMPTYIDLE) s->requestedState = want;
        // The slot is about to move on to emptyidle, so the default function is not run for this
        // short stay in idle.
        if (which == WA_IDLE && want == WA_EMPTYIDLE) return 0;
    }
    return act_Null(a, s, object);
}

} // namespace

// ---- the update ----

void wpn_UpdateAll()
{
    if (!OItems) return;
    int32_t n = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < n; i++) {
        Dcb* o = &OItems[i];
        if (!o->type_index) continue;
        const ObjWeaponWords* w = objw_Of(o);
        if (w && w->currentSlot) wpn_UpdateSlot(w->currentSlot);
    }
}

// Advances one slot by one pass, running at most one action. With a delaystart of 3 the action
// sees timer 3 on entry, then 2, 1 and 0, and does its work on that fourth run; with a delaystart
// of 0 it works on entry.
void wpn_UpdateSlot(WeaponSlot* s)
{
    if (!Usable(s)) return;
    // A state word from outside the nine (a damaged save, a bad message)
    // starts over from idle rather than index past the actions.
    if (s->state < 0 || s->state >= WPN_ACTIONS) s->state = WA_IDLE;
    if (s->requestedState < 0 || s->requestedState >= WPN_ACTIONS) s->requestedState = WA_IDLE;
    ActionDef* a = ActionOf(s, s->state);
    if (s->timer > 0) {
        s->timer--;
        Run(a, s);
        return;
    }
    if (s->requestedState == s->state) {
        Run(a, s);
        return;
    }
    // An action that was entered or is running cannot be left, even if another state is requested.
    // It is run again until it marks its phase finished.
    if (s->phase != WPH_DONE && s->phase != WPH_NONE && s->phase != WPH_REPLAY) {
        Run(a, s);
        return;
    }
    ActionDef* b = ActionOf(s, s->requestedState);
    // The switch states are not remembered, because both switch actions use previousState as the
    // state to return to.
    if (s->state != WA_SWITCHTO && s->state != WA_SWITCHFROM) s->previousState = s->state;
    s->state = s->requestedState;
    // Idle is the default follow-up. It has to be set before the action runs, since the action may
    // overwrite it with its own choice.
    s->requestedState = WA_IDLE;
    s->timer = b ? b->delaystart : 0;
    bool replay = s->phase == WPH_REPLAY;
    s->phase = WPH_ENTERED;
    // The next round is numbered here, not taken from a message.
    round_ForcedId = 0xFFFF;
    Run(b, s);
    // The action sees WPH_ENTERED on its first run and may finish its phase there. Putting the
    // replay mark back afterwards lets wpn_SlotIsReplay and the effect code still recognise the
    // replay.
    if (replay) s->phase = WPH_REPLAY;
}

// ---- requests ----

int wpn_RequestFire(WeaponSlot* slot)
{
    return wpn_PullTrigger(slot, WPN_FIRE_COMMAND, 0);
}

// Turns a trigger pull into a state request. The extra byte is stored even when the pull is
// refused, and Shoot later sends it with the round. A result of 1 does not promise a shot: a
// non-automatic weapon in emptyidle also returns 1 while requesting WA_EMPTY, whereas an automatic
// one returns 0 there.
int wpn_PullTrigger(WeaponSlot* s, int32_t command, int32_t extra)
{
    if (!s) return 0;
    s->extra = (uint8_t)(extra & 0xFF);
    if (!Usable(s)) return 0;
    if (s->type->flags & WF_AUTO) {
        switch (s->state) {
        case WA_IDLE:
        case WA_RECOIL:
            s->requestedState = WA_FIRE;
            return 1;
        case WA_EMPTYIDLE:
            s->requestedState = WA_EMPTY;
            return 0;
        case WA_FIRE:
            // The held trigger keeps firing: the command comes back next pass.
            cmd_Inject((uint32_t)command, CommandTick, extra, 0, 0);
            return 1;
        default:
            return 0;
        }
    }
    if (s->state == WA_IDLE) {
        s->requestedState = WA_FIRE;
        return 1;
    }
    if (s->state == WA_EMPTYIDLE) {
        s->requestedState = WA_EMPTY;
        return 1;
    }
    return 0;
}

int wpn_IsReady(const WeaponSlot* s)
{
    if (!Usable(s)) return 0;
    if (s->type->flags & WF_AUTO) return s->state == WA_IDLE || s->state == WA_FIRE || s->state == WA_RECOIL;
    return s->state == WA_IDLE;
}

// Replaces only an idle request, so a pending shot or switch wins over the reload.
void wpn_RequestReload(WeaponSlot* s)
{
    if (!Usable(s)) return;
    if (s->requestedState == WA_IDLE || s->requestedState == WA_EMPTYIDLE) s->requestedState = WA_RELOAD;
}

// These are the same three phases in which wpn_UpdateSlot lets a state go; the two tests have to
// stay in step.
static bool MayLeave(const WeaponSlot* s)
{
    return s->phase == WPH_NONE || s->phase == WPH_DONE || s->phase == WPH_REPLAY;
}

// Starts lowering the weapon. The result is 1 even when the current action is still busy; in that
// case no switch is queued and only the follow-up is dropped to idle, so 1 does not mean that the
// lowering has begun.
int wpn_RequestSwitchFrom(WeaponSlot* s)
{
    if (!Usable(s) || s->state == WA_SWITCHFROM) return 0;
    if (MayLeave(s)) {
        s->timer = 0;
        s->burstLeft = 0;
        s->raise = 0;
        s->previousState = WA_IDLE;
        // State is forced to idle so that the next update records idle as previousState and the
        // switch does not lead back into an interrupted action. The cleared timer lets that update
        // make the change at once.
        s->state = WA_IDLE;
        s->requestedState = WA_SWITCHFROM;
        return 1;
    }
    s->requestedState = WA_IDLE;
    return 1;
}

void wpn_RequestSwitchRank(WeaponSlot* s)
{
    if (!Usable(s) || s->state == WA_SWITCHRANK) return;
    if (MayLeave(s)) {
        s->timer = 0;
        s->requestedState = WA_SWITCHRANK;
    } else {
        s->requestedState = WA_IDLE;
    }
}

// Not a pure test: most refusals also choose the next state by writing requestedState, while the
// jumping refusal leaves it untouched. Callers should expect the slot to change when the answer is
// 0.
int wpn_CanFire(WeaponSlot* s, Dcb* shooter)
{
    if (!Usable(s)) return 0;
    const WeaponType* t = s->type;
    if (!(t->flags & WF_OKWHILEJUMPING) && InJump(shooter)) return 0;
    if (UnderWater(s->owner) && !(t->flags & WF_UNDERWATER)) {
        s->requestedState = WA_EMPTY;
        return 0;
    }
    int32_t reserve = ammo_GetCount(t->ammoclass, s->owner);
    if (t->clipsize != -1) {
        if (ClipOf(s) != 0) return 1;
        // With rounds still in reserve an empty clip goes to recoil without a shot, and recoil
        // then chooses between reload and emptyidle. With a reserve of 0 it goes straight to
        // emptyidle.
        s->requestedState = reserve == 0 ? WA_EMPTYIDLE : WA_RECOIL;
        return 0;
    }
    // A negative reserve means unlimited. Otherwise the reserve must cover a whole shot: with a
    // roundsPerShot of 3, a reserve of 2 is refused.
    if ((GameRuleFlags & RULE_INFINITE_AMMO) || reserve < 0 || reserve >= t->roundsPerShot) return 1;
    s->requestedState = WA_EMPTYIDLE;
    return 0;
}

// ---- effects ----

void wpn_ActionEffects(ActionDef* a, WeaponSlot* s, Dcb* object, void (*callback)(EffectInstance*, void*))
{
    if (!a || !s) return;
    if (FirstPerson(object)) {
        if (s->phase & WPH_ENTERED) {
            s->phase = WPH_RUNNING;
            StartAnim(a, s, object);
            act_StartCtrlRegRamp(a, s, object);
            StartSound(a, s, object);
        } else {
            StepAnim(a, s, object);
        }
        return;
    }
    if (s->phase & WPH_ENTERED) {
        s->phase = WPH_RUNNING;
        StartAnim(a, s, object);
        StartSound(a, s, object);
        act_StartCtrlRegRamp(a, s, object);
        // A particle is started on entry only if a callback is given to report its end and the
        // slot does not already hold a running effect.
        if (callback && !s->effect) act_StartParticle(a, s, object, callback);
    } else if (s->phase & WPH_REPLAY) {
        // A replayed shot shows every effect of its action; the phase stays
        // the replay's.
        StartAnim(a, s, object);
        StartSound(a, s, object);
        act_StartCtrlRegRamp(a, s, object);
        if (a->particle) act_StartParticle(a, s, object, callback);
    } else if (s->timer) {
        StepAnim(a, s, object);
    } else if (a->particle && s->requestedState == WA_RECOIL) {
        act_StartParticle(a, s, object, callback);
    }
}

// The variant for waiting passes: it starts animation, sound and ramp on entry but no particle. A
// replay phase becomes running here, unlike in wpn_ActionEffects.
void wpn_ActionEffectsBusy(ActionDef* a, WeaponSlot* s, Dcb* object)
{
    if (!a || !s) return;
    if (s->phase & WPH_ENTERED) {
        s->phase = WPH_RUNNING;
        StartAnim(a, s, object);
        StartSound(a, s, object);
        act_StartCtrlRegRamp(a, s, object);
    } else if (s->phase & WPH_REPLAY) {
        s->phase = WPH_RUNNING;
        StartAnim(a, s, object);
    } else {
        StepAnim(a, s, object);
    }
}

void wpn_FinishAction(ActionDef* a, WeaponSlot* s, Dcb* object)
{
    if (!a || !s) return;
    s->timer = a->delay;
    // The end sound belongs to an action that really started. A shot refused on entry is still in
    // WPH_ENTERED and ends silently.
    if (s->phase == WPH_RUNNING) {
        FixedVec at = PositionOf(object);
        act_PlayEndSound(a, s, object, &at);
    }
    s->phase = WPH_DONE;
}

// The slot keeps its running effect as the instance's serial: it is compared,
// never followed.
void wpn_FireEffectEnded(EffectInstance* effect, void* slot)
{
    WeaponSlot* s = SlotOf(slot);
    if (!s || !effect || !s->effect) return;
    // The effect of an earlier shot may end after a newer one was stored. Comparing serials keeps
    // that late call from clearing the newer effect.
    if ((intptr_t)s->effect == (intptr_t)effect->serial) {
        s->effect = nullptr;
        s->effectState = 0;
    }
}

int wpn_SlotIsReplay(const void* slot)
{
    const WeaponSlot* s = static_cast<const WeaponSlot*>(slot);
    return s && s->phase == WPH_REPLAY;
}

void wpn_SlotFired(ActionDef*, void* slot, Dcb* object)
{
    WeaponSlot* s = SlotOf(slot);
    if (Usable(s) && s->state == WA_FIRE) CountShot(s, object);
}

void wpn_SlotEffectStarted(void* slot, Dcb* object, int32_t instance, const FixedVec* position)
{
    WeaponSlot* s = SlotOf(slot);
    // Instance 0 means that no effect was started, so the slot keeps what it had.
    if (!s || !instance) return;
    s->effect = (void*)(intptr_t)instance;
    s->effectState = s->state;
    // The muzzle flash lights the shooter's surroundings where the round's
    // ammunition says so.
    const AmmoDef* ammo = s->type ? ammo_GetDef(s->type->round_type) : nullptr;
    if (ammo && ammo->MF_LightSet && object && position)
        light_PlaceObjectLight(object, position, ammo->MF_Light);
}

// ---- the actions ----

int wpn_std_idle(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (s->timer || s->phase == WPH_DONE) {
        wpn_ActionEffects(a, s, object, nullptr);
        return 0;
    }
    return IdleWork(a, s, object, WA_IDLE);
}

int wpn_std_emptyidle(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (s->timer || s->phase == WPH_DONE) {
        wpn_ActionEffectsBusy(a, s, object);
        return 0;
    }
    return IdleWork(a, s, object, WA_EMPTYIDLE);
}

// Checks once on entry whether the weapon may fire, waits out the start delay, then shoots, raises
// the alarm and finishes. The check is not repeated after the delay, because the phase is
// WPH_RUNNING by then.
int wpn_std_fire(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (s->phase == WPH_ENTERED && !wpn_CanFire(s, object)) {
        wpn_FinishAction(a, s, object);
        // wpn_FinishAction has just loaded the action's delay. Clearing it lets the next update
        // move straight to the state that wpn_CanFire chose.
        s->timer = 0;
        return 0;
    }
    if (s->timer != 0 || s->phase == WPH_DONE) {
        wpn_ActionEffectsBusy(a, s, object);
        return 0;
    }
    if (object) Shoot(a, s, object);
    wpn_ActionEffects(a, s, object, wpn_FireEffectEnded);
    // Only a sound set with a range other than 0 raises an alarm, and the zone lies at the owner's
    // position.
    if (a->soundset && a->soundset->range && s->owner) {
        FixedVec at = PositionOf(s->owner);
        world_AddAlarmZone(
            &at, a->soundset->range, s->owner->side, SHOT_ALARM_KIND, s->owner, SHOT_ALARM_TICKS);
    }
    if (object) CountShot(s, object);
    wpn_FinishAction(a, s, object);
    return 0;
}

int wpn_std_recoil(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    const WeaponType* t = s->type;
    const AmmoDef* ammo = ammo_GetDef(t->round_type);
    int32_t kick = ammo ? ammo->recoil : 0;
    // A weapon without a clip counts as having 1 round, so the rounds tests below treat it as not
    // empty.
    int32_t rounds = HasClip(s) ? ClipOf(s) : 1;
    bool local = IsLocal(object);
    wpn_ActionEffects(a, s, object, nullptr);
    if (s->phase != WPH_DONE) {
        if (s->timer) return 0; // the recoil's start delay runs
        if (!local || (a->particle && FollowCameraOn) || MountedOnStore(object))
            act_StartParticle(a, s, object, nullptr);
        s->phase = WPH_DONE;
        // Only the local player's recoil chooses a follow-up state; for other shooters
        // requestedState is left as it is.
        if (local) {
            if (HasClip(s) && rounds == 0) {
                int32_t reserve = ammo_GetCount(t->ammoclass, s->owner);
                // Automatic reload needs a reserve for a full clip: with a clipsize of 30 and a
                // roundsPerShot of 1, a reserve of 29 gives emptyidle and 30 gives reload.
                bool full = (int64_t)reserve >= (int64_t)t->clipsize * t->roundsPerShot;
                s->requestedState = full && AutoReloadOn() ? WA_RELOAD : WA_EMPTYIDLE;
                // A single-shot weapon that has shot its round leaves the scope.
                if (t->clipsize == 1 && s->requestedState == WA_EMPTYIDLE) LocalPlayer.scopeOn = 0;
                // Returning before the delay is loaded leaves the timer at 0, so the reload or
                // emptyidle starts on the next update.
                return 0;
            }
            s->requestedState = s->burstLeft ? WA_FIRE : WA_IDLE;
            if (kick) ViewKick();
        }
        s->timer = a->delay;
    }
    // Once the recoil has run out, a trigger still held on an automatic
    // weapon asks for the next shot: the command comes back in the next
    // input pass, before the update leaves recoil.
    if (s->phase == WPH_DONE && s->timer <= 0 && local && rounds != 0 && (t->flags & WF_AUTO)
        && s->burstLeft <= 0 && cmd_IsBindingHeld(WPN_FIRE_COMMAND))
        cmd_Inject(WPN_FIRE_COMMAND, CommandTick, 0, 0, 0);
    return 0;
}

int wpn_std_reload(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    // WPH_ENTERED lasts only until wpn_ActionEffects below moves the phase on, so one reload sends
    // one notice. Slot number 255 stands for an object that carries its own store.
    if (s->phase == WPH_ENTERED && object) {
        // The rounds move when the server answers the notice, not here.
        int32_t slotIndex = objw_CarriesStore(object) ? 255 : wpnslots_IndexOf(s->type);
        client_SendReloadNotice(dcb_NetIndex(object), slotIndex);
    }
    wpn_ActionEffects(a, s, object, nullptr);
    if (s->timer == 0 && s->phase != WPH_DONE) {
        s->requestedState = WA_IDLE;
        wpn_FinishAction(a, s, object);
        // Any shots left over from an interrupted burst are dropped, or the next recoil would go
        // on firing them.
        s->burstLeft = 0;
    }
    return 0;
}

// Plays its effects, waits out the start delay, then holds for its delay before going to
// emptyidle. It sets WPH_DONE itself and so plays no end sound.
int wpn_std_empty(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    wpn_ActionEffects(a, s, object, nullptr);
    if (s->timer == 0 && s->phase != WPH_DONE) {
        s->timer = a->delay;
        s->requestedState = WA_EMPTYIDLE;
        s->phase = WPH_DONE;
    }
    return 0;
}

static bool FirstStep(const WeaponSlot* s)
{
    return s->timer == 0 && s->phase != WPH_DONE && s->phase != WPH_REPLAY;
}

static bool Emplaced(const WeaponSlot* s)
{
    return s && s->type && (s->type->flags & WF_EMPLACED);
}

// The lowered weapon gives way to the pending one, which comes up.
static void HandOver(WeaponSlot* s, Dcb* object)
{
    // The pending slot may be null; the object then has no current weapon.
    WeaponSlot* next = LocalPlayer.pendingSlot;
    MakeCurrent(object, next);
    LocalPlayer.pendingSlot = nullptr;
    if (next) {
        // A weapon at rest can start rising right away. One whose action was cut off has to finish
        // it first, so only its follow-up is set to idle, and one already rising is left alone.
        if (next->phase == WPH_DONE || next->phase == WPH_NONE)
            next->requestedState = WA_SWITCHTO;
        else if (next->state != WA_SWITCHTO)
            next->requestedState = WA_IDLE;
    }
    view_StartRaise(1);
    s->raise = RAISE_HANDED_OVER;
}

// The first step resets the raise, and each later pass lowers it by 30. From 0 it takes 30 passes
// to reach -900, one more to reach -930, and the pass after that hands over. Reloading the timer
// each time keeps it above 0 and so holds the slot in this state.
int wpn_std_switchfrom(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (FirstStep(s)) {
        s->raise = 0;
        s->timer = SwitchDelay(a);
        s->requestedState = s->previousState;
        s->phase = WPH_DONE;
        act_StartCtrlRegRamp(a, s, object);
        return 0;
    }
    bool local = IsLocal(object);
    // An emplaced weapon is not lowered step by step: the marker value makes the next test hand
    // over in the same pass.
    if (local && LocalPlayer.pendingSlot && Emplaced(s)) s->raise = RAISE_HANDED_OVER;
    if (s->raise < RAISE_LOWERED) {
        s->raise = 0;
        s->timer = 0;
        s->phase = WPH_DONE;
        // HandOver has to come after raise is cleared, because it leaves the handed-over marker
        // there.
        if (local) HandOver(s, object);
    } else {
        s->raise -= RAISE_STEP;
        s->timer = SwitchDelay(a);
    }
    return 0;
}

// The mirror of the lowering: raise starts at -900 and gains 30 a pass. It reaches 0 after 30
// passes and 30 after one more; the next pass sets it back to 0 and ends the switch.
int wpn_std_switchto(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (FirstStep(s)) {
        s->raise = RAISE_LOWERED;
        s->timer = SwitchDelay(a);
        s->requestedState = s->previousState;
        s->phase = WPH_DONE;
        return 0;
    }
    if (IsLocal(object) && Emplaced(LocalPlayer.pendingSlot)) s->raise = RAISE_HANDED_OVER;
    if (s->raise > 0) {
        s->raise = 0;
        s->timer = 0;
        s->phase = WPH_DONE;
    } else {
        s->raise += RAISE_STEP;
        s->timer = SwitchDelay(a);
    }
    return 0;
}

// Changes weapon without lowering or raising: once the start delay is out, the pending slot
// becomes current in a single step.
int wpn_std_switchrank(ActionDef* a, void* subject, Dcb* object)
{
    WeaponSlot* s = SlotOf(subject);
    if (!a || !Usable(s)) return 0;
    if (s->timer || s->phase == WPH_DONE) {
        wpn_ActionEffectsBusy(a, s, object);
        return 0;
    }
    WeaponSlot* next = LocalPlayer.pendingSlot;
    if (IsLocal(object) && next) {
        MakeCurrent(object, next);
        s->raise = 0;
        // The scope stays on only if the new weapon is scoped or sighted.
        if (!next->type || !(next->type->flags & (WF_SCOPED | WF_SIGHTED))) LocalPlayer.scopeOn = 0;
    }
    s->requestedState = WA_IDLE;
    s->timer = a->delay;
    s->phase = WPH_DONE;
    return 0;
}

// Pairs each of the nine state actions with the name it is bound by. Run silently skips an action
// whose function is null.
void wpn_BindActions()
{
    static const struct
    {
        const char* name;
        ActionFn function;
    } rows[] = {
        { "wpn_std_idle", wpn_std_idle },
        { "wpn_std_emptyidle", wpn_std_emptyidle },
        { "wpn_std_fire", wpn_std_fire },
        { "wpn_std_recoil", wpn_std_recoil },
        { "wpn_std_reload", wpn_std_reload },
        { "wpn_std_empty", wpn_std_empty },
        { "wpn_std_switchto", wpn_std_switchto },
        { "wpn_std_switchfrom", wpn_std_switchfrom },
        { "wpn_std_switchrank", wpn_std_switchrank },
    };
    for (const auto& r : rows)
        act_BindFunction(r.name, r.function);
}
