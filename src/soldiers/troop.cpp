/*
 * Turns the local player's commands into actions and, at the end of an input pass, into the
 * control word of the body. troop_Command acts at once on weapons, view and settings, but movement
 * keys only set bits in LocalPlayer.moveRequest. troop_PassEnd reads those bits, so it has to run
 * after the commands of the pass. Firing, reloading, stance and use go out through the optional
 * hooks of player_Hooks. The remaining functions answer questions about a body: where its camera
 * and eyes are and whether its weapon is drawn.
 */
#include "soldiers/troop.h"

#include <cstring>

#include "core/gamestate.h"
#include "core/input.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "core/textreplace.h"
#include "frontend/cfgfile.h"
#include "hud/hud.h"
#include "hud/overlay.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/weaponview.h"
#include "weapons/objwords.h"
#include "world/dcb.h"

// The 128 equals the lower limit that ScopeScale keeps.
TroopView_t TroopView = { 0, 128 };


static bool MovementLocked()
{
    return (GameRuleFlags & RULE_MOVEMENT_LOCKED) != 0;
}

// An installed hook replaces the keyboard path entirely. The hook table must exist, since only its
// entries are tested for null, here and in the other helpers.
static void ScrollLockOff()
{
    const PlayerHooks* h = player_Hooks();
    if (h->scrollLockOff)
        h->scrollLockOff();
    else if (input_IsScrollLockOn())
        input_ScrollLockOff();
}

static void Use()
{
    const PlayerHooks* h = player_Hooks();
    if (h->use) h->use(LocalPlayer.body);
}

// The server sets the stance; a stance already held asks to stand.
static void Stance(int32_t held, int32_t asked)
{
    Dcb* f = LocalPlayer.body;
    // A rider on something that carries a weapon store sends no stance request at all.
    if (f && f->mounted_on && objw_CarriesStore(f->mounted_on)) return;
    const PlayerHooks* h = player_Hooks();
    if (h->sendStance) h->sendStance(held ? TCMD_STAND : asked);
}

static void FiringFace()
{
    // The face shows the firing expression once faces are drawn.
}

static void Fire()
{
    WeaponSlot* cur = player_CurrentSlot();
    if (!cur || !cur->type) return;
    const PlayerHooks* h = player_Hooks();
    // The script hook gets the shot first, and a nonzero answer ends the command before any fire
    // request. The category is checked against WPN_CATEGORIES so that the hook is not given one
    // out of range.
    if (cur->type->category < WPN_CATEGORIES && h->scriptFired && h->scriptFired(cur->type->category)) return;
    if (h->requestFire && h->requestFire(cur)) FiringFace();
}

// 0 when no grenade is held back: the command goes on to the game commands.
static int Throw()
{
    WeaponSlot* cur = player_CurrentSlot();
    if (!LocalPlayer.grenadeHoldStart || !cur || !cur->type || cur->type->weapon_class != WCLASS_GRENADE) return 0;
    int32_t held = CommandTick - LocalPlayer.grenadeHoldStart;
    // Cleared before the trigger is pulled, so one hold gives one throw. While it is nonzero,
    // binoculars stay blocked in troop_Command.
    LocalPlayer.grenadeHoldStart = 0;
    // Throw strength grows with the ticks held and is full at 93. A hold of 5 ticks gives 0.054,
    // is raised to 0.1 and becomes strength 25; 93 ticks or more give 255.
    float share = held / 93.0f;
    if (!(share >= 0.1f)) share = 0.1f;
    if (share > 1.0f) share = 1.0f;
    int32_t strength = (int32_t)(share * 255.0f);
    const PlayerHooks* h = player_Hooks();
    if (h->pullTrigger && h->pullTrigger(cur, TCMD_THROW, strength)) FiringFace();
    return 1;
}

static bool Reloading()
{
    WeaponSlot* cur = player_CurrentSlot();
    return cur && cur->state == WA_RELOAD;
}

// Turns a slot pointer into its index in the player's slot array, or -1 for null, for no array and
// for a slot that lies outside it.
static int32_t IndexOf(const WeaponSlot* slot)
{
    if (!slot || !LocalPlayer.slots) return -1;
    ptrdiff_t i = slot - LocalPlayer.slots->slots;
    return i >= 0 && i < WPN_SLOTS ? (int32_t)i : -1;
}

static void NoWeapon()
{
    const PlayerHooks* h = player_Hooks();
    if (h->noWeaponSound) h->noWeaponSound();
}

static void ToSpecial(int32_t id, int32_t a1, int32_t a2, int32_t a3)
{
    // A switch cannot happen in the middle of a reload, so the command is injected again with the
    // current tick and its arguments, to be tried later.
    if (Reloading()) {
        cmd_Inject((uint32_t)id, CommandTick, a1, a2, a3);
        return;
    }
    Dcb* f = LocalPlayer.body;
    WeaponSlot* special = LocalPlayer.specialSlot;
    // A non-null slotBeforeSpecial means the special slot was already taken in hand; a second
    // request must not overwrite the slot to return to.
    if (!special || LocalPlayer.slotBeforeSpecial || !f || f->mounted_on || special == player_CurrentSlot()) return;
    LocalPlayer.slotBeforeSpecial = player_CurrentSlot();
    if (!special->type) {
        NoWeapon();
        // Undoes the line above the type test: with an empty special slot nothing was switched,
        // and a leftover value would block later requests.
        LocalPlayer.slotBeforeSpecial = nullptr;
        return;
    }
    LocalPlayer.currentIndex = IndexOf(special);
    player_EquipSlot(special);
    LocalPlayer.binocularsOn = 0;
}

// Counterpart of ToSpecial: equips the slot remembered there and forgets it. If that slot has lost
// its weapon, the sound hook is called and the slot in hand stays, but the memory is still cleared
// so that ToSpecial can work again.
static void FromSpecial(int32_t id, int32_t a1, int32_t a2, int32_t a3)
{
    if (Reloading()) {
        cmd_Inject((uint32_t)id, CommandTick, a1, a2, a3);
        return;
    }
    Dcb* f = LocalPlayer.body;
    WeaponSlot* back = LocalPlayer.slotBeforeSpecial;
    if (!back || !f || f->mounted_on) return;
    if (back->type) {
        LocalPlayer.currentIndex = IndexOf(back);
        player_EquipSlot(back);
    } else {
        NoWeapon();
    }
    LocalPlayer.slotBeforeSpecial = nullptr;
    LocalPlayer.binocularsOn = 0;
}

static void Reload()
{
    WeaponSlot* cur = player_CurrentSlot();
    if (!cur || !cur->type) return;
    int32_t reserve = ammo_GetCount(cur->type->ammoclass, LocalPlayer.body);
    int32_t clip = wpn_ClipCount(cur, LocalPlayer.body);
    const PlayerHooks* h = player_Hooks();
    // A request goes out only if the clip differs from its full size and the reserve is not zero,
    // so a full weapon or an empty reserve does nothing.
    if (clip != cur->type->clipsize && reserve != 0 && h->requestReload) h->requestReload(cur);
}

static void ScopeScale(int32_t arg1, int32_t reverse)
{
    // A nonzero arg1 sets the scale directly; zero steps it by 16. The result is held to 128..511,
    // so a step up from 496 gives 511, not 512, and the next step down gives 495.
    int32_t v = arg1 ? arg1 : TroopView.scopeScale + (reverse ? -16 : 16);
    if (v < 128) v = 128;
    if (v > 511) v = 511;
    TroopView.scopeScale = v;
    char value[16];
    str_Format(value, sizeof value, "%i", v);
    const char* tmpl = text_GameString("Misc", "STRMISC_SCOPESCALE");
    if (tmpl && tmpl[0]) console_AddMessage(text_ReplaceABC(tmpl, value, nullptr, nullptr), -1, 930);
}

static void Pitch(int32_t delta)
{
    Dcb* f = LocalPlayer.body;
    if (!f) return;
    // The angle is read as signed, so that below level is negative, and summed in 64 bits so that
    // a large delta meets the limits instead of wrapping. One unit of delta is 1/65536 turn; 182
    // units are about one degree. Lying prone lowers only the upper limit, from 80 to 40 degrees.
    int64_t p = (int32_t)f->place.pitch + (int64_t)delta * 65536;
    int64_t top = (LocalPlayer.prone ? 40 : 80) * (int64_t)WPN_DEGREE;
    int64_t bottom = -80 * (int64_t)WPN_DEGREE;
    if (p > top) p = top;
    if (p < bottom) p = bottom;
    f->place.pitch = (BinAngle)(int32_t)p;
}

// Returns 1 when the command is used up here and 0 when it should go on to the game commands. A
// command refused because input or movement is locked mostly still returns 1, so that nothing else
// acts on it. The body may be null, hence the tests of f.
int troop_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse)
{
    bool locked = LocalPlayer.inputLocked != 0;
    Dcb* f = LocalPlayer.body;
    if (id >= TCMD_WEAPON_1 && id <= TCMD_WEAPON_9) {
        if (!locked) player_SelectCategory((id - 200) * WPN_RANKS);
        return 1;
    }
    switch (id) {
    case TCMD_SCOPE:
        view_ToggleScope();
        return 1;
    case TCMD_SHOWHUD:
        GameSettings.showgun = (GameSettings.showgun + 1) & 3;
        return 1;
    case TCMD_HUDDETAIL:
        // Runs 0, 1, 2, 3 and back to 0. The level is kept in the view state and the settings and
        // passed to the HUD, so the three must change together.
        TroopView.hudDetail = TroopView.hudDetail >= 3 ? 0 : TroopView.hudDetail + 1;
        GameSettings.hud_detail = TroopView.hudDetail;
        hud_SetDeclutterLevel(TroopView.hudDetail);
        return 1;
    case TCMD_BINOCULARS:
        if (!LocalPlayer.grenadeHoldStart) LocalPlayer.binocularsOn = !LocalPlayer.binocularsOn;
        return 1;
    case TCMD_MAP:
        ovr_CycleMapView();
        return 1;
    case TCMD_NVG:
        LocalPlayer.nightVision = !LocalPlayer.nightVision;
        if (player_Hooks()->nightVisionSound) player_Hooks()->nightVisionSound(LocalPlayer.nightVision);
        return 1;
    case TCMD_SCOPESCALE:
        ScopeScale(arg1, reverse);
        return 1;
    case TCMD_REFILL:
        player_RefillAmmo(LocalPlayer.body);
        return 1;
    case TCMD_INFAMMO:
        GameRuleFlags ^= RULE_INFINITE_AMMO;
        // The refill runs when the rule is switched off as well as on; only switching it on shows
        // a message.
        player_RefillAmmo(LocalPlayer.body);
        if (GameRuleFlags & RULE_INFINITE_AMMO) {
            const char* t = text_GameString("Misc", "STRMISC_INFAMMO");
            if (t && t[0]) console_AddMessage(t, -1, 930);
        }
        return 1;
    case TCMD_HEALTH:
        if (f) f->hit_points = 0x4000;
        return 1;
    case TCMD_TOGGLE:
        GameRuleFlags ^= RULE_TOGGLE_123;
        return 1;
    case TCMD_LEAN_RIGHT:
        LocalPlayer.moveRequest |= MOVE_LEAN_RIGHT;
        return 1;
    case TCMD_LEAN_LEFT:
        LocalPlayer.moveRequest |= MOVE_LEAN_LEFT;
        return 1;
    case TCMD_FIRE:
        if (!locked) Fire();
        return 1;
    case TCMD_THROW:
        // While input is locked a held grenade is neither thrown nor forgotten: the command is
        // used up and the hold start stays.
        if (locked) return LocalPlayer.grenadeHoldStart ? 1 : 0;
        return Throw();
    case TCMD_BACK:
    case TCMD_STRAFE_LEFT:
    case TCMD_STRAFE_RIGHT:
        // For a mounted player these keys mean use instead of a move. Scroll lock is released even
        // when movement is locked, unlike for the forward key.
        if (!MovementLocked()) {
            if (f && f->mounted_on)
                Use();
            else
                LocalPlayer.moveRequest |= id == TCMD_BACK ? MOVE_BACK : (id == TCMD_STRAFE_LEFT ? MOVE_LEFT : MOVE_RIGHT);
        }
        ScrollLockOff();
        return 1;
    case TCMD_FORWARD:
        if (MovementLocked()) return 1;
        // Leaving a seat of a vehicle on the ground waits for the server;
        // seats are not built yet.
        if (f && f->mounted_on && arg3 == 0) {
            Use();
            ScrollLockOff();
        } else {
            LocalPlayer.moveRequest |= MOVE_FORWARD;
            if (arg3 == 0) ScrollLockOff();
        }
        return 1;
    case TCMD_JUMP:
        LocalPlayer.moveRequest |= MOVE_JUMP;
        return 1;
    case TCMD_LOOK_DOWN:
    case TCMD_LOOK_UP:
        if (!MovementLocked()) LocalPlayer.moveRequest |= id == TCMD_LOOK_DOWN ? MOVE_LOOK_DOWN : MOVE_LOOK_UP;
        return 1;
    case TCMD_TURN_LEFT:
        LocalPlayer.moveRequest |= MOVE_TURN_LEFT;
        return 1;
    case TCMD_TURN_RIGHT:
        LocalPlayer.moveRequest |= MOVE_TURN_RIGHT;
        return 1;
    case TCMD_LOOKPITCH:
        Pitch(arg1);
        return 1;
    case TCMD_TURN_ABS:
        // Despite the name this turns relative to the present yaw: arg1 is subtracted in 1/65536
        // turns, so 16384 is a quarter turn. Unsigned arithmetic lets the angle wrap round.
        if (f) f->place.yaw -= (BinAngle)((uint32_t)arg1 * 65536u);
        return 1;
    case TCMD_CROUCH:
        Stance(LocalPlayer.crouched, TCMD_CROUCH);
        return 1;
    case TCMD_PRONE:
        Stance(LocalPlayer.prone, TCMD_PRONE);
        return 1;
    case TCMD_STAND:
        // Passing 1 as held makes Stance ask to stand whatever the current stance is.
        Stance(1, TCMD_STAND);
        return 1;
    case TCMD_USEITEM:
        ScrollLockOff();
        if (!locked) Use();
        return 1;
    case TCMD_RELOAD:
        if (!locked) Reload();
        return 1;
    case TCMD_CYCLE: {
        if (locked) return 1;
        WeaponSlot* cur = player_CurrentSlot();
        // With a scope that has a zero range and is zoomed in, the cycle command changes the zoom;
        // otherwise it changes the weapon.
        if (cur && cur->type && cur->type->scope_max_zero && LocalPlayer.zoomLevel > 0)
            player_Zoom(reverse ? 1 : 0);
        else
            player_CycleWeapon(reverse ? -1 : 1);
        return 1;
    }
    case TCMD_ZERO:
        player_StepZero(reverse ? -1 : 1);
        return 1;
    case TCMD_DOTSIZE:
        LocalPlayer.dotSize = LocalPlayer.dotSize >= 2 ? 0 : LocalPlayer.dotSize + 1;
        return 1;
    case TCMD_TAKEDOWN: // the team's room entry comes with the AI teams
        return 1;
    case TCMD_TO_SPECIAL:
        ToSpecial(id, arg1, arg2, arg3);
        return 1;
    case TCMD_FROM_SPECIAL:
        FromSpecial(id, arg1, arg2, arg3);
        return 1;
    case TCMD_LAST_MOVE:
        // Forward goes through the command queue rather than straight into moveRequest, so it is
        // handled like any other queued command.
        cmd_Queue(TCMD_FORWARD, 0, 0, 0, 1);
        return 1;
    case TCMD_PITCH:
    case TCMD_RUDDER: {
        // On foot the stick walks: pushed past half-way it is the key of
        // that direction (forward is the stick pushed away, a negative value).
        const int32_t kHalfWay = 512;
        // The limits themselves count as pushed: -512 and 512 move, -511 to 511 do nothing.
        if (MovementLocked() || (arg1 > -kHalfWay && arg1 < kHalfWay)) return 1;
        if (id == TCMD_PITCH)
            LocalPlayer.moveRequest |= arg1 < 0 ? MOVE_FORWARD : MOVE_BACK;
        else
            LocalPlayer.moveRequest |= arg1 < 0 ? MOVE_LEFT : MOVE_RIGHT;
        return 1;
    }
    default:
        return 0;
    }
}

void troop_Direction(int32_t moveRequest, uint32_t* direction, uint32_t* speed)
{
    // Forward 1, back 2, left 4, right 8.
    uint32_t d = (uint32_t)(moveRequest >> 1) & 0xF;
    bool walk = (moveRequest & MOVE_WALK) != 0;
    // Directions are eighths of a turn from forward by way of left: left is 2, back 4, right 6.
    // Forward with left is index 5 and gives 1. Where opposite keys cancel but a third is held,
    // the third wins: forward, back and left, index 7, give 2.
    static const int8_t Codes[16] = { -1, 0, 4, -2, 2, 1, 3, 2, 6, 7, 5, 6, -2, 0, 4, -2 };
    int8_t code = Codes[d];
    if (code == -2) { // opposite keys together
        *direction = 0;
        *speed = 0;
    } else if (code == -1) {
        *direction = 0;
        *speed = walk ? 2 : 0;
    } else {
        *direction = (uint32_t)code;
        *speed = walk ? 2 : 1;
    }
}

// Builds the control word from moveRequest, which is read but not cleared here. Without a body it
// returns early, and bodyAlive and grenadeReady keep their previous values.
void troop_PassEnd()
{
    Dcb* f = LocalPlayer.body;
    if (!f) return;
    int32_t m = LocalPlayer.moveRequest;
    // A direction key ends the input lock. Commands already handled in this pass were still
    // refused; later ones get through.
    if (m & (MOVE_FORWARD | MOVE_BACK | MOVE_LEFT | MOVE_RIGHT)) LocalPlayer.inputLocked = 0;
    view_FollowMovement(m);
    uint32_t direction, speed;
    troop_Direction(m, &direction, &speed);
    uint32_t bits = direction | speed << INPUT_SPEED_SHIFT;
    if (LocalPlayer.prone) bits |= INPUT_PRONE;
    if (LocalPlayer.crouched) bits |= INPUT_CROUCHED;
    if ((m & MOVE_JUMP) && !LocalPlayer.prone) bits |= INPUT_JUMP;
    if (m & MOVE_LEAN_LEFT) bits |= INPUT_LEAN_LEFT;
    if (m & MOVE_LEAN_RIGHT) bits |= INPUT_LEAN_RIGHT;
    if (m & MOVE_TURN_LEFT) bits |= INPUT_TURN_LEFT;
    if (m & MOVE_TURN_RIGHT) bits |= INPUT_TURN_RIGHT;
    if (m & MOVE_LOOK_UP) bits |= INPUT_LOOK_UP;
    if (m & MOVE_LOOK_DOWN) bits |= INPUT_LOOK_DOWN;
    // The whole word is replaced, so a key's bit lasts only as long as moveRequest still holds it.
    f->flags2 = bits; // the control word
    // What the mouse callback of the next pass reads.
    LocalPlayer.bodyAlive = (f->flags & DCB_NOT_ALIVE) ? 0 : 1;
    WeaponSlot* cur = player_CurrentSlot();
    LocalPlayer.grenadeReady
        = cur && cur->type && cur->type->weapon_class == WCLASS_GRENADE && wpn_HasAmmo(cur, LocalPlayer.body) ? 1 : 0;
}

// Returns 1 and fills out with the body's placement while zoomed in; otherwise returns 0 and
// leaves out untouched.
int troop_Camera(Dcb* body, Orient* out)
{
    // Camera mounts place the camera at a model node once models are posed
    // in the world; until then only the zoomed view places it.
    if (!body || !out || LocalPlayer.zoomLevel <= 0) return 0;
    *out = body->place;
    return 1;
}

// An override is taken as it is, with neither head offset nor aim pitch added. A null person
// without an override gives all zeros.
void person_EyeOrient(Orient* out, const Dcb* person, const Orient* override)
{
    if (!out) return;
    if (override) {
        *out = *override;
        return;
    }
    if (!person) {
        memset(out, 0, sizeof *out);
        return;
    }
    // The eyes: the position plus the head offset the person tick keeps (a
    // round fired from the root would leave at the hips, under the sight
    // line, and meet the ground in front of a shooter aiming down).
    *out = person->place;
    out->x += person->body_offset.x;
    out->y += person->body_offset.y;
    out->z += person->body_offset.z;
    if (const ObjWeaponWords* w = objw_Of(person)) out->pitch += (BinAngle)w->aimPitch;
}

// The local player and others differ when no weapon is known: the local one shows nothing, another
// person counts as showing one. Mounted, others never show a weapon, while the local player still
// does unless the mount carries a weapon store.
int person_ShowsWeapon(const Dcb* person)
{
    if (!person) return 1;
    const Dcb* f = person;
    if (f->flags & DCB_NOT_ALIVE) return 0;
    const ObjWeaponWords* w = objw_Of(person);
    const WeaponSlot* s = w ? w->currentSlot : nullptr;
    if (person == LocalPlayer.body) {
        if (!s || !s->type) return 0;
        // Weapons with this flag disappear once their last round is gone.
        if ((s->type->flags & WF_NOCLIPSNODRAW) && wpn_GetRounds(s, person, nullptr, nullptr) == 0) return 0;
        return s->type->gfx3 && !(f->mounted_on && objw_CarriesStore(f->mounted_on)) ? 1 : 0;
    }
    if (f->mounted_on) return 0;
    if (!s || !s->type) return 1;
    if ((s->type->flags & WF_NOCLIPSNODRAW) && wpn_GetRounds(s, person, nullptr, nullptr) == 0) return 0;
    return 1;
}
