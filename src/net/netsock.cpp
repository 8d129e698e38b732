/*
 * Runs both sides of a datagram game session, hosting and joining, over one socket, with its state
 * in a single static record. A caller initialises, opens the socket, then either hosts or
 * searches, joins a session the search found, and creates a player. Received datagrams pass
 * through ReceivePass to the dispatcher of the current role, which updates the tables or puts game
 * data and notices on the incoming queue that netsock_Receive empties. Outgoing messages go
 * through Post or the outgoing queue and leave in Flush. Searching and connecting each run on a
 * thread of their own with a separate buffer, and they are stopped before another part reads the
 * same socket.
 */
#include "net/netsock.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/str.h"
#include "net/net.h"
#include "net/netmem.h"
#include "net/queue.h"
#include "net/socket.h"
#include "platform/win32/thread.h"
#include "platform/win32/win32.h"

struct NsConn
{
    int32_t inUse;
    uint32_t address;
    // Aging ticks since the last game data. While a connection lives, only ServerGameData sets
    // this back to 0; other requests do not keep it alive.
    int32_t idle;
    // 0 means half-open: the connection was accepted but has no player yet, or has lost the one it
    // had.
    int32_t hasPlayer;
    int32_t remote;
    uint16_t port;
    // Chosen by the client and written into what the server sends it, so the client can tell its
    // own server's datagrams from others.
    uint32_t clientToken;
    // Chosen by the server and expected back in the client's later messages; a message whose token
    // differs does not act on the connection.
    uint32_t serverToken;
    DWORD halfOpenSince; // when the connection last stood without a player
};

// A player's id is NETSOCK_PLAYER_BASE plus its index in the table. A freed slot therefore gives
// the same id to the next player that takes it, so ids must not be kept after a player is gone.
struct NsPlayer
{
    NetSockPlayerRec rec;
    // Owned by the table: allocated in AddPlayer, released in FreePlayer or FreeTables, and null
    // when the player brought no data.
    uint8_t* data;
    int32_t remote;
    int32_t inUse;
    uint32_t id;
    int32_t conn; // -1: the hosting machine's own player
    int32_t seconds;
    int32_t gameData;
    int32_t gameOver;
};

// One result of a search, told apart by address and port. Entries stay until the next search
// starts, because netsock_JoinSession takes the server's endpoint from here.
struct NsSession
{
    uint32_t address;
    uint16_t port;
    NetSockDesc desc;
    int32_t inUse;
};

// A rate limit's account: answers in thousandths, refilled with the time.
struct NsBucket
{
    uint32_t address;
    DWORD last;
    // One answer costs 1000, so a refill of milliseconds times answers per second needs no
    // division.
    int32_t credit;
    int32_t inUse;
};

// The client's add, remove and disconnect exchanges in flight.
struct NsPending
{
    // Add and remove replies are taken only while this is 1, so a late reply to an exchange
    // already given up changes nothing. There is one record per kind, hence one exchange of each
    // kind at a time.
    int32_t waiting;
    uint32_t request;
    int32_t done;
    uint32_t status;
    uint32_t playerId;
};

struct NsState
{
    int32_t initialised;
    int32_t socketOpen;
    // The role and the open flag are atomic because the connect thread sets them when a join
    // succeeds while the main thread may be reading them.
    std::atomic<int32_t> role;
    std::atomic<int32_t> sessionOpen;
    char host[128];
    uint32_t serverAddress;
    uint16_t serverPort;
    int32_t broadcastJoined;
    uint16_t localPort;
    uint16_t remotePort;
    int32_t serverBinding;
    int32_t compression;
    NetSockDesc desc;
    uint32_t sessionToken;
    // Players and connections both have maxPlayers entries and exist only while hosting. Code that
    // can also run as a client or outside a session has to check them for null first.
    NsPlayer* players;
    NsConn* conns;
    int32_t maxPlayers;
    // On the host, the id of its own local player; on a client, the id the connect reply gave,
    // which netsock_Receive reports as the sender of the server's game data.
    uint32_t serverPlayer;
    // client
    uint32_t connToken;
    // Drawn anew for each join and checked in the server's replies; connToken is its counterpart,
    // given by the server and sent in this side's messages.
    uint32_t clientToken;
    int32_t serverGone;
    int32_t quietSeconds;
    int32_t quietCount;
    // The time up to which quiet seconds have been counted; it moves in steps of 1000 ms so that
    // fractions of a second are not lost.
    DWORD lastSecond;
    uint32_t requestNumber;
    NsPending add, remove, close;
    // buffers
    uint8_t* sysBuffer;
    // Flush copies each outgoing datagram here before sending. It is separate from sysBuffer
    // because a handler may call Flush while its message is still being read from there.
    uint8_t* userBuffer;
    NsSession* sessions;
    MessageQueue in, out; // the side's incoming and outgoing queues
    std::atomic<int32_t> queuesRunning;
    DWORD lastAging;
    // options
    int32_t timeout;
    int32_t invisible;
    int32_t noJoin;
    char customerId[NETMSG_CUSTOMER_MAX + 1];
    // 0 switches the simulated loss off; otherwise the more bits are set, the fewer datagrams are
    // lost.
    uint32_t loseMask;
    uint32_t loseRandom;
    uint32_t reservedBlock;
    uint16_t reservedPort;
    NetSockIdleFn idle;
    // answers to senders without a connection (main thread)
    NsBucket clientSends; // the client's datagrams, against NETSOCK_CLIENT_RATE
    NsBucket answerAll;
    NsBucket answerTo[NETSOCK_ANSWER_ADDRESSES];
    int32_t answersLimited;
    // connect thread
    std::atomic<int32_t> joinActive, joinStop, joinCancelled, joinRunning, joinResult;
    uint8_t joinApplication[16];
    char joinPassword[NETMSG_PASSWORD_MAX + 1];
    uint8_t* joinBuffer;
    // enumeration thread
    std::atomic<int32_t> enumStop, enumRunning;
    NetSockDesc enumFilter;
    NetSockEnumFn enumCallback;
    void* enumUser;
    uint8_t* enumBuffer;
    int32_t enumBroadcast;
};

static NsState s;

// Wipes a secret so it does not linger in freed or reused memory.
static void Wipe(void* p, size_t n)
{
    // The volatile pointer keeps the compiler from dropping these writes as dead stores, which it
    // may do with a plain memset on memory that is not read again.
    volatile uint8_t* v = (volatile uint8_t*)p;
    while (n--)
        *v++ = 0;
}

// Equal texts of a fixed-size field, compared in time that does not depend
// on where they differ.
static int SameSecret(const char* a, const char* b, size_t field)
{
    // Differences are gathered over the whole field without an early exit. Once a text has ended,
    // its remaining bytes count as 0, so leftovers behind the terminator do not matter: in a field
    // of 4, "ab", 0, "x" equals "ab", 0, "y", while "ab" and "abc" differ at the third byte.
    uint8_t diff = 0;
    int endA = 0, endB = 0;
    for (size_t i = 0; i < field; i++) {
        uint8_t ca = endA ? 0 : (uint8_t)a[i];
        uint8_t cb = endB ? 0 : (uint8_t)b[i];
        endA |= ca == 0;
        endB |= cb == 0;
        diff |= (uint8_t)(ca ^ cb);
    }
    return diff == 0;
}

// Counts each malformed datagram, but writes at most 16 log lines for the life of the process,
// since the static count is not reset between sessions. It is atomic because the main, connect and
// search threads all get here.
static void LogDrop(const char* what, uint32_t address, uint16_t port)
{
    // Garbage can arrive in floods: only the first few go to the log.
    static std::atomic<int32_t> logged { 0 };
    Net.counters.malformed++;
    if (logged.fetch_add(1) >= 16) return;
    char text[24];
    socket_AddressText(address, text, sizeof text, 0);
    sys_ErrLogF("Network: dropped a datagram from %s:%u (%s)", text, (unsigned)port, what);
}

// ---- option files ------------------------------------------------------------

static void ReadTimeout()
{
    // The default stands when the file is missing, holds a negative number or does not start with
    // a number. 0 means no time-out at all. "45 s" gives 45, "-5" leaves the default, and "NEVER"
    // gives 0.
    s.timeout = NETSOCK_DEFAULT_TIMEOUT;
    int32_t size = 0;
    char* text = (char*)NetFile::Load("_nstmout.txt", &size);
    if (!text) return;
    char whole[512];
    str_CopyN(whole, sizeof whole, text, (size_t)size);
    netmem_Free(text);
    size_t n = strlen(whole);
    // Without trimming the line end, a file holding "NEVER" and a newline would not match the
    // words below.
    while (n && isspace((unsigned char)whole[n - 1]))
        whole[--n] = 0;
    if (str_ICmp(whole, "0") == 0 || str_ICmp(whole, "NEVER") == 0 || str_ICmp(whole, "NONE") == 0) {
        s.timeout = 0;
        return;
    }
    const char* p = whole;
    while (isspace((unsigned char)*p))
        p++;
    int negative = 0;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (!isdigit((unsigned char)*p)) return;
    int64_t v = 0;
    // The loop stops as soon as the value reaches the 32-bit limit, so the 64-bit product cannot
    // overflow however many digits follow. "99999999999" stops at 9999999999 and is then cut to
    // 2147483647.
    while (isdigit((unsigned char)*p) && v < 0x7FFFFFFF)
        v = v * 10 + (*p++ - '0');
    if (!negative) s.timeout = v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v;
}

static void ReadLoss()
{
    // Read at start-up and again whenever a session is hosted or joined, so a changed file takes
    // effect with the next session. Without the file the mask stays 0 and nothing is lost.
    s.loseMask = 0;
    int32_t size = 0;
    char* text = (char*)NetFile::Load("LOSEPCKT.NFO", &size);
    if (!text) return;
    // Base 0 lets the file give the mask in decimal, in hexadecimal with 0x, or in octal with a
    // leading 0.
    s.loseMask = (uint32_t)strtoul(text, nullptr, 0);
    netmem_Free(text);
    s.loseRandom = timeGetTime() | 1u;
}

static void ReadOptions()
{
    ReadTimeout();
    s.invisible = netfile_Exists("_nsinv.txt");
    s.noJoin = netfile_Exists("_nsnoj.txt");
    s.customerId[0] = 0;
    int32_t size = 0;
    char* text = (char*)NetFile::Load("CUST_ID.DAT", &size);
    if (text) {
        size_t n = 0;
        // The id is the file's first line. The copy ends at a line break, a zero byte, the end of
        // the file or the length limit, whichever comes first.
        while (n < NETMSG_CUSTOMER_MAX - 1 && (int32_t)n < size && text[n] && text[n] != '\r' && text[n] != '\n')
            n++;
        str_CopyN(s.customerId, sizeof s.customerId, text, n);
        netmem_Free(text);
    }
    ReadLoss();
}

// Simulated loss: a datagram is processed only when the mask meets the draw.
static int KeepDatagram()
{
    if (!s.loseMask) return 1;
    // A linear congruential step; the low four bits are shifted out before the test. A mask of 1
    // looks at one bit and keeps about half of the datagrams, while a mask of 3 keeps about three
    // in four.
    s.loseRandom = s.loseRandom * 214013u + 2531011u;
    return (s.loseMask & (s.loseRandom >> 4)) != 0;
}

// ---- queues ------------------------------------------------------------------

static int StartQueues()
{
    if (queue_Init(&s.in) != 0 || queue_Init(&s.out) != 0) {
        queue_Destroy(&s.in);
        queue_Destroy(&s.out);
        return -1;
    }
    // Set after both queues are ready, because other code takes this flag as leave to use them.
    s.queuesRunning = 1;
    return 0;
}

static void StopQueues()
{
    // The exchange lets just the first call destroy the queues; a second call finds 0 and returns.
    if (!s.queuesRunning.exchange(0)) return;
    queue_Destroy(&s.in);
    queue_Destroy(&s.out);
}

// Puts an event on the incoming queue as if it were a message, so the game gets it through
// netsock_Receive in order with the data around it. The sender is 0, which no table id equals as
// long as NETSOCK_PLAYER_BASE is above 0. With the queues stopped the event is dropped.
static void Notice(uint16_t tag, uint32_t value)
{
    uint8_t m[8];
    int n = tag == NETMSG_SESSION_GONE ? netmsg_WriteBare(m, sizeof m, tag) : netmsg_WriteWord(m, sizeof m, tag, value);
    if (s.queuesRunning) queue_Put(&s.in, m, n, 0, 0, 0);
}

static int TakeAnswer(NsBucket* b, DWORD now, int32_t burst, int32_t rate);

// Whether the client may send one more datagram now. Its game paces its own
// packets; this is the floor under every loop above: what is over the rate
// waits in the queue for a later service pass, in order.
static int ClientMaySend()
{
    if (s.role != NETSOCK_ROLE_CLIENT) return 1;
    // Tested before the account is charged, so that a pass with nothing to send costs no credit.
    if (queue_Count(&s.out) == 0) return 0;
    return TakeAnswer(&s.clientSends, timeGetTime(), NETSOCK_CLIENT_BURST, NETSOCK_CLIENT_RATE);
}

// Sends what the outgoing queue holds (a client: what its rate allows).
static void Flush()
{
    // A client may leave messages behind here when its rate is used up; the next Flush, usually
    // from ClientService, goes on with them. The server sends until its queue is empty.
    if (!s.queuesRunning) return;
    int32_t length;
    uint32_t address, port;
    while (ClientMaySend() && queue_Get(&s.out, s.userBuffer, NETSOCK_BUFFER, &length, &address, &port) != 0) {
        // Only the server compresses, and only when the option is set and the compressor is ready;
        // a client's datagrams go out as they are.
        if (s.role == NETSOCK_ROLE_SERVER && s.compression && compress_Enabled())
            socket_SendCompressedTo(s.userBuffer, length, address, (uint16_t)port);
        else
            socket_SendTo(s.userBuffer, length, address, (uint16_t)port);
    }
}

// Queues a message for address:port; sent at once when the queues are not
// running (replies outside a session).
static int Post(const uint8_t* m, int n, uint32_t address, uint16_t port)
{
    // A length of 0 or less is refused here, so callers can pass on a message writer's result
    // unchecked. A return of 0 means the message was accepted, not that it has left: on a client
    // over its rate it is still in the queue.
    if (n <= 0) return NETSOCK_BAD_ARGUMENT;
    if (!s.queuesRunning) return socket_SendTo(m, n, address, port) == 0 ? 0 : NETSOCK_NO_SOCKET;
    if (queue_Put(&s.out, m, n, address, port, 0) == 0) return NETSOCK_BUSY;
    Flush();
    return 0;
}

// ---- server tables -----------------------------------------------------------

static NsConn* FindConn(uint32_t address, uint16_t port)
{
    // Starts at 1 to pass over the host's own entry. Address and port must both match, so two
    // clients behind one address are separate connections.
    for (int32_t i = 1; s.conns && i < s.maxPlayers; i++)
        if (s.conns[i].inUse && s.conns[i].address == address && s.conns[i].port == port) return &s.conns[i];
    return nullptr;
}

// Turns an id back into its table index. An id below the base, past the table or of an unused slot
// gives nullptr, so ids that arrive from the network can be passed in directly.
static NsPlayer* FindPlayer(uint32_t id)
{
    if (!s.players || id < NETSOCK_PLAYER_BASE) return nullptr;
    uint32_t index = id - NETSOCK_PLAYER_BASE;
    if (index >= (uint32_t)s.maxPlayers || !s.players[index].inUse) return nullptr;
    return &s.players[index];
}

// The notice and the change to the connection come before the memset because they need the
// player's id and connection index. The connection itself stays open; CloseConn is the one that
// removes both.
static void FreePlayer(NsPlayer* p, int notify)
{
    if (notify && p->remote) Notice(NETMSG_PLAYER_DESTROYED, p->id);
    if (p->conn >= 0 && s.conns) {
        // Without its player the connection is half-open again, and goes
        // unless it creates another soon.
        s.conns[p->conn].hasPlayer = 0;
        s.conns[p->conn].halfOpenSince = timeGetTime();
    }
    netmem_Free(p->data);
    memset(p, 0, sizeof *p);
    if (s.desc.currentPlayers) s.desc.currentPlayers--;
}

// Frees the players on the connection first, each with a notice to the game, because FreePlayer
// still writes to the entry. Zeroing the entry afterwards marks it free and forgets its tokens.
static void CloseConn(int32_t index)
{
    for (int32_t i = 0; i < s.maxPlayers; i++)
        if (s.players[i].inUse && s.players[i].conn == index) FreePlayer(&s.players[i], 1);
    memset(&s.conns[index], 0, sizeof s.conns[index]);
}

// Takes the first free slot and returns nullptr when there is none or memory runs out. A conn of
// -1 makes a local player; 0 or more ties the player to that connection and marks it remote.
static NsPlayer* AddPlayer(const NetSockPlayerRec* rec, const void* data, int32_t length, int32_t conn)
{
    for (int32_t i = 0; i < s.maxPlayers; i++) {
        NsPlayer* p = &s.players[i];
        if (p->inUse) continue;
        memset(p, 0, sizeof *p);
        // The data is copied before the slot is marked in use, so a failed allocation leaves the
        // slot free and the player count unchanged.
        if (length > 0) {
            p->data = (uint8_t*)netmem_Alloc(length, 0, "player->Data.UserBuffer");
            if (!p->data) return nullptr;
            memcpy(p->data, data, (size_t)length);
        }
        p->rec = *rec;
        // The stored length is that of the data actually copied, not the one the record came with;
        // netsock_GetPlayer reports it to the game.
        p->rec.dataLength = (uint32_t)(length > 0 ? length : 0);
        p->rec.dataWord = 0;
        p->inUse = 1;
        p->id = NETSOCK_PLAYER_BASE + (uint32_t)i;
        p->conn = conn;
        p->remote = conn >= 0;
        if (conn >= 0) {
            NsConn* c = &s.conns[conn];
            c->hasPlayer = 1;
            c->remote = 1;
            // A player without a customer id gets one made from its endpoint, so that the field is
            // not empty: address 0x0A000001 with port 0x1234 gives "0a000001:1234".
            if (!p->rec.customerId[0])
                str_Format(p->rec.customerId, sizeof p->rec.customerId, "%08x:%04x", (unsigned)c->address,
                    (unsigned)c->port);
        }
        s.desc.currentPlayers++;
        Net.counters.playersCreated++;
        return p;
    }
    return nullptr;
}

static void FreeTables()
{
    // Also used when hosting fails halfway, so either table may be null here. With maxPlayers back
    // at 0, loops over the tables do nothing.
    if (s.players)
        for (int32_t i = 0; i < s.maxPlayers; i++)
            netmem_Free(s.players[i].data);
    netmem_Free(s.players);
    netmem_Free(s.conns);
    s.players = nullptr;
    s.conns = nullptr;
    s.maxPlayers = 0;
}

// ---- answers to senders without a connection --------------------------------------
//
// A search answer is twelve times its request and a refusal goes wherever the
// sender's address says: with a forged address the server would flood someone
// else. Such answers are rationed per address and overall; whoever is over
// the ration gets nothing and retries later as an honest client does anyway.

static void ResetAnswerLimits()
{
    // A zeroed account has inUse 0, which TakeAnswer reads as a new one and fills to the full
    // burst.
    memset(&s.answerAll, 0, sizeof s.answerAll);
    memset(s.answerTo, 0, sizeof s.answerTo);
    s.answersLimited = 0;
}

// Refills the account for the time gone and takes one answer when it holds one.
static int TakeAnswer(NsBucket* b, DWORD now, int32_t burst, int32_t rate)
{
    // With a burst of 3 and a rate of 2 per second, a new account grants three answers at once.
    // After another 400 ms it holds 800 and refuses; 100 ms later it holds 1000 and grants one.
    if (!b->inUse) {
        b->inUse = 1;
        b->last = now;
        b->credit = burst * 1000;
    }
    // The unsigned difference stays right when the millisecond clock wraps to 0 after about 49.7
    // days.
    DWORD gone = now - b->last;
    b->last = now;
    // Past the burst's refill time every account is full: no overflow to fear.
    if (gone >= (DWORD)(burst * 1000 / rate + 1) * 1000u) b->credit = burst * 1000;
    else b->credit += (int32_t)gone * rate;
    // Caps the credit at the burst, so a long silence does not save up a larger one.
    if (b->credit > burst * 1000) b->credit = burst * 1000;
    // A refusal keeps the part already earned, so frequent asking does not delay the next grant.
    if (b->credit < 1000) return 0;
    b->credit -= 1000;
    return 1;
}

// The account of one address: its own, else a full one gone idle, else none
// (the table is busy with other senders: the answer is refused).
static NsBucket* AnswerAccount(uint32_t address, DWORD now)
{
    uint32_t h = (address * 2654435761u) >> 24; // 0..255
    NsBucket* idle = nullptr;
    // Looks through all eight slots even after finding an idle one, because the address may have
    // its own account further on; taking the idle slot at once would give it a second full burst.
    for (int32_t k = 0; k < 8; k++) {
        NsBucket* b = &s.answerTo[(h + (uint32_t)k) % NETSOCK_ANSWER_ADDRESSES];
        if (b->inUse && b->address == address) return b;
        // Idle long enough to be full again: it may serve another address.
        int full = !b->inUse || now - b->last >= (DWORD)(NETSOCK_ANSWER_BURST / NETSOCK_ANSWER_RATE + 1) * 1000u;
        // Full accounts lose nothing when they are handed on. The refill time is rounded up to
        // whole seconds: a burst of 5 at 2 per second needs 2.5 seconds, and 5 / 2 + 1 makes it 3.
        if (full && !idle) idle = b;
    }
    if (idle) {
        // The zeroed slot has inUse 0, so the TakeAnswer that follows in MayAnswer opens it with a
        // full burst.
        memset(idle, 0, sizeof *idle);
        idle->address = address;
    }
    return idle;
}

// Whether an answer may go to address; counted and logged when not.
static int MayAnswer(uint32_t address, uint16_t port)
{
    DWORD now = timeGetTime();
    NsBucket* b = AnswerAccount(address, now);
    // The address's own account comes first: a sender over its ration is refused there and does
    // not use up the credit shared by everyone.
    if (b && TakeAnswer(b, now, NETSOCK_ANSWER_BURST, NETSOCK_ANSWER_RATE)
        && TakeAnswer(&s.answerAll, now, NETSOCK_ANSWER_ALL_BURST, NETSOCK_ANSWER_ALL_RATE))
        return 1;
    s.answersLimited++;
    // Floods make many: the first few and then every 1,000th go to the log.
    if (s.answersLimited <= 8 || s.answersLimited % 1000 == 0) {
        char text[24];
        socket_AddressText(address, text, sizeof text, 0);
        sys_ErrLogF("Network: held back an answer to %s:%u (%ld over the rate so far)", text, (unsigned)port,
            (long)s.answersLimited);
    }
    return 0;
}

// Sends an answer to a sender that has no connection, within the ration.
static void PostAnswer(const uint8_t* m, int n, uint32_t address, uint16_t port)
{
    if (MayAnswer(address, port)) Post(m, n, address, port);
}

// ---- server receive ------------------------------------------------------------

static void ServerAnswerEnum(const NetMsg* m, uint32_t address, uint16_t port)
{
    // Silent when the server is invisible, speaks another version or hosts another application;
    // those cases are settled before the ration is charged.
    if (s.invisible || m->version != NETMSG_VERSION || memcmp(m->application, s.desc.application, 16) != 0) return;
    // The bare request and one padded to the answer's size are both
    // answered; the answer is rationed, not the request's size.
    if (!MayAnswer(address, port)) return;
    // An endpoint that searches while it still has a player here loses that connection. This comes
    // before the reply is written, so the player count in the answer is already lower. Half-open
    // entries are left alone.
    for (int32_t i = 1; i < s.maxPlayers; i++)
        if (s.conns[i].inUse && s.conns[i].hasPlayer && s.conns[i].address == address && s.conns[i].port == port)
            CloseConn(i);
    uint8_t reply[NETMSG_ENUM_REPLY_SIZE];
    int n = netmsg_WriteEnumReply(reply, sizeof reply, s.desc.application, &s.desc, s.sessionToken);
    // Post rather than PostAnswer, because MayAnswer has already charged this answer above.
    Post(reply, n, address, port);
}

// The entry a new connection takes. A connect request costs the sender one
// datagram and the server an entry until the player is created: half-open
// connections are therefore limited per address, and a new request may take
// the place of the oldest half-open one (the sender's own when it holds its
// share, else anyone's when the table is full), so that connect requests that
// are never completed cannot keep players out. An entry younger than the
// grace is never taken: *busy is then set and the request goes unanswered.
// nullptr without busy: the table is full of players.
static NsConn* NewConnEntry(uint32_t address, uint16_t port, int* busy)
{
    *busy = 0;
    const DWORD now = timeGetTime();
    NsConn *free = nullptr, *oldest = nullptr, *ownOldest = nullptr;
    int32_t own = 0;
    // One pass finds the first free entry, the oldest half-open one and the sender's own oldest.
    // Ages are compared as differences from now, which also holds across a clock wrap: at 5000,
    // entries from 1000 and 3000 are 4000 and 2000 old, and the first is picked.
    for (int32_t i = 1; i < s.maxPlayers; i++) {
        NsConn* c = &s.conns[i];
        if (!c->inUse) {
            if (!free) free = c;
            continue;
        }
        if (c->hasPlayer) continue;
        if (!oldest || now - c->halfOpenSince > now - oldest->halfOpenSince) oldest = c;
        if (c->address != address) continue;
        own++;
        if (!ownOldest || now - c->halfOpenSince > now - ownOldest->halfOpenSince) ownOldest = c;
    }
    // A sender at its share must give up its own oldest entry even when others are free. With a
    // share of 4, its fifth unfinished request replaces its first.
    NsConn* take = own >= NETSOCK_HALF_OPEN_PER_ADDRESS ? ownOldest : free ? free : oldest;
    // A free entry needs no clearing out, and nullptr here means that players hold every remote
    // entry.
    if (!take || !take->inUse) return take;
    if (now - take->halfOpenSince < NETSOCK_HALF_OPEN_GRACE_MS) {
        *busy = 1;
        return nullptr;
    }
    static std::atomic<int32_t> logged { 0 };
    if (logged.fetch_add(1) < 8) {
        char text[24];
        socket_AddressText(address, text, sizeof text, 0);
        sys_ErrLogF("Network: a connect request from %s:%u takes the place of a half-open connection", text,
            (unsigned)port);
    }
    // Empties the entry before it is handed out; the pointer difference gives its index.
    CloseConn((int32_t)(take - s.conns));
    return take;
}

static void ServerConnect(const NetMsg* m, uint32_t address, uint16_t port)
{
    uint8_t reply[NETMSG_CONNECT_REPLY_SIZE];
    uint16_t reason = 0;
    // The first check that fails decides the reason. A request that fails any of them does not
    // reach the table, so an existing connection from the same endpoint is left as it was.
    if (memcmp(m->application, s.desc.application, 16) != 0) reason = NETMSG_REASON_APPLICATION;
    else if (s.desc.password[0] && !SameSecret(m->password, s.desc.password, NETMSG_PASSWORD_MAX))
        reason = NETMSG_REASON_PASSWORD;
    else if (s.noJoin) reason = NETMSG_REASON_NO_JOIN;
    NsConn* c = reason ? nullptr : FindConn(address, port);
    if (c) {
        // A repeated request (our answer was lost) gets the same answer; a
        // different token from the same endpoint gets none.
        if (c->clientToken != m->token) return;
    } else if (!reason) {
        int busy = 0;
        c = NewConnEntry(address, port, &busy);
        // Half-open connections younger than the grace fill what this sender
        // may take: no answer, the client asks again a second later.
        if (busy) return;
        // When players fill the table, a sender at the reserved port and in the reserved block
        // still gets in, at the cost of entry 1. The lowest address byte is ignored: block
        // 0x0A010200 covers 0x0A010200 to 0x0A0102FF. Port 0 turns this off.
        if (!c && s.reservedPort && port == s.reservedPort && (address & 0xFFFFFF00u) == (s.reservedBlock & 0xFFFFFF00u)
            && s.maxPlayers > 1) {
            uint8_t bye[12];
            // Written before CloseConn, which wipes the token and address it needs. The client
            // takes an unasked disconnect reply with its own token and status 0 as the end of its
            // session.
            int n = netmsg_WriteTokenStatus(bye, sizeof bye, NETMSG_DISCONNECT_REPLY, s.conns[1].clientToken, 0);
            Post(bye, n, s.conns[1].address, s.conns[1].port);
            CloseConn(1);
            c = &s.conns[1];
        }
        if (!c) {
            reason = NETMSG_REASON_NO_JOIN;
        } else {
            memset(c, 0, sizeof *c);
            c->inUse = 1;
            c->address = address;
            c->port = port;
            c->clientToken = m->token;
            // The client learns this token from the reply and must show it to add a player, send
            // data or leave.
            c->serverToken = socket_RandomToken();
            c->halfOpenSince = timeGetTime();
        }
    }
    // A refusal goes to a sender without a verified place here and so counts against the ration;
    // the acceptance below goes out without one.
    if (reason) {
        int n = netmsg_WriteConnectReply(reply, sizeof reply, m->token, NETMSG_REFUSED, reason, 0, s.serverPlayer);
        PostAnswer(reply, n, address, port);
        return;
    }
    int n = netmsg_WriteConnectReply(reply, sizeof reply, m->token, NETMSG_ACCEPTED, 0, c->serverToken, s.serverPlayer);
    Post(reply, n, address, port);
}

static void ServerAddPlayer(const NetMsg* m, uint32_t address, uint16_t port)
{
    uint8_t reply[16];
    NsConn* c = FindConn(address, port);
    uint32_t status = 1, id = NETMSG_NO_PLAYER;
    if (c && c->serverToken == m->token) {
        int32_t conn = (int32_t)(c - s.conns);
        NsPlayer* p = nullptr;
        // A connection holds one player at most. A repeated request, sent because the reply was
        // lost, finds the player already made and gets the same id back instead of a second
        // player.
        for (int32_t i = 0; i < s.maxPlayers && !p; i++)
            if (s.players[i].inUse && s.players[i].conn == conn) p = &s.players[i];
        if (!p) {
            p = AddPlayer(&m->player, m->data, m->dataLength, conn);
            if (p) Notice(NETMSG_PLAYER_CREATED, p->id);
        }
        if (p) {
            status = 0;
            id = p->id;
        }
    }
    // A refusal carries no token: the sender may not be who it claims.
    int n = netmsg_WriteAddPlayerReply(reply, sizeof reply, status, id, status == 0 ? c->clientToken : 0);
    if (status == 0) Post(reply, n, address, port);
    else PostAnswer(reply, n, address, port);
}

static void ServerRemovePlayer(const NetMsg* m, uint32_t address, uint16_t port)
{
    uint8_t reply[12];
    NsConn* c = FindConn(address, port);
    // A wrong token gets no reply at all, so the sender learns nothing from trying.
    if (!c || c->serverToken != m->token) return;
    NsPlayer* p = FindPlayer(m->playerId);
    uint32_t status = 1;
    // The id comes from the message, so the player must also belong to this very connection;
    // otherwise one client could remove another's player.
    if (p && p->conn == (int32_t)(c - s.conns)) {
        FreePlayer(p, 1);
        status = 0;
    }
    int n = netmsg_WriteTokenStatus(reply, sizeof reply, NETMSG_REMOVE_PLAYER_REPLY, c->clientToken, status);
    Post(reply, n, address, port);
}

static void ServerDisconnect(const NetMsg* m, uint32_t address, uint16_t port)
{
    uint8_t reply[12];
    NsConn* c = FindConn(address, port);
    if (!c) {
        PostAnswer(reply, netmsg_WriteTokenStatus(reply, sizeof reply, NETMSG_DISCONNECT_REPLY, 0, 1), address, port);
        return;
    }
    if (c->serverToken != m->token) return;
    // Kept aside because CloseConn zeroes the entry and the reply still has to carry the client's
    // token.
    uint32_t token = c->clientToken;
    CloseConn((int32_t)(c - s.conns));
    Post(reply, netmsg_WriteTokenStatus(reply, sizeof reply, NETMSG_DISCONNECT_REPLY, token, 0), address, port);
}

static void ServerGameData(const NetMsg* m, uint32_t address, uint16_t port)
{
    NsConn* c = FindConn(address, port);
    // Token and player are both required: a half-open connection cannot deliver game data.
    if (!c || c->serverToken != m->token || !c->hasPlayer) {
        Net.counters.refusedSender++;
        return;
    }
    int32_t conn = (int32_t)(c - s.conns);
    for (int32_t i = 0; i < s.maxPlayers; i++) {
        NsPlayer* p = &s.players[i];
        if (!p->inUse || p->conn != conn) continue;
        // Any game data counts as a sign of life, even an empty message, which is not passed on to
        // the game.
        c->idle = 0;
        p->gameData++;
        if (m->dataLength > 0) queue_Put(&s.in, m->data, m->dataLength, p->id, 0, 1);
        return;
    }
}

static void ServerDispatch(const uint8_t* d, int size, uint32_t address, uint16_t port)
{
    NetMsg m;
    int r = netmsg_Read(d, size, &m);
    // Unknown message kinds are only counted, while malformed ones also go to the log through
    // LogDrop.
    if (r == NETMSG_ERR_UNKNOWN) {
        Net.counters.unknownServer++;
        return;
    }
    if (r) {
        LogDrop(netmsg_ErrorText(r), address, port);
        return;
    }
    switch (m.tag) {
    case NETMSG_ENUM_REQUEST: ServerAnswerEnum(&m, address, port); break;
    case NETMSG_CONNECT: ServerConnect(&m, address, port); break;
    case NETMSG_ADD_PLAYER: ServerAddPlayer(&m, address, port); break;
    case NETMSG_REMOVE_PLAYER: ServerRemovePlayer(&m, address, port); break;
    case NETMSG_DISCONNECT: ServerDisconnect(&m, address, port); break;
    case NETMSG_CLIENT_DATA: ServerGameData(&m, address, port); break;
    case NETMSG_PROBE:
        // Answered only while the server is listed and the probe names its listing number. The
        // reply goes to the address given in the message, not to the sender, and skips the
        // outgoing queue.
        if (Net.listing && m.listingNumber == Net.listingNumber) {
            uint8_t reply[4];
            socket_SendTo(reply, netmsg_WriteBare(reply, sizeof reply, NETMSG_PROBE_REPLY), m.replyAddress,
                m.replyPort);
        }
        break;
    case NETMSG_IGNORED:
    case NETMSG_PROBE_REPLY: break;
    default: Net.counters.unknownServer++; break;
    }
}

// Server aging, once a second: idle connections time out.
static void ServerAging()
{
    DWORD now = timeGetTime();
    // Several callers run this, so the clock decides whether a tick is due. The time is then set
    // to now rather than moved on by a second: after a stall of 10 seconds idle grows by 1, so
    // players are not timed out for the server's own pause.
    if (now - s.lastAging <= 1000) return;
    s.lastAging = now;
    for (int32_t i = 1; i < s.maxPlayers; i++) {
        NsConn* c = &s.conns[i];
        if (!c->inUse) continue;
        c->idle++;
        // A time-out of 0 turns off the idle limit but not the half-open limit below.
        if (s.timeout && c->idle > s.timeout) CloseConn(i);
        // A connection that has not created its player in time is dropped.
        else if (!c->hasPlayer && now - c->halfOpenSince >= NETSOCK_HALF_OPEN_MS) CloseConn(i);
    }
    for (int32_t i = 0; i < s.maxPlayers; i++)
        if (s.players[i].inUse && s.players[i].remote) s.players[i].seconds++;
}

// ---- client receive ----------------------------------------------------------

static void ClientDispatch(const uint8_t* d, int size)
{
    // ReceivePass has already matched the sender's address and port to the server's. The token
    // checks below also keep out messages meant for an earlier join from the same endpoint.
    NetMsg m;
    int r = netmsg_Read(d, size, &m);
    if (r == NETMSG_ERR_UNKNOWN) {
        Net.counters.unknownClient++;
        return;
    }
    if (r) {
        LogDrop(netmsg_ErrorText(r), s.serverAddress, s.serverPort);
        return;
    }
    // Any readable message from the server ends the quiet spell, even one whose token is refused
    // below.
    s.quietSeconds = 0;
    s.quietCount = 0;
    switch (m.tag) {
    case NETMSG_ADD_PLAYER_REPLY:
        // The handler only records the result; the wait loop in netsock_CreatePlayer sees done and
        // goes on from there. The remove and disconnect replies work the same way.
        if (s.add.waiting && m.token == s.clientToken) {
            s.add.done = 1;
            s.add.status = m.status;
            s.add.playerId = m.playerId;
        }
        break;
    case NETMSG_REMOVE_PLAYER_REPLY:
        if (s.remove.waiting && m.token == s.clientToken) {
            s.remove.done = 1;
            s.remove.status = m.status;
        }
        break;
    case NETMSG_DISCONNECT_REPLY:
        if (s.close.waiting && m.token == s.clientToken) {
            s.close.done = 1;
            s.close.status = m.status;
        } else if (m.token == s.clientToken && m.status == 0 && !s.serverGone) {
            // The server gave our place to its service: the session is over.
            s.serverGone = 1;
            Notice(NETMSG_SESSION_GONE, 0);
        }
        break;
    case NETMSG_SESSION_GONE:
        // The flag makes sure the game hears of the end once, even if the server's message comes
        // several times. It also ends the wait loops.
        if (!s.serverGone) {
            s.serverGone = 1;
            Notice(NETMSG_SESSION_GONE, 0);
        }
        break;
    case NETMSG_SERVER_DATA:
        if (m.token != s.clientToken) {
            Net.counters.refusedSender++;
            break;
        }
        if (m.dataLength > 0) queue_Put(&s.in, m.data, m.dataLength, s.serverPlayer, 0, 1);
        break;
    case NETMSG_IGNORED:
    // The server answers a repeated connect request again, so copies of the connect reply can
    // still arrive once the session is open; they need no action.
    case NETMSG_CONNECT_REPLY:
    case NETMSG_PROBE:
    case NETMSG_PROBE_REPLY: break;
    default: Net.counters.unknownClient++; break;
    }
}

// Whether a datagram from a sender without a connection may be looked at:
// only the requests that open one, search, probe or ask about one. The rest
// (game data above all) is dropped before any work, so a flood from strangers
// costs little more than its reading.
static int StrangerMayAsk(const uint8_t* d, int size)
{
    // The tag is read from the first two bytes, so a shorter datagram must be turned away before
    // that.
    if (size < 4) return 0;
    switch (le_U16(d)) {
    case NETMSG_ENUM_REQUEST:
    case NETMSG_CONNECT:
    case NETMSG_ADD_PLAYER:
    case NETMSG_DISCONNECT:
    case NETMSG_PROBE: return 1;
    default: return 0;
    }
}

// Takes what the socket holds and hands it to the side's handler: on the
// main thread until the socket is empty or the time budget is spent, so the
// kernel's buffer never overflows under a flood while the game still gets
// its turn.
static void ReceivePass()
{
    DWORD start = timeGetTime();
    for (int i = 0; i < NETSOCK_RECEIVE_MAX && s.sessionOpen && s.queuesRunning; i++) {
        // The clock is read once every 64 datagrams, first at i = 63, so a pass handles at least
        // 64 waiting datagrams before the budget can end it.
        if ((i & 63) == 63 && timeGetTime() - start >= NETSOCK_RECEIVE_BUDGET_MS) break;
        uint32_t address = 0;
        uint16_t port = 0;
        int length = 0;
        int r = socket_Receive(s.sysBuffer, NETSOCK_BUFFER, &address, &port, &length);
        // Success with length 0 means that the socket is empty. An error skips one datagram and
        // the loop goes on.
        if (r == 0 && length == 0) break;
        if (r != 0 || !KeepDatagram()) continue;
        if (s.role == NETSOCK_ROLE_SERVER) {
            if (!FindConn(address, port) && !StrangerMayAsk(s.sysBuffer, length)) {
                Net.counters.refusedSender++;
                continue;
            }
            ServerDispatch(s.sysBuffer, length, address, port);
        } else if (address == s.serverAddress && port == s.serverPort) {
            ClientDispatch(s.sysBuffer, length);
        } else {
            Net.counters.refusedSender++;
        }
    }
}

// Client service: sends what waits, counts the seconds without a word from
// the server, posts the quiet notices and gives the server up after the time-out.
static void ClientService()
{
    Flush();
    DWORD now = timeGetTime();
    // Catches up on whole seconds and leaves the rest for later: after 2,300 ms two seconds are
    // counted and 300 ms remain. The guard bounds the work after a very long pause.
    for (int guard = 0; guard < 3600 && now - s.lastSecond >= 1000; guard++) {
        s.lastSecond += 1000;
        s.quietSeconds++;
        if (s.serverGone) continue;
        // Notices begin in the 16th quiet second and then come at a fixed interval: if
        // NETSOCK_QUIET_EVERY were 5, they would come at 20, 25 and 30 seconds.
        if (s.quietSeconds >= 16) {
            s.quietCount++;
            if (s.quietCount % NETSOCK_QUIET_EVERY == 0) Notice(NETMSG_QUIET, (uint32_t)s.quietSeconds);
        }
        // A time-out of 60 gives the server up in the 61st quiet second; 0 waits without limit.
        if (s.timeout && s.quietSeconds > s.timeout) {
            Notice(NETMSG_SESSION_GONE, 0);
            s.serverGone = 1;
        }
    }
    // If the guard ended the loop, the time still owed is dropped so that the next pass does not
    // go on counting it.
    if (now - s.lastSecond >= 1000) s.lastSecond = now;
}

static void ServerService()
{
    Flush();
    ServerAging();
}

// One pass of the client's wait loops.
static void WaitPass()
{
    // Keeps the session going while a call blocks. Game data that arrives meanwhile collects on
    // the incoming queue for the next netsock_Receive, and the idle callback lets the program do
    // its own work.
    ReceivePass();
    ClientService();
    if (s.idle) s.idle();
    Sleep(NETSOCK_WAIT_PASS_MS);
}

// ---- start and stop -------------------------------------------------------------

int netsock_Init()
{
    // A second start first closes all that the earlier one opened. The idle callback and the
    // reserved endpoint are not reset here and carry over.
    if (s.initialised) netsock_Shutdown();
    s.role = NETSOCK_ROLE_NONE;
    s.sessionOpen = 0;
    s.socketOpen = 0;
    s.host[0] = 0;
    s.serverAddress = 0;
    s.serverPort = 0;
    s.broadcastJoined = 0;
    s.serverBinding = 0;
    s.compression = 0;
    s.joinActive = s.joinStop = s.joinCancelled = s.joinRunning = 0;
    s.joinResult = 0;
    s.enumStop = s.enumRunning = 0;
    s.queuesRunning = 0;
    ReadOptions();
    s.sysBuffer = (uint8_t*)netmem_Alloc(NETSOCK_BUFFER, 0, "NetSock.sys_buffer");
    s.userBuffer = (uint8_t*)netmem_Alloc(NETSOCK_BUFFER, 0, "NetSock.user_buffer");
    s.joinBuffer = (uint8_t*)netmem_Alloc(NETSOCK_BUFFER, 0, "NetSock.connectthread.buffer");
    s.enumBuffer = (uint8_t*)netmem_Alloc(NETSOCK_BUFFER, 0, "NetSock.enumthread.buffer");
    s.sessions = (NsSession*)netmem_Alloc(NETSOCK_SESSIONS * (int32_t)sizeof(NsSession), NETMEM_ZERO,
        "NetSock.enumthread.SessionBuffer");
    if (!s.sysBuffer || !s.userBuffer || !s.joinBuffer || !s.enumBuffer || !s.sessions) {
        // Marked as initialised because netsock_Shutdown does nothing otherwise; this way it frees
        // the buffers that were allocated.
        s.initialised = 1;
        netsock_Shutdown();
        return NETSOCK_NO_TABLES;
    }
    s.localPort = s.remotePort = NETSOCK_DEFAULT_PORT;
    s.initialised = 1;
    return 0;
}

void netsock_Shutdown()
{
    if (!s.initialised) return;
    // Comes before the buffers are freed because it waits for the connect and search threads,
    // which write into them.
    netsock_CloseSocket();
    netmem_Free(s.sysBuffer);
    netmem_Free(s.userBuffer);
    netmem_Free(s.joinBuffer);
    netmem_Free(s.enumBuffer);
    netmem_Free(s.sessions);
    s.sysBuffer = s.userBuffer = s.joinBuffer = s.enumBuffer = nullptr;
    s.sessions = nullptr;
    s.initialised = 0;
}

int netsock_OpenSocket(const char* host)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    // The search thread reads the server address that is about to change.
    netsock_StopEnumeration();
    str_Copy(s.host, sizeof s.host, host ? host : "");
    s.serverAddress = host ? socket_ResolveAddress(host, 1) : 0;
    if (!s.socketOpen) {
        // Passed by pointer, so socket_Open can report the port it took, and the result is kept.
        // When the socket is already open only the host changes.
        uint16_t port = s.localPort;
        int r = socket_Open(s.serverBinding ? SOCKET_BIND_SERVER : SOCKET_BIND_CLIENT, &port, s.remotePort);
        if (r) return NETSOCK_NO_SOCKET_OPENED;
        s.localPort = port;
        s.socketOpen = 1;
        compress_Load(nullptr);
    }
    return 0;
}

int netsock_CloseSocket()
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    // The threads are stopped first and the session closed next, while the socket can still carry
    // its goodbye; the socket goes last.
    netsock_CancelJoin();
    netsock_StopEnumeration();
    netsock_CloseSession();
    if (s.socketOpen) socket_Close();
    s.socketOpen = 0;
    return 0;
}

int netsock_SetPorts(uint16_t local, uint16_t remote)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    // An open socket keeps its local port, and this value is used when netsock_OpenSocket next
    // opens one. The remote port applies at once.
    s.localPort = local;
    s.remotePort = remote;
    socket_SetRemotePort(remote);
    return 0;
}

int netsock_SetServerBinding(int32_t flag)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    // Read by netsock_OpenSocket when it opens the socket, so it has to be set before that.
    s.serverBinding = flag != 0;
    return 0;
}

int netsock_GetBoundPort(uint16_t* port)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    if (!port) return NETSOCK_BAD_ARGUMENT;
    *port = socket_BoundPort();
    return 0;
}

int netsock_SetCompression(int32_t flag)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    s.compression = flag != 0;
    return 0;
}

void netsock_SetIdle(NetSockIdleFn idle)
{
    s.idle = idle;
}

void netsock_SetReservedEndpoint(uint32_t addressBlock, uint16_t port)
{
    s.reservedBlock = addressBlock;
    s.reservedPort = port;
}

// ---- hosting ----------------------------------------------------------------------

int netsock_HostSession(const NetSockDesc* desc)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    if (!desc) return NETSOCK_BAD_ARGUMENT;
    if (desc->size != NETMSG_DESC_SIZE) return NETSOCK_BAD_DESC_SIZE;
    if (desc->maxPlayers < 1 || desc->maxPlayers > NETSOCK_MAX_PLAYERS) return NETSOCK_BAD_ARGUMENT;
    // Checked arguments come first, so a bad call does not end a running session.
    if (s.sessionOpen) netsock_CloseSession();
    netsock_StopEnumeration();
    s.desc = *desc;
    // The table sets this count itself through AddPlayer and FreePlayer, and search answers carry
    // it.
    s.desc.currentPlayers = 0;
    if (s.desc.password[0]) s.desc.flags |= NETMSG_DESC_PASSWORD;
    // Entry 0 of the connections belongs to the host, so a limit of 8 leaves room for seven remote
    // connections, and a limit of 1 for none.
    s.maxPlayers = (int32_t)desc->maxPlayers;
    s.players = (NsPlayer*)netmem_Alloc(s.maxPlayers * (int32_t)sizeof(NsPlayer), NETMEM_ZERO,
        "NetSock.serverthread.netsockplayerarray");
    s.conns = (NsConn*)netmem_Alloc(s.maxPlayers * (int32_t)sizeof(NsConn), NETMEM_ZERO,
        "NetSock.serverthread.netsockconnectionarray");
    if (!s.players || !s.conns || StartQueues() != 0) {
        FreeTables();
        Wipe(s.desc.password, sizeof s.desc.password);
        return NETSOCK_NO_TABLES;
    }
    s.sessionToken = socket_RandomToken();
    ResetAnswerLimits();
    // Marked in use with an endpoint of all one bits, so that entry 0 is not free.
    s.conns[0].inUse = 1;
    s.conns[0].address = 0xFFFFFFFFu;
    s.conns[0].port = 0xFFFF;
    s.serverPlayer = NETMSG_NO_PLAYER;
    ReadLoss();
    s.lastAging = timeGetTime();
    // The role and the open flag come last, once the tables, queues and token are in place.
    s.role = NETSOCK_ROLE_SERVER;
    s.sessionOpen = 1;
    return 0;
}

static void ClientLeave()
{
    // Ends the client side without telling the server; netsock_CloseSession says goodbye first,
    // while a cancelled join calls this directly. The socket stays open.
    StopQueues();
    s.sessionOpen = 0;
    s.role = NETSOCK_ROLE_NONE;
    s.connToken = s.clientToken = 0;
    s.serverPlayer = NETMSG_NO_PLAYER;
}

int netsock_CloseSession()
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (s.role == NETSOCK_ROLE_SERVER) {
        uint8_t gone[4];
        int n = netmsg_WriteBare(gone, sizeof gone, NETMSG_SESSION_GONE);
        // Sends the data still queued ahead of the goodbye. The goodbye itself goes straight to
        // the socket, once to each connection with a player, and no answer is awaited.
        Flush();
        for (int32_t i = 1; i < s.maxPlayers; i++)
            if (s.conns[i].inUse && s.conns[i].hasPlayer) socket_SendTo(gone, n, s.conns[i].address, s.conns[i].port);
        s.sessionOpen = 0;
        StopQueues();
        // Players are freed without notices, since the session and its queues are already closed.
        for (int32_t i = 0; i < s.maxPlayers; i++)
            if (s.players[i].inUse) FreePlayer(&s.players[i], 0);
        FreeTables();
        Wipe(s.desc.password, sizeof s.desc.password);
        memset(&s.desc, 0, sizeof s.desc);
        s.role = NETSOCK_ROLE_NONE;
        s.serverPlayer = NETMSG_NO_PLAYER;
        return 0;
    }
    // Client: say goodbye and wait for the answer, resending now and then.
    uint8_t m[12];
    int n = netmsg_WriteWord(m, sizeof m, NETMSG_DISCONNECT, s.connToken);
    // Cleared and set to waiting before the request goes out, so that its reply finds the record
    // ready.
    s.close = NsPending {};
    s.close.waiting = 1;
    int sinceSend = 0;
    Post(m, n, s.serverAddress, s.serverPort);
    for (int pass = 0; pass < NETSOCK_REMOVE_PASSES && !s.close.done && !s.serverGone; pass++) {
        WaitPass();
        // The count is raised before the test: with a limit of 10 the goodbye is repeated on every
        // 11th pass.
        if (++sinceSend > NETSOCK_CLOSE_RESEND) {
            Post(m, n, s.serverAddress, s.serverPort);
            sinceSend = 0;
        }
    }
    s.close.waiting = 0;
    ClientLeave();
    return 0;
}

// ---- joining ----------------------------------------------------------------------

// The connect thread's check of one datagram: a connect reply from the
// server with our token ends the join.
static void ConnectReply(const uint8_t* d, int size, uint32_t address, uint16_t port)
{
    if (address != s.serverAddress || port != s.serverPort) {
        Net.counters.refusedSender++;
        return;
    }
    NetMsg m;
    int r = netmsg_Read(d, size, &m);
    if (r) {
        if (r != NETMSG_ERR_UNKNOWN) LogDrop(netmsg_ErrorText(r), address, port);
        return;
    }
    // The token ties the reply to this join. An answer to an earlier attempt carries another token
    // and is ignored.
    if (m.tag != NETMSG_CONNECT_REPLY || m.token != s.clientToken) return;
    int32_t result;
    if (m.kind == NETMSG_ACCEPTED) {
        s.serverPlayer = m.playerId;
        s.connToken = m.token2;
        s.serverGone = 0;
        s.quietSeconds = s.quietCount = 0;
        // Started afresh here, before the session opens, so the time spent joining does not count
        // as silence from the server.
        s.lastSecond = timeGetTime();
        memset(&s.clientSends, 0, sizeof s.clientSends);
        if (StartQueues() != 0) {
            result = NETSOCK_NO_TABLES;
        } else {
            ReadLoss();
            // The order matters to the main thread: queues first, then the role, then the open
            // flag, because it tests the open flag before it picks the side's service by role.
            s.role = NETSOCK_ROLE_CLIENT;
            s.sessionOpen = 1;
            result = 0;
        }
    } else if (m.kind == NETMSG_REFUSED) {
        result = m.reason == NETMSG_REASON_PASSWORD  ? NETSOCK_JOIN_PASSWORD
            : m.reason == NETMSG_REASON_NO_JOIN ? NETSOCK_JOIN_NO_PLAYERS
                                                  : NETSOCK_JOIN_REFUSED;
    } else {
        return;
    }
    s.joinResult = result; // written last: the main thread reads the rest after it
    s.joinStop = 1;
}

// Takes the connect replies waiting on the socket.
static void DrainConnectReplies()
{
    // Stops right after the deciding reply, so datagrams behind it stay on the socket for
    // ReceivePass.
    for (int i = 0; i < NETSOCK_RECEIVE_BATCH && !s.joinStop; i++) {
        uint32_t address = 0;
        uint16_t port = 0;
        int length = 0;
        int r = socket_Receive(s.joinBuffer, NETSOCK_BUFFER, &address, &port, &length);
        if (r == 0 && length == 0) break;
        if (r == 0) ConnectReply(s.joinBuffer, length, address, port);
    }
}

static void ConnectThread(void*)
{
    uint8_t request[NETMSG_CONNECT_SIZE];
    // Built once and sent unchanged, token included, so the server sees repeats as the same
    // request and gives the same answer instead of another entry.
    int n = netmsg_WriteConnect(request, sizeof request, s.joinApplication, s.clientToken, s.joinPassword);
    while (!s.joinStop) {
        socket_SendTo(request, n, s.serverAddress, s.serverPort);
        // About a second between requests, looking for the answer every
        // 10 ms, so neither an answer nor a cancel waits long.
        for (int slice = 0; slice < 100 && !s.joinStop; slice++) {
            DrainConnectReplies();
            if (!s.joinStop) Sleep(10);
        }
    }
    Wipe(request, sizeof request);
    // The last write of the thread. netsock_JoinSession and netsock_CancelJoin wait for it before
    // they touch the join's data again.
    s.joinRunning = 0;
}

int netsock_JoinSession(const NetSockDesc* desc)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    // The caller repeats this call to follow a join. It returns pending while the thread runs,
    // then the result once; the call after that starts a new join. The descriptor is not looked at
    // during the polling.
    if (s.joinActive) {
        if (s.joinRunning) return NETSOCK_JOIN_PENDING;
        s.joinActive = 0;
        Wipe(s.joinPassword, sizeof s.joinPassword);
        int32_t r = s.joinResult;
        // A thread that ended without a result must not be reported as pending, or the caller
        // would go on asking with nothing at work.
        return r == NETSOCK_JOIN_PENDING ? NETSOCK_BAD_ARGUMENT : r;
    }
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    if (!desc) return NETSOCK_BAD_ARGUMENT;
    if (desc->size != NETMSG_DESC_SIZE) return NETSOCK_BAD_DESC_SIZE;
    if (s.sessionOpen) return NETSOCK_SESSION_OPEN;
    // The search thread writes the table that is read next and takes datagrams from the same
    // socket.
    netsock_StopEnumeration();
    const NsSession* found = nullptr;
    // The session is found by its instance id, so only one that the last search listed can be
    // joined.
    for (int32_t i = 0; i < NETSOCK_SESSIONS && !found; i++)
        if (s.sessions[i].inUse && memcmp(s.sessions[i].desc.instance, desc->instance, 16) == 0) found = &s.sessions[i];
    if (!found) return NETSOCK_NOT_LISTED;
    s.serverAddress = found->address;
    s.serverPort = found->port;
    s.broadcastJoined = s.enumBroadcast;
    // A broadcast search tries several ports; from here on the one that answered is used.
    if (s.enumBroadcast) {
        s.remotePort = found->port;
        socket_SetRemotePort(found->port);
    }
    memcpy(s.joinApplication, desc->application, 16);
    str_Copy(s.joinPassword, sizeof s.joinPassword, desc->password);
    s.clientToken = socket_RandomToken();
    if (socket_Rebind() != 0) {
        // The socket counts as closed now, so the next netsock_OpenSocket opens a new one.
        s.socketOpen = 0;
        return NETSOCK_NO_SOCKET;
    }
    // All flags are set before the thread starts; set afterwards, they could overwrite a result it
    // had already written.
    s.joinStop = 0;
    s.joinCancelled = 0;
    s.joinResult = NETSOCK_JOIN_PENDING;
    s.joinRunning = 1;
    s.joinActive = 1;
    if (plat_BeginThread(ConnectThread, nullptr) == PLAT_THREAD_FAILED) {
        // Without its thread the join would wait for ever: say so now.
        s.joinRunning = 0;
        s.joinActive = 0;
        Wipe(s.joinPassword, sizeof s.joinPassword);
        sys_ErrLogF("Network: the connect thread could not be started");
        return NETSOCK_THREAD_FAILED;
    }
    return NETSOCK_JOIN_PENDING;
}

void netsock_CancelJoin()
{
    if (!s.joinActive) return;
    s.joinCancelled = 1;
    s.joinStop = 1;
    // Blocks until the thread has ended. It looks at the stop flag about every 10 ms, so the wait
    // is normally short.
    while (s.joinRunning)
        Sleep(10);
    s.joinActive = 0;
    Wipe(s.joinPassword, sizeof s.joinPassword);
    // A reply may have been taken just before the cancel: undo it.
    if (s.joinResult == 0 && s.role == NETSOCK_ROLE_CLIENT) ClientLeave();
}

// ---- enumeration ----------------------------------------------------------------

static void EnumReply(const uint8_t* d, int size, uint32_t address, uint16_t port)
{
    // A search of one host takes answers from that address on any port; a broadcast search takes
    // them from anyone.
    if (!s.enumBroadcast && address != s.serverAddress) {
        Net.counters.refusedSender++;
        return;
    }
    NetMsg m;
    int r = netmsg_Read(d, size, &m);
    if (r || m.tag != NETMSG_ENUM_REPLY) {
        if (r && r != NETMSG_ERR_UNKNOWN) LogDrop(netmsg_ErrorText(r), address, port);
        return;
    }
    if (memcmp(m.application, s.enumFilter.application, 16) != 0 || m.desc.size != NETMSG_DESC_SIZE) return;
    NsSession* e = nullptr;
    // A server already listed is updated in place, so repeated answers do not fill the table. A
    // new one takes the first free entry and is left out when there is none.
    for (int32_t i = 0; i < NETSOCK_SESSIONS && !e; i++)
        if (s.sessions[i].inUse && s.sessions[i].address == address && s.sessions[i].port == port) e = &s.sessions[i];
    for (int32_t i = 0; i < NETSOCK_SESSIONS && !e; i++)
        if (!s.sessions[i].inUse) e = &s.sessions[i];
    if (!e) return;
    e->address = address;
    e->port = port;
    e->desc = m.desc;
    e->desc.password[0] = 0;
    static const uint8_t zero[16] = {};
    // A server that sends no instance id gets one made from its address and port.
    // netsock_JoinSession looks sessions up by this id, and two such servers would otherwise look
    // the same.
    if (memcmp(e->desc.instance, zero, 16) == 0) {
        le_PutU32(e->desc.instance, address);
        le_PutU32(e->desc.instance + 4, port);
    }
    e->inUse = 1;
}

static void SendEnumRequest()
{
    // Padded to the answer's size: earlier servers of ours answered nothing
    // smaller, and the padding costs a search nothing.
    uint8_t request[NETMSG_ENUM_REPLY_SIZE];
    memset(request, 0, sizeof request);
    netmsg_WriteEnumRequest(request, sizeof request, s.enumFilter.application);
    if (!s.enumBroadcast) {
        socket_SendTo(request, sizeof request, s.serverAddress, s.remotePort);
        return;
    }
    // A broadcast goes to 16 ports: from remote port 6000 with a step of 10 it would reach 6000,
    // 6010 and so on up to 6150.
    for (int k = 0; k < 16; k++)
        socket_SendTo(request, sizeof request, SOCKET_BROADCAST, (uint16_t)(s.remotePort + k * SOCKET_PORT_STEP));
}

static void SendDirectConnect()
{
    // Goes out with each round of search requests, but only when the option is set. The bytes not
    // filled in below are sent as 0.
    if (!Net.directConnect) return;
    uint8_t m[48];
    memset(m, 0, sizeof m);
    le_PutU16(m + 4, 64);
    le_PutU16(m + 6, Net.directPort2);
    le_PutU32(m + 8, Net.directAddress2);
    le_PutU32(m + 12, Net.directValue);
    socket_SendTo(m, sizeof m, Net.directAddress1, Net.directPort1);
}

static void EnumThread(void*)
{
    SendDirectConnect();
    SendEnumRequest();
    int passes = 0;
    while (!s.enumStop) {
        for (int i = 0; i < NETSOCK_RECEIVE_BATCH && !s.enumStop; i++) {
            uint32_t address = 0;
            uint16_t port = 0;
            int length = 0;
            int r = socket_Receive(s.enumBuffer, NETSOCK_BUFFER, &address, &port, &length);
            if (r == 0 && length == 0) break;
            if (r == 0) EnumReply(s.enumBuffer, length, address, port);
        }
        // With the 20 ms sleep, 101 passes make about two seconds between requests, which makes up
        // for lost requests and answers.
        if (++passes > 100) {
            passes = 0;
            SendDirectConnect();
            SendEnumRequest();
        }
        Sleep(20);
        // Looked at again after the sleep, so that no new round of callbacks begins once a stop
        // was asked for.
        if (s.enumStop) break;
        // The callback runs on this thread and gets every known session again on each pass, so it
        // must expect repeats. It must not call netsock_StopEnumeration, or a function that does:
        // that call would wait for this very thread to end.
        for (int32_t i = 0; i < NETSOCK_SESSIONS; i++)
            if (s.sessions[i].inUse && s.enumCallback) s.enumCallback(&s.sessions[i].desc, s.enumUser);
    }
    s.enumRunning = 0;
}

int netsock_StartEnumeration(const NetSockDesc* filter, NetSockEnumFn callback, void* user)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    // A search, a join and a session all read the same socket and would take each other's
    // datagrams.
    if (s.sessionOpen || s.joinActive) return NETSOCK_SESSION_OPEN;
    if (s.enumRunning) return NETSOCK_ENUM_RUNNING;
    if (!filter) return NETSOCK_BAD_ARGUMENT;
    s.enumFilter = *filter;
    Wipe(s.enumFilter.password, sizeof s.enumFilter.password);
    s.enumCallback = callback;
    s.enumUser = user;
    // Depends on the host given to netsock_OpenSocket: the broadcast address searches the local
    // network, any other address asks that one machine.
    s.enumBroadcast = s.serverAddress == SOCKET_BROADCAST;
    memset(s.sessions, 0, NETSOCK_SESSIONS * sizeof(NsSession));
    s.enumStop = 0;
    s.enumRunning = 1;
    if (plat_BeginThread(EnumThread, nullptr) == PLAT_THREAD_FAILED) {
        s.enumRunning = 0;
        sys_ErrLogF("Network: the enumeration thread could not be started");
        return NETSOCK_THREAD_FAILED;
    }
    return 0;
}

int netsock_StopEnumeration()
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.enumRunning) return NETSOCK_ENUM_NOT_RUNNING;
    s.enumStop = 1;
    // Returns once the thread is done, after which the session table no longer changes and can be
    // read without a lock.
    while (s.enumRunning)
        Sleep(0);
    return 0;
}

// ---- players ------------------------------------------------------------------------

int netsock_CreatePlayer(uint32_t* id, const NetSockPlayerRec* rec, const void* data, int32_t length, int32_t local)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (!id || !rec || length < 0 || length > NETMSG_MAX_CONNECT_DATA || (length && !data)) return NETSOCK_BAD_ARGUMENT;
    if (s.role == NETSOCK_ROLE_SERVER) {
        // A local player gets connection -1 and becomes the server player; any other made here is
        // tied to the host's entry 0.
        NsPlayer* p = AddPlayer(rec, data, length, local ? -1 : 0);
        if (!p) return NETSOCK_NO_TABLES;
        *id = p->id;
        if (local) s.serverPlayer = p->id;
        return 0;
    }
    NetSockPlayerRec sent = *rec;
    // The customer id read from the option file replaces whatever the caller put in the record.
    str_Copy(sent.customerId, sizeof sent.customerId, s.customerId);
    uint8_t* m = (uint8_t*)netmem_Alloc(NETMSG_ADD_PLAYER_SIZE + length, 0, "NetSock.addplayer");
    if (!m) return NETSOCK_NO_TABLES;
    int n = netmsg_WriteAddPlayer(m, NETMSG_ADD_PLAYER_SIZE + length, s.connToken, ++s.requestNumber, &sent, data,
        length);
    s.add = NsPending {};
    s.add.waiting = 1;
    Post(m, n, s.serverAddress, s.serverPort);
    // The answer may be lost: ask again now and then, but not for ever.
    int passes = 0, tries = 1;
    // Blocks until the server answers, is gone, or the tries are used up: with 3 tries of 10
    // passes each, that is 30 passes. Each repeat sends the same bytes, and the server answers a
    // repeat with the same player.
    while (!s.add.done && !s.serverGone && tries <= NETSOCK_CREATE_TRIES) {
        WaitPass();
        if (++passes >= NETSOCK_CREATE_RESEND) {
            passes = 0;
            tries++;
            Post(m, n, s.serverAddress, s.serverPort);
        }
    }
    netmem_Free(m);
    s.add.waiting = 0;
    // A refusal, a lost server and no answer at all give the caller the same result.
    if (!s.add.done || s.add.status != 0) return NETSOCK_JOIN_NO_PLAYERS;
    *id = s.add.playerId;
    return 0;
}

int netsock_DestroyPlayer(uint32_t id)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (s.role == NETSOCK_ROLE_SERVER) {
        NsPlayer* p = FindPlayer(id);
        if (!p) return NETSOCK_NO_PLAYER;
        // Cleared first, so that no later connect reply names a player who is gone.
        if (p->id == s.serverPlayer) s.serverPlayer = NETMSG_NO_PLAYER;
        // The remote client is not told, and its connection stays, half-open again, until it adds
        // a player or ages out. netsock_DropPlayer is the call that ends the connection as well.
        FreePlayer(p, 1);
        return 0;
    }
    uint8_t m[12];
    int n = netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, s.connToken, id);
    s.remove = NsPending {};
    s.remove.waiting = 1;
    Post(m, n, s.serverAddress, s.serverPort);
    // The request is sent once and not repeated. Without an answer the result is
    // NETSOCK_BAD_ARGUMENT, while a refusal by the server gives NETSOCK_NO_PLAYER.
    for (int pass = 0; pass < NETSOCK_REMOVE_PASSES && !s.remove.done && !s.serverGone; pass++)
        WaitPass();
    s.remove.waiting = 0;
    if (!s.remove.done) return NETSOCK_BAD_ARGUMENT;
    return s.remove.status == 0 ? 0 : NETSOCK_NO_PLAYER;
}

int netsock_DropPlayer(uint32_t id)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (s.role != NETSOCK_ROLE_SERVER) return NETSOCK_NEEDS_SERVER;
    NsPlayer* p = FindPlayer(id);
    // Leaves out local players and those on the host's entry 0, which have no remote client to
    // tell.
    if (!p || p->conn < 1 || !s.conns[p->conn].inUse) return NETSOCK_NO_PLAYER;
    const NsConn c = s.conns[p->conn];
    uint8_t bye[12];
    // Sent before the entry is wiped. The client treats this unasked reply, with its own token and
    // status 0, as the end of the session.
    Post(bye, netmsg_WriteTokenStatus(bye, sizeof bye, NETMSG_DISCONNECT_REPLY, c.clientToken, 0), c.address, c.port);
    CloseConn(p->conn);
    return 0;
}

int netsock_GetPlayer(uint32_t id, NetSockPlayerRec* rec, const void** data, int32_t* length)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    NsPlayer* p = s.role == NETSOCK_ROLE_SERVER ? FindPlayer(id) : nullptr;
    if (!p) return NETSOCK_NO_PLAYER;
    if (rec) *rec = p->rec;
    // The pointer leads into the table's own memory. The caller must not free it, nor use it once
    // the player is removed or the session closed.
    if (data) *data = p->data;
    if (length) *length = (int32_t)p->rec.dataLength;
    return 0;
}

int netsock_GetServerPlayer(uint32_t* id)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (!id) return NETSOCK_BAD_ARGUMENT;
    *id = s.serverPlayer;
    return s.serverPlayer == NETMSG_NO_PLAYER ? NETSOCK_NO_PLAYER : 0;
}

int netsock_GetPlayerAddress(uint32_t id, uint32_t* address, uint16_t* port)
{
    // Cleared before any check, so the outputs hold 0 on every failure, and also for the host's
    // local player, which succeeds without an endpoint.
    if (address) *address = 0;
    if (port) *port = 0;
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (s.role == NETSOCK_ROLE_CLIENT && id == s.serverPlayer) {
        if (address) *address = s.serverAddress;
        if (port) *port = s.serverPort;
        return 0;
    }
    NsPlayer* p = s.role == NETSOCK_ROLE_SERVER ? FindPlayer(id) : nullptr;
    if (!p) return NETSOCK_NO_PLAYER;
    if (p->conn >= 0) {
        if (address) *address = s.conns[p->conn].address;
        if (port) *port = s.conns[p->conn].port;
    }
    return 0;
}

// ---- game data ------------------------------------------------------------------------

int netsock_SendToServer(const void* data, int32_t n)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (s.role != NETSOCK_ROLE_CLIENT) return NETSOCK_NEEDS_CLIENT;
    if (n <= 0 || n > NETMSG_MAX_GAME_DATA || !data) return NETSOCK_BAD_ARGUMENT;
    uint8_t m[NETMSG_DATA_HEADER + NETMSG_MAX_GAME_DATA + NETMSG_DATA_TRAILER];
    int size = netmsg_WriteData(m, sizeof m, NETMSG_CLIENT_DATA, s.connToken, data, n);
    // Success means queued: ClientService sends at once what the rate allows, and the rest follows
    // on later passes. A full queue gives NETSOCK_BUSY and the data is not taken.
    if (queue_Put(&s.out, m, size, s.serverAddress, s.serverPort, 0) == 0) return NETSOCK_BUSY;
    ClientService();
    return 0;
}

int netsock_SendToPlayer(const void* data, int32_t n, uint32_t id)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen) return NETSOCK_NO_SESSION;
    if (s.role != NETSOCK_ROLE_SERVER) return NETSOCK_NEEDS_SERVER;
    if (n <= 0 || n > NETMSG_MAX_GAME_DATA || !data) return NETSOCK_BAD_ARGUMENT;
    NsPlayer* p = FindPlayer(id);
    // The host's own player has no connection to send to.
    if (!p || p->conn < 0) return NETSOCK_NO_PLAYER;
    const NsConn* c = &s.conns[p->conn];
    uint8_t m[NETMSG_DATA_HEADER + NETMSG_MAX_GAME_DATA + NETMSG_DATA_TRAILER];
    int size = netmsg_WriteData(m, sizeof m, NETMSG_SERVER_DATA, c->clientToken, data, n);
    if (queue_Put(&s.out, m, size, c->address, c->port, 0) == 0) return NETSOCK_BUSY;
    ServerService();
    return 0;
}

int netsock_Receive(void* buffer, int32_t capacity, int32_t* length, uint32_t* sender)
{
    if (length) *length = 0;
    if (sender) *sender = 0;
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.sessionOpen || !s.queuesRunning) return NETSOCK_NO_MESSAGE;
    // Returns one message per call, but each call also reads the socket and runs the side's
    // service, so a game that polls this keeps the session alive.
    ReceivePass();
    if (s.role == NETSOCK_ROLE_SERVER) ServerService();
    else ClientService();
    for (;;) {
        int32_t n = 0;
        uint32_t from = 0, value = 0;
        int r = queue_Get(&s.in, buffer, capacity, &n, &from, &value);
        if (r == 0) return NETSOCK_NO_MESSAGE;
        if (r < 0) continue; // larger than the caller can take: dropped
        // For game data the sender is a player id: the sending player on the server, the server
        // player on a client. Notices carry 0.
        if (length) *length = n;
        if (sender) *sender = from;
        return 0;
    }
}

int netsock_SendRaw(const void* data, int32_t n, uint32_t address, uint16_t port)
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    // Needs only an open socket: it passes by the queues, the client's rate and the compression.
    return socket_SendTo(data, n, address, port) == 0 ? 0 : NETSOCK_BAD_ARGUMENT;
}

int netsock_CountGameOver()
{
    if (!s.initialised) return NETSOCK_NOT_INITIALISED;
    if (!s.socketOpen) return NETSOCK_NO_SOCKET;
    if (s.role != NETSOCK_ROLE_SERVER || !s.sessionOpen) return 0;
    for (int32_t i = 0; i < s.maxPlayers; i++) {
        NsPlayer* p = &s.players[i];
        // Counts for remote players whose connection is still there; the host's own player is left
        // out.
        if (p->inUse && p->remote && p->conn >= 0 && s.conns[p->conn].inUse) p->gameOver++;
    }
    return 0;
}

void netsock_ServerTick()
{
    // Does nothing on a client or outside a session, so it can be called at any time. Messages it
    // reads wait on the incoming queue until netsock_Receive fetches them.
    if (!s.initialised || !s.sessionOpen || s.role != NETSOCK_ROLE_SERVER) return;
    // Read between the game's frames too: a socket read only when the game
    // asks for messages overflows under a flood and the players' data is
    // lost with the garbage.
    ReceivePass();
    Flush();
    ServerAging();
}

void netsock_GetStats(NetSockStats* out)
{
    // The output must not be null. It can be filled before start-up as well, since the table loops
    // check for null and the queues are counted only while they run.
    memset(out, 0, sizeof *out);
    out->initialised = s.initialised;
    out->socketOpen = s.socketOpen;
    out->role = s.role;
    out->sessionOpen = s.sessionOpen;
    // Leaves out entry 0, which is in use for as long as a session is hosted and would add a
    // connection that is not one.
    for (int32_t i = 1; s.conns && i < s.maxPlayers; i++)
        out->connections += s.conns[i].inUse;
    for (int32_t i = 0; s.players && i < s.maxPlayers; i++)
        out->players += s.players[i].inUse;
    if (s.queuesRunning) out->queued = queue_Count(&s.in) + queue_Count(&s.out);
    out->timeout = s.timeout;
    out->quietSeconds = s.quietSeconds;
    out->serverGone = s.serverGone;
    out->joinRunning = s.joinRunning;
    out->enumRunning = s.enumRunning;
    out->currentPlayers = s.desc.currentPlayers;
    out->answersLimited = s.answersLimited;
}
