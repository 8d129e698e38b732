/*
 * Keeps the scores, clocks and win conditions of a mission on the server and ends the game once
 * one of them is met. rules_MissionStart clears the records and counts the flags and goal objects
 * that later serve as targets. Play events pass through rules_ScoreEvent into player and team
 * records, while repeated calls advance the game clock, the hill times and the flag-holding times.
 * server_UpdateZones has to run before server_UpdateTeamZones, which reads the zone bits it
 * leaves. server_ApplyRules compares the totals with the limits and calls server_GameOver, which
 * sends the results while the slots are still in the game and then changes their state.
 */
#include "mp/rules.h"

#include <cstring>
#include <initializer_list>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/deaths.h"
#include "mp/gostats.h"
#include "mp/rank.h"
#include "mp/relay.h"
#include "mp/scobject.h"
#include "mp/server.h"
#include "mp/serverlog.h"
#include "mp/serversend.h"
#include "mp/spawn.h"
#include "weapons/roundhit.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

// Indexed by playerNumber, not by place in the player table; rules_Slot does the range check.
RulesSlot RulesSlots[PLAYER_SLOTS];
ServerTeamRecord ServerTeams[SERVER_TEAMS];
RulesState_t RulesState = { 0, { 0 }, 0, 0, { 0 }, -1, 0, 0 };

namespace {

// Used for the removal of a captured flag. Nothing in the rules repeats that message, whereas flag
// states come round again in server_FlagStateRoundRobin.
constexpr uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

// In GT_CTF team 1 has to capture the 4093 flags and team 2 the 4091 ones; 4095 is not counted at
// mission start.
bool IsFlagId(int32_t id)
{
    return id == 4091 || id == 4093 || id == 4095;
}

// A missing object or definition gives 0, which matches none of the ids tested here, so callers
// need no null check.
int32_t ItemId(const Dcb* o)
{
    return o && o->def ? o->def->id : 0;
}

// Both conditions count: a body whose hit points were just set to -1 is dead here even before its
// flag says so.
bool Alive(const Dcb* o)
{
    return o && !(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0;
}

// Also guarantees a body, so callers read s->object without another test.
bool InGame(const PlayerSlot* s)
{
    return s->inUse && s->state == SLOT_IN_GAME && s->object;
}

// The game clock has run out.
bool TimeUp()
{
    // Without a time limit the clock stays at -1, which rules_Frame never counts down, so this
    // never becomes true.
    return RulesState.gameClock == 0;
}

// The team among 1..4 whose value is strictly above each of the other
// three, else 0.
int32_t StrictBest(const int32_t v[5])
{
    // A tie for first place gives 0: with 5, 5, 2, 1 neither leader is strictly above the other.
    // v[0] is not looked at.
    for (int32_t t = 1; t <= 4; t++) {
        bool best = true;
        for (int32_t o = 1; o <= 4; o++)
            if (o != t && v[t] <= v[o]) best = false;
        if (best) return t;
    }
    return 0;
}

// The carrier of a flag: the in-game player body that carries it.
const Dcb* CarrierOf(const Dcb* flag)
{
    // The search goes from the bodies to the flag, so a flag held by someone who is not an in-game
    // player counts as not carried.
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (InGame(s) && s->object->carried == flag) return s->object;
    }
    return nullptr;
}

// Whole-unit distance test in 64 bits: |dx|, |dy| <= r and the root of the
// squares <= r (r in 16.16).
bool WithinRange(int64_t dx, int64_t dy, int64_t r)
{
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    // The box test comes first to bound the squares: with r below 2^31 each stays under 2^62 and
    // the sum fits 64 bits. For r = 20.0, offsets of 12.0 and 16.0 give a root of exactly 20.0 and
    // pass.
    if (dx > r || dy > r) return false;
    const uint64_t sq = (uint64_t)(dx * dx) + (uint64_t)(dy * dy);
    return (int64_t)math_ISqrt64(sq) <= r;
}

} // namespace

// Works in stages: the winner and team values need no player, the names need a slot, and the
// counters need a slot with a valid player number. What is not reached stays zero, except
// position, which is 255.
void rules_FillGameOver(const PlayerSlot* s, int32_t winner, GameOverMsg* m)
{
    *m = GameOverMsg {};
    const int32_t type = ServerGameType;
    m->winner = (uint8_t)winner;
    const ScoreStats* blue = rules_TeamStats(1);
    const ScoreStats* red = rules_TeamStats(2);
    m->valueA = (int16_t)(blue ? score_GetRankValue(blue, type, ServerTeams[1].holdSeconds) : 0);
    m->valueB = (int16_t)(red ? score_GetRankValue(red, type, ServerTeams[2].holdSeconds) : 0);
    m->position = 255;
    if (!s) return;
    m->playerTeam = m->team = s->team;
    str_Copy(m->name, sizeof m->name, s->name);
    str_Copy(m->statsName, sizeof m->statsName, s->name);
    const ScoreStats* st = rules_SlotStats(s);
    if (!st) return;
    m->values[0] = (int16_t)rules_SlotScore(s, nullptr);
    // Counters 1..28 in the statistics block's order (low 16 bits).
    const int32_t counters[28] = { st->suicides, st->friendlyKills, st->enemyKills, st->deaths, st->zoneQuanta,
        st->reserved, st->zoneSeconds, st->flagsCaptured, st->flagsSaved, st->targetsDestroyed, st->shotsFired,
        st->medicSaves, st->revives, st->pspAttempts, st->pspTakeovers, st->flagCarrierKills, st->doubleKills,
        st->headshotKills, st->knifeKills, st->sniperSkillKills, st->themInZoneKills, st->meInZoneKills,
        st->themInMyZoneKills, st->meInMyZoneKills, st->themInTheirZoneKills, st->meInTheirZoneKills,
        st->experiencePoints, st->itemPoints };
    for (int32_t n = 0; n < 28; n++)
        m->values[n + 1] = (int16_t)counters[n];
    // No kills gives -1 instead of a division by zero. The product is formed in 64 bits because
    // 32,768 shots times 65,536 already passes the 32-bit range.
    m->values[29] = (int16_t)(st->enemyKills != 0 ? (int64_t)st->shotsFired * 65536 / st->enemyKills : -1);
}

namespace {

void SendGameOver(PlayerSlot* s, int32_t winner)
{
    GameOverMsg m;
    rules_FillGameOver(s, winner, &m);
    server_SendGameOver(s, &m);
}

} // namespace

// Undoes both directions of the carrying link, makes the object active again and leaves it where
// the carrier stands. Returns the object so that a caller can send it home, or null when nothing
// was carried.
Dcb* rules_DropCarried(Dcb* carrier)
{
    Dcb* c = carrier ? carrier->carried : nullptr;
    if (!c) return nullptr;
    carrier->carried = nullptr;
    c->link = nullptr;
    c->flags &= ~(uint32_t)DCB_INACTIVE;
    c->place.x = carrier->place.x;
    c->place.y = carrier->place.y;
    c->place.z = carrier->place.z;
    return c;
}

// Teams 1 to SCORE_TEAMS live in the score module's array, which starts at 0; the others, team 0
// included, use their own record. The first test must stay first, because the second range covers
// those teams too.
ScoreStats* rules_TeamStats(int32_t team)
{
    if (team >= 1 && team <= SCORE_TEAMS) return &ScoreTeamStats[team - 1];
    if (team >= 0 && team < SERVER_TEAMS) return &ServerTeams[team].own;
    return nullptr;
}

// Null for a null slot or a player number outside the table; callers rely on this as their only
// range check.
RulesSlot* rules_Slot(const PlayerSlot* slot)
{
    if (!slot || slot->playerNumber < 0 || slot->playerNumber >= PLAYER_SLOTS) return nullptr;
    return &RulesSlots[slot->playerNumber];
}

ScoreStats* rules_SlotStats(const PlayerSlot* slot)
{
    RulesSlot* r = rules_Slot(slot);
    return r ? &r->stats : nullptr;
}

// The rank value depends on the game type and takes the player's hill time as its third input.
// second is optional and receives the experience points cut to 16 bits; without a record both
// results are 0.
int32_t rules_SlotScore(const PlayerSlot* slot, int32_t* second)
{
    const ScoreStats* st = rules_SlotStats(slot);
    const RulesSlot* r = rules_Slot(slot);
    if (second) *second = st ? (int16_t)st->experiencePoints : 0;
    return st ? score_GetRankValue(st, ServerGameType, r ? r->zoneSeconds : 0) : 0;
}

void rules_TeamRow(int32_t team, int16_t* a, int16_t* b, uint8_t* c)
{
    *a = *b = 0;
    *c = 0;
    const ScoreStats* st = rules_TeamStats(team);
    // The outputs are already zero here, so a bad team number yields an empty row. The range is
    // tested again because ServerTeams is indexed directly below.
    if (!st || team < 0 || team >= SERVER_TEAMS) return;
    const ServerTeamRecord& rec = ServerTeams[team];
    *a = (int16_t)score_GetRankValue(st, ServerGameType, rec.holdSeconds);
    *b = (int16_t)st->experiencePoints;
    // The third column changes meaning with the game type: bodies on the hill, goal objects of the
    // team, or flags counted at mission start. It is clamped to a byte, so 300 would be sent as
    // 255.
    int32_t v = 0;
    if (ServerGameType == GT_TKOTH)
        v = rec.onHill;
    else if ((ServerGameType == GT_SD || ServerGameType == GT_AD) && (team == 1 || team == 2))
        v = RulesState.targets[team];
    else if (ServerGameType == GT_CTF && team == 1)
        v = RulesState.flags4091;
    else if (ServerGameType == GT_CTF && team == 2)
        v = RulesState.flags4093;
    *c = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

int32_t rules_IsTeamGame(int32_t gt)
{
    // Named by exclusion, so a game type not listed here is treated as a team game.
    return gt != GT_DM && gt != GT_KOTH && gt != GT_FM ? 1 : 0;
}

int32_t rules_ScoreLimit()
{
    // Zero stands for no limit and is given as 65000, the same number rules_MissionStart writes
    // into the setting.
    return GameSettings.max_kills == 0 ? 65000 : GameSettings.max_kills;
}

// The killing hit's weapon, when that hit struck o: a scoped weapon makes the
// kill a sniper's.
static bool KilledThroughAScope(const Dcb* o)
{
    // Only the most recent hit is kept, so a kill has to be scored before another hit replaces it.
    // The victim test stops a hit on someone else from marking this kill.
    const RoundHit* hit = round_GetLastHit();
    if (!hit || hit->victim != o || hit->weaponStat == 0) return false;
    const WeaponType* w = wpn_FindByStatId(hit->weaponStat);
    return w && (w->flags & WF_SCOPED);
}

void server_SendSniperNotice(int32_t playerNumber, int32_t bonus)
{
    PlayerSlot* slot = server_SlotByIndex(playerNumber);
    if (!slot || !slot->inUse) return;
    // Capped before the cast: 40,000 would otherwise turn negative in 16 bits and is sent as
    // 32,767.
    const int16_t v = (int16_t)(bonus > INT16_MAX ? INT16_MAX : bonus);
    server_SendEventMessage(SEND_TARGET, playerNumber, 46, slot->object, nullptr, v, 0);
    server_SendEventMessage(SEND_TARGET, playerNumber, 47, slot->object, nullptr, v, 0);
}

// Builds the snapshot the scoring works on. A body without a player still gets its team, item and
// position, but has no counters and keeps player number -1.
static void Subject(ScoreSubject* s, Dcb* o)
{
    memset(s, 0, sizeof *s);
    // Player number 0 is a real slot, so the cleared record needs -1 to mean no player.
    s->playerNumber = -1;
    if (!o) return;
    const PlayerSlot* slot = server_FindSlotByObject(o);
    s->player = rules_SlotStats(slot);
    if (slot) s->playerNumber = slot->playerNumber;
    s->sniper = KilledThroughAScope(o) ? 1 : 0;
    s->side = o->team;
    s->itemId = ItemId(o);
    s->hasItemType = o->def ? 1 : 0;
    s->itemScore = o->def ? o->def->score : 0;
    s->carriedItemId = ItemId(o->carried);
    s->doubleKill = (o->flags & 0x10000000) ? 1 : 0;
    const RulesSlot* r = rules_Slot(slot);
    s->zone = r ? (uint8_t)r->zoneBits : 0;
    s->x = o->place.x;
    s->y = o->place.y;
    s->z = o->place.z;
}

// Turns the two bodies into snapshots and hands them to the score module. The zone bits in them
// are those of the last server_UpdateZones call. No actor means no score; a missing other is
// passed on as null.
void rules_ScoreEvent(Dcb* actor, int32_t event, Dcb* other)
{
    if (!actor) return;
    ScoreSubject a, b;
    Subject(&a, actor);
    Subject(&b, other);
    const int32_t gt = ServerGameType < GAME_TYPES ? ServerGameType : GT_DM;
    score_OnEvent(gt, &a, event, other ? &b : nullptr);
    // Teams 3 and up keep their counters in their own record.
    if (rules_IsTeamGame(ServerGameType) && actor->team > SCORE_TEAMS && actor->team < SERVER_TEAMS) {
        // The second pass puts the team's own record in the player's place, so the same scoring
        // rules add to the team. The first pass has already credited the player.
        a.player = &ServerTeams[actor->team].own;
        a.side = 0;
        score_OnEvent(gt, &a, event, other ? &b : nullptr);
    }
}

void rules_ResetSlot(const PlayerSlot* slot)
{
    RulesSlot* r = rules_Slot(slot);
    if (!r) return;
    memset(r, 0, sizeof *r);
    // 0 would name the first player as reviver.
    r->reviver = -1;
    // Starts at the log's present sequence number, so rounds logged before the reset lie behind
    // this slot's mark.
    r->roundSeq = RoundLog.seq;
}

// Clears what belongs to one mission. The win counts and the number of games played are left
// alone, since they run across missions.
void rules_MissionStart()
{
    memset(RulesSlots, 0, sizeof RulesSlots);
    for (RulesSlot& r : RulesSlots)
        r.reviver = -1;
    for (ServerTeamRecord& t : ServerTeams)
        memset(&t, 0, sizeof t);
    memset(ScoreTeamStats, 0, sizeof ScoreTeamStats);
    RulesState.flags4091 = RulesState.flags4093 = 0;
    RulesState.targets[0] = RulesState.targets[1] = RulesState.targets[2] = 0;
    RulesState.flagCursor = 0;
    RulesState.missionRunning = 1;
    // These counts are the capture goals of GT_CTF and are taken once: removing a captured flag
    // later does not lower the number needed.
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        const int32_t id = ItemId(&MItems[i]);
        if (!MItems[i].type_index) continue;
        if (id == 4091) RulesState.flags4091++;
        if (id == 4093) RulesState.flags4093++;
    }
    // Goal objects may sit in either pool. targets[team] counts the objects belonging to that
    // team, which the opposing team has to destroy.
    for (Dcb* pool : { MItems, DItems }) {
        const int32_t n = pool == MItems ? MItemCount : DItemCount;
        for (int32_t i = 0; pool && i < n && i < DCB_MITEMS; i++) {
            const Dcb* o = &pool[i];
            if (o->type_index && o->def && (o->def->attrib & ITEMA_GOAL) && o->team >= 1 && o->team <= 2)
                RulesState.targets[o->team]++;
        }
    }
    const int32_t minutes = GameSettings.time_limit;
    // The clock counts calls of rules_Frame, 3,720 to the minute or 62 a second: a limit of 10
    // minutes starts it at 37,200. -1 means no time limit.
    RulesState.gameClock = NetGame && minutes > 0 ? minutes * 3720 : -1;
    // Changes the setting itself, so server_ApplyRules, which reads it directly, meets 65000
    // rather than 0.
    if (GameSettings.max_kills == 0) GameSettings.max_kills = 65000;
    relay_Reset();
    server_CountSpawnMarkers();
}

// The clock stands still during the pre-game countdown and after game over, and stops at 0, where
// TimeUp reads it.
void rules_Frame()
{
    if (!RulesState.missionRunning || ServerState.gameOver || ServerState.preGameCountdown > 0) return;
    if (RulesState.gameClock > 0) RulesState.gameClock--;
}

// Each call counts as one second for the hill times. The zone bits are rebuilt from nothing, while
// the counters carry over between calls.
void server_UpdateZones()
{
    if (ServerState.gameOver || !NetGame) return;
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    // Keeps the period at 1 or more, so a zero or negative setting scores on each call spent on
    // the hill.
    int32_t period = score_GetVariable(SV_ZONEQUANTUM);
    if (period < 1) period = 1;
    const bool team = rules_IsTeamGame(ServerGameType);
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        RulesSlot* r = rules_Slot(s);
        if (!s->inUse || !r) continue;
        r->zoneBits = 0;
        if (!InGame(s)) continue;
        const Dcb* b = s->object;
        const bool alive = Alive(b);
        for (int32_t m = 0; MItems && m < MItemCount && m < DCB_MITEMS; m++) {
            const Dcb* f = &MItems[m];
            const int32_t id = ItemId(f);
            // The low bits are shared with the hills below: a hill of team n sets bit n, so the
            // value 1 can come from item 4095 or from a team 0 hill.
            uint32_t bit = id == 4095 ? 1
                : id == 4091          ? 2
                : id == 4093          ? 4
                : id == 4097          ? 8
                : id == 4096          ? 16
                                      : 0;
            if (!bit || !f->type_index) continue;
            // A carried flag is measured at its carrier, so the zone moves with the player; the
            // carrier is at distance zero and is in it too.
            const Dcb* c = CarrierOf(f);
            const Dcb* at = c ? c : f;
            if (alive
                && WithinRange(
                    (int64_t)at->place.x - b->place.x, (int64_t)at->place.y - b->place.y, 20 << 16))
                r->zoneBits |= bit;
        }
        // hill says that the map has a hill at all, onHill that this body stands on one that earns
        // time.
        bool hill = false, onHill = false;
        for (int32_t m = 0; MarkerItems && m < MarkerCount && m < DCB_MARKERS; m++) {
            const Dcb* h = &MarkerItems[m];
            if (!h->type_index || ItemId(h) != 6006) continue;
            hill = true;
            if (!WithinRange((int64_t)h->place.x - b->place.x, (int64_t)h->place.y - b->place.y, h->radius))
                continue;
            // In team games a hill with a team only sets that team's bit; only the hills of team 0
            // earn time. In the other games each hill in range counts.
            if (team) {
                if (alive && h->team >= 0 && h->team < 32) r->zoneBits |= 1u << h->team;
                if (h->team == 0) onHill = true;
            } else {
                onHill = true;
                if (alive) r->zoneBits |= 1;
            }
        }
        // Without a hill the counters are neither raised nor lowered.
        if (!hill) continue;
        if (onHill && alive) {
            r->zoneSeconds++;
            // With a period of 5, the fifth call on the hill scores event 13 and the count starts
            // again. Time off the hill lowers the count instead of clearing it.
            if (++r->hillCounter >= period) {
                r->hillCounter = 0;
                rules_ScoreEvent(s->object, 13, nullptr);
            }
            r->hillCycle = (r->hillCycle + 1) % 10;
        } else {
            // Time drains at the rate it was earned: 30 seconds on the hill and 10 off leave 20. A
            // dead body on the hill drains as well.
            if (r->zoneSeconds > 0) r->zoneSeconds--;
            if (r->hillCounter > 0) r->hillCounter--;
            if (r->hillCycle > 0) r->hillCycle--;
        }
    }
}

void server_CountHillMembers()
{
    for (ServerTeamRecord& t : ServerTeams)
        t.onHill = 0;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        const RulesSlot* r = rules_Slot(s);
        // Bit 0 comes from server_UpdateZones, so a stale call order would count bodies where they
        // stood earlier.
        if (!InGame(s) || !r || !Alive(s->object) || !(r->zoneBits & 1)) continue;
        const int32_t team = s->object->team;
        if (team >= 0 && team < SERVER_TEAMS) ServerTeams[team].onHill++;
    }
}

// Counts the members first, because the hold time depends on them. Each call is one second of
// holding.
void server_UpdateTeamZones()
{
    if (!rules_IsTeamGame(ServerGameType)) return;
    server_CountHillMembers();
    for (ServerTeamRecord& t : ServerTeams) {
        t.zoneSum = 0;
        // Unlike a player's time, a team's hold is lost at once: 40 seconds and then one call with
        // nobody on the hill give 0. Two teams on the hill both keep counting.
        t.holdSeconds = t.onHill > 0 ? t.holdSeconds + 1 : 0;
    }
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        const RulesSlot* r = rules_Slot(s);
        if (!InGame(s) || !r) continue;
        const int32_t team = s->object->team;
        if (team >= 0 && team < SERVER_TEAMS) ServerTeams[team].zoneSum += r->zoneSeconds;
    }
}

// Tests the win conditions of the current game type and calls server_GameOver with the winning
// team, or 0 for a draw or a game without teams. Score limits are tested before the clock, so a
// limit reached as time runs out still names its winner.
void server_ApplyRules()
{
    ServerState_t& st = ServerState;
    if (st.gameOver) return;
    PlayerTable* t = ServerPlayerTable;
    if (!NetGame) {
        const PlayerSlot* own = server_SlotByIndex(0);
        if (own && own->object && (own->object->flags & DCB_NOT_ALIVE)) {
            // A mission's first lose message is its player's death: raised
            // here, before the game is over, it is the lose screen's reason
            // whichever comes first, this rule or the mission's own event.
            if (world_HeaderByte(MHDR_LOSE_MESSAGE + 1) != 0) event_RaiseLoseCondition(1);
            server_GameOver(2);
        }
        return;
    }
    const int32_t limit = GameSettings.max_kills;
    // The selector is 3 for enemy kills and 6 for captured flags; any other value reads the
    // destroyed targets. A team without a record counts as 0.
    auto teamStat = [](int32_t team, int32_t which) {
        const ScoreStats* s = rules_TeamStats(team);
        if (!s) return 0;
        return which == 3 ? s->enemyKills : which == 6 ? s->flagsCaptured : s->targetsDestroyed;
    };
    switch (ServerGameType) {
    case GT_DM:
    case GT_FM: {
        // Both types are won by a single player, so the winner is reported as 0. Only GT_DM also
        // ends on the clock.
        const bool dm = ServerGameType == GT_DM;
        if (limit != 0) {
            for (int32_t i = 0; t && i < t->count; i++) {
                const ScoreStats* s = rules_SlotStats(&t->slots[i]);
                if (!t->slots[i].inUse || !s) continue;
                if ((dm ? s->enemyKills : s->flagsCaptured) >= limit) {
                    server_GameOver(0);
                    return;
                }
            }
        }
        if (dm && TimeUp()) server_GameOver(0);
        break;
    }
    case GT_TDM: {
        if (limit == 0) break;
        // Teams are tried in rising order, so if two are at the limit in the same call the lower
        // number wins.
        for (int32_t team = 0; team <= 4; team++)
            if (teamStat(team, 3) >= limit) {
                server_GameOver(team);
                return;
            }
        if (TimeUp()) {
            int32_t v[5] = { 0 };
            for (int32_t team = 1; team <= 4; team++)
                v[team] = teamStat(team, 3);
            server_GameOver(StrictBest(v));
        }
        break;
    }
    case GT_TKOTH: {
        // The limit is in minutes and the hold time in seconds: a limit of 5 needs 300 seconds
        // without a break.
        const int32_t need = GameSettings.koth_limit * 60;
        for (int32_t team = 1; team <= 4; team++)
            if (ServerTeams[team].holdSeconds >= need) {
                server_GameOver(team);
                return;
            }
        if (TimeUp()) {
            int32_t v[5] = { 0 };
            for (int32_t team = 1; team <= 4; team++)
                v[team] = ServerTeams[team].holdSeconds;
            server_GameOver(StrictBest(v));
        }
        break;
    }
    case GT_KOTH: {
        // Compared with the player's draining time, so the total must reach the limit but need not
        // be unbroken.
        const int32_t need = GameSettings.koth_limit * 60;
        for (int32_t i = 0; t && i < t->count; i++) {
            const RulesSlot* r = rules_Slot(&t->slots[i]);
            if (InGame(&t->slots[i]) && r && r->zoneSeconds >= need) {
                server_GameOver(0);
                return;
            }
        }
        if (TimeUp()) server_GameOver(0);
        break;
    }
    case GT_SD:
    case GT_AD: {
        // Team 1 wins by destroying side2 objects and team 2 by destroying side1. A side without
        // objects cannot be beaten this way, hence the tests for 0.
        const int32_t side1 = RulesState.targets[1], side2 = RulesState.targets[2];
        if (side2 != 0 && teamStat(1, 8) >= side2) {
            server_GameOver(1);
            return;
        }
        if (side1 != 0 && teamStat(2, 8) >= side1) {
            server_GameOver(2);
            return;
        }
        // The side that had something to defend wins when time runs out: with 0 objects for team 1
        // and 4 for team 2, team 2 wins. If both had objects, it is a draw.
        if (TimeUp()) server_GameOver(side1 == 0 ? 2 : side2 != 0 ? 0 : 1);
        break;
    }
    case GT_CTF: {
        const int32_t f91 = RulesState.flags4091, f93 = RulesState.flags4093;
        const int32_t c1 = teamStat(1, 6), c2 = teamStat(2, 6);
        if (f93 != 0 && c1 >= f93) {
            server_GameOver(1);
            return;
        }
        if (f91 != 0 && c2 >= f91) {
            server_GameOver(2);
            return;
        }
        // A team whose opponent had no flags to defend loses on time. With flags on both sides the
        // higher number of captures wins, and equal captures give 0.
        if (TimeUp()) server_GameOver(f91 == 0 ? 2 : f93 == 0 ? 1 : c1 > c2 ? 1 : c1 < c2 ? 2 : 0);
        break;
    }
    case GT_FB: {
        for (int32_t team = 1; team <= 4; team++)
            if (teamStat(team, 6) >= limit) {
                server_GameOver(team);
                // Leaves the team loop, not the switch.
                break;
            }
        // The time rule runs as well; after a win above it changes nothing.
        if (TimeUp()) {
            int32_t v[5] = { 0 };
            for (int32_t team = 1; team <= 4; team++)
                v[team] = teamStat(team, 6);
            server_GameOver(StrictBest(v));
        }
        break;
    }
    default:
        break;
    }
}

// The final score list to every player in the game, and the result in the
// server's log: each player's kills and deaths, the list as sent, the teams'
// kills.
static void SendFinalScores(int32_t winner)
{
    // Static, so the list does not take stack space; the function must not be entered twice at
    // once.
    static ScoreListMsg m;
    server_BuildScoreList(&m);
    server_SendScoreList(&m);
    if (!serverlog_IsOpen()) return;
    serverlog_Line("gameover winner %d frame %u", (int)winner, (unsigned)ServerState.frame);
    const PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        // Works only before server_GameOver moves the slots to SLOT_GAME_OVER; after that no
        // player line would be written.
        const ScoreStats* st = s->inUse && s->state == SLOT_IN_GAME ? rules_SlotStats(s) : nullptr;
        if (!st) continue;
        serverlog_Line("score %d team %d kills %d teamkills %d suicides %d deaths %d \"%s\"",
            (int)s->playerNumber, (int)s->team, (int)st->enemyKills, (int)st->friendlyKills,
            (int)st->suicides, (int)st->deaths, s->name);
    }
    for (int32_t i = 0; i < m.count && i < SCORE_RECORDS_MAX; i++)
        serverlog_Line("final %d player %d rank %d points %d", (int)i, (int)m.records[i].player,
            (int)m.records[i].score, (int)m.records[i].score2);
    for (int32_t team = 1; team <= 4; team++) {
        const ScoreStats* st = rules_TeamStats(team);
        if (st) serverlog_Line("team %d kills %d", (int)team, (int)st->enemyKills);
    }
}

// The order matters: final scores and statistics are built from slots still in SLOT_IN_GAME, then
// each slot gets its message and its new state, and gameOver is set last. winner is a team number,
// or 0 for none.
void server_GameOver(int32_t winner)
{
    ServerState_t& st = ServerState;
    // The first call does the work; a later one only marks the mission as no longer running and
    // keeps the first winner.
    if (st.gameOver) {
        RulesState.missionRunning = 0;
        return;
    }
    svclog_Add("server_GameOver %d", winner);
    st.winner = winner;
    RulesState.gamesPlayed++;
    if (LocalServer) {
        if (PlayerSlot* own = server_SlotByIndex(0)) server_SetActivity(own, ACT_STATS);
        if (NetGame) st.missionEndCountdown = GAME_OVER_DELAY;
    }
    PlayerTable* t = ServerPlayerTable;
    // The rank list is kept between games and replaced only when it cannot hold the whole player
    // table.
    if (t && (!ServerRankList || ServerRankList->capacity < t->count)) {
        rank_Free(&ServerRankList);
        ServerRankList = rank_New(t->count);
    }
    if (ServerRankList) rank_Clear(ServerRankList);
    // The final standings go out while the players are still in the game:
    // the periodic list leaves out everyone past game over, and the last one
    // a player saw could be five seconds old.
    if (NetGame && LocalServer && t) SendFinalScores(winner);
    // Built while the players are in the game: their requests follow.
    server_BuildGameOverStats(winner);
    const bool team = rules_IsTeamGame(ServerGameType);
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME) continue;
        server_SendSyncStart(s, 0);
        const ScoreStats* stats = rules_SlotStats(s);
        // Only players of the winning team are ranked; a draw or a game without teams leaves the
        // list empty.
        if (team && winner != 0 && s->object && s->object->team == winner && ServerRankList && stats)
            rank_Add(ServerRankList, score_GetRankValue(stats, ServerGameType, 0), s, i, 0);
        SendGameOver(s, winner);
        // Changed after the message, as the last step for this slot.
        server_SetSlotState(s, SLOT_GAME_OVER);
    }
    if (ServerRankList) rank_SortDescending(ServerRankList);
    if ((ServerGameType == GT_TDM || ServerGameType == GT_TKOTH || ServerGameType == GT_CTF) && winner >= 1
        && winner <= 4)
        RulesState.wins[winner]++;
    st.gameOver = 1;
    if (!NetGame) {
        // Alone, the voices stop and the effects fall silent behind the
        // ending; the mission's end gives the effects their level back.
        dlg_ResetActive();
        dlg_StopVoice();
        snd_MuteSfx();
        // Alone, any winner other than 1 gives result 2, so a draw is not a success.
        server_EndMissionWithResult(winner == 1 ? 1 : 2);
    }
}

// The clearing follows the game over because server_GameOver itself adds to gamesPlayed.
void server_EndGameNow()
{
    server_GameOver(0);
    memset(RulesState.wins, 0, sizeof RulesState.wins);
    RulesState.gamesPlayed = 0;
}

void server_SendFlagState(Dcb* flag)
{
    if (!flag || !IsFlagId(ItemId(flag))) return;
    FlagStateMsg m = {};
    m.index = (uint16_t)dcb_NetIndex(flag);
    m.flags = (uint8_t)flag->flags;
    m.x = flag->place.x;
    m.y = flag->place.y;
    m.z = flag->place.z;
    const int32_t carrier = flag->link ? dcb_NetIndex(flag->link) : -1;
    // The link travels one higher so that 0 can mean no carrier: net index 7 is sent as 8.
    m.carrierLink = (uint16_t)(carrier >= 0 ? carrier + 1 : 0);
    // The second link travels as 0: flags have none.
    uint8_t b[FLAG_STATE_BYTES];
    const int32_t n = scobj_WriteFlagState(&m, b, (int32_t)sizeof b);
    server_SendFiltered(SEND_IN_GAME, 0, SC_FLAG_STATE, 0, 0, b, n);
}

// Taking a flag is announced but brings no score, unlike touching or capturing it.
void server_FlagTaken(Dcb* person, Dcb* flag)
{
    if (!flag) return;
    server_SendEventAt(20, person, nullptr, flag->place.x, flag->place.y, SEND_IN_GAME);
    server_SendFlagState(flag);
}

void server_FlagTouched(Dcb* person, Dcb* flag, int32_t, Dcb*)
{
    if (!flag) return;
    server_SendEventAt(21, person, nullptr, flag->place.x, flag->place.y, SEND_IN_GAME);
    rules_ScoreEvent(person, 2, flag);
    server_SendFlagState(flag);
}

void server_FlagCaptured(Dcb* carrier, Dcb* flag)
{
    svclog_Add("server_FlagCaptured %d %d", (int)dcb_NetIndex(carrier), (int)dcb_NetIndex(flag));
    if (!flag) return;
    rules_ScoreEvent(carrier, 1, flag);
    server_SendEventAt(19, carrier, nullptr, flag->place.x, flag->place.y, SEND_IN_GAME);
    // In GT_CTF a captured flag leaves the mission for good; in the other types it goes home and
    // can be taken again.
    if (ServerGameType == GT_CTF) {
        uint8_t b[2];
        le_PutU16(b, (uint16_t)dcb_NetIndex(flag));
        // The host is left out because it removes its own copy below. The carrier's pointer is
        // cleared before that, so it does not keep naming a removed object.
        server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_REMOVE_OBJECT, kReliable, -1, b, 2);
        if (carrier && carrier->carried == flag) carrier->carried = nullptr;
        if (LocalServer) dcb_Remove(flag);
        return;
    }
    if (carrier && carrier->carried == flag) carrier->carried = nullptr;
    flag->link = nullptr;
    flag->flags &= ~(uint32_t)DCB_INACTIVE;
    dcb_ReturnHome(flag);
}

// Announces the return for the three flag ids and does nothing for other items. The position given
// is used for the event, not for moving the flag.
void server_FlagReturned(Dcb* toucher, Dcb* flag, int32_t x, int32_t y, int32_t z)
{
    svclog_Add("server_FlagReturned %d %d %d %d %d", (int)dcb_NetIndex(toucher), (int)dcb_NetIndex(flag),
        (int)x, (int)y, (int)z);
    const int32_t id = ItemId(flag);
    const int32_t event = id == 4091 ? 35 : id == 4093 ? 36 : id == 4095 ? 37 : 0;
    if (!event) return;
    server_SendEventAt(event, toucher, nullptr, x, y, SEND_IN_GAME);
    server_SendFlagState(flag);
}

// Counts one second per call for each carrier and starts over as soon as the player holds no flag.
void server_FlagHoldingLimit()
{
    const int32_t gt = ServerGameType;
    if (gt != GT_CTF && gt != GT_FB && gt != GT_FM) return;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        RulesSlot* r = rules_Slot(s);
        if (!InGame(s) || !r) continue;
        Dcb* b = s->object;
        if (!b->carried || !IsFlagId(ItemId(b->carried))) {
            r->flagSeconds = 0;
            continue;
        }
        if (++r->flagSeconds < FLAG_HOLD_LIMIT) continue;
        r->flagSeconds = 0;
        // The flag is detached and sent home before the carrier loses his hit points, so it is not
        // in his hands when he dies.
        dcb_ReturnHome(rules_DropCarried(b));
        b->hit_points = -1;
    }
}

// Sends one flag per call, so clients are brought up to date in turn without a burst.
void server_FlagStateRoundRobin()
{
    if (!LocalServer || !MItems) return;
    int32_t seen = 0;
    Dcb* first = nullptr;
    for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* f = &MItems[i];
        if (!f->type_index || !IsFlagId(ItemId(f))) continue;
        if (!first) first = f;
        // The cursor counts the flags present, not places in the pool. With three flags the calls
        // send the first, second and third; the fourth finds none at cursor 3, sends the first
        // below and goes on from 1.
        if (seen++ == RulesState.flagCursor) {
            server_SendFlagState(f);
            RulesState.flagCursor++;
            return;
        }
    }
    RulesState.flagCursor = 0;
    if (first) {
        server_SendFlagState(first);
        RulesState.flagCursor = 1;
    }
}
