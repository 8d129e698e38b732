// One game frame of a full 50-player server: each player gets the positions
// of all 50 players, two fired rounds and a chat line; the packets go out
// (the host's own player through the loopback buffers, the others through a
// wire of in-memory buffers), every client takes and dispatches them and
// acknowledges, and the server takes the acknowledgements.
// Reported: messages a second and the share of one 16 ms update a frame costs.
//
// BM_MessageLayer pairs that frame with a minimal packer doing the same work
// in the same run: every message written as flags, id, u8 length and payload
// into a plain buffer per client, then read back and handed to the same
// handlers by a switch on the id. "layer_over_minimal" is the frame's median
// time over the packer's.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/loop.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "paired.h"

namespace {

enum { CLIENTS = 50, POSITION = 2, ROUND = 3, CHAT = 4 };

uint64_t handled;

void Position(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    uint16_t object = br_U16(&r);
    int32_t x = msg_UnpackCompactInt(br_U16(&r)), y = msg_UnpackCompactInt(br_U16(&r)), z = msg_UnpackCompactInt(br_U16(&r));
    benchmark::DoNotOptimize(object + (int64_t)x + y + z);
    handled++;
}

void Round(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    uint32_t sum = br_U16(&r);
    for (int i = 0; i < 6; i++)
        sum += (uint32_t)msg_UnpackCompactInt(br_U16(&r));
    sum += br_U32(&r);
    benchmark::DoNotOptimize(sum);
    handled++;
}

void Chat(void*, const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, (size_t)n);
    char text[128];
    br_U8(&r);
    msg_ReadText(&r, text, sizeof text);
    benchmark::DoNotOptimize(text[0]);
    handled++;
}

const MessageHandlerEntry kClientTable[] = {
    {POSITION, &MsgTableContext, Position, 0},
    {ROUND, &MsgTableContext, Round, 0},
    {CHAT, &MsgTableContext, Chat, 0},
    {0, nullptr, nullptr, 0},
};
const MessageHandlerEntry kServerTable[] = {{0, &MsgTableContext, msg_EmptyHandler, 0}, {0, nullptr, nullptr, 0}};

// A remote client: its end of the link and its two directions of the wire.
struct Remote
{
    MessageChannel channel;
    HoldList hold;
    PacketLink link;
    NetMsgBuffer in, out;
    size_t number; // in remotes
    ~Remote() { channel_Release(&channel); }
};
std::vector<std::unique_ptr<Remote>> remotes; // net player ids 2..CLIENTS
const MessageHandlerEntry** remoteIndex;
int32_t remoteCount;
// Every remote below this one has nothing waiting: the wire's receive goes on
// taking the lowest remote's packet first without asking the empty ones.
size_t firstWaiting;

int32_t RemoteTransmit(PacketLink* link, const uint8_t* packet, int32_t length)
{
    Remote* r = (Remote*)link->user;
    if (r->number < firstWaiting) firstWaiting = r->number;
    return msgbuf_Add(&r->out, packet, length);
}
int32_t WireSendToPlayer(const void* data, int32_t length, uint32_t player)
{
    return msgbuf_Add(&remotes[player - 2]->in, data, length);
}
int32_t WireSend(const void*, int32_t) { return -1; }
const uint8_t* WireReceive(int32_t* length, uint32_t* sender)
{
    static uint8_t packet[PACKET_MAX];
    while (firstWaiting < remotes.size() && remotes[firstWaiting]->out.count == 0)
        firstWaiting++;
    for (size_t i = firstWaiting; i < remotes.size(); i++)
        if (msgbuf_Take(&remotes[i]->out, packet, sizeof packet, length) == 0) {
            *sender = (uint32_t)i + 2;
            return packet;
        }
    return nullptr;
}

void Setup()
{
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = 1;
    LoopOwnPlayerId = 1;
    static const LoopNetHooks hooks = {WireSend, WireSendToPlayer, WireReceive};
    loop_SetNetHooks(&hooks);
    server_StartLink(kServerTable);
    client_StartLink(kClientTable, 1);
    msg_BuildHandlerIndex(&remoteIndex, &remoteCount, kClientTable);
    server_OpenSlot(0, LoopOwnPlayerId, 1);
    remotes.clear();
    firstWaiting = 0;
    for (int i = 1; i < CLIENTS; i++) {
        server_OpenSlot(i, (uint32_t)i + 1, 1);
        auto r = std::make_unique<Remote>();
        channel_Init(&r->channel, 0);
        r->link.channel = &r->channel;
        r->link.hold = &r->hold;
        r->link.index = &remoteIndex;
        r->link.count = &remoteCount;
        r->link.user = r.get();
        r->link.transmit = RemoteTransmit;
        r->number = remotes.size();
        remotes.push_back(std::move(r));
    }
}

void Teardown()
{
    for (auto& r : remotes)
        hold_Clear(&r->hold);
    remotes.clear();
    msg_BuildHandlerIndex(&remoteIndex, &remoteCount, nullptr);
    client_StopLink();
    server_StopLink();
    loop_SetNetHooks(nullptr);
    NetGame = LocalServer = ServerHasPlayer = 0;
}

void Frame(int32_t frame)
{
    uint8_t position[8], round[20];
    const char chat[] = "\x01Cover me, moving to the north building";
    for (int s = 0; s < CLIENTS; s++) {
        PlayerSlot* slot = &PlayerSlots[s];
        for (int p = 0; p < CLIENTS; p++) {
            le_PutU16(position, (uint16_t)p);
            le_PutU16(position + 2, msg_PackCompactInt(frame * 4096 + p * 65536));
            le_PutU16(position + 4, msg_PackCompactInt(-p * 30000));
            le_PutU16(position + 6, msg_PackCompactInt(12 * 65536));
            server_SendToSlot(slot, POSITION, MSGD_UNRELIABLE, 0, position, sizeof position);
        }
        for (int k = 0; k < 2; k++) {
            memset(round, k + s, sizeof round);
            server_SendToSlot(slot, ROUND, MSGD_RELIABLE, 0, round, sizeof round);
        }
        server_SendToSlot(slot, CHAT, MSGD_RELIABLE, 0, chat, sizeof chat);
    }
    server_SendStep();
    client_ReceivePackets();
    client_SendStep();
    static uint8_t packet[PACKET_MAX];
    for (auto& r : remotes) {
        // Each remote client's receive pass, as client_ReceivePackets runs it.
        int32_t length = 0;
        PassClock clock {};
        while (msgbuf_Take(&r->in, packet, sizeof packet, &length) != -2)
            packet_Intake(&r->link, packet, length, PKT_FROM_NET | PKT_ARRIVED, &clock);
        packet_ReplayHeld(&r->link, &clock);
        packet_Send(&r->link);
    }
    server_ReceivePackets();
}

void BM_ServerFrame50Clients(benchmark::State& state)
{
    Setup();
    handled = 0;
    int32_t frame = 0;
    for (auto _ : state)
        Frame(frame++);
    const double perFrame = (double)handled / (double)state.iterations();
    state.counters["msgs_per_frame"] = perFrame;
    state.counters["msgs_per_s"] = benchmark::Counter((double)handled, benchmark::Counter::kIsRate);
    // Elapsed time over (frames x 16 ms): the share of the update budget.
    state.counters["share_of_16ms"] =
        benchmark::Counter((double)state.iterations() * 0.016, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bool allArrived = perFrame == CLIENTS * (CLIENTS + 3);
    Teardown();
    if (!allArrived)
        state.SkipWithError("not every message reached its client");
}
BENCHMARK(BM_ServerFrame50Clients)->Unit(benchmark::kMicrosecond);

// The same messages through nothing but a buffer per client and a switch.
void MinimalFrame(int32_t frame)
{
    static uint8_t packets[CLIENTS][PACKET_MAX];
    static int32_t used[CLIENTS];
    auto put = [](int s, uint8_t id, const void* payload, int32_t n) {
        uint8_t* d = packets[s] + used[s];
        d[0] = 0x80;
        d[1] = id;
        d[2] = (uint8_t)n;
        memcpy(d + 3, payload, (size_t)n);
        used[s] += 3 + n;
    };
    uint8_t position[8], round[20];
    const char chat[] = "\x01Cover me, moving to the north building";
    for (int s = 0; s < CLIENTS; s++) {
        used[s] = 0;
        for (int p = 0; p < CLIENTS; p++) {
            le_PutU16(position, (uint16_t)p);
            le_PutU16(position + 2, msg_PackCompactInt(frame * 4096 + p * 65536));
            le_PutU16(position + 4, msg_PackCompactInt(-p * 30000));
            le_PutU16(position + 6, msg_PackCompactInt(12 * 65536));
            put(s, POSITION, position, sizeof position);
        }
        for (int k = 0; k < 2; k++) {
            memset(round, k + s, sizeof round);
            put(s, ROUND, round, sizeof round);
        }
        put(s, CHAT, chat, sizeof chat);
    }
    for (int s = 0; s < CLIENTS; s++)
        for (int32_t at = 0; at + 3 <= used[s];) {
            const uint8_t* m = packets[s] + at;
            const int32_t n = m[2];
            if (at + 3 + n > used[s]) break;
            switch (m[1]) {
            case POSITION:
                Position(nullptr, m + 3, n);
                break;
            case ROUND:
                Round(nullptr, m + 3, n);
                break;
            case CHAT:
                Chat(nullptr, m + 3, n);
                break;
            default:
                break;
            }
            at += 3 + n;
        }
}

void BM_MessageLayer(benchmark::State& state)
{
    Setup();
    handled = 0;
    int32_t frame = 0, minimalFrame = 0;
    const PairedTimes t = bench_Paired(
        state, [&] { MinimalFrame(minimalFrame++); }, [&] { Frame(frame++); }, true);
    bench_Report(state, t, "minimal", "layer", "layer_over_minimal");
    const bool allArrived = handled == (uint64_t)(frame + minimalFrame) * CLIENTS * (CLIENTS + 3);
    Teardown();
    if (!allArrived) state.SkipWithError("not every message reached its client");
}
BENCHMARK(BM_MessageLayer)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
