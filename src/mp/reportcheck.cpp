/*
 * Compares what the players' machines report with the server's own state, and answers a mismatch
 * by recording it, killing the body or ordering the player out. Frame and second passes count
 * silence, open challenges and time dead; message handlers test positions, environment values and
 * model sums; server_ValidateRound passes or refuses shots before a round is made. The checks
 * share one ReportSlot per PlayerSlot, found by the same index. server_Punt must run before
 * server_PuntNotice, because the notice sets punted, which freezes the kick reason and takes the
 * slot out of the frame checks.
 */
#include "mp/reportcheck.h"
#include "mp/relay.h"
#include "mp/banlist.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/pubid.h"
#include "mp/punt.h"
#include "mp/csaction.h"
#include "mp/gatequery.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serveradmin.h"
#include "mp/serverjoin.h"
#include "mp/worldxfer.h"
#include "platform/win32/win32.h"
#include "render/models/gpm.h"
#include "soldiers/charattr.h"
#include "soldiers/msglog.h"
#include "terrain/env.h"
#include "terrain/polytrn.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

// A record with reason 0 is free, which is how server_Punt finds its place. Records stay until
// server_ClearPunts.
PuntRecord PuntTable[PUNT_TABLE];
// Goes on counting when PuntTable is full, so it can exceed the number of records kept.
int32_t PuntsRecorded;
// Parallel to PlayerSlots: entry i belongs to PlayerSlots[i], and server_ReportSlot relies on
// that.
ReportSlot ReportSlots[PLAYER_SLOTS];

// Stands in until a real test is hooked up, so that no body counts as mounted because of a
// structure below it.
static int32_t NoStructure(const Dcb*, int32_t, int32_t, int32_t)
{
    return 0;
}
BodyOnStructureFn ReportBodyOnStructure = NoStructure;

// Both hooks are tested for null before each call. Without the first nobody counts as banned;
// without the second there are no model sums to compare.
IdentityBannedFn ServerIdentityBanned = server_IdentityBanned;
ModelChecksumsFn ServerModelChecksums = gpm_GetModelChecksums;

namespace {

// Indexed directly by the PUNT_ reason, so the order here must follow that enum; an entry added to
// one needs its text at the same place in the other.
const char* const kReasonTexts[PUNT_REASONS] = {
    "NULL",
    "bad weapon ammo type",
    "bad weapon fire delay",
    "bad weapon scope mag",
    "bad weapon attribs",
    "bad ammo clip size",
    "player killing",
    "player being dead too long",
    "bad color map CRC",
    "bad height map CRC",
    "bad tilestrip CRC",
    "bad detail map CRC",
    "bad height scale",
    "bad water CRC",
    "bad sky CRC",
    "bad fog CRC",
    "attrib request not received",
    "attrib received doesnt match servers",
    "bad move Z",
    "bad move XY",
    "bad ammo CRC",
    "bad weapon CRC",
    "bad Z Prolonged flight",
    "bad Z Prolonged paraglide",
    "timestamp request not received",
    "timestamp error",
    "",
    "crc mismatch",
    "need a quicker CRC response",
    "bad weapon fire rate",
    "bad game frame number",
    "mole",
    "skin",
    "CPT",
    "need a quicker skin response",
};

// Times are in server frames, except SECONDS_DEAD, which server_PerSecondChecks counts. Distances
// and speeds are 16.16 fixed point, where UNIT is one whole unit: SPEED_LIMIT is 49152 / 65536 =
// 0.75.
enum : int32_t
{
    UNIT = 65536,
    FRAMES_BEFORE_CHECKS = 1860,
    SILENCE_KILL = 1860,
    SILENCE_KICK = 7440,
    CHALLENGE_PERIOD = 620,
    CHALLENGES_UNANSWERED = 8,
    MARKER_PERIOD = 31,
    MOVEMENT_FROM_FRAME = 240,
    FLIGHT_FRAMES = 186,
    FLIGHT_FALL = 64225, // 0.98 unit
    SPEED_LIMIT = 0xC000, // 0.75 unit a frame
    SPEED_VIOLATIONS = 13,
    SECONDS_DEAD = 360,
    SUICIDES = 9,
    MODEL_STEP = 50,
    SEATED = 0x400000,
    FOG_DISTANCE_MAX = 0x4000000, // 1024 units
    NO_SPREAD_AIM = 12, // the aim row of a weapon without spread data
};

uint8_t s_crcTurn; // the alternation of server_SendCrcChallenges

// Null for a number outside the table. PLAYER_SLOTS is tested as well as the table's own count,
// because ReportSlots has only that many entries.
PlayerSlot* SlotOf(int32_t playerNumber)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t || playerNumber < 0 || playerNumber >= t->count || playerNumber >= PLAYER_SLOTS) return nullptr;
    return &t->slots[playerNumber];
}

// Valid only for a pointer into PlayerSlots, since the number is the distance from the start of
// that array.
int32_t Number(const PlayerSlot* slot)
{
    return (int32_t)(slot - PlayerSlots);
}

uint32_t Frame()
{
    return ServerState.frame;
}

// Null counts as not alive, so callers can pass slot->object unchecked.
bool Alive(const Dcb* body)
{
    return body && body->hit_points > 0 && !(body->flags & DCB_NOT_ALIVE);
}

// Clears the damage source so that the death names no one as its cause. A body already dead is
// left alone and keeps the source it has.
void KillBody(Dcb* body)
{
    if (!body || body->hit_points <= 0) return;
    body->hit_points = 0;
    body->damage_source = nullptr;
}

// The word a removal goes under in "_PUNT.TXT", for slots not yet kicked.
void RemovedLine(const PlayerSlot* slot, const char* word)
{
    // Has to be called before server_PuntNotice: the notice sets punted, and the line would then
    // be dropped.
    if (server_ReportSlot(slot)->punted) return;
    punt_WriteLine(word, "");
}

// The punt comes first because server_Punt stores the kick reason only while punted is still 0,
// and the notice sets it.
void PuntAndKick(PlayerSlot* slot, int32_t reason, uint32_t v1, uint32_t v2)
{
    server_Punt(Number(slot), reason, v1, v2);
    server_PuntNotice(Number(slot));
}

int32_t SendToSlot(PlayerSlot* slot, uint8_t id, uint32_t delivery, int32_t retries, const void* p, int32_t n)
{
    return server_SendFiltered(SEND_TARGET, Number(slot), id, delivery, retries, p, n);
}

// The 2-D distance of two points in 16.16.
int32_t Distance2D(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // The difference of two 32-bit coordinates can need 33 bits, so it is taken in 64 and cut to
    // the largest int32_t. Very distant points then read as far apart instead of wrapping to a
    // small distance.
    int64_t dx = (int64_t)ax - bx, dy = (int64_t)ay - by;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    if (dx > 0x7FFFFFFF) dx = 0x7FFFFFFF;
    if (dy > 0x7FFFFFFF) dy = 0x7FFFFFFF;
    return math_FastDistance((int32_t)dx, (int32_t)dy, 0);
}

// Takes differences, not points. They must already be 64-bit, for the clamp cannot repair a
// subtraction that wrapped before the call.
int32_t Distance3D(int64_t dx, int64_t dy, int64_t dz)
{
    auto clamp
        = [](int64_t v) { return (int32_t)((v < 0 ? -v : v) > 0x7FFFFFFF ? 0x7FFFFFFF : (v < 0 ? -v : v)); };
    return math_FastDistance(clamp(dx), clamp(dy), clamp(dz));
}

// The object a body stands on moved or turned since its last update.
bool Moving(const Dcb* o)
{
    // False for null, so a body without a support does not count as riding. Any change counts, a
    // turn on the spot included.
    return o
        && (o->place.x != o->prev_place.x || o->place.y != o->prev_place.y || o->place.z != o->prev_place.z
            || o->place.yaw != o->prev_place.yaw || o->place.pitch != o->prev_place.pitch
            || o->place.roll != o->prev_place.roll);
}

} // namespace

// ---- punts -------------------------------------------------------------------------

const char* server_PuntReasonText(int32_t reason)
{
    return reason >= 0 && reason < PUNT_REASONS ? kReasonTexts[reason] : "";
}

// Clears the reports of all PLAYER_SLOTS entries, not just those in use, so that a later player
// starts without the counts of an earlier one.
void server_ClearPunts()
{
    memset(PuntTable, 0, sizeof PuntTable);
    PuntsRecorded = 0;
    s_crcTurn = 0;
    for (int32_t i = 0; i < PLAYER_SLOTS; i++)
        server_ResetReportSlot(&PlayerSlots[i]);
}

// Records and logs a failure but removes nobody; server_PuntNotice does that. Some movement checks
// call this alone and only kill the body. The host's own slot and empty slots are ignored.
void server_Punt(int32_t playerNumber, int32_t reason, uint32_t value1, uint32_t value2)
{
    PlayerSlot* slot = SlotOf(playerNumber);
    if (!slot || !slot->inUse || slot->hostOwn) return;
    PuntRecord r = {};
    r.reason = (int8_t)reason;
    r.time = (uint32_t)time(nullptr);
    str_Copy(r.name, sizeof r.name, slot->name);
    // Stays 0 in the record when the hook is unset or reports an error.
    uint32_t address = 0;
    // The network gives the first octet in the highest byte; the record keeps
    // it in the lowest.
    if (ServerPlayerAddress && ServerPlayerAddress(slot->netPlayerId, &address) == 0)
        r.address = __builtin_bswap32(address);
    r.value1 = value1;
    r.value2 = value2;
    if (reason == PUNT_HEIGHT_MAP) {
        str_Copy(r.file, sizeof r.file, "Elev");
        // The counters are printed from 1, so index 2 shows as "3:" in server_PrintPuntCounters,
        // and index 3 below as "4:".
        PuntCounters[2]++;
    } else if (reason == PUNT_TILESTRIP) {
        str_Copy(r.file, sizeof r.file, "Detail");
        PuntCounters[3]++;
    }
    str_Copy(r.mission, sizeof r.mission, MissionFileName);
    PuntsRecorded++;
    // Until the player is marked as punted the latest reason wins; after that it stays, so later
    // failures cannot change the reason shown for the kick.
    if (ReportSlot* rs = server_ReportSlot(slot); rs && !rs->punted) rs->kickReason = (int8_t)reason;
    sys_ErrLogF("Server: player %d (%s) punted: %s (%u, %u)", (int)playerNumber, slot->name,
        server_PuntReasonText(reason), (unsigned)value1, (unsigned)value2);
    // The next empty record; a full table keeps what it has.
    for (PuntRecord& p : PuntTable)
        if (p.reason == 0) {
            p = r;
            return;
        }
}

// Sends the order to leave and shows it on the console; the slot itself stays in use here. Robots
// are not marked as punted, so the frame checks go on running for them.
void server_PuntNotice(int32_t playerNumber)
{
    if (!LocalServer) return;
    PlayerSlot* slot = SlotOf(playerNumber);
    if (!slot || !slot->inUse || slot->hostOwn) return;
    uint8_t code = 1;
    SendToSlot(slot, SC_END_ORDER, MSGD_RELIABLE | MSGD_RESEND, -1, &code, 1);
    char line[128];
    str_Format(
        line, sizeof line, "%s %s", text_GameStringDef("Server", "STRSRV20", "Server kicked"), slot->name);
    console_AddMessage(line, -1, 0);
    if (!slot->robot) server_ReportSlot(slot)->punted = 1;
}

void server_OperatorKick(int32_t playerNumber)
{
    PlayerSlot* slot = SlotOf(playerNumber);
    // The reason must be stored before the notice, which sets punted. A player already on his way
    // out keeps his first reason.
    if (ReportSlot* r = server_ReportSlot(slot); r && !r->punted) r->kickReason = KICK_BY_OPERATOR;
    server_PuntNotice(playerNumber);
}

const char* server_KickReasonText(const PlayerSlot* slot)
{
    const ReportSlot* r = server_ReportSlot(slot);
    if (!r) return "";
    return r->kickReason == KICK_BY_OPERATOR ? "operator" : server_PuntReasonText(r->kickReason);
}

int32_t server_PuntCount()
{
    return PuntsRecorded;
}

int32_t server_IsPunted(const PlayerSlot* slot)
{
    const ReportSlot* r = server_ReportSlot(slot);
    return r && r->punted ? 1 : 0;
}

void server_PrintPuntCounters()
{
    const int32_t* c = PuntCounters;
    char line[128];
    str_Format(line, sizeof line, "1:%i 2:%i 3:%i 4:%i 5:%i 6:%i 7:%i 8:%i", (int)c[0], (int)c[1], (int)c[2],
        (int)c[3], (int)c[4], (int)c[5], (int)c[6], (int)c[7]);
    console_AddMessage(line, -1, 0);
}

// ---- per-slot state ------------------------------------------------------------------

ReportSlot* server_ReportSlot(const PlayerSlot* slot)
{
    // A pointer from outside PlayerSlots gives null instead of an index beyond ReportSlots, so
    // callers test the result and not the slot.
    if (!slot || slot < PlayerSlots || slot >= PlayerSlots + PLAYER_SLOTS) return nullptr;
    return &ReportSlots[slot - PlayerSlots];
}

// Restarts the challenge, position and silence tracking. The nonces, kill counts, respawn state,
// punted mark and kick reason are left as they are, because server_CheckReports calls this every
// frame for a slot not yet in a network game. The clocks start at the current frame so that time
// spent loading does not count as silence.
static void ResetReports(ReportSlot* r)
{
    r->attribCountdown = CHALLENGE_PERIOD;
    r->attribOutstanding = 0;
    r->timeProbes = 0;
    r->timeProbeFirst = r->timeProbeLast = 0;
    memset(r->history, 0, sizeof r->history);
    r->next = 0;
    r->valid = 0;
    r->firstPass = 1;
    r->mounted = r->riding = 0;
    r->steps = r->climbs = 0;
    r->lastStamp = 0;
    r->lastReportFrame = Frame();
    r->environmentSerial = 0;
    r->lastListFrame = Frame();
    r->modelIndex = 0;
}

void server_ResetReportSlot(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r) return;
    // The order matters: the memset would wipe the non-zero starting values that ResetReports
    // sets.
    memset(r, 0, sizeof *r);
    ResetReports(r);
}

// ---- the per-frame watch -----------------------------------------------------------

void server_SendTimeProbe(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r) return;
    uint32_t now = timeGetTime();
    // Set by the first probe after a reset only, while timeProbeLast moves with each one. The
    // count goes up before it is sent, so the first probe carries 1.
    if (r->timeProbes == 0 && r->timeProbeFirst == 0) r->timeProbeFirst = now;
    r->timeProbeLast = now;
    r->timeProbes++;
    uint8_t b[4];
    le_PutU32(b, (uint32_t)r->timeProbes);
    SendToSlot(slot, SC_TIME_PROBE, MSGD_RELIABLE | MSGD_RESEND, -1, b, 4);
}

// Called once a frame, and acts when the countdown runs out. It first runs at 1860 frames in the
// game, so the first challenge leaves at about frame 2480. With no answers the eighth leaves at
// about 1860 + 8 * 620 = 6820, and the next pass of server_CheckReports finds the limit reached.
static void ChallengeSchedule(PlayerSlot* slot, ReportSlot* r)
{
    if (--r->attribCountdown > 0) return;
    r->attribOutstanding++;
    r->attribCountdown = CHALLENGE_PERIOD;
    if (LocalServer) {
        // Drawn once and then repeated in each challenge, so a late answer to an earlier one still
        // belongs to the same nonce. ResetReports keeps it.
        if (!r->attribNonceSet) {
            r->attribNonce = (uint32_t)math_Random();
            r->attribNonceSet = 1;
        }
        uint8_t b[4];
        le_PutU32(b, r->attribNonce);
        SendToSlot(slot, SC_CHARATTR_CHALLENGE, MSGD_RELIABLE | MSGD_RESEND, -1, b, 4);
        uint8_t v[2];
        le_PutU16(v, (uint16_t)charattr_GetOptionBits());
        SendToSlot(slot, SC_CHARATTR_VALUE, 0, 0, v, 2);
    }
    server_SendTimeProbe(slot);
    if (!GameSettings.allowcustomskins) {
        const uint32_t* sums = nullptr;
        int32_t count = 0;
        if (ServerModelChecksums) ServerModelChecksums(&sums, &count);
        // Walks the model list in steps of 50, one step per challenge. With 120 models the
        // requests start at 50, 100, 0, 50 and so on; with no sums available count is 0 and the
        // index stays 0.
        r->modelIndex += MODEL_STEP;
        if (r->modelIndex >= count) r->modelIndex = 0;
        uint8_t b[4];
        le_PutU32(b, (uint32_t)r->modelIndex);
        SendToSlot(slot, SC_MODEL_CRC_REQUEST, 1, 0, b, 4);
    } else {
        // No list is asked for when custom skins are allowed, so its clock is moved on here;
        // otherwise each player would be kicked for a missing list after 7440 frames.
        r->lastListFrame = Frame();
    }
}

// The body's flight: frames airborne, the height it took off from and now.
static void FollowFlight(ReportSlot* r, const Dcb* body)
{
    // Touching the ground zeroes the count, and the take-off height is taken again on the first
    // airborne frame after that. server_CheckMovement reads the three values.
    if (!(body->flags & DCB_AIRBORNE)) {
        r->airborneFrames = 0;
        return;
    }
    if (r->airborneFrames == 0) r->zTakeOff = body->place.z;
    r->zNow = body->place.z;
    r->airborneFrames++;
}

// Run once per server frame, since its countdowns and limits are in frames. The flight is followed
// here, but the verdict on it falls in server_CheckMovement.
void server_CheckReports()
{
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* slot = &t->slots[i];
        ReportSlot* r = server_ReportSlot(slot);
        // A punted player is skipped altogether, so he is not kicked again while his slot empties.
        if (!slot->inUse || !r || r->punted) continue;
        if (slot->state != SLOT_IN_GAME) {
            if (NetGame) ResetReports(r);
            continue;
        }
        Dcb* body = slot->object;
        // Nobody is expected to report at the game-over pages or before the start, so the silence
        // clock is held at the present. Spawn protection does not run down then either; outside a
        // network game it ends at once.
        if (ServerState.gameOver || ServerState.preGameCountdown > 0)
            r->lastReportFrame = Frame();
        else if (slot->spawnProtect > 0)
            slot->spawnProtect = NetGame ? slot->spawnProtect - 1 : 0;
        if (body) FollowFlight(r, body);
        // The silence and challenge checks wait 1860 frames after the player enters. The map
        // markers further down do not wait.
        if (NetGame && slot->framesInGame >= FRAMES_BEFORE_CHECKS) {
            const bool own = slot->hostOwn || slot->robot;
            // Report silence.
            if (body && !Alive(body)) {
                r->lastReportFrame = Frame();
            } else if (!own && r->lastReportFrame != 0) {
                // The unsigned subtraction gives the right age even if the frame counter has
                // wrapped in between.
                int32_t silent = (int32_t)(Frame() - r->lastReportFrame);
                // The longer limit is tested first, as a silence past 7440 also passes 1860. A
                // living body is killed at 1861 frames, and the branch for dead bodies then
                // restarts the clock each frame, so the longer silence builds up in a slot that
                // has no body.
                if (silent > SILENCE_KICK) {
                    RemovedLine(slot, "SPOS1");
                    server_Punt(i, PUNT_TIMESTAMP_NOT_RECEIVED, r->lastReportFrame, Frame());
                    server_PuntNotice(i);
                    KillBody(body);
                } else if (silent > SILENCE_KILL && Alive(body)) {
                    RemovedLine(slot, "SPOS2");
                    server_Punt(i, PUNT_TIMESTAMP_NOT_RECEIVED, r->lastReportFrame, Frame());
                    KillBody(body);
                }
            }
            // Unanswered challenges.
            if (!own && !r->punted) {
                // Both counts grow by one per challenge period, so an answer has to bring them
                // down before they reach 8. The else keeps one silence from being punted twice.
                if (r->attribOutstanding >= CHALLENGES_UNANSWERED) {
                    RemovedLine(slot, "ATT1");
                    PuntAndKick(slot, PUNT_ATTRIB_NOT_RECEIVED, 0, 0);
                } else if (r->timeProbes >= CHALLENGES_UNANSWERED) {
                    RemovedLine(slot, "ATT2");
                    PuntAndKick(slot, PUNT_TIMESTAMP_NOT_RECEIVED, 0, 0);
                }
            }
            // 7440 frames are twelve challenge periods, so several requests have gone out before a
            // missing list costs the player his place.
            if (!own && !r->punted && (int32_t)(Frame() - r->lastListFrame) > SILENCE_KICK)
                PuntAndKick(slot, PUNT_SKIN_RESPONSE, 0, 0);
            if (!r->punted) ChallengeSchedule(slot, r);
        }
        // The countdown takes 31 frames from 31 to 0 and the pass runs on the next one, so a phase
        // comes every 32 frames and all four quarters take 128.
        if (r->markerCountdown == 0) {
            r->markerCountdown = MARKER_PERIOD;
            r->markerPhase = (r->markerPhase + 1) & 3;
            if (slot->state == SLOT_IN_GAME && !slot->robot) server_UpdateMapMarkers(slot->playerNumber, r->markerPhase);
        } else {
            r->markerCountdown--;
        }
    }
}

void server_SendCrcChallenges()
{
    PlayerTable* t = ServerPlayerTable;
    // One call asks all players for the first kind of CRC and the next call for the second. The
    // turn is shared, not kept per player, and server_ClearPunts starts it at the first kind.
    const bool gcrc = s_crcTurn == 0;
    s_crcTurn ^= 1;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* slot = &t->slots[i];
        ReportSlot* r = server_ReportSlot(slot);
        if (!slot->inUse || slot->hostOwn || slot->state != SLOT_IN_GAME || !Alive(slot->object) || !r)
            continue;
        if (gcrc) {
            // Kept for the slot's lifetime once drawn. It travels low byte first: 0x1234 goes out
            // as 0x34, 0x12.
            if (!r->gcrcNonceSet) {
                r->gcrcNonce = (uint16_t)math_Random();
                r->gcrcNonceSet = 1;
            }
            uint8_t b[3] = { 255, (uint8_t)r->gcrcNonce, (uint8_t)(r->gcrcNonce >> 8) };
            SendToSlot(slot, SC_GCRC_REQUEST, 0, 0, b, 3);
        } else {
            const WeaponType* w = wpn_GetType(slot->object->weapon_word);
            if (!w) continue;
            // Set to 0 to agree with the two zero bytes sent after the round type in this request.
            r->acrcValue = 0;
            uint8_t b[3] = { (uint8_t)w->round_type, 0, 0 };
            SendToSlot(slot, SC_ACRC_REQUEST, 0, 0, b, 3);
        }
    }
}

// Must be called once a second, because each call adds one to secondsDead.
void server_PerSecondChecks()
{
    if (!NetGame) return;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* slot = &t->slots[i];
        ReportSlot* r = server_ReportSlot(slot);
        if (!slot->inUse || !r || !slot->object || slot->state != SLOT_IN_GAME) continue;
        // Only the punishments are waived; secondsDead is still counted for these slots.
        const bool exempt = slot->hostOwn || slot->robot || r->punted;
        // The DEAD check: seconds dead count here alone, and only in the
        // game (not at the game-over pages nor while loading).
        if (!Alive(slot->object))
            slot->secondsDead++;
        else
            slot->secondsDead = 0;
        // Trips at 361, as 360 is still allowed. The continue keeps the same player from being
        // punted again for his kills in this pass.
        if (!exempt && slot->secondsDead > SECONDS_DEAD) {
            RemovedLine(slot, "DEAD");
            PuntAndKick(slot, PUNT_DEAD_TOO_LONG, 0, 0);
            continue;
        }
        if (exempt) continue;
        int32_t limit = GameSettings.numallowablefriendlykills;
        // A negative setting turns the team-kill limit off; 0 removes a player at his first. The
        // suicide limit below applies either way and trips at the tenth.
        if (limit >= 0 && r->teamKills > limit) {
            RemovedLine(slot, "#FK>x");
            PuntAndKick(slot, PUNT_PLAYER_KILLING, 0, 0);
        } else if (r->suicides > SUICIDES) {
            RemovedLine(slot, "#S>9");
            PuntAndKick(slot, PUNT_PLAYER_KILLING, 0, 0);
        }
    }
}

// ---- movement -------------------------------------------------------------------------

void server_CheckMovement(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !slot->inUse || slot->state != SLOT_IN_GAME || !Alive(slot->object) || ServerState.gameOver
        || !NetGame || Frame() < (uint32_t)MOVEMENT_FROM_FRAME)
        return;
    Dcb* body = slot->object;
    // Fails a body that has been in the air for 186 frames without coming down by more than 0.98
    // unit. Taken off at 10.0 and now at 9.5: 10.48 is not below 10.0, so it fails; at 9.0 the sum
    // is 9.98 and it passes. The 64-bit sum cannot overflow near the top of the range.
    if (r->airborneFrames >= FLIGHT_FRAMES && (int64_t)r->zNow + FLIGHT_FALL >= r->zTakeOff) {
        RemovedLine(slot, "FALL");
        server_Punt(Number(slot), PUNT_PROLONGED_FLIGHT, (uint32_t)r->zNow, (uint32_t)r->zTakeOff);
        KillBody(body);
        return;
    }
    // Every gait is checked: a body reported as standing still can be moved
    // as far as one that walks.
    if (ServerState.checkGraceCountdown == 0 && r->respawn == 0 && slot->spawnProtect == 0
        && !body->support) {
        // The distance is cut to whole units before the division, so short moves count as 0.
        // Moving 8 units in 10 frames gives 524288 / 10 = 52428, over the limit of 49152; 7 units
        // give 45875 and pass.
        int32_t distance = Distance2D(body->place.x, body->place.y, r->checked.x, r->checked.y) >> 16;
        uint32_t frames = Frame() - r->checkedFrame;
        if (frames < 1) frames = 1;
        int64_t speed = ((int64_t)distance << 16) / frames;
        if (speed > SPEED_LIMIT) {
            // One fast interval is forgiven, since lag can bunch movement together. The fourteenth
            // without a slow one in between kills; intervals that are not tested leave the count
            // as it is.
            if (++r->speedViolations > SPEED_VIOLATIONS) {
                RemovedLine(slot, "FAST");
                KillBody(body);
                server_Punt(Number(slot), PUNT_MOVE_XY, (uint32_t)speed, frames);
                return;
            }
        } else {
            r->speedViolations = 0;
        }
    }
    // The base moves on even when the speed was not tested. Otherwise a ride, a respawn or a grace
    // period would be charged to the first interval tested afterwards.
    r->checked = body->place;
    r->checkedFrame = Frame();
    // State 2 outlasts this check and is cleared by server_OnSpawned; until then position reports
    // are ignored. Any other state ends here.
    if (r->respawn != 2) r->respawn = 0;
}

void server_ResetHistory(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r) return;
    // The newest entry lies just before next. Adding POSITION_HISTORY first keeps the index in
    // range when next is 0, where it gives the last entry.
    PositionEntry newest = r->history[(r->next + POSITION_HISTORY - 1) % POSITION_HISTORY];
    memset(r->history, 0, sizeof r->history);
    r->history[0] = newest;
    r->next = 1;
    r->valid = 1;
    // Gives the reports that follow the wide early limits until the ring has been filled once.
    r->firstPass = 1;
    r->steps = r->climbs = 0;
}

void server_OnSpawned(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r) return;
    if (slot->object) {
        const Orient& p = slot->object->place;
        // Puts the spawn place where server_ResetHistory looks for the newest entry, so it becomes
        // entry 0 and the first report is measured from there. This has to come before the reset.
        r->history[(r->next + POSITION_HISTORY - 1) % POSITION_HISTORY] = { p.x, p.y, p.z, r->lastStamp };
    }
    server_ResetHistory(slot);
    r->speedViolations = 0;
    // The jump from the old body to the spawn point would otherwise count as speed in the next
    // movement check.
    r->checked = slot->object ? slot->object->place : Orient {};
    r->checkedFrame = Frame();
    // The reports from here on come from the new body.
    r->respawn = 0;
}

// Vertical: 0 passes, else the failure.
static bool VerticalFails(ReportSlot* r, int64_t dz, int64_t d, bool early, bool still)
{
    const int64_t abs = dz < 0 ? -dz : dz;
    // Limits are per elapsed stamp, d being at least 1. The first case that applies decides: early
    // 10 units, mounted 6, riding 16, standing on something still 6. The on-foot rules below are
    // reached only when none does.
    if (early) return abs > 10 * UNIT * d;
    if (r->mounted) return abs > 6 * UNIT * d;
    if (r->riding) return abs > 16 * UNIT * d;
    if (still) return abs > 6 * UNIT * d;
    // On foot a rise of up to 0.4 unit per stamp is free and 1.25 or more fails at once. Between
    // them it is counted: rising 1 unit per stamp passes three times and fails the fourth. A
    // report without such a rise clears the count.
    if (dz > 26214 * d) {
        if (dz >= 81920 * d) return true;
        return ++r->climbs > 3;
    }
    // A fall is allowed 0.75 unit per stamp, with no count of tries.
    if (-dz > 49152 * d) return true;
    r->climbs = 0;
    return false;
}

static bool HorizontalFails(ReportSlot* r, int64_t dist, int64_t d, bool early, bool still)
{
    if (early) return dist > 10 * UNIT * d;
    if (r->mounted) return dist > 401408 * d;
    if (r->riding) return dist > 1056768 * d;
    if (still) return dist > 401408 * d;
    // On foot up to 0.2 unit per stamp is free and 2 units or more fail at once. A step of 0.5 is
    // counted, and the fourth in a row fails.
    if (dist <= 13107 * d) {
        r->steps = 0;
        return false;
    }
    if (dist >= 2 * UNIT * d) return true;
    return ++r->steps > 3;
}

// Tests a reported position against the newest one in the ring, and only if it passes stores it
// and moves the body there. A failure kills the body and returns before the store, so a refused
// position never becomes the base for the next test.
void server_CheckPositionReport(PlayerSlot* slot, const PositionReport* rep)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !NetGame) return;
    // Any report counts as a sign of life, even one that is refused or ignored further down.
    r->lastReportFrame = Frame();
    Dcb* body = slot->object;
    if (slot->hostOwn || !body) return;
    const bool localBody = ServerHasPlayer && PlayerSlots[0].object == body;
    // Stamps may repeat but not go back. During a respawn older stamps can still arrive from the
    // former body, so they are not punished; the respawn test below drops them.
    if (rep->stamp < r->lastStamp && !localBody && r->respawn == 0) {
        server_Punt(Number(slot), PUNT_GAME_FRAME, rep->stamp, r->lastStamp);
        KillBody(body);
        return;
    }
    // Only ever moves up, and does so during a respawn too, so server_OnSpawned starts the new
    // history at the latest stamp seen.
    if (rep->stamp > r->lastStamp) r->lastStamp = rep->stamp;
    if (r->respawn != 0) return;
    bool mounted = body->mounted_on || (body->flags & SEATED)
        || (ReportBodyOnStructure && ReportBodyOnStructure(body, rep->x, rep->y, rep->z));
    if (mounted) {
        r->mounted = 1;
    } else if (r->mounted) {
        // Off the mount the tight on-foot limits apply again. The reset keeps just the last
        // position and brings back the early limits, so that stepping off is not taken for a jump.
        // Leaving a moving support is treated the same way below.
        server_ResetHistory(slot);
        r->mounted = 0;
    }
    bool ridingMoving = Moving(body->support);
    if (ridingMoving) {
        r->riding = 1;
    } else if (r->riding) {
        server_ResetHistory(slot);
        r->riding = 0;
    }
    // The first report after a full reset has nothing to be measured against, so it is only
    // stored.
    if (r->valid && Alive(body)) {
        int32_t pi = r->next == 0 ? POSITION_HISTORY - 1 : r->next - 1;
        const PositionEntry& p = r->history[pi];
        if (rep->stamp < p.stamp) {
            server_Punt(Number(slot), PUNT_GAME_FRAME, rep->stamp, p.stamp);
            KillBody(body);
            return;
        }
        // Two reports with one stamp count as one frame apart; with 0 each limit would be 0 and
        // any movement would fail.
        int64_t d = (int64_t)rep->stamp - p.stamp;
        if (d == 0) d = 1;
        // True for the whole first pass through the ring, and on later passes for the report that
        // is measured against entry 0.
        const bool early = pi == 0 || r->firstPass;
        const bool still = body->support != nullptr && !ridingMoving;
        int64_t dz = (int64_t)rep->z - p.z;
        if (VerticalFails(r, dz, d, early, still)) {
            server_Punt(Number(slot), PUNT_MOVE_Z, (uint32_t)dz, 0);
            KillBody(body);
            return;
        }
        int64_t dist = Distance2D(rep->x, rep->y, p.x, p.y);
        if (HorizontalFails(r, dist, d, early, still)) {
            server_Punt(Number(slot), PUNT_MOVE_XY, (uint32_t)dist, 0);
            KillBody(body);
            return;
        }
    }
    r->history[r->next] = { rep->x, rep->y, rep->z, rep->stamp };
    r->valid = 1;
    // At the end of the ring the early limits of the first pass end, and the counts of steps and
    // climbs start again.
    if (++r->next >= POSITION_HISTORY) {
        r->next = 0;
        r->firstPass = 0;
        r->steps = r->climbs = 0;
    }
    // While mounted or riding, the body's place is left to the server and the report goes only
    // into the history.
    if (!r->riding && !r->mounted) {
        body->place.x = rep->x;
        body->place.y = rep->y;
        body->place.z = rep->z;
    }
}

// The stamp comes first in the message, then x, y and z, four bytes each. Anything shorter than 16
// bytes is dropped, while extra bytes are ignored.
void server_OnPositionReport(PlayerSlot* slot, const uint8_t* p, int32_t n)
{
    if (!slot || !p || n < 16) return;
    PositionReport rep = { le_I32(p + 4), le_I32(p + 8), le_I32(p + 12), le_U32(p) };
    server_CheckPositionReport(slot, &rep);
}

// The short form of a report: three signed 16-bit steps from the newest stored position, with the
// stamp one higher. An axis can change by about half a unit at most; a step of 16384 is a quarter.
// It needs a stored position and goes through the same checks as a full report.
void server_OnPositionStep(PlayerSlot* slot, const uint8_t* p, int32_t n)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !p || n < 6 || !r->valid) return;
    const PositionEntry& e = r->history[r->next == 0 ? POSITION_HISTORY - 1 : r->next - 1];
    // The client's sums wrap in 32 bits like ours.
    PositionReport rep = { (int32_t)((uint32_t)e.x + (uint32_t)(int32_t)le_I16(p)),
        (int32_t)((uint32_t)e.y + (uint32_t)(int32_t)le_I16(p + 2)),
        (int32_t)((uint32_t)e.z + (uint32_t)(int32_t)le_I16(p + 4)), e.stamp + 1 };
    server_CheckPositionReport(slot, &rep);
}

// Measures the net movement over the last linkStepCopy entries, which catches a run of steps that
// each passed alone. It needs the whole span in one stretch of the ring, hence no first pass and
// next not below the count.
void server_CheckPacketMove(PlayerSlot* slot)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !NetGame || !slot->inUse || slot->hostOwn || slot->state != SLOT_IN_GAME) return;
    Dcb* body = slot->object;
    const int32_t b = slot->linkStepCopy;
    if (!Alive(body) || (ServerHasPlayer && PlayerSlots[0].object == body) || r->respawn != 0 || !r->valid
        || r->firstPass || r->riding || r->mounted || b < 1 || r->next < b)
        return;
    const PositionEntry& newest = r->history[r->next - 1];
    const PositionEntry& old = r->history[r->next - b];
    // One unit per step, as 786432 / 12 = 65536: for four steps the limit is about 262144, or 4
    // units.
    const int32_t limit = (int32_t)(b * (1.0 / 12.0) * 786432.0);
    int64_t dx = (int64_t)newest.x - old.x, dy = (int64_t)newest.y - old.y, dz = (int64_t)newest.z - old.z;
    int32_t distance = Distance3D(dx, dy, dz);
    if (distance > limit) {
        server_Punt(Number(slot), PUNT_MOVE_XY, (uint32_t)distance, 0);
        KillBody(body);
    } else if ((dz < 0 ? -dz : dz) > limit) {
        server_Punt(Number(slot), PUNT_MOVE_Z, (uint32_t)(dz < 0 ? -dz : dz), 0);
        KillBody(body);
    }
}

// ---- environment and model list --------------------------------------------------------

static uint32_t TextCrc(const char* text, size_t cap)
{
    // strnlen stops at the size of the field, so a text that fills it without a final zero is not
    // read past its end.
    return msg_Crc32(text, (int32_t)strnlen(text, cap));
}

// The order is that of the values in a player's report, and server_OnEnvironmentReport compares
// them by position. Moving one here means changing the message and the tests as well.
void server_EnvironmentValues(uint32_t v[ENV_REPORT_VALUES])
{
    const EnvironmentSettings& e = EnvSettings;
    uint32_t heightCrc = 0, colourCrc = 0;
    xfer_TerrainChecksums(&heightCrc, &colourCrc);
    v[0] = (uint32_t)e.waterHeight;
    v[1] = (uint32_t)e.fovFile;
    v[2] = (uint32_t)e.sunSlope;
    v[3] = e.waterColour;
    v[4] = (uint32_t)e.fogType;
    v[5] = e.fog.file;
    v[6] = e.skyFog.file;
    v[7] = TextCrc(e.skyMap1, sizeof e.skyMap1);
    v[8] = TextCrc(e.skyMap2, sizeof e.skyMap2);
    v[9] = (uint32_t)e.fogDistanceFile;
    v[10] = (uint32_t)e.fogLimit;
    v[11] = (uint32_t)e.skyHeightFile;
    v[12] = (uint32_t)e.skySpeedFile;
    v[13] = colourCrc;
    v[14] = heightCrc;
    for (int32_t i = 0; i < 4; i++)
        v[15 + i] = (uint32_t)TerrainEnvReport[2 + i];
}

void server_OnEnvironmentReport(PlayerSlot* slot, const uint8_t* p, int32_t n)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !p || n < 4 * (2 + ENV_REPORT_VALUES)) return;
    uint32_t serial = le_U32(p);
    // Repeated and older reports are dropped. The stored serial starts at 0, so a report has to
    // carry at least 1.
    if (serial <= r->environmentSerial) return;
    r->environmentSerial = serial;
    const uint32_t hide = le_U32(p + 4);
    // One entry longer than the report, so that value n in the tests is v[n - 1] of
    // server_EnvironmentValues: 14 is the colour CRC, and 16 to 19 are the four terrain values.
    // Entry 0 is not used.
    uint32_t c[ENV_REPORT_VALUES + 1], s[ENV_REPORT_VALUES + 1];
    for (int32_t i = 0; i < ENV_REPORT_VALUES; i++)
        c[i + 1] = le_U32(p + 8 + 4 * i);
    server_EnvironmentValues(s + 1);
    struct Test
    {
        bool failed;
        const char* text;
        int32_t reason;
    };
    auto same = [&](std::initializer_list<int> values) {
        for (int v : values)
            if (c[v] != s[v]) return false;
        return true;
    };
    const Test tests[] = {
        { hide != 0 && !slot->robot, "Imposter", PUNT_MOLE },
        { !same({ 5, 6, 7, 11 }) || c[10] > (uint32_t)FOG_DISTANCE_MAX, "Fog", PUNT_FOG },
        { !same({ 1, 4 }), "Water", PUNT_WATER },
        { !same({ 8, 9, 12, 13 }), "Sky", PUNT_SKY },
        { c[14] != s[14], "Terrain", PUNT_COLOR_MAP },
        { c[16] != s[16], "Terrain", PUNT_DETAIL_MAP },
        { c[17] != s[17], "Terrain", PUNT_TILESTRIP },
        { c[18] != s[18], "Terrain", PUNT_HEIGHT_SCALE },
        { c[19] != s[19], "Terrain", PUNT_CPT },
    };
    // Every failed test is logged and recorded. The kick reason stays that of the first one, since
    // its notice marks the player as punted, so the order of the tests decides what is shown.
    for (const Test& t : tests) {
        if (!t.failed) continue;
        char line[128];
        str_Format(line, sizeof line, "%s!!!: Player:%s", t.text, slot->name);
        sys_ErrLog(line);
        PuntAndKick(slot, t.reason, 0, 0);
    }
}

void server_OnListCheck(PlayerSlot* slot, const uint8_t* p, int32_t n)
{
    ReportSlot* r = server_ReportSlot(slot);
    if (!r || !p || n < 4) return;
    // Taken before the sums are compared, so an answer with no sums in it still stops the silence
    // clock.
    r->lastListFrame = Frame();
    const uint32_t* sums = nullptr;
    int32_t count = 0;
    if (ServerModelChecksums) ServerModelChecksums(&sums, &count);
    const uint32_t start = le_U32(p);
    // The division drops an incomplete last sum, and 50 matches MODEL_STEP. The loop also ends at
    // the end of the server's list: from index 100 of 120 models at most 20 are compared.
    const int32_t received = (n - 4) / 4 > 50 ? 50 : (n - 4) / 4;
    for (int32_t i = 0; i < received && sums && start < (uint32_t)count && (int64_t)start + i < count; i++) {
        uint32_t v = le_U32(p + 4 + 4 * i);
        if (v != sums[start + i]) PuntAndKick(slot, PUNT_SKIN, sums[start + i], v);
    }
}

// ---- rounds ------------------------------------------------------------------------------

int32_t server_BodyCanFire(const Dcb* body, const WeaponType* type, int32_t* gunState)
{
    // Returns 1 with ammunition, 0 without it or without that weapon, and -1 when the body has no
    // weapon store to ask. server_ValidateRound refuses only on 0, so -1 lets the shot pass. The
    // gun state is filled in before the ammunition test and is 0 on the earlier returns.
    if (gunState) *gunState = 0;
    WpnPersonStore store = {};
    int32_t index = wpnslots_IndexOf(type);
    if (!body || index < 0 || index >= WPN_SLOTS) return 0;
    if (!wpnslots_StoreOf(body, &store) || !store.set) return -1;
    const WeaponSlot* s = &store.set->slots[index];
    if (s->type != type) return 0;
    if (gunState) *gunState = s->state;
    return wpn_HasAmmo(s, body) ? 1 : 0;
}

enum { NO_SLOT_PLAYER = 51 }; // the player number of rounds whose shooter has no slot

static int32_t PlayerNumberOf(const PlayerSlot* slot)
{
    return slot ? Number(slot) : NO_SLOT_PLAYER;
}

// The round is made on the server and relayed. A remote client's round takes
// the sender's number in its upper bits, so no client can take the id of
// another player's round (player numbers start at 1: the id is never 0). The
// host's own ammunition rounds with a forced id take the shooter's player
// slot (51 without one) the same way; its weapon rounds keep the id the
// weapon state machine left.
static void CreateAndRelay(const FiredRound* f, int32_t ammo, int32_t weaponValue, const FixedVec* motion)
{
    (void)weaponValue;
    (void)motion;
    // For a direct round id is an ammunition number, not a weapon, so it must not be looked up as
    // one.
    const WeaponType* weapon = f->fireFlags & FIRE_DIRECT ? nullptr : wpn_GetType(f->id);
    uint16_t keptId = round_ForcedId;
    if (f->network) {
        // The player number starts at bit 9: slot 3 contributes 3 << 9 = 1536. The tag is masked
        // so that its own high bits cannot change that number.
        round_ForcedId = (uint16_t)((PlayerNumberOf(f->slot) << 9) | (f->roundTag & ROUND_ID_MASK));
    } else if ((f->fireFlags & FIRE_DIRECT) && round_ForcedId != 0xFFFF) {
        int32_t player = f->shooter && (f->shooter->flags & DCB_PLAYER_BODY) ? (int32_t)f->shooter->owner_slot
                                                                             : (int32_t)NO_SLOT_PLAYER;
        round_ForcedId = (uint16_t)((player << 9) | (round_ForcedId & ROUND_ID_MASK));
    }
    // The server draws the spread from its own generator; the value it starts
    // from goes to the other players so that their copies fly the same way.
    uint32_t shotValue = RandomStateC;
    Orient at = {};
    at.x = f->launch[0];
    at.y = f->launch[1];
    at.z = f->launch[2];
    at.yaw = (BinAngle)f->launch[3];
    at.pitch = (BinAngle)f->launch[4];
    at.roll = (BinAngle)f->launch[5];
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = f->shooter;
    l.ammo = ammo;
    l.target = f->target;
    // Only the top bit counts here. Remote rounds arrive with the aim byte set to 12, which has
    // that bit clear, so it is 0 for them.
    l.aim = f->aimByte & 0x80;
    if (weapon) {
        l.weapon = weapon;
        l.weaponStat = weapon->statid;
        l.speedScale = f->launchByteB;
    }
    client_LaunchOffset(f->shooter, &l.offsetX, &l.offsetY, &l.offsetZ);
    int32_t made = round_Create(&l);
    // round_ForcedId is global and was changed only for this round. It is put back before the
    // failure return, so that the next round does not inherit it.
    round_ForcedId = keptId;
    if (made == ROUND_NONE) return;
    RoundFiredMsg m = {};
    m.fireFlags = f->fireFlags;
    m.id = (uint8_t)f->id;
    m.shotValue = shotValue;
    m.x = f->launch[0];
    m.y = f->launch[1];
    m.z = f->launch[2];
    // The message carries the upper 16 bits of each angle: 0x40000000 is sent as 0x4000. The log
    // gets the full angles.
    m.yaw = (int16_t)((uint32_t)f->launch[3] >> 16);
    m.pitch = (int16_t)((uint32_t)f->launch[4] >> 16);
    int32_t shooter = f->shooter ? dcb_NetIndex(f->shooter) : -1;
    // Links are the index plus one, which leaves 0 to mean no object. The target below is coded
    // the same way.
    m.shooterLink = (uint16_t)(shooter >= 0 ? shooter + 1 : 0);
    int32_t target = f->target ? dcb_NetIndex(f->target) : -1;
    m.launchValue = (uint16_t)(target >= 0 ? target + 1 : 0);
    m.byteA = f->aimByte;
    m.byteB = f->launchByteB;
    // The join step relays it from the log to each player it matters to.
    server_LogRound(&m, f->shooter, (uint32_t)f->launch[3], (uint32_t)f->launch[4]);
}
// The step that makes a round once it has passed the checks. With the hook set to null,
// server_ValidateRound still returns its verdict but no round is made.
ServerLogRoundFn ServerLogRound = CreateAndRelay;

static void LogRound(const FiredRound* f, int32_t ammo, int32_t weaponValue, const FixedVec* motion)
{
    if (ServerLogRound) ServerLogRound(f, ammo, weaponValue, motion);
}

// The checks run from the shooter to the weapon, the slot, the ammunition and the launch point,
// and the first to fail gives the result. Several fields of L are changed on the way, such as
// target, launch and aimByte, and the round is made from them as they stand at the end.
int32_t server_ValidateRound(FiredRound* L)
{
    // Mines, shells and other launchers of the host's own world may fire
    // without a shooter; a client's report always names one.
    if (!L || (!L->shooter && (L->network || L->slot))) return FIRE_NO_BODY;
    Dcb* shooter = L->shooter;
    const bool playerBody = shooter && ((shooter->flags & DCB_PLAYER_BODY) || server_FindSlotByObject(shooter));
    // A player's body cannot fire while it is in the air and moving upward; on the way down it
    // can.
    if (playerBody && (shooter->flags & DCB_AIRBORNE) && shooter->velocity.z > 0) return FIRE_RISING;
    const WeaponType* weapon = nullptr;
    int32_t ammo = L->id;
    if (!(L->fireFlags & FIRE_DIRECT)) {
        weapon = wpn_GetType(L->id);
        if (!weapon) return FIRE_NO_ROUND;
        ammo = weapon->round_type;
    }
    if (ammo < 0 || ammo >= AmmoDefCount) return FIRE_NO_ROUND;
    FixedVec motion = {};
    // Runs from the present place back to the previous one, so it is the reverse of the movement.
    // The support's share is added below.
    if (shooter) {
        motion.x = shooter->prev_place.x - shooter->place.x;
        motion.y = shooter->prev_place.y - shooter->place.y;
        motion.z = shooter->prev_place.z - shooter->place.z;
    }
    Dcb* support = shooter ? shooter->support : nullptr;
    bool onMover = false;
    if (support) {
        motion.x += support->prev_place.x - support->place.x;
        motion.y += support->prev_place.y - support->place.y;
        motion.z += support->prev_place.z - support->place.z;
        const int64_t d[3] = { (int64_t)support->place.x - support->prev_place.x,
            (int64_t)support->place.y - support->prev_place.y,
            (int64_t)support->place.z - support->prev_place.z };
        // A change of 0 to 15 on each axis, a tiny fraction of a unit, still counts as standing.
        // Any negative change counts as movement.
        for (int64_t v : d)
            if (v < 0 || v > 15) onMover = true;
    }
    // On a moving support the place the client saw can differ from the server's. Depending on its
    // flags, the ammunition then starts from the reported muzzle or takes the support as its
    // target.
    if (L->network && onMover) {
        const AmmoDef* a = ammo_GetDef(ammo);
        if (a && (a->flag & 0x1000))
            memcpy(L->launch, L->muzzle, sizeof L->launch);
        else if (a && !(a->flag & (0x80 | 0x600000)))
            L->target = support;
    }
    PlayerSlot* slot = L->slot;
    if (!slot) {
        // Rounds of shooters without a player: the host's own world (in a
        // network game too: its people keep shooting).
        if (L->network || !LocalServer) return FIRE_NO_SLOT_REMOTE;
        LogRound(L, ammo, 0, &motion);
        return L->fireFlags & FIRE_DIRECT ? FIRE_OK : FIRE_LOCAL_NO_SLOT;
    }
    Dcb* body = slot->object;
    if (!body) {
        sys_ErrLogF("NULL dcb in AddRound, server state %i", (int)slot->state);
        return FIRE_NO_BODY;
    }
    // A player fires from his own body, or from the helicopter whose pilot's
    // seat he holds (its gun, rockets, missiles and flares).
    const bool fromSeat = body != shooter && hlbn_SenderFlies(shooter, body);
    if (body != shooter && !fromSeat) {
        sys_ErrLogF("player %s bad addround owner NPdcb: %i, addrounddcb: %i", slot->name,
            (int)dcb_NetIndex(body), (int)dcb_NetIndex(shooter));
        return FIRE_NOT_OWNER;
    }
    // The body takes up the weapon the remote round names before the tests below, and keeps it
    // even if they refuse the shot. A helicopter's weapon is not put into the pilot's hands.
    if (L->network && !(L->fireFlags & FIRE_DIRECT) && !fromSeat) body->weapon_word = (int16_t)L->id;
    // A direct round of a player is checked against the weapon the body
    // holds, like the weapon's own rounds.
    if (!weapon) weapon = wpn_GetType(body->weapon_word);
    const bool mounted = body->mounted_on != nullptr || (body->flags & SEATED);
    if (weapon) {
        if ((weapon->flags & WF_EMPLACED) && !mounted)
            return Alive(body) ? FIRE_UNMOUNTED : FIRE_UNMOUNTED_DEAD;
        if (weapon->round_type == 0 && !charattr_HasAttribute(body->char_class, 8)) return FIRE_NO_ABILITY;
        // Stays 0 unless server_BodyCanFire runs, so the jam test below only bears on remote shots
        // of a body that is not mounted.
        int32_t gunState = 0;
        // The host's own shots were let through by its weapon machine, which
        // has already spent the round.
        if (L->network && !mounted && server_BodyCanFire(body, weapon, &gunState) == 0) {
            sys_ErrLogF("server_ClientFiredRound: Player:%s Type:%d Ammo left:%d (NO AMMO!)", slot->name,
                (int)weapon->round_type, 0);
            return FIRE_NO_AMMO;
        }
        if (gunState == 5) return FIRE_GUN_JAMMED;
    }
    // The launch point is checked against where the server has the body; the
    // host's own shots are its own and not checked.
    if (L->network && playerBody && !Moving(support) && !(weapon && (weapon->flags & WF_NORANGECHECK))) {
        int64_t dx = (int64_t)L->launch[0] - body->place.x, dy = (int64_t)L->launch[1] - body->place.y;
        int64_t dz = (int64_t)L->launch[2] - body->place.z;
        const int64_t adz = dz < 0 ? -dz : dz;
        // Mounted, the launch point may lie 3 units from the body in space. On foot it may lie 2
        // units away on the ground and 2 in height, each measured separately.
        if (mounted ? Distance3D(dx, dy, dz) > 3 * UNIT || adz > 3 * UNIT
                    : Distance3D(dx, dy, 0) > 2 * UNIT || adz > 2 * UNIT)
            return FIRE_OUT_OF_RANGE;
    }
    // Firing ends the shooter's own spawn protection, except in weapon state 9. Refused shots
    // return earlier and leave it running.
    if (NetGame && LocalServer && slot->spawnProtect && L->weaponState != 9) slot->spawnProtect = 0;
    // A remote round's spread comes from the server's own view of the body and
    // its weapon, never from the aim byte the client sent.
    if (L->network) L->aimByte = NO_SPREAD_AIM;
    LogRound(L, ammo, L->fireFlags & FIRE_WEAPON && weapon ? weapon->statid : 0, &motion);
    return FIRE_OK;
}

// ---- identity -------------------------------------------------------------------------------

int32_t server_FindConnectValue(const uint8_t* data, int32_t length, const char* key, char* out, int32_t cap)
{
    // The data is a run of key and value texts, each ended by a zero byte. The output is emptied
    // first, so callers may ignore the result and find an empty text when the key is absent.
    if (!out || cap <= 0) return -1;
    out[0] = 0;
    if (!data || length <= 0 || !key) return -1;
    int32_t at = 0;
    while (at < length) {
        const uint8_t* k = data + at;
        // The search is bounded by the bytes left, because the data comes from the joining player
        // and may lack its final zero. An unfinished key or value ends the search with -1.
        const void* kend = memchr(k, 0, (size_t)(length - at));
        if (!kend) return -1;
        int32_t klen = (int32_t)((const uint8_t*)kend - k);
        at += klen + 1;
        if (at >= length) return -1;
        const uint8_t* v = data + at;
        const void* vend = memchr(v, 0, (size_t)(length - at));
        if (!vend) return -1;
        int32_t vlen = (int32_t)((const uint8_t*)vend - v);
        at += vlen + 1;
        // Case is ignored and the first match wins. Stepping over key and value together keeps a
        // value that looks like a key from being taken for one.
        if (str_ICmp((const char*)k, key) == 0) {
            str_CopyN(out, cap, (const char*)v, (size_t)vlen);
            return 0;
        }
    }
    return -1;
}

void server_ReadJoinTexts(PlayerSlot* slot, const uint8_t* data, int32_t length)
{
    if (!slot) return;
    // The texts go into quoted report lines: a quote or a control character
    // a player sends becomes '?', and each is cut to its field.
    char value[64];
    server_FindConnectValue(data, length, "PCC", value, sizeof value);
    str_Printable(slot->codeText, sizeof slot->codeText, value);
    server_FindConnectValue(data, length, "PV", value, sizeof value);
    str_Printable(slot->versionText, sizeof slot->versionText, value);
    for (char* t : { slot->codeText, slot->versionText })
        for (char* c = t; *c; c++)
            if (*c == '"') *c = '?';
}

// Takes both the host's setting and a network game that is either of connection type 1 or has a
// post address.
int server_IdentityRequired()
{
    if (!NetGame || !GameSettings.hostrequireszephyrnetlogin) return 0;
    return ServerState.connectionType == 1 || OnlineResults.postAddress != 0 ? 1 : 0;
}

void server_CheckIdentity(PlayerSlot* slot, const uint8_t* data, int32_t length)
{
    if (!slot) return;
    slot->identity[0] = 0;
    slot->identityStatus = 0;
    if (!data || length <= 0 || !server_IdentityRequired()) return;
    char value[512];
    char identity[PUBID_TEXT + 1];
    // Assumed until a key decodes the identity, so the returns for a missing PUBPCID and for keys
    // that all fail leave 1. The other results are 0 for an identity accepted and 2 for one that
    // is banned.
    slot->identityStatus = 1;
    if (server_FindConnectValue(data, length, "PUBPCID", value, sizeof value) != 0) return;
    const ServerState_t& st = ServerState;
    // Steps back through a ring of six keys, so an identity made with an earlier session key is
    // still accepted. With keyIndex 1 and three keys it tries 1, 0 and 5; the added 6 keeps the
    // index from going negative.
    for (int32_t i = 0; i < st.keyCount && i < 6; i++) {
        // Newest key first, round the ring.
        int32_t k = (st.keyIndex - i + 6) % 6;
        // A key that does not fit is no failure yet; the next older one is tried. The first that
        // decodes settles the matter, even if the identity proves to be banned.
        if (pubid_Decode(value, st.sessionKeys[k], identity, sizeof identity) != 0) continue;
        str_Copy(slot->identity, sizeof slot->identity, identity);
        slot->identityStatus = ServerIdentityBanned && ServerIdentityBanned(identity) ? 2 : 0;
        return;
    }
}
