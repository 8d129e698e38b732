/*
 * Keeps the weapon slots of a person and moves ammunition between reserves and clips. Each weapon
 * type has one fixed place in a set, worked out from its category and rank. The ammunition calls
 * choose where a count lives: a mounted gun, the mana word for class 1, a weapon-store object's
 * own counts, or the reserves found by wpnslots_StoreOf. Reloading is built on those calls: it
 * gives the clip back and then draws a full one. On a server, WpnServerStoreOf can supply each
 * person's arrays; otherwise those of LocalPlayer are used.
 */
#include "weapons/wpnslots.h"

#include <cstring>

#include "core/errlog.h"
#include "core/str.h"
#include "core/netgame.h"
#include "soldiers/player.h"
#include "weapons/objwords.h"
#include "world/dcb.h"

// The gun or vehicle the person mans, null for none or no person.
static Dcb* Mount(const Dcb* person)
{
    return person ? person->mounted_on : nullptr;
}

int (*WpnServerStoreOf)(const Dcb* person, WpnPersonStore* out);

// Returns the smaller value, held to the int32_t range. Callers form sums and products in 64 bits
// first, so they saturate here instead of overflowing.
static int32_t Min64(int64_t a, int64_t b)
{
    int64_t m = a < b ? a : b;
    return m > INT32_MAX ? INT32_MAX : (m < INT32_MIN ? INT32_MIN : (int32_t)m);
}

static bool ValidClass(int32_t c)
{
    return c >= 0 && c < WPN_CLASSES;
}

// ---- slots and sets ----

int32_t wpnslots_IndexOf(const WeaponType* type)
{
    if (!type || type->category < 0 || type->category >= WPN_CATEGORIES || type->rank < 0 || type->rank >= WPN_RANKS)
        return -1;
    // Category 2, rank 5 gives 2 * 18 + 5 = 41; the highest place is 9 * 18 + 17 = 179.
    return type->category * WPN_RANKS + type->rank;
}

void wpnslots_InitSlot(WeaponSlot* slot, WeaponType* type, Dcb* owner)
{
    if (!slot) return;
    memset(slot, 0, sizeof *slot);
    slot->owner = owner;
    slot->type = type;
    slot->state = slot->requestedState = slot->previousState = WA_IDLE;
    // -1 marks a weapon without a zero setting; only scoped or sighted types get 0 below.
    slot->zeroSetting = -1;
    if (!type) return;
    slot->zoomLevel = type->scope_max_mag;
    if (type->flags & (WF_SCOPED | WF_SIGHTED)) {
        slot->zeroSetting = 0;
        slot->sightElevation = 0; // the drop angle of a zero range
    }
}

void wpnslots_ClearAll(WeaponSlotSet* set, Dcb* owner)
{
    if (!set) return;
    for (WeaponSlot& s : set->slots)
        wpnslots_InitSlot(&s, nullptr, owner);
}

WeaponSlot* wpnslots_AddType(WeaponSlotSet* set, WeaponType* type, Dcb* owner)
{
    int32_t i = wpnslots_IndexOf(type);
    // A null type already gave -1. A taken place is refused, even when it holds this same type.
    if (!set || i < 0 || set->slots[i].type) return nullptr;
    wpnslots_InitSlot(&set->slots[i], type, owner);
    return &set->slots[i];
}

WeaponSlot* wpnslots_AddWeapon(WeaponSlotSet* set, Dcb* owner, Dcb* pickedUp)
{
    const ObjWeaponWords* w = objw_Of(pickedUp);
    WeaponType* type = w ? wpn_GetType(w->currentWeaponId) : nullptr;
    int32_t i = wpnslots_IndexOf(type);
    if (!set || i < 0) return nullptr;
    // Unlike wpnslots_AddType, a taken place is no failure: its slot is returned with clip and
    // settings untouched.
    if (!set->slots[i].type) wpnslots_InitSlot(&set->slots[i], type, owner);
    return &set->slots[i];
}

WeaponSlot* wpnslots_FindByType(const WeaponType* type, WeaponSlotSet* set)
{
    if (!type || !set) return nullptr;
    for (WeaponSlot& s : set->slots)
        if (s.type == type) return &s;
    return nullptr;
}

void wpnslots_loadall(WeaponSlotSet* set, Dcb* owner, WeaponListItem* list)
{
    if (!set || !list) return;
    for (int32_t e = 0; e < WPN_LIST_ENTRIES; e++) {
        WeaponListItem* item = &list[e];
        // A disabled entry is passed over whole, so its type pointer keeps its earlier value.
        if (!item->enabled) continue;
        // Cleared before the lookups, so an entry whose name is not found does not keep a type
        // from an earlier load.
        item->type = nullptr;
        // One character longer than the field, which leaves room for the end when a name fills it
        // completely.
        char name[sizeof item->name + 1];
        str_CopyN(name, sizeof name, item->name, sizeof item->name);
        int32_t id = wpn_FindIndex(name);
        if (id < 0) {
            sys_ErrLogF("wpnslots_loadall: couldn't find wpn index %s", name);
            continue;
        }
        WeaponType* type = wpn_GetType(id);
        // Id 0 passes the test above but is no real weapon; wpn_GetType accepts only 1 to 59.
        if (!type) {
            sys_ErrLogF("wpnslots_loadall: couldn't find wpn %s", name);
            continue;
        }
        item->type = type;
        WeaponSlot* slot = &set->slots[wpnslots_IndexOf(type)];
        // The first entry for a place wins. A later one is only logged, though its list entry
        // keeps the type it was given.
        if (!slot->type)
            wpnslots_InitSlot(slot, type, owner);
        else
            sys_ErrLogF("wpnslots_loadall: overloading wpn %s in category %i rank %i, with wpn %s", slot->type->name,
                slot->type->category, slot->type->rank, name);
    }
    if (owner && owner == LocalPlayer.body) {
        // The order is the priority: the first of these present in the set becomes the special
        // slot, and with none of them it stays null.
        static const char* const Specials[] = { "WPN_CAR15M203HE", "WPN_M16M203HE", "WPN_MEDPACK" };
        LocalPlayer.specialSlot = nullptr;
        for (const char* s : Specials) {
            // An unknown name needs no test of its own: it runs through as a null type and comes
            // out as -1.
            int32_t i = wpnslots_IndexOf(wpn_GetType(wpn_FindIndex(s)));
            if (i >= 0 && set->slots[i].type) {
                LocalPlayer.specialSlot = &set->slots[i];
                break;
            }
        }
        LocalPlayer.slotBeforeSpecial = nullptr;
    }
}

void wpnslots_SaveState(const WeaponSlotSet* set, uint8_t out[WPN_SAVED_SLOTS_BYTES])
{
    if (!set || !out) return;
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        uint8_t* p = out + i * WPN_SLOT_STATE_BYTES;
        uint32_t zoom = (uint32_t)set->slots[i].zoomLevel;
        p[0] = (uint8_t)set->slots[i].zeroSetting;
        // The unused bytes are written too, so the saved block does not depend on what the buffer
        // held before.
        p[1] = p[2] = p[3] = 0;
        // Low byte first, whatever the machine's byte order: a zoom of 300 (0x12C) is stored as 2C
        // 01 00 00.
        for (int b = 0; b < 4; b++)
            p[4 + b] = (uint8_t)(zoom >> (8 * b));
    }
}

void wpnslots_RestoreState(WeaponSlotSet* set, const uint8_t in[WPN_SAVED_SLOTS_BYTES])
{
    if (!set || !in) return;
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        const uint8_t* p = in + i * WPN_SLOT_STATE_BYTES;
        // The signed cast brings back the -1 of weapons without a zero setting, which was saved as
        // 255.
        set->slots[i].zeroSetting = (int8_t)p[0];
        set->slots[i].zoomLevel = (int32_t)((uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24);
    }
}

int32_t wpn_GetStartRounds(const WeaponType* type, int32_t characterType)
{
    if (!type) return 0;
    // Character types 5 to 8 select classrounds 0 to 3. An entry of 0 means no special amount, so
    // a sniper (type 7) with classrounds[2] = 0 gets startrounds.
    if (characterType >= 5 && characterType <= 8 && type->classrounds[characterType - 5] != 0)
        return type->classrounds[characterType - 5];
    return type->startrounds;
}

// Weapons of the same ammunition class add up: two that start with 90 and 60 rounds give 150. The
// carry maximum is not applied here, and a null set leaves all zeros.
void wpnslots_SumStartRounds(const WeaponSlotSet* set, int32_t out[WPN_CLASSES], int32_t characterType)
{
    if (!out) return;
    memset(out, 0, sizeof(int32_t) * WPN_CLASSES);
    if (!set) return;
    for (const WeaponSlot& s : set->slots)
        if (s.type && ValidClass(s.type->ammoclass))
            out[s.type->ammoclass] = Min64((int64_t)out[s.type->ammoclass] + wpn_GetStartRounds(s.type, characterType), INT32_MAX);
}

void wpnslots_SetSlotAmmo(WeaponSlot* slot, Dcb* person, int32_t n)
{
    if (slot && slot->type) ammo_SetCount(n, slot->type->ammoclass, person);
}

// ---- where the ammunition lives ----

int wpnslots_StoreOf(const Dcb* person, WpnPersonStore* out)
{
    if (!person || !out) return 0;
    // The server's answer counts only when it has both arrays. Its set may still be null, which
    // wpn_ReloadSlot tests for itself.
    if (LocalServer && WpnServerStoreOf && WpnServerStoreOf(person, out) && out->reserves && out->sharedClips)
        return 1;
    // All three fields are overwritten, so nothing a declined server call wrote remains. The
    // person is not looked at here.
    out->set = LocalPlayer.slots;
    out->reserves = LocalPlayer.reserves;
    out->sharedClips = LocalPlayer.sharedClips;
    return 1;
}

static int32_t* Reserve(const Dcb* person, int32_t c)
{
    WpnPersonStore st;
    if (!ValidClass(c) || !wpnslots_StoreOf(person, &st)) return nullptr;
    // The pointer leads into the store's array, not into the local st, so it stays usable after
    // the return.
    return &st.reserves[c];
}

static int32_t CarryMax(int32_t c)
{
    return ValidClass(c) ? ammoclass_max_carry[c] : 0;
}

// Mana is handled as a 16-bit value, so larger results must be held to that range before the cast.
static int16_t ClampMana(int64_t v)
{
    return (int16_t)(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
}

int32_t ammo_GetCount(int32_t c, const Dcb* person)
{
    // Tested before the person, so even a null person reads as fully stocked. The stored counts
    // are not touched.
    if (GameRuleFlags & RULE_INFINITE_AMMO) return CarryMax(c);
    if (!person || !ValidClass(c)) return 0;
    if (Dcb* mount = Mount(person)) {
        // Class 1 is mana and lives in the mount's own word; every other class is read from the
        // mount's store.
        if (c == 1) return mount->mana > 0 ? mount->mana : 0;
        return objw_GetAmmo(mount, c);
    }
    if (c == 1) return person->mana > 0 ? person->mana : 0; // -1: no mana
    if (objw_CarriesStore(person)) return objw_GetAmmo(person, c);
    const int32_t* r = Reserve(person, c);
    return r ? *r : 0;
}

// Reads the person's reserve itself, past the infinite ammunition rule, the mount, mana and weapon
// store that ammo_GetCount considers.
int32_t ammo_GetCarried(int32_t c, const Dcb* person)
{
    const int32_t* r = person ? Reserve(person, c) : nullptr;
    return r ? *r : 0;
}

int32_t ammo_SetCount(int32_t n, int32_t c, Dcb* person)
{
    if (!person || !ValidClass(c)) return 0;
    if (c == 1) {
        person->mana = ClampMana(Min64(n, CarryMax(1)));
        return person->mana;
    }
    if (objw_CarriesStore(person)) return objw_SetAmmo(person, n, c);
    int32_t* r = Reserve(person, c);
    if (!r) return 0;
    // With a carry maximum of 100, setting 150 stores 100 and setting -5 stores 0.
    int32_t v = Min64(n, CarryMax(c));
    *r = v < 0 ? 0 : v;
    return *r;
}

// Returns the new count, not the amount taken in: with 180 held and a maximum of 200, adding 50
// returns 200. The mount is not consulted, so the rounds go to the person even while mounted.
int32_t ammo_Add(int32_t n, int32_t c, Dcb* person)
{
    if (!person || !ValidClass(c)) return 0;
    if (c == 1) {
        person->mana = ClampMana(Min64((int64_t)person->mana + n, CarryMax(1)));
        return person->mana;
    }
    if (objw_CarriesStore(person)) return objw_AddAmmo(person, n, c);
    int32_t* r = Reserve(person, c);
    if (!r) return 0;
    int32_t v = Min64((int64_t)*r + n, CarryMax(c));
    *r = v < 0 ? 0 : v;
    return *r;
}

void ammo_Subtract(int32_t n, int32_t c, Dcb* person)
{
    if (!person || !ValidClass(c)) return;
    if (Dcb* mount = Mount(person)) {
        objw_UseAmmo(n, mount, c);
        return;
    }
    if (c == 1) {
        person->mana = ClampMana((int64_t)person->mana - n < 0 ? 0 : (int64_t)person->mana - n);
        return;
    }
    // A weapon-store object spends the counts it reads and adds to, never
    // the local player's reserve.
    if (objw_CarriesStore(person)) {
        objw_UseAmmo(n, person, c);
        return;
    }
    ammo_Take(n, c, person);
}

// Spends straight from the reserve, without looking at mount, mana or weapon store; ammo_Subtract
// comes here once those cases are handled. Taking more than is held leaves 0.
void ammo_Take(int32_t n, int32_t c, Dcb* person)
{
    int32_t* r = person ? Reserve(person, c) : nullptr;
    if (!r) return;
    int64_t v = (int64_t)*r - n;
    *r = v < 0 ? 0 : Min64(v, INT32_MAX);
}

int32_t ammo_GetSharedClip(int32_t n, const Dcb* person)
{
    if (n < 0 || n >= WPN_SHARED_CLIPS || !person) return 0;
    // For a mount or a weapon-store object the clip number is used as an index into its store
    // counts.
    if (Dcb* mount = Mount(person)) return objw_GetAmmo(mount, n);
    if (objw_CarriesStore(person)) return objw_GetAmmo(person, n);
    WpnPersonStore st;
    return wpnslots_StoreOf(person, &st) ? st.sharedClips[n] : 0;
}

void ammo_SetSharedClip(int32_t n, Dcb* person, int32_t value)
{
    // Writes to a mounted person or a weapon-store object are ignored, because their shared clips
    // are read from store counts and not from this array.
    if (n < 0 || n >= WPN_SHARED_CLIPS || !person || Mount(person) || objw_CarriesStore(person)) return;
    WpnPersonStore st;
    if (wpnslots_StoreOf(person, &st)) st.sharedClips[n] = value;
}

// ---- clips ----

int32_t wpn_ClipCount(const WeaponSlot* slot, const Dcb* person)
{
    if (!slot || !slot->type) return 0;
    // Every weapon with the same clipslot sees the same count; 0 means the slot keeps its own.
    if (slot->type->clipslot) return ammo_GetSharedClip(slot->type->clipslot, person);
    return slot->clipRounds;
}

int wpn_HasAmmo(const WeaponSlot* slot, const Dcb* person)
{
    if (!slot || !slot->type) return 0;
    // Without a clip (clipsize -1) only the reserve decides. Tests are for non-zero, so an
    // unlimited count of -1 also passes.
    if (slot->type->clipsize != -1 && wpn_ClipCount(slot, person) != 0) return 1;
    return ammo_GetCount(slot->type->ammoclass, person) != 0;
}

int32_t wpn_GetRounds(const WeaponSlot* slot, const Dcb* person, int32_t* reserve, int32_t* clip)
{
    int32_t r = 0, c = 0;
    // Both results are set to 0 first, so a missing person, definition or type still gives the
    // caller defined values.
    if (person && person->def && slot && slot->type) {
        r = ammo_GetCount(slot->type->ammoclass, person);
        c = slot->type->clipsize == -1 ? 0 : wpn_ClipCount(slot, person);
    }
    if (reserve) *reserve = r;
    if (clip) *clip = c;
    return Min64((int64_t)r + c, INT32_MAX);
}

void wpn_UseRound(WeaponSlot* slot, Dcb* person)
{
    if (!slot || !slot->type) return;
    const WeaponType* t = slot->type;
    Dcb* mount = Mount(person);
    if (t->clipslot && mount) {
        // A shared-clip weapon on a mount has no separate clip: the shot's reserve units come
        // straight from the mount's store.
        objw_UseAmmo(t->roundsPerShot, mount, t->ammoclass);
        return;
    }
    if (t->clipslot) {
        int32_t n = ammo_GetSharedClip(t->clipslot, person);
        if (n != 0) ammo_SetSharedClip(t->clipslot, person, n - 1);
    } else if (slot->clipRounds != 0) {
        slot->clipRounds--;
    }
}

// The rounds in the clip go back to the reserve, then the clip is filled
// from it. A weapon whose shot uses no reserve has nothing to load.
static void LoadClip(WeaponSlot* slot, Dcb* person)
{
    const WeaponType* t = slot->type;
    int32_t rps = t->roundsPerShot;
    // This also keeps the divisions by rps below from dividing by zero.
    if (rps <= 0) return;
    // The return must come before the reserve is read, so those rounds can be loaded again. With
    // clipsize 10, 3 units per shot, 4 rounds in the clip and 20 in reserve: 12 go back to make
    // 32, 30 are drawn, 2 remain and the clip holds 10.
    ammo_Add(Min64((int64_t)wpn_ClipCount(slot, person) * rps, INT32_MAX), t->ammoclass, person);
    int32_t n = Min64((int64_t)t->clipsize * rps, ammo_GetCount(t->ammoclass, person));
    // Keeps a negative count, such as the -1 of an unlimited store, from being spent or loaded as
    // negative rounds.
    if (n < 0) n = 0;
    ammo_Subtract(n, t->ammoclass, person);
    if (t->clipslot) {
        if (t->clipslot < WPN_SHARED_CLIPS && !Mount(person) && !objw_CarriesStore(person))
            ammo_SetSharedClip(t->clipslot, person, n / rps);
    } else {
        slot->clipRounds = n / rps;
    }
}

void wpn_ReloadSlot(Dcb* person, int32_t index)
{
    if (!person) return;
    WeaponSlot* slot = nullptr;
    // A manned gun has a single slot of its own, so index is ignored for it.
    if (objw_CarriesStore(person)) {
        const ObjWeaponWords* w = objw_Of(person);
        slot = w ? w->gunSlot : nullptr;
    } else {
        // Set before the index and clip are checked, so the gesture is also set when nothing gets
        // loaded.
        if (ObjWeaponWords* w = objw_Of(person)) w->armGesture = 80;
        if (index < 0 || index >= WPN_SLOTS) return;
        WpnPersonStore st;
        // In a network game the server reloads the slot in that person's own set. Otherwise only
        // the local player's body has one; for anyone else slot stays null and the call ends
        // below.
        if (NetGame && LocalServer && WpnServerStoreOf && WpnServerStoreOf(person, &st) && st.set)
            slot = &st.set->slots[index];
        else if (person == LocalPlayer.body && LocalPlayer.slots)
            slot = &LocalPlayer.slots->slots[index];
    }
    if (!slot || !slot->type || slot->type->clipsize == -1) return;
    LoadClip(slot, person);
}

static void RequestReloadIfCurrent(WeaponSlot* slot, Dcb* person)
{
    slot->requestedState = WA_IDLE;
    // Only the weapon in hand goes through the reload state; the others are just set to idle.
    if (slot == player_CurrentSlot()) {
        int32_t n = wpn_ClipCount(slot, person);
        if (n != -1 && n != slot->type->clipsize) slot->requestedState = WA_RELOAD;
    }
}

void wpnslots_FillClips(WeaponSlotSet* set, Dcb* person)
{
    if (!set || Mount(person)) return;
    for (WeaponSlot& s : set->slots) {
        if (!s.type || s.type->roundsPerShot == 0 || s.type->clipsize == -1) continue;
        // Must run before LoadClip: it compares the present clip count with clipsize, and a clip
        // already filled would request no reload.
        RequestReloadIfCurrent(&s, person);
        // Two weapons with the same shared clip, ammunition class and units per shot do not draw
        // twice: the second call first gives back what the first one loaded.
        LoadClip(&s, person);
    }
}

// Discards the loaded rounds; they are not returned to the reserve as LoadClip does.
void wpnslots_EmptyClips(WeaponSlotSet* set, Dcb* person)
{
    if (!set || Mount(person)) return;
    for (WeaponSlot& s : set->slots) {
        if (!s.type || s.type->roundsPerShot == 0) continue;
        RequestReloadIfCurrent(&s, person);
        if (s.type->clipslot)
            ammo_SetSharedClip(s.type->clipslot, person, 0);
        else
            s.clipRounds = 0;
    }
}
