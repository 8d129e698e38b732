/*
 * Runs zone take-overs on both ends of the game. On the server, zone_FindTouches fills ZoneTracker
 * with one touch per zone and team, and zone_Update uses them up: it advances or resets the
 * captures, then opens new ones or hands zones over at once. Server-side ownership changes go
 * through server_SetObjectTeam, which also keeps the list joining players read entry by entry. On
 * the client, progress messages set a target in frames and zone_ClientFrame moves the shown value
 * toward it. Touches must be gathered before each update, since an update leaves the touch array
 * empty.
 */
#include "mp/zonecap.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "hud/hudpanel.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/deaths.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/serverlog.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objutil.h"

// Touches last for one pass, while captures stay from pass to pass until the zone is handed over
// or gone.
ZoneCaptureTracker ZoneTracker;
int32_t ZoneCaptureTime = ZONE_DEFAULT_TIME;
ClientZoneTrack ClientZone;
// Entries are only appended until zone_TrackerFree sets the count to 0, so a position a client
// asks for keeps naming the same object while it walks the list.
Dcb* ServerOwnerList[OWNER_LIST_MAX];
int32_t ServerOwnerCount;
int32_t ClientZoneOwnerChanges;

namespace {

constexpr uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

// Grows an array of `size`-byte entries by its step: the new block gets the
// old entries and zeroes behind them. false (nothing changed) when the
// block cannot be had or the capacity would pass what an int32_t counts.
bool Grow(void** block, int32_t* capacity, int32_t step, size_t size)
{
    // A tracker whose step is still 0 is refused here, so nothing can be added before
    // zone_TrackerInit or zone_TrackerFree has set the steps.
    if (step < 1 || *capacity > (1 << 20)) return false;
    const int32_t wanted = *capacity + step;
    // A fresh block instead of a resize in place keeps the old one whole on failure. Pointers to
    // entries taken before a successful growth are dead afterwards.
    void* fresh = calloc((size_t)wanted, size);
    if (!fresh) return false;
    if (*block && *capacity > 0) memcpy(fresh, *block, (size_t)*capacity * size);
    free(*block);
    *block = fresh;
    *capacity = wanted;
    return true;
}

// Clamps to what one wire byte holds: a count of 300 goes out as 255 and a negative team as 0.
uint8_t Byte(int32_t v)
{
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// An object without a net index cannot be named on the wire, so nothing is sent for it. With
// needed 0 the message tells clients to end their tracking.
void SendProgress(const Dcb* zone, int32_t owner, int32_t team, int32_t count, int32_t needed)
{
    const int32_t index = dcb_NetIndex(zone);
    if (index < 0) return;
    const ZoneProgressMsg m = { (uint16_t)index, Byte(owner), Byte(team), Byte(count), Byte(needed) };
    uint8_t b[ZONE_PROGRESS_BYTES];
    if (zone_WriteProgress(&m, b, (int32_t)sizeof b) == ZONE_PROGRESS_BYTES)
        server_SendFiltered(SEND_IN_GAME, 0, SC_ZONE_PROGRESS, kReliable, -1, b, ZONE_PROGRESS_BYTES);
}

// Score events 7 (the zone has no owner now) and 8 (it has one) for a
// player's body, in the game types that count take-overs.
void CaptureScore(Dcb* zone, Dcb* person)
{
    // The choice between 7 and 8 reads the zone's team as it is now, so the team must be changed
    // before this is called.
    if (!NetGame || !person || !(person->flags & DCB_PLAYER_BODY)) return;
    if (ServerGameType == GT_DM || ServerGameType == GT_KOTH || ServerGameType == GT_FM) return;
    rules_ScoreEvent(person, zone->team != 0 ? 8 : 7, zone);
}

// Compacts the array in place and keeps the order of the rest; kept never passes i, so no entry is
// overwritten before it has been read.
void RemoveTouchesOf(const Dcb* zone)
{
    ZoneCaptureTracker& t = ZoneTracker;
    int32_t kept = 0;
    for (int32_t i = 0; i < t.touchCount; i++)
        if (t.touches[i].zone != zone) t.touches[kept++] = t.touches[i];
    t.touchCount = kept;
}

// Moves later captures down, so a reference or index into the array may name another capture after
// the call.
void RemoveCapturesOf(const Dcb* zone)
{
    ZoneCaptureTracker& t = ZoneTracker;
    int32_t kept = 0;
    for (int32_t i = 0; i < t.captureCount; i++)
        if (t.captures[i].zone != zone) t.captures[kept++] = t.captures[i];
    t.captureCount = kept;
}

// There is at most one capture per zone, because zone_Update adds one only when this finds none.
// The pointer holds until the array next grows or is compacted.
ZoneCapture* CaptureOf(const Dcb* zone)
{
    for (int32_t i = 0; i < ZoneTracker.captureCount; i++)
        if (ZoneTracker.captures[i].zone == zone) return &ZoneTracker.captures[i];
    return nullptr;
}

// The count starts at 0 and is first raised by the next zone_Update, as new captures are opened
// after the running ones have been advanced.
ZoneCapture* AddCapture(Dcb* zone, int32_t team, int32_t needed, Dcb* person)
{
    ZoneCaptureTracker& t = ZoneTracker;
    if (t.captureCount >= t.captureCapacity
        && !Grow((void**)&t.captures, &t.captureCapacity, t.captureStep, sizeof(ZoneCapture)))
        return nullptr;
    ZoneCapture* c = &t.captures[t.captureCount++];
    *c = ZoneCapture { zone, team, 0, needed, person };
    return c;
}

// The zone is the taker's: the owner, the score and the taken message.
void HandOver(Dcb* zone, int32_t team, Dcb* person)
{
    // The owner is set first because CaptureScore picks its event from the zone's new team.
    server_SetObjectTeam(zone, team);
    CaptureScore(zone, person);
    server_ZoneTeamEvent(zone, person);
}

bool Alive(const Dcb* o)
{
    return o && !(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0;
}

bool Near(const Dcb* a, const Dcb* b)
{
    const int64_t dx = llabs((int64_t)a->place.x - b->place.x), dy = llabs((int64_t)a->place.y - b->place.y),
                  dz = llabs((int64_t)a->place.z - b->place.z);
    // The box test settles height, which the circle below ignores, and keeps the squares small. A
    // person 4 units off on both axes passes the box but not the circle, as 16 + 16 is more than
    // 25.
    if (dx > ZONE_TOUCH_REACH || dy > ZONE_TOUCH_REACH || dz > ZONE_TOUCH_HEIGHT) return false;
    return dx * dx + dy * dy <= (int64_t)ZONE_TOUCH_REACH * ZONE_TOUCH_REACH;
}

// Horizontal distance squared in whole units (16.16 differences shifted
// down first, so that nothing overflows).
int64_t Distance2(const Dcb* a, const Dcb* b)
{
    // A shift by 8 leaves 256 steps to a unit, so a limit compared with this result must be
    // shifted by 8 before it is squared.
    const int64_t dx = ((int64_t)a->place.x - b->place.x) >> 8, dy = ((int64_t)a->place.y - b->place.y) >> 8;
    return dx * dx + dy * dy;
}

} // namespace

// ---- the server ----

void zone_TrackerInit()
{
    // Freeing first lets a repeated start release the old arrays; the steps are then put back to
    // their defaults, which zone_TrackerFree alone would not do.
    zone_TrackerFree();
    ZoneTracker.touchStep = ZONE_TOUCH_STEP;
    ZoneTracker.captureStep = ZONE_CAPTURE_STEP;
}

void zone_TrackerFree()
{
    ZoneCaptureTracker& t = ZoneTracker;
    free(t.touches);
    free(t.captures);
    // The steps are saved across the wipe below, so the tracker can grow again without another
    // zone_TrackerInit.
    const int32_t touchStep = t.touchStep ? t.touchStep : ZONE_TOUCH_STEP;
    const int32_t captureStep = t.captureStep ? t.captureStep : ZONE_CAPTURE_STEP;
    t = ZoneCaptureTracker {};
    ServerOwnerCount = 0;
    t.touchStep = touchStep;
    t.captureStep = captureStep;
}

ZoneTouch* zone_AddTouch(Dcb* zone, int32_t team, Dcb* person)
{
    if (!LocalServer || !zone) return nullptr;
    ZoneCaptureTracker& t = ZoneTracker;
    // A second person of the same team adds nothing: the touch keeps the person who came first,
    // and he is the one a capture or hand-over is credited to.
    for (int32_t i = 0; i < t.touchCount; i++)
        if (t.touches[i].zone == zone && t.touches[i].team == team) return &t.touches[i];
    if (t.touchCount >= t.touchCapacity
        && !Grow((void**)&t.touches, &t.touchCapacity, t.touchStep, sizeof(ZoneTouch)))
        return nullptr;
    ZoneTouch* n = &t.touches[t.touchCount++];
    *n = ZoneTouch { zone, team, person };
    return n;
}

void zone_FindTouches()
{
    PlayerTable* t = ServerPlayerTable;
    if (!LocalServer || !t || ServerState.gameOver) return;
    const int32_t zones = world_SpawnPointCount();
    for (int32_t i = 0; i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME || !Alive(s->object)) continue;
        for (int32_t z = 0; z < zones; z++) {
            Dcb* zone = world_SpawnPoint(z);
            // A zero type_index marks a place whose object is gone, so it takes no touches.
            if (zone && zone->type_index && Near(zone, s->object))
                zone_AddTouch(zone, s->object->team, s->object);
        }
    }
}

void zone_Update()
{
    ZoneCaptureTracker& t = ZoneTracker;
    // 1. The captures under way.
    for (int32_t i = 0; i < t.captureCount;) {
        ZoneCapture& c = t.captures[i];
        // The zone is copied out of the capture because RemoveCapturesOf shifts the array under
        // the reference c.
        Dcb* zone = c.zone;
        if (!zone->type_index) {
            // The zone is gone (destroyed or removed): so is its take-over.
            RemoveTouchesOf(zone);
            RemoveCapturesOf(zone);
            continue;
        }
        // Looks for a touch by a team other than the taking one; the first found in the array
        // wins.
        const ZoneTouch* other = nullptr;
        for (int32_t k = 0; k < t.touchCount && !other; k++)
            if (t.touches[k].zone == zone && t.touches[k].team != c.team) other = &t.touches[k];
        if (other) {
            // Another team stands there: the take-over is theirs, from the start.
            c.team = other->team;
            // The touches are left in place here, so the second part below still sees them and can
            // name the new team's person and announce the take-over again.
            c.count = 0;
            SendProgress(zone, zone->team, c.team, 0, 0);
            i++;
            continue;
        }
        // The count rises by one on a pass without a rival touch. With needed at 10, the tenth
        // such pass hands the zone over.
        c.count++;
        if (c.count >= c.needed) {
            SendProgress(zone, zone->team, c.team, c.count, c.needed);
            HandOver(zone, c.team, c.person);
            RemoveTouchesOf(zone);
            RemoveCapturesOf(zone);
            continue; // the next capture has moved to this place
        }
        SendProgress(zone, zone->team, c.team, c.count, c.needed);
        // The taking team's touches are used up, so the second part does not treat them as a new
        // take-over.
        RemoveTouchesOf(zone);
        i++;
    }
    // 2. Touches of zones no capture runs at.
    while (t.touchCount > 0) {
        // Copied by value, since the array is compacted below. Each round removes at least this
        // touch, so the loop ends with the array empty.
        const ZoneTouch first = t.touches[0];
        Dcb* zone = first.zone;
        const int32_t owner = zone->team;
        bool contested = false;
        // A touch by the owner's team or by two different teams blocks a start. With owner 1, a
        // lone touch by team 2 goes through, but touches by teams 2 and 3 cancel out.
        for (int32_t k = 0; k < t.touchCount; k++)
            if (t.touches[k].zone == zone && (t.touches[k].team == owner || t.touches[k].team != first.team))
                contested = true;
        if (!contested) {
            if (ZoneCaptureTime > 0) {
                ZoneCapture* c = CaptureOf(zone);
                bool told = false;
                // A running capture whose person has changed keeps its count; only the credited
                // person is replaced and the clients are told again.
                if (c && c->person != first.person) {
                    c->person = first.person;
                    told = true;
                } else if (!c) {
                    c = AddCapture(zone, first.team, ZoneCaptureTime, first.person);
                    told = c != nullptr;
                }
                if (told) {
                    SendProgress(zone, owner, c->team, c->count, c->needed);
                    server_ZoneTypeEvent(zone, c->team, first.person);
                }
            } else {
                // At once means two steps for an owned zone: it first falls to team 0 and scores
                // event 7, then HandOver gives it to the taker and scores event 8. A zone without
                // an owner skips the first step.
                if (owner != 0) {
                    server_SetObjectTeam(zone, 0);
                    CaptureScore(zone, first.person);
                }
                HandOver(zone, first.team, first.person);
            }
        }
        RemoveTouchesOf(zone);
    }
}

void server_SetObjectTeam(Dcb* object, int32_t team)
{
    // An unchanged team returns early, so clients get no repeated message and the log no repeated
    // line.
    if (!LocalServer || !object || object->team == team) return;
    object->team = (int16_t)team;
    // For a player's body the slot's own team is kept equal to the object's.
    if (object->flags & DCB_PLAYER_BODY) {
        PlayerSlot* s = server_FindSlotByObject(object);
        if (s) s->team = (uint8_t)team;
    }
    const int32_t index = dcb_NetIndex(object);
    if (serverlog_IsOpen()) serverlog_Line("owner %d team %d", (int)index, (int)team);
    // Each object is listed once, however often it changes hands, because a reply reads its team
    // at the time of asking. A full list drops the newcomer, but the message below still goes out.
    bool listed = false;
    for (int32_t i = 0; i < ServerOwnerCount && !listed; i++)
        listed = ServerOwnerList[i] == object;
    if (!listed && ServerOwnerCount < OWNER_LIST_MAX) ServerOwnerList[ServerOwnerCount++] = object;
    if (!NetGame || index < 0) return;
    const ObjectOwnerMsg m = { (uint16_t)index, Byte(team) };
    uint8_t b[OBJECT_OWNER_BYTES];
    if (zone_WriteOwner(&m, b, (int32_t)sizeof b) == OBJECT_OWNER_BYTES)
        server_SendFiltered(SEND_IN_GAME, 0, SC_OBJECT_OWNER, kReliable, -1, b, OBJECT_OWNER_BYTES);
}

void server_OnOwnerEntryRequest(void* user, const uint8_t* p, int32_t n)
{
    // The slot must be an element of PlayerSlots, as its distance from the array's start is the
    // send target.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || slot->state != SLOT_IN_GAME || !p || n < 2) return;
    const uint16_t position = le_U16(p);
    if (position >= ServerOwnerCount) return;
    const Dcb* o = ServerOwnerList[position];
    const int32_t index = dcb_NetIndex(o);
    if (index < 0) return;
    const OwnerEntryMsg m = { position, (uint16_t)index, Byte(o->team) };
    uint8_t b[OWNER_ENTRY_BYTES];
    if (zone_WriteOwnerEntry(&m, b, (int32_t)sizeof b) == OWNER_ENTRY_BYTES)
        server_SendFiltered(
            SEND_TARGET, (int32_t)(slot - PlayerSlots), SC_OWNER_ENTRY, kReliable, -1, b, OWNER_ENTRY_BYTES);
}

// ---- the wire ----

int32_t zone_WriteProgress(const ZoneProgressMsg* m, uint8_t* out, int32_t cap)
{
    // The fields must go out in the order zone_ReadProgress takes them: 2 + 1 + 1 + 1 + 1 makes
    // the 6 bytes SendProgress checks for.
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, m->zone);
    mb_U8(&b, m->owner);
    mb_U8(&b, m->team);
    mb_U8(&b, m->count);
    mb_U8(&b, m->needed);
    return b.len <= cap ? b.len : -1;
}

int32_t zone_ReadProgress(const uint8_t* p, int32_t n, ZoneProgressMsg* m)
{
    *m = ZoneProgressMsg {};
    // The message is zeroed before this test, so a short payload leaves no stale fields; bytes
    // past the sixth are ignored.
    if (!p || n < ZONE_PROGRESS_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->zone = br_U16(&r);
    m->owner = br_U8(&r);
    m->team = br_U8(&r);
    m->count = br_U8(&r);
    m->needed = br_U8(&r);
    return r.bad ? -1 : 0;
}

int32_t zone_WriteOwner(const ObjectOwnerMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, m->object);
    mb_U8(&b, m->team);
    return b.len <= cap ? b.len : -1;
}

int32_t zone_ReadOwner(const uint8_t* p, int32_t n, ObjectOwnerMsg* m)
{
    *m = ObjectOwnerMsg {};
    if (!p || n < OBJECT_OWNER_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->object = br_U16(&r);
    m->team = br_U8(&r);
    return r.bad ? -1 : 0;
}

int32_t zone_WriteOwnerEntry(const OwnerEntryMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, m->position);
    mb_U16(&b, m->object);
    mb_U8(&b, m->team);
    return b.len <= cap ? b.len : -1;
}

int32_t zone_ReadOwnerEntry(const uint8_t* p, int32_t n, OwnerEntryMsg* m)
{
    *m = OwnerEntryMsg {};
    if (!p || n < OWNER_ENTRY_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->position = br_U16(&r);
    m->object = br_U16(&r);
    m->team = br_U8(&r);
    return r.bad ? -1 : 0;
}

// ---- the client ----

namespace {

// Sent reliably because the next position is asked for only when an answer arrives: one lost
// request would end the walk through the list.
void AskOwnerEntry(uint16_t position)
{
    uint8_t b[2];
    le_PutU16(b, position);
    client_SendToServer(CS_OWNER_ENTRY_REQUEST, kReliable, -1, b, 2);
}

Dcb* ObjectInUse(uint16_t index)
{
    // The bound is checked before the lookup, since the index comes straight off the wire.
    if (index >= DCB_TOTAL) return nullptr;
    Dcb* o = dcb_ByNetIndex(index);
    return o && o->type_index ? o : nullptr;
}

} // namespace

void zone_ClientReset()
{
    ClientZone = ClientZoneTrack {};
    ClientZoneOwnerChanges = 0;
    hud_SetTakeOver(nullptr, 0, 0, 0);
}

void client_OnZoneProgress(void*, const uint8_t* p, int32_t n)
{
    ZoneProgressMsg m;
    if (zone_ReadProgress(p, n, &m) != 0) return;
    Dcb* zone = ObjectInUse(m.zone);
    if (!zone) return;
    ClientZoneTrack& z = ClientZone;
    // Counts become frames: 3 of 10 gives a target of 186 and an end of 620.
    const int32_t shown = m.count * ZONE_FRAMES_PER_COUNT;
    if (z.zone == zone) {
        // For the same team the shown value is kept and glides on to the new target; a new taking
        // team makes it jump.
        if (z.team != m.team) z.shown = shown;
    } else {
        const Dcb* body = LocalPlayer.body;
        if (z.zone && body) {
            // The nearer zone is followed, and none from afar.
            const int64_t here = Distance2(zone, body);
            if (Distance2(z.zone, body) < here) return;
            // Shifted like the differences in Distance2: 20 units become 5120 steps, which are
            // then squared for the comparison.
            const int64_t range = ZONE_TRACK_RANGE >> 8;
            if (here > range * range) return;
        }
        z.shown = shown;
    }
    z.zone = zone;
    z.team = m.team;
    z.owner = m.owner;
    z.target = shown;
    z.end = m.needed * ZONE_FRAMES_PER_COUNT;
}

void client_OnObjectOwner(void*, const uint8_t* p, int32_t n)
{
    ObjectOwnerMsg m;
    if (zone_ReadOwner(p, n, &m) != 0) return;
    Dcb* o = ObjectInUse(m.object);
    if (!o) return;
    ClientZoneOwnerChanges++;
    // The host's server changed its own world already.
    if (!LocalServer) o->team = m.team;
}

void zone_ClientFrame()
{
    ClientZoneTrack& z = ClientZone;
    // The followed object may have been removed since the last message, so its place is checked
    // each frame.
    if (z.zone && !z.zone->type_index) z = ClientZoneTrack {};
    if (z.zone) {
        if (z.shown < z.target) z.shown++;
        // At 10 of 10 the bar first runs up to frame 620 and then clears. A reset message has
        // target and end 0 and clears at once, while a start at 0 of 10 stays, as its end is 620.
        if (z.shown >= z.target && z.target >= z.end) z = ClientZoneTrack {};
    }
    hud_SetTakeOver(z.zone, z.team, z.shown, z.end);
}

void zone_AskOwnerList()
{
    // The host is left out because its world already holds the server's teams.
    if (NetGame && !LocalServer) AskOwnerEntry(0);
}

void client_OnOwnerEntry(void*, const uint8_t* p, int32_t n)
{
    OwnerEntryMsg m;
    if (zone_ReadOwnerEntry(p, n, &m) != 0) return;
    Dcb* o = ObjectInUse(m.object);
    if (o && !LocalServer) o->team = m.team;
    // The list is at most OWNER_LIST_MAX long: nothing past it is asked.
    if (m.position + 1 < OWNER_LIST_MAX) AskOwnerEntry((uint16_t)(m.position + 1));
}
