/*
 * Chooses what each player is told about the world, since only a limited number of states go out
 * per pass. Other players, nearby objects and logged rounds are each given a key, sorted in one
 * shared list and sent from the front until that kind's limit is reached. Server_RelayAll runs
 * these passes for one slot, and a cache of what was last sent to each player trims or skips
 * unchanged states. Map markers take a separate path, which stops when the channel is full and can
 * resume a full rebuild where it left off.
 */
#include "mp/relay.h"

#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/clientmsg.h"
#include "mp/msgstate.h"
#include "mp/rank.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/serversend.h"
#include "soldiers/orgpack.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/sight.h"

RoundLog_t RoundLog;

namespace {

constexpr uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;
uint8_t s_state[RELAY_STATE_MAX];

// The passes share this one list, and a call empties it or replaces it with a larger one. A pass
// must therefore be done with its entries before anything else calls here. When the allocation
// fails the result is null and the callers skip their pass.
RankedList* List(int32_t capacity)
{
    if (!ServerRankList || ServerRankList->capacity < capacity) {
        rank_Free(&ServerRankList);
        ServerRankList = rank_New(capacity);
    }
    if (ServerRankList) rank_Clear(ServerRankList);
    return ServerRankList;
}

bool Hidden(const Dcb* o)
{
    return !o || !o->type_index || (o->flags & DCB_INACTIVE);
}

bool Playing(const PlayerSlot* s)
{
    return s && s->inUse && s->state == SLOT_IN_GAME && s->object && !Hidden(s->object);
}

// Drops the 16 fraction bits after taking the absolute value, so a difference of -327680 gives 5.
int32_t Units(int64_t v)
{
    v = v < 0 ? -v : v;
    v >>= 16;
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Whole-unit distance between two bodies (the fast distance of the three
// absolute differences, taken in 64 bits so far apart bodies cannot wrap).
int32_t Distance(const Dcb* a, const Dcb* b)
{
    const int32_t x = Units((int64_t)a->place.x - b->place.x);
    const int32_t y = Units((int64_t)a->place.y - b->place.y);
    const int32_t z = Units((int64_t)a->place.z - b->place.z);
    return math_FastDistance(x, y, z);
}

// Maps pi to 2^31, so a quarter turn is 0x40000000 and a negative quarter turn 0xC0000000. The
// step through 64 bits matters because pi itself gives 2^31, one more than an int32_t holds.
uint32_t ToBinAngle(double radians)
{
    return (uint32_t)(int64_t)llround(radians * 2147483648.0 / M_PI);
}

// The size of a turn in either direction: 0xC0000000 gives 0x40000000. Negating as unsigned keeps
// a half turn, 0x80000000, from overflowing; it stays as it is.
uint32_t AbsAngle(uint32_t a)
{
    const int32_t s = (int32_t)a;
    return s < 0 ? (uint32_t)0 - (uint32_t)s : (uint32_t)s;
}

// What a player was last sent of an object's full state beyond its position
// (a direct-mapped cache by the object's net index; a miss sends the full
// state). The position moves nearly every relay, the rest seldom: while the
// rest stays what the player has, he is sent the position alone, and the
// full state again at least every RELAY_FULL_FRAMES server frames, so that a
// full state lost on the way is made good. An object that has not moved
// either is not sent again until then.
struct SentRest
{
    // The added 1 lets zeroed memory stand for an empty entry, which is why forgetting a player is
    // a plain memset.
    int32_t index; // net index + 1; 0 none
    uint32_t frame; // server frame of the last full state
    int32_t at[3]; // the position last sent (16.16, absolute)
    const Dcb* on; // and the object it was carried on
    uint8_t length;
    uint8_t bytes[RELAY_REST_MAX];
};
SentRest s_sent[PLAYER_SLOTS][RELAY_REST_CACHE];
uint8_t s_position[RELAY_STATE_MAX];

// Packs the full state and, where possible, the position state too, then sends the full one, the
// position alone or nothing, depending on the player's cache entry. A state that cannot be packed
// is skipped without touching the cache.
void SendState(PlayerSlot* to, Dcb* o)
{
    int32_t len = 0;
    if (msg_PackObjectStateFor(to, o, s_state, sizeof s_state, OBJSTATE_FULL, &len) != 0 || len <= 0
        || len > RELAY_STATE_MAX)
        return;
    const uint8_t* send = s_state;
    int32_t sendLen = len;
    const int32_t index = dcb_NetIndex(o);
    int32_t at = 0;
    // Only a class whose full state is its position state and more has a
    // rest to keep.
    if (index >= 0 && to->playerNumber >= 0 && to->playerNumber < PLAYER_SLOTS
        && msg_PackObjectStateFor(to, o, s_position, sizeof s_position, OBJSTATE_POSITION, &at) == 0
        && at > MSG_STATE_HEAD && at < len && len - at <= RELAY_REST_MAX
        && memcmp(s_position + MSG_STATE_HEAD, s_state + MSG_STATE_HEAD, (size_t)(at - MSG_STATE_HEAD)) == 0) {
        // Objects whose net indexes share a remainder share an entry and push each other out; the
        // stored index reveals this and leads to a full state.
        SentRest& e = s_sent[to->playerNumber][index % RELAY_REST_CACHE];
        const int32_t restLen = len - at;
        // The frame is stored only with a full state and not renewed by position sends, so `same`
        // turns false once RELAY_FULL_FRAMES have passed, even for an object that never changes.
        const bool same = e.index == index + 1 && e.length == restLen
            && memcmp(e.bytes, s_state + at, (size_t)restLen) == 0
            && ServerState.frame - e.frame < (uint32_t)RELAY_FULL_FRAMES;
        if (same && e.at[0] == o->place.x && e.at[1] == o->place.y && e.at[2] == o->place.z && e.on == o->support)
            return; // he has all of it
        e.at[0] = o->place.x;
        e.at[1] = o->place.y;
        e.at[2] = o->place.z;
        e.on = o->support;
        if (same) {
            send = s_position;
            sendLen = at;
        } else {
            e.index = index + 1;
            e.frame = ServerState.frame;
            e.length = (uint8_t)restLen;
            memcpy(e.bytes, s_state + at, (size_t)restLen);
        }
    }
    server_SendFiltered(SEND_TARGET, to->playerNumber, SC_OBJECT_STATE, 0, 0, send, sendLen);
}

} // namespace

// Empties the round log and what is remembered for all players; round numbers start again from 1.
void relay_Reset()
{
    memset(&RoundLog, 0, sizeof RoundLog);
    memset(s_sent, 0, sizeof s_sent);
    server_ForgetStatus(-1);
}

void relay_ForgetSent(int32_t playerNumber)
{
    if (playerNumber >= 0 && playerNumber < PLAYER_SLOTS) {
        memset(s_sent[playerNumber], 0, sizeof s_sent[playerNumber]);
        server_ForgetStatus(playerNumber);
    }
}

// The log is a ring: once full, each new round overwrites the oldest. Numbers are raised before
// use, so the first round has seq 1. The owner is stored as net index + 1, with 0 for no shooter
// or an index outside the OItems range. A null message logs nothing and still returns 1.
int32_t server_LogRound(const RoundFiredMsg* m, const Dcb* shooter, uint32_t yaw, uint32_t pitch)
{
    if (!m) return 1;
    RoundLogEntry& e = RoundLog.entries[RoundLog.next];
    e.frame = ServerState.frame;
    const int32_t index = shooter ? dcb_NetIndex(shooter) : -1;
    e.owner = index >= 0 && index < DCB_OITEMS ? (uint32_t)index + 1 : 0;
    e.x = m->x;
    e.y = m->y;
    e.z = m->z;
    e.yaw = yaw;
    e.pitch = pitch;
    e.seq = ++RoundLog.seq;
    e.msg = *m;
    if (RoundLog.count < ROUND_LOG) RoundLog.count++;
    RoundLog.next = (RoundLog.next + 1) % ROUND_LOG;
    return 1;
}

// Measures how far the player's body lies from the round's line of flight. The vector from the
// firing point to the body loses its part along the flight direction, and the length of what
// remains is the distance: 100 units aside gives 924, while 1024 or more gives 0. The line runs
// both ways, so a body behind the shooter is measured too. The player's own round gives -1, which
// the relay skips.
int32_t server_RoundCloseness(const RoundLogEntry* e, const PlayerSlot* slot)
{
    const Dcb* b = slot ? slot->object : nullptr;
    if (!e || !b) return 0;
    const int32_t own = dcb_NetIndex(b);
    if (e->owner != 0 && own >= 0 && e->owner == (uint32_t)own + 1) return -1;
    const double yaw = (double)(int32_t)e->yaw * M_PI / 2147483648.0;
    const double pitch = (double)(int32_t)e->pitch * M_PI / 2147483648.0;
    const double dir[3] = { cos(pitch) * cos(yaw), cos(pitch) * sin(yaw), sin(pitch) };
    const double v[3] = { ((double)b->place.x - e->x) / 65536.0, ((double)b->place.y - e->y) / 65536.0,
        ((double)b->place.z - e->z) / 65536.0 };
    const double h = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        const double r = v[k] - h * dir[k];
        d2 += r * r;
    }
    const double d = sqrt(d2);
    return d < 1024.0 ? 1024 - (int32_t)d : 0;
}

// Fills relayPriority of the other slots as seen by p. During the run 0 means not rated yet, so
// the slots forced by the first two steps are passed over by the distance rating. The values are
// only good for this player and must be used before the next one is rated.
void server_RatePlayers(PlayerSlot* p)
{
    PlayerTable* t = ServerPlayerTable;
    RulesSlot* rp = rules_Slot(p);
    if (!t || !rp || !p->object) return;
    for (int32_t i = 0; i < t->count; i++)
        if (RulesSlot* r = rules_Slot(&t->slots[i])) r->relayPriority = 0;
    // The wanted players first (at most two), then one slot by round robin.
    int32_t wanted = p->nearCount < 0 ? 0 : p->nearCount > 2 ? 2 : p->nearCount;
    int32_t forced = 0;
    // The list names bodies by net index, not slots. A wanted player who is not playing, or is
    // already forced, does not use up one of the two places.
    for (int32_t w = 0; w < p->nearCount && w < PLAYER_SLOTS && forced < wanted; w++) {
        const int32_t person = p->nearPlayers[w];
        for (int32_t i = 0; i < t->count; i++) {
            PlayerSlot* s = &t->slots[i];
            if (!s->inUse || !s->object || dcb_NetIndex(s->object) != person) continue;
            RulesSlot* r = rules_Slot(s);
            if (Playing(s) && s != p && r && r->relayPriority == 0) {
                r->relayPriority = RELAY_FORCED;
                forced++;
            }
            break;
        }
    }
    // The wishes serve for one rating only.
    p->nearCount = 0;
    // The cursor moves on at least one slot and stops at the next other player in the game, so
    // even someone far away and out of sight gets a turn. If that slot was already forced, the
    // turn is spent on it all the same.
    for (int32_t step = 0; step < t->count; step++) {
        rp->relayCursor = (rp->relayCursor + 1) % t->count;
        PlayerSlot* s = &t->slots[rp->relayCursor];
        RulesSlot* r = rules_Slot(s);
        if (!Playing(s) || s == p || !r) continue;
        if (r->relayPriority == 0) r->relayPriority = RELAY_FORCED;
        break;
    }
    const Dcb* b = p->object;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        RulesSlot* r = rules_Slot(s);
        if (s == p || !Playing(s) || !r || r->relayPriority != 0) continue;
        Dcb* a = s->object;
        const int32_t units = Distance(b, a);
        // Beyond 1000 units the priority stays 0, which still leaves the player in the list,
        // behind those rated higher.
        if (units > 1000) continue;
        const double dx = (double)a->place.x - b->place.x, dy = (double)a->place.y - b->place.y,
                     dz = (double)a->place.z - b->place.z;
        const uint32_t pitchTo = ToBinAngle(atan2(dz, sqrt(dx * dx + dy * dy)));
        const uint32_t yawTo = ToBinAngle(atan2(dy, dx));
        // Counts how far off the view direction the other player is. The subtraction wraps, so it
        // gives the short way round. Yaw counts in steps of 1/256 turn and pitch in steps twice as
        // coarse: 45 degrees aside at the same pitch gives 32, hence weight 3, while straight
        // ahead gives 0 and weight 8.
        const uint32_t c
            = (AbsAngle(pitchTo - b->place.pitch) >> 25) + (AbsAngle(yawTo - b->place.yaw) >> 24);
        int32_t e = c <= 7 ? 8 : c <= 15 ? 5 : c <= 31 ? 4 : c <= 63 ? 3 : 2;
        // Fades with distance, down to 0 at 1000 units. Straight ahead at 200 units is 8 * 80 =
        // 640, in clear sight 1920, and for another team 2880. The most possible is 3600, so
        // RELAY_FORCED must lie above that for forced slots to sort first.
        e *= 100 - (units / 10 < 100 ? units / 10 : 100);
        // Eye to eye: feet on the ground do not see each other over it.
        FixedVec pa, pb;
        dcb_GetLookPoint(&pa, p->object);
        dcb_GetLookPoint(&pb, a);
        if (coll_LineOfSightNear(p->object, a, &pa, &pb, 0, 0, nullptr)) e *= 3;
        if (a->team != b->team) e = (e * 3) >> 1;
        r->relayPriority = e;
    }
}

// Rating has to come first, as the keys are read from the slots right after it. The player himself
// and any slot sharing his body are left out.
void server_RelayPlayers(PlayerSlot* p)
{
    PlayerTable* t = ServerPlayerTable;
    if (!t || !p || !p->inUse || p->hostOwn || !p->object || p->state != SLOT_IN_GAME) return;
    server_RatePlayers(p);
    RankedList* list = List(t->count);
    if (!list) return;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        const RulesSlot* r = rules_Slot(s);
        if (s == p || !Playing(s) || s->object == p->object || !r) continue;
        rank_Add(list, r->relayPriority, s->object, i, 0);
    }
    rank_SortDescending(list);
    for (int32_t i = 0; i < list->count && i < RELAY_PLAYERS; i++)
        SendState(p, (Dcb*)list->entries[i].value);
}

// Ranks items by distance, nearest first, with a rotating share moved to the front so that distant
// ones are not starved by those close by.
void server_RelayNearObjects(PlayerSlot* p)
{
    RulesSlot* rp = rules_Slot(p);
    if (!p || !rp || !p->object || p->state != SLOT_IN_GAME || !OItems || !MItems) return;
    RankedList* list = List(DCB_OITEMS + DCB_MITEMS);
    if (!list) return;
    const Dcb* b = p->object;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        // Player bodies are left to server_RelayPlayers, which has its own ranking.
        if (!o->type_index || (o->flags & DCB_PLAYER_BODY)) continue;
        rank_Add(list, Distance(b, o), o, 0, 0);
    }
    for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* o = &MItems[i];
        if (!o->type_index) continue;
        // What the player stands on or rides in counts as distance 0, however far its centre is.
        rank_Add(list, o == b->support ? 0 : Distance(b, o), o, 1, 0);
    }
    if (list->count == 0) return;
    // The cursor counts positions in the order of adding, so the keys must be cleared before the
    // sort. With 12 entries and the cursor at 10, entries 10, 11, 0, 1 and 2 get key 0; the next
    // pass finds 15, past the end, and starts again at 0.
    if (rp->nearCursor >= list->count || rp->nearCursor < 0) rp->nearCursor = 0;
    for (int32_t k = 0; k < 5; k++)
        list->entries[(rp->nearCursor + k) % list->count].key = 0;
    rp->nearCursor += 5;
    rank_SortAscending(list);
    for (int32_t i = 0; i < list->count && i < RELAY_OBJECTS; i++)
        SendState(p, (Dcb*)list->entries[i].value);
}

// Sends the logged rounds that are new to this slot, those passing closest first. Distant rounds
// have key 0 and still go out when there is room. A mark of 0 means the slot has not been started
// by server_RelayAll yet.
void server_RelayRounds(PlayerSlot* p)
{
    RulesSlot* rp = rules_Slot(p);
    if (!p || !rp || p->state8Mark == 0) return;
    RankedList* list = List(ROUND_LOG);
    if (!list) return;
    for (int32_t i = 0; i < RoundLog.count; i++) {
        const RoundLogEntry& e = RoundLog.entries[i];
        // Each entry goes to a slot once: the frame mark alone would send the
        // rounds of the mark's own frame again.
        if ((int32_t)(e.frame - p->state8Mark) < 0 || e.seq <= rp->roundSeq) continue;
        const int32_t key = server_RoundCloseness(&e, p);
        if (key < 0) continue;
        // Here `a` carries the position in the round log, which is read back after the sort; no
        // object belongs to the entry.
        rank_Add(list, key, nullptr, i, 0);
    }
    rank_SortDescending(list);
    uint32_t highest = rp->roundSeq;
    for (int32_t i = 0; i < list->count && i < RELAY_ROUNDS; i++) {
        const RoundLogEntry& e = RoundLog.entries[list->entries[i].a];
        uint8_t buf[64];
        const int32_t len = wire_WriteRoundFired(&e.msg, buf, sizeof buf);
        if (len > 0) server_SendFiltered(SEND_TARGET, p->playerNumber, SC_ROUND_FIRED, 0, 0, buf, len);
        if (e.seq > highest) highest = e.seq;
    }
    // Rounds beyond the twelve of this pass are dropped for this slot:
    // newer rounds matter more than a backlog.
    for (int32_t i = 0; i < list->count; i++) {
        const RoundLogEntry& e = RoundLog.entries[list->entries[i].a];
        if (e.seq > highest) highest = e.seq;
    }
    rp->roundSeq = highest;
    p->state8Mark = ServerState.frame;
}

// Skips the host's own slot, robots and anyone not in the game. The mark must be set before the
// rounds are relayed, which do nothing while it is 0; hence frame 0 is stored as 1. Forgetting
// comes before the first state goes out, so an entering player starts with full states.
void server_RelayAll(PlayerSlot* slot)
{
    if (!slot || !slot->inUse || slot->hostOwn || slot->robot || slot->state != SLOT_IN_GAME) return;
    if (slot->state8Mark == 0) {
        // A player entering the mission has no state of anything yet.
        slot->state8Mark = ServerState.frame ? ServerState.frame : 1;
        relay_ForgetSent(slot->playerNumber);
    }
    server_RelayPlayers(slot);
    server_RelayRounds(slot);
    if (NetGame) server_RelayNearObjects(slot);
}

// Picks kind, colour and flags by a chain of tests in which the first match decides, so their
// order matters. Kind 255 means no marker, and the caller drops it. Flag 1 marks an object that is
// not alive.
MarkerClass server_ClassifyMarker(const Dcb* o)
{
    MarkerClass c = { 255, 12, 0 };
    const ItemDef* d = o ? o->def : nullptr;
    if (!d) return c;
    const bool alive = !(o->flags & DCB_NOT_ALIVE);
    c.flags = alive ? 0 : 1;
    c.colour = o->team == 1 ? 10 : o->team == 2 ? 9 : 12;
    const uint32_t a = d->attrib;
    const int32_t id = d->id;
    if (a & 0x20000000) return c;
    if (a & 0x2) return c;
    if (d->unit_type == 11) {
        if (alive) c.kind = 9;
        return c;
    }
    if (a & 0x80000) {
        c.kind = 13;
        return c;
    }
    // For these ids and the next group the colour follows from the id and replaces the team's.
    if (id == 4091 || id == 4093 || id == 4095 || id == 4096 || id == 4097) {
        c.kind = 2;
        c.colour = id == 4091 ? 10 : id == 4093 ? 9 : 12;
        return c;
    }
    if (id == 4098 || id == 4100 || id == 4101 || id == 4102 || id == 4103) {
        c.kind = 6;
        c.colour = id == 4098 ? 10 : (id == 4100 || id == 4101) ? 9 : 12;
        return c;
    }
    // A destroyed vehicle falls through to the later tests and ends without a marker unless one of
    // them matches.
    if (d->kind == ITEM_VEHICLE && alive) {
        c.kind = d->unit_type >= 5 && d->unit_type <= 8 ? 15
            : (d->unit_type == 3 || d->unit_type == 4)  ? 11
                                                        : 10;
        return c;
    }
    if ((a & 0x8000) && alive) {
        c.kind = 0;
        return c;
    }
    if ((a & 0x20) && alive && !(o->support && o->support->def && o->support->def->kind == ITEM_VEHICLE)) {
        c.kind = (id == 1869 || id == 1886) ? 12 : 4;
        c.colour = 8;
        return c;
    }
    if (d->kind == ITEM_PERSON) {
        if (alive) {
            c.kind = 3;
        } else {
            const PlayerSlot* s = server_FindSlotByObject(o);
            // Kind 14 needs an open revive window and either a zero profileValue or a call for a
            // medic; a dead person without a slot gets 8.
            c.kind = s && s->reviveWindow > 0 && (s->profileValue == 0 || s->medicCall) ? 14 : 8;
        }
        return c;
    }
    if (a & 0x40000) c.kind = 0;
    return c;
}

// A slot with entry flag 1 first gets a full rebuild: a clear message, then the DItems, spread
// over several calls if the channel fills. MItems follow only once that is finished. Pinned ones
// go out on every call, the rest a quarter at a time: phase 6 takes 2, 6, 10 and so on.
void server_UpdateMapMarkers(int32_t playerNumber, int32_t phase)
{
    PlayerSlot* p = server_SlotByIndex(playerNumber);
    RulesSlot* rp = rules_Slot(p);
    if (!p || !p->inUse || !rp || !DItems || !MItems) return;
    auto send = [&](const Dcb* o, MarkerClass c) {
        // A full channel would make room by dropping an earlier marker:
        // the pass stops instead and resumes at this one.
        if (!p->channel.free.first) return false;
        // Five bytes: net index (u16, low byte first), kind, colour, flags.
        uint8_t b[5];
        le_PutU16(b, (uint16_t)dcb_NetIndex(o));
        b[2] = c.kind;
        b[3] = c.colour;
        b[4] = c.flags;
        return server_SendFiltered(SEND_TARGET, playerNumber, SC_MAP_MARKER, 0, 0, b, 5) == 0;
    };
    if (p->entryFlags & 1) {
        // Only a rebuild that starts from the beginning clears the map; clearing on a resumed one
        // would wipe the markers already sent.
        if (rp->markerCursor == 0)
            server_SendFiltered(SEND_TARGET, playerNumber, SC_MAP_MARKERS_CLEAR, kReliable, -1, nullptr, 0);
        for (int32_t i = rp->markerCursor; i < DItemCount && i < DCB_DITEMS; i++) {
            const Dcb* o = &DItems[i];
            if (Hidden(o) || !o->def) continue;
            MarkerClass c = server_ClassifyMarker(o);
            if (c.kind == 255) continue;
            c.flags |= 0x10;
            if (!send(o, c)) {
                // Resumed at this object on the next pass.
                rp->markerCursor = i;
                return;
            }
        }
        // Reached only when all DItems have been gone through; the flag stays set until then, so
        // an interrupted rebuild continues.
        rp->markerCursor = 0;
        p->entryFlags &= (uint8_t)~1u;
    }
    for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
        const Dcb* o = &MItems[i];
        if (Hidden(o) || !o->def) continue;
        const bool pinned = (o->def->attrib & 0x40000) != 0;
        if (!pinned && (i & 3) != (phase & 3)) continue;
        MarkerClass c = server_ClassifyMarker(o);
        if (c.kind == 255) continue;
        if (pinned) c.flags |= 0x10;
        // No cursor is kept here: the objects left over wait until a later call covers them again.
        if (!send(o, c)) return;
    }
}
