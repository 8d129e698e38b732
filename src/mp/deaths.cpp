/*
 * The server's handling of deaths and world events: it changes the game state, scores and logs,
 * and tells the players. A player's death can be noticed by server_WatchPlayerDeaths,
 * server_DrowningCheck or server_SendObjectDeath, and all three lead to server_PlayerDied, where
 * the deathTold mark of the player's rules slot lets one death through once. That function also
 * opens the revive window that server_CountSecondsDead runs down. The world events pack a short
 * message for the players in the game, and several also carry out the effect on this machine.
 */
#include "mp/deaths.h"

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mp/actionwire.h"
#include "mp/clientmsg.h"
#include "mp/cltext.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/msgstate.h"
#include "mp/rules.h"
#include "mp/scobject.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serveraction.h"
#include "mp/serverlog.h"
#include "mp/serversend.h"
#include "mp/spawn.h"
#include "mp/sptally.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/mount.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/dev.h"
#include "world/door.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/objutil.h"
#include "world/targetscan.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

constexpr uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

enum : uint32_t
{
    // Bits of a body's flags that pick the kill text in server_PlayerDied, which clears the bit it
    // uses: A gives events 10 to 12, B 13 to 15, C 32 to 34, and no attacker 23. A and B also rule
    // out a revive window.
    DEATH_SPECIAL_A = 0x8000,
    DEATH_SPECIAL_B = 0x10000,
    DEATH_NO_ATTACKER = 0x2000000,
    DEATH_SPECIAL_C = 0x10000000,
};

enum : uint32_t
{
    DEF_SCORES_DESTRUCTION = 0x8000, // a killed object of this definition scores event 3
    DEF_ANNOUNCED_ZONE = 0x40000, // its zone events are told to everyone
};

enum
{
    DEBRIS_BLAST = 0,
    DEBRIS_SMALL = 2,
    DEBRIS_CLOUD_PIECES = 200,
    DEBRIS_CLOUD_SPREAD = 13107, // 0.2
};

// The world's events go to the players in the game but the host's own.
constexpr uint16_t kWorldEvent = SEND_IN_GAME | SEND_NOT_HOST;

// A null object or one without a definition counts as id 0 and so is no flag.
bool IsFlag(const Dcb* o)
{
    const int32_t id = o && o->def ? o->def->id : 0;
    return id == 4091 || id == 4093 || id == 4095;
}

// Gives -1 for null and for an object outside the first DCB_OITEMS indices. The event message
// turns that into 255.
int32_t PersonIndex(const Dcb* o)
{
    const int32_t i = o ? dcb_NetIndex(o) : -1;
    return i >= 0 && i < DCB_OITEMS ? i : -1;
}

int32_t RandomOfThree()
{
    // Scales 16 random bits to 0, 1 or 2 without a division: 21845 * 3 = 65535 gives 0, 21846 * 3
    // = 65538 gives 1, and 65535 * 3 = 196605 gives 2.
    return (int32_t)(((uint32_t)math_Random() & 0xFFFF) * 3u >> 16);
}

// Sent to the dead player alone: the position of the attacker, or the body's own when there is
// none.
void SendDeathExtra(const PlayerSlot* slot, int32_t x, int32_t y, int32_t z)
{
    uint8_t b[12];
    le_PutU32(b, (uint32_t)x);
    le_PutU32(b + 4, (uint32_t)y);
    le_PutU32(b + 8, (uint32_t)z);
    server_SendFiltered(SEND_TARGET, slot->playerNumber, SC_DEATH_EXTRA, kReliable, -1, b, 12);
}

void SendIndexValue(uint8_t id, const Dcb* object, int32_t value)
{
    uint8_t b[4];
    le_PutU16(b, (uint16_t)dcb_NetIndex(object));
    le_PutU16(b + 2, (uint16_t)value);
    server_SendFiltered(kWorldEvent, 0, id, kReliable, -1, b, 4);
}

void SendDebris(Dcb* object, const FixedVec* at, int32_t kind, int32_t count, int32_t spread)
{
    DebrisMsg m = {};
    m.kind = (uint8_t)kind;
    // The message has one byte for the count, so 300 goes out as 255. server_SendDebris still uses
    // the full count on this machine.
    m.count = (uint8_t)(count < 0 ? 0 : count > 255 ? 255 : count);
    m.object = (int16_t)(object ? dcb_NetIndex(object) : -1);
    if (at) {
        m.x = at->x;
        m.y = at->y;
        m.z = at->z;
    }
    // The spread travels in the yaw field of the message.
    m.yaw = (int16_t)spread;
    server_SendDebrisMsg(&m);
}

// The death tick the dead-objects list goes by; the world's own stamp of
// the death (set when it died) is kept.
void StampDeath(Dcb* o)
{
    if (dcb_DeathTick(o) == 0) dcb_DeathTick(o) = (int32_t)WorldTick.tickCount;
}

// Tests the object's position and not its extent, with the bounds included. Each axis of low must
// not exceed that of high, or nothing matches.
bool InBox(const Dcb* o, const FixedVec* low, const FixedVec* high)
{
    return o->place.x >= low->x && o->place.x <= high->x && o->place.y >= low->y && o->place.y <= high->y
        && o->place.z >= low->z && o->place.z <= high->z;
}

void SendMark(const Dcb* body, uint8_t mark, uint16_t bits, int32_t target)
{
    uint8_t b[3];
    le_PutU16(b, (uint16_t)dcb_NetIndex(body));
    b[2] = mark;
    // The team is passed through the shared ServerSendFilter and not as an argument, so it has to
    // be set before the send.
    ServerSendFilter.team = body->team;
    server_SendFiltered(bits, target, SC_PLAYER_MARK, kReliable, -1, b, 3);
}

} // namespace

void server_SendEventAt(
    int32_t kind, const Dcb* first, const Dcb* second, int32_t x, int32_t y, uint16_t bits)
{
    // Positions in event messages are whole units: the 16.16 fraction is shifted out.
    server_SendEventMessage(bits, 0, (uint8_t)kind, first, second, (int16_t)(x >> 16), (int16_t)(y >> 16));
}

void server_CreditKill(Dcb* attacker, Dcb* victim, float weight)
{
    svclog_Add("server_CreditKill %g", (double)weight);
    // Objects whose definition has a score of 0 count for nothing, neither in the rules nor in the
    // tallies.
    if (!LocalServer || !victim || !victim->def || victim->def->score == 0) return;
    rules_ScoreEvent(attacker, 9, victim);
    // The tallies are for the single-player game. A null attacker goes to the other tally, as it
    // cannot match the local player.
    if (NetGame) return;
    const Dcb* local = world_PlayerObject();
    if (attacker && attacker == local)
        server_PlayerKillTally(attacker, victim, weight);
    else
        server_OtherKillTally(attacker, victim);
}

void server_SendObjectDeath(Dcb* object)
{
    if (!object || !LocalServer) return;
    // A player's death is passed on whole, since server_PlayerDied sends the same message itself.
    // Sending it here as well would tell it twice.
    if (server_FindSlotByObject(object)) {
        server_PlayerDied(object);
        return;
    }
    uint8_t b[4];
    le_PutU16(b, (uint16_t)dcb_NetIndex(object));
    le_PutU16(b + 2, (uint16_t)object->last_hit_kind);
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_OBJECT_DEATH, kReliable, -1, b, 4);
    rules_ScoreEvent(object->damage_source, 11, object);
}

void server_PlayerDied(Dcb* v)
{
    if (!LocalServer || !v) return;
    if (v->mounted_on) {
        // Bit 0x20 is tested first and decides when both are set. A mount without a definition has
        // neither bit, and the body then stays on it.
        const uint32_t a = v->mounted_on->def ? v->mounted_on->def->attrib : 0;
        if (a & 0x20)
            mount_Leave(v, v->mounted_on, 2);
        else if (a & 0x40)
            mount_Leave(v, v->mounted_on, 1);
    }
    PlayerSlot* s = server_FindSlotByObject(v);
    if (s) {
        RulesSlot* rs = rules_Slot(s);
        if (rs) {
            // Several callers can notice the same death, and this mark lets the first one through.
            // The return also skips the drop at the end. server_WatchPlayerDeaths clears the mark
            // once the body is alive again.
            if (rs->deathTold) return;
            rs->deathTold = 1;
        }
        v->flags |= DCB_NOT_ALIVE;
        uint8_t b[4];
        le_PutU16(b, (uint16_t)dcb_NetIndex(v));
        le_PutU16(b + 2, (uint16_t)v->last_hit_kind);
        server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_OBJECT_DEATH, kReliable, -1, b, 4);
        // 2: the respawn waits
        const uint32_t alive = ServerState.frame - s->syncStartFrame;
        // The wait is the timeout setting but at least 3. A player who died within
        // DEATH_QUICK_RESPAWN frames of his start waits just 3, so with a timeout of 20 an early
        // death costs 3 and a later one 20. A start frame of 0 does not count as early.
        int32_t wait = GameSettings.timeout < 3 ? 3 : GameSettings.timeout;
        if (s->syncStartFrame != 0 && alive < DEATH_QUICK_RESPAWN) wait = 3;
        s->respawnWait = wait;
        // Vehicle respawns wait at least 10 (a wait of 3 becomes 10, one of 20 stays), or 0 on a
        // map without spawn points.
        s->vehicleRespawnWait = world_SpawnPointCount() > 0 ? (wait > 10 ? wait : 10) : 0;
        // 3
        server_SendSyncStart(s, 0);
        rules_ScoreEvent(v, 10, nullptr);
        Dcb* k = v->damage_source;
        // 4: the revive window
        const int32_t gt = ServerGameType;
        const bool reviveGame = gt == GT_TDM || gt == GT_COOP || gt == GT_TKOTH || gt == GT_SD || gt == GT_AD
            || gt == GT_CTF || gt == GT_FB;
        // Has to come before the kill text, which clears the A and B bits tested here. A death
        // without an attacker passes the last test, so it opens a window too, while a suicide does
        // not.
        if (reviveGame && !(v->flags & (DEATH_SPECIAL_A | DEATH_SPECIAL_B)) && k != v)
            s->reviveWindow = REVIVE_WINDOW;
        // 5
        rules_ScoreEvent(k, 11, v);
        // 6, 7: the kill text
        int32_t event = -1, first = -1, second = -1;
        // Null when the attacker is not a player in a slot, which the text choice and the server
        // log both go by.
        const PlayerSlot* ks = k ? server_FindSlotByObject(k) : nullptr;
        if (k) {
            SendDeathExtra(s, k->place.x, k->place.y, k->place.z);
            if (ks) {
                if (k == v) {
                    // The text numbers lie in groups of three, one picked at random: 1 to 3 for a
                    // suicide, 7 to 9 for a team kill and 4 to 6 for a plain kill.
                    event = 1 + RandomOfThree();
                    first = PersonIndex(v);
                } else if (rules_IsTeamGame(gt) && k->team == v->team) {
                    event = 7 + RandomOfThree();
                    first = PersonIndex(k);
                    second = PersonIndex(v);
                } else {
                    first = PersonIndex(k);
                    second = PersonIndex(v);
                    // The cases are tried in order and the first match decides, so a flag
                    // carrier's death is told as such even if a special bit is set. It relies on
                    // dcb_Drop coming at the end of the function, while the body still carries the
                    // flag here.
                    if (IsFlag(v->carried)) {
                        event = 24;
                    } else if (v->flags & DEATH_SPECIAL_C) {
                        v->flags &= ~DEATH_SPECIAL_C;
                        // Divides 24 random bits into thirds, giving 0 to 2. The top 256 values,
                        // from 16776960 on, give 3 and are folded into event 34.
                        const int32_t r = (int32_t)(((uint32_t)math_Random() & 0xFFFFFF) / 5592320u);
                        event = r == 3 ? 34 : 32 + r;
                    } else if (v->flags & DEATH_SPECIAL_A) {
                        v->flags &= ~DEATH_SPECIAL_A;
                        event = 10 + RandomOfThree();
                    } else if (v->flags & DEATH_SPECIAL_B) {
                        v->flags &= ~DEATH_SPECIAL_B;
                        event = 13 + RandomOfThree();
                    } else {
                        event = 4 + RandomOfThree();
                    }
                }
            } else if (!(k->flags & DCB_PLAYER_BODY)) {
                // Killed by something that is no player body. An attacker that is a player body
                // without a slot leaves event at -1, and no text is sent.
                event = 22;
                first = PersonIndex(v);
            }
        } else {
            SendDeathExtra(s, v->place.x, v->place.y, v->place.z);
            first = PersonIndex(v);
            // server_DrowningCheck leaves the counter above the limit when it reports the death,
            // and that is how drowning is told from other deaths without an attacker.
            if (rs && rs->underWater > DROWN_FRAMES) {
                event = 26;
            } else if (v->flags & DEATH_NO_ATTACKER) {
                v->flags &= ~DEATH_NO_ATTACKER;
                event = 23;
            } else {
                event = 22;
            }
        }
        // A kill is logged when the attacker has a slot and is not the victim; the rest becomes a
        // death line, marked if it was a suicide.
        if (ks && k != v)
            serverlog_Line("%s %d %d", rules_IsTeamGame(gt) && k->team == v->team ? "teamkill" : "kill",
                (int)ks->playerNumber, (int)s->playerNumber);
        else
            serverlog_Line("death %d%s", (int)s->playerNumber, k == v ? " suicide" : "");
        // 8
        if (event >= 0 && !(NetGame && !GameSettings.deathmes)) {
            // The deathmes setting silences the text in network games alone. The index 255 stands
            // for no person.
            const EventMessage m = { (uint8_t)event, (uint8_t)(first < 0 ? 255 : first),
                (uint8_t)(second < 0 ? 255 : second), (int16_t)(v->place.x >> 16), (int16_t)(v->place.y >> 16) };
            uint8_t t[EVENT_MESSAGE_BYTES];
            cltext_WriteEventMessage(&m, t, (int32_t)sizeof t);
            // Sent without SEND_NOT_HOST, so the host's own player gets the text as well.
            server_SendFiltered(SEND_IN_GAME, 0, SC_EVENT_MESSAGE, kReliable, -1, t, sizeof t);
        }
        // 9: medic marks
        if (s->reviveWindow > 0) {
            // The mark is a single byte, so a longer window is shown as 255.
            const uint8_t window = (uint8_t)(s->reviveWindow > 255 ? 255 : s->reviveWindow);
            // With a profileValue the healers get mark 0 and the player himself gets the window;
            // without one the window goes straight to the healers of his team.
            if (s->profileValue != 0) {
                SendMark(v, 0, SEND_IN_GAME | SEND_TEAM | SEND_HEALERS, 0);
                SendMark(v, window, SEND_TARGET, s->playerNumber);
            } else {
                SendMark(v, window, SEND_IN_GAME | SEND_TEAM | SEND_HEALERS, 0);
            }
        }
    }
    // 3: what it carried falls from where it fell (a flag then lies there
    // and its return countdown runs)
    dcb_Drop(v);
}

// Finds players whose hit points ran out, whatever took them. It can run again and again:
// deathTold keeps a body that is still dead from being reported twice.
void server_WatchPlayerDeaths()
{
    PlayerTable* t = ServerPlayerTable;
    if (!LocalServer || !t) return;
    for (int32_t i = 0; i < t->count && i < PLAYER_SLOTS; i++) {
        PlayerSlot* s = &t->slots[i];
        Dcb* b = s->inUse ? s->object : nullptr;
        RulesSlot* rs = rules_Slot(s);
        // A body of an indestructible kind (hit points 0 in its definition)
        // has no hit points to lose.
        if (!b || !b->type_index || !rs || !b->def || b->def->hp == 0 || (b->flags & DCB_INDESTRUCTIBLE))
            continue;
        // Alive again (a respawn): the next death is told.
        if (!(b->flags & DCB_NOT_ALIVE) && b->hit_points >= 1) rs->deathTold = 0;
        // Slots that are not in the game are passed over, so a body without hit points in one of
        // them is not told as a death.
        if (!rs->deathTold && b->hit_points < 1 && s->state == SLOT_IN_GAME) server_PlayerDied(b);
    }
}

void server_CountSecondsDead()
{
    // The seconds dead are counted by the per-second checks alone (they
    // were counted here too, two a second, and a dead player was kicked for
    // being dead too long after half the time).
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        // Opened by server_PlayerDied; it loses one per call and stops at 0.
        if (s->inUse && s->reviveWindow > 0) s->reviveWindow--;
    }
}

void server_DrowningCheck()
{
    PlayerTable* t = ServerPlayerTable;
    // Time under water does not count while the countdown before the game runs.
    if (!LocalServer || !t || ServerState.preGameCountdown > 0) return;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        Dcb* b = s->inUse && s->state == SLOT_IN_GAME ? s->object : nullptr;
        RulesSlot* rs = rules_Slot(s);
        if (!b || !rs) continue;
        const ItemAiData* ai = b->ai_data;
        // The dead start again from 0, and so do bodies with a '!' as the first or second
        // character of their AI name, which therefore cannot drown.
        if ((b->flags & DCB_NOT_ALIVE) || b->hit_points < 1
            || (ai && (ai->ai_name[0] == '!' || ai->ai_name[1] == '!'))) {
            rs->underWater = 0;
            continue;
        }
        // The height tested is that of the body's offset point and not of its origin.
        if (world_BelowWaterLine(b->place.z + b->body_offset.z)) {
            rs->underWater++;
            if (rs->underWater > DROWN_FRAMES) {
                // Cleared first so that server_PlayerDied takes its branch for no attacker and
                // credits nobody for the drowning.
                b->damage_source = nullptr;
                b->class_words_b[2] = dcb_PickDeathAnim(b, 0, 0, 5);
                b->hit_points = -1;
                // Runs before the death is reported. Should the handler have reported it already,
                // deathTold turns the call below away.
                if (b->event_handler) b->event_handler(b, DCBEV_DESTROYED, 0);
                server_PlayerDied(b);
            } else if (rs->underWater == 2304 || rs->underWater == 2496 || rs->underWater == 2688) {
                // The counter rises by one per call and so meets each of the three marks once on
                // the way, 192 calls apart, which gives one sound per mark and not a constant one.
                SoundMsg m = {};
                m.kind = 1;
                m.x = (int16_t)(b->place.x >> 16);
                m.y = (int16_t)(b->place.y >> 16);
                m.z = (int16_t)(b->place.z >> 16);
                str_Copy(m.name, sizeof m.name, "WATER_GAG");
                server_SendSound(&m, -1);
            }
        } else {
            // One check above water forgets the whole time below it.
            rs->underWater = 0;
        }
    }
}

// Counts the fire missions down and steers them towards the map mark while that is active. Speeds
// and times are in calls of this function.
void server_FireMissions()
{
    if (!LocalServer) return;
    for (FireMissionRow& row : ServerFireMissions) {
        if (row.countdown <= 0) continue;
        row.countdown--;
        if (ServerMapMark.countdown > 0) {
            // 64 bits, because the difference of two coordinates can exceed 32 bits and is
            // multiplied by 0x10000 below.
            const int64_t dx = (int64_t)ServerMapMark.x - row.x, dy = (int64_t)ServerMapMark.y - row.y;
            const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
            // An estimate of the distance without a square root: the longer side plus half the
            // shorter. For 3 and 4 units it gives 4 + 1.5 = 5.5, where the true distance is 5.
            const int64_t len = (ax > ay ? ax : ay) + (ax < ay ? ax : ay) / 2;
            // Farther off than one unit, the row moves about one unit towards the mark: for 3 and
            // 4 units that is 0.55 and 0.73. Closer in it is set on the mark, so it cannot
            // overshoot.
            if (len > 0x10000) {
                row.x += (int32_t)(dx * 0x10000 / len);
                row.y += (int32_t)(dy * 0x10000 / len);
            } else {
                row.x = ServerMapMark.x;
                row.y = ServerMapMark.y;
            }
        }
        // Reached once per mission, as the test at the top of the loop skips a row whose countdown
        // has run out.
        if (row.countdown == 0) {
            DebrisMsg m = {};
            // Kind, count and yaw have the values of DEBRIS_SMALL, DEBRIS_CLOUD_PIECES and
            // DEBRIS_CLOUD_SPREAD, and the local effect below uses the same number of pieces. A
            // change to one belongs in both places.
            m.kind = 2;
            m.count = 200;
            m.object = (int16_t)row.body;
            m.x = row.x;
            m.y = row.y;
            // A row holds no height, so the terrain supplies it at the point of landing.
            m.z = polytrn_HeightAtSmooth(row.x, row.y);
            m.yaw = 13107;
            server_SendDebrisMsg(&m);
            const FixedVec at = { m.x, m.y, m.z };
            destruct_SmallDebris(dcb_ByNetIndex(row.body), &at, DEBRIS_CLOUD_PIECES);
            svclog_Add("server_FireMissions lands %d %d", row.x >> 16, row.y >> 16);
        }
    }
    // Lowered after the loop, so all the rows of one call see the same mark. It runs down even
    // when no mission is active.
    if (ServerMapMark.countdown > 0) ServerMapMark.countdown--;
}

int32_t server_WeaponSpread(int32_t weaponId, int32_t aim)
{
    if (weaponId == 0 || aim <= 0) return 0;
    const WeaponType* w = wpn_GetType(weaponId);
    if (!w) return 0;
    // An aim beyond the table uses its last entry. No weapon, an unknown one or an aim of 0 or
    // less gives 0.
    return (int32_t)w->dropTable[aim < WPN_DROP_ENTRIES - 1 ? aim : WPN_DROP_ENTRIES - 1];
}

// ---- world events ----

void server_ObjectKilled(Dcb* killer, Dcb* victim)
{
    if (!LocalServer || !victim || !victim->def) return;
    StampDeath(victim);
    // The message is for network games, while the stamp and the score apply in a single-player
    // game too.
    if (NetGame) SendIndexValue(SC_OBJECT_DESTROY, victim, 0);
    if (victim->def->attrib & DEF_SCORES_DESTRUCTION) rules_ScoreEvent(killer, 3, victim);
}

// Stamps and announces like server_ObjectKilled, but scores nothing and sends in single-player
// games as well.
void server_SendObjectDestroy(Dcb* object, int32_t value)
{
    if (!LocalServer || !object) return;
    StampDeath(object);
    SendIndexValue(SC_OBJECT_DESTROY, object, value);
}

void server_RemoveObject(Dcb* object)
{
    if (!LocalServer || !object) return;
    uint8_t b[2];
    // The index is taken and sent before dcb_Remove, while the object still has its place in the
    // pool.
    le_PutU16(b, (uint16_t)dcb_NetIndex(object));
    server_SendFiltered(kWorldEvent, 0, SC_REMOVE_OBJECT, kReliable, -1, b, 2);
    // A player's body takes the charges it planted with it.
    if (object->flags & DCB_PLAYER_BODY) objclass_RemoveOwnedCharges(object);
    dcb_Remove(object);
}

int32_t server_SendObjectState(Dcb* object, int32_t value)
{
    if (!LocalServer || !object) return -1;
    uint8_t body[MSG_PAYLOAD_MAX];
    int32_t length = 0;
    // If the state cannot be packed nothing is sent and the caller gets -1; otherwise it gets the
    // result of the send.
    if (msg_PackObjectState(object, body, (int32_t)sizeof body, value, &length) != 0) return -1;
    return server_SendFiltered(kWorldEvent, 0, SC_OBJECT_STATE, kReliable, -1, body, length);
}

void server_SendDebris(Dcb* object, const FixedVec* at, int32_t count)
{
    if (!LocalServer) return;
    // Announces the debris and then makes it on this machine directly. server_SendDebrisCloud
    // works the same way with the small kind.
    SendDebris(object, at, DEBRIS_BLAST, count, 0);
    destruct_BlastDebris(object, at, count);
}

void server_SendDebrisCloud(Dcb* object, const FixedVec* at)
{
    if (!LocalServer) return;
    SendDebris(object, at, DEBRIS_SMALL, DEBRIS_CLOUD_PIECES, DEBRIS_CLOUD_SPREAD);
    destruct_SmallDebris(object, at, DEBRIS_CLOUD_PIECES);
}

void server_SendSoundAt(const char* sound, const FixedVec* at)
{
    // Without a name or a place there is nothing to play. The position is sent in whole units, as
    // in the drowning sound.
    if (!LocalServer || !sound || !sound[0] || !at) return;
    SoundMsg m = {};
    m.kind = 1;
    str_Copy(m.name, sizeof m.name, sound);
    m.x = (int16_t)(at->x >> 16);
    m.y = (int16_t)(at->y >> 16);
    m.z = (int16_t)(at->z >> 16);
    server_SendSound(&m, -1);
}

void server_SendObjectPartState(Dcb* object, int32_t part)
{
    if (!LocalServer || !object || part < 0 || part > 255) return;
    int32_t value = 0;
    // Parts count from 1: with first_door 10, part 2 is door 11. Part 0, a part past the door
    // count or a door that belongs to another object is still announced, with the value 0.
    if (object->def && part >= 1 && part <= item_DoorCount(object->def) && object->first_door >= 0) {
        const DoorPart* d = door_Part(object->first_door + part - 1);
        if (d && d->object == object) value = d->state;
    }
    uint8_t b[5];
    le_PutU16(b, (uint16_t)dcb_NetIndex(object));
    le_PutU16(b + 2, (uint16_t)value);
    b[4] = (uint8_t)part;
    server_SendFiltered(kWorldEvent, 0, SC_OBJECT_PART_STATE, kReliable, -1, b, 5);
}

void server_WeaponPickedUp(Dcb* person, Dcb* item)
{
    // Pick-ups count for persons in a player slot; others are not announced.
    if (!LocalServer || !person || !item || !server_FindSlotByObject(person)) return;
    uint8_t b[8];
    le_PutU32(b, (uint32_t)dcb_NetIndex(person));
    le_PutU32(b + 4, (uint32_t)dcb_NetIndex(item));
    server_SendFiltered(kWorldEvent, 0, SC_PERSON_PAIR, kReliable, -1, b, 8);
    // The host's own player has his weapon from the pick-up itself: his
    // slot's set is the one his game plays with.
    WpnPersonStore st = {};
    // The store lookup is a hook that may be unset. The message has gone out by then, and just the
    // server's copy of the weapon set is left as it was.
    if (WpnServerStoreOf && WpnServerStoreOf(person, &st) && st.set && st.set != LocalPlayer.slots)
        wpnslots_AddWeapon(st.set, person, item);
}

void server_SendDialog(const char* text, int32_t value)
{
    if (!LocalServer) return;
    svclog_Add("server_SendDialog %s %d", text ? text : "", (int)value);
    DialogMsg m = {};
    str_Copy(m.name, sizeof m.name, text ? text : "");
    m.value = (int16_t)value;
    // Room for the name and the 16-bit value after it.
    uint8_t b[DIALOG_NAME + 2];
    const int32_t n = cltext_WriteDialog(&m, b, (int32_t)sizeof b);
    if (n > 0) server_SendFiltered(kWorldEvent, 0, SC_DIALOG, kReliable, -1, b, n);
}

void server_ZoneTypeEvent(Dcb* zone, int32_t type, Dcb* person)
{
    if (!LocalServer || !zone || !zone->def || !(zone->def->attrib & DEF_ANNOUNCED_ZONE)) return;
    if (type != 1 && type != 2) return;
    // Types 1 and 2 become events 41 and 42. server_ZoneTeamEvent continues with 43 and 44 for the
    // teams, so the two do not overlap.
    server_SendEventAt(40 + type, person, nullptr, zone->place.x, zone->place.y, SEND_IN_GAME);
}

void server_ZoneTeamEvent(Dcb* zone, Dcb* person)
{
    if (!LocalServer || !zone || !zone->def || !(zone->def->attrib & DEF_ANNOUNCED_ZONE)) return;
    // A zone held by neither of the two teams is not announced.
    if (zone->team != 1 && zone->team != 2) return;
    server_SendEventAt(42 + zone->team, person, nullptr, zone->place.x, zone->place.y, SEND_IN_GAME);
}

// Takes the hit points of what stands in the box and sends nothing itself. A player emptied this
// way is found and reported by server_WatchPlayerDeaths.
void server_ClearHitPointsInBox(const FixedVec* low, const FixedVec* high)
{
    if (!LocalServer || !low || !high) return;
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        // A type_index of 0 marks an entry to pass over, in all three pools.
        if (!o->type_index || !InBox(o, low, high)) continue;
        const PlayerSlot* s = (o->flags & DCB_PLAYER_BODY) ? server_FindSlotByObject(o) : nullptr;
        // A player still under spawn protection keeps his hit points.
        if (s && s->spawnProtect > 0) continue;
        o->hit_points = 0;
    }
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index && InBox(&MItems[i], low, high)) MItems[i].hit_points = 0;
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++) {
        Dcb* o = &DItems[i];
        // Buildings are spared, but an object without a definition is not.
        if (o->type_index && InBox(o, low, high) && !(o->def && o->def->kind == ITEM_BUILDING))
            o->hit_points = 0;
    }
}
