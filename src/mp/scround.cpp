/*
 * Carries short-lived game events from the server to its players: rounds fired, effects, sounds,
 * emotes, reloads, load-outs and answers to requests. On the server side, a sender packs a message
 * and passes it to server_SendFiltered with bits that choose the receivers. On the client side, a
 * handler checks the payload, drops what does not read, and then acts on the world or the local
 * player. What the handlers must remember between messages sits in ClientActions, which
 * client_ResetActions puts into its starting state. The load-out list is built by one routine and
 * packed into a flat string by another, and the load-out handler runs both.
 */
#include "mp/scround.h"

#include "world/saverq.h"
#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "mission/save.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "world/saverq.h"
#include "weapons/objwords.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

// Shared by the client handlers below: the pending drop token, the last fire-mission answer, the
// current weapon list and its packed form.
ClientActionState_t ClientActions;

namespace {

enum : uint32_t
{
    RELIABLE = MSGD_RELIABLE | MSGD_RESEND
};
enum
{
    RELOAD_GESTURE = 80, // frames of another person's reload gesture
    MEDIC_CLASS = 6,
    FIRE_MISSION_COLOUR = (int32_t)0xFFFFC040
};

// The slot must point into PlayerSlots, since the index comes from pointer subtraction; null gives
// -1.
int32_t SlotIndex(const PlayerSlot* slot)
{
    return slot ? (int32_t)(slot - PlayerSlots) : -1;
}

// Builds the message into a local buffer and hands it to the send filter.
template <typename Msg, typename Writer>
void Send(
    uint16_t bits, int32_t target, uint8_t id, uint32_t delivery, int32_t retries, const Msg* m, Writer write)
{
    uint8_t buf[MSG_PAYLOAD_MAX];
    int32_t n = write(m, buf, (int32_t)sizeof buf);
    // A negative length means the writer failed, and nothing is sent rather than a partial
    // message.
    if (n < 0) return;
    server_SendFiltered(bits, target, id, delivery, retries, buf, n);
}

// A person named by a message: an object in use, else null.
Dcb* ObjectAt(int32_t index)
{
    // A place whose type_index is 0 is empty, so a late message about a removed object finds
    // nothing.
    Dcb* d = dcb_ByNetIndex(index);
    return d && d->type_index ? d : nullptr;
}

// Relies on the caller having cleared the list; once all PROFILE_WEAPONS places are taken, further
// names are dropped silently.
void AddEntry(WeaponListEntry list[PROFILE_WEAPONS], int32_t* used, const char* name)
{
    if (*used >= PROFILE_WEAPONS) return;
    list[*used].present = 1;
    str_Copy(list[*used].name, sizeof list[*used].name, name);
    (*used)++;
}

} // namespace

// ---- the server's senders ----

void server_RelayRoundFired(const RoundFiredMsg* m, const PlayerSlot* sender)
{
    int32_t target = SlotIndex(sender);
    // The shooter's own machine is left out because it has already fired the round. With no sender
    // the index is -1, so SEND_OTHERS stays off and nobody is excluded on that account.
    uint16_t bits = SEND_IN_GAME | SEND_NOT_HOST | (target >= 0 ? SEND_OTHERS : 0);
    Send(bits, target, SC_ROUND_FIRED, 0, 0, m, wire_WriteRoundFired);
}

void server_SendEffect(int32_t x, int32_t y, int32_t z, uint16_t handle, const char* sound)
{
    EffectMsg m = {};
    m.x = x;
    m.y = y;
    m.z = z;
    m.handle = handle;
    // A null sound travels as an empty name, which client_OnEffect takes as an effect without
    // sound.
    str_Copy(m.sound, sizeof m.sound, sound ? sound : "");
    Send(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_EFFECT, 0, 0, &m, wire_WriteEffect);
}

void server_SendDebrisMsg(const DebrisMsg* m)
{
    Send(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_DEBRIS, RELIABLE, -1, m, wire_WriteDebris);
}

void server_SendSound(const SoundMsg* m, int32_t slot)
{
    // A slot of 0 or more sends to that player alone; a negative one sends to all in game, the
    // host's player included.
    Send(slot >= 0 ? SEND_TARGET : SEND_IN_GAME, slot, SC_SOUND, RELIABLE, -1, m, wire_WriteSound);
}

void server_SendEmote(uint8_t number, uint8_t person)
{
    // The person travels as a single byte, so only indices 0 to 255 can be named.
    uint8_t b[2] = { number, person };
    server_SendFiltered(SEND_IN_GAME, 0, SC_EMOTE, 0, 0, b, 2);
}

void server_SendReload(const ReloadMsg* m)
{
    Send(SEND_IN_GAME, 0, SC_RELOAD, RELIABLE, -1, m, wire_WriteReload);
}

void server_SendFireMissionAnswer(const PlayerSlot* slot, int32_t granted)
{
    uint8_t b = granted ? 1 : 0;
    server_SendFiltered(SEND_TARGET, SlotIndex(slot), SC_FIRE_MISSION_ANSWER, RELIABLE, -1, &b, 1);
}

void server_SendDropAnswer(const PlayerSlot* slot, uint32_t selection, uint32_t token)
{
    DropAnswerMsg m = { selection, token };
    Send(SEND_TARGET, SlotIndex(slot), SC_DROP_ANSWER, RELIABLE, -1, &m, wire_WriteDropAnswer);
}

void server_SendLoadout(const PlayerSlot* slot, const LoadoutMsg* m)
{
    Send(SEND_TARGET, SlotIndex(slot), SC_LOADOUT, RELIABLE, -1, m, wire_WriteLoadout);
}

void server_SendLoadGame(const PlayerSlot* slot)
{
    server_SendFiltered(SEND_TARGET, SlotIndex(slot), SC_LOAD_GAME, RELIABLE, -1, nullptr, 0);
}

// ---- the load-out list ----

int32_t loadlist_Build(int32_t classId, const uint8_t ids[6], WeaponListEntry list[PROFILE_WEAPONS])
{
    memset(list, 0, sizeof(WeaponListEntry) * PROFILE_WEAPONS);
    int32_t used = 0;
    AddEntry(list, &used, "WPN_KNIFE");
    for (int32_t i = 0; i < 6; i++) {
        // Id 0 marks an empty choice; it and ids without a type are skipped, leaving no gap in the
        // list.
        const WeaponType* w = ids[i] > 0 ? wpn_GetType(ids[i]) : nullptr;
        if (!w) continue;
        AddEntry(list, &used, w->name);
        int32_t variants = w->loadout_subclasses < 0 ? 0 : w->loadout_subclasses;
        // Variants occupy the table places right after their weapon: id 10 with loadout_subclasses
        // 2 adds types 10, 11 and 12. The bound keeps a weapon near the table's end from reading
        // past it.
        for (int32_t v = 1; v <= variants && ids[i] + v < WPN_TABLE_SIZE; v++) {
            const WeaponType* variant = wpn_GetType(ids[i] + v);
            if (variant) AddEntry(list, &used, variant->name);
        }
    }
    // Added last, so it is the entry lost when the list is already full.
    if (classId == MEDIC_CLASS) AddEntry(list, &used, "WPN_MEDPACK");
    return used;
}

// Writes the present names one after another, each ended by a zero byte, and returns the bytes
// used. "WPN_KNIFE" alone takes 9 characters and its zero, so the result is 10.
int32_t loadlist_Pack(const WeaponListEntry list[PROFILE_WEAPONS], char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    memset(out, 0, cap);
    size_t at = 0;
    for (int32_t i = 0; i < PROFILE_WEAPONS; i++) {
        if (!list[i].present) continue;
        size_t len = strnlen(list[i].name, sizeof list[i].name);
        // The first name that does not fit with its zero ends the packing, so no name is cut in
        // half. The zeros themselves come from the memset above.
        if (at + len + 1 > cap) break;
        memcpy(out + at, list[i].name, len);
        at += len + 1;
    }
    return (int32_t)at;
}

// ---- the client's side ----

void client_ResetActions()
{
    memset(&ClientActions, 0, sizeof ClientActions);
    // -1 means no answer yet; the 0 left by the memset would read as a denial.
    ClientActions.fireMissionAnswer = -1;
}

// Replays a round the server reported by launching a local copy through round_Create.
void client_OnRoundFired(void*, const uint8_t* p, int32_t n)
{
    RoundFiredMsg m;
    if (LocalServer || wire_ReadRoundFired(p, n, &m) != 0) return;
    Dcb* shooter = m.shooterLink ? ObjectAt(m.shooterLink - 1) : nullptr;
    // The link is the object index plus 1, so 5 names object 4 and 0 means no shooter. A shooter
    // that is named but gone drops the round.
    if (m.shooterLink && !shooter) return;
    // The server's generator state at launch: this copy spreads as its did.
    RandomStateC = m.shotValue;
    ClientActions.lastLaunchByte = m.byteA;
    int32_t ammo;
    const WeaponType* weapon = nullptr;
    // Bit 0 makes the id an ammo number, bit 1 a weapon type whose round_type gives the ammo. Bit
    // 0 wins when both are set; with neither, the message is dropped.
    if (m.fireFlags & 1) {
        ammo = m.id;
    } else if (m.fireFlags & 2) {
        weapon = wpn_GetType(m.id);
        if (!weapon) return;
        ammo = weapon->round_type;
    } else {
        return;
    }
    if (ammo < 0 || ammo >= AmmoDefCount) return;
    Orient at = {};
    at.x = m.x;
    at.y = m.y;
    at.z = m.z;
    // The 16-bit angle becomes the high half of the 32-bit one: 0x4000 turns into 0x40000000.
    // Going through uint16_t first avoids shifting a negative number.
    at.yaw = (BinAngle)((uint32_t)(uint16_t)m.yaw << 16);
    at.pitch = (BinAngle)((uint32_t)(uint16_t)m.pitch << 16);
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = shooter;
    l.ammo = ammo;
    l.aim = m.byteA & 0x80;
    if (weapon) {
        l.weapon = weapon;
        l.weaponStat = weapon->statid;
        l.speedScale = m.byteB;
    }
    if (round_Create(&l) != ROUND_NONE) ClientActions.roundsReplayed++;
}

void client_OnEffect(void*, const uint8_t* p, int32_t n)
{
    EffectMsg m;
    if (LocalServer || wire_ReadEffect(p, n, &m) != 0) return;
    FixedVec at = { m.x, m.y, m.z };
    part_SpawnEffectByHandle(nullptr, nullptr, &at, m.handle);
    if (m.sound[0]) snd_PlayAtPos(m.sound, m.x, m.y, m.z);
}

void client_OnDebris(void*, const uint8_t* p, int32_t n)
{
    DebrisMsg m;
    if (LocalServer || wire_ReadDebris(p, n, &m) != 0) return;
    // Kinds 0 (blast) and 2 (small debris) are the bursts the terrain's
    // debris makes; it has no burst to start yet, so the message is only
    // read and checked here.
    if (m.kind != 0 && m.kind != 2) return;
}

void client_OnSound(void*, const uint8_t* p, int32_t n)
{
    SoundMsg m;
    // A server without a player of its own has nobody to hear the sound.
    if (!ServerHasPlayer && LocalServer) return;
    if (wire_ReadSound(p, n, &m) != 0 || !m.name[0]) return;
    // Kind 0 plays at the local player's body, or at the origin when there is none. Kind 1 carries
    // the high 16 bits of each coordinate, so 0x0010 becomes 0x00100000. Other kinds stay silent.
    if (m.kind == 0)
        snd_PlayAtPos(m.name, LocalPlayer.body ? LocalPlayer.body->place.x : 0,
            LocalPlayer.body ? LocalPlayer.body->place.y : 0,
            LocalPlayer.body ? LocalPlayer.body->place.z : 0);
    else if (m.kind == 1)
        snd_PlayAtPos(m.name, (int32_t)((uint32_t)(uint16_t)m.x << 16),
            (int32_t)((uint32_t)(uint16_t)m.y << 16), (int32_t)((uint32_t)(uint16_t)m.z << 16));
}

void client_OnEmote(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 2 || (LocalServer && !ServerHasPlayer)) return;
    uint8_t number = p[0];
    if (number < 1 || number > 9) return;
    Dcb* person = ObjectAt(p[1]);
    // Recorded before the person is checked, so it changes even when no sound can be played.
    ClientActions.lastEmote = number;
    if (!person) return;
    char trigger[16];
    // Emote 3 plays the trigger "EMO3"; the range check above keeps the number to one digit.
    str_Format(trigger, sizeof trigger, "EMO%i", (int)number);
    snd_PlayAtPos(trigger, person->place.x, person->place.y, person->place.z);
}

void client_OnReload(void*, const uint8_t* p, int32_t n)
{
    ReloadMsg m;
    if (wire_ReadReload(p, n, &m) != 0) return;
    Dcb* person = ObjectAt(m.person);
    if (!person) return;
    // Our own body gets its slot reloaded; for another person only the arm gesture is started.
    if (person == LocalPlayer.body) {
        // An item that reloads as a whole (255) has no slot to refill here.
        if (m.slot < WPN_SLOTS) wpn_ReloadSlot(person, m.slot);
    } else if (ObjWeaponWords* w = objw_Of(person)) {
        w->armGesture = RELOAD_GESTURE;
    }
}

void client_OnFireMissionAnswer(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 1) return;
    ClientActions.fireMissionAnswer = p[0] ? 1 : 0;
    const char* text = p[0] ? text_GameStringDef("Fire Missions", "REQUESTOK", "!Fire mission granted")
                            : text_GameStringDef("Fire Missions", "REQUESTDENIED", "!Fire mission denied");
    console_AddMessage(text, FIRE_MISSION_COLOUR, 0);
}

void client_OnDropAnswer(void*, const uint8_t* p, int32_t n)
{
    DropAnswerMsg m;
    if (wire_ReadDropAnswer(p, n, &m) != 0) return;
    // Token 0 means no drop is pending. Clearing the token below makes a repeated or late answer
    // fail this test.
    if (m.token == 0 || m.token != ClientActions.dropToken) return;
    // A selection outside the slots changes no weapon, yet the answer still uses up the token.
    if (m.selection < WPN_SLOTS) player_SelectSlot((int32_t)m.selection);
    ClientActions.dropToken = 0;
    ClientActions.dropSelection = 0;
}

void client_OnLoadout(void*, const uint8_t* p, int32_t n)
{
    LoadoutMsg m;
    if (wire_ReadLoadout(p, n, &m) != 0) return;
    // The order fixes the list's order: three weapons first, then three items.
    const uint8_t ids[6] = { m.weapons[0], m.weapons[1], m.weapons[2], m.items[0], m.items[1], m.items[2] };
    loadlist_Build(m.classId, ids, ClientActions.weapons);
    loadlist_Pack(ClientActions.weapons, ClientActions.defaultWeapons, sizeof ClientActions.defaultWeapons);
    Dcb* body = LocalPlayer.body;
    // Without a body the list and its packed form are still refreshed, but the class and the slots
    // stay as they were.
    if (!body) return;
    ClientActions.loadoutClass = m.classId;
    if (LocalServer) return; // the host's server rebuilt the slots already
    WeaponListItem items[WPN_LIST_ENTRIES] = {};
    for (int32_t i = 0; i < WPN_LIST_ENTRIES && i < PROFILE_WEAPONS; i++) {
        if (!ClientActions.weapons[i].present) continue;
        items[i].enabled = 1;
        str_Copy(items[i].name, sizeof items[i].name, ClientActions.weapons[i].name);
        items[i].type = wpn_FindByName(items[i].name);
    }
    // The slots are loaded from the list before their clips are filled.
    if (LocalPlayer.slots) {
        wpnslots_loadall(LocalPlayer.slots, body, items);
        wpnslots_FillClips(LocalPlayer.slots, body);
    }
}

// Ends the mission with code 4 when no load is pending or the load fails. The pending flag is
// cleared in every case, so one request is tried once.
void client_LoadPendingGame()
{
    if (SaveLoadPending) {
        if (!save_LoadPending()) MissionEndCode = 4;
    } else {
        MissionEndCode = 4;
    }
    SaveLoadPending = 0;
}

void client_OnLoadGame(void*, const uint8_t*, int32_t)
{
    client_LoadPendingGame();
}
