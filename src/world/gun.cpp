/*
 * Runs mounted guns, each an object with one weapon slot and at most one gunner. State and slot
 * are found through the object's net index, while the ammunition count lives in the object's class
 * words. Mounting ties person and gun together; events turn the gunner's view into yaw and pitch
 * offsets and handle destruction; the move clamps those offsets and runs down firing and spin.
 * Node placement and the camera pose the model from the same offsets through shared control
 * registers. A gun must be initialised before use, and a loaded one gets its gunner back in a
 * second pass.
 */
#include "world/gun.h"

#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/hook.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "weapons/mount.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/saveobj.h"
#include "world/tick.h"
#include "world/worldhooks.h"

namespace {

GunState States[DCB_TOTAL];
WeaponSlot Slots[DCB_TOTAL];

bool IsGun(const Dcb* o)
{
    return o && o->def && (o->def->attrib & ITEMA_WEAPON_STORE);
}

// The count sits in the object rather than in GunState, and -1 stands for unlimited.
int32_t& Ammo(Dcb* gun)
{
    return gun->class_block.class_word[1];
}

// 1 + index of the named node on the model, 0 when either is missing.
uint8_t NodeByte(ModelHeader* model, const char* name)
{
    ModelNode* n = model ? gpm_FindNamedNode(model, name) : nullptr;
    if (!n) return 0;
    const ptrdiff_t i = n - model->nodes;
    // Stored plus 1 so that 0 can mean none: node 0 becomes 1 and node 254 becomes 255, the last
    // that fits a byte.
    return i >= 0 && i < 255 && i < model->nodeCount ? (uint8_t)(i + 1) : 0;
}

// The model node a 1-based node byte names, null for 0 or past the last node.
const ModelNode* NodeOf(const ModelHeader* model, int32_t byte)
{
    if (!model || !model->nodes || byte <= 0 || byte > model->nodeCount) return nullptr;
    return &model->nodes[byte - 1];
}

int32_t StartRounds(const Dcb* gun)
{
    const WeaponType* t = gun_Weapon(gun);
    return t ? t->startrounds : 0;
}

// A count held to the weapon's startrounds; -1 (unlimited) passes.
int32_t Capped(const Dcb* gun, int64_t n)
{
    // With 200 startrounds, 250 is held to 200 and -5 to 0. A gun without a weapon has a cap of 0.
    const int64_t cap = StartRounds(gun);
    if (n > cap) n = cap;
    if (n < 0) n = 0;
    return (int32_t)n;
}

void SetDeathTick(Dcb* o)
{
    // The first death tick stays; later calls on the same object do not move it.
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
}

bool HidesInFirstPerson(const WeaponType* t)
{
    return t && (t->flags & WF_NOCLIPSNODRAW);
}

// The local player's fallback slot after leaving a gun: the first carried
// weapon from the start slot on.
WeaponSlot* DefaultSlot()
{
    WeaponSlotSet* set = LocalPlayer.slots;
    if (!set) return nullptr;
    for (int32_t k = 0; k < WPN_SLOTS; k++) {
        // The search wraps past the last slot, so each slot is looked at once.
        WeaponSlot* s = &set->slots[(PLAYER_START_INDEX + k) % WPN_SLOTS];
        if (s->type) return s;
    }
    return nullptr;
}

void Link(Dcb* person, Dcb* gun)
{
    // Both pointers and the slot's owner are set together, since other functions test the pair
    // from either end.
    person->mounted_on = gun;
    gun->link = person;
    if (GunState* g = gun_State(gun)) g->slot->owner = person;
}

} // namespace

GunState* gun_State(const Dcb* gun)
{
    const int32_t i = gun ? dcb_NetIndex(gun) : -1;
    if (i < 0 || i >= DCB_TOTAL) return nullptr;
    // The slot pointer is set on every lookup, so it holds even for a state that gun_Init has not
    // touched yet.
    States[i].slot = &Slots[i];
    return &States[i];
}

WeaponType* gun_Weapon(const Dcb* gun)
{
    GunState* g = gun_State(gun);
    return g ? g->slot->type : nullptr;
}

void gun_Init(Dcb* gun)
{
    GunState* g = gun_State(gun);
    if (!g) return;
    memset(g, 0, sizeof *g);
    // 0 is a valid slot index, so the cleared state needs -1 to mean that nothing was loaded.
    g->loadedOwnSlot = -1;
    // The memset above wiped this pointer, and the slot is reset through it on the next line.
    g->slot = &Slots[dcb_NetIndex(gun)];
    wpnslots_InitSlot(g->slot, nullptr, nullptr);
    memset(&gun->class_block, 0, sizeof gun->class_block);
    gun->class_word_c = 0;
    gun->weapon_word = 0;
    if (ObjWeaponWords* w = objw_Of(gun)) w->gunSlot = g->slot;
    const ItemDef* def = gun->def;
    if (!def) return;
    if (def->primary_weapon[0]) {
        const int32_t id = wpn_FindIndex(def->primary_weapon);
        // An index of 0 or less counts as no weapon: the slot stays empty and the ammunition 0.
        WeaponType* t = id > 0 ? wpn_GetType(id) : nullptr;
        if (t) {
            gun->class_word_c = (uint32_t)id;
            gun->weapon_word = (int16_t)t->round_type;
            wpnslots_InitSlot(g->slot, t, nullptr);
            Ammo(gun) = t->startrounds;
        }
        g->cameraNode = NodeByte(gun->model, "CAMERA");
        g->useNode = NodeByte(gun->model, "USEGUN");
        g->sound = def->interrupt_sound_id[0] ? wsnd_FindTrigger(def->interrupt_sound_id) : nullptr;
    }
    Dcb* parent = gun->support;
    if (parent) {
        // A parent lists four gun places; a slot past them has no node.
        if (parent->def && gun->attach_slot < ITEM_ADDEWEAPS && gun->attach_slot < 4)
            g->mountNode = parent->def->addeweap_nodes[gun->attach_slot];
        // Places the gun on its parent at once instead of at its first tick. The mount node has to
        // be known by then, or the gun would take the parent's own place.
        gun_Move(gun);
    }
}

void gun_Move(Dcb* gun)
{
    GunState* g = gun_State(gun);
    if (!g) return;
    if (Dcb* parent = gun->support) {
        const ModelNode* node = NodeOf(parent->model, g->mountNode);
        if (node) {
            // The parent's matrix has to be up to date before the node's matrix is built on it.
            dcb_ReadyTransform(parent);
            model_NodeWorldMatrix(&gun->transform, &parent->transform, parent, node, parent->model);
            // Kept before place is overwritten, so the gun has its own last position.
            gun->prev_place = gun->place;
            Orient p;
            math_FixedMatrixToAngles(&p, &gun->transform);
            p.x = gun->transform.m[0][3];
            p.y = gun->transform.m[1][3];
            p.z = gun->transform.m[2][3];
            gun->place = p;
        } else {
            gun->place = parent->place;
            gun->prev_place = parent->prev_place;
            gun->transform = parent->transform;
        }
        gun->flags |= DCB_STATIC;
    }
    Dcb* gunner = gun->link;
    const WeaponType* t = g->slot->type;
    if (gunner && gunner->mounted_on == gun && t) {
        // The offset is the high half of a 32-bit angle. Going through uint16_t keeps the sign
        // bits out of the shift: -16384 becomes 0xC0000000, a quarter turn backwards.
        BinAngle yaw = (BinAngle)((uint32_t)(uint16_t)g->yawOffset << 16);
        if (wpn_ClampAim(&yaw, t->targetyawrange[0], t->targetyawrange[1])) {
            g->yawOffset = (int16_t)((int32_t)yaw >> 16);
            // Solves the offset formula of gun_AimFromGunner for the gunner, so the person's view
            // stops at the gun's limit together with the barrel.
            gunner->place.yaw = gun->place.yaw - yaw;
        }
        BinAngle pitch = (BinAngle)((uint32_t)(uint16_t)g->pitchOffset << 16);
        if (wpn_ClampAim(&pitch, t->targetpitchmax, t->targetpitchmin)) {
            g->pitchOffset = (int16_t)((int32_t)pitch >> 16);
            gunner->place.pitch = gun->place.pitch - pitch;
        }
    }
    // Runs before the countdown below, so the last firing tick still feeds the loop sound.
    if (g->fireCount && t && t->soundfireloop && WorldHook.soundOn && WorldHook.soundOn()
        && WorldHook.setSoundEmitter) {
        const FixedVec at { gun->place.x, gun->place.y, gun->place.z };
        WorldHook.setSoundEmitter(gun, (void*)t->soundfireloop, &at, g->fireCount, 0, 1.0f, 0xFFFF);
    }
    if (g->fireCount) {
        // Refilled on each firing tick, so the barrel keeps its full speed until the firing count
        // runs out.
        g->spinCount = GUN_SPIN_TICKS;
        // The count reaches 0 once per burst, so the trailing sound is started once.
        if (--g->fireCount == 0 && t && t->soundtrailoff) {
            const FixedVec at { gun->place.x, gun->place.y, gun->place.z };
            wsnd_PlayAtObjectDelayed(t->soundtrailoff, &at, gun);
        }
    }
    if (g->spinCount) {
        g->spinCount--;
        // The step shrinks with the count, which slows the barrel to a stop: from a count of 5 it
        // turns by 128, 96, 64, 32 and then not at all.
        if (g->spinCount > 0) g->barrelSpin = (int16_t)(g->barrelSpin + g->spinCount * 32);
    }
}

void gun_AimFromGunner(Dcb* gun)
{
    GunState* g = gun_State(gun);
    Dcb* gunner = gun ? gun->link : nullptr;
    if (!g || !gunner) return;
    // Angle differences wrap around the full turn, so a gun at 0x10000000 and a gunner at
    // 0xF0000000 give 0x2000, an eighth of a turn, rather than the long way round.
    g->yawOffset = (int16_t)((int32_t)(gun->place.yaw - gunner->place.yaw) >> 16);
    g->pitchOffset
        = (int16_t)((int32_t)(gun->place.pitch - gunner->prev_place.roll - gunner->place.pitch) >> 16);
}

void gun_Event(Dcb* gun, int32_t event, int32_t)
{
    if (!gun) return;
    // A husk has already been through its destruction, so it only gets a long wait and none of the
    // steps below run twice.
    if (gun->flags & DCB_HUSK) {
        gun->think_timer = 992;
        return;
    }
    if (gun->link) {
        gun_AimFromGunner(gun);
        // A manned gun asks to think again on the next tick so that it keeps following its gunner;
        // the destruction paths below replace this timer.
        gun->think_timer = 1;
    }
    if (LocalServer) {
        // Marked dead elsewhere but not yet a husk: the gunner leaves while the link still stands,
        // then the destroy message goes out. This path returns before the death sound and effect.
        if (gun->flags & DCB_NOT_ALIVE) {
            if (gun->link) mount_Leave(gun->link, gun, MOUNT_GUN);
            server_SendObjectDestroy(gun, gun->last_hit_kind);
            gun->flags |= DCB_HUSK;
            SetDeathTick(gun);
            gun->think_timer = 31;
            return;
        }
        if (gun->hit_points > 0) return;
        if (gun->link && gun->link->mounted_on == gun) mount_RequestLeave(gun->link, gun, MOUNT_GUN);
        scar_RemoveObjectDecals(gun);
        // Both flags go on together, so the next event stops at the husk test and does not reach
        // the branch that sends a destroy message.
        gun->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        gun->think_timer = 31;
        SetDeathTick(gun);
        server_ObjectKilled(gun->damage_source, gun);
    } else {
        // A client does not judge hit points itself; it waits for the destroyed event.
        if (event != DCBEV_DESTROYED) return;
        gun->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        SetDeathTick(gun);
        gun->think_timer = 992;
        scar_RemoveObjectDecals(gun);
    }
    // Reached only when this very call destroyed the gun, so sound and effect come once.
    const ItemDef* def = gun->def;
    if (!def) return;
    if (def->sounddeath[0]) snd_PlayAtPos(def->sounddeath, gun->place.x, gun->place.y, gun->place.z);
    if (def->particledeath[0])
        part_SpawnEffectByName(def->particledeath, gun->place.x, gun->place.y, gun->place.z, gun, nullptr);
}

WeaponSlot* objclass_GunState(const Dcb* object)
{
    if (!IsGun(object)) return nullptr;
    GunState* g = gun_State(object);
    return g ? g->slot : nullptr;
}

int32_t objclass_GetAmmo(const Dcb* object, int32_t)
{
    return object ? object->class_block.class_word[1] : 0;
}

int32_t objclass_UseAmmo(int32_t count, Dcb* object, int32_t)
{
    if (!object) return 0;
    int32_t& a = Ammo(object);
    if (a == -1) return -1;
    // The 64-bit difference is held at both ends: using 5 of 3 rounds leaves 0. A negative count
    // adds rounds, limited here by the integer range and not by startrounds.
    const int64_t n = (int64_t)a - count;
    a = n < 0 ? 0 : (n > INT32_MAX ? INT32_MAX : (int32_t)n);
    return a;
}

int32_t gun_AddAmmo(Dcb* object, int32_t count, int32_t)
{
    if (!object) return 0;
    int32_t& a = Ammo(object);
    if (a == -1) return -1;
    // Added in 64 bits before the cap, so a huge count cannot wrap: 180 plus 50 with 200
    // startrounds gives 200.
    a = Capped(object, (int64_t)a + count);
    return a;
}

int32_t gun_SetAmmo(Dcb* object, int32_t count, int32_t)
{
    if (!object) return 0;
    int32_t& a = Ammo(object);
    if (a == -1) return -1;
    a = Capped(object, count);
    return a;
}

int32_t objclass_MountGun(Dcb* person, Dcb* gun, int32_t, int32_t force)
{
    GunState* g = gun_State(gun);
    if (!person || !g) return 0;
    int32_t result = 0;
    // The server grants a free gun, or one this person already holds. Otherwise only force mounts,
    // even over another gunner, and its value is returned. A client without force gets 0.
    if (LocalServer && (!gun->link || gun->link == person))
        result = 1;
    else if (force)
        result = force;
    if (!result) return 0;
    if (person == LocalPlayer.body) {
        WeaponSlot* current = player_CurrentSlot();
        if (current) {
            // Remembered for the dismount. When the gun's slot is already current, the earlier
            // remembered slot is kept, or the player would be sent back to the gun's own weapon.
            if (current != g->slot) g->savedSlot = current;
            player_EquipSlot(g->slot);
        }
    }
    person->flags &= ~DCB_AIRBORNE;
    Link(person, gun);
    return result;
}

int32_t objclass_DismountGun(Dcb* person, Dcb* gun)
{
    GunState* g = gun_State(gun);
    if (!g || !gun->def) return 0;
    if (g->slot->state) g->slot->state = GUN_SLOT_DISMOUNTED;
    if (person && person->def && person == LocalPlayer.body && gun->link == person) {
        WeaponSlot* back = g->savedSlot;
        // The gun's slot is no place to return to, so it counts like having nothing remembered.
        if (!back || back == g->slot) back = DefaultSlot();
        if (back) player_EquipSlot(back);
        // The switch runs over the next updates: until then the gun's slot
        // stays current with the remembered one pending. Only an equip that
        // did not take falls back to the default slot.
        if (player_CurrentSlot() == g->slot && (!back || LocalPlayer.pendingSlot != back)
            && (back = DefaultSlot()) != nullptr)
            player_EquipSlot(back);
        g->savedSlot = nullptr;
    }
    // The links are cleared last because the test for the local gunner above reads gun->link.
    if (person) person->mounted_on = nullptr;
    gun->link = nullptr;
    return 1;
}

// A saved game keeps, beside the gun's common record (where its gunner's
// link is), the local gunner's own slot to go back to (category x 18 + rank,
// -1 none) and the gunner's object index. A loaded gun has its weapon again,
// no shot or spin left over, and its gunner back at it holding the gun's
// weapon.
int gun_SaveClass(Dcb* gun, uint8_t* record, int32_t direction)
{
    GunState* g = gun_State(gun);
    if (!g || !record) return 0;
    if (direction == 1) {
        const WeaponSlot* own = g->savedSlot;
        // The slot is stored as its position in the player's set, since an address means nothing
        // in a later session. A slot from outside the set becomes -1.
        const ptrdiff_t at = own && LocalPlayer.slots ? own - LocalPlayer.slots->slots : -1;
        le_PutU32(record + GUN_RECORD_AT, (uint32_t)(at >= 0 && at < WPN_SLOTS ? (int32_t)at : -1));
        le_PutU32(record + GUN_RECORD_AT + 4, gun->link ? saveobj_Index(gun->link) : 0);
        return 0;
    }
    // The gunner mounts again once the whole game is read (the player's
    // body and weapons come after the guns): gun_RemountAfterLoad.
    gun_Init(gun);
    const int32_t at = le_I32(record + GUN_RECORD_AT);
    // Read after gun_Init, which resets this field to -1. It waits here until gun_RemountAfterLoad
    // uses it.
    g->loadedOwnSlot = (int16_t)(at >= 0 && at < WPN_SLOTS ? at : -1);
    return 0;
}

void gun_RemountAfterLoad()
{
    for (Dcb* pool : { OItems, MItems, DItems }) {
        const int32_t n = pool == OItems ? OItemCount : pool == MItems ? MItemCount : DItemCount;
        for (int32_t i = 0; pool && i < n; i++) {
            Dcb* gun = &pool[i];
            // A type index of 0 marks an unused pool entry.
            GunState* g = gun->type_index ? gun_State(gun) : nullptr;
            Dcb* gunner = g ? gun->link : nullptr;
            if (!g || !gun->def || !(gun->def->attrib & ITEMA_WEAPON_STORE) || !gunner || !gunner->def) continue;
            const int32_t at = g->loadedOwnSlot;
            // Used up here, so a second pass cannot bring back an old slot.
            g->loadedOwnSlot = -1;
            gun->link = nullptr; // taken again by the mount
            objclass_MountGun(gunner, gun, 0, 1);
            // The mount has just remembered whichever slot was current after loading. The saved
            // one replaces it, unless it is the gun's own.
            if (gunner == LocalPlayer.body && LocalPlayer.slots && at >= 0 && at < WPN_SLOTS
                && &LocalPlayer.slots->slots[at] != g->slot)
                g->savedSlot = &LocalPlayer.slots->slots[at];
        }
    }
}

// The use node's world position with the gun posed by its registers.
static bool UseNodePlace(Dcb* gun, Orient* out)
{
    GunState* g = gun_State(gun);
    const ModelNode* node = g ? NodeOf(gun->model, g->useNode) : nullptr;
    if (!node) return false;
    dcb_ReadyTransform(gun);
    // The registers are shared by all models, so this gun's angles must be set right before its
    // node is measured.
    gun_SetCtrlRegs(gun);
    model_NodeWorldPos(out, nullptr, gun, node, gun->model);
    return true;
}

WeaponSlot* objclass_MountNearestGun(Dcb* person)
{
    if (!person || !person->near_first || person->near_count <= 0) return nullptr;
    Dcb* const* list = (Dcb* const*)person->near_first;
    Dcb* best = nullptr;
    int32_t bestDistance = 0;
    Orient bestAt {};
    for (int32_t i = 0; i < person->near_count; i++) {
        Dcb* gun = list[i];
        if (!IsGun(gun) || gun == person || (gun->flags & DCB_NOT_ALIVE)) continue;
        // A gun held by someone else is passed over, but the person's own gun still counts.
        if (gun->link && gun->link != person) continue;
        Orient at;
        if (!UseNodePlace(gun, &at)) continue;
        const int64_t dx = (int64_t)at.x - person->place.x, dy = (int64_t)at.y - person->place.y,
                      dz = (int64_t)at.z - person->place.z;
        // The 64-bit axis test comes first, so the differences fit 32 bits when they are narrowed
        // for the distance below.
        if (dx > GUN_USE_RANGE || dx < -GUN_USE_RANGE || dy > GUN_USE_RANGE || dy < -GUN_USE_RANGE
            || dz > GUN_USE_RANGE || dz < -GUN_USE_RANGE)
            continue;
        const int32_t d = math_FastDistance((int32_t)llabs(dx), (int32_t)llabs(dy), (int32_t)llabs(dz));
        if (d > GUN_USE_RANGE) continue;
        // At equal distance the later gun in the list wins.
        if (!best || d <= bestDistance) {
            best = gun;
            bestDistance = d;
            bestAt = at;
        }
    }
    if (!best) return nullptr;
    GunState* g = gun_State(best);
    gun_PlacePersonAtUseNode(person, best);
    // Unlike objclass_MountGun, this links without asking whether it runs on the server and does
    // not switch the player's weapon; the caller receives the slot.
    Link(person, best);
    return g->slot;
}

void gun_PlacePersonAtUseNode(Dcb* person, Dcb* gun)
{
    GunState* g = gun_State(gun);
    if (!person || !g || (person->flags & DCB_NOT_ALIVE) || !gun->model) return;
    Orient at;
    if (UseNodePlace(gun, &at)) {
        person->place.x = at.x;
        person->place.y = at.y;
        person->place.z = at.z;
        person->place.roll = at.roll;
        return;
    }
    // Without a use node: the model's reference point turned by the gun's yaw.
    const ModelNode* ref = NodeOf(gun->model, 1);
    const int32_t ox = ref ? ref->pos[0] : 0, oy = ref ? ref->pos[1] : 0, oz = ref ? ref->pos[2] : 0;
    int32_t s, c;
    math_SinCos(gun->place.yaw, &s, &c);
    // Sine and cosine are in 2^22 units, hence the shift. At a yaw of 90 degrees an offset of
    // 65536 along x becomes 65536 along y; the height is not turned.
    person->place.x = gun->place.x + (int32_t)(((int64_t)ox * c - (int64_t)oy * s) >> 22);
    person->place.y = gun->place.y + (int32_t)(((int64_t)ox * s + (int64_t)oy * c) >> 22);
    person->place.z = gun->place.z + oz;
    person->place.roll = 0;
}

void objclass_MountPointTransform(
    Orient* place, FixedVec* world, FixedMatrix* matrix, Dcb* object, WeaponSlot* slot, const void*)
{
    if (!object) return;
    if (object->def && object->def->render_control) object->def->render_control(object);
    if (!slot) slot = objclass_GunState(object);
    const WeaponType* t = slot ? slot->type : nullptr;
    // The object's own place is the answer when there is no weapon or no launch node. Each output
    // may be null.
    Orient p = object->place;
    const ModelNode* node = t ? NodeOf(object->model, t->launchPointIndex) : nullptr;
    if (node) {
        dcb_ReadyTransform(object);
        model_NodeWorldPos(&p, nullptr, object, node, object->model);
    }
    if (place) *place = p;
    if (world) *world = { p.x, p.y, p.z };
    if (matrix) math_OrientToFixedMatrix(matrix, &p);
}

void gun_CameraPlace(Orient* place, Dcb* person)
{
    if (!place || !person) return;
    Dcb* gun = person->mounted_on;
    GunState* g = IsGun(gun) ? gun_State(gun) : nullptr;
    if (!g) {
        *place = person->place;
        return;
    }
    gun_SetCtrlRegs(gun);
    if (!gun->model || HidesInFirstPerson(g->slot->type)) {
        *place = person->place;
        // With the gun hidden or without a model, the view sits at the person's body offset. The
        // pitch adds prev_place.roll, the same term gun_AimFromGunner subtracts along with the
        // gunner's pitch.
        place->x += person->body_offset.x;
        place->y += person->body_offset.y;
        place->z += person->body_offset.z;
        place->pitch += person->prev_place.roll;
        return;
    }
    const ModelNode* cam = NodeOf(gun->model, g->cameraNode);
    if (cam) {
        dcb_ReadyTransform(gun);
        model_NodeWorldPos(place, nullptr, gun, cam, gun->model);
        return;
    }
    *place = person->place;
}

void gun_SetCtrlRegs(Dcb* gun)
{
    GunState* g = gun_State(gun);
    if (!g) return;
    // The registers are 16.16 turns of the gun's yaw and pitch and the barrel.
    CtrlRegValues[CTRLREG_EWEAP_GUNYAW] = g->yawOffset;
    // No scaling is needed, because a 16-bit angle is already a 16.16 fraction of a turn: 16384 is
    // 0.25.
    CtrlRegValues[CTRLREG_EWEAP_GUNPITCH] = g->pitchOffset;
    CtrlRegValues[CTRLREG_WEAP_SPIN] = g->barrelSpin;
}

void gun_Draw(RenderModel* level, int32_t frustum, Dcb* gun, int32_t levelIndex)
{
    GunState* g = gun_State(gun);
    if (!g) return;
    // Only the local gunner's own view hides the gun; with the follow camera on it is drawn as
    // usual.
    if (LocalPlayer.body && LocalPlayer.body->mounted_on == gun && !FollowCameraOn
        && HidesInFirstPerson(g->slot->type))
        return;
    hook_GnrcDraw(level, frustum, gun, levelIndex);
}

void gun_RemoveGroupGuns(Dcb* object)
{
    if (!object || !object->group) return;
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* o = &MItems[i];
        if (o == object || !o->type_index || o->group != object->group || !IsGun(o)) continue;
        // The gunner is let go before the gun is removed, or mounted_on would keep pointing at the
        // removed object.
        if (o->link && o->link->mounted_on == o) o->link->mounted_on = nullptr;
        dcb_Remove(o);
    }
    // Cleared after the loop, which compares against it. A repeated call then returns at the top.
    object->group = 0;
}
