// The internet provider: the network API mapped onto NetSock.
#include <cstring>

#include "core/bytes.h"
#include "core/str.h"
#include "net/net.h"
#include "net/netmem.h"
#include "net/netsock.h"

// Sizes shared by the buffer handling and the send loop below.
enum : int32_t
{
    // Bytes in s_message. Init allocates this much and Receive passes the same figure down as the
    // limit, so the two must stay equal.
    INET_MESSAGE_BUFFER = 32768,
    // Upper bound on attempts in SendRetrying; without it a library that stayed busy would hold
    // the caller for ever.
    INET_BUSY_TRIES = 2048,
};

// Receive hands this buffer itself to its caller, so a message is readable only until the next
// Receive or Shutdown.
static uint8_t* s_message;
// Set to 1 by a successful HostSession and to 0 by Init and by a join attempt. Receive reads it to
// decide whether a player's departure is reported.
static int32_t s_hosting;

static int Init(const NetProvider*)
{
    if (netsock_Init() != 0) return 1;
    s_message = (uint8_t*)netmem_Alloc(INET_MESSAGE_BUFFER, 0, "MessageBuffer (inet_Init)");
    if (!s_message) {
        // Undo the first step here: after a failed start net_SelectProvider drops the provider and
        // leaves Net.initialised at 0, so Shutdown would not be called for it.
        netsock_Shutdown();
        return 1;
    }
    s_hosting = 0;
    return 0;
}

static void Shutdown()
{
    netsock_Shutdown();
    netmem_Free(s_message);
    s_message = nullptr;
}

static int InitConnection(const char* host)
{
    if (netsock_OpenSocket(host) != 0) return 1;
    Net.connection = NET_CONNECTION_TCPIP;
    return 0;
}

static void ResetConnection()
{
    NetSockStats st;
    netsock_GetStats(&st);
    // With no socket open, Net.connection is left as it stands.
    if (!st.socketOpen) return;
    netsock_CloseSocket();
    Net.connection = NET_CONNECTION_NONE;
}

// Called back during an enumeration. The first test keeps sessions of other applications out of
// the list; the second drops repeated answers from a session already listed, since one host can be
// found many times. A listed session therefore keeps the player count it had when first seen.
static void SessionFound(const NetSockDesc* d, void*)
{
    if (memcmp(d->application, &Net.application, 16) != 0 || net_FindSession(d->instance)) return;
    net_AddSession(d->name, d->instance, d->application, (d->flags & NETMSG_DESC_PASSWORD) != 0,
        (int32_t)d->currentPlayers, (int32_t)d->maxPlayers, d->user);
}

static int EnumSessions()
{
    if (!Net.initialised) return -1;
    NetSockDesc filter;
    memset(&filter, 0, sizeof filter);
    filter.size = NETMSG_DESC_SIZE;
    memcpy(filter.application, &Net.application, 16);
    int r = netsock_StartEnumeration(&filter, SessionFound, nullptr);
    // A search already under way counts as success, so the caller may ask again at any time
    // without stopping it first.
    return r == 0 || r == NETSOCK_ENUM_RUNNING ? 0 : -1;
}

static int StopEnumSessions()
{
    netsock_StopEnumeration();
    return 0;
}

// Returns 0 when joined, 1 while the join is pending, -2 for a password refusal, -3 when no
// players are allowed in, and -1 for anything else, including a null session. Enumeration is
// stopped before the join starts.
static int JoinSession(const NetAPISession* session, const char* password)
{
    if (!session) return -1;
    netsock_StopEnumeration();
    NetSockDesc d;
    memset(&d, 0, sizeof d);
    d.size = NETMSG_DESC_SIZE;
    memcpy(d.instance, session->instance, 16);
    memcpy(d.application, session->application, 16);
    str_Copy(d.password, sizeof d.password, password ? password : "");
    // Cleared before the attempt, so even a failed join ends the hosting role as far as Receive is
    // concerned.
    s_hosting = 0;
    int r = netsock_JoinSession(&d);
    // The password lives in this stack record only for the call; wipe it before any of the returns
    // below.
    memset(d.password, 0, sizeof d.password);
    switch (r) {
    case 0: return 0;
    case NETSOCK_JOIN_PENDING: return 1;
    case NETSOCK_JOIN_PASSWORD: return -2;
    case NETSOCK_JOIN_NO_PLAYERS: return -3;
    default: return -1;
    }
}

static int HostSession(const char* name, const char* password, int32_t maxPlayers, uint32_t user1, uint32_t user2,
    uint32_t user3, uint32_t user4)
{
    // The count becomes unsigned below, where a negative value would turn into a huge limit.
    if (maxPlayers < 1) return -1;
    NetSockDesc d;
    memset(&d, 0, sizeof d);
    d.size = NETMSG_DESC_SIZE;
    d.flags = NETMSG_DESC_HOST_FLAGS;
    d.maxPlayers = (uint32_t)maxPlayers;
    str_Copy(d.name, sizeof d.name, name ? name : "");
    str_Copy(d.password, sizeof d.password, password ? password : "");
    memcpy(d.application, &Net.application, 16);
    d.user[0] = user1;
    d.user[1] = user2;
    d.user[2] = user3;
    d.user[3] = user4;
    int r = netsock_HostSession(&d);
    memset(d.password, 0, sizeof d.password);
    if (r != 0) return -1;
    s_hosting = 1;
    return 0;
}

static void CloseSession()
{
    netsock_CloseSession();
}

// Creates this machine's player and records its id in Net.ownPlayer, which DestroyPlayer later
// uses. When local is set the same id also becomes Net.serverPlayer. On failure neither id
// changes.
static int CreatePlayer(const char* name, int32_t local, const void* data, int32_t length)
{
    NetSockPlayerRec rec;
    memset(&rec, 0, sizeof rec);
    str_Copy(rec.name, sizeof rec.name, name ? name : "");
    // A negative length is recorded as 0, since the field is unsigned.
    rec.dataLength = (uint32_t)(length > 0 ? length : 0);
    uint32_t id = 0;
    if (netsock_CreatePlayer(&id, &rec, data, length, local) != 0) return 1;
    if (local) Net.serverPlayer = id;
    Net.ownPlayer = id;
    return 0;
}

static int DestroyPlayer()
{
    return netsock_DestroyPlayer(Net.ownPlayer) == 0 ? 0 : 1;
}

static int DropPlayer(uint32_t id)
{
    return netsock_DropPlayer(id) == 0 ? 0 : 1;
}

static int ReturnZero()
{
    return 0;
}

// Returns the next message from a player, or null when nothing is waiting. Library messages,
// marked by sender 0, are consumed inside the loop, so the notice callbacks run on the caller's
// thread, and one call may fire several before it returns.
static void* Receive()
{
    Net.lastReceived.data = s_message;
    // Reset first, so a null return does not leave the previous message's length behind.
    Net.lastReceived.length = 0;
    if (!Net.initialised || !s_message) return nullptr;
    for (;;) {
        int32_t length = 0;
        uint32_t sender = 0;
        if (netsock_Receive(s_message, INET_MESSAGE_BUFFER, &length, &sender) != 0) return nullptr;
        if (sender != 0) {
            Net.lastReceived.sender = sender;
            Net.lastReceived.length = length;
            return s_message;
        }
        NetMsg m;
        // An unreadable library message is skipped and the loop goes on to the next one.
        if (netmsg_Read(s_message, length, &m) != NETMSG_OK) continue;
        switch (m.tag) {
        case NETMSG_PLAYER_CREATED: {
            Net.lastReceived.playerCounter++;
            Net.lastReceived.sender = m.playerId;
            // Null and 0 are set beforehand, so a lookup that stores nothing reports no connect
            // data instead of an earlier player's.
            const void* data = nullptr;
            int32_t dataLength = 0;
            netsock_GetPlayer(m.playerId, nullptr, &data, &dataLength);
            Net.lastReceived.connectData = data;
            Net.lastReceived.connectLength = dataLength;
            if (Net.playerAdded) Net.playerAdded();
            break;
        }
        case NETMSG_PLAYER_DESTROYED:
            // On a machine that joined, departures change neither the counter nor the last sender.
            if (!s_hosting) break;
            Net.lastReceived.sender = m.playerId;
            Net.lastReceived.playerCounter--;
            if (Net.playerRemoved) Net.playerRemoved();
            break;
        case NETMSG_SESSION_GONE:
            if (Net.serverGone) Net.serverGone();
            break;
        case NETMSG_QUIET:
            if (Net.quietNotice) Net.quietNotice((int32_t)m.seconds);
            break;
        default: break;
        }
    }
}

// Sends, retrying while the library is busy with the idle callback between tries.
static int SendRetrying(const void* data, int32_t length, uint32_t id, int toServer)
{
    // A result other than busy ends the loop at once: 0 for sent, 1 for failed. The idle
    // callback's own result is ignored, so it cannot cancel the send. Without a callback the tries
    // follow each other with no pause.
    for (int tries = 0; tries < INET_BUSY_TRIES; tries++) {
        int r = toServer ? netsock_SendToServer(data, length) : netsock_SendToPlayer(data, length, id);
        if (r != NETSOCK_BUSY) return r == 0 ? 0 : 1;
        if (Net.idle) Net.idle();
    }
    // Still busy after 2048 tries; distinct from 1, which means the library refused the message.
    return 2;
}

static int Send(const void* data, int32_t length)
{
    return SendRetrying(data, length, 0, 1);
}

static int SendToPlayer(const void* data, int32_t length, uint32_t id)
{
    return SendRetrying(data, length, id, 0);
}

static int SendToAll(const void*, int32_t)
{
    return 0;
}

static const char* PlayerName(uint32_t id)
{
    // Shared by all calls: a second lookup overwrites the name returned by the first, so copy it
    // to keep it.
    static char name[NETMSG_NAME_MAX];
    NetSockPlayerRec rec;
    if (netsock_GetPlayer(id, &rec, nullptr, nullptr) != 0) return nullptr;
    str_Copy(name, sizeof name, rec.name);
    return name;
}

static int SetPlayerName(const char*)
{
    return 0;
}

// Asks once and does not wait, whatever number of seconds is passed. -2 means the id is not known
// yet, and Net.serverPlayer is then left alone.
static int GetServerPlayer(int32_t)
{
    uint32_t id = 0;
    if (netsock_GetServerPlayer(&id) != 0) return -2;
    Net.serverPlayer = id;
    return 0;
}

static void CancelJoin()
{
    netsock_CancelJoin();
}

static int SetPorts(uint16_t remote, uint16_t local)
{
    // The argument order flips here: this interface takes remote first, netsock takes local first.
    return netsock_SetPorts(local, remote) == 0 ? 0 : 1;
}

static int SetServerBinding(int32_t flag)
{
    return netsock_SetServerBinding(flag) == 0 ? 0 : 1;
}

static int GetBoundPort(uint16_t* port)
{
    return netsock_GetBoundPort(port) == 0 ? 0 : 1;
}

static int SetCompression(int32_t flag)
{
    return netsock_SetCompression(flag) == 0 ? 0 : 1;
}

static int PlayerAddressPort(uint32_t id, uint32_t* address, uint16_t* port)
{
    int r = netsock_GetPlayerAddress(id, address, port);
    // An unknown player gives 4, so callers can tell it from the general failure 1.
    return r == 0 ? 0 : r == NETSOCK_NO_PLAYER ? 4 : 1;
}

static int PlayerAddress(uint32_t id, uint32_t* address)
{
    return PlayerAddressPort(id, address, nullptr);
}

static int SendDatagram(const void* data, int32_t length, uint32_t address, uint16_t port)
{
    return netsock_SendRaw(data, length, address, port);
}

static int CountGameOver()
{
    return netsock_CountGameOver();
}

static void ServiceTick()
{
    netsock_ServerTick();
}

// Reads Net.idle at each call instead of capturing it, because net_SelectProvider clears the
// callback before init and the program sets it afterwards.
static int Idle()
{
    return Net.idle ? Net.idle() : 0;
}

static int InitWithIdle(const NetProvider* previous)
{
    int r = Init(previous);
    if (r == 0) netsock_SetIdle(Idle);
    return r;
}

// Initialisers are matched by position, so their order must follow the fields of NetProvider. A
// null slot makes the net_ wrapper return its fallback value. Send and SendToPlayer each fill two
// slots, so the guaranteed variant takes the same path as the plain one.
static const NetProvider s_inet = {
    InitWithIdle, Shutdown, InitConnection, nullptr, nullptr, nullptr, ResetConnection, EnumSessions,
    StopEnumSessions, JoinSession, HostSession, CloseSession, CreatePlayer, DestroyPlayer, ReturnZero, Receive,
    Send, Send, SendToPlayer, SendToPlayer, SendToAll, PlayerName, SetPlayerName, GetServerPlayer, CancelJoin,
    SetPorts, SetServerBinding, GetBoundPort, SetCompression, PlayerAddress, SendDatagram, CountGameOver,
    PlayerAddressPort, ServiceTick, DropPlayer,
};

const NetProvider* inet_Provider()
{
    return &s_inet;
}
