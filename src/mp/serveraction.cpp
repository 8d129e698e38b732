/*
 * Carries out on the server what players ask for in messages: shots, chat, respawns, dropped and
 * picked-up items, load-outs, doors, marks and blocks. Each handler gets the sender as an opaque
 * pointer, which SlotOf turns into a slot in use, then tests the payload and the sender's state
 * before it changes anything, and most finish with a filtered send to the clients concerned. They
 * share the player slots, ServerState and the moving-object table. A fired round passes
 * server_FireRateGate first and reaches server_FireRateCheck only once it has been validated,
 * because that check sets the limit the next gate call reads.
 */
#include "mp/serveraction.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mp/actionwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/punt.h"
#include "mp/reportcheck.h"
#include "mp/scobject.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/spawn.h"
#include "soldiers/charattr.h"
#include "soldiers/player.h"
#include "weapons/hlbn.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/tick.h"

// Scales the grace time in server_FireRateGate: reports are still taken for three times this many
// frames after a counter stops.
int32_t ServerFrameSetting = 1;
// A row with a countdown above 0 is taken. server_OnFireMissionRequest fills the first row whose
// countdown has run out.
FireMissionRow ServerFireMissions[FIRE_MISSION_ROWS];
MapMark_t ServerMapMark;

namespace {

enum : uint32_t
{
    RELIABLE = MSGD_RELIABLE | MSGD_RESEND
};
enum
{
    RATE_FREE_SPAN = 620, // frames: no speed check below this
    RATE_BLEND_SPAN = 3720, // frames over which the allowance falls
    // RATE_HIGH and RATE_LOW are percentages: how far a client's counter may advance for 100
    // server frames, at the start of a life of the counter and after the blend.
    RATE_HIGH = 150,
    RATE_LOW = 103,
    CHAT_TRIES = 80,
    ARMOURY = 0x1000000,
    SPAWN_POINTS_END = 2656, // markers start here
    SPAWN_POINT = 0x40000, // item attribute of a spawn point
    DROP_THINK = 7936,
    DROPPED_OBJECT_THINK = 128,
    TOUCH_REACH = 3 << 16, // how near a pick-up must be to the body
    DROP_NEAR = 2 << 16, // how far from the body a dead player's weapon may land
    EMOTE_WAIT = 2,
    BLOCK_HOST = 31,
};

// Returns null both for no pointer and for a slot no longer in use, so callers need a single test.
PlayerSlot* SlotOf(void* user)
{
    PlayerSlot* s = (PlayerSlot*)user;
    return s && s->inUse ? s : nullptr;
}

// Holds only for a pointer into PlayerSlots, since the index is the distance from the start of
// that array.
int32_t IndexOf(const PlayerSlot* s)
{
    return (int32_t)(s - PlayerSlots);
}

// Game over counts as in game, so chat and waypoints still reach players after the end.
bool InGame(const PlayerSlot* s)
{
    return s->state == SLOT_IN_GAME || s->state == SLOT_GAME_OVER;
}

bool Alive(const Dcb* d)
{
    return d && d->type_index && d->hit_points > 0 && !(d->flags & DCB_NOT_ALIVE);
}

// The host's own body, where the host plays: its client already did what a
// remote player's action makes the server do.
bool HostLocalBody(const PlayerSlot* s)
{
    return s->hostOwn && ServerHasPlayer;
}

// Turns an index from a message into an object. An entry with type_index 0 is empty and gives
// null, so a stale index does not reach a vacant object.
Dcb* ObjectAt(int32_t index)
{
    Dcb* d = dcb_ByNetIndex(index);
    return d && d->type_index ? d : nullptr;
}

// Gives -1 without a body. Callers that write it as 16 bits would send 0xFFFF, so those that need
// a real body test for one first.
int32_t BodyIndex(const PlayerSlot* s)
{
    return s->object ? dcb_NetIndex(s->object) : -1;
}

// Tests a box, not a sphere: every axis may differ by up to reach, the limit included. The
// differences are taken in 64 bits because two far-apart 32-bit coordinates could overflow.
bool Near(const Dcb* a, int32_t x, int32_t y, int32_t z, int32_t reach)
{
    int64_t dx = (int64_t)x - a->place.x, dy = (int64_t)y - a->place.y, dz = (int64_t)z - a->place.z;
    return llabs(dx) <= reach && llabs(dy) <= reach && llabs(dz) <= reach;
}

void SendText(int32_t slot, uint8_t kind, const char* text)
{
    ChatMsg m = {};
    m.kind = kind;
    str_Copy(m.text, sizeof m.text, text);
    uint8_t buf[CHAT_TEXT + 2];
    int32_t n = wire_WriteChat(&m, buf, (int32_t)sizeof buf);
    if (n > 0) server_SendFiltered(SEND_TARGET, slot, SC_TEXT, MSGD_RESEND, CHAT_TRIES, buf, n);
}

// A slot that watches the game without a body in it.
bool Observer(const PlayerSlot* s)
{
    return !s->object || (s->object->flags & DCB_INACTIVE);
}

// Two slots without bodies both give -1 and so compare as the same team.
int32_t TeamOf(const PlayerSlot* s)
{
    return s->object ? s->object->team : -1;
}

// The weapon class mask of a player class: a weapon fits when its character
// filter shares a bit with it.
uint32_t ClassMask(int32_t classId)
{
    // Class 6 gives 2, for example. An unknown class gives 0, which shares no bit with a filter,
    // so LoadoutIdFits refuses its weapons in a network game.
    switch (classId) {
    case 5:
        return 1;
    case 6:
        return 2;
    case 7:
        return 4;
    case 8:
        return 8;
    default:
        return 0;
    }
}

// A load-out id: 0 (none), or a weapon of that category that the class may
// carry and the host allows.
bool LoadoutIdFits(uint8_t id, int32_t category, int32_t classId)
{
    if (id == 0) return true;
    // The range test has to come first, as id indexes ServerWeaponRules. Only a rule value of
    // exactly 1 allows the weapon.
    if (id >= WEAPON_TYPES || ServerWeaponRules[id] != 1) return false;
    const WeaponType* w = wpn_GetType(id);
    if (!w || w->category != category) return false;
    // Outside a network game the class filter is not applied; category and host rule still are.
    return !NetGame || (w->charfilter & ClassMask(classId)) != 0;
}

// Rebuilds a load-out message from the slot's weapon names, for a client whose request was
// refused. The first weapon found in a category wins, names that match no weapon type are passed
// over, and at most three items are listed, each with a count of 5.
void CurrentLoadout(const PlayerSlot* s, LoadoutMsg* m)
{
    *m = LoadoutMsg {};
    m->classId = (uint8_t)s->classId;
    // Position in the message to weapon category: weapons[0] holds category 1, weapons[1] category
    // 2 and weapons[2] category 0. server_OnLoadout checks requests against the same order.
    const int32_t categories[3] = { 1, 2, 0 };
    int32_t items = 0;
    for (int32_t i = 0; i < PROFILE_WEAPONS; i++) {
        if (!s->weapons[i].present) continue;
        const WeaponType* w = wpn_FindByName(s->weapons[i].name);
        int32_t id = w ? wpn_IdOf(w) : -1;
        if (id <= 0) continue;
        for (int32_t c = 0; c < 3; c++)
            if (w->category == categories[c] && !m->weapons[c]) m->weapons[c] = (uint8_t)id;
        if (w->category == 3 && items < 3) {
            m->items[items] = (uint8_t)id;
            m->counts[items++] = 5;
        }
    }
}

// The weapon slots the server keeps for a remote player's body: only the
// server's own store, never the local player's set the weapons code falls
// back on.
WeaponSlotSet* ServerSetOf(const Dcb* body)
{
    // Null means the server keeps no set for this body or the hook is not installed. Callers then
    // treat the weapon as not held.
    WpnPersonStore store = {};
    if (!WpnServerStoreOf || !WpnServerStoreOf(body, &store)) return nullptr;
    return store.set;
}

bool MayChooseWeapons(const PlayerSlot* s)
{
    return (s->object && (s->object->flags & ARMOURY)) || ServerState.preGameCountdown > 0;
}

// A dropped object made on the server: a moving object of the item at the
// position, owned by the body, flying off by yaw and pitch.
Dcb* MakeDropped(int32_t itemId, const Dcb* owner, int32_t x, int32_t y, int32_t z, int8_t yaw, int8_t pitch,
    uint8_t flags, int32_t think)
{
    int32_t type = item_IndexById(itemId);
    // Index 0 counts as no item, just as type_index 0 marks an empty object.
    if (type <= 0 || type >= ItemDefCount) return nullptr;
    Dcb* o = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    if (!o) return nullptr;
    // The slot may hold data of an earlier object, so it is cleared before any field is set.
    memset(o, 0, sizeof *o);
    o->type_index = type;
    o->place.x = x;
    o->place.y = y;
    o->place.z = z;
    // The signed byte becomes the top byte of a 32-bit angle: 64 gives 0x40000000, a quarter turn,
    // and -64 gives 0xC0000000. Going through uint8_t keeps the sign from spreading into the
    // shift.
    o->place.yaw = (BinAngle)((uint32_t)(uint8_t)yaw << 24);
    o->place.pitch = (BinAngle)((uint32_t)(uint8_t)pitch << 24);
    o->prev_place = o->place;
    o->team = owner ? owner->team : 0;
    // The link to the owner is what server_OnDropWeapon later uses to find the weapons this body
    // dropped before.
    o->link = (Dcb*)owner;
    // Flag 2 cuts the speed to an eighth, 8192 instead of 65536.
    int32_t speed = (flags & 2) ? (1 << 16) / 8 : 1 << 16;
    int32_t s = 0, c = 0;
    math_SinCos(o->place.yaw, &s, &c);
    // The product needs 64 bits. With the shift of 22, a cosine of 1 << 22 gives the full speed.
    // Only yaw steers the flight here; pitch just turns the object.
    o->velocity.x = (int32_t)(((int64_t)c * speed) >> 22);
    o->velocity.y = (int32_t)(((int64_t)s * speed) >> 22);
    if (flags & 1) o->flags |= DCB_INDOORS;
    o->think_timer = think;
    // Binding needs type_index, so it follows the fields above, and the near lists are rebuilt
    // once the object is complete.
    dcb_BindItemDef(o);
    world_RebuildNearLists();
    return o;
}

} // namespace

// ---- fired rounds ----

int32_t server_FireRateAllowed(uint32_t span)
{
    // Besides giving the flat allowance, this return keeps the unsigned subtraction below from
    // wrapping for short spans.
    if (span <= RATE_FREE_SPAN) return RATE_HIGH;
    if (span >= RATE_FREE_SPAN + RATE_BLEND_SPAN + 1) return RATE_LOW;
    // 150 - (span - 620) x 47 / 3,720 with the whole result truncated, so
    // 2,480 frames allow 126 (126.5), not 150 - 23.
    int64_t scaled
        = (int64_t)RATE_HIGH * RATE_BLEND_SPAN - (int64_t)(span - RATE_FREE_SPAN) * (RATE_HIGH - RATE_LOW);
    return (int32_t)(scaled / RATE_BLEND_SPAN);
}

// Returns 1 if a round with this counter may be looked at. While the counter runs, it must be
// strictly above fireNextAllowed: a shot at 1000 with a refire time of 6 sets 1006, so 1006 is
// refused and 1007 passes. A fireNextAllowed of 0 refuses everything.
int32_t server_FireRateGate(const PlayerSlot* slot, uint32_t counter)
{
    if (!slot) return 0;
    if (slot->syncActive) return slot->fireNextAllowed != 0 && slot->fireNextAllowed < counter ? 1 : 0;
    // The counter has stopped (death, game over): reports still on their way
    // are taken for a short while after it.
    uint32_t mark = slot->syncStopFrame;
    // With a setting of 1 and a stop at frame 500, reports are taken up to frame 502. A mark of 0
    // means there was no stop to wait after.
    return mark != 0 && ServerState.frame < mark + 3u * (uint32_t)ServerFrameSetting ? 1 : 0;
}

// Compares how far the client's counter has advanced with the frames the server has counted since
// the same start, and punts the player when the client runs too fast. Returns 1 only when it
// punts. With 2,480 server frames and 3,200 client counts, 129% is above the allowed 126%.
int32_t server_FireRateCheck(PlayerSlot* slot, uint32_t counter, int32_t refire)
{
    if (!slot || !slot->syncActive) return 0;
    uint32_t serverSpan = ServerState.frame - slot->syncStartFrame;
    uint32_t clientSpan = counter - slot->syncValues[0];
    // Set ahead of the early returns below, because the gate needs it for the next round even
    // where no speed check is made.
    slot->fireNextAllowed = counter + (uint32_t)(refire > 0 ? refire : 0);
    // Short spans are too coarse to judge, and leaving here also rules out a division by zero
    // below.
    if (serverSpan <= RATE_FREE_SPAN) return 0;
    int64_t measured = (int64_t)clientSpan * 100 / serverSpan;
    int32_t allowed = server_FireRateAllowed(serverSpan);
    if (measured <= allowed) return 0;
    // A listen server's own clock runs with its player's game: it never
    // punts for this check.
    if (ServerHasPlayer || slot->hostOwn || slot->robot) return 0;
    char detail[48];
    str_Format(detail, sizeof detail, "%ld%% > %ld%%", (long)measured, (long)allowed);
    punt_WritePlayerLine(slot->playerNumber, slot->name, "RATE", detail);
    server_Punt(slot->playerNumber, PUNT_FIRE_RATE, clientSpan, serverSpan);
    server_PuntNotice(slot->playerNumber);
    return 1;
}

// Turns a shot report into a FiredRound and hands it to server_ValidateRound. The client supplies
// the launch values, but the muzzle is worked out from the shooter's place on the server.
void server_OnRoundFired(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    RoundReportMsg m;
    if (!slot || !slot->object || server_GameState() != SERVER_GAME_RUNNING) return;
    if (wire_ReadRoundReport(p, n, &m) != 0) return;
    // The player's own body fires, or the helicopter whose pilot's seat it
    // holds: a round of any other object is none of his.
    Dcb* body = slot->object;
    Dcb* shooter = body;
    if ((int32_t)m.shooter != BodyIndex(slot)) {
        shooter = ObjectAt(m.shooter);
        if (!hlbn_SenderFlies(shooter, body)) return;
    }
    if (!server_FireRateGate(slot, m.syncCounter)) return;
    FiredRound f = {};
    f.slot = slot;
    f.network = 1;
    f.shooter = shooter;
    f.fireFlags = m.fireFlags;
    f.id = m.id;
    f.launch[0] = m.x;
    f.launch[1] = m.y;
    f.launch[2] = m.z;
    // Angles arrive in 16 bits and move to the upper half of a 32-bit angle, so 0x4000 becomes
    // 0x40000000.
    f.launch[3] = (int32_t)(m.yaw << 16);
    f.launch[4] = (int32_t)(m.pitch << 16);
    f.muzzle[0] = shooter->place.x + m.diff[0];
    f.muzzle[1] = shooter->place.y + m.diff[1];
    f.muzzle[2] = shooter->place.z + m.diff[2];
    // The offset is added as unsigned so that it wraps round the circle: a difference of -1 adds
    // 0xFFFF0000, which turns one 16-bit step back.
    f.muzzle[3] = (int32_t)(shooter->place.yaw + ((uint32_t)(uint16_t)m.diff[3] << 16));
    f.muzzle[4] = (int32_t)(shooter->place.pitch + ((uint32_t)(uint16_t)m.diff[4] << 16));
    f.roundTag = (uint16_t)m.roundId;
    f.weaponState = m.weaponId;
    f.shotStamp = m.syncCounter;
    f.shotValue = m.shotValue;
    f.aimByte = m.aimByte;
    f.launchByteB = m.byteB;
    f.target = m.target >= 0 ? ObjectAt(m.target) : nullptr;
    // A round that fails validation, or comes in after the counter stopped, leaves fireNextAllowed
    // as it was.
    if (server_ValidateRound(&f) != FIRE_OK || !slot->syncActive) return;
    int32_t refire = 0;
    // A direct round has its id left out of the weapon lookup. With refire 0 the next report only
    // needs a higher counter.
    if (!(m.fireFlags & FIRE_DIRECT)) {
        const WeaponType* w = wpn_GetType(m.id);
        refire = w ? w->cycleTicks : 0;
    }
    server_FireRateCheck(slot, m.syncCounter, refire);
}

// ---- chat ----

void server_StripSoundCodes(char* text)
{
    // Works in place, as the write position never passes the read position. A byte 7 is dropped
    // with up to two hex digits after it, so 7 followed by "1fgo" leaves "go". The test for the
    // end of the text stops a code cut short from reading past the terminator.
    if (!text) return;
    auto hex
        = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in == 7) {
            in++;
            for (int k = 0; k < 2 && *in && hex(*in); k++)
                in++;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

void server_OnChat(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* from = SlotOf(user);
    ChatMsg m;
    // The host may talk without being in the game; others must be in it.
    if (!from || (!InGame(from) && !from->hostOwn)) return;
    if (wire_ReadChat(p, n, &m) != 0) return;
    if (!from->hostOwn) {
        // Remote players talk to all or to their team; the team broadcasts
        // and the sound codes are the host's.
        if (m.kind != 1 && m.kind != 2) return;
        server_StripSoundCodes(m.text);
    }
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || !InGame(s)) continue;
        if (m.kind == 4 || m.kind == 5) {
            // Kind 4 goes to team 2 and kind 5 to team 1. Both arrive as kind 2, and this path
            // does not look at blocks.
            if (TeamOf(s) == (m.kind == 4 ? 2 : 1)) SendText(i, 2, m.text);
            continue;
        }
        // Bit 1 of the receiver's byte for the sender mutes chat; server_OnPlayerBlock toggles it.
        if (s->blockBytes[from->playerNumber] & 1) continue;
        // Observers receive the team chat of either side, whatever their own team.
        if (m.kind == 2 && TeamOf(s) != TeamOf(from) && !Observer(s)) continue;
        SendText(i, m.kind, m.text);
    }
    // A dedicated server shows the chat on its console.
    if (!ServerHasPlayer && t && t->count > 0 && !InGame(&t->slots[0])) SendText(0, m.kind, m.text);
}

// ---- respawn ----

void server_OnRespawnRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->object || !p || n < 2) return;
    // Index 0 names no particular spawn point, so the checks on a chosen point are skipped.
    int32_t index = le_U16(p);
    if (index != 0) {
        // Only a spawn point of the player's own team, among the objects
        // (markers and what follows them are no spawn points).
        if (index >= SPAWN_POINTS_END || (slot->respawnState & 2)) return;
        const Dcb* point = ObjectAt(index);
        if (!point || !point->def || !(point->def->attrib & SPAWN_POINT) || point->team != slot->object->team)
            return;
    }
    // A dead player must have waited out respawnWait. A living one may respawn only outside a
    // network game.
    bool dead = !Alive(slot->object);
    if ((dead && slot->respawnWait == 0) || (!dead && !NetGame)) server_Respawn(slot, index);
}

// ---- weapons and objects ----

void server_OnDropWeapon(void* user, const uint8_t* p, int32_t n)
{
    // For a remote player in a network game the weapon must be in the server's own set, and is
    // taken out of it. An object is created here only when the body is dead; a living player's
    // drop just updates the set and is answered.
    PlayerSlot* slot = SlotOf(user);
    DropWeaponMsg m;
    if (!slot || !LocalServer || GamePaused || wire_ReadDropWeapon(p, n, &m) != 0) return;
    Dcb* body = slot->object;
    bool ownBody = body && (int64_t)m.body == BodyIndex(slot);
    const WeaponType* w = nullptr;
    if (NetGame && ownBody && !HostLocalBody(slot)) {
        w = wpn_GetType(m.weaponId);
        WeaponSlotSet* set = w ? ServerSetOf(body) : nullptr;
        WeaponSlot* held = set ? wpnslots_FindByType(w, set) : nullptr;
        if (!held) return;
        // Emptied before the object is made, so a repeated message for the same weapon finds
        // nothing held and ends above.
        held->type = nullptr;
    }
    if (ownBody && !Alive(body)) {
        // What falls is the weapon the server took away, next to the body:
        // the item id and the position the client names are not used.
        if (!w) w = wpn_GetType(m.weaponId);
        int32_t item = w ? w->itemType : 0;
        int32_t x = m.x, y = m.y, z = m.z;
        // The sent position counts only while it is within DROP_NEAR of the body on all three
        // axes. Otherwise the weapon falls at the body itself.
        if (!Near(body, x, y, z, DROP_NEAR)) {
            x = body->place.x;
            y = body->place.y;
            z = body->place.z;
        }
        // Weapons this body dropped earlier are cut to their last tick of lifetime. This runs
        // before the new object exists, or that one would be cut short too.
        for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
            Dcb* o = &MItems[i];
            if (o->type_index && o->link == body && o->weapon_word && o->lifetime > 0) o->lifetime = 1;
        }
        Dcb* o = item > 0 ? MakeDropped(item, body, x, y, z, m.yaw, m.pitch, m.flags, DROP_THINK) : nullptr;
        if (o) {
            for (int32_t i = 0; i < 6; i++)
                o->values[i] = m.device[i] < 0 ? 0 : m.device[i];
            // server_OnPickUp reads this word to learn which weapon to hand over.
            o->weapon_word = (int16_t)(w ? wpn_IdOf(w) : 0);
            // A larger value would turn negative in the signed field, so it is capped.
            o->lifetime = (int32_t)(m.lifetime > 0x7FFFFFFF ? 0x7FFFFFFF : m.lifetime);
            server_SendCreateObject(o);
        }
    }
    // A selection of 0xFFFFFFFF means that no answer is sent.
    if (m.selection != 0xFFFFFFFFu) server_SendDropAnswer(slot, m.selection, m.token);
}

void server_OnDropObject(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    DropObjectMsg m;
    if (!slot || !slot->hostOwn || wire_ReadDropObject(p, n, &m) != 0) return;
    server_SendCreateObject(
        MakeDropped(m.itemId, slot->object, m.x, m.y, m.z, m.yaw, m.pitch, m.flags, DROPPED_OBJECT_THINK));
}

void server_OnPickUp(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !p || n < 4) return;
    uint32_t index = le_U32(p);
    // The index arrives in 32 bits but goes out in 16. Without this limit 0x10005 would be
    // announced as object 5.
    if (index > 0xFFFF) return;
    Dcb* o = ObjectAt((int32_t)index);
    Dcb* body = slot->object;
    if (!o || !body || o == body || !Alive(body)) return;
    if (!Near(body, o->place.x, o->place.y, o->place.z, TOUCH_REACH)) return;
    // Here the client has already taken the item itself, so the server just removes the object and
    // leaves its weapon sets alone.
    if (!NetGame || HostLocalBody(slot)) {
        server_RemoveObject(o);
        return;
    }
    WeaponType* w = o->weapon_word > 0 ? wpn_GetType(o->weapon_word) : nullptr;
    WeaponSlotSet* set = w ? ServerSetOf(body) : nullptr;
    // If the weapon cannot be added, the object stays where it is and nobody is told of a removal.
    if (!set || !wpnslots_AddType(set, w, body)) return;
    uint8_t b[2];
    le_PutU16(b, (uint16_t)index);
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_REMOVE_OBJECT, RELIABLE, -1, b, 2);
    // Has to come while the object is still there, since server_RemoveObject follows.
    objclass_RemoveOwnedCharges(o);
    server_RemoveObject(o);
}

void server_OnLoadout(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    LoadoutMsg m;
    if (!slot || wire_ReadLoadout(p, n, &m) != 0) return;
    // A player in the game may change load-out at an armoury, during the countdown, or once
    // through entry flag 2, which is cleared when a load-out is accepted. A refusal leaves the
    // flag set, so the player can try again.
    bool permitted = slot->state != SLOT_IN_GAME || (slot->object && (slot->object->flags & ARMOURY))
        || ServerState.preGameCountdown > 0 || (slot->entryFlags & 2);
    // Class 0 in the message keeps the present class.
    int32_t classId = m.classId == 0 ? slot->classId : m.classId;
    bool valid = classId >= 5 && classId <= 8;
    const int32_t categories[3] = { 1, 2, 0 };
    // The first id or count that does not fit ends the loop, and the whole request is then
    // refused; nothing is taken over in part.
    for (int32_t i = 0; valid && i < 3; i++) {
        valid = LoadoutIdFits(m.weapons[i], categories[i], classId) && LoadoutIdFits(m.items[i], 3, classId)
            && m.counts[i] <= 5;
    }
    LoadoutMsg answer;
    if (!permitted || !valid) {
        // The refusal carries what the server holds, so the client can return to it.
        CurrentLoadout(slot, &answer);
        server_SendLoadout(slot, &answer);
        return;
    }
    slot->entryFlags &= (uint8_t)~2;
    slot->classId = classId;
    const uint8_t ids[6] = { m.weapons[0], m.weapons[1], m.weapons[2], m.items[0], m.items[1], m.items[2] };
    loadlist_Build(classId, ids, slot->weapons);
    // profileWeapons is the packed form of the weapon list and must be rebuilt after each change,
    // before the reload hook runs.
    loadlist_Pack(slot->weapons, slot->profileWeapons, sizeof slot->profileWeapons);
    if (ServerReloadWeapons) ServerReloadWeapons(slot);
    answer = m;
    answer.classId = (uint8_t)classId;
    server_SendLoadout(slot, &answer);
}

void server_OnWeaponChoice(void* user, const uint8_t* p, int32_t n)
{
    // Adds weapons to the list without removing any. Up to six ids are read; unknown ids, weapons
    // already listed and those for which no row is free are passed over.
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !p || n < 1 || !MayChooseWeapons(slot)) return;
    int32_t count = n > 6 ? 6 : n;
    for (int32_t i = 0; i < count; i++) {
        const WeaponType* w = p[i] ? wpn_GetType(p[i]) : nullptr;
        if (!w) continue;
        int32_t free = -1;
        bool have = false;
        for (int32_t k = 0; k < PROFILE_WEAPONS; k++) {
            if (slot->weapons[k].present && !strcmp(slot->weapons[k].name, w->name)) have = true;
            if (!slot->weapons[k].present && free < 0) free = k;
        }
        if (have || free < 0) continue;
        slot->weapons[free].present = 1;
        str_Copy(slot->weapons[free].name, sizeof slot->weapons[free].name, w->name);
    }
    loadlist_Pack(slot->weapons, slot->profileWeapons, sizeof slot->profileWeapons);
    if (ServerReloadWeapons) ServerReloadWeapons(slot);
}

void server_OnClassChoice(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->hostOwn || !p || n < 4 || !LocalServer || !MayChooseWeapons(slot)) return;
    uint32_t classId = le_U32(p);
    if (classId < 5 || classId > 8) return;
    // Changes the class alone; the weapon list stays as it is.
    slot->classId = (int32_t)classId;
}

// ---- doors, emotes, marks, medics, blocks ----

void server_OnPartStateRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    PartStateMsg m;
    if (!slot || wire_ReadPartState(p, n, &m) != 0) return;
    Dcb* o = ObjectAt(m.object);
    // Parts count from 1, and a negative first_door means the object has none.
    if (!o || o->first_door < 0 || m.part < 1) return;
    // With first_door 40, part 3 is row 42. A part number too high could land on another object's
    // row, which is why the row's own object and part are compared next.
    DoorPart* door = door_Part(o->first_door + m.part - 1);
    if (!door || door->object != o || door->part != m.part) return;
    // A closed or closing door can only be told to open. Otherwise only part 3 takes a new state,
    // and only within the range of door states.
    if (door->state == DOOR_CLOSED || door->state == DOOR_CLOSING) {
        if (m.state == DOOR_OPENING) door->state = DOOR_OPENING;
    } else if (m.part == 3 && m.state >= DOOR_CLOSED && m.state <= DOOR_CLOSING) {
        door->state = m.state;
    }
    // Sends the state the server holds, even when the request changed nothing, so clients end up
    // agreeing with the server.
    PartStateMsg out = { m.object, (int16_t)door->state, m.part };
    uint8_t b[5];
    wire_WritePartState(&out, b, 5);
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_OBJECT_PART_STATE, RELIABLE, -1, b, 5);
}

void server_OnEmote(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !p || n < 1 || !Alive(slot->object) || slot->emoteWait != 0) return;
    uint8_t number = p[0];
    if (number < 1 || number > 9) return;
    int32_t body = BodyIndex(slot);
    // The emote message has one byte for the body, so higher indexes cannot be sent.
    if (body < 0 || body > 0xFF) return;
    server_SendEmote(number, (uint8_t)body);
    slot->emoteWait = EMOTE_WAIT;
}

void server_OnPersonMark(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !p || n < 2 || !slot->object) return;
    uint8_t b[4];
    // The body index comes from the slot, so a player can mark only as himself; the two bytes
    // after it are passed on as received.
    le_PutU16(b, (uint16_t)BodyIndex(slot));
    b[2] = p[0];
    b[3] = p[1];
    server_SendFiltered(SEND_IN_GAME, 0, SC_PERSON_MARK, RELIABLE, -1, b, 4);
}

void server_OnMedicRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->object || slot->reviveWindow <= 0) return;
    const char* format = text_GameString("Server", "STRSRV_MEDREQ");
    if (!format || !format[0]) return;
    char text[CHAT_TEXT];
    // The text is the host's, the name the player's: the name is never read
    // as a format.
    const char* at = strstr(format, "%s");
    // The name is put in only if no other percent sign follows the first "%s"; "%s is down"
    // becomes the name and " is down". Any other text is copied as it stands.
    if (at && !strchr(at + 2, '%'))
        str_Format(text, sizeof text, "%.*s%s%s", (int)(at - format), format, slot->name, at + 2);
    else
        str_Copy(text, sizeof text, format);
    int32_t body = BodyIndex(slot);
    // The mark goes out once, until medicCall is cleared again, while the text below is sent for
    // each request.
    if (slot->profileValue != 0 && !slot->medicCall) {
        uint8_t b[3];
        le_PutU16(b, (uint16_t)body);
        // The time left has one byte in the message, so 300 is sent as 255.
        b[2] = (uint8_t)(slot->reviveWindow > 255 ? 255 : slot->reviveWindow);
        // SEND_TEAM reads the team from the shared filter, so it must be set before the send.
        ServerSendFilter.team = TeamOf(slot);
        server_SendFiltered(SEND_IN_GAME | SEND_TEAM | SEND_HEALERS, 0, SC_PLAYER_MARK, RELIABLE, -1, b, 3);
    }
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME || s == slot || TeamOf(s) != TeamOf(slot)) continue;
        if (!charattr_HasAttribute(s->character, CHARATTR_MEDIC)) continue;
        SendText(i, 2, text);
    }
    SendText(IndexOf(slot), 2, text);
    slot->medicCall = 1;
}

void server_OnPlayerBlock(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    BlockMsg m;
    if (!slot || wire_ReadBlock(p, n, &m) != 0) return;
    PlayerSlot* other = server_SlotByIndex(m.player);
    // m.player indexes blockBytes below and must stay under PLAYER_SLOTS.
    if (!other || !other->inUse || m.player >= PLAYER_SLOTS) return;
    int32_t kind;
    // The host cannot be blocked: the asker gets BLOCK_HOST and no bit changes.
    if (other->hostOwn) {
        kind = BLOCK_HOST;
    } else if (m.bit == 1 || m.bit == 2) {
        // The same request blocks and unblocks. From 0, bit 2 gives 2 and message 29; sent again,
        // it gives 0 and message 30.
        slot->blockBytes[m.player] ^= m.bit;
        bool set = (slot->blockBytes[m.player] & m.bit) != 0;
        kind = m.bit == 1 ? (set ? 27 : 28) : (set ? 29 : 30);
    } else {
        return;
    }
    uint8_t b[7] = { (uint8_t)kind, 0, 0, 0, 0, 0, 0 };
    int32_t target = BodyIndex(other);
    b[1] = 0xFF; // no sender person
    // The field is a signed byte, so an index above 127 is sent as -1.
    b[2] = (uint8_t)(int8_t)(target >= 0 && target < 128 ? target : -1);
    server_SendFiltered(SEND_TARGET, IndexOf(slot), SC_EVENT_MESSAGE, RELIABLE, -1, b, 7);
}

// ---- host-only requests ----

void server_OnWaypoint(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    WaypointMsg m;
    if (!slot || !slot->hostOwn || wire_ReadWaypointRequest(p, n, &m) != 0) return;
    WaypointMsg out = m;
    // Receivers are told who sent the waypoint, while the loop still uses m.player, which names
    // the receiver: -1 for the whole team, or one slot, which must be on that team too.
    out.player = (int16_t)slot->playerNumber;
    uint8_t b[64];
    int32_t len = wire_WriteWaypoint(&out, b, (int32_t)sizeof b);
    if (len < 0) return;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || !InGame(s) || TeamOf(s) != TeamOf(slot)) continue;
        if (m.player != -1 && m.player != i) continue;
        // Bit 2 blocks waypoints, separately from the chat bit.
        if (s->blockBytes[slot->playerNumber] & 2) continue;
        server_SendFiltered(SEND_TARGET, i, SC_WAYPOINT, RELIABLE, -1, b, len);
    }
}

void server_OnPersonName(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->hostOwn || !p || n < 1 || !slot->object) return;
    ByteReader r = br_Make(p, (size_t)n);
    char name[PERSON_NAME_TEXT];
    if (msg_ReadText(&r, name, sizeof name) != 0) return;
    str_Copy(slot->name, sizeof slot->name, name);
    uint8_t b[2 + PERSON_NAME_TEXT];
    le_PutU16(b, (uint16_t)BodyIndex(slot));
    size_t len = strlen(name);
    memcpy(b + 2, name, len + 1);
    ServerSendFilter.team = slot->team;
    // Two bytes of body index, the name and its terminator: a name of 5 letters makes 8 bytes.
    server_SendFiltered(SEND_IN_GAME | SEND_TEAM, 0, SC_PERSON_NAME, RELIABLE, -1, b, (int32_t)(len + 3));
}

void server_OnReload(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    ReloadMsg m;
    if (!slot || !Alive(slot->object) || wire_ReadReload(p, n, &m) != 0) return;
    // Only the sender's own living body, and a slot that exists or a whole
    // item.
    if ((int32_t)m.person != BodyIndex(slot)) return;
    if (m.slot >= WPN_SLOTS && m.slot != RELOAD_WHOLE_ITEM) return;
    // The reload is passed on in either form, but only a single slot is refilled here, and not for
    // the host's own body, whose client has already done it.
    server_SendReload(&m);
    if (!HostLocalBody(slot) && m.slot < WPN_SLOTS) wpn_ReloadSlot(slot->object, m.slot);
}

void server_OnFireMissionRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->hostOwn) return;
    int32_t granted = 0;
    if (ServerState.fireMissionCount > 0) {
        for (FireMissionRow& row : ServerFireMissions) {
            // Takes the first free row. If all are busy, the request is refused and
            // fireMissionCount is not spent.
            if (row.countdown > 0) continue;
            row.countdown = FIRE_MISSION_FRAMES;
            row.body = BodyIndex(slot);
            row.x = slot->object ? slot->object->place.x : 0;
            row.y = slot->object ? slot->object->place.y : 0;
            ServerState.fireMissionCount--;
            granted = 1;
            break;
        }
    }
    // An answer goes out in both cases, with 0 for a refusal.
    server_SendFireMissionAnswer(slot, granted);
}

void server_OnMapMark(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !slot->hostOwn || !p || n < 4) return;
    // The 16 bits sent are the whole part of a 16.16 coordinate: 0x0123 becomes 0x01230000, and
    // 0xFFFF becomes -1.0. A new mark replaces the old one and restarts its countdown.
    ServerMapMark.x = (int32_t)((uint32_t)le_U16(p) << 16);
    ServerMapMark.y = (int32_t)((uint32_t)le_U16(p + 2) << 16);
    ServerMapMark.countdown = MAP_MARK_FRAMES;
}
