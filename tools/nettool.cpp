// nettool: hosts, finds and joins sessions with the game's network library,
// and prints datagrams as the library's readers see them.
//   nettool host [--port N] [--name S] [--password P] [--max N] [--time S] [--serve N] [--frame MS]
//   nettool find HOST[:PORT] [--time S]
//   nettool join HOST[:PORT] [--password P] [--count N] [--name S] [--time S] [--gap MS]
//   nettool show FILE...
// Every command stops by itself after its time limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/str.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "net/netsock.h"
#include "net/socket.h"
#include "platform/win32/win32.h"
#include "toolsupport.h"

// Runs one of four commands chosen by the first argument. The three network commands share the
// library's global state and call it in a fixed order: select the provider, set binding and ports,
// open the connection, then host or search, and shut down at the end. The hosting side learns of
// players through two notice callbacks, whose counters its main loop reads to decide when to stop.
// The joining side searches first, joins the first listed session, and times numbered messages
// that the host echoes. The show command opens no socket: it unframes files and prints the message
// inside.
static const char* kTool = "nettool";

enum : int
{
    GAME_PORT = 17479,
    PING_SIZE = 40, // long enough to carry its check in its own bits
};

// Returns 2, so a command can return the call itself as its exit status. That keeps a bad command
// line apart from the 1 of a find or join that failed.
static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  nettool host [--port N] [--name S] [--password P] [--max N] [--time S] [--serve N] [--frame MS]\n"
        "      hosts a session and echoes every player's game data back to it; stops after\n"
        "      S seconds (default 60) or once N players have joined and left; with a frame,\n"
        "      takes the game data only every MS milliseconds, as a game's frame does\n"
        "  nettool find HOST[:PORT] [--time S]\n"
        "      lists the sessions HOST answers for within S seconds (default 3)\n"
        "  nettool join HOST[:PORT] [--password P] [--count N] [--name S] [--time S] [--gap MS]\n"
        "      joins, sends N game-data messages (default 5) and reports their round trips;\n"
        "      gives up after S seconds (default 10); with a gap, sends one every MS\n"
        "      milliseconds, counts one without an answer within 2 s as lost and goes on\n"
        "  nettool show FILE...\n"
        "      prints each file as a received datagram: framing, then the message\n"
        "  PORT defaults to %d.\n",
        GAME_PORT);
    return 2;
}

// One set of defaults serves the three network commands. A zero in seconds lets the command pick
// its own limit: 60 for host, 3 for find, 10 for join. A zero in serve, frame or gap means the
// feature is off, and the parser refuses an explicit 0 for them. The strings point into argv or at
// literals, so nothing here is freed.
struct Options
{
    const char* target = nullptr;
    int port = GAME_PORT;
    const char* name = nullptr;
    const char* password = "";
    int max = 8;
    int seconds = 0;
    int count = 5;
    int serve = 0;
    int frame = 0;
    int gap = 0;
};

// Takes the whole text as one decimal number within low and high, and writes *out only on success.
// Empty text fails on text[0], and "80x" fails because end stops at the x. A number too big for
// long comes back clamped to its limit, which the range test then refuses.
static bool ParseInt(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < low || v > high) return false;
    *out = (int)v;
    return true;
}

// An option's value is the argument after it, and the branch that uses it steps over it. An option
// that comes last has no value, so v is null, no branch matches and it is refused. The first bare
// word becomes the target; a second one is an error.
static bool ParseOptions(int argc, char** argv, int first, Options* o)
{
    for (int i = first; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        // The comma binds more loosely than the assignment, so ok keeps ParseInt's result and i
        // still moves past the value.
        if (strcmp(a, "--port") == 0 && v) ok = ParseInt(v, 0, 65535, &o->port), i++;
        else if (strcmp(a, "--name") == 0 && v) o->name = v, i++;
        else if (strcmp(a, "--password") == 0 && v) o->password = v, i++;
        else if (strcmp(a, "--max") == 0 && v) ok = ParseInt(v, 2, NETSOCK_MAX_PLAYERS, &o->max), i++;
        else if (strcmp(a, "--time") == 0 && v) ok = ParseInt(v, 1, 3600, &o->seconds), i++;
        else if (strcmp(a, "--count") == 0 && v) ok = ParseInt(v, 1, 100000, &o->count), i++;
        else if (strcmp(a, "--serve") == 0 && v) ok = ParseInt(v, 1, 100000, &o->serve), i++;
        else if (strcmp(a, "--frame") == 0 && v) ok = ParseInt(v, 1, 1000, &o->frame), i++;
        else if (strcmp(a, "--gap") == 0 && v) ok = ParseInt(v, 1, 10000, &o->gap), i++;
        else if (a[0] != '-' && !o->target) o->target = a;
        else ok = false;
        if (!ok) {
            fprintf(stderr, "%s: bad option or value near \"%s\"\n", kTool, a);
            return false;
        }
    }
    return true;
}

// HOST[:PORT] into its parts.
static bool SplitTarget(const char* target, std::string* host, int* port)
{
    // A command given without HOST arrives here as null; false makes the caller print the usage
    // text.
    if (!target) return false;
    std::string t = target;
    // The last colon splits the text: "lanhost:4000" gives lanhost and 4000. Without a colon *port
    // keeps what the caller put there, which is the --port value or GAME_PORT.
    size_t colon = t.rfind(':');
    if (colon != std::string::npos) {
        if (!ParseInt(t.c_str() + colon + 1, 1, 65535, port)) return false;
        t.resize(colon);
    }
    *host = t;
    // ":4000" has a valid port but leaves no host, so it is refused here.
    return !t.empty();
}

// The sum may wrap past 32 bits; Expired is written to cope with that, so compare the result only
// through it.
static DWORD Deadline(int seconds)
{
    return timeGetTime() + (DWORD)seconds * 1000u;
}

static bool Expired(DWORD deadline)
{
    // The signed difference keeps the order right across a wrap of the clock. With now at
    // 0xFFFFFF00 and the deadline at 0x00000100 the difference is -512, so time remains, where a
    // plain >= would call it expired. This holds while the two are less than 2^31 ms apart, far
    // beyond the 3600 s that --time allows.
    return (int32_t)(timeGetTime() - deadline) >= 0;
}

// Covers final refusals only. Join deals with 0 (joined) and 1 (still waiting) before it calls
// this.
static const char* JoinText(int r)
{
    switch (r) {
    case -2: return "the session refused the password";
    case -3: return "the session takes no new players";
    default: return "the join failed";
    }
}

// ---- host ----------------------------------------------------------------------

static int s_joined, s_left;

// Registered by Host as a notice. It takes the joiner's id from Net.lastReceived.sender, and a
// player without a name is shown as "?".
static void OnAdded()
{
    s_joined++;
    // The name is the joiner's own bytes: shown as text.
    char name[NETMSG_NAME_MAX];
    const char* given = net_GetPlayerName(Net.lastReceived.sender);
    str_Printable(name, sizeof name, given ? given : "?");
    printf("player %08x joined: %s\n", (unsigned)Net.lastReceived.sender, name);
    fflush(stdout);
}

// Host compares s_left with s_joined to see whether everyone who came has gone.
static void OnRemoved()
{
    s_left++;
    printf("player %08x left\n", (unsigned)Net.lastReceived.sender);
    fflush(stdout);
}

// Once the provider is selected, each early return shuts the library down first. The result is 0
// both when the players were served and when the time ran out; the last printed line tells which.
static int Host(const Options& o)
{
    int seconds = o.seconds ? o.seconds : 60;
    if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) return tool_Fail(kTool, "the network library did not start");
    net_SetServerBinding(1);
    net_SetPorts((uint16_t)o.port, (uint16_t)o.port);
    if (net_InitConnection("") != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot open a socket on port " + std::to_string(o.port));
    }
    // The port is read back for the printed line because --port accepts 0, which would tell a
    // player nothing about where to connect.
    uint16_t bound = 0;
    net_GetBoundPort(&bound);
    const char* name = o.name ? o.name : "nettool session";
    if (net_HostSession(name, o.password, o.max, 0, 0, 0, 0) != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot host the session");
    }
    if (net_CreatePlayer("host", 1, nullptr, 0) != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot create the host's player");
    }
    // The notices are set after the host's own player exists, so creating it cannot call OnAdded
    // and count the host as a joiner for --serve.
    net_SetNotices(OnAdded, OnRemoved, nullptr, nullptr, nullptr);
    // The password is never printed, only whether there is one.
    printf("hosting \"%s\" on port %u for up to %d players%s\n", name, (unsigned)bound, o.max,
        o.password[0] ? " with a password" : "");
    fflush(stdout);
    DWORD deadline = Deadline(seconds);
    DWORD frame = timeGetTime();
    long echoed = 0;
    bool served = false;
    while (!Expired(deadline)) {
        // This runs on each pass, even while --frame holds back the game data below.
        net_ServiceTick();
        if (o.frame && !Expired(frame)) {
            Sleep(1);
            continue;
        }
        // The next frame is counted from the last due time, not from now, so a late pass does not
        // shift the schedule. With 50 ms and frames due at 0 and 50, a pass at 53 still sets the
        // next to 100. Without --frame this adds 0.
        frame += (DWORD)o.frame;
        bool any = false;
        // Empties the queue before going on. The echo takes its length and sender from
        // Net.lastReceived, which must still describe this message, so keep the send ahead of the
        // next net_Receive.
        while (void* data = net_Receive()) {
            any = true;
            net_SendToPlayer(data, Net.lastReceived.length, Net.lastReceived.sender);
            echoed++;
        }
        // Both tests are needed. With --serve 2, two joined and one gone goes on, and a third
        // player who joins meanwhile must leave as well.
        if (o.serve && s_joined >= o.serve && s_left >= s_joined) {
            served = true;
            break;
        }
        if (!any) Sleep(1);
    }
    printf("%s: %d joined, %d left, %ld messages echoed\n", served ? "served" : "time is up", s_joined, s_left,
        echoed);
    net_CloseSession();
    net_Shutdown();
    return 0;
}

// ---- find and join ------------------------------------------------------------------

// Opens a client socket towards host:port and searches until a session is
// listed or the deadline passes.
static bool Search(const std::string& host, int port, DWORD deadline, bool untilFirst)
{
    // False means the search could not start and the reason is already printed. True does not mean
    // that a session was found, so callers check net_SessionCount. Failures leave the library as
    // it is, because Find and Join call net_Shutdown themselves.
    if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) {
        fprintf(stderr, "%s: the network library did not start\n", kTool);
        return false;
    }
    net_SetServerBinding(0);
    net_SetPorts((uint16_t)port, 0);
    if (net_InitConnection(host.c_str()) != 0) {
        fprintf(stderr, "%s: cannot open a socket for %s\n", kTool, host.c_str());
        return false;
    }
    if (net_EnumSessions() != 0) {
        fprintf(stderr, "%s: cannot start the search\n", kTool);
        return false;
    }
    while (!Expired(deadline)) {
        // Join stops at the first session; Find passes false and waits out its whole time, so that
        // slower hosts are listed too.
        if (untilFirst && net_SessionCount() > 0) break;
        Sleep(10);
    }
    // Ends the search but not the use of its results: callers read the session list after this.
    net_StopEnumSessions();
    return true;
}

static void PrintSession(int index)
{
    NetAPISession s;
    char name[NETMSG_NAME_MAX];
    if (net_CopySession(index, &s, name, sizeof name) != 0) return;
    str_MakePrintable(name); // the host's own bytes
    printf("session %d: \"%s\" players %d/%d%s id", index, name, s.currentPlayers, s.maxPlayers,
        s.passwordRequired ? " password" : "");
    // Dashes before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 digit groups, with the bytes in
    // stored order.
    for (int i = 0; i < 16; i++)
        printf("%s%02x", i == 4 || i == 6 || i == 8 || i == 10 ? "-" : "", s.instance[i]);
    printf("\n");
}

static int Find(const Options& o)
{
    std::string host;
    int port = o.port;
    if (!SplitTarget(o.target, &host, &port)) return Usage();
    bool ok = Search(host, port, Deadline(o.seconds ? o.seconds : 3), false);
    int n = ok ? net_SessionCount() : 0;
    for (int i = 0; i < n; i++)
        PrintSession(i);
    if (ok && !n) printf("no session answered from %s:%d\n", host.c_str(), port);
    // Comes after the printing, since PrintSession still asks the library for its entries.
    net_Shutdown();
    return ok && n ? 0 : 1;
}

static int Join(const Options& o)
{
    std::string host;
    int port = o.port;
    if (!SplitTarget(o.target, &host, &port)) return Usage();
    // One deadline covers the search, the join and all the messages. If the search takes 4 of 10
    // seconds, 6 are left for the rest.
    DWORD deadline = Deadline(o.seconds ? o.seconds : 10);
    if (!Search(host, port, deadline, true) || net_SessionCount() == 0) {
        if (net_IsInitialised()) fprintf(stderr, "%s: no session answered from %s:%d\n", kTool, host.c_str(), port);
        net_Shutdown();
        return 1;
    }
    NetAPISession session;
    char name[NETMSG_NAME_MAX];
    net_CopySession(0, &session, name, sizeof name);
    int r = 1;
    // A result of 1 means no answer yet, so the same call is repeated until it gives something
    // else. Starting r at 1 also makes a deadline that has already passed end as a timeout.
    while (r == 1 && !Expired(deadline)) {
        r = net_JoinSession(&session, o.password);
        if (r == 1) Sleep(10);
    }
    if (r != 0) {
        // Only a join still waiting is cancelled; with any other result the attempt is already
        // over.
        if (r == 1) net_CancelJoin();
        fprintf(stderr, "%s: %s\n", kTool, r == 1 ? "the session did not answer the join in time" : JoinText(r));
        net_Shutdown();
        return 1;
    }
    printf("joined \"%s\"\n", name);
    if (net_CreatePlayer(o.name ? o.name : "nettool", 0, nullptr, 0) != 0) {
        fprintf(stderr, "%s: the session did not create our player\n", kTool);
        // From here on we are in the session, so it is closed before the shutdown; the earlier
        // failures had nothing to close.
        net_CloseSession();
        net_Shutdown();
        return 1;
    }
    int received = 0, lost = 0;
    uint32_t total = 0, worst = 0;
    for (int i = 0; i < o.count && !Expired(deadline); i++) {
        uint8_t ping[PING_SIZE];
        memset(ping, 0x5A, sizeof ping);
        // The message's number goes in the first four bytes, over the filler, so that its echo can
        // be told from those of other messages.
        le_PutU32(ping, (uint32_t)i);
        DWORD sent = timeGetTime();
        // With a gap a message may be lost (datagrams are not resent): after
        // 2 s the next one goes.
        DWORD giveUp = o.gap ? sent + 2000 : deadline;
        net_Send(ping, sizeof ping);
        bool back = false;
        while (!back && !Expired(deadline) && !Expired(giveUp)) {
            void* data = net_Receive();
            if (!data) {
                Sleep(1);
                continue;
            }
            // A late echo of message 3 that arrives during the wait for message 4 has the wrong
            // number and is dropped; 3 stays counted as lost.
            if (Net.lastReceived.length == PING_SIZE && le_U32((const uint8_t*)data) == (uint32_t)i) back = true;
        }
        if (!back && o.gap && !Expired(deadline)) {
            lost++;
            continue;
        }
        // Reached without an answer when there is no gap or the whole time is up. Either way the
        // run ends, and this message is not added to lost.
        if (!back) break;
        uint32_t rtt = timeGetTime() - sent;
        received++;
        total += rtt;
        if (rtt > worst) worst = rtt;
        if (!o.gap) printf("reply %d: %u ms\n", i, (unsigned)rtt);
        // The gap runs from the send, not from the answer: with a gap of 100 ms and a round trip
        // of 30, this waits about 70 more. Whatever arrives meanwhile is taken and dropped.
        while (o.gap && timeGetTime() - sent < (DWORD)o.gap && !Expired(deadline)) {
            net_Receive();
            Sleep(1);
        }
    }
    if (received) printf("round trips: %d of %d, average %u ms, worst %u ms\n", received, o.count,
        (unsigned)(total / (uint32_t)received), (unsigned)worst);
    else printf("round trips: none of %d came back\n", o.count);
    if (o.gap) printf("lost: %d\n", lost);
    // Teardown reverses the setup: player, session, then library.
    net_DestroyPlayer();
    net_CloseSession();
    net_Shutdown();
    // Multiplying avoids rounding: 9 of 10 gives 90 >= 90 and passes, but 4 of 5 gives 40 >= 45
    // and fails. Messages never sent before the deadline count against the result too, since
    // o.count is the number asked for.
    if (o.gap) return received * 10 >= o.count * 9 ? 0 : 1; // nine in ten came back
    return received == o.count ? 0 : 1;
}

// ---- show ---------------------------------------------------------------------

static void PrintHex(const uint8_t* p, int n)
{
    // Shows at most 32 bytes, so a large message stays on one line.
    for (int i = 0; i < n && i < 32; i++)
        printf("%02x", p[i]);
    if (n > 32) printf("...");
}

static void PrintMessage(const uint8_t* payload, int n)
{
    NetMsg m;
    // A nonzero result is an error code, and m is used only after a 0. A tag without a case below
    // still gets its line with name and length.
    int r = netmsg_Read(payload, n, &m);
    if (r) {
        printf("  message: refused (%s)\n", netmsg_ErrorText(r));
        return;
    }
    printf("  message 0x%04x (%s), length %u\n", m.tag, netmsg_TagName(m.tag), m.length);
    switch (m.tag) {
    case NETMSG_ENUM_REQUEST: printf("  version 0x%08x\n", (unsigned)m.version); break;
    case NETMSG_ENUM_REPLY:
        printf("  version 0x%08x, session token %08x\n", (unsigned)m.version, (unsigned)m.token2);
        printf("  session \"%s\": size %u, flags %u, players %u/%u, user %u %u %u %u\n", m.desc.name,
            (unsigned)m.desc.size, (unsigned)m.desc.flags, (unsigned)m.desc.currentPlayers,
            (unsigned)m.desc.maxPlayers, (unsigned)m.desc.user[0], (unsigned)m.desc.user[1],
            (unsigned)m.desc.user[2], (unsigned)m.desc.user[3]);
        break;
    case NETMSG_CONNECT:
        // Says only whether a password was sent, as Host does, so captured datagrams can be
        // printed without showing it.
        printf("  client token %08x, password %s\n", (unsigned)m.token, m.password[0] ? "given" : "empty");
        break;
    case NETMSG_CONNECT_REPLY:
        printf("  client token %08x, kind %u, reason %u, connection token %08x, server player %08x, %d bytes\n",
            (unsigned)m.token, m.kind, m.reason, (unsigned)m.token2, (unsigned)m.playerId, m.dataLength);
        break;
    case NETMSG_ADD_PLAYER:
        printf("  connection token %08x, request %u, player \"%s\", customer \"%s\", %d bytes of connect data\n",
            (unsigned)m.token, (unsigned)m.request, m.player.name, m.player.customerId, m.dataLength);
        break;
    case NETMSG_ADD_PLAYER_REPLY:
        printf("  status %u, player %08x, client token %08x\n", (unsigned)m.status, (unsigned)m.playerId,
            (unsigned)m.token);
        break;
    case NETMSG_REMOVE_PLAYER:
        printf("  connection token %08x, player %08x\n", (unsigned)m.token, (unsigned)m.playerId);
        break;
    case NETMSG_REMOVE_PLAYER_REPLY:
    case NETMSG_DISCONNECT_REPLY:
        printf("  client token %08x, status %u\n", (unsigned)m.token, (unsigned)m.status);
        break;
    case NETMSG_DISCONNECT: printf("  connection token %08x\n", (unsigned)m.token); break;
    case NETMSG_PLAYER_CREATED:
    case NETMSG_PLAYER_DESTROYED: printf("  player %08x\n", (unsigned)m.playerId); break;
    case NETMSG_QUIET: printf("  %u seconds\n", (unsigned)m.seconds); break;
    case NETMSG_PROBE:
        printf("  reply to %08x port %u, listing %u\n", (unsigned)m.replyAddress, m.replyPort,
            (unsigned)m.listingNumber);
        break;
    case NETMSG_CLIENT_DATA:
    case NETMSG_SERVER_DATA:
        printf("  token %08x, %d bytes of game data: ", (unsigned)m.token, m.dataLength);
        PrintHex(m.data, m.dataLength);
        printf("\n");
        break;
    default: break;
    }
}

// A bad file does not stop the rest. An unreadable file or a refused datagram makes the exit
// status 1; a message refused by PrintMessage shows only in the text.
static int Show(int argc, char** argv)
{
    if (argc < 3) return Usage();
    int failures = 0;
    // Reused for each file, so only the first n bytes belong to the current one.
    static uint8_t payload[SOCKET_BUFFER_SIZE];
    for (int i = 2; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) {
            fprintf(stderr, "%s: cannot read %s\n", kTool, argv[i]);
            failures++;
            continue;
        }
        printf("%s: %zu bytes\n", argv[i], bytes.size());
        int n = 0, flags = 0;
        // The size is checked before it is narrowed to int. Anything longer than a full buffer
        // plus the long header becomes -1 and is reported as too large without being unframed.
        int size = bytes.size() > (size_t)SOCKET_BUFFER_SIZE + SOCKET_LONG_HEADER ? -1 : (int)bytes.size();
        int r = size < 0 ? SOCKET_TOO_LARGE
                         : socket_Unframe((const uint8_t*)bytes.data(), size, payload, sizeof payload, &n, &flags);
        if (r) {
            printf("  datagram: refused (%s)\n", r == SOCKET_TOO_LARGE ? "too large" : "check failed");
            failures++;
            continue;
        }
        // The form is worked out from the bytes: four leading zero bytes, and exactly
        // SOCKET_LONG_HEADER bytes more in the datagram than in its payload.
        bool longForm = size >= 4 && le_U32((const uint8_t*)bytes.data()) == 0 && (size - n) == SOCKET_LONG_HEADER;
        printf("  datagram: %s form, %d payload bytes%s\n", longForm ? "long" : "short", n,
            flags & SOCKET_FLAG_COMPRESSED ? ", compressed" : "");
        // The payload is still compressed here, so its bytes cannot be read as a message.
        if (flags & SOCKET_FLAG_COMPRESSED) continue;
        PrintMessage(payload, n);
    }
    return failures ? 1 : 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* cmd = argv[1];
    // Handled before the options are parsed, because ParseOptions would refuse a second file name
    // as a second target.
    if (strcmp(cmd, "show") == 0) return Show(argc, argv);
    Options o;
    // ParseOptions has already named the bad argument, so the full usage text is not printed.
    if (!ParseOptions(argc, argv, 2, &o)) return 2;
    if (strcmp(cmd, "host") == 0) return Host(o);
    if (strcmp(cmd, "find") == 0) return Find(o);
    if (strcmp(cmd, "join") == 0) return Join(o);
    return Usage();
}
