/*
 * Takes a connected player from his join request into the running game, and back out of the
 * mission at its end. The handlers in ServerCatalogue mostly check a message and move the slot's
 * state on; server_JoinStep then does the sending for that state, a little per call. The usual
 * path is connected, accepted, admitted, configuring, configured, world, world sent, in game.
 * Admission waits for the answer to a link probe, and server_EnterMission makes the entry itself.
 * The state values are compared by order, so their numbering matters, and most messages are built
 * in the shared buffer s_buf.
 */
#include "mp/serverjoin.h"
#include "mp/relay.h"
#include "mp/rules.h"
#include "mp/serverlog.h"
#include "mp/spawn.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/profile.h"
#include "mp/bans.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/datablock.h"
#include "mp/joinwire.h"
#include "mp/gostats.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/msgstate.h"
#include "mp/punt.h"
#include "mp/reportcheck.h"
#include "mp/scobject.h"
#include "mp/server.h"
#include "mp/serveraction.h"
#include "mp/serversend.h"
#include "mp/srvconsole.h"
#include "mp/worldxfer.h"
#include "mp/zonecap.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "soldiers/charattr.h"
#include "terrain/scorch.h"
#include "terrain/tiledata.h"
#include "soldiers/msglog.h"
#include "weapons/hlbn.h"
#include "weapons/mount.h"
#include "weapons/powerup.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// The listed types start at 1, and server_BuildWeaponRules sends only types set to 0 or 2. While
// the whole table is at 1, the players get just a count of 0.
uint8_t ServerWeaponRules[WEAPON_TYPES] = {
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
};

// All six rows carry the same word, "ADMIN" scrambled with the key.
#define CW_ROW                                                                                               \
    {                                                                                                        \
        0,                                                                                                   \
        {                                                                                                    \
            1, 5, 'A' ^ 0x5A, 'D' ^ 0x5A, 'M' ^ 0x5A, 'I' ^ 0x5A, 'N' ^ 0x5A, 0x5A, 0x5A, 0x5A               \
        }                                                                                                    \
    }
// The leading 0 is minLevel, so ConfigStep sends the row to a slot of level 0 or higher. Rows go
// out one per configuration step, 10 to 15.
const CommandWordRow ServerCommandWordRows[COMMAND_WORD_ROWS]
    = { CW_ROW, CW_ROW, CW_ROW, CW_ROW, CW_ROW, CW_ROW };
#undef CW_ROW
// Filled by server_RegisterCommandWords. An entry whose second byte is 0 counts as free.
uint8_t ServerCommandWords[COMMAND_WORD_TABLE][10];

// Looks up a player's address and drops the port. Callers read a result of 0 as success.
static int32_t NetAddress(uint32_t netPlayerId, uint32_t* address)
{
    uint16_t port = 0;
    return net_GetPlayerAddress(netPlayerId, address, &port);
}
// Held as a pointer so the lookup can be replaced; server_JoinCheck and server_BanPlayer both test
// it for null before the call.
ServerAddressFn ServerPlayerAddress = NetAddress;

// Rebuilds the slot's weapons from the profile list kept in the same slot.
static void ReloadFromProfileList(PlayerSlot* slot)
{
    profile_ExpandWeaponList(slot->weapons, slot->profileWeapons, PROFILE_LIST_BYTES);
}
ServerReloadWeaponsFn ServerReloadWeapons = ReloadFromProfileList;

namespace {

enum
{
    // Once this many answers are recorded, further ones still count in the totals but get no
    // record of their own.
    LINK_RECORDS = 512,
    PERIOD_PROBE = 63
};

// What the link probe learns of one slot's connection.
struct LinkStats
{
    // The timeGetTime value when the join was accepted; the rates below are measured from it.
    uint32_t startTick;
    uint32_t bytesSent, bytesAnswered, probes, answers;
    uint32_t rttMin, rttMax, rttMiddle;
    uint32_t sentRate, answeredRate, answerRate; // per 1,000 ms
    int32_t recordCount;
    uint32_t records[LINK_RECORDS][4]; // round trip, 0, server frame, poll count
};
// Indexed like PlayerSlots. OnJoin clears a slot's entry when it accepts a player, so figures of
// an earlier player in the slot do not carry over.
LinkStats s_link[PLAYER_SLOTS];

// Shared by the message builders below: each message is written here and handed to the send call
// before the next one is built over it.
uint8_t s_buf[1024];
// The tile and scorch chunks of the world step: 16 overrides or 11 marks.
const int32_t WORLD_PIECE_BYTES = 200;

int32_t SlotIndex(const PlayerSlot* slot)
{
    // Holds only for a pointer into PlayerSlots; a copy of a slot would give a meaningless index.
    return (int32_t)(slot - PlayerSlots);
}

// Sends one message to this slot alone, reliable and resent, which the join relies on because its
// steps build on one another.
int32_t ToSlot(PlayerSlot* slot, uint8_t id, const void* payload, int32_t length)
{
    return server_SendFiltered(
        SEND_TARGET, SlotIndex(slot), id, MSGD_RELIABLE | MSGD_RESEND, -1, payload, length);
}

// Every handler but the join and the probe answer: a slot that has not been
// admitted (denied, waiting for its answer, or not joined at all) is not
// listened to.
bool Admitted(const PlayerSlot* slot)
{
    // Relies on the order of the state values: the states from SLOT_ADMITTED upwards must be the
    // admitted ones.
    return slot && slot->inUse && slot->state >= SLOT_ADMITTED;
}

void DenialLine(const PlayerSlot* slot, int32_t code, const JoinRequest* j)
{
    // Tells the host why a player was turned away; the player himself gets just the code, in the
    // join answer. Both ban codes share one text, and codes without a case of their own, such as
    // JOIN_NO_LOGIN, get the login text.
    const char* key = nullptr;
    const char* def = nullptr;
    switch (code) {
    case JOIN_OLDER:
        key = "STRSRV26";
        def = "was denied entry because client has an older version.";
        break;
    case JOIN_BAD_KEY:
        key = "STRSRV28";
        def = "was denied entry because client provided incorrect key.";
        break;
    case JOIN_NEWER:
        key = "STRSRV29";
        def = "was denied entry because client has a newer version.";
        break;
    case JOIN_INCOMPATIBLE:
        key = "STRSRV30";
        def = "was denied entry because client is incompatible with server.";
        break;
    case JOIN_BAD_PASSWORD:
        key = "STRSRV31";
        def = "was denied entry because client provided incorrect team password.";
        break;
    case JOIN_BANNED:
    case JOIN_LOGIN_BANNED:
        key = "STRSRV32";
        def = "was denied entry because client has been banned from this server.";
        break;
    case JOIN_CLOSED:
        key = "STRSRV33";
        def = "was denied entry because game is closed.";
        break;
    default:
        key = "STRSRV35";
        def = "was denied entry because Zephyrnet login credentials are absent, expired, or invalid.";
        break;
    }
    const char* text = text_GameStringDef("Server", key, def);
    char line[256];
    // The number the client sent is added in brackets: a client of version 3 is shown as "<name>
    // was denied entry because client has a newer version. (3)".
    if (code == JOIN_OLDER || code == JOIN_NEWER)
        str_Format(line, sizeof line, "%s %s (%i)", slot->name, text, (int)j->version);
    else if (code == JOIN_BAD_KEY)
        str_Format(line, sizeof line, "%s %s (%i)", slot->name, text, (int)j->joinKey);
    else
        str_Format(line, sizeof line, "%s %s", slot->name, text);
    console_AddMessage(line, -1, 0);
}

void SendProbe(PlayerSlot* slot)
{
    // The probe carries the time it was sent. The answer brings a tick back, and OnLinkProbeAnswer
    // takes the round trip from it, so no send time is kept here.
    LinkProbe p = { timeGetTime(), ServerState.probeEpoch, LINK_PROBE_ANSWER };
    int32_t n = wire_WriteLinkProbe(&p, s_buf, sizeof s_buf);
    ToSlot(slot, SC_LINK_PROBE, s_buf, n);
    LinkStats& ls = s_link[SlotIndex(slot)];
    ls.bytesSent += (uint32_t)n;
    ls.probes++;
}

// ---- handlers ------------------------------------------------------------------

void OnJoin(void* user, const uint8_t* p, int32_t n)
{
    // Judges a join request. A refusal is answered at once, but an acceptance is not: the player
    // first gets a link probe, and OnLinkProbeAnswer sends him JOIN_ACCEPTED.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse) return;
    // The host's own slot never passes through the connection step; it
    // counts as connected.
    bool connected = slot->state == SLOT_CONNECTED || (slot->hostOwn && slot->state == SLOT_FREE);
    // A second join request is dropped here, because the first one that reads moves the slot out
    // of the connected state whatever the verdict.
    if (!connected) return;
    JoinRequest j;
    if (wire_ReadJoin(p, n, &j) != 0) {
        sys_ErrLogF("Server: player %d sent a join request of %d bytes that does not read",
            (int)slot->playerNumber, (int)n);
        return;
    }
    // Kept before the check, so a denied slot holds the client's details too.
    slot->pingExempt = j.pingExempt;
    memcpy(slot->joinReserved, j.reserved, sizeof slot->joinReserved);
    slot->profileValue = j.profileValue;
    slot->clientVersion = j.version;
    str_Copy(slot->account, sizeof slot->account, j.account);

    int32_t code = server_JoinCheck(slot, &j);
    if (code != JOIN_ACCEPTED) {
        DenialLine(slot, code, &j);
        // A denial carries the code alone; the other fields stay 0.
        JoinAnswer a = {};
        a.code = code;
        int32_t len = wire_WriteJoinAnswer(&a, s_buf, sizeof s_buf);
        ToSlot(slot, SC_JOIN_ANSWER, s_buf, len);
        // From this state neither OnJoin nor OnLinkProbeAnswer takes anything more from the
        // player.
        server_SetSlotState(slot, SLOT_DENIED);
        return;
    }
    server_SetSlotState(slot, SLOT_ACCEPTED);
    // Stays 0 until the probe answer sets the real interval.
    slot->linkStep = slot->linkStepCopy = 0;
    slot->frameCountdown = 0;
    LinkStats& ls = s_link[SlotIndex(slot)];
    // Must come before SendProbe, which adds its bytes and its probe to these counters.
    memset(&ls, 0, sizeof ls);
    ls.startTick = timeGetTime();
    SendProbe(slot);
}

void OnLinkProbeAnswer(void* user, const uint8_t* p, int32_t n)
{
    // Measures the connection and completes the admission. The state test means the first answer
    // that reads admits the player, and a later one is dropped because the slot is no longer
    // SLOT_ACCEPTED.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || slot->state != SLOT_ACCEPTED) return;
    LinkProbeAnswer a;
    if (wire_ReadLinkProbeAnswer(p, n, &a) != 0) return;
    uint32_t now = timeGetTime();
    // Unsigned subtraction stays right when the millisecond clock wraps: sent at 0xFFFFFFF0 and
    // answered at 0x00000010 gives 32.
    uint32_t rtt = now - a.tick;
    LinkStats& ls = s_link[SlotIndex(slot)];
    if (ls.recordCount < LINK_RECORDS) {
        uint32_t* r = ls.records[ls.recordCount++];
        r[0] = rtt;
        r[1] = 0;
        r[2] = ServerState.frame;
        r[3] = a.pollCount;
    }
    ls.answers++;
    ls.bytesAnswered += (uint32_t)n;
    // The first answer sets both bounds; compared with the cleared 0, the minimum could never rise
    // to a real value.
    if (ls.answers == 1 || rtt < ls.rttMin) ls.rttMin = rtt;
    if (ls.answers == 1 || rtt > ls.rttMax) ls.rttMax = rtt;
    uint32_t elapsed = now - ls.startTick;
    // No rate is worked out in the same millisecond, as that would divide by 0. The 64-bit product
    // keeps large byte counts from overflowing; 40 bytes in 80 ms come to 500 per second.
    if (elapsed) {
        ls.sentRate = (uint32_t)((uint64_t)ls.bytesSent * 1000u / elapsed);
        ls.answeredRate = (uint32_t)((uint64_t)ls.bytesAnswered * 1000u / elapsed);
        ls.answerRate = (uint32_t)((uint64_t)ls.answers * 1000u / elapsed);
    }
    // The midpoint of the extremes, not the mean of the answers: 40 and 100 give 70.
    ls.rttMiddle = (ls.rttMin + ls.rttMax) / 2;

    // The report interval follows the connection type for a remote player in a network game and is
    // 1 otherwise, with 1 as the lowest value.
    int32_t step = NetGame && !slot->hostOwn ? msg_ConnectionClass(ServerState.connectionType) : 1;
    if (step < 1) step = 1;
    slot->linkStep = slot->linkStepCopy = step;

    PlayerTable* t = ServerPlayerTable;
    // A dedicated server counts one slot more than the players it allows.
    int32_t configured = GameSettings.maxplayers + (GameSettings.dedicated ? 1 : 0);
    int32_t tableCount = t ? t->count : 0;
    JoinAnswer ans = {};
    ans.code = JOIN_ACCEPTED;
    ans.serverOptions = (uint8_t)GameSettings.mpattrib;
    ans.slotNumber = (uint8_t)slot->playerNumber;
    // Kept between 1 and the table's size: 16 players on a dedicated server make 17, but a table
    // of 16 slots cuts that to 16.
    ans.slotCount = (uint8_t)(configured < 1 ? 1 : configured > tableCount ? tableCount : configured);
    int32_t len = wire_WriteJoinAnswer(&ans, s_buf, sizeof s_buf);
    ToSlot(slot, SC_JOIN_ANSWER, s_buf, len);
    uint8_t interval[4];
    // Two 16-bit halves, both the same value at this point.
    le_PutU16(interval, (uint16_t)slot->linkStep);
    le_PutU16(interval + 2, (uint16_t)slot->linkStepCopy);
    ToSlot(slot, SC_REPORT_INTERVAL, interval, 4);
    // Set last: from here on Admitted lets the player's other messages through.
    server_SetSlotState(slot, SLOT_ADMITTED);
}

void OnConfigRequest(void* user, const uint8_t*, int32_t)
{
    // Starts the settings transfer without sending anything; server_JoinStep does that while the
    // state holds. Asking again starts the transfer over.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot)) return;
    slot->configStep = 0;
    server_SetSlotState(slot, SLOT_CONFIGURING);
}

void OnWorldRequest(void* user, const uint8_t*, int32_t)
{
    // Starts the world transfer, which server_JoinStep carries on. A repeated request sets the
    // step and both positions back to 0, so the world is sent again from the beginning.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot)) return;
    server_SetSlotState(slot, SLOT_WORLD);
    uint8_t tick[4];
    le_PutU32(tick, timeGetTime());
    ToSlot(slot, SC_SERVER_VALUE, tick, 4);
    slot->worldStep = 0;
    slot->worldValue = 0;
    slot->worldCursor = 0;
}

void OnEnterReport(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    // The host's own slot walks no join: its client shares the server's
    // world, so its entry report is the one step that puts it in the game
    // (without it the host hears nothing sent to the players in the game).
    const bool own = slot && slot->inUse && slot->hostOwn;
    // A slot already in the game is ignored, so a repeated report does not respawn the player.
    // Without an object there is nothing to place in the world.
    if ((!Admitted(slot) && !own) || slot->state == SLOT_IN_GAME || !slot->object) return;
    EnterReport e;
    if (wire_ReadEnterReport(p, n, &e) != 0) return;
    // The two checksums are compared with the server's own terrain there; the mission text and the
    // version are passed on but not used.
    server_EnterMission(slot, e.mission, e.heightCrc, e.colourCrc, e.version);
}

void OnSpawned(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    uint32_t frame;
    if (!Admitted(slot) || wire_ReadU32(p, n, &frame) != 0) return;
    // One frame before the reported one, with 0 left at 0 so that the unsigned value does not wrap
    // to its maximum.
    slot->lastPositionFrame = frame > 0 ? frame - 1 : 0;
    server_OnSpawned(slot);
}

void OnSyncMark(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    uint32_t v;
    if (!Admitted(slot) || wire_ReadU32(p, n, &v) != 0) return;
    // While the sync is active the mark can only rise here, and values below the first sync value
    // are ignored.
    if (slot->syncActive && v >= slot->syncValues[0] && v > slot->syncMax) slot->syncMax = v;
}

void OnSyncCheck(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    uint32_t v;
    if (!Admitted(slot) || wire_ReadU32(p, n, &v) != 0) return;
    // Accepts values from 15 below the mark up to the mark itself: with syncMax at 100, 85 to 100
    // pass while 84 and 101 do not. A mark of 0 means none has been set yet.
    if (slot->syncMax && v <= slot->syncMax && v + 15 >= slot->syncMax) {
        slot->rateFlag = 1;
        // The mark moves on with the accepted value: 90 sets it to 105, and 85 leaves it at 100.
        slot->syncMax = v + 15;
    }
}

void OnNearPlayers(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot) || n < 0) return;
    // One byte per player, cut at the size of the slot's list.
    int32_t count = n > PLAYER_SLOTS ? PLAYER_SLOTS : n;
    if (count) memcpy(slot->nearPlayers, p, (size_t)count);
    // Bytes beyond the count are left from earlier reports, so readers must stop at nearCount. An
    // empty message sets it to 0.
    slot->nearCount = count;
}

void OnObjectState(void* user, const uint8_t* p, int32_t n)
{
    // Runs for each state report of the player's own object. The stores paid here are the ones
    // server_EnterMission noted with hlbn_OweStores.
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot)) return;
    // His first report says his world is set up: the helicopters' stores
    // owed since he entered go to him now.
    hlbn_PayStores(SlotIndex(slot));
    msg_UnpackOwnObjectState(slot, p, n);
}

// The reports that the checks on clients evaluate: read whole and bounded;
// until those checks exist nothing more is done with them.
void OnPositionStep(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    // The length is tested before the raw bytes are handed on, here and in OnPositionReport, where
    // the minimum is 16.
    if (!Admitted(slot) || n < 6) return;
    server_OnPositionStep(slot, p, n);
}

void OnPositionReport(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot) || n < 16) return;
    // The report begins with its frame number in little-endian order. OnSpawned and
    // server_EnterMission set the same field, so it has a starting value before the first report.
    slot->lastPositionFrame = le_U32(p);
    server_OnPositionReport(slot, p, n);
}

void OnEnvironmentReport(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    EnvironmentReport e;
    if (!Admitted(slot) || wire_ReadEnvironmentReport(p, n, &e) != 0) return;
    // The first two places hold the count and the hidden value, and the report's values follow
    // from index 2. The slot's array must have room for two more than the report carries.
    slot->environment[0] = e.count;
    slot->environment[1] = e.hidden;
    memcpy(slot->environment + 2, e.values, sizeof e.values);
    // Marks that the figures above come from a real report.
    slot->environmentSeen = 1;
    server_OnEnvironmentReport(slot, p, n);
}

void OnListCheck(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    ListCheck l;
    if (!Admitted(slot) || wire_ReadListCheck(p, n, &l) != 0) return;
    slot->listStart = l.start;
    slot->listCount = l.count;
    memcpy(slot->listCrc, l.crc, sizeof l.crc);
    server_OnListCheck(slot, p, n);
}

// CS_GCRC {item, value} and CS_ACRC {item, value, request}: kept as read.
void KeepCrc(void* user, const uint8_t* p, int32_t n, int32_t withRequest)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    CrcAnswer a;
    if (!Admitted(slot) || wire_ReadCrcAnswer(p, n, withRequest, &a) != 0) return;
    // The form with a request number fills three words of acrc; the other fills two words of gcrc.
    uint32_t* out = withRequest ? slot->acrc : slot->gcrc;
    out[0] = a.item;
    out[1] = a.value;
    if (withRequest) out[2] = a.request;
}

void OnGcrc(void* user, const uint8_t* p, int32_t n)
{
    KeepCrc(user, p, n, 0);
}

void OnAcrc(void* user, const uint8_t* p, int32_t n)
{
    KeepCrc(user, p, n, 1);
}

void OnCharAttr(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    uint32_t v;
    if (!Admitted(slot) || wire_ReadU32(p, n, &v) != 0) return;
    // The answer is stored without being judged here. Any answer that reads ends the open
    // challenge and clears the outstanding count.
    slot->charAttrAnswer = v;
    slot->charAttrChallenge = 0;
    server_ReportSlot(slot)->attribOutstanding = 0;
}

void OnTimeProbeAnswer(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!Admitted(slot) || n < 8) return;
    slot->timeProbeAnswer[0] = le_U32(p);
    slot->timeProbeAnswer[1] = le_U32(p + 4);
    // An answer of at least 8 bytes sets the count of probes back to 0.
    server_ReportSlot(slot)->timeProbes = 0;
}

// Handlers share this shape so that they fit one table: the user pointer, which the handlers above
// take as the sender's PlayerSlot, then the payload and its length.
#define ROW(id, fn)                                                                                          \
    {                                                                                                        \
        id, &MsgTableContext, fn, 0                                                                          \
    }
// Gives a message number the shared empty handler, so the number has a row of its own although
// nothing is done with it.
#define EMPTY(id) ROW(id, msg_EmptyHandler)

} // namespace

// Ties each client message number to its handler. The row with a null handler closes the table and
// must stay last.
const MessageHandlerEntry ServerCatalogue[] = {
    ROW(CS_ROUND_FIRED, server_OnRoundFired),
    ROW(CS_SERVER_COMMAND, server_OnServerCommand),
    ROW(CS_TIME_PROBE_ANSWER, OnTimeProbeAnswer),
    ROW(CS_JOIN, OnJoin),
    ROW(CS_CONFIG_REQUEST, OnConfigRequest),
    ROW(CS_WORLD_REQUEST, OnWorldRequest),
    ROW(CS_ENTER_REPORT, OnEnterReport),
    ROW(CS_OBJECT_STATE, OnObjectState),
    ROW(CS_CHAT, server_OnChat),
    ROW(CS_RESPAWN_REQUEST, server_OnRespawnRequest),
    ROW(CS_OBJECT_REQUEST, server_OnObjectRequest),
    ROW(CS_DROP_OBJECT, server_OnDropObject),
    ROW(CS_FIRE_MISSION_REQUEST, server_OnFireMissionRequest),
    ROW(CS_MAP_MARK, server_OnMapMark),
    ROW(CS_EMOTE, server_OnEmote),
    ROW(CS_PLAYER_BLOCK, server_OnPlayerBlock),
    ROW(CS_PERSON_NAME, server_OnPersonName),
    ROW(CS_WEAPON_CHOICE, server_OnWeaponChoice),
    ROW(CS_WAYPOINT, server_OnWaypoint),
    ROW(CS_DROP_WEAPON, server_OnDropWeapon),
    ROW(CS_PICK_UP, server_OnPickUp),
    ROW(CS_PART_STATE_REQUEST, server_OnPartStateRequest),
    ROW(CS_CLASS_CHOICE, server_OnClassChoice),
    ROW(CS_CHARATTR, OnCharAttr),
    ROW(CS_PERSON_MARK, server_OnPersonMark),
    EMPTY(30),
    ROW(CS_SPAWNED, OnSpawned),
    ROW(CS_GCRC, OnGcrc),
    ROW(CS_ACRC, OnAcrc),
    ROW(CS_PLAYER_INFO_REQUEST, server_OnPlayerInfoRequest),
    ROW(CS_ROSTER_REQUEST, server_OnRosterRequest),
    ROW(CS_CONSOLE_LINE, server_OnConsoleLine),
    ROW(CS_RELOAD, server_OnReload),
    ROW(CS_MOUNT_REQUEST, mount_ServerRequest),
    ROW(CS_MOUNT_LEAVE, mount_ServerLeave),
    ROW(CS_DEAD_OBJECTS_REQUEST, server_OnDeadObjectsRequest),
    ROW(CS_OWNER_ENTRY_REQUEST, server_OnOwnerEntryRequest),
    ROW(CS_MOUNT_STATE, mount_ServerLinkQuery),
    ROW(CS_STATS_REQUEST, server_OnStatsRequest),
    ROW(CS_PING, server_OnPing),
    ROW(CS_MATCH_INFO_REQUEST, server_OnMatchInfoRequest),
    ROW(CS_MEDIC_REQUEST, server_OnMedicRequest),
    ROW(CS_LOADOUT, server_OnLoadout),
    ROW(CS_LOAD_GAME_REQUEST, server_OnLoadGameRequest),
    EMPTY(49),
    ROW(CS_FREE_PEOPLE_REQUEST, server_OnFreePeopleRequest),
    ROW(CS_BLOCK_REQUEST, server_OnBlockRequest),
    ROW(CS_SYNC_MARK, OnSyncMark),
    ROW(CS_NEAR_PLAYERS, OnNearPlayers),
    EMPTY(CS_CRC_ANSWER),
    ROW(CS_SYNC_CHECK, OnSyncCheck),
    EMPTY(CS_POOF),
    ROW(CS_SETTINGS_REQUEST, server_OnSettingsRequest),
    EMPTY(58),
    EMPTY(CS_DEBUG_VALUE_A),
    ROW(CS_LINK_PROBE_ANSWER, OnLinkProbeAnswer),
    ROW(CS_POSITION_STEP, OnPositionStep),
    ROW(CS_POSITION_REPORT, OnPositionReport),
    ROW(CS_ENVIRONMENT_REPORT, OnEnvironmentReport),
    ROW(CS_LIST_CHECK, OnListCheck),
    EMPTY(CS_DEBUG_VALUE_B),
    { 0, nullptr, nullptr, 0 },
};
#undef ROW
#undef EMPTY

// Returns the code of the first test that fails, so the order decides what the player is told: a
// client with an unfit version hears about that even when the game is closed or he is banned.
int32_t server_JoinCheck(PlayerSlot* slot, const JoinRequest* j)
{
    const int32_t type = ServerState.connectionType;
    if (j->clientKind == 2) return JOIN_INCOMPATIBLE;
    // Version 1 alone passes. The value is read as signed, so 0 and 0xFFFFFFFF (-1) are older, and
    // 2 is newer.
    if ((int32_t)j->version <= 0) return JOIN_OLDER;
    if ((int32_t)j->version >= 2) return JOIN_NEWER;
    // Clients with the right version number but other protocol, build or settings values are
    // reported as older as well.
    if (j->versionCheck != 1 || j->protocol != JOIN_PROTOCOL || j->build != JOIN_BUILD
        || j->settingsSize != JOIN_SETTINGS_SIZE)
        return JOIN_OLDER;
    // The team must have been given to the slot before the join; a slot without one is taken as a
    // wrong team password. The host's own slot is exempt.
    if (!slot->teamAssigned && !slot->hostOwn) return JOIN_BAD_PASSWORD;
    if (ServerState.locked) return JOIN_CLOSED;
    // The join key counts for connection type 1 alone.
    if (type == 1 && (int32_t)j->joinKey != ServerState.joinKey) return JOIN_BAD_KEY;
    // The same three types for which server_BanPlayer accepts a ban.
    if (type == 1 || type == 2 || type == 4) {
        uint32_t address = 0;
        // Without an address the ban check still runs, told through has that the address does not
        // count, and with the player's name.
        int32_t has = ServerPlayerAddress && ServerPlayerAddress(slot->netPlayerId, &address) == 0;
        if (bans_IsBanned(address, has, slot->name)) return JOIN_BANNED;
    }
    if (j->clientKind == 1) return JOIN_INCOMPATIBLE;
    if (slot->identityStatus == 1) return JOIN_NO_LOGIN;
    if (slot->identityStatus == 2) return JOIN_LOGIN_BANNED;
    return JOIN_ACCEPTED;
}

// Writes a count and then a pair {type, rule} for each type whose rule is 0 or 2. With type 3 at 0
// and type 7 at 2 the bytes are 2, 3, 0, 7, 2 and the length is 5.
int32_t server_BuildWeaponRules(uint8_t* buffer, int32_t size)
{
    MsgBuild b = mb_Make(buffer, size);
    int32_t n = 0;
    // Counted in a pass of its own because the count comes first in the message. Both passes must
    // use the same condition, or the count would not match the pairs.
    for (uint8_t v : ServerWeaponRules)
        if (v == 0 || v == 2) n++;
    mb_U8(&b, (uint32_t)n);
    for (int32_t i = 0; i < WEAPON_TYPES; i++)
        if (ServerWeaponRules[i] == 0 || ServerWeaponRules[i] == 2) {
            mb_U8(&b, (uint32_t)i);
            mb_U8(&b, ServerWeaponRules[i]);
        }
    return b.len;
}

// Builds the table anew from the rows. A row replaces the entry with the same first byte or takes
// the first free one, whichever comes first. The six rows share their first byte, so they end up
// in a single entry.
void server_RegisterCommandWords()
{
    memset(ServerCommandWords, 0, sizeof ServerCommandWords);
    for (const CommandWordRow& row : ServerCommandWordRows)
        for (auto& entry : ServerCommandWords)
            if (entry[0] == row.record[0] || entry[1] == 0) {
                memcpy(entry, row.record, sizeof entry);
                break;
            }
}

// Sends one single-byte message for each class option the host has switched on. Options that are
// off send nothing, so the client has to treat silence as off.
void server_SendClassOptions(int32_t playerNumber)
{
    PlayerSlot* slot = server_SlotByIndex(playerNumber);
    if (!slot || !slot->inUse) return;
    int32_t codes[4];
    const int32_t count = server_ClassOptionCodes(codes);
    uint8_t lock[1];
    for (int32_t i = 0; i < count; i++)
        if (charattr_WriteLockMessage(codes[i], lock, sizeof lock) == 1)
            ToSlot(slot, SC_CHARATTR_OPTION, lock, 1);
}

// Packs the codes of the switches that are on at the front of the array and returns how many. With
// recoil and scope drift switched off by the host, that is CHARATTR_RECOILMUTE, CHARATTR_SCOPEMUTE
// and 2; the places after them are not written.
int32_t server_ClassOptionCodes(int32_t codes[4])
{
    const int32_t options[4][2] = { { GameSettings.mp_NoCharAbilities, CHARATTR_ATTRIBUTES },
        { GameSettings.mp_NoWeaponRecoil, CHARATTR_RECOILMUTE },
        { GameSettings.mp_NoCrossHairSpread, CHARATTR_XHAIRMUTE },
        { GameSettings.mp_NoScopeDrift, CHARATTR_SCOPEMUTE } };
    int32_t count = 0;
    for (const auto& o : options)
        if (o[0]) codes[count++] = o[1];
    return count;
}

static void GameSettingsMessage(GameSettingsMsg* g)
{
    const GameSettings_t& s = GameSettings;
    memset(g, 0, sizeof *g);
    // The position in the list is the meaning on the wire, so an entry must not be moved or
    // inserted without the same change in the reader. The options below work the same way.
    const int32_t values[10] = { s.maxplayers, s.max_team_lives, s.max_kills, ServerGameType, s.time_limit,
        s.koth_limit, s.flagreturntime, s.startdelay, s.timeout, s.mp_numteams };
    for (int i = 0; i < 10; i++)
        g->values[i] = (uint32_t)values[i];
    const int32_t options[7] = { s.destroybuild, s.deathmes, s.replay, s.mp_wind, s.mp_gpsicons,
        s.mp_DroppedWeaponDisappear, s.mp_NoDropWeapons };
    for (int i = 0; i < 7; i++)
        g->options[i] = (uint8_t)options[i];
    g->serverOptions = (uint8_t)s.mpattrib;
}

// Sends one step of the settings per call: names at 8, settings at 9, command words at 10 to 15,
// and the rest together at 16.
static void ConfigStep(PlayerSlot* slot)
{
    // OnConfigRequest starts at 0, which becomes the first real step here.
    if (slot->configStep < 8) slot->configStep = 8;
    int32_t len = 0;
    switch (slot->configStep) {
    case 8: {
        ServerNames names = {};
        int32_t type = ServerState.connectionType;
        // The game's name goes out for these connection types; for the others the field stays
        // empty.
        if (type == 2 || type == 3 || type == 5 || type == 6)
            str_Copy(names.server, sizeof names.server, GameSettings.game_name);
        str_Copy(names.mission, sizeof names.mission, MissionFileName);
        len = wire_WriteServerNames(&names, s_buf, sizeof s_buf);
        ToSlot(slot, SC_SERVER_NAMES, s_buf, len);
        slot->configStep = 9;
        break;
    }
    case 9: {
        GameSettingsMsg g;
        GameSettingsMessage(&g);
        len = wire_WriteGameSettings(&g, s_buf, sizeof s_buf);
        ToSlot(slot, SC_GAME_SETTINGS, s_buf, len);
        slot->configStep = 10;
        break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: {
        // Step 10 takes row 0 and step 15 row 5, so the number of cases and the number of rows
        // must agree.
        const CommandWordRow& row = ServerCommandWordRows[slot->configStep - 10];
        if (row.minLevel <= slot->level) ToSlot(slot, SC_COMMAND_WORD, row.record, COMMAND_WORD_BYTES);
        // The step moves on even when the slot's level is too low for the row; otherwise the
        // transfer would stop there.
        slot->configStep++;
        break;
    }
    default:
        ToSlot(slot, SC_CONFIG_EXTRA, nullptr, 0);
        ToSlot(slot, SC_MISSION_HEADER, xfer_MissionHeader(), MISSION_HEADER_BYTES);
        len = server_BuildWeaponRules(s_buf, sizeof s_buf);
        ToSlot(slot, SC_SLOT_FLAGS, s_buf, len);
        // Sent after the other settings, since it tells the client that they are complete. The
        // slot then waits in SLOT_CONFIGURED until the client asks for the world.
        ToSlot(slot, SC_CONFIG_DONE, nullptr, 0);
        server_SetSlotState(slot, SLOT_CONFIGURED);
        slot->configStep = 0;
        break;
    }
}

// Sends the world in phases, a bounded amount per call. worldStep is the phase and worldCursor the
// place within it; both are kept in the slot, so the next call goes on where this one stopped.
static void WorldStep(PlayerSlot* slot)
{
    int32_t len = 0;
    switch (slot->worldStep) {
    case 0:
        slot->worldStep = 1;
        slot->worldCursor = 0;
        break;
    case 1: {
        int32_t total = xfer_StaticCount();
        if (slot->worldCursor < total) {
            WireStatic records[STATIC_BATCH_MAX];
            int32_t first = slot->worldCursor, count = 0;
            while (count < STATIC_BATCH_MAX && first + count < total) {
                xfer_GetStatic(first + count, &records[count]);
                count++;
            }
            // The batch carries the index of its first record, so the client can place the records
            // without counting earlier batches.
            len = wire_WriteStaticBatch(first, records, count, s_buf, sizeof s_buf);
            ToSlot(slot, SC_STATIC_BATCH, s_buf, len);
            slot->worldCursor = (int16_t)(first + count);
        }
        // Tested after the send, so the last batch also ends the phase, and an empty list moves on
        // without sending anything.
        if (slot->worldCursor >= total) {
            slot->worldStep = 2;
            slot->worldCursor = 0;
        }
        break;
    }
    case 2: {
        int32_t sent = 0, i = slot->worldCursor;
        // The limit counts items sent, not entries looked at. If entries 0 to 19 are empty and the
        // rest are used, the first call sends 20 to 27 and leaves the cursor at 28.
        for (; i < DCB_MITEMS && sent < 8; i++) {
            WireMoving m;
            int32_t hasAi = 0;
            if (!xfer_GetMoving(i, &m, &hasAi)) continue;
            len = wire_WriteCreateItem(&m, hasAi, s_buf, sizeof s_buf);
            ToSlot(slot, SC_CREATE_ITEM, s_buf, len);
            sent++;
        }
        slot->worldCursor = (int16_t)i;
        if (i >= DCB_MITEMS) {
            slot->worldStep = 3;
            slot->worldCursor = 0;
        }
        break;
    }
    case 3: {
        int32_t sent = 0, i = slot->worldCursor;
        // The same walk as for the items, with at most 6 persons per call.
        for (; i < DCB_OITEMS && sent < 6; i++) {
            WirePerson m;
            if (!xfer_GetPerson(i, &m)) continue;
            len = wire_WriteCreatePerson(&m, s_buf, sizeof s_buf);
            ToSlot(slot, SC_CREATE_PERSON, s_buf, len);
            sent++;
        }
        slot->worldCursor = (int16_t)i;
        if (i >= DCB_OITEMS) {
            slot->worldStep = 4;
            slot->worldCursor = 0;
        }
        break;
    }
    case 4: {
        int32_t total = xfer_MarkerCount();
        if (slot->worldCursor < total) {
            WireMarker records[MARKER_BATCH_MAX];
            int32_t first = slot->worldCursor, count = 0;
            while (count < MARKER_BATCH_MAX && first + count < total) {
                xfer_GetMarker(first + count, &records[count]);
                count++;
            }
            len = wire_WriteMarkerBatch(first, records, count, s_buf, sizeof s_buf);
            ToSlot(slot, SC_MARKER_BATCH, s_buf, len);
            slot->worldCursor = (int16_t)(first + count);
        }
        if (slot->worldCursor >= total) {
            slot->worldStep = 5;
            slot->worldCursor = 0;
        }
        break;
    }
    case 5: {
        // Pieces are 200 bytes but the last: the count of pieces sent gives
        // the offset of the next.
        int32_t offset = slot->worldValue * 200;
        // A length of 0 or less means the offset is past the end, so the phase ends on the call
        // after the last piece.
        len = xfer_GroupPiece(offset, s_buf, 200);
        if (len > 0) {
            ToSlot(slot, SC_EXTRA_OBJECTS, s_buf, len);
            slot->worldValue++;
        } else {
            // The piece count must return to 0, or a later transfer would start in the middle.
            slot->worldValue = 0;
            slot->worldCursor = 0;
            slot->worldStep = 6;
        }
        break;
    }
    case 6: {
        // The terrain's tile overrides, a chunk a step: a client draws the
        // ground as this server's list has it, not its own copy's.
        int16_t cursor = slot->worldCursor;
        // The cursor is a local copy, stored after a chunk was written. Any result but 0 means
        // that nothing is left and ends the phase.
        if (polytrn_WriteTileDataChunk(s_buf, WORLD_PIECE_BYTES, &cursor, &len) == 0) {
            ToSlot(slot, SC_TILE_DATA, s_buf, len);
            slot->worldCursor = cursor;
        } else {
            slot->worldCursor = 0;
            slot->worldStep = 7;
        }
        break;
    }
    case 7: {
        // The scorch marks the game has left on the ground so far (a
        // building's rubble, craters): the list goes whole, an empty one too.
        int32_t cursor = slot->worldCursor;
        // This cursor is 32 bits wide, unlike the one for the tiles, and is narrowed when it is
        // stored in the slot.
        if (scorch_WriteChunk(s_buf, WORLD_PIECE_BYTES, &cursor, &len) == 0) {
            ToSlot(slot, SC_SCORCH_MARKS, s_buf, len);
            slot->worldCursor = (int16_t)cursor;
        } else {
            slot->worldCursor = 0;
            slot->worldStep = 8;
        }
        break;
    }
    default: {
        uint8_t tick[4];
        le_PutU32(tick, timeGetTime());
        // Closes the transfer after the last phase. The player enters the game later, when his own
        // entry report arrives.
        ToSlot(slot, SC_WORLD_DONE, tick, 4);
        server_SetSlotState(slot, SLOT_WORLD_SENT);
        slot->worldStep = 0;
        break;
    }
    }
}

// Does the slot's share of work for its present state, and nothing in states that wait for the
// client.
void server_JoinStep(PlayerSlot* slot)
{
    if (!slot || !slot->inUse) return;
    switch (slot->state) {
    case SLOT_CONFIGURING:
        // Holds the transfer while more than one message is still pending on the channel, so a
        // slow connection is not flooded. Nothing is sent after game over either; the step is
        // kept.
        if (ServerState.gameOver || slot->channel.pending.count > 1) return;
        ConfigStep(slot);
        break;
    case SLOT_WORLD:
        if (ServerState.gameOver || slot->channel.pending.count > 1) return;
        WorldStep(slot);
        break;
    case SLOT_IN_GAME:
        // The host's own slot and robots have no remote client to show a status to.
        if (!slot->hostOwn && !slot->robot) msg_SendPlayerStatus(slot);
        server_CheckMovement(slot);
        server_RelayAll(slot);
        break;
    default:
        break;
    }
}

// SC_SPAWN_LOCAL: tick, position, angles, 30 reserves, an empty goal list.
static int32_t SpawnLocalMessage(const PlayerSlot* slot, uint8_t* buf, int32_t cap)
{
    SpawnLocalMsg m = {};
    m.tick = timeGetTime();
    WirePerson body = {};
    int32_t index = dcb_NetIndex(slot->object);
    // If the object is not in the person table the body stays zeroed, and the message gives
    // position 0, 0, 0.
    if (index >= 0 && index < DCB_OITEMS) xfer_GetPerson(index, &body);
    m.x = body.x;
    m.y = body.y;
    m.z = body.z;
    // Keeps the upper 16 bits of the angle: 0x40000000 becomes 0x4000.
    m.yaw = (int16_t)(body.yaw >> 16);
    return scobj_WriteSpawnLocal(&m, buf, cap);
}

static void TerrainMismatch(
    PlayerSlot* slot, const char* what, int32_t reason, uint32_t client, uint32_t server)
{
    punt_WritePlayerLine(slot->playerNumber, slot->name, what, "");
    // The first reason stands. If both checksums differ, the slot keeps 9 with the height values,
    // and the second call adds just its line.
    if (slot->puntReason) return;
    // Marks the slot with the reason and both values; the removal does not happen in this
    // function.
    slot->puntReason = reason;
    slot->puntValues[0] = client;
    slot->puntValues[1] = server;
    sys_ErrLogF("Server: player %d punted (%d): terrain values %08x here %08x", (int)slot->playerNumber,
        (int)reason, (unsigned)client, (unsigned)server);
}

// The power-ups taken and not yet back, to a player entering: his copy of
// the world has every power-up shown (the world transfer carries no model),
// and would otherwise show one the others cannot see, and let him take it.
static void SendHiddenPowerUps(PlayerSlot* slot)
{
    uint8_t body[MSG_PAYLOAD_MAX];
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* o = &MItems[i];
        // Picks power-ups in use that have no model now, which is how a taken one is told from one
        // on show.
        if (!o->type_index || !o->def || !(o->def->attrib & ITEMA_POWERUP) || o->model) continue;
        int32_t length = 0;
        // An object that cannot be packed is left out and the rest still go.
        if (msg_PackObjectState(o, body, (int32_t)sizeof body, POWERUP_NET_VALUE, &length) != 0) continue;
        server_SendFiltered(SEND_TARGET, SlotIndex(slot), SC_OBJECT_STATE, MSGD_RELIABLE | MSGD_RESEND, -1, body, length);
    }
}

// Puts a player into the running game: state and options first, then a place to spawn, then what
// he must be told.
void server_EnterMission(PlayerSlot* slot, const char* text, uint32_t crc1, uint32_t crc2, uint32_t value)
{
    (void)text;
    (void)value;
    if (!slot || !slot->inUse || slot->state == SLOT_IN_GAME || !slot->object) return;
    // 3 while the countdown before the game runs, otherwise 1.
    slot->entryFlags = ServerState.preGameCountdown ? 3 : 1;
    // Set before the sends below, so that messages for players in the game, such as
    // SC_PLAYER_RESET, reach him as well.
    server_SetSlotState(slot, SLOT_IN_GAME);
    // Dead or not, the time before he came in (loading, the last game's
    // pages) is no time spent dead in this game.
    slot->secondsDead = 0;
    server_SendClassOptions(slot->playerNumber);
    // The host's own switches, which its options locked when the game began.
    uint8_t attr[2];
    charattr_WriteOptionMessage((uint16_t)charattr_GetOptionBits(), attr, sizeof attr);
    server_SendFiltered(SEND_TARGET, SlotIndex(slot), SC_CHARATTR_VALUE, 0, 0, attr, 2);
    rules_ResetSlot(slot);
    // The spawn point must be chosen before SpawnLocalMessage, which reads the position back from
    // the object.
    server_ChooseSpawnPoint(slot, 0);
    slot->object->flags &= ~(uint32_t)DCB_INACTIVE;
    if (MissionEndCode != 8) server_RestockSlot(slot);
    int32_t len = SpawnLocalMessage(slot, s_buf, sizeof s_buf);
    ToSlot(slot, SC_SPAWN_LOCAL, s_buf, len);
    if (!slot->hostOwn && !slot->robot) {
        SendHiddenPowerUps(slot);
        hlbn_OweStores(SlotIndex(slot));
    }
    // Robots get no protection after spawning.
    slot->spawnProtect = slot->robot ? 0 : 620;
    if (!slot->robot) serverlog_Line("enter %d \"%s\"", (int)slot->playerNumber, slot->name);
    // What the game is, as the player enters it (his client asks again once
    // spawned; a player entering a new mission's game gets the new record).
    server_SendMatchInfo(slot);
    // Compared after he has entered: a difference does not stop the entry but marks him to be
    // punted. The host and the robots use the server's own terrain and are not compared.
    if (!slot->hostOwn && !slot->robot) {
        uint32_t hm = 0, cm = 0;
        xfer_TerrainChecksums(&hm, &cm);
        if (crc1 != hm) TerrainMismatch(slot, "HMCRC", 9, crc1, hm);
        if (crc2 != cm) TerrainMismatch(slot, "CMCRC", 10, crc2, cm);
    }
    uint8_t number = (uint8_t)slot->playerNumber;
    // Goes to the players in the game, himself included, with his number.
    server_SendFiltered(SEND_IN_GAME, 0, SC_PLAYER_RESET, MSGD_RELIABLE | MSGD_RESEND, -1, &number, 1);
    server_SendSyncStart(slot, 1);
    // Frame 0 is stored as 1, so the mark is not 0 once he has entered.
    slot->state8Mark = ServerState.frame ? ServerState.frame : 1;
    slot->lastPositionFrame = ServerState.frame;
    // Someone who comes in after the end is shown the result at once and moves on to the game-over
    // state, with the sync stopped again.
    if (ServerState.gameOver) {
        server_SendSyncStart(slot, 0);
        GameOverMsg over;
        rules_FillGameOver(slot, ServerState.winner, &over);
        server_SendGameOver(slot, &over);
        server_SetSlotState(slot, SLOT_GAME_OVER);
    }
}

// Sends the players back to the admitted state and clears what belonged to the mission. They stay
// connected and need no new join, but must ask for settings and world again.
void server_EndMission()
{
    // Cleared before the table is tested, so the mission stops even when there is no player table.
    RulesState.missionRunning = 0;
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        // Slots that have not yet begun the settings have nothing to leave, so they keep their
        // state and get no message.
        if (!s->inUse || s->state < SLOT_CONFIGURING) continue;
        ToSlot(s, SC_MISSION_END, nullptr, 0);
        server_SetSlotState(s, SLOT_ADMITTED);
    }
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        // Unlike the loop above, this covers every slot in use, also those still joining, since
        // they may hold an object of the ended mission.
        if (!s->inUse) continue;
        // OnEnterReport ignores a slot without an object, so the slot needs a new one before the
        // player can enter the next mission.
        s->object = nullptr;
        s->respawnWait = s->vehicleRespawnWait = s->reviveWindow = s->medicCall = s->emoteWait = 0;
        s->secondsDead = 0;
        // A transfer cut off by the end must start from its first step next time, not from the old
        // position.
        s->configStep = s->worldStep = s->worldCursor = s->worldValue = 0;
    }
}
