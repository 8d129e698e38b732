/*
 * Runs a player's connection to a game server, from opening the network through joining,
 * configuration and world loading to the regular updates of play. The calls go in that order:
 * client_InitNetwork, client_SendJoinRequest, client_PollJoinAnswer until it gives a result,
 * client_WaitConfigured, client_WaitWorld. Arriving messages have their handlers in
 * ClientCatalogue, and many of those store what they read in Client or pass it to the world
 * transfer. The waits see progress and failure only through those stored values and a few global
 * flags, so a handler that changes one can end a wait.
 */
#include "mp/clientsession.h"

#include <cstring>
#include <ctime>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clientcheck.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/datablock.h"
#include "mp/gostats.h"
#include "mp/neticon.h"
#include "mp/playerstats.h"
#include "mp/joinwire.h"
#include "mp/loop.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "soldiers/orgpack.h"
#include "weapons/hlbn.h"
#include "weapons/mount.h"
#include "mp/rank.h"
#include "mp/scobject.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/worldxfer.h"
#include "mp/zonecap.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "soldiers/charattr.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/msglog.h"
#include "terrain/scorch.h"
#include "terrain/tilecache.h"
#include "terrain/tiledata.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/dev.h"

int32_t ClientConnectionLost;
int32_t ClientSessionLeft;
int32_t ClientWorldLoading;
int32_t ClientGameOver;
Dcb* ClientLocalObject;

namespace {

// The latest Escape press not yet read; ReadKey hands it over once and clears it, so one press
// ends one wait at most.
int32_t s_lastKey;

void PumpMessages()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A quit request (SIGTERM among them) ends the wait and the run.
        if (m.message == WM_QUIT) {
            sys_NoteQuit();
            return;
        }
        if (m.message == WM_KEYDOWN && m.wParam == KEY_ESCAPE) s_lastKey = KEY_ESCAPE;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

int32_t ReadKey()
{
    int32_t k = s_lastKey;
    s_lastKey = 0;
    return k;
}

uint32_t WallSeconds()
{
    return (uint32_t)time(nullptr);
}

void Pump()
{
    if (ClientWait.pump) ClientWait.pump();
}

// Shared room for outgoing messages. Each sender here fills it and hands it to client_SendToServer
// before another can overwrite it, so nothing may be kept in it between calls.
uint8_t s_buf[1024];

void RaiseStage(int32_t stage)
{
    // The stage only rises, so batches that arrive out of order cannot move it back: a static
    // batch (2) after a marker batch (5) leaves 5. client_WaitWorld sets it to 0 again for each
    // load.
    if (Client.loadingStage < stage) Client.loadingStage = stage;
}

// ---- join and configuration ------------------------------------------------------

void OnLinkProbe(void*, const uint8_t* p, int32_t n)
{
    LinkProbe probe;
    if (wire_ReadLinkProbe(p, n, &probe) != 0) return;
    LinkProbeAnswer a = { probe.tick, probe.epoch, Client.pollCount, probe.answerSize };
    int32_t len = wire_WriteLinkProbeAnswer(&a, s_buf, sizeof s_buf);
    client_SendToServer(CS_LINK_PROBE_ANSWER, MSGD_RELIABLE | MSGD_RESEND, -1, s_buf, len);
    // A countdown of 0 makes a report due in the next client_Update instead of after the rest of
    // the interval.
    Client.reportCountdown = 0;
    Client.lastActivity[0] = timeGetTime();
}

void OnJoinAnswer(void*, const uint8_t* p, int32_t n)
{
    JoinAnswer a;
    if (wire_ReadJoinAnswer(p, n, &a) != 0) return;
    // client_PollJoinAnswer goes on while this is 0, so any other code ends its polling; only a
    // positive one brings a player number and slots with it.
    Client.joinResult = a.code;
    if (a.code > 0) {
        Client.serverOptions = a.serverOptions;
        Client.playerNumber = a.slotNumber;
        Client.slotCount = a.slotCount;
        // Kept across missions: only the first answer of a session makes it.
        if (!client_GetPlayerList()) client_CreatePlayerList();
    }
}

void OnGameSettings(void*, const uint8_t* p, int32_t n)
{
    GameSettingsMsg g;
    if (wire_ReadGameSettings(p, n, &g) != 0) return;
    memcpy(Client.settings, g.values, sizeof Client.settings);
    memcpy(Client.settingOptions, g.options, sizeof Client.settingOptions);
    if (g.values[3] <= GT_FM) ServerGameType = (int32_t)g.values[3];
    Client.serverOptions = g.serverOptions;
}

// The host's character options: one value locked, or the option set.
void OnCharAttrOption(void*, const uint8_t* p, int32_t n)
{
    charattr_OnLockMessage(p, n);
}

void OnCharAttrValue(void*, const uint8_t* p, int32_t n)
{
    charattr_OnOptionMessage(p, n);
}

void OnServerNames(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer) return;
    ServerNames names;
    if (wire_ReadServerNames(p, n, &names) != 0) return;
    str_Copy(Client.serverName, sizeof Client.serverName, names.server);
    str_Copy(MissionFileName, sizeof MissionFileName, names.mission);
    // The mission is read from this machine's copy: a loose file in the data
    // folder (as the host may play one) or the archives' one.
    MissionFromDisk = file_ExistsOnDisk(MissionFileName) ? 1 : 0;
    RaiseStage(1);
}

void OnMissionHeader(void*, const uint8_t* p, int32_t n)
{
    if (n != MISSION_HEADER_BYTES) return;
    if (!LocalServer) xfer_SetMissionHeader(p);
}

void OnCommandWord(void*, const uint8_t* p, int32_t n)
{
    if (n < COMMAND_WORD_BYTES) return;
    // The first byte is the key. The word replaces the entry with the same key or takes the first
    // entry whose second byte is 0: with keys 3 and 7 held, another 7 overwrites the second entry
    // and a 9 takes the third. When no entry matches or is free, the word is dropped.
    for (auto& entry : Client.commandWords)
        if (entry[0] == p[0] || entry[1] == 0) {
            memcpy(entry, p, COMMAND_WORD_BYTES);
            return;
        }
}

void OnSlotFlags(void*, const uint8_t* p, int32_t n)
{
    uint8_t flags[WEAPON_RULES];
    if (wire_ReadSlotFlags(p, n, flags) == 0) memcpy(Client.slotFlags, flags, sizeof flags);
}

void OnConfigDone(void*, const uint8_t*, int32_t)
{
    Client.configured = 1;
}

void OnRejoin(void*, const uint8_t*, int32_t)
{
    // Sends again the bytes client_SendJoinRequest kept in Client.join, so the server gets the
    // same request, key included; with no request kept nothing goes out.
    if (Client.joinLength > 0)
        client_SendToServer(CS_JOIN, MSGD_RELIABLE | MSGD_RESEND, -1, Client.join, Client.joinLength);
}

void OnReportInterval(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    Client.reportInterval = le_U16(p);
    Client.reportCountdown = Client.reportInterval;
}

void OnSyncStart(void*, const uint8_t* p, int32_t n)
{
    uint32_t v;
    if (wire_ReadU32(p, n, &v) != 0) return;
    // Both values start equal, so the first sync mark falls due 29761 updates later; a start value
    // of 0 leaves the counting in client_Update off.
    Client.syncCounter = v;
    Client.lastSyncMark = v;
}

// ---- world transfer ----------------------------------------------------------------
// On the machine that runs the server the world is already the server's own:
// the handlers only follow the loading stage there.

void OnServerValue(void*, const uint8_t* p, int32_t n)
{
    wire_ReadU32(p, n, &Client.serverValue);
}

void OnWorldDone(void*, const uint8_t* p, int32_t n)
{
    uint32_t v;
    if (wire_ReadU32(p, n, &v) != 0) return;
    // Zero would keep the world wait going: a tick of 0 still ends it.
    Client.worldDone = v ? v : 1;
}

void OnStaticBatch(void*, const uint8_t* p, int32_t n)
{
    int32_t first = 0, count = 0;
    WireStatic records[STATIC_BATCH_MAX];
    if (wire_ReadStaticBatch(p, n, &first, records, &count) != 0) return;
    RaiseStage(2);
    if (LocalServer) return;
    for (int32_t i = 0; i < count; i++)
        xfer_PutStatic(first + i, &records[i]);
}

void OnCreateItem(void*, const uint8_t* p, int32_t n)
{
    WireMoving m;
    if (wire_ReadCreateItem(p, n, &m) != 0) return;
    RaiseStage(3);
    if (LocalServer) return;
    xfer_PutMoving(m.index, &m, m.name[0] != 0 || m.aiA || m.aiB);
}

void OnCreatePerson(void*, const uint8_t* p, int32_t n)
{
    WirePerson m;
    if (wire_ReadCreatePerson(p, n, &m) != 0) return;
    RaiseStage(4);
    if (LocalServer || m.index >= DCB_OITEMS) return;
    // A create may fill only an empty person slot. For one in use the record is reported and
    // dropped, so the person already there stays; a record of kind 0 also stores nothing.
    if (xfer_PersonInUse(m.index)) {
        const char* text = "ERROR! Tried to erase a DCB!!";
        console_AddMessage(text, -1, 0);
        sys_ErrLog(text);
        return;
    }
    if (m.kind) xfer_PutPerson(m.index, &m);
}

void OnMarkerBatch(void*, const uint8_t* p, int32_t n)
{
    int32_t first = 0, count = 0;
    WireMarker records[MARKER_BATCH_ROOM];
    if (wire_ReadMarkerBatch(p, n, &first, records, &count) != 0) return;
    RaiseStage(5);
    if (LocalServer) return;
    for (int32_t i = 0; i < count; i++)
        xfer_PutMarker(first + i, &records[i]);
}

// A round's linked state (missile locks, losses, phases).
void OnLinkedState(void*, const uint8_t* p, int32_t n)
{
    msg_UnpackLinkedObjectState(p, n);
}

// A satchel or claymore the server planted.
void OnDeviceState(void*, const uint8_t* p, int32_t n)
{
    dev_OnPlantMessage(p, n);
}

void OnExtraObjects(void*, const uint8_t* p, int32_t n)
{
    RaiseStage(6);
    if (!LocalServer && xfer_ReadExtraObjects(p, n) != 0)
        sys_ErrLogF("Client: extra objects of %d bytes do not fit", (int)n);
}

// The server's ground: its tile overrides and the scorch marks left so far,
// in place of this copy's. A chunk that does not read is dropped and logged.
void OnTileData(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer) return;
    if (polytrn_ReadTileDataChunk(p, n) != 0) {
        sys_ErrLogF("Client: a tile data chunk of %d bytes was refused", (int)n);
        return;
    }
    // Cached tiles may have been made before these overrides arrived, so the whole cache is marked
    // empty after each accepted chunk.
    tilecache_MarkAllEmpty();
}

void OnScorchMarks(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer) return;
    const char* why = nullptr;
    if (scorch_ReadChunk(p, n, &why) != 0)
        sys_ErrLogF("Client: a scorch mark chunk of %d bytes was refused (%s)", (int)n, why ? why : "?");
}

// ---- entry and the end of a game ------------------------------------------------

void OnMissionEnd(void*, const uint8_t*, int32_t)
{
    if (!LocalServer) {
        // The player's keys stop steering at once.
        cmd_SetInputMode(0);
        // Stops the periodic reports in client_Update and makes a running wait return
        // WAIT_GAME_OVER. On the host this handler only counts the mission.
        ClientGameOver = 1;
        MissionEndCode = 4;
    }
    Client.missionCount++;
}

// An object's state from the server (the host's own copies are its own).
void OnObjectState(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer) return;
    msg_UnpackObjectState(p, n);
}

#define ROW(id, fn)                                                                                          \
    {                                                                                                        \
        id, &MsgTableContext, fn, 0                                                                          \
    }
#define EMPTY(id) ROW(id, msg_EmptyHandler)

} // namespace

// Each hook is tested for null before its call, so the refresh, the pump or the key reading can be
// left out. PumpMessages is also what notices WM_QUIT and Escape, so a pump put in its place has
// to take that over.
ClientWaitHooks ClientWait = { nullptr, PumpMessages, ReadKey };
uint32_t (*ClientWallSeconds)() = WallSeconds;

// Rows whose messages belong to parts of the game not built here are inert:
// they read nothing and change nothing.
const MessageHandlerEntry ClientCatalogue[] = {
    EMPTY(1),
    ROW(SC_GAME_SETTINGS, OnGameSettings),
    ROW(SC_ROUND_FIRED, client_OnRoundFired),
    ROW(SC_PLAYER_STATUS, client_OnPlayerStatus),
    ROW(SC_MISSION_HEADER, OnMissionHeader),
    ROW(SC_CREATE_PERSON, OnCreatePerson),
    ROW(SC_CREATE_ITEM, OnCreateItem),
    ROW(SC_SPAWN_LOCAL, scobj_OnSpawnLocal),
    ROW(SC_STATIC_BATCH, OnStaticBatch),
    ROW(SC_CONFIG_DONE, OnConfigDone),
    ROW(SC_REMOVE_OBJECT, scobj_OnRemoveObject),
    ROW(SC_OBJECT_DEATH, scobj_OnObjectDeath),
    ROW(SC_TEXT, client_OnText),
    ROW(SC_SPAWN_PERSON, scobj_OnSpawnPerson),
    ROW(SC_SCORE_LIST, client_OnScoreList),
    ROW(SC_OBJECT_STATE, OnObjectState),
    ROW(SC_OBJECT_FULL, scobj_OnObjectFull),
    ROW(SC_SERVER_VALUE, OnServerValue),
    ROW(SC_WORLD_DONE, OnWorldDone),
    ROW(SC_HOST_VALUE, client_OnHostValue),
    EMPTY(SC_CONFIG_EXTRA),
    ROW(SC_GAME_OVER, client_OnGameOver),
    ROW(SC_EVENT_MESSAGE, client_OnEventMessage),
    ROW(SC_JOIN_ANSWER, OnJoinAnswer),
    ROW(SC_TIME_LIMIT, client_OnTimeLimit),
    ROW(SC_MARKER_BATCH, OnMarkerBatch),
    ROW(SC_DEBRIS, client_OnDebris),
    ROW(SC_CREATE_OBJECT, scobj_OnCreateObject),
    ROW(SC_FIRE_MISSION_ANSWER, client_OnFireMissionAnswer),
    ROW(SC_PLAYER_FLAG, client_OnPlayerFlag),
    ROW(SC_MISSION_END, OnMissionEnd),
    ROW(SC_OBJECT_DESTROY, scobj_OnObjectDestroy),
    ROW(SC_EFFECT, client_OnEffect),
    ROW(SC_DIALOG, client_OnDialog),
    ROW(SC_OBJECT_TEAM, scobj_OnObjectTeam),
    ROW(SC_COMMAND_WORD, OnCommandWord),
    ROW(SC_QUIT, client_OnLeave),
    ROW(SC_SERVER_NAMES, OnServerNames),
    ROW(SC_EMOTE, client_OnEmote),
    ROW(SC_END_ORDER, client_OnEndOrder),
    ROW(SC_FLAG_STATE, scobj_OnFlagState),
    ROW(SC_GCRC_REQUEST, client_OnGcrcRequest),
    ROW(SC_ACRC_REQUEST, client_OnAcrcRequest),
    ROW(SC_PERSON_NAME, client_OnPersonName),
    ROW(SC_PLAYER_NOTICE, client_OnPlayerNotice),
    ROW(SC_WAYPOINT, client_OnWaypoint),
    ROW(SC_SOUND, client_OnSound),
    ROW(SC_PERSON_PAIR, scobj_OnPersonPair),
    ROW(SC_PERSON_EVENT, scobj_OnPersonEvent),
    ROW(SC_OBJECT_PART_STATE, scobj_OnObjectPartState),
    ROW(SC_DROP_ANSWER, client_OnDropAnswer),
    ROW(SC_CHARATTR_CHALLENGE, client_OnCharAttrChallenge),
    ROW(SC_ALERT, client_OnAlert),
    ROW(SC_REJOIN, OnRejoin),
    ROW(SC_PERSON_MARK, scobj_OnPersonMark),
    ROW(SC_LEAVE, client_OnLeave),
    ROW(SC_MAP_MARKERS_CLEAR, client_OnMapMarkersClear),
    EMPTY(SC_OVERLAY_DATA),
    ROW(SC_MAP_MARKER, client_OnMapMarker),
    ROW(SC_CHARATTR_OPTION, OnCharAttrOption),
    ROW(SC_CHARATTR_VALUE, OnCharAttrValue),
    ROW(SC_TIME_PROBE, client_OnTimeProbe),
    ROW(SC_LINKED_STATE, OnLinkedState),
    ROW(SC_EXTRA_OBJECTS, OnExtraObjects),
    ROW(SC_PLAYER_INFO, client_OnPlayerInfo),
    ROW(SC_DEBUG_COMMAND, client_OnDebugCommand),
    ROW(SC_RECORD_LIST, client_OnRecordList),
    ROW(SC_RELOAD, client_OnReload),
    ROW(SC_MOUNT_ENTER, mount_OnMounted),
    ROW(SC_MOUNT_LEAVE, mount_OnLeft),
    ROW(SC_TEAM_ROSTER, client_OnTeamRoster),
    ROW(SC_PLAYER_RESET, client_OnPlayerReset),
    ROW(SC_DEAD_OBJECTS, scobj_OnDeadObjects),
    ROW(SC_PLAYER_STATS, client_OnPlayerStats),
    ROW(SC_OBJECT_OWNER, client_OnObjectOwner),
    ROW(SC_OWNER_ENTRY, client_OnOwnerEntry),
    EMPTY(SC_DEATH_EXTRA),
    ROW(SC_ZONE_PROGRESS, client_OnZoneProgress),
    ROW(SC_PLAYER_MARK, client_OnPlayerMark),
    ROW(SC_MOUNT_STATE, mount_OnLinkState),
    ROW(SC_STATS_CHUNK, client_OnStatsChunk),
    ROW(SC_PING, client_OnPing),
    ROW(SC_MATCH_INFO, client_OnMatchInfo),
    ROW(SC_DEVICE_STATE, OnDeviceState),
    ROW(SC_LOADOUT, client_OnLoadout),
    ROW(SC_PING_LIST, client_OnPingListStatus),
    ROW(SC_LOAD_GAME, client_OnLoadGame),
    ROW(SC_REMOVE_PEOPLE, scobj_OnRemovePeople),
    ROW(SC_TILE_DATA, OnTileData),
    ROW(SC_SCORCH_MARKS, OnScorchMarks),
    ROW(SC_BLOCK_CHUNK, client_OnBlockChunk),
    ROW(SC_SYNC_START, OnSyncStart),
    ROW(SC_CRC_REQUEST, client_OnCrcRequest),
    ROW(SC_POOF, client_OnPoof),
    ROW(SC_SETTINGS_CHUNK, client_OnSettingsChunk),
    EMPTY(98),
    ROW(SC_SLOT_FLAGS, OnSlotFlags),
    ROW(SC_TELEPORT, client_OnTeleport),
    ROW(SC_REPORT_INTERVAL, OnReportInterval),
    ROW(SC_LINK_PROBE, OnLinkProbe),
    ROW(SC_MODEL_CRC_REQUEST, client_OnModelCrcRequest),
    { 0, nullptr, nullptr, 0 },
};
#undef ROW
#undef EMPTY

void client_ApplyCharAttrOptions()
{
    int32_t codes[4];
    const int32_t count = server_ClassOptionCodes(codes);
    for (int32_t i = 0; i < count; i++)
        charattr_LockValue(codes[i]);
}

// A decimal number up to max, the whole text: 0, or -1.
static int32_t ParseNumber(const char* text, uint32_t max, uint32_t* out)
{
    uint32_t v = 0;
    int32_t digits = 0;
    for (; *text; text++, digits++) {
        // Signs and spaces are refused, and so is a seventh digit, which keeps v at 999999 or less
        // and the multiplication clear of overflow. An empty text fails below, and out is written
        // only on success.
        if (*text < '0' || *text > '9' || digits >= 6) return -1;
        v = v * 10 + (uint32_t)(*text - '0');
    }
    if (digits == 0 || v > max) return -1;
    *out = v;
    return 0;
}

// A dotted IPv4 address, first byte lowest: 0, or -1.
static int32_t ParseIPv4(const char* text, uint32_t* out)
{
    uint32_t address = 0;
    for (int part = 0; part < 4; part++) {
        // Room for three digits and the zero that ends them. ParseNumber refuses an empty part and
        // one above 255.
        char digits[4] = {};
        int32_t n = 0;
        while (*text && *text != '.') {
            if (n >= 3) return -1;
            digits[n++] = *text++;
        }
        uint32_t v = 0;
        if (ParseNumber(digits, 255, &v) != 0) return -1;
        // The first part fills the lowest byte: parts 1, 2, 3 and 4 give 0x04030201.
        address |= v << (8 * part);
        if (part < 3) {
            if (*text != '.') return -1;
            text++;
        }
    }
    if (*text) return -1;
    *out = address;
    return 0;
}

static void ServerGone()
{
    ClientConnectionLost = 1;
}

static void SessionClosed()
{
    ClientSessionLeft = 1;
}

uint16_t ClientPortInUse, ClientPortTaken;

// Opens the network and returns 1, or 0 on failure; the net_ calls tested here work the other way
// round, with 0 for success. Type 1 may use a direct connection; type 2 never does and takes a
// fixed local port when none is given; any other type fails.
int32_t client_InitNetwork(
    int32_t type, const char* addressRecord, uint16_t localPort, const ClientDirectConnect* handOff)
{
    uint16_t peer = GameSettings.mp_gameport > 0 && GameSettings.mp_gameport <= 0xFFFF
        ? (uint16_t)GameSettings.mp_gameport
        : 17479;
    if (type == 1) {
        if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) return 0;
        // All three texts must be filled for a direct connection; otherwise an ordinary one is set
        // up. Texts that are filled but malformed fail the call instead of falling back to the
        // ordinary connection.
        if (handOff && handOff->serverAddress[0] && handOff->serverPort[0] && handOff->secondAddress[0]) {
            uint32_t a1 = 0, a2 = 0, port = 0;
            if (ParseIPv4(handOff->serverAddress, &a1) != 0 || ParseIPv4(handOff->secondAddress, &a2) != 0
                || ParseNumber(handOff->serverPort, 0xFFFF, &port) != 0 || port == 0)
                return 0;
            net_SetDirectConnect(1, 0, a1, (uint16_t)port, a2, (uint16_t)port);
        } else {
            net_SetDirectConnect(0, 0, 0, 0, 0, 0);
        }
    } else if (type == 2) {
        if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) return 0;
        net_SetDirectConnect(0, 0, 0, 0, 0, 0);
        if (localPort == 0) localPort = 17479;
    } else {
        return 0;
    }
    ClientPortInUse = ClientPortTaken = 0;
    net_SetPorts(peer, localPort);
    net_SetServerBinding(0);
    if (net_InitConnection(addressRecord) != 0) {
        // The port is taken (a server on this machine holds the game port):
        // any free port does for a client, and the player is told which.
        net_SetPorts(peer, 0);
        if (net_InitConnection(addressRecord) != 0) return 0;
        uint16_t bound = 0;
        net_GetBoundPort(&bound);
        ClientPortInUse = localPort;
        ClientPortTaken = bound;
        sys_ErrLogF("Network: port %u is in use on this machine; this game takes port %u",
            (unsigned)localPort, (unsigned)bound);
    }
    net_SetNotices(nullptr, nullptr, SessionClosed, ServerGone, nullptr);
    // Cleared once the network is open: a flag left over from the last session would end the first
    // wait straight away.
    ClientConnectionLost = ClientSessionLeft = 0;
    ServerState.sessionLost = 0; // the last session's end is not this one's
    return 1;
}

// Builds the join request, keeps its bytes in Client.join for OnRejoin and sends it. joinResult
// goes to 0 before the send, so the result of an earlier join cannot pass for this one's.
void client_SendJoinRequest(uint32_t joinKey)
{
    JoinRequest j = {};
    j.clientKind = 0;
    j.version = 1;
    j.versionCheck = 1;
    j.protocol = JOIN_PROTOCOL;
    j.build = JOIN_BUILD;
    j.joinKey = joinKey;
    j.settingsSize = JOIN_SETTINGS_SIZE;
    Client.joinLength = wire_WriteJoin(&j, Client.join, sizeof Client.join);
    Client.joinResult = 0;
    Pump();
    Client.lastActivity[0] = Client.lastActivity[1] = timeGetTime();
    client_SendToServer(CS_JOIN, MSGD_RELIABLE | MSGD_RESEND, -1, Client.join, Client.joinLength);
    client_SendStep();
    Pump();
}

// One call is one polling step, so the caller has to keep calling while the result is 0. Once an
// answer is in, further calls return it without another step. The count of steps goes to the
// server in the answer to a link probe.
int32_t client_PollJoinAnswer()
{
    if (Client.joinResult == 0) {
        Pump();
        client_Update();
        client_SendStep();
        Client.pollCount++;
    }
    return Client.joinResult;
}

// The waits step the client every 50 ms and rest between their passes.
enum
{
    WAIT_STEP_MS = 50,
    WAIT_SLEEP_MS = 2
};

// Tells why a wait must stop, or gives -1 to go on. The order matters when several flags are set:
// a game that ended and then lost its link gives WAIT_GAME_OVER, not WAIT_CONNECTION_LOST.
static int32_t WaitOutcome()
{
    // Asked to quit while waiting: the player leaves.
    if (sys_QuitRequested()) return WAIT_LEFT;
    if (ClientGameOver) return WAIT_GAME_OVER;
    if (ClientConnectionLost) return WAIT_CONNECTION_LOST;
    if (ClientSessionLeft) return WAIT_LEFT;
    return -1;
}

// Asks for the configuration and loops until OnConfigDone sets the flag. Packets are received in
// client_Update, so the passes between its steps only refresh, pump, look for Escape and check the
// outcome.
int32_t client_WaitConfigured()
{
    client_SendToServer(CS_CONFIG_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, nullptr, 0);
    client_SendStep();
    Client.configured = 0;
    // Set one step back, so the first pass updates at once; the unsigned subtraction stays right
    // when the millisecond counter wraps.
    uint32_t last = timeGetTime() - WAIT_STEP_MS;
    while (!Client.configured) {
        if (ClientWait.refresh) ClientWait.refresh(Client.loadingStage);
        Pump();
        if (ClientWait.readKey && ClientWait.readKey() == KEY_ESCAPE) return WAIT_LEFT;
        // Every client step sends a packet: stepped at every pass, the wait
        // sent thousands a second, and a server busy with its next mission
        // fell so far behind that it dropped the link's packets for good.
        uint32_t now = timeGetTime();
        if (now - last >= WAIT_STEP_MS) {
            client_Update();
            last = now;
        }
        int32_t r = WaitOutcome();
        // The flag is tested again because one client_Update may have received both the end of the
        // configuration and the end of the session; the wait then counts as done.
        if (r >= 0 && !Client.configured) return r;
        Sleep(WAIT_SLEEP_MS);
    }
    return WAIT_DONE;
}

// Asks for the world and loops until OnWorldDone stores a nonzero value. It works as
// client_WaitConfigured does, but leaves ClientWorldLoading at 1 on every way out, and while that
// is set no periodic report or position message goes out.
int32_t client_WaitWorld()
{
    Client.framesSinceLastPacket = 0;
    ClientWorldLoading = 1;
    Client.reportCountdown = 0;
    client_SendToServer(CS_WORLD_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, nullptr, 0);
    client_SendStep();
    Client.worldDone = 0;
    Client.loadingStage = 0;
    uint32_t last = timeGetTime() - WAIT_STEP_MS;
    while (!Client.worldDone) {
        if (ClientWait.refresh) ClientWait.refresh(Client.loadingStage);
        Pump();
        if (ClientWait.readKey && ClientWait.readKey() == KEY_ESCAPE) return WAIT_LEFT;
        uint32_t now = timeGetTime();
        if (now - last >= WAIT_STEP_MS) {
            client_Update();
            client_SendStep();
            last = now;
        }
        int32_t r = WaitOutcome();
        if (r >= 0 && !Client.worldDone) return r;
        Sleep(WAIT_SLEEP_MS);
    }
    return WAIT_DONE;
}

// Sends one step between two pumps, so a caller can keep the link going during long loading. It
// does not call client_Update, so the frame count, countdowns and reports stand still. Outside a
// net game and on the host it does nothing.
void client_PumpWhileLoading()
{
    if (!NetGame || LocalServer) return;
    Pump();
    client_SendStep();
    Pump();
}

void client_SendEnterReport(const char* missionName)
{
    Client.syncCounter = 0;
    EnterReport e = {};
    str_Copy(e.mission, sizeof e.mission, missionName ? missionName : "");
    xfer_TerrainChecksums(&e.heightCrc, &e.colourCrc);
    e.version = ENTER_VERSION;
    int32_t len = wire_WriteEnterReport(&e, s_buf, sizeof s_buf);
    client_SendToServer(CS_ENTER_REPORT, MSGD_RELIABLE | MSGD_RESEND, -1, s_buf, len);
    // Who rides what: asked one mountable object at a time.
    mount_StartSweep();
    // Object states are absolute until the first status gives an origin.
    msg_SetReceiveOrigin(0, 0, 0);
}

// The player bodies of the people pool other than our own, nearest first.
static void SendNearPlayers()
{
    // Made at the first report and reused from then on; if it cannot be made, this report is
    // skipped and the next one tries again.
    static RankedList* list;
    if (!list) list = rank_New(DCB_OITEMS);
    if (!list) return;
    rank_Clear(list);
    int32_t own = dcb_NetIndex(ClientLocalObject);
    WirePerson me = {};
    // Without an own body in the pool, me stays at zero and the distances count from the origin.
    if (own >= 0 && own < DCB_OITEMS) xfer_GetPerson(own, &me);
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        WirePerson p;
        if (i == own || !xfer_GetPerson(i, &p) || p.playerId == 0) continue;
        // The fast distance: the largest difference plus a quarter of the others.
        int64_t d[3] = { (int64_t)p.x - me.x, (int64_t)p.y - me.y, (int64_t)p.z - me.z };
        for (int64_t& v : d)
            v = v < 0 ? -v : v;
        // Differences of 8, 4 and 4 give 8 + (4 + 4) / 4 = 10. The sums are in 64 bits because the
        // difference of two 32-bit coordinates can need more than 32.
        int64_t big = d[0] > d[1] ? (d[0] > d[2] ? d[0] : d[2]) : (d[1] > d[2] ? d[1] : d[2]);
        int64_t key = big + (d[0] + d[1] + d[2] - big) / 4;
        // The low 16 bits are dropped so the key fits 32 bits; players whose keys differ only
        // there count as equally near.
        rank_Add(list, (int32_t)((key >> 16) > 0x7FFFFFFF ? 0x7FFFFFFF : (key >> 16)), nullptr, i, 0);
    }
    rank_SortAscending(list);
    uint8_t bytes[DCB_OITEMS];
    int32_t n = 0;
    // Each entry goes out as one byte, its pool index, so an index above 255 would lose its upper
    // bits. The message is sent even when the list is empty.
    for (int32_t i = 0; i < list->count && n < DCB_OITEMS; i++)
        bytes[n++] = (uint8_t)list->entries[i].a;
    client_SendToServer(CS_NEAR_PLAYERS, 0, 0, bytes, n);
}

static void PeriodicReports()
{
    SendNearPlayers();
    // Our own player's state while it lives and has hit points.
    Dcb* own = ClientLocalObject;
    if (own && own->type_index != 0 && !(own->flags & DCB_NOT_ALIVE) && own->hit_points > 0) {
        int32_t len = 0;
        ObjStateClientFrame = (int32_t)Client.frameCount;
        if (msg_PackOwnObjectState(own, s_buf, sizeof s_buf, OBJSTATE_OWN, &len) == 0 && len > 0)
            client_SendToServer(CS_OBJECT_STATE, MSGD_UNRELIABLE, 0, s_buf, len);
        // The helicopter it flies: this machine is the one that knows it.
        if (Dcb* heli = hlbn_LocalHeli()) {
            // Reset, so the length of the player's own state cannot pass for the helicopter's.
            len = 0;
            if (msg_PackOwnObjectState(heli, s_buf, sizeof s_buf, HLBN_NET_OWN, &len) == 0 && len > 0)
                client_SendToServer(CS_OBJECT_STATE, MSGD_UNRELIABLE, 0, s_buf, len);
        }
    }
    uint32_t now = timeGetTime();
    uint32_t wall = ClientWallSeconds ? ClientWallSeconds() : 0;
    // The first report only takes a start for both clocks. After that they are compared once more
    // than 10000 ms have passed: 10050 ms against 6 s of wall time leaves the game, while 9 s or
    // more passes, which leaves room for the wall clock's whole seconds. Both marks then move on,
    // so each check covers its own span.
    if (!Client.timeCheckSet) {
        Client.timeCheckSet = 1;
        Client.timeCheckTick = now;
        Client.timeCheckWall = wall;
    } else if (now - Client.timeCheckTick > 10000) {
        // The millisecond clock ran ahead of the wall clock: a sped-up
        // machine leaves the game.
        if (wall - Client.timeCheckWall < 9) {
            cmd_Queue(CLIENT_COMMAND_LEAVE, CommandTick, 0, 0, 0);
            MissionEndCode = END_CLOCK_MISMATCH;
        }
        Client.timeCheckTick = now;
        Client.timeCheckWall = wall;
    }
    // Counts in updates, but only as reports fall due: with an interval of 10 the 62 runs 52, 42
    // and so on to 2 and then -8, so the ping goes out with the seventh report after the last
    // ping.
    Client.pingCountdown -= Client.reportInterval;
    if (Client.pingCountdown <= 0) {
        uint8_t ping[5];
        le_PutU32(ping, now);
        ping[4] = 1;
        client_SendToServer(CS_PING, 0, 0, ping, 5);
        Client.pingCountdown = 62;
    }
}

// One client step: the sync count, the check for a lost link, incoming packets, the local updates,
// a report if due, then the send. Receiving comes before the player's update, so that update works
// with the newest state, and the send comes last to take along what the step queued. The result is
// 0 every time.
int32_t client_Update()
{
    if (Client.syncCounter) {
        Client.syncCounter++;
        if (Client.syncCounter - Client.lastSyncMark > 29760) {
            uint8_t v[4];
            le_PutU32(v, Client.syncCounter);
            client_SendToServer(CS_SYNC_MARK, MSGD_RELIABLE | MSGD_RESEND, -1, v, 4);
            Client.lastSyncMark = Client.syncCounter;
        }
    }
    Client.frameCount++;
    // Whoever started last holds the network's notices: after the menus'
    // background mission the server's, whose session-lost flag is ours to
    // read. Without this a joined player whose host left stayed in the dead
    // game, counting the seconds without an answer.
    if (NetGame && !LocalServer && ServerState.sessionLost) ClientConnectionLost = 1;
    Client.serverLost = ClientConnectionLost ? 1 : 0;
    Client.framesSinceLastPacket++;
    if (client_ReceivePackets() > 0) Client.framesSinceLastPacket = 0;
    client_NetIconUpdate();
    if (!OverlayState.commandMap) player_FrameUpdate();
    zone_ClientFrame();
    bool report = true;
    // A countdown of 5 lets four updates pass and makes the report due on the fifth; one already
    // at 0 makes it due at once.
    if (Client.reportCountdown > 0) {
        Client.reportCountdown--;
        if (Client.reportCountdown != 0) report = false;
    }
    if (report) {
        Client.reportCountdown = Client.reportInterval;
        if (NetGame && !LocalServer && !ClientWorldLoading && !ClientGameOver) PeriodicReports();
    }
    client_SendStep();
    return 0;
}

static bool MaySendPosition()
{
    return NetGame && !ClientWorldLoading;
}

// Sends the move since the last position sent, 16 bits an axis: a move of -5 goes as 0xFFFB. The
// caller must know that each axis fits, as client_SendPositionReport checks; a longer move would
// lose its upper bits. When positions may not be sent it returns -1 and keeps the last position.
int32_t client_SendPositionStep(int32_t x, int32_t y, int32_t z)
{
    if (!MaySendPosition()) return -1;
    uint8_t b[6];
    le_PutU16(b, (uint16_t)(uint32_t)(x - Client.lastX));
    le_PutU16(b + 2, (uint16_t)(uint32_t)(y - Client.lastY));
    le_PutU16(b + 4, (uint16_t)(uint32_t)(z - Client.lastZ));
    Client.lastX = x;
    Client.lastY = y;
    Client.lastZ = z;
    return client_SendToServer(CS_POSITION_STEP, 0, 0, b, 6);
}

int32_t client_SendPositionFull(int32_t x, int32_t y, int32_t z)
{
    if (!MaySendPosition()) return -1;
    uint8_t b[16];
    // A full report carries the frame count and whole coordinates, and becomes the base for the
    // next step; only it sets lastReportFrame.
    le_PutU32(b, Client.frameCount);
    le_PutU32(b + 4, (uint32_t)x);
    le_PutU32(b + 8, (uint32_t)y);
    le_PutU32(b + 12, (uint32_t)z);
    Client.lastX = x;
    Client.lastY = y;
    Client.lastZ = z;
    Client.lastReportFrame = Client.frameCount;
    return client_SendToServer(CS_POSITION_REPORT, 0, 0, b, 16);
}

int32_t client_SendPositionReport(int32_t x, int32_t y, int32_t z)
{
    // Taken in 64 bits, so that coordinates far apart cannot overflow the difference and pass for
    // a short move.
    int64_t dx = (int64_t)x - Client.lastX, dy = (int64_t)y - Client.lastY, dz = (int64_t)z - Client.lastZ;
    auto mag = [](int64_t v) { return v < 0 ? -v : v; };
    // An axis may move up to 32766 units either way in a step, which fits a signed 16-bit value; a
    // move of 32767 on one axis already sends the full position.
    if (mag(dx) <= 32766 && mag(dy) <= 32766 && mag(dz) < 32767) return client_SendPositionStep(x, y, z);
    return client_SendPositionFull(x, y, z);
}
