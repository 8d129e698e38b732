/*
 * Connects the fixed table of player slots to the packet layer, and holds the mission start and
 * end, the team names and the punt log. A slot is opened with a fresh channel and a link whose
 * user pointer leads back to the slot, which is how the transmit callback finds the network id to
 * send to. Incoming packets are matched to a slot by sender id, taken in, and followed by a replay
 * of the held ones. Outgoing traffic is paced per slot by its link step. The handler index must be
 * built by server_StartLink before packets can reach handlers, and is shared by every slot's link.
 */
#include "mp/server.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "audio/music.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mission/cine.h"
#include "mp/client.h"
#include "mp/loop.h"
#include "mp/reportcheck.h"
#include "core/netgame.h"
#include "mp/rules.h"
#include "mp/servercycle.h"
#include "mp/serverlog.h"
#include "mp/serverjoin.h"
#include "mp/spawn.h"
#include "net/net.h"
#include "platform/files/files.h"
#include "soldiers/charattr.h"
#include "weapons/objwords.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"

char ServerTeamNames[SERVER_TEAMS][SERVER_TEAM_NAME];

int server_WritePuntLog()
{
    // Two lines a record: 256 records of at most ~250 bytes.
    static char text[PUNT_TABLE * 320];
    size_t used = 0;
    for (const PuntRecord& r : PuntTable) {
        // A zero reason marks a record that holds no punt.
        if (r.reason == 0)
            continue;
        // A player chooses the name and his reports the file name: control
        // characters in them could start lines of their own.
        char name[PUNT_NAME + 1], mission[PUNT_MISSION + 1], file[PUNT_FILE + 1];
        // The record's texts may fill their fields without a terminator, so strnlen bounds the
        // read and each local copy has one byte more.
        str_PrintableN(name, sizeof name, r.name, strnlen(r.name, sizeof r.name));
        str_PrintableN(mission, sizeof mission, r.mission, strnlen(r.mission, sizeof r.mission));
        str_PrintableN(file, sizeof file, r.file, strnlen(r.file, sizeof r.file));
        const time_t when = (time_t)r.time;
        struct tm t = {};
        localtime_r(&when, &t);
        char date[40] = "";
        // The date text ends with its own newline, which is what splits the record into two lines
        // in the format below.
        strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", &t);
        // The address is printed from its lowest byte up: 0x0100007F gives 127.0.0.1.
        const int n = snprintf(text + used, sizeof text - used,
            "Player %s(%d.%d.%d.%d) was punted from mission %s for %s on %s"
            "Player CRC = %X, Server CRC = %X, Filename = %s\n\n",
            name, (int)(r.address & 0xFF), (int)((r.address >> 8) & 0xFF), (int)((r.address >> 16) & 0xFF),
            (int)(r.address >> 24), mission, server_PuntReasonText(r.reason), date, (unsigned)r.value1,
            (unsigned)r.value2, file);
        // snprintf returns the length it wanted, so a value that reaches the space left means a
        // cut record. used is not advanced then, and the file ends after the last whole record.
        if (n < 0 || (size_t)n >= sizeof text - used)
            break;
        used += (size_t)n;
    }
    return plat_WriteFileReplacing("punt.log", text, used) == 0 ? 0 : -1;
}


void server_LoadTeamNames()
{
    for (int i = 0; i < SERVER_TEAMS; i++) {
        char key[16];
        // Index 7 gives the key "TEAM007".
        str_Format(key, sizeof key, "TEAM%03i", i);
        str_Copy(ServerTeamNames[i], sizeof ServerTeamNames[i], text_GameString("Team Names", key));
    }
}

PlayerSlot PlayerSlots[PLAYER_SLOTS];
const MessageHandlerEntry** ServerHandlerIndex;
int32_t ServerHandlerCount;

// The link's transmit callback. It relies on link->user being the slot, as server_LinkSlot sets
// it, and reads the network id at each send.
static int32_t SlotTransmit(PacketLink* link, const uint8_t* packet, int32_t length)
{
    return loop_ServerSend(((PlayerSlot*)link->user)->netPlayerId, packet, length);
}

int32_t server_StartLink(const MessageHandlerEntry* table)
{
    msgbuf_Clear(&LoopClientToServer);
    // Closing also drops packets still held from an earlier game before the new handler index is
    // built.
    for (PlayerSlot& s : PlayerSlots)
        server_CloseSlot(&s);
    return msg_BuildHandlerIndex(&ServerHandlerIndex, &ServerHandlerCount, table);
}

void server_StopLink()
{
    for (PlayerSlot& s : PlayerSlots)
        server_CloseSlot(&s);
    msg_BuildHandlerIndex(&ServerHandlerIndex, &ServerHandlerCount, nullptr);
}

void server_LinkSlot(PlayerSlot* s)
{
    // Zeroing the link also clears its closed mark, so a slot that was closed can carry packets
    // again.
    memset(&s->link, 0, sizeof s->link);
    s->link.channel = &s->channel;
    s->link.hold = &s->hold;
    // The link stores the addresses of the shared index and count, not their values, so a rebuilt
    // index reaches every slot without linking again.
    s->link.index = &ServerHandlerIndex;
    s->link.count = &ServerHandlerCount;
    s->link.user = s;
    s->link.transmit = SlotTransmit;
}

PlayerSlot* server_OpenSlot(int32_t index, uint32_t netPlayerId, int32_t linkStep)
{
    if (index < 0 || index >= PLAYER_SLOTS)
        return nullptr;
    PlayerSlot* s = &PlayerSlots[index];
    hold_Clear(&s->hold);
    channel_Init(&s->channel, 0);
    server_LinkSlot(s);
    s->netPlayerId = netPlayerId;
    // A step below 1 would give no valid pacing interval, so the slot then sends every frame.
    s->linkStep = linkStep < 1 ? 1 : linkStep;
    // With zero here the first server_SendStep counts to -1 and sends at once instead of waiting a
    // whole link step.
    s->frameCountdown = 0;
    s->sentOnce = 0;
    s->idle = 0;
    s->inUse = 1;
    return s;
}

void server_CloseSlot(PlayerSlot* slot)
{
    hold_Clear(&slot->hold);
    slot->inUse = 0;
    slot->link.closed = 1;
}

PlayerSlot* server_FindSlotByNetId(uint32_t netPlayerId)
{
    // The inUse test matters because closing a slot leaves its old network id in place.
    for (PlayerSlot& s : PlayerSlots)
        if (s.inUse && s.netPlayerId == netPlayerId)
            return &s;
    return nullptr;
}

int32_t loop_ServerReceive(PlayerSlot** outSlot, void* buffer, int32_t capacity, int32_t* outLength, int32_t* outSource)
{
    uint32_t sender = 0;
    int32_t r = loop_ServerReceiveRaw(buffer, capacity, outLength, &sender, outSource);
    if (r != 0)
        return r;
    PlayerSlot* s = server_FindSlotByNetId(sender);
    if (outSlot)
        *outSlot = s;
    return s ? 0 : -1;
}

// inUse is the master value and the link's closed mark follows it. It is copied before each use of
// the link, since a slot can be freed without its link being told.
static void SyncClosed(PlayerSlot* slot)
{
    slot->link.closed = !slot->inUse;
}

void server_SendPacket(PlayerSlot* slot)
{
    if (!slot)
        return;
    SyncClosed(slot);
    if (packet_Send(&slot->link))
        slot->sentOnce = 1;
}

void server_ResendPacket(PlayerSlot* slot, uint32_t sequence)
{
    if (!slot)
        return;
    SyncClosed(slot);
    packet_Resend(&slot->link, sequence);
}

void server_RequestResends(PlayerSlot* slot, int32_t mode)
{
    if (!slot)
        return;
    SyncClosed(slot);
    packet_RequestResends(&slot->link, mode == 2);
}

// Common path of single packets and the receive pass; the caller supplies the clock so that a
// whole pass can share one. Only an intake result of 1 triggers the move check and restarts the
// slot's idle count.
static int32_t HandlePacket(PlayerSlot* slot, const uint8_t* packet, int32_t length, uint32_t flags, PassClock* clock)
{
    if (!slot)
        return 0;
    SyncClosed(slot);
    if (slot->link.closed)
        return 0;
    int32_t r = packet_Intake(&slot->link, packet, length, flags, clock);
    if (r == 1) {
        server_CheckPacketMove(slot);
        slot->idle = 0;
        // The player's own client counts what this machine receives too.
        if (ServerHasPlayer && !(flags & PKT_FROM_LOOP)) {
            Client.channel.traffic.bytesReceived += (uint32_t)length;
            Client.channel.traffic.packetsReceived++;
        }
    }
    return r;
}

int32_t server_HandlePacket(PlayerSlot* slot, const uint8_t* packet, int32_t length, uint32_t flags)
{
    PassClock clock {};
    return HandlePacket(slot, packet, length, flags, &clock);
}

int32_t server_ReceivePackets()
{
    static uint8_t buffer[PACKET_MAX];
    PassClock clock {};
    // The gap marks belong to one pass, so they are cleared before the first packet is taken in.
    for (PlayerSlot& s : PlayerSlots)
        if (s.inUse)
            s.hold.gapSeen = 0;
    int32_t taken = 0;
    for (;;) {
        PlayerSlot* slot = nullptr;
        int32_t length = 0, source = 0;
        if (loop_ServerReceive(&slot, buffer, PACKET_MAX, &length, &source) != 0)
            break;
        taken += HandlePacket(slot, buffer, length, (uint32_t)source | PKT_ARRIVED, &clock);
    }
    // Held packets are replayed after the queue is drained, when this pass may have brought the
    // ones they were waiting for. The host's own player is left out of the silence check.
    for (PlayerSlot& s : PlayerSlots) {
        if (!s.inUse)
            continue;
        SyncClosed(&s);
        taken += packet_ReplayHeld(&s.link, &clock);
        if (s.netPlayerId != LoopOwnPlayerId)
            packet_CheckSilence(&s.link, 0, &clock);
    }
    return taken;
}

// The slot's packet, then (once it has sent one) the countdown of its
// messages' budgets by its link step, spent ones freed: one walk of its
// messages when a packet goes out.
static void SendAndCountDown(PlayerSlot* s)
{
    SyncClosed(s);
    // Until a first packet has gone out, budgets stay untouched, so messages queued early keep
    // their full budget. After that they count down even on a turn that sends nothing.
    if (packet_SendCountingDown(&s->link, s->linkStep, 1))
        s->sentOnce = 1;
    else if (s->sentOnce)
        channel_CountDownAll(&s->channel, s->linkStep, 1);
}

// A kicked player leaves with the packet that carries its end order: its slot
// is freed and its connection ended, whether or not its client obeys.
static void LeaveIfKicked(PlayerSlot* s)
{
    if (!LocalServer || !s->inUse || s->hostOwn || s->robot || !server_IsPunted(s))
        return;
    // The id is copied first because the connection is dropped after the slot has been given up.
    const uint32_t id = s->netPlayerId;
    serverlog_Line("kicked %d \"%s\" reason \"%s\"", (int)s->playerNumber, s->name, server_KickReasonText(s));
    server_RemovePlayer(s);
    if (NetGame && id != LoopOwnPlayerId)
        net_DropPlayer(id);
}

void server_SendStep()
{
    for (PlayerSlot& s : PlayerSlots) {
        if (!s.inUse) {
            // Stops at the maximum, since a slot may stay free for very long and signed overflow
            // is undefined.
            if (s.freeFrames < INT32_MAX)
                s.freeFrames++;
            continue;
        }
        // With a link step of 3 the countdown is set to 3, reads 2 and 1 on the next two frames
        // and reaches 0 on the third, which sends.
        if (--s.frameCountdown > 0)
            continue;
        s.frameCountdown = s.linkStep;
        // The join step runs before the send so that what it queues can leave in the same packet;
        // the kick test runs after it so that the end order goes out first.
        server_JoinStep(&s);
        SendAndCountDown(&s);
        LeaveIfKicked(&s);
    }
}

void server_ServiceChannels()
{
    for (PlayerSlot& s : PlayerSlots) {
        if (!s.inUse)
            continue;
        // The pacing countdown is left alone, but budgets still shrink by the link step on each
        // call.
        SendAndCountDown(&s);
    }
}

int32_t MissionOutcome;
int32_t GameOptionFlags;
int32_t ServerDifficulty;

void server_EndMissionWithResult(int32_t result)
{
    // The first result stands: later calls change nothing and start no second ending.
    if (MissionOver)
        return;
    svclog_Add("server_EndMissionWithResult %d", result);
    MissionOutcome = result;
    GameResultCode = result;
    MissionOver = 1;
    // The music script hears the outcome: 1 won, 2 lost.
    music_SendEvent(result == 1 ? 1 : 2);
    // A mission played alone ends with its ending, which leaves it by
    // itself when the player does not.
    if (!NetGame) {
        // Every result but 1 takes the losing side here, so 0 also plays the lose ending.
        if (result == 1)
            cine_StartWinEnding();
        else
            cine_StartLoseEnding();
    }
}

// ---- stand-ins of what the server does not build yet ----

int32_t ServerHold;
int32_t ServerStatusShown;
int32_t ServerRoundState;




void server_ClearSlotCounters()
{
    // A new mission starts the ping checks over.
    for (PlayerSlot& s : PlayerSlots)
        s.ping = s.lowPings = s.highPings = 0;
}

// Resets only the outcome; MissionOver and GameResultCode keep their values.
void server_ClearMissionRecord()
{
    MissionOutcome = 0;
    svclog_Add("server_ClearMissionRecord");
}



void server_StartMission()
{
    svclog_Add("server_StartMission");
    if (NetGame) server_CountGameStart(MissionFileName);
    // The robots join before the mission runs: the mission's start gives
    // them their bodies with everyone else's.
    server_AddRobots();
    rules_MissionStart();
    // Bodies are made after the rules have started the mission, and the robots added above enter
    // once this has run.
    server_SpawnAllPlayers();
    server_RobotsEnter();
    // The server's own phase for its status report: the game waits for its
    // pre-game countdown, or is played at once.
    if (PlayerSlot* own = server_SlotByIndex(0))
        server_SetActivity(own, ServerState.preGameCountdown ? ACT_WAITING : ACT_PLAYING);
}





