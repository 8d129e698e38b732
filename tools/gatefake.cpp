// gatefake: an online gate of our own on this machine, for the tests and
// for a player who wants a local list of games.
//
//   gatefake [--port N] [--post N]   serve: the gate on UDP 127.0.0.1:N
//                                    (7597 when not given), the listing
//                                    server on --post (0 or not given: a
//                                    free port). Prints "gatefake: gate
//                                    PORT post PORT" once both are open, then
//                                    a line per listing and per answer.
//   gatefake --print FILE            what the game reads from a gate answer
//                                    kept in FILE (plain text); exits 1
//                                    when it is neither a query's answer
//                                    nor a list of games
//
// The gate answers the query text "lro:tob8rakev" with the listing server
// (itself) and a lobby, and the query text followed by ":LIST" with the games
// whose listings it holds. A hosted game's listing names its game; its
// sender's address and port are where players join it; the closing form
// takes it off the list, and so do 100 seconds without a listing. The
// listing server's port also takes the games' status reports (the gate names
// it as their status server): each is unscrambled and printed, "gatefake:
// status report PLAYER|SERVER from port N" and its lines. Anything else is
// dropped with a line on stderr.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "core/str.h"
#include "mp/gatequery.h"
#include "net/gate.h"
#include "net/net.h"
#include "net/socket.h"
#include "platform/winsock/winsock.h"
#include "mp/metreport.h"

static volatile sig_atomic_t s_quit;
static const int kExpireSeconds = 100;

static void OnSignal(int)
{
    s_quit = 1;
}

static int Usage()
{
    fprintf(stderr, "usage: gatefake [--port N] [--post N] | --print FILE\n");
    return 2;
}

static bool PortArgument(const char* text, uint16_t* port)
{
    char* end = nullptr;
    const long v = text ? strtol(text, &end, 10) : -1;
    if (!text || end == text || *end || v < 0 || v > 0xFFFF) return false;
    *port = (uint16_t)v;
    return true;
}

static int Print(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "gatefake: cannot read %s\n", path);
        return 1;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= GATE_REPLY_CAPACITY)
        text.append(chunk, n);
    fclose(f);
    if (text.size() > GATE_REPLY_CAPACITY) {
        fprintf(stderr, "gatefake: %s is longer than an answer can be\n", path);
        return 1;
    }
    text = text.c_str(); // an answer ends at its first zero
    const int r = gate_ReadResults(text.c_str(), 0);
    const OnlineResults_t& o = OnlineResults;
    char post[20];
    socket_AddressText(
        (o.postAddress & 0xFF) << 24 | (o.postAddress & 0xFF00) << 8 | (o.postAddress >> 8 & 0xFF00) | o.postAddress >> 24,
        post, sizeof post, 0);
    printf("query %s\n", r == 0 ? "ok" : "failed");
    printf("post %s:%d\nlobby \"%s\" (public \"%s\", private \"%s\")\n", post, (int)o.postPort, o.lobby,
        o.publicLobby, o.privateLobby);
    printf("status \"%s\":%d label \"%s\" %s\n", o.statusHost, (int)o.statusPort, o.statusLabel,
        o.statusAddress ? "on" : "off");
    GateSession s[GATELIST_MAX];
    int32_t listed = 0;
    const bool hasList = gate_GetReplyValue(text.c_str(), "SESSIONS", GATE_TYPE_INT, &listed, 4) == 0;
    const int32_t count = gatelist_Parse(text.c_str(), s, GATELIST_MAX);
    if (hasList)
        printf("sessions %d\n", (int)count);
    else
        printf("no session list\n");
    for (int32_t i = 0; i < count; i++) {
        char a[20];
        socket_AddressText(s[i].address, a, sizeof a, 0);
        printf("  \"%s\" %s %s:%u %d/%d", s[i].name, s[i].type, a, (unsigned)s[i].port, (int)s[i].players,
            (int)s[i].maxPlayers);
        if (s[i].keyed) printf(" key %lu", (unsigned long)s[i].identityKey);
        printf("\n");
    }
    // Neither what the gate's query answers nor a list of games: the
    // answer is not one the game can use.
    return r == 0 || hasList ? 0 : 1;
}


static void Answer(WSOCKET gate, const char* text, uint32_t to, uint16_t port)
{
    static uint8_t payload[GATE_REPLY_CAPACITY];
    static uint8_t framed[GATE_REPLY_CAPACITY + SOCKET_LONG_HEADER];
    const int n = (int)strlen(text);
    if (n < 1 || n > GATE_REPLY_CAPACITY) return;
    memcpy(payload, text, (size_t)n);
    gate_Scramble(payload, n);
    const int size = socket_FrameShort(payload, n, framed, (int)sizeof framed);
    if (size > 0) wsock_SendTo(gate, framed, size, to, port);
}

static WSOCKET OpenLoopback(uint16_t port)
{
    WSOCKET s = wsock_UdpSocket();
    if (s == WSOCK_INVALID) return s;
    if (wsock_SetNonBlocking(s) != 0 || wsock_Bind(s, WSOCK_ADDR_LOOPBACK, port) != 0) {
        wsock_Close(s);
        return WSOCK_INVALID;
    }
    return s;
}

// One datagram's payload, zero-terminated: its length, or -1 for none or
// one that was dropped (said on stderr).
static int Take(WSOCKET s, char* out, int cap, uint32_t* from, uint16_t* fromPort, const char* what)
{
    static uint8_t datagram[GATE_REPLY_CAPACITY + SOCKET_LONG_HEADER];
    const int got = wsock_RecvFrom(s, datagram, (int)sizeof datagram, from, fromPort);
    if (got <= 0) return -1;
    int length = 0, flags = 0;
    if (socket_Unframe(datagram, got, (uint8_t*)out, cap - 1, &length, &flags) != 0 || flags != 0) {
        fprintf(stderr, "gatefake: a malformed %s of %d bytes is dropped\n", what, got);
        return -1;
    }
    out[length] = 0;
    return length;
}

// A status report: its kind and values printed; false for anything else
// (a listing).
static bool PrintStatusReport(const char* data, int n, uint16_t fromPort)
{
    MetReport r;
    if (met_ReadReport(data, n, &r) != 0) return false;
    printf("gatefake: status report %s from port %u\n", r.player ? "PLAYER" : "SERVER", (unsigned)fromPort);
    printf("gatefake:   LABEL \"%s\" LOBBY \"%s\" GAMETYPE \"%s\" GCC \"%s\" GV \"%s\"\n", r.label, r.lobby,
        r.gameType, r.gcc, r.gv);
    printf("gatefake:   RUNNING %d LOADINGMISSION %d WAITINGTOBEGIN %d PLAYING %d GAMEOVERSTATS %d\n",
        (int)r.running, (int)r.loading, (int)r.waiting, (int)r.playing, (int)r.stats);
    printf("gatefake:   NUMMISSIONCOMPLETES %d NUMCYCLES %d\n", (int)r.completes, (int)r.cycles);
    if (r.player)
        printf("gatefake:   PCC \"%s\" PV \"%s\" PID \"%s\"\n", r.pcc, r.pv, r.pid);
    else
        printf("gatefake:   MAXPLAYERS %d MOSTPLAYERS %d\n", (int)r.maxPlayers, (int)r.mostPlayers);
    printf("gatefake:   ENDBLOCK\n");
    return true;
}

static int Serve(uint16_t gatePort, uint16_t postPort)
{
    if (wsock_Startup() != 0) return 1;
    WSOCKET gate = OpenLoopback(gatePort);
    WSOCKET post = OpenLoopback(postPort);
    if (gate == WSOCK_INVALID || post == WSOCK_INVALID) {
        fprintf(stderr, "gatefake: cannot open UDP port %u or %u on 127.0.0.1\n", (unsigned)gatePort,
            (unsigned)postPort);
        return 1;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    printf("gatefake: gate %u post %u\n", (unsigned)wsock_BoundPort(gate), (unsigned)wsock_BoundPort(post));
    fflush(stdout);
    std::vector<GateSession> listed;
    // When each game last posted its listing: a game that has not for
    // kExpireSeconds (three listing periods) has gone without a word.
    std::vector<std::chrono::steady_clock::time_point> heard;
    static char text[GATE_REPLY_CAPACITY + 1];
    static char reply[GATE_REPLY_CAPACITY + 1];
    char answer[512];
    str_Format(answer, sizeof answer,
        "// gatefake\r\nVAR POSTIPADDRESS 127.0.0.1\r\nVAR POSTIPPORT %u\r\nVAR CUS \"gatefake\"\r\n"
        "VAR PVT \"gatefake-private\"\r\nVAR METIPADDRESS \"127.0.0.1\"\r\nVAR METIPPORT %u\r\n"
        "VAR METLABEL \"gatefake-status\"\r\n",
        (unsigned)wsock_BoundPort(post), (unsigned)wsock_BoundPort(post));
    while (!s_quit) {
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int n = Take(gate, text, GATE_REQUEST_MAX + 2, &from, &fromPort, "request");
        if (n > 0) {
            gate_Scramble((uint8_t*)text, n);
            text[n] = 0;
            if (strcmp(text, GATE_REQUEST_TEXT) == 0) {
                Answer(gate, answer, from, fromPort);
                printf("gatefake: query answered\n");
            } else if (strcmp(text, GATE_REQUEST_TEXT GATE_LIST_SUFFIX) == 0) {
                gatelist_Write(listed.data(), (int32_t)listed.size(), reply, (int32_t)sizeof reply);
                Answer(gate, reply, from, fromPort);
                printf("gatefake: list of %d answered\n", (int)listed.size());
            } else {
                fprintf(stderr, "gatefake: an unknown request of %d bytes is dropped\n", n);
            }
            fflush(stdout);
        }
        n = Take(post, text, (int)sizeof text, &from, &fromPort, "listing");
        if (n > 0 && PrintStatusReport(text, n, fromPort)) {
            fflush(stdout);
        } else if (n > 0) {
            GateSession s;
            const int kind = gatelist_ReadListing(text, &s);
            size_t at = 0;
            while (at < listed.size() && !(listed[at].address == from && listed[at].port == fromPort)) at++;
            if (kind == 1) {
                s.address = from;
                s.port = fromPort;
                if (at < listed.size()) {
                    listed[at] = s;
                    heard[at] = std::chrono::steady_clock::now();
                } else if (listed.size() < GATELIST_MAX) {
                    listed.push_back(s);
                    heard.push_back(std::chrono::steady_clock::now());
                }
                printf("gatefake: listing \"%s\" %s %d/%d from port %u\n", s.name, s.type, (int)s.players,
                    (int)s.maxPlayers, (unsigned)fromPort);
            } else if (kind == 2) {
                if (at < listed.size()) {
                    listed.erase(listed.begin() + (long)at);
                    heard.erase(heard.begin() + (long)at);
                }
                printf("gatefake: closing from port %u\n", (unsigned)fromPort);
            } else {
                fprintf(stderr, "gatefake: a malformed listing from port %u is dropped\n", (unsigned)fromPort);
            }
            fflush(stdout);
        }
        for (size_t i = listed.size(); i-- > 0;)
            if (std::chrono::steady_clock::now() - heard[i] > std::chrono::seconds(kExpireSeconds)) {
                printf("gatefake: \"%s\" from port %u has gone quiet\n", listed[i].name, (unsigned)listed[i].port);
                fflush(stdout);
                listed.erase(listed.begin() + (long)i);
                heard.erase(heard.begin() + (long)i);
            }
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    wsock_Close(gate);
    wsock_Close(post);
    wsock_Cleanup();
    return 0;
}

int main(int argc, char** argv)
{
    uint16_t gatePort = NET_GATE_PORT, postPort = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--print") == 0 && i + 1 < argc && argc == 3) return Print(argv[i + 1]);
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc && PortArgument(argv[i + 1], &gatePort)) {
            i++;
        } else if (strcmp(argv[i], "--post") == 0 && i + 1 < argc && PortArgument(argv[i + 1], &postPort)) {
            i++;
        } else {
            return Usage();
        }
    }
    return Serve(gatePort, postPort);
}
