/*
 * Keeps the state of the one player who plays on this machine: which body is his, which weapon
 * slots he holds, how his scope is set and how strong his hit effects still are. player_initPlayer
 * must find the body before the rest has much to work on, since the other functions reach the
 * current slot through that body's weapon words and mostly do nothing without it. A weapon choice
 * runs from the category or cycle functions into player_EquipSlot, which only names a pending slot
 * and asks for the switch through a hook. player_SaveSlots and player_EndMission put weapons aside
 * at the end of a mission, and the next player_initPlayer takes them back if KeepWeapons is set.
 */
#include "soldiers/player.h"

#include <cstring>

#include "core/errlog.h"
#include "core/rand.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/profile.h"
#include "hud/hitind.h"
#include "mp/scobject.h"
#include "core/netgame.h"
#include "render/shadow.h"
#include "render/viewer.h"
#include "soldiers/troop.h"
#include "soldiers/waypoint.h"
#include "soldiers/weaponview.h"
#include "weapons/action.h"
#include "weapons/objwords.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/itemdef.h"

LocalPlayer_t LocalPlayer;
int32_t GameOptionBits;
// Serves two purposes: the working set when the server store offers none, and the place where
// player_SaveSlots keeps a copy of another set between missions.
WeaponSlotSet LocalSlotSet;
uint8_t LocalSavedSlotState[WPN_SAVED_SLOTS_BYTES];
int32_t SavedCurrentIndex = PLAYER_START_INDEX;
// Set by player_EndMission and read by the next player_initPlayer, so it must outlive player_Reset
// and stays outside LocalPlayer.
int32_t KeepWeapons;

// A restart on this machine's own set keeps the reserves with the clips.
static int32_t s_savedReserves[WPN_CLASSES];
static int32_t s_savedShared[WPN_SHARED_CLIPS];

// An entry may be null; each call made here tests its pointer first, so a program without sound or
// network can leave entries out.
static PlayerHooks s_hooks;

// The table is copied, so the caller's own need not stay alive. Null clears every hook.
void player_SetHooks(const PlayerHooks* hooks)
{
    if (hooks)
        s_hooks = *hooks;
    else
        memset(&s_hooks, 0, sizeof s_hooks);
}

static int32_t NightVision()
{
    return LocalPlayer.nightVision;
}

void player_Reset()
{
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
    // The world's drawing sees the record from here on.
    RenderViewer.nightVision = NightVision;
}

int player_IsAlive()
{
    return LocalPlayer.hasBody && LocalPlayer.bodyAlive;
}

// The local body's weapon words; null without a body.
static ObjWeaponWords* Words()
{
    return objw_Of(LocalPlayer.body);
}

WeaponSlot* player_CurrentSlot()
{
    const ObjWeaponWords* w = Words();
    return w ? w->currentSlot : nullptr;
}

static void NoWeaponSound()
{
    if (s_hooks.noWeaponSound) s_hooks.noWeaponSound();
}

// The position of a slot within the player's set, or -1 for null, without a set, or when the
// difference falls outside the set.
static int32_t SlotIndex(const WeaponSlot* slot)
{
    if (!slot || !LocalPlayer.slots) return -1;
    ptrdiff_t i = slot - LocalPlayer.slots->slots;
    return i >= 0 && i < WPN_SLOTS ? (int32_t)i : -1;
}

// ---- mission start and end ----

int player_initPlayer()
{
    player_Reset();
    view_ResetScope();
    view_ResetRaise();
    // A radarStart of 0.25 leaves 0.75, stored as 49152 in 16.16. The limits keep the range
    // between 4096 (1/16) and 65536 (1.0).
    float radar = 1.0f - PlayerStart.radarStart;
    if (!(radar >= 0.0625f)) radar = 0.0625f; // NaN too
    if (radar > 1.0f) radar = 1.0f;
    LocalPlayer.radarRange = LocalPlayer.mapRange = (int32_t)(radar * 65536.0f);
    LocalPlayer.lockOnSound = wsnd_FindTrigger("LPLOCKONME");
    LocalPlayer.dotSize = 1;
    LocalPlayer.nightVision = (PlayerStart.missionFlags & 0x400000) ? 1 : 0;

    // A joined machine knows its body by the slot the server gave it: the
    // copies of the players' bodies it received carry no network ids, so
    // the id search below would take the first player's body for anyone's.
    Dcb* body = NetGame && !LocalServer ? scobj_OwnBody() : nullptr;
    // The search by owner id runs only in a single-player game or on the server. A joined machine
    // skips it even when scobj_OwnBody found nothing, and then fails below.
    for (int32_t i = 0; OItems && i < DCB_OITEMS && !body && !(NetGame && !LocalServer); i++)
        if ((OItems[i].flags & DCB_PLAYER_BODY) && objw_Of(&OItems[i])->ownerId == LocalNetPlayerId) body = &OItems[i];
    if (!body) {
        // A dedicated host's own slot has no body by design: nothing to report.
        if (!(NetGame && LocalServer && !ServerHasPlayer))
            sys_ErrLog("player_initPlayer: no player body for this machine's player");
        // The record was reset above, so hasBody stays 0 and player_IsAlive answers no after this
        // return.
        return 0;
    }
    ObjWeaponWords* w = objw_Of(body);
    LocalPlayer.body = body;
    LocalPlayer.hasBody = 1;
    // Only the state at the start is taken here; nothing else in these functions updates
    // bodyAlive.
    LocalPlayer.bodyAlive = (body->flags & DCB_NOT_ALIVE) ? 0 : 1;
    // The body's control type ("troop" on foot) takes its commands.
    LocalPlayer.controlHandler = body->def ? body->def->control_command : nullptr;
    LocalPlayer.controlPerPass = body->def ? body->def->control_pass : nullptr;
    LocalPlayer.currentIndex = PLAYER_START_INDEX;
    body->char_class = PlayerStart.characterType;
    str_Copy(body->name, sizeof body->name, PlayerStart.name ? PlayerStart.name : "");
    w->faceNumber = PlayerStart.faceNumber;
    WeaponListEntry entries[PROFILE_WEAPONS];
    memset(entries, 0, sizeof entries);
    if (PlayerStart.weaponNames && PlayerStart.weaponNamesBytes > 0)
        profile_ExpandWeaponList(entries, PlayerStart.weaponNames, (size_t)PlayerStart.weaponNamesBytes);
    for (int32_t i = 0; i < WPN_LIST_ENTRIES; i++) {
        LocalPlayer.weaponList[i].enabled = entries[i].present;
        str_CopyN(LocalPlayer.weaponList[i].name, sizeof LocalPlayer.weaponList[i].name, entries[i].name,
            sizeof entries[i].name);
    }
    w->halfExtents[0] = w->halfExtents[1] = 0;
    w->halfExtents[2] = 45875; // 0.7

    WpnPersonStore st;
    // The server's own set for this body is preferred, so the player's changes act directly on the
    // slots the server uses. Otherwise the local set stands in.
    if (LocalServer && WpnServerStoreOf && WpnServerStoreOf(body, &st) && st.set) {
        LocalPlayer.slots = st.set;
    } else {
        LocalPlayer.slots = &LocalSlotSet;
        sys_ErrLog("player_initPlayer: not using net weapon slots");
    }
    LocalPlayer.savedSlotState = LocalSavedSlotState;

    if (KeepWeapons) {
        // The saved weapons lie in LocalSlotSet. A different set gets a copy of them; if the
        // player already uses LocalSlotSet, the slots are in place and only the reserves and
        // shared clips, which player_Reset wiped, must come back.
        if (LocalPlayer.slots != &LocalSlotSet) {
            *LocalPlayer.slots = LocalSlotSet;
        } else {
            memcpy(LocalPlayer.reserves, s_savedReserves, sizeof s_savedReserves);
            memcpy(LocalPlayer.sharedClips, s_savedShared, sizeof s_savedShared);
        }
        // The saved slots still name the previous mission's body as owner, so each is given the
        // new one.
        for (WeaponSlot& s : LocalPlayer.slots->slots)
            s.owner = body;
        int32_t i = SavedCurrentIndex >= 0 && SavedCurrentIndex < WPN_SLOTS ? SavedCurrentIndex : PLAYER_START_INDEX;
        w->currentSlot = &LocalPlayer.slots->slots[i];
        w->weaponIndex = wpn_IdOf(w->currentSlot->type);
        LocalPlayer.currentIndex = i;
    } else {
        // The order matters: the slots are emptied and loaded, the start rounds of the loaded
        // weapons are summed per ammunition class, the sums become the reserves, and only then are
        // clips filled. Class 0 gets no count.
        wpnslots_ClearAll(LocalPlayer.slots, body);
        wpnslots_loadall(LocalPlayer.slots, body, LocalPlayer.weaponList);
        int32_t sums[WPN_CLASSES];
        wpnslots_SumStartRounds(LocalPlayer.slots, sums, body->char_class);
        for (int32_t c = 1; c < WPN_CLASSES; c++)
            ammo_SetCount(sums[c], c, body);
        wpnslots_FillClips(LocalPlayer.slots, body);
        // player_SelectSlot comes first because it sets the current slot directly, without a
        // switch, which player_SelectCategory can then start from. While the body is still flagged
        // inactive, the second call goes no further than the scope slot.
        player_SelectSlot(PLAYER_START_INDEX);
        player_SelectCategory(PLAYER_START_INDEX);
        LocalPlayer.heloWord = 0;
        sys_ErrLog("player_initplayer: loading all weapons for dev");
    }
    body->flags &= ~DCB_INACTIVE;
    if (!body->shadow && GameSettings.shadow_quality > 0) body->shadow = shadow_Register(body, 1);
    // A network game's list comes with the player's spawn.
    if (!NetGame) player_BuildMissionGoals();
    return 1;
}

void player_SaveSlots()
{
    if (!LocalPlayer.slots) return;
    if (LocalPlayer.slots != &LocalSlotSet) LocalSlotSet = *LocalPlayer.slots;
    // The current slot is read through the body's weapon words, so this must run while the body
    // still exists. Without a usable slot the last chosen index is saved instead.
    int32_t i = SlotIndex(player_CurrentSlot());
    SavedCurrentIndex = i >= 0 ? i : LocalPlayer.currentIndex;
    memcpy(s_savedReserves, LocalPlayer.reserves, sizeof s_savedReserves);
    memcpy(s_savedShared, LocalPlayer.sharedClips, sizeof s_savedShared);
}

void player_EndMission(int32_t endCode)
{
    player_SaveSlots();
    // The slots are saved for every end code, but only code 8 makes the next start use them.
    KeepWeapons = endCode == 8 ? 1 : 0;
}

// ---- weapon choice ----

int player_SelectSlot(int32_t index)
{
    // Tries the wanted slot, then the other ranks of its category from the lowest, then the whole
    // set from the front. An index out of range, such as -1, goes straight to the last search.
    // Returns 0 only when there is no body, no set or no weapon at all.
    ObjWeaponWords* w = Words();
    WeaponSlotSet* set = LocalPlayer.slots;
    if (!w || !set) return 0;
    WeaponSlot* found = nullptr;
    if (index >= 0 && index < WPN_SLOTS) {
        if (set->slots[index].type) {
            found = &set->slots[index];
        } else {
            int32_t base = index / WPN_RANKS * WPN_RANKS;
            for (int32_t r = 0; r < WPN_RANKS && !found; r++)
                if (set->slots[base + r].type) found = &set->slots[base + r];
        }
    }
    for (int32_t i = 0; i < WPN_SLOTS && !found; i++)
        if (set->slots[i].type) found = &set->slots[i];
    if (!found) return 0;
    w->currentSlot = found;
    // The weapon id must follow the slot pointer, so both are set together.
    w->weaponIndex = wpn_IdOf(found->type);
    return 1;
}

// Takes a weapon the player may hold: a primary or secondary weapon even
// when empty, anything else only with rounds.
static bool Usable(const WeaponSlot* s, const Dcb* body, bool byRounds)
{
    if (!s->type) return false;
    if (s->type->weapon_class == WCLASS_PRIMARY || s->type->weapon_class == WCLASS_SECONDARY) return true;
    return byRounds ? wpn_GetRounds(s, body, nullptr, nullptr) > 0 : wpn_HasAmmo(s, body) != 0;
}

// Asking for another category takes exactly the wanted slot if it is usable; asking for the
// category already in hand steps on to its next usable rank. Mounted bodies are refused.
void player_SelectCategory(int32_t index)
{
    Dcb* body = LocalPlayer.body;
    ObjWeaponWords* w = Words();
    WeaponSlotSet* set = LocalPlayer.slots;
    if (!w || !set || index < 0 || index >= WPN_SLOTS || body->mounted_on) return;
    LocalPlayer.grenadeHoldStart = 0;
    int32_t category = index / WPN_RANKS;
    WeaponSlot* cur = w->currentSlot;
    // Pressing the key of the weapon being reloaded is ignored, so the reload isn't broken off by
    // a change of rank.
    if (cur && cur->type && cur->state == WA_RELOAD && cur->type->category == category) return;
    if (!cur || !cur->type) {
        if (!player_SelectSlot(index) && !player_SelectSlot(-1)) return;
        cur = w->currentSlot;
    }
    view_SetScopeSlot(cur);
    if (body->flags & (DCB_INACTIVE | DCB_NOT_ALIVE)) return;
    int32_t start = 0;
    if (category == cur->type->category) {
        start = cur->type->rank;
    } else if (Usable(&set->slots[index], LocalPlayer.body, false)) {
        LocalPlayer.currentIndex = index;
        player_EquipSlot(&set->slots[index]);
        return;
    }
    // The search begins one past the start rank and wraps, so the last try is the start rank
    // itself. With the current weapon at rank 1 it tries rank 2 first and rank 1 last. For another
    // category start is 0, and rank 0 comes last.
    for (int32_t k = 1; k <= WPN_RANKS; k++) {
        int32_t i = category * WPN_RANKS + (start + k) % WPN_RANKS;
        if (Usable(&set->slots[i], LocalPlayer.body, true)) {
            LocalPlayer.currentIndex = i;
            player_EquipSlot(&set->slots[i]);
            return;
        }
    }
    NoWeaponSound();
}

// Steps to the next filled slot either way, whether or not that weapon has rounds, unlike the
// choice by category.
void player_CycleWeapon(int32_t direction)
{
    ObjWeaponWords* w = Words();
    WeaponSlotSet* set = LocalPlayer.slots;
    if (!w || !set || LocalPlayer.body->mounted_on || !w->currentSlot || !w->currentSlot->type) return;
    int32_t from = wpnslots_IndexOf(w->currentSlot->type);
    if (from < 0) return;
    int32_t step = direction < 0 ? -1 : 1;
    for (int32_t k = 1; k <= WPN_SLOTS; k++) {
        // The remainder of a negative number is negative in C++, hence the second step: from slot
        // 0 backwards, -1 becomes WPN_SLOTS - 1. The last k returns to the starting slot, which
        // ends the search without a switch.
        int32_t i = ((from + step * k) % WPN_SLOTS + WPN_SLOTS) % WPN_SLOTS;
        if (!set->slots[i].type) continue;
        if (i != from) {
            LocalPlayer.currentIndex = i;
            player_EquipSlot(&set->slots[i]);
        }
        return;
    }
}

// Only requests the change: the body's currentSlot is left alone here, and pendingSlot holds the
// choice until the switch is made.
void player_EquipSlot(WeaponSlot* slot)
{
    WeaponSlot* cur = player_CurrentSlot();
    if (!slot || !slot->type || !cur || !cur->type) return;
    const WeaponType* t = slot->type;
    if ((t->flags & WF_SCOPED) && t->scope_max_mag) {
        // A scoped weapon's zoom is brought to at least 2 and then to at most its maximum; the
        // maximum is applied last and so wins.
        if (slot->zoomLevel < 2) slot->zoomLevel = 2;
        if (slot->zoomLevel > t->scope_max_mag) slot->zoomLevel = t->scope_max_mag;
    }
    LocalPlayer.pendingSlot = slot;
    // The weapon state machine hands over to the pending slot: at once for a
    // weapon of the same category, after the lowering for another.
    if (t->category == cur->type->category) {
        if (!RaiseTransition.active && s_hooks.requestSwitchRank) s_hooks.requestSwitchRank(cur);
    } else if (s_hooks.requestSwitchFrom && s_hooks.requestSwitchFrom(cur) && cur->requestedState == WA_SWITCHFROM) {
        view_StartRaise(0);
    }
    // The offset is cleared before the matrix is rebuilt, so the new weapon doesn't inherit the
    // old one's displacement.
    memset(LocalPlayer.weaponOffset, 0, sizeof LocalPlayer.weaponOffset);
    view_BuildWeaponMatrix();
    view_EquipSlot(slot);
}

// ---- pick-up, drop, refill ----

int player_PickUpWeapon(Dcb* taker, Dcb* weaponObject)
{
    // Returns 1 for any valid attempt, even if no slot took the weapon; 0 means the taker isn't
    // this machine's living player or the object is already taken.
    const ObjWeaponWords* w = objw_Of(weaponObject);
    if (!taker || taker != LocalPlayer.body || (taker->flags & DCB_NOT_ALIVE) || !w || w->taken) return 0;
    WeaponSlot* slot = wpnslots_AddWeapon(LocalPlayer.slots, taker, weaponObject);
    if (slot) {
        if (s_hooks.sendPickUp) s_hooks.sendPickUp(dcb_NetIndex(weaponObject));
        player_EquipSlot(slot);
    }
    return 1;
}

int player_RequestDropWeapon(Dcb* person)
{
    if (!netgame_HasLocalPlayer()) return 0; // no client runs here
    return player_DropWeapon(person);
}

int player_DropWeapon(Dcb* person)
{
    const ObjWeaponWords* w = objw_Of(person);
    if (!w || !w->currentSlot || !w->currentSlot->type) return 0;
    // During a switch the weapon being changed to is the one dropped. The slot isn't emptied here;
    // the drop only goes out through the hook.
    WeaponSlot* slot = LocalPlayer.pendingSlot ? LocalPlayer.pendingSlot : w->currentSlot;
    const WeaponType* t = slot->type;
    if (!t || (t->flags & WF_NOTDROPABLE)) return 0;
    int32_t s, c;
    const Orient& place = person->place;
    // The product below reaches 2^38 at a full sine or cosine, so it is formed in 64 bits before
    // the shift.
    math_SinCos(place.yaw, &s, &c);
    // One unit ahead along the yaw; the sine table is 2^22 = 1.0.
    FixedVec at = { place.x + (int32_t)(((int64_t)c * 65536) >> 22), place.y + (int32_t)(((int64_t)s * 65536) >> 22),
        place.z };
    if (s_hooks.sendDrop)
        s_hooks.sendDrop(person, t->itemType, wpn_IdOf(t), &at, place.yaw, place.pitch,
            (person->flags & DCB_INDOORS) ? 3 : 2);
    return 1;
}

void player_RefillAmmo(Dcb* person)
{
    if (!person) return;
    WpnPersonStore st;
    WeaponSlotSet* set = nullptr;
    // On the server any person with a stored set can be refilled; elsewhere only this machine's
    // own body can.
    if (WpnServerStoreOf && LocalServer && WpnServerStoreOf(person, &st) && st.set)
        set = st.set;
    else if (person == LocalPlayer.body)
        set = LocalPlayer.slots;
    if (!set) return;
    // Emptying the clips first makes the refill start from the same state as a fresh load, with
    // the start rounds alone deciding the totals.
    wpnslots_EmptyClips(set, person);
    int32_t sums[WPN_CLASSES];
    wpnslots_SumStartRounds(set, sums, person->char_class);
    for (int32_t c = 1; c < WPN_CLASSES; c++)
        ammo_SetCount(sums[c], c, person);
    wpnslots_FillClips(set, person);
}

// ---- sight zero and zoom ----

static int ZoomedView()
{
    return LocalPlayer.zoomLevel > 0;
}

void player_StepZero(int32_t step)
{
    WeaponSlot* s = player_CurrentSlot();
    Dcb* body = LocalPlayer.body;
    if (!ZoomedView() || !s || !s->type || !s->type->scope_max_zero || !body) return;
    const WeaponType* t = s->type;
    int32_t v = s->zeroSetting + step;
    if (v > t->scope_max_zero) v = t->scope_max_zero;
    // Scoped weapons have one extra setting below zero, -1, which gives no elevation at all. The
    // upper limit of 127 keeps the value within the int8_t field.
    int32_t low = (t->flags & WF_SCOPED) ? -1 : 0;
    if (v < low) v = low;
    if (v > 127) v = 127;
    if (v != s->zeroSetting && s_hooks.zeroSound) s_hooks.zeroSound();
    BinAngle old = s->sightElevation;
    s->zeroSetting = (int8_t)v;
    // The range is 16.16, so 300 units become 19660800. Anything from 32768 units up would
    // overflow 32 bits and is capped.
    int64_t range = (int64_t)t->zeroStep * v * 65536;
    if (range > INT32_MAX) range = INT32_MAX;
    s->sightElevation = v == -1 ? 0 : wpn_DropAngle(t, (int32_t)range, nullptr);
    // Only the change is added, so repeated steps don't pile up: going from an elevation of 1000
    // to 1500 raises the pitch by 500, and stepping back takes the same 500 away.
    body->place.pitch += s->sightElevation - old;
}

// Also repairs the stored level. With a maximum of 8, a stored 0 (not yet chosen) becomes 8, 1
// becomes 2 and 12 becomes 8. A weapon without magnification ends at 0.
void player_GetZoomLevel(int32_t* level, int32_t* maximum)
{
    WeaponSlot* s = player_CurrentSlot();
    int32_t m = s && s->type ? s->type->scope_max_mag : 0;
    int32_t l = s ? s->zoomLevel : 0;
    if (l == 0) l = m;
    if (l <= 1) l = 2;
    if (l > m) l = m;
    if (s) s->zoomLevel = l;
    if (level) *level = l;
    if (maximum) *maximum = m;
}

void player_Zoom(int32_t in)
{
    WeaponSlot* s = player_CurrentSlot();
    if (!ZoomedView() || !s || !s->type) return;
    int32_t level, m;
    player_GetZoomLevel(&level, &m);
    // Moves by 2 within the limits: with a maximum of 8, zooming in from 7 gives 8, and zooming
    // out from 3 gives 2. The sound plays only if the level changes.
    int32_t next;
    if (in)
        next = level + 2 < m ? level + 2 : m;
    else
        next = level >= 4 ? (level - 2 < m ? level - 2 : m) : 2;
    if (next != level && s_hooks.zoomSound) s_hooks.zoomSound();
    s->zoomLevel = next;
}

// ---- per update ----

static void Decay(int32_t* v, int32_t by)
{
    *v = *v > by ? *v - by : 0;
}

void player_FrameUpdate()
{
    if (!LocalPlayer.body || !netgame_HasLocalPlayer()) return;
    view_FrameStep();
    // The link must hold from both sides; it is dropped once the object is dead, has lost its type
    // or definition, or no longer points back to this body.
    if (Dcb* linked = LocalPlayer.linkedObject) {
        if ((linked->flags & DCB_NOT_ALIVE) || linked->type_index == 0 || !linked->def ||
            linked->link != LocalPlayer.body)
            LocalPlayer.linkedObject = nullptr;
    }
    Decay(&LocalPlayer.hitShake, 2);
    Decay(&LocalPlayer.hitFlash, 2);
    Decay(&LocalPlayer.blastFlash, 4);
    // The tint fades only down to 196 here; lower values are left as they are.
    if (LocalPlayer.screenTint > 196) LocalPlayer.screenTint--;
    // Each component moves 128 toward zero without crossing it: 300 becomes 172, then 44, then 0.
    for (int32_t& a : LocalPlayer.viewShake)
        a = a > 128 ? a - 128 : (a < -128 ? a + 128 : 0);
    act_UpdateRamps();
    if (LocalPlayer.medicWait > 0) LocalPlayer.medicWait--;
    player_AdvanceCoopGoal();
}

void player_HitFlash(Dcb* victim, Dcb* source)
{
    // The HUD shows where the hit came from; hurting himself lights all round.
    if (source) {
        const FixedVec from { source->place.x, source->place.y, source->place.z };
        hud_AddHitIndicator(source, &from, victim && source == victim ? HUDHIT_SELF : HUDHIT_HIT);
    }
    // Hits add up to a limit of 255: three at once give 120, 240 and 255. At 2 per update, a
    // single flash is gone after 60 updates and its shake of 10 after 5. Both apply even without a
    // source.
    LocalPlayer.hitFlash = LocalPlayer.hitFlash + 120 > 255 ? 255 : LocalPlayer.hitFlash + 120;
    LocalPlayer.hitShake = LocalPlayer.hitShake + 10 > 255 ? 255 : LocalPlayer.hitShake + 10;
}

void player_RandomShake()
{
    // The 16 random bits fill the upper half of the angle, so every direction round the turn can
    // occur, while the length of the shake stays the same.
    BinAngle a = (BinAngle)((uint32_t)(math_Random() & 0xFFFF) << 16);
    int32_t s, c;
    math_SinCos(a, &s, &c);
    LocalPlayer.randomShake[0] = s * 8;
    LocalPlayer.randomShake[1] = c * 8;
}

// ---- the hooks the commands use ----

const PlayerHooks* player_Hooks()
{
    // Points to the live table, so a later player_SetHooks shows through a pointer already held.
    return &s_hooks;
}

int32_t PlayerMissionRunning;


