#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientcheck.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/svclog.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/playerlist.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/gatequery.h"
#include "mp/loop.h"
#include "mp/playerstats.h"
#include "mp/pubid.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/zonecap.h"
#include "net/net.h"
#include "platform/win32/win32.h"

ClientSession Client;

void client_Init()
{
    // What the front end set for the session outlives the clearing.
    char team[sizeof Client.teamPassword], game[sizeof Client.gamePassword];
    memcpy(team, Client.teamPassword, sizeof team);
    memcpy(game, Client.gamePassword, sizeof game);
    char identity[sizeof Client.identity];
    memcpy(identity, Client.identity, sizeof identity);
    const uint32_t identityKey = Client.identityKey;
    int32_t depth = Client.redundancyDepth, post = Client.redundancyPost, none = Client.noRedundancy;
    // So does the channel's arena, mapped once for the program.
    uint8_t* arena = Client.channel.arena;
    client_StopLink();
    memset(&Client, 0, sizeof Client);
    Client.channel.arena = arena;
    memcpy(Client.teamPassword, team, sizeof team);
    memcpy(Client.gamePassword, game, sizeof game);
    memcpy(Client.identity, identity, sizeof identity);
    Client.identityKey = identityKey;
    Client.redundancyDepth = depth;
    Client.redundancyPost = post;
    Client.noRedundancy = none;
    int32_t step = NetGame && !LocalServer ? msg_ConnectionClass(ServerState.connectionType) : 1;
    client_StartLink(ClientCatalogue, step);
    channel_Init(&Client.channel, LocalServer ? 6 : 2);
    uint32_t now = timeGetTime();
    for (uint32_t& t : Client.lastActivity)
        t = now;
    Client.pingCountdown = 62;
    ClientConnectionLost = ClientSessionLeft = ClientWorldLoading = ClientGameOver = 0;
    ClientEndOrder = 0; // an order out belongs to the session that sent it
    // The spawn messages of the new session say which body is ours.
    ClientLocalObject = nullptr;
    client_ResetActions();
    cltext_Reset();
    clstatus_Reset();
    zone_ClientReset();
}

void client_Shutdown()
{
    client_FreePlayerList();
    client_StopLink();
    msgbuf_Clear(&LoopServerToClient);
}

static int32_t ClientTransmit(PacketLink*, const uint8_t* packet, int32_t length)
{
    return loop_ClientSend(packet, length);
}

int32_t client_StartLink(const MessageHandlerEntry* table, int32_t linkStep)
{
    hold_Clear(&Client.hold);
    channel_Init(&Client.channel, 0);
    msgbuf_Clear(&LoopServerToClient);
    if (msg_BuildHandlerIndex(&Client.index, &Client.indexCount, table) != 0) return -1;
    memset(&Client.link, 0, sizeof Client.link);
    Client.link.channel = &Client.channel;
    Client.link.hold = &Client.hold;
    Client.link.index = &Client.index;
    Client.link.count = &Client.indexCount;
    Client.link.user = nullptr;
    Client.link.transmit = ClientTransmit;
    Client.link.keepSendTime = 1;
    Client.linkStep = linkStep < 1 ? 1 : linkStep;
    Client.serverLost = 0;
    Client.troubleIntensity = 0;
    client_ResetPacing();
    return 0;
}

void client_StopLink()
{
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, nullptr);
    hold_Clear(&Client.hold);
}

int32_t client_SetConnectData(const uint8_t record[CONNECT_RECORD], uint32_t joinFlags)
{
    ConnectData* d = &Client.connect;
    memcpy(d->record, record, CONNECT_RECORD);
    d->password[0] = 0;
    if ((joinFlags & JOIN_PASSWORD) && !(joinFlags & JOIN_NO_PASSWORD))
        msg_CopyString(d->password,
            (joinFlags & JOIN_TEAM_PASSWORD) ? Client.teamPassword : Client.gamePassword, sizeof d->password);
    d->length = (uint16_t)strlen(d->password);
    return CONNECT_RECORD + 2 + d->length;
}

int32_t client_WriteConnect(uint8_t* out, int32_t cap)
{
    int32_t n = msg_WriteConnectData(&Client.connect, out, cap);
    if (n < 0) return n;
    // The code and version texts as the server keeps them (7 and 31
    // characters at most: CONNECT_JOIN_TEXT_PAIRS).
    char code[PLAYER_CODE_TEXT], version[PLAYER_VERSION_TEXT];
    str_Copy(code, sizeof code, GameCodeText);
    str_Copy(version, sizeof version, SysSettings.versionText ? SysSettings.versionText : "");
    if (code[0]) n = msg_AddConnectPair(out, n, cap, "PCC", code);
    if (n >= 0 && version[0]) n = msg_AddConnectPair(out, n, cap, "PV", version);
    if (n < 0 || !Client.identity[0]) return n;
    char letters[2 * (PUBID_TEXT + 4) + 1];
    if (pubid_Encode(Client.identity, Client.identityKey, letters, sizeof letters) < 0) return n;
    return msg_AddConnectPair(out, n, cap, "PUBPCID", letters);
}

int32_t client_SendToServer(
    uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length)
{
    client_NoteSent(id, (int32_t)delivery, budget, payload, length);
    return channel_Queue(&Client.channel, id, delivery, budget, payload, length);
}

static void SyncClosed()
{
    Client.link.closed = Client.serverLost;
}

void client_SendPacket()
{
    SyncClosed();
    packet_Send(&Client.link);
}

void client_ResendPacket(uint32_t sequence)
{
    SyncClosed();
    packet_Resend(&Client.link, sequence);
}

void client_RequestResends(int32_t mode)
{
    SyncClosed();
    packet_RequestResends(&Client.link, mode == 2);
}

static int32_t HandlePacket(const uint8_t* packet, int32_t length, uint32_t flags, PassClock* clock)
{
    SyncClosed();
    uint32_t before = Client.link.trouble;
    int32_t r = packet_Intake(&Client.link, packet, length, flags, clock);
    if (Client.link.trouble != before) Client.troubleIntensity = 155;
    return r;
}

int32_t client_HandlePacket(const uint8_t* packet, int32_t length, uint32_t flags)
{
    PassClock clock {};
    return HandlePacket(packet, length, flags, &clock);
}

int32_t client_ReceivePackets()
{
    static uint8_t buffer[PACKET_MAX];
    Client.hold.gapSeen = 0;
    PassClock clock {};
    int32_t taken = 0;
    for (;;) {
        int32_t length = 0, source = 0;
        uint32_t sender = 0;
        int32_t r = loop_ClientReceive(buffer, PACKET_MAX, &length, &sender, &source);
        if (r != 0) break; // nothing waiting, or a packet lost or too large: on next frame
        taken += HandlePacket(buffer, length, (uint32_t)source | PKT_ARRIVED, &clock);
    }
    SyncClosed();
    taken += packet_ReplayHeld(&Client.link, &clock);
    packet_CheckSilence(&Client.link, LocalServer, &clock);
    return taken;
}

// A remote client's packets leave at the rate of its frames at most, 62 a
// second, whatever loop steps it: a wait that stepped without rest sent
// tens of thousands a second, the server fell behind, lost some, and every
// later packet lay too far ahead of the lost ones for it to hold. A credit
// in thousandths of a packet, refilled with the time, lets a late frame
// catch up with a few at once.
enum
{
    CLIENT_PACKETS_PER_SECOND = 62,
    CLIENT_PACKET_BURST = 4,
};
static uint32_t s_paceLast;
static int32_t s_paceCredit;
static bool s_paceFull = true; // the next step finds the credit full

static bool MayStep()
{
    if (!NetGame || LocalServer) return true;
    const uint32_t now = timeGetTime();
    const int32_t full = CLIENT_PACKET_BURST * 1000;
    const uint32_t gone = now - s_paceLast;
    s_paceLast = now;
    if (s_paceFull || gone >= (uint32_t)full / CLIENT_PACKETS_PER_SECOND + 1) s_paceCredit = full;
    else s_paceCredit += (int32_t)gone * CLIENT_PACKETS_PER_SECOND;
    s_paceFull = false;
    if (s_paceCredit > full) s_paceCredit = full;
    return s_paceCredit >= 1000;
}

void client_ResetPacing()
{
    s_paceFull = true;
}

void client_SendStep()
{
    if (!MayStep()) return;
    const uint32_t sentBefore = Client.channel.traffic.packetsSent;
    int32_t d = Client.redundancyDepth > 5 ? 5 : Client.redundancyDepth;
    bool redundant = d > 0 && !LocalServer && !Client.noRedundancy;
    uint32_t before = Client.channel.counter;
    if (redundant && !Client.redundancyPost && (int32_t)(Client.channel.counter - (uint32_t)d) > 0)
        client_ResendPacket(Client.channel.counter - (uint32_t)d);
    client_SendPacket();
    if (redundant && Client.redundancyPost) {
        int32_t n = (int32_t)(Client.channel.counter - (uint32_t)d);
        if (Client.channel.counter != before) n--;
        if (n > 1) client_ResendPacket((uint32_t)n);
    }
    channel_CountDownAll(&Client.channel, Client.linkStep, 0);
    // A step that sent (its older packet again included) spends one frame's credit.
    if (NetGame && !LocalServer && Client.channel.traffic.packetsSent != sentBefore) s_paceCredit -= 1000;
}

// ---- mission start's join steps ----

static int32_t JoinStepResult(int32_t wait)
{
    switch (wait) {
    case WAIT_DONE:
        return JOIN_GO_ON;
    case WAIT_GAME_OVER:
        return JOIN_START_OVER;
    case WAIT_LEFT:
        return JOIN_LEFT;
    case WAIT_CONNECTION_LOST:
        return JOIN_LOST;
    default:
        return JOIN_FAILED;
    }
}

int32_t client_JoinMission()
{
    // The flag belongs to the mission that ended; left set, the wait would
    // see it at once and every start would start over.
    ClientGameOver = 0;
    return JoinStepResult(client_WaitConfigured());
}

int32_t client_JoinObjects()
{
    return JoinStepResult(client_WaitWorld());
}

// ---- stand-ins of what the client does not build yet ----

int32_t ClientMissionFileOk;
ClientWaits_t ClientWaits;
ClientPlayerList_t ClientPlayerList;
int32_t GameResultCode;
int32_t NetStatsUpdateCount;

void client_FreeMissionTables()
{
    // The roster and the score rows name people of the mission that ended;
    // the new mission's come from the server as it starts.
    ClientRoster = ClientRoster_t {};
    ClientScores = ClientScores_t {};
    ClientRecordCount = 0;
    svclog_Add("client_FreeMissionTables");
}

void client_ClearStats()
{
    // The last game's statistics record is drawn while it is present: a new
    // mission starts without it.
    ClientPlayerStats = PlayerStatsRecord {};
}


void client_NetPoll()
{
    svclog_Add("client_NetPoll");
    // The network library's per-frame service: connects, joins, time-outs
    // and the session list move on here, in a network game only.
    if (NetGame) net_ServiceTick();
}

void client_CountUpdate()
{
    NetStatsUpdateCount++;
    svclog_Add("client_CountUpdate");
}

int32_t client_PositionReportDue()
{
    return 1;
}

void client_DrawPacketCounters()
{
    // "/BADPACKETS" in a network game: the messages neither side knew.
    if (NetGame && SysSwitches.badPackets) {
        char text[64];
        net_FormatUnknownCounters(text, sizeof text);
        hud_DrawTextVirtual(&HudFonts[0], 128, 384, text, 0xFFFFFFFFu, 0x100);
    }
    svclog_Add("client_DrawPacketCounters");
}

int32_t client_GetPenaltyDelay()
{
    return NetGame ? ClientWaits.penalty : 0;
}

int32_t client_GetRespawnDelay()
{
    if (!NetGame) return 0;
    // The server sends its own player no status: on the hosting machine the
    // wait is the host slot's own, which the server counts down each second
    // (the value last received would stand still).
    if (LocalServer) {
        const PlayerSlot* own = server_SlotByIndex(0);
        if (own && own->inUse && own->hostOwn) return own->respawnWait;
    }
    return ClientWaits.respawn;
}

int32_t client_GetMedicDelay()
{
    return NetGame ? ClientWaits.medic : 0;
}
