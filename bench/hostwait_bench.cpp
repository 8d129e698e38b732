// A hosting machine's main loop with 16 clients playing, against a plain
// program doing the same work. Every 16 ms update the host sends each of its
// 16 clients (UDP sockets on the loopback) a 200-byte packet and takes
// whatever reached its own socket; each client answers every packet. The
// subject is the game's loop of states in its sleep mode (as while hosting);
// the floor is a loop of sockets alone that waits in poll() on the host's
// socket until the next 16 ms update is due. Both run 31 updates (about half
// a second) a step; the times are the thread's processor time, so the ratio
// "host_over_poll" is what the host's loop spends beyond the floor's work.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "core/gameloop.h"
#include "core/netgame.h"
#include "paired.h"

namespace {

enum
{
    CLIENTS = 16,
    PACKET = 200,
    UPDATES = 31
};

struct Link
{
    int host = -1;
    int clients[CLIENTS];
    sockaddr_in hostAddress {};
    sockaddr_in clientAddress[CLIENTS] {};
};
Link g_link;
int g_updates;
uint64_t g_received;

int OpenLoopback(sockaddr_in* address)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &len) != 0) {
        close(s);
        return -1;
    }
    *address = a;
    return s;
}

bool OpenLink()
{
    g_link.host = OpenLoopback(&g_link.hostAddress);
    for (int c = 0; c < CLIENTS; c++)
        g_link.clients[c] = OpenLoopback(&g_link.clientAddress[c]);
    if (g_link.host < 0) return false;
    for (int c = 0; c < CLIENTS; c++)
        if (g_link.clients[c] < 0) return false;
    return true;
}

void CloseLink()
{
    if (g_link.host >= 0) close(g_link.host);
    for (int c = 0; c < CLIENTS; c++)
        if (g_link.clients[c] >= 0) close(g_link.clients[c]);
    g_link = Link {};
}

// Takes what waits at the host, then sends each client its packet, and the
// clients answer what they got (the peers' share of the work is the same in
// both loops).
void HostUpdate()
{
    uint8_t buffer[2048];
    while (recv(g_link.host, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
        g_received++;
    uint8_t packet[PACKET];
    memset(packet, g_updates & 0xFF, sizeof packet);
    for (int c = 0; c < CLIENTS; c++)
        sendto(g_link.host, packet, sizeof packet, 0, (const sockaddr*)&g_link.clientAddress[c],
            sizeof g_link.clientAddress[c]);
    for (int c = 0; c < CLIENTS; c++)
        while (recv(g_link.clients[c], buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            sendto(g_link.clients[c], buffer, 32, 0, (const sockaddr*)&g_link.hostAddress,
                sizeof g_link.hostAddress);
}

int32_t StateUpdate()
{
    HostUpdate();
    return ++g_updates >= UPDATES ? 1 : 0;
}

int g_passes;
void StateRender()
{
    g_passes++;
}

const AppState HostState = { "Host", nullptr, StateUpdate, nullptr, StateRender, nullptr, "" };

void RunHostLoop()
{
    g_updates = 0;
    StateStack = {};
    GameLoop = {};
    MenuSystemLoaded = 0;
    NetGame = 1;
    LocalServer = 1; // hosting: the loop sleeps between passes
    game_RunStates(&HostState);
    NetGame = LocalServer = 0;
}

// The floor: poll() on the host's socket until the next update is due.
void RunPollLoop()
{
    using Clock = std::chrono::steady_clock;
    auto due = Clock::now();
    for (int u = 0; u < UPDATES; u++) {
        due += std::chrono::milliseconds(16);
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            if (left <= 0) break;
            pollfd p { g_link.host, POLLIN, 0 };
            if (poll(&p, 1, (int)left) > 0) {
                uint8_t buffer[2048];
                while (recv(g_link.host, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                    g_received++;
            }
        }
        HostUpdate();
    }
}

void BM_HostWait(benchmark::State& state)
{
    // Each repetition counts its own passes and packets.
    g_passes = 0;
    g_received = 0;
    if (!OpenLink()) {
        CloseLink();
        state.SkipWithError("no loopback sockets");
        return;
    }
    const PairedTimes t = bench_Paired(state, RunPollLoop, RunHostLoop, true);
    bench_Report(state, t, "poll_floor", "host_loop", "host_over_poll");
    state.counters["received"] = (double)g_received;
    state.counters["host_passes_per_update"]
        = (double)g_passes / ((double)UPDATES * (double)(state.iterations() + 1));
    CloseLink();
}

} // namespace

BENCHMARK(BM_HostWait)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
