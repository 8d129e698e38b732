// The server's texts, canned messages, orders and regular reports: see
// serversend.h.
#include "mp/serversend.h"

#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mission/match.h"
#include "mp/actionwire.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/relay.h"
#include "mp/rules.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverlog.h"
#include "platform/win32/win32.h"
#include "world/dcb.h"

// Each send here follows one path: a message struct is filled from the server's state, encoded
// into a fixed buffer, and handed to server_SendFiltered with a target and delivery flags. The
// request handlers take the asking slot as their user pointer, and those that answer with data
// reuse the same send functions. Player statuses also pass through a cache of what was last sent,
// which server_ForgetStatus must clear whenever a player needs a fresh copy.
int32_t ServerReferencePoint[3];
// In frames, 62 to the second. Negative means no limit, which the player status reports as -1
// seconds.
int32_t ServerTimeLimitFrames = -1;
// Returns a slot's rank and fills in its second value. It can be replaced; when null,
// server_BuildScoreList gives every slot rank 0.
int32_t (*ServerSlotScore)(const PlayerSlot* slot, int32_t* second) = rules_SlotScore;

namespace {

// For messages that nothing later replaces, such as orders, events and rosters. The player status
// and score list go with no flags, because a newer one follows.
const uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;
enum
{
    TEXT_TRIES = 80
};

// The index doubles as the send target. A null slot or a pointer outside the table gives -1, so
// callers test this before they read the slot.
int32_t SlotIndex(const PlayerSlot* slot)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t || !slot || slot < t->slots || slot >= t->slots + t->count) return -1;
    return (int32_t)(slot - t->slots);
}

bool Alive(const Dcb* body)
{
    return body && body->type_index && !(body->flags & DCB_NOT_ALIVE);
}

// Clamps instead of wrapping: -5 becomes 0 and 300 becomes 255.
uint8_t Byte(int32_t v)
{
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Index plus one, so that 0 can mean "no object": index 0 travels as 1. Index 0xFFFF is refused
// because adding one would wrap to that same 0.
uint16_t Link(const Dcb* object)
{
    const int32_t i = dcb_NetIndex(object);
    return i < 0 || i >= 0xFFFF ? 0 : (uint16_t)(i + 1);
}

} // namespace

// Null text is sent as an empty string. Returns -1 when the message does not encode into the
// buffer, otherwise the result of the send.
int32_t server_SendText(uint16_t bits, int32_t target, uint8_t kind, const char* text)
{
    ChatMsg m = {};
    m.kind = kind;
    str_Copy(m.text, sizeof m.text, text ? text : "");
    uint8_t buf[CHAT_TEXT + 2];
    const int32_t n = wire_WriteChat(&m, buf, (int32_t)sizeof buf);
    if (n <= 0 || n > (int32_t)sizeof buf) return -1;
    return server_SendFiltered(bits, target, SC_TEXT, MSGD_RESEND, TEXT_TRIES, buf, n);
}

int32_t server_SendTextAll(uint8_t kind, const char* text)
{
    return server_SendText(SEND_IN_GAME, 0, kind, text);
}

// A person's index must fit in one byte below EVENT_PERSON_NONE; anything else, a missing index
// included, is sent as that marker.
uint8_t server_EventPerson(const Dcb* person)
{
    const int32_t i = dcb_NetIndex(person);
    return i < 0 || i >= EVENT_PERSON_NONE ? (uint8_t)EVENT_PERSON_NONE : (uint8_t)i;
}

int32_t server_SendEventMessage(uint16_t bits, int32_t target, uint8_t kind, const Dcb* sender,
    const Dcb* victim, int16_t valueA, int16_t valueB)
{
    const EventMessage m = { kind, server_EventPerson(sender), server_EventPerson(victim), valueA, valueB };
    uint8_t b[EVENT_MESSAGE_BYTES];
    cltext_WriteEventMessage(&m, b, (int32_t)sizeof b);
    return server_SendFiltered(bits, target, SC_EVENT_MESSAGE, kReliable, -1, b, EVENT_MESSAGE_BYTES);
}

int32_t server_SendEventAll(
    uint8_t kind, const Dcb* sender, const Dcb* victim, int16_t valueA, int16_t valueB)
{
    return server_SendEventMessage(SEND_IN_GAME, 0, kind, sender, victim, valueA, valueB);
}

// Only sends the order. The slot itself is left as it is.
int32_t server_SendEndOrder(PlayerSlot* slot, uint8_t code)
{
    const int32_t i = SlotIndex(slot);
    if (i < 0) return -1;
    return server_SendFiltered(SEND_TARGET, i, SC_END_ORDER, kReliable, -1, &code, 1);
}

int32_t server_SendGameOver(PlayerSlot* slot, const GameOverMsg* m)
{
    const int32_t i = SlotIndex(slot);
    if (i < 0 || !m) return -1;
    uint8_t b[128];
    const int32_t n = clstatus_WriteGameOver(m, b, (int32_t)sizeof b);
    if (n <= 0 || n > (int32_t)sizeof b) return -1;
    return server_SendFiltered(SEND_TARGET, i, SC_GAME_OVER, kReliable, -1, b, n);
}

// The status each player was last sent (by player number), and when.
struct SentStatus
{
    // Zero until a status has gone out, so a cleared entry can never match and the next status is
    // sent.
    uint8_t valid;
    uint32_t frame;
    uint8_t bytes[PLAYER_STATUS_BYTES];
};
static SentStatus s_sentStatus[PLAYER_SLOTS];

// Returns -1 for a slot that is not in the game, and 0 both when the status was sent and when it
// was held back as unchanged.
int32_t server_SendPlayerStatus(PlayerSlot* slot)
{
    const int32_t i = SlotIndex(slot);
    if (i < 0 || !slot->inUse || slot->state != SLOT_IN_GAME) return -1;
    const ServerState_t& st = ServerState;
    const Dcb* body = slot->object;
    const bool countdown = st.preGameCountdown > 0;
    PlayerStatusMsg m = {};
    m.refX = ServerReferencePoint[0];
    m.refY = ServerReferencePoint[1];
    m.refZ = ServerReferencePoint[2];
    if (body) {
        uint8_t flags = (uint8_t)body->flags;
        // A body without a type counts as dead, matching Alive() above.
        if (!body->type_index) flags |= DCB_NOT_ALIVE;
        // Observers and the countdown: the body does not take part yet.
        if (slot->team == 0) flags &= (uint8_t)~0x2;
        if (countdown) flags &= (uint8_t)~0x4;
        m.flags = flags;
        m.carried = Link(body->carried);
        m.mounted = Link(body->mounted_on);
        m.hitPoints = body->hit_points;
        m.health2 = body->mana;
    } else {
        m.flags = DCB_NOT_ALIVE;
    }
    const bool alive = Alive(body);
    // The countdown takes precedence over the respawn wait, and a living player outside the
    // countdown gets 0.
    m.wait = countdown ? Byte(st.preGameCountdown) : !alive ? Byte(slot->respawnWait) : 0;
    // The top bit is the medic call and the low seven bits are the revive window: a call with a
    // window of 20 gives 0x94.
    m.revive = alive ? 0 : (uint8_t)((slot->medicCall ? 0x80 : 0) | (Byte(slot->reviveWindow) & 0x7F));
    m.block = Byte(slot->vehicleRespawnWait);
    m.activity = Byte(slot->activity.activity / 64);
    // Whole seconds, capped to fit 16 bits: 6200 frames give 100. -1 stands for no clock, either
    // in the countdown or without a limit.
    m.seconds = countdown || ServerTimeLimitFrames < 0
        ? -1
        : (int16_t)(ServerTimeLimitFrames / 62 > 32767 ? 32767 : ServerTimeLimitFrames / 62);
    uint8_t b[PLAYER_STATUS_BYTES];
    clstatus_WritePlayerStatus(&m, b, (int32_t)sizeof b);
    // The status the player has already, sent not long ago: nothing to send.
    SentStatus& last = s_sentStatus[i < PLAYER_SLOTS ? i : 0];
    // The index test must come first, since for a larger index "last" merely refers to entry 0. An
    // unchanged status is still repeated after RELAY_FULL_FRAMES, because these sends are not
    // reliable and one may have been lost. The unsigned difference stays right when the frame
    // counter wraps.
    if (i < PLAYER_SLOTS && last.valid && memcmp(last.bytes, b, sizeof b) == 0
        && ServerState.frame - last.frame < (uint32_t)RELAY_FULL_FRAMES)
        return 0;
    const int32_t r = server_SendFiltered(SEND_TARGET, i, SC_PLAYER_STATUS, 0, 0, b, PLAYER_STATUS_BYTES);
    // Remembered only after a successful send, so a failed one is tried again at the next call.
    if (r == 0 && i < PLAYER_SLOTS) {
        last.valid = 1;
        last.frame = ServerState.frame;
        memcpy(last.bytes, b, sizeof b);
    }
    return r;
}

// A negative number clears every entry; one past the table is ignored. The number must be the
// slot's index in the player table, as server_SendPlayerStatus looks entries up by it.
void server_ForgetStatus(int32_t playerNumber)
{
    if (playerNumber < 0)
        memset(s_sentStatus, 0, sizeof s_sentStatus);
    else if (playerNumber < PLAYER_SLOTS)
        s_sentStatus[playerNumber] = SentStatus {};
}

int32_t server_SendScoreList(const ScoreListMsg* m)
{
    if (!m) return -1;
    // Static to keep the large buffer off the stack, so calls must not overlap. A score record
    // takes 7 bytes: a one-byte player number and three 16-bit values.
    static uint8_t b[2 + SCORE_RECORDS_MAX * 7 + 1 + 128 * 6];
    const int32_t n = clstatus_WriteScoreList(m, b, (int32_t)sizeof b);
    if (n <= 0 || n > (int32_t)sizeof b) return -1;
    return server_SendFiltered(SEND_IN_GAME, 0, SC_SCORE_LIST, 0, 0, b, n);
}

// An asker on team 0 gets players of every team, others only their own team, themselves included.
// Returns the encoded length, or -1 without a table or asker.
int32_t server_BuildTeamRoster(const PlayerSlot* asker, uint8_t* out, int32_t cap)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t || !asker) return -1;
    RosterMsg m = {};
    for (int32_t i = 0; i < t->count && m.count < CLIENT_PLAYERS; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME || !s->object) continue;
        if (s->leaving[0] && s->leaving[1]) continue;
        // The host's own slot is listed only while the host actually plays.
        if (s->hostOwn && !ServerHasPlayer) continue;
        if (asker->team != 0 && s->team != asker->team) continue;
        const int32_t person = dcb_NetIndex(s->object);
        m.records[m.count++] = RosterRecord { (uint8_t)s->playerNumber,
            (int16_t)(person < 0 || person > 32767 ? -1 : person) };
    }
    return clstatus_WriteRoster(&m, out, cap);
}

int32_t server_SendTeamRoster(PlayerSlot* asker)
{
    const int32_t i = SlotIndex(asker);
    if (i < 0) return -1;
    uint8_t b[1 + CLIENT_PLAYERS * 3];
    const int32_t n = server_BuildTeamRoster(asker, b, (int32_t)sizeof b);
    if (n <= 0 || n > (int32_t)sizeof b) return -1;
    return server_SendFiltered(SEND_TARGET, i, SC_TEAM_ROSTER, kReliable, -1, b, n);
}

void server_OnRosterRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (slot && slot->inUse) server_SendTeamRoster(slot);
}

// With a slot given, only that one is served, even if it is not in the game yet; null serves every
// slot in the game. Returns how many sends were accepted, 0 when the record cannot be packed.
int32_t server_SendMatchInfo(PlayerSlot* to)
{
    // Rebuilt from the host's settings at each send: its running time is the
    // moment's.
    MatchInfo info;
    score_BuildMatchInfo(&info);
    uint8_t b[MATCH_PACKED_MAX];
    size_t n = 0;
    if (match_Pack(&info, b, sizeof b, &n) != 0 || n == 0) return 0;
    char line[512];
    match_Format(&info, line, sizeof line);
    const PlayerTable* t = ServerPlayerTable;
    int32_t sent = 0;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (to ? s != to : s->state != SLOT_IN_GAME) continue;
        // The host's own client reads the host's record; a robot has no client.
        if (!s->inUse || s->hostOwn || s->robot) continue;
        if (server_SendFiltered(SEND_TARGET, i, SC_MATCH_INFO, kReliable, -1, b, (int32_t)n) < 0) continue;
        serverlog_Line("match %d %s", (int)i, line);
        sent++;
    }
    return sent;
}

void server_OnMatchInfoRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    // SlotIndex runs first so that a null or foreign pointer is never read.
    if (SlotIndex(slot) >= 0 && slot->inUse) server_SendMatchInfo(slot);
}

// One more ping outside a limit in a row (or the run broken); past the
// strikes the player's game ends with the code.
static void PingStrike(PlayerSlot* slot, int32_t* run, bool outside, uint8_t code)
{
    *run = outside ? *run + 1 : 0;
    // The order goes out on strike PING_STRIKES + 1 in a row. The run then restarts, so another
    // order needs a full new run.
    if (*run <= PING_STRIKES) return;
    *run = 0;
    serverlog_Line("ordered out %d \"%s\" reason \"%s\"", (int)slot->playerNumber, slot->name,
        code == 4 ? "ping below the limit" : "ping above the limit");
    server_SendEndOrder(slot, code);
}

// Serves both directions. A non-zero fifth byte asks for an echo; zero marks the return of a tick
// taken from this machine's clock, from which the ping is measured.
void server_OnPing(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (SlotIndex(slot) < 0 || !slot->inUse || n < 5) return;
    const uint32_t tick = le_U32(p);
    if (p[4] != 0) {
        uint8_t echo[5];
        le_PutU32(echo, tick);
        // Zero marks this as an answer, so the two sides do not echo each other endlessly.
        echo[4] = 0;
        server_SendFiltered(SEND_TARGET, SlotIndex(slot), SC_PING, 0, 0, echo, 5);
        return;
    }
    // A tick from the future (or a forged one) is no ping below 0 ms.
    const int32_t ping = (int32_t)(timeGetTime() - tick);
    // Sent at tick 1000 and back at 1080 gives 80; a tick of 1100 would give -20, stored as 0.
    slot->ping = slot->hostOwn || ping < 0 ? 0 : ping;
    // The ping is already stored here, so exempt players still have one; only the limits are
    // skipped.
    if (!NetGame || slot->hostOwn || slot->pingExempt) return;
    // Both runs are updated on each answer, and a ping equal to a limit is within it.
    PingStrike(slot, &slot->lowPings, GameSettings.dominpingcheck && slot->ping < GameSettings.minping, 4);
    PingStrike(slot, &slot->highPings, GameSettings.domaxpingcheck && slot->ping > GameSettings.maxping, 5);
}

void server_OnLoadGameRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (SlotIndex(slot) >= 0 && slot->inUse) server_SendLoadGame(slot);
}

// Fills the list from the current state, best rank first. Without a player table it stays all
// zero.
void server_BuildScoreList(ScoreListMsg* out)
{
    ScoreListMsg& m = *out;
    memset(&m, 0, sizeof m);
    const PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    server_CountHillMembers();
    const int32_t type = ServerGameType;
    m.kind = (uint8_t)((type == 1 || type == 3 || type == 5 || type == 6 || type == 7 || type == 8 ? 1 : 0)
        | (type == 4 ? 2 : 0));
    // Full 32-bit ranks for sorting, since the records keep only 16 bits.
    int32_t ranks[SCORE_ROWS];
    for (int32_t i = 0; i < t->count && m.count < SCORE_ROWS; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME || !s->object) continue;
        if (s->hostOwn && !ServerHasPlayer) continue;
        int32_t second = 0;
        const int32_t rank = ServerSlotScore ? ServerSlotScore(s, &second) : 0;
        // Best first: an insertion keeps equal ranks in slot order.
        int32_t at = m.count;
        // Only strictly lower ranks move down: adding 5 to 5, 3 gives 5, 5, 3 with the newcomer
        // second.
        while (at > 0 && ranks[at - 1] < rank) {
            ranks[at] = ranks[at - 1];
            m.records[at] = m.records[at - 1];
            at--;
        }
        const int32_t person = dcb_NetIndex(s->object);
        ranks[at] = rank;
        m.records[at] = ScoreRecord { (uint8_t)s->playerNumber, (int16_t)(person < 0 ? -1 : person),
            (int16_t)rank, (int16_t)second };
        m.count++;
    }
    // No team rows in the free-for-all types; four teams only where the
    // game has them. The count byte says one row less than it sends.
    if (type == 0 || type == 4 || type == 9) {
        m.teamCount = 0x80;
    } else {
        const int32_t teams = (type == 1 || type == 3 || type == 8) && GameSettings.mp_numteams == 4 ? 4 : 2;
        // Four teams are sent as count 3 with four rows, two teams as count 1 with two rows.
        m.teamCount = (uint8_t)(teams - 1);
        m.teamRows = teams;
        // Teams are numbered from 1 in the rules, while the rows start at 0.
        for (int32_t i = 0; i < teams; i++)
            rules_TeamRow(i + 1, &m.team[i].valueA, &m.team[i].valueB, &m.team[i].valueC);
    }
}

void server_ScoreListPass()
{
    if (!ServerPlayerTable) return;
    static ScoreListMsg m;
    server_BuildScoreList(&m);
    server_SendScoreList(&m);
}
