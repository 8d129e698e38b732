// The server's start for a game, its per-frame step and its shutdown, and the
// session description it publishes.
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "mission/event.h"
#include "mp/clientmsg.h"
#include "mp/loop.h"
#include "mp/metreport.h"
#include "mp/rank.h"
#include "mp/reportcheck.h"
#include "mp/server.h"
#include "mp/banlist.h"
#include "mp/bans.h"
#include "mp/unit.h"
#include "mp/sptally.h"
#include "mp/srvconsole.h"
#include "mp/serverjoin.h"
#include "mp/serverlog.h"
#include "mp/zonecap.h"
#include "mp/serversend.h"
#include "mp/deaths.h"
#include "mp/rules.h"
#include "mp/spawn.h"
#include "mp/gatequery.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "world/alarm.h"

ServerState_t ServerState;
uint32_t ServerRegionCode;
uint8_t ServerSessionName[32];
const MessageHandlerEntry* ServerMessageTable = ServerCatalogue;
RankedList* ServerRankList;
static int32_t s_gameState;

namespace {

// Periods of the per-frame step, in server frames.
enum
{
    // The periods count updates, with 62 to the second: 744 updates take 12 seconds, 1860 take 30
    // and 310 take 5.
    PERIOD_FIRING_MARKS = 744,
    PERIOD_ROBOTS = 3,
    PERIOD_SCORE_LIST = 311,
    PERIOD_ALARMS = 435,
    PERIOD_LISTING = 1860,
    PERIOD_SECOND = 62,
    PERIOD_PING_LIST = 310,
    MISSION_EVENT_CALLS = 16,
};

// Adds the millisecond clock, one library draw spread by a multiplication and one moved into the
// upper half; the sum wraps as unsigned arithmetic. It can come out as 0, so callers that need a
// key draw again until it is not.
uint32_t FreshRandom()
{
    return timeGetTime() + (uint32_t)math_LibRand() * 2654435761u + ((uint32_t)math_LibRand() << 16);
}

// Lowers a countdown; true (and reloaded) when it runs out. A countdown that
// starts at 0 runs out on the first call.
bool Due(int32_t* countdown, int32_t period)
{
    // With a period of 62 and a countdown at 0, the first call gives -1 and fires, the next 61
    // calls return false, and the 62nd after the reload fires again.
    if (--*countdown > 0) return false;
    *countdown = period;
    return true;
}

// The keys form a ring of six: index 5 is followed by 0, and a new key overwrites the oldest one.
// keyCount grows to 6 and stays there, so it tells how many places hold a drawn key. A draw of 0
// is repeated because 0 marks an empty place.
void NextSessionKey()
{
    ServerState_t& s = ServerState;
    s.keyIndex = (s.keyIndex + 1) % 6;
    do
        s.sessionKeys[s.keyIndex] = FreshRandom();
    while (s.sessionKeys[s.keyIndex] == 0);
    if (s.keyCount < 6) s.keyCount++;
}

// Once a second: team counts, the countdowns, and each slot's timers.
void SecondStep()
{
    ServerState_t& st = ServerState;
    if (NetGame) {
        // The test for a positive value comes before the decrement, so the release of the waiting
        // players happens once, on the step from 1 to 0, and a countdown already at 0 stays there.
        if (st.preGameCountdown > 0 && --st.preGameCountdown == 0 && LocalServer) {
            PlayerTable* t = ServerPlayerTable;
            for (int32_t i = 0; t && i < t->count; i++)
                if (t->slots[i].inUse && t->slots[i].activity.activity == ACT_WAITING)
                    server_SetActivity(&t->slots[i], ACT_PLAYING);
        }
        if (st.checkGraceCountdown > 0) st.checkGraceCountdown--;
    } else {
        // Outside a network game both are held at 0; server_Update runs the mission events only
        // while preGameCountdown is 0.
        st.preGameCountdown = 0;
        st.checkGraceCountdown = 0;
    }
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    if (LocalServer && ServerGameType == GT_COOP) {
        // The message has room for one byte; server_SetFireMissionCount keeps the count within 0
        // to 255, so the cast loses nothing.
        uint8_t flag = (uint8_t)st.fireMissionCount;
        server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_PLAYER_FLAG, MSGD_UNRELIABLE, 0, &flag, 1);
    }
    int32_t playing = 0;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse) continue;
        if (s->unitInviteCountdown > 0 && --s->unitInviteCountdown == 0) s->unitInvite = 0;
        if (s->state == SLOT_IN_GAME && s->object) playing++;
        TrafficCounters& tc = s->channel.traffic;
        // The snapshots keep the totals of the last finished second while the live counters start
        // again from 0. Copying has to come before the clearing below, or a reader of the
        // snapshots would see zeros.
        tc.bytesSentSnapshot = tc.bytesSent;
        tc.bytesReceivedSnapshot = tc.bytesReceived;
        tc.packetsSentSnapshot = tc.packetsSent;
        tc.packetsReceivedSnapshot = tc.packetsReceived;
        tc.bytesSent = tc.bytesReceived = tc.packetsSent = tc.packetsReceived = 0;
        s->idleSeconds++;
        if (s->respawnWait > 0) s->respawnWait--;
        if (s->vehicleRespawnWait > 0) s->vehicleRespawnWait--;
        // The sign carries meaning, so the wait moves towards 0 from either side: -3 reaches 0
        // after three seconds, just as 3 does. fourthCountdown below works the same way.
        if (s->emoteWait > 0)
            s->emoteWait--;
        else if (s->emoteWait < 0)
            s->emoteWait++;
        if (s->fourthCountdown > 0)
            s->fourthCountdown--;
        else if (s->fourthCountdown < 0)
            s->fourthCountdown++;
    }
    // Counted in a local and stored once, so the field never shows a half-finished count. Only
    // slots that are in the game and also have an object are included.
    st.slotsPlaying = playing;
    server_CountSecondsDead();
    // The game-type rules: zones, hills, flags and the end rules.
    if (LocalServer && RulesState.missionRunning) {
        server_UpdateZones();
        server_UpdateTeamZones();
        server_FlagHoldingLimit();
        server_FlagStateRoundRobin();
        server_ApplyRules();
        // The take-overs of zones by whoever stands at them.
        zone_FindTouches();
        zone_Update();
    }
}

// SC_PING_LIST: {u8 player number, u16 ping} for every slot in the game.
void SendPingList()
{
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    // Three bytes for each possible slot; server_Init limits the table to PLAYER_SLOTS, so the
    // list cannot outgrow the array.
    uint8_t list[PLAYER_SLOTS * 3];
    int32_t n = 0;
    for (int32_t i = 0; i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->state != SLOT_IN_GAME) continue;
        // The ping is held to what two bytes can carry: -1 goes out as 0 and 70000 as 65535.
        int32_t ping = s->ping < 0 ? 0 : s->ping > 0xFFFF ? 0xFFFF : s->ping;
        list[n++] = (uint8_t)s->playerNumber;
        le_PutU16(list + n, (uint16_t)ping);
        n += 2;
    }
    server_SendFiltered(SEND_IN_GAME, 0, SC_PING_LIST, MSGD_RELIABLE | MSGD_RESEND, -1, list, n);
}

} // namespace

// Starts or stops a slot's sync values and tells its player. The message has no separate start or
// stop mark: it carries the first value, which is never 0 after a start and is 0 after a stop. The
// slot's fields must therefore be set before the message is built.
void server_SendSyncStart(PlayerSlot* slot, int32_t start)
{
    if (!slot) return;
    if (start) {
        slot->syncStartFrame = ServerState.frame;
        slot->syncStopFrame = 0;
        // A counter that starts at 0 never runs on the client, and the
        // fire-rate gate would refuse every shot: 0 is taken as 1.
        for (uint32_t& v : slot->syncValues) {
            uint32_t byte = (uint32_t)(math_LibRand() & 0xFF);
            // Puts the byte into bits 16 to 23, so a draw of 3 gives 196608 and each value lies
            // between 65536 and 255 * 65536.
            v = (byte ? byte : 1) * 65536u;
        }
        slot->syncActive = 1;
        // The fire gate begins at the same value that is sent to the player, so both sides start
        // from one number.
        slot->fireNextAllowed = slot->syncValues[0];
    } else {
        slot->syncStopFrame = ServerState.frame;
        memset(slot->syncValues, 0, sizeof slot->syncValues);
        slot->syncActive = 0;
        slot->fireNextAllowed = 0;
    }
    uint8_t value[4];
    le_PutU32(value, slot->syncValues[0]);
    server_SendFiltered(
        SEND_TARGET, slot->playerNumber, SC_SYNC_START, MSGD_RELIABLE | MSGD_RESEND, -1, value, 4);
}

// Leaves exactly one valid key, at index 0, and forgets the others; NextSessionKey then fills
// index 1.
void sessionkeys_Reset()
{
    ServerState_t& st = ServerState;
    memset(st.sessionKeys, 0, sizeof st.sessionKeys);
    st.keyIndex = 0;
    // 0 is no key: a client's identity text is never checked against it.
    do
        st.sessionKeys[0] = FreshRandom();
    while (st.sessionKeys[0] == 0);
    st.keyCount = 1;
}

// Builds a fixed layout of 11 characters: "LRO", the password mark, three characters of capacity,
// the host mark and three of game type. A table of 16 with a host player, no password and type 2
// gives "LROQ_15PCOP". Underscores pad the capacity so that the later fields keep their places.
void server_BuildSessionName()
{
    static const char* const kTypes[10]
        = { "_DM", "TDM", "COP", "TKH", "_KH", "SAD", "AAD", "CTF", "_FB", "_FM" };
    char text[24];
    int32_t n = (ServerPlayerTable ? ServerPlayerTable->count : 0) - (ServerHasPlayer ? 1 : 0);
    char capacity[8];
    if (n <= 0 || n >= 1000)
        str_Copy(capacity, sizeof capacity, "___");
    else if (n < 10)
        str_Format(capacity, sizeof capacity, "__%i", (int)n);
    else if (n < 100)
        str_Format(capacity, sizeof capacity, "_%i", (int)n);
    else
        str_Format(capacity, sizeof capacity, "%i", (int)n);
    int32_t gt = ServerGameType;
    str_Format(text, sizeof text, "LRO%s%s%s%s", GameSettings.host_password[0] ? "P" : "Q", capacity,
        ServerHasPlayer ? "P" : "S", gt >= 0 && gt < 10 ? kTypes[gt] : "___");
    memset(ServerSessionName, 0, sizeof ServerSessionName);
    size_t len = strlen(text);
    memcpy(ServerSessionName, text, len);
    // The four bytes of the region code start where the text's NUL would stand, at offset 11, so
    // the result is a byte record and may not be read as a plain string.
    le_PutU32(ServerSessionName + len, ServerRegionCode);
}

// Prepares the server for a game: message index, player table, cleared state, the server's own
// slot, then bans, notices and keys. The order matters, because the own slot needs the table, and
// whatever is stored in ServerState must come after the memset that wipes it.
void server_Init()
{
    ServerState_t& st = ServerState;
    msg_BuildHandlerIndex(&ServerHandlerIndex, &ServerHandlerCount, ServerMessageTable);
    server_FreePlayerTable();
    if (LocalServer) {
        // A dedicated server needs one more slot for itself, so 16 players make a table of 17. The
        // result is kept between 1 and PLAYER_SLOTS.
        int32_t count = GameSettings.maxplayers + (GameSettings.dedicated ? 1 : 0);
        server_AllocPlayerTable(count < 1 ? 1 : count > PLAYER_SLOTS ? PLAYER_SLOTS : count);
    }
    msgbuf_Clear(&LoopServerToClient);
    msgbuf_Clear(&LoopClientToServer);

    // Four values outlive the wipe: the port and connection type, which server_OpenSession may
    // already have set, and the running frame and probe numbers. All countdowns become 0, which
    // makes each Due fire on the first update that reaches it.
    uint16_t port = st.boundPort;
    int32_t connection = st.connectionType;
    uint32_t frame = st.frame, epoch = st.probeEpoch;
    memset(&st, 0, sizeof st);
    st.boundPort = port;
    st.connectionType = connection;
    st.frame = frame;
    st.probeEpoch = epoch;

    // Slot 0 belongs to the server itself. It carries the loop player id and the hostOwn mark, by
    // which server_RemoveByNetId passes over it.
    PlayerSlot* own = server_SlotByIndex(0);
    if (own) {
        own->linkStep = own->linkStepCopy = 1;
        own->frameCountdown = 0;
        str_Copy(own->name, sizeof own->name, text_GameStringDef("Server", "STRSRV19", "Server"));
        own->object = nullptr;
        own->inUse = 1;
        own->hostOwn = 1;
        own->netPlayerId = LoopOwnPlayerId;
        own->level = 3;
        ServerDefaultTeam = GameSettings.team_req;
        server_AssignTeam(own, nullptr, GameSettings.team_req, 0);
        // The wished team is only the starting point; the default becomes the team that the own
        // slot really holds after the assignment.
        ServerDefaultTeam = own->team;
        own->classId = NetGame ? 5 : 1;
        server_RebuildSlotLists();
    }
    server_RegisterCommandWords();
    // The banned addresses of earlier runs, and no player waiting to
    // send commands.
    if (LocalServer && NetGame) bans_ReadFile(BANS_FILE);
    server_LoadBanList();
    unit_Init();
    srvcon_Reset();
    net_SetNotices(
        server_OnPlayerJoined, PlayerRemovedCB, server_OnSessionNotice, server_OnSessionLost, nullptr);
    st.dedicated = NetGame && !ServerHasPlayer;
    // The remainder and the offset give a number of four digits, 1000 to 9999; the listing key
    // below has six, 100000 to 999999.
    st.joinKey = (int32_t)(FreshRandom() % 9000u) + 1000;
    st.listingKey = (int32_t)(FreshRandom() % 900000u) + 100000;
    sessionkeys_Reset();
    server_ClearPunts();
    zone_TrackerInit();
    met_StartServerRecord();
}

void server_Shutdown()
{
    // The hosted game ends: its status report goes out while the table is
    // still there.
    if (LocalServer) met_CloseServerRecord();
    server_FreeBanList();
    unit_FreeAll();
    server_FreePlayerTable();
    rank_Free(&ServerRankList);
    zone_TrackerFree();
    msg_BuildHandlerIndex(&ServerHandlerIndex, &ServerHandlerCount, nullptr);
}

// One update of the server. A pure client of a network game leaves after the counters at the top;
// otherwise packets are received first, then events, rules and timers act on them, and the send
// step closes the update.
void server_Update()
{
    ServerState_t& st = ServerState;
    // The epoch steps once, 62 updates after server_MissionReset has set the countdown, and not
    // again until the next reset.
    if (st.probeCountdown > 0 && --st.probeCountdown == 0) st.probeEpoch++;
    st.frame++;
    Due(&st.firingMarkCountdown, PERIOD_FIRING_MARKS);
    Due(&st.robotCountdown, PERIOD_ROBOTS);
    if (NetGame && !LocalServer) return;

    // Last tick's alarms are spent; this tick's events raise new ones.
    world_ClearAlarms();
    alarm_ResetCount();
    world_AgeAlarmZones();
    server_ReceivePackets();
    // The mission events: a quarter of the table every 16th update, so each
    // event steps once in 64 updates. The pre-game countdown holds them.
    if (st.preGameCountdown == 0 && ++st.eventCalls > 15) {
        st.eventCalls = 0;
        event_Tick();
    }
    server_CheckReports();
    server_WatchPlayerDeaths();
    rules_Frame();
    if (NetGame) server_DrowningCheck();
    server_FireMissions();
    server_DriveRobots();
    // Due stands first in the condition, so the countdown keeps running in games without a network
    // too.
    if (Due(&st.scoreListCountdown, PERIOD_SCORE_LIST) && NetGame) {
        server_SendCrcChallenges();
        server_ScoreListPass();
    }
    Due(&st.alarmCountdown, PERIOD_ALARMS);
    // Each listing period also brings a new session key. With six places in the ring, a key is
    // overwritten after 6 * 1860 = 11160 updates, about three minutes, unless
    // server_ResetFrameCounters brings a listing forward.
    if (Due(&st.listingCountdown, PERIOD_LISTING)) {
        if (NetGame) gatelist_SendListing(0);
        st.listingsSent++;
        NextSessionKey();
    }
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++)
        if (t->slots[i].inUse && t->slots[i].state == SLOT_IN_GAME) t->slots[i].framesInGame++;
    if (NetGame && st.gameOver && st.missionEndCountdown > 0 && --st.missionEndCountdown == 0) {
        // The finished game ends its mission: the next round (the same
        // mission or the next of the cycle) or, on the last game, the
        // post-game state.
        st.missionEndCode = GameSettings.replay && !st.lastGame ? 4 : 3;
        // A code that something else has already set for the mission's end is kept; this one is
        // entered only when there is none.
        if (MissionEndCode == 0) MissionEndCode = st.missionEndCode;
        serverlog_Line("mission end %d", (int)st.missionEndCode);
    }
    if (Due(&st.secondCountdown, PERIOD_SECOND)) {
        SecondStep();
        server_PerSecondChecks();
    }
    if (NetGame && !st.gameOver) {
        // The ping has a countdown of its own, which stands still once the game is over, while the
        // once-a-second step above goes on.
        if (Due(&st.pingCountdown, PERIOD_SECOND)) {
            uint8_t ping[5];
            le_PutU32(ping, timeGetTime());
            ping[4] = 1;
            server_SendFiltered(SEND_IN_GAME, 0, SC_PING, MSGD_RELIABLE | MSGD_RESEND, -1, ping, 5);
            st.pingsSent++;
        }
        if (Due(&st.pingListCountdown, PERIOD_PING_LIST)) SendPingList();
    }
    server_SendStep();
}

// Opens the network side for one of six connection types and returns 1 on success, 0 on failure or
// for an unknown type. The type is stored before anything is tried, so it stays set even when
// opening fails.
int32_t server_OpenSession(int32_t type, const char* connection, const void* serial, const char* record)
{
    // A configured port outside 1 to 65535 is replaced by 17479, so the cast to 16 bits never cuts
    // a number.
    uint16_t port = GameSettings.mp_ServerGamePort > 0 && GameSettings.mp_ServerGamePort <= 0xFFFF
        ? (uint16_t)GameSettings.mp_ServerGamePort
        : 17479;
    ServerState.connectionType = type;
    // A new session: identities made under the last one's keys are stale.
    sessionkeys_Reset();
    net_ResetConnection();
    switch (type) {
    case 1:
    case 2:
    case 4:
        if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) return 0;
        net_SetDirectConnect(0, 0, 0, 0, 0, 0);
        net_SetServerBinding(1);
        net_SetCompression(1);
        net_SetPorts(port, port);
        if (net_InitConnection(record) != 0) return 0;
        net_GetBoundPort(&ServerState.boundPort);
        // The name takes its capacity from the player table as it stands now; without a table that
        // part reads "___".
        if (type == 1) server_BuildSessionName();
        return 1;
    case 3:
        return net_SelectProvider(NET_PROVIDER_DIRECTPLAY) == 0 && net_InitIpxConnection() == 0 ? 1 : 0;
    case 5:
        return net_SelectProvider(NET_PROVIDER_DIRECTPLAY) == 0 && net_InitConnectionWith(connection) == 0
            ? 1
            : 0;
    case 6:
        return net_SelectProvider(NET_PROVIDER_DIRECTPLAY) == 0 && net_InitSerialConnection(serial) == 0 ? 1
                                                                                                         : 0;
    default:
        return 0;
    }
}

void server_MissionReset()
{
    ServerState_t& st = ServerState;
    st.eventCalls = 0;
    sptally_Clear();
    // A mission loads: the server's own phase (its status report's) too.
    if (PlayerSlot* own = server_SlotByIndex(0)) server_SetActivity(own, ACT_LOADING);
    // A new mission is a new game: the last one's end is forgotten.
    st.gameOver = 0;
    st.winner = 0;
    st.missionEndCountdown = 0;
    st.missionEndCode = 0;
    if (NetGame && LocalServer) {
        int32_t delay = GameSettings.startdelay < 0 ? 0
            : GameSettings.startdelay > 3           ? 3
                                                    : GameSettings.startdelay;
        // These two count seconds, since SecondStep lowers them, not updates. A start delay of 2
        // gives 120 seconds before the game and 150 for the grace time, which thus ends 30 seconds
        // later.
        st.preGameCountdown = delay * 60;
        st.checkGraceCountdown = st.preGameCountdown + 30;
    }
    st.probeCountdown = 62;
}

// A countdown at 0 runs out on the next call of Due, so the next full update does the score list
// and listing work at once. The second and ping countdowns are left alone and keep their rhythm.
void server_ResetFrameCounters()
{
    ServerState_t& st = ServerState;
    st.eventCalls = 0;
    st.scoreListCountdown = 0;
    st.alarmCountdown = 0;
    st.listingCountdown = 0;
    st.robotCountdown = 0;
}

// While this is on, a finished game ends with code 3 even if replay is set. server_Init clears it
// together with the rest of the state.
int32_t server_ToggleLastGame()
{
    ServerState.lastGame = !ServerState.lastGame;
    return ServerState.lastGame;
}

int32_t server_ToggleLocked()
{
    ServerState.locked = !ServerState.locked;
    return ServerState.locked;
}

void server_SetFireMissionCount(int32_t count)
{
    // The count travels as one byte.
    ServerState.fireMissionCount = count < 0 ? 0 : count > 255 ? 255 : count;
}

int32_t server_FireMissionCount()
{
    return ServerState.fireMissionCount;
}

// The value is in seconds, as SecondStep lowers it once a second.
int32_t server_PreGameCountdown()
{
    return ServerState.preGameCountdown;
}

void server_SetHostPlayer(const char* name, int32_t character, int32_t characterFlag, int32_t classId)
{
    PlayerSlot* own = server_SlotByIndex(0);
    if (!own) return;
    // In a network game the class already in the slot wins over the one passed in.
    if (NetGame) classId = own->classId;
    own->netPlayerId = LoopOwnPlayerId;
    str_Copy(own->name, sizeof own->name, name);
    own->character = character & 0x7F;
    own->characterFlag = characterFlag ? 1 : 0;
    if (!NetGame) own->team = 1;
    own->classId = classId;
    own->respawnState |= 4;
    // Classes 5 to 8 use the profile's loadouts 1 to 4, so class 6 takes loadout 2. For other
    // classes, or without a profile, the slot's present list stays and is expanded below.
    if (CurrentProfile && own->classId >= 5 && own->classId <= 8)
        memcpy(own->profileWeapons, CurrentProfile->loadouts[own->classId - 4], PROFILE_LIST_BYTES);
    profile_ExpandWeaponList(own->weapons, own->profileWeapons, PROFILE_LIST_BYTES);
}

// Takes the fields from fixed offsets, so the record must hold at least 24 bytes. The network id
// and name are not part of it and are filled in by the caller.
void server_ReadConnectRecord(const uint8_t* record, JoinRecord* out)
{
    memset(out, 0, sizeof *out);
    // One byte less than the field is copied; the memset above has already put the closing NUL in
    // the last place.
    memcpy(out->joinText, record, PLAYER_JOIN_TEXT - 1);
    out->character = record[17];
    out->wishedTeam = record[18];
    out->classId = le_U16(record + 22);
}

void server_OnPlayerJoined()
{
    if (!LocalServer) return;
    const NetLastReceived& r = Net.lastReceived;
    // A record that is missing or not whole counts as an empty one: no team
    // text, the default class.
    ConnectData data;
    memset(&data, 0, sizeof data);
    if (r.connectData && r.connectLength >= 1 && r.connectLength <= 4096
        && msg_ReadConnectData((const uint8_t*)r.connectData, r.connectLength, &data) != 0) {
        sys_ErrLogF("Server: player %u sent a connect record of %d bytes that does not read",
            (unsigned)r.sender, (int)r.connectLength);
        // A failed read may have filled some fields, so they are cleared again and the player
        // joins as if no record had come.
        memset(&data, 0, sizeof data);
    }
    JoinRecord join;
    server_ReadConnectRecord(data.record, &join);
    join.netId = r.sender;
    join.name = net_GetPlayerName(r.sender);
    PlayerSlot* slot = server_PlayerAdd(&join);
    // The key and value pairs follow the record and its password.
    int32_t pairs = CONNECT_RECORD + 2 + (int32_t)data.length;
    if (slot && r.connectData && r.connectLength > pairs && r.connectLength <= 4096) {
        const uint8_t* p = (const uint8_t*)r.connectData + pairs;
        server_CheckIdentity(slot, p, r.connectLength - pairs);
        server_ReadJoinTexts(slot, p, r.connectLength - pairs);
    }
}

// The callback has no arguments; the leaving player is the sender noted in Net.lastReceived.
void PlayerRemovedCB()
{
    server_RemoveByNetId(Net.lastReceived.sender);
}

void server_OnSessionNotice()
{
    sys_ErrLog(text_GameStringDef("Server", "STRSRV16", "Server"));
}

void server_OnSessionLost()
{
    ServerState.sessionLost = 1;
}

// Removes the first slot in use with this id and stops. The server's own slot is skipped, so a
// notice can never take it out of the table.
void server_RemoveByNetId(uint32_t netPlayerId)
{
    if (!LocalServer) return;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++)
        if (t->slots[i].inUse && !t->slots[i].hostOwn && t->slots[i].netPlayerId == netPlayerId) {
            server_RemovePlayer(&t->slots[i]);
            return;
        }
}

// Kept outside ServerState, so server_Init does not reset it.
void server_SetGameState(int32_t value)
{
    s_gameState = value;
}

int32_t server_GameState()
{
    return s_gameState;
}

// Ends the mission but keeps the player table, unlike server_Shutdown. Clearing missionRunning
// also stops SecondStep from calling the zone functions after their tracker has been freed.
void server_ReleaseMission()
{
    rank_Free(&ServerRankList);
    zone_TrackerFree();
    RulesState.missionRunning = 0;
}

int32_t server_IsPlayerBody(const Dcb* object)
{
    return LocalServer && server_FindSlotByObject(object) ? 1 : 0;
}
