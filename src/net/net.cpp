/*
 * Keeps the shared state Net, chooses the provider behind it and forwards the net_ calls through
 * that provider's function table. net_SelectProvider shuts the old provider down, clears the state
 * and starts the new one, so the application id, callbacks, notices and listing values must be set
 * after it. Sessions found by a provider enter a doubly linked list guarded by s_sessionLock, from
 * which readers take copies by index. Wrappers fall back to a fixed result when no provider or no
 * slot is present, and sends and receives also add to a byte total.
 */
#include "net/net.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/str.h"
#include "core/svclog.h"
#include "net/netmem.h"
#include "platform/win32/win32.h"

const NetGuid NetApplicationGuid = { 0xB064D646, 0x81F9, 0x4C5F, { 0x92, 0xDD, 0xDE, 0xA2, 0x24, 0x6F, 0x14, 0x64 } };

// The public gate's host is a setting of the online service, which is not
// built yet: until then no host is known.
GateAddress_t GateAddress = { "", NET_GATE_PORT };

NetState Net;

// The enumeration thread adds sessions while the main thread reads them.
static std::recursive_mutex s_sessionLock;

// ---- selection and state ------------------------------------------------------

static void ClearCounters()
{
    NetCounters& c = Net.counters;
    c.unknownClient = c.unknownServer = c.playersCreated = c.received = c.receiveErrors = 0;
    c.refusedSender = c.tooLarge = c.crcFailures = c.compressedNoPlugin = c.receiveOk = c.malformed = 0;
}

// Every field a selection clears: all but the initialised flag, the
// connection state and the current table.
static void ClearState()
{
    Net.unused = 0;
    memset(&Net.application, 0, sizeof Net.application);
    Net.idle = nullptr;
    Net.playerAdded = Net.playerRemoved = Net.sessionLost = Net.serverGone = nullptr;
    Net.quietNotice = nullptr;
    // The list pointers are simply dropped, so the nodes must have been freed before;
    // net_SelectProvider calls net_Shutdown first for this.
    Net.first = Net.last = nullptr;
    Net.sessionCount = 0;
    Net.sessionsChanged = 0;
    ClearCounters();
    Net.listing = 0;
    Net.listingNumber = 0;
    Net.directConnect = 0;
    Net.directValue = Net.directAddress1 = Net.directAddress2 = 0;
    Net.directPort1 = Net.directPort2 = 0;
    Net.previousProvider = nullptr;
    memset(&Net.lastReceived, 0, sizeof Net.lastReceived);
    Net.ownPlayer = Net.serverPlayer = 0;
}

// Returns 0 on success and 1 when the provider fails to start. A kind that matches neither
// provider is also a success: it leaves no provider, and the wrappers then give their fallback
// results.
int net_SelectProvider(int32_t kind)
{
    net_Shutdown();
    // Saved before the switch because the new provider's init receives it, and because ClearState
    // wipes Net.previousProvider.
    const NetProvider* old = Net.provider;
    ClearState();
    Net.previousProvider = old;
    Net.provider = kind == NET_PROVIDER_DIRECTPLAY ? dplay_Provider()
        : kind == NET_PROVIDER_INTERNET            ? inet_Provider()
                                                   : nullptr;
    if (!Net.provider) return 0;
    // Any non-zero start result is a failure (the providers report 1).
    if (!Net.provider->init || Net.provider->init(old) != 0) {
        // Without this the wrappers would call into a provider that never started.
        Net.provider = nullptr;
        return 1;
    }
    // Set only after init succeeded; net_Shutdown does nothing while it is 0.
    Net.initialised = 1;
    return 0;
}

void net_Shutdown()
{
    // Makes a second call harmless, and lets net_SelectProvider call this before anything was
    // started.
    if (!Net.initialised) return;
    // The provider stops before the list is freed, because its enumeration can add sessions; in
    // the other order a late one could land in the list just emptied. Net.provider itself stays
    // set.
    if (Net.provider && Net.provider->shutdown) Net.provider->shutdown();
    net_FreeSessions();
    Net.initialised = 0;
    Net.connection = NET_CONNECTION_NONE;
}

int32_t net_IsInitialised()
{
    return Net.initialised;
}

// A null guid clears the id, which net_ApplicationGuid then reports as null.
void net_SetApplicationGuid(const NetGuid* guid)
{
    if (guid) Net.application = *guid;
    else memset(&Net.application, 0, sizeof Net.application);
}

void net_SetCallbacks(const NetGuid* application, NetPumpFn pump)
{
    net_SetApplicationGuid(application);
    Net.idle = pump;
}

const NetGuid* net_ApplicationGuid()
{
    // Sixteen zero bytes stand for no id set, so callers get null and need no comparison of their
    // own.
    static const NetGuid zero = {};
    return memcmp(&Net.application, &zero, sizeof zero) == 0 ? nullptr : &Net.application;
}

NetPumpFn net_PumpFunction()
{
    return Net.idle;
}

void net_SetNotices(NetNoticeFn playerAdded, NetNoticeFn playerRemoved, NetNoticeFn sessionLost,
    NetNoticeFn serverGone, NetQuietFn quiet)
{
    Net.playerAdded = playerAdded;
    Net.playerRemoved = playerRemoved;
    Net.sessionLost = sessionLost;
    Net.serverGone = serverGone;
    Net.quietNotice = quiet;
}

void net_SetDirectConnect(int32_t flag, uint32_t value, uint32_t address1, uint16_t port1, uint32_t address2,
    uint16_t port2)
{
    Net.directConnect = flag;
    Net.directValue = value;
    Net.directAddress1 = address1;
    Net.directPort1 = port1;
    Net.directAddress2 = address2;
    Net.directPort2 = port2;
}

void net_SetListing(int32_t listing, uint32_t number)
{
    Net.listing = listing;
    Net.listingNumber = number;
}

// ---- sessions -----------------------------------------------------------------

static void Renumber()
{
    int32_t i = 0;
    for (NetAPISession* p = Net.first; p; p = p->next)
        p->index = i++;
    Net.sessionCount = i;
    Net.sessionsChanged = 1;
}

void net_FreeSessions()
{
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    while (Net.first) {
        NetAPISession* p = Net.first;
        Net.first = p->next;
        netmem_Free(p);
    }
    // A stale tail would make the next net_AddSession link its node to freed memory.
    Net.last = nullptr;
    Net.sessionCount = 0;
    Net.sessionsChanged = 1;
}

// Appends a session and returns its node, or null when memory runs out. Null for name, instance,
// application or user is accepted and stored as empty or zero. The node belongs to the list and
// lasts until net_RemoveSession or net_FreeSessions.
NetAPISession* net_AddSession(const char* name, const uint8_t instance[16], const uint8_t application[16],
    int32_t passwordRequired, int32_t currentPlayers, int32_t maxPlayers, const uint32_t user[4])
{
    if (!name) name = "";
    // Names are cut at 255 characters: one of 300 takes 255 plus the terminator.
    size_t nameLen = strnlen(name, 255);
    // Node and name share one block, so a single netmem_Free releases both and the name must not
    // be freed by itself. The zero fill also supplies the null next pointer that the append relies
    // on.
    NetAPISession* p = (NetAPISession*)netmem_Alloc((int32_t)(sizeof(NetAPISession) + nameLen + 1), NETMEM_ZERO,
        "NetAPISession");
    if (!p) return nullptr;
    p->owner = &Net;
    p->name = (char*)(p + 1);
    memcpy(p->name, name, nameLen);
    p->name[nameLen] = 0;
    if (instance) memcpy(p->instance, instance, 16);
    if (application) memcpy(p->application, application, 16);
    p->passwordRequired = passwordRequired;
    p->currentPlayers = currentPlayers;
    p->maxPlayers = maxPlayers;
    for (int i = 0; i < 4; i++)
        p->user[i] = user ? user[i] : 0;
    // The node is filled in before the lock is taken, so readers wait only for the linking and
    // never see a half-built entry.
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    p->prev = Net.last;
    if (Net.last) Net.last->next = p;
    else Net.first = p;
    Net.last = p;
    Renumber();
    return p;
}

// The session must be a node of this list, not a copy from net_CopySession: a copy has null links,
// and both list ends would be overwritten with null.
void net_RemoveSession(NetAPISession* session)
{
    if (!session) return;
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    if (session->prev) session->prev->next = session->next;
    else Net.first = session->next;
    if (session->next) session->next->prev = session->prev;
    else Net.last = session->prev;
    netmem_Free(session);
    Renumber();
}

// The lock is released on return, so the pointer holds only while nobody removes the session. For
// reading from another thread net_CopySession is the better way.
NetAPISession* net_FindSession(const uint8_t instance[16])
{
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    for (NetAPISession* p = Net.first; p; p = p->next)
        if (memcmp(p->instance, instance, 16) == 0) return p;
    return nullptr;
}

// Copies the session at index while the lock is held, so the result stays usable after the list
// changes. Returns -1 when the index is not in the list, with out untouched.
int net_CopySession(int32_t index, NetAPISession* out, char* name, int nameCap)
{
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    for (NetAPISession* p = Net.first; p; p = p->next) {
        if (p->index != index) continue;
        *out = *p;
        // The copied pointers would lead back into the live list, so the links are cut and the
        // name is redirected to the caller's buffer. With a null name the copy has no name at all.
        out->prev = out->next = nullptr;
        out->name = name;
        if (name && nameCap > 0) str_Copy(name, (size_t)nameCap, p->name);
        return 0;
    }
    return -1;
}

int32_t net_SessionCount()
{
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    return Net.sessionCount;
}

int32_t net_TakeSessionsChanged()
{
    std::lock_guard<std::recursive_mutex> guard(s_sessionLock);
    // Reading and clearing happen under one lock, so a session added in between cannot have its
    // change lost.
    int32_t changed = Net.sessionsChanged;
    Net.sessionsChanged = 0;
    return changed;
}

// ---- wrappers ------------------------------------------------------------------

#define SLOT(name) (Net.provider && Net.provider->name ? Net.provider->name : nullptr)

// The pattern of the wrappers: SLOT tests both the provider and its function pointer. The four
// connection calls return 1 when either is missing, while the session and player calls that follow
// mostly return -1.
int net_InitConnection(const char* host)
{
    return SLOT(initConnection) ? Net.provider->initConnection(host) : 1;
}

int net_InitConnectionWith(const char* phone)
{
    return SLOT(initConnectionWith) ? Net.provider->initConnectionWith(phone) : 1;
}

int net_InitSerialConnection(const void* portSettings)
{
    return SLOT(initSerialConnection) ? Net.provider->initSerialConnection(portSettings) : 1;
}

int net_InitIpxConnection()
{
    return SLOT(initIpxConnection) ? Net.provider->initIpxConnection() : 1;
}

void net_ResetConnection()
{
    if (SLOT(resetConnection)) Net.provider->resetConnection();
}

int net_EnumSessions()
{
    return SLOT(enumSessions) ? Net.provider->enumSessions() : -1;
}

int net_StopEnumSessions()
{
    return SLOT(stopEnumSessions) ? Net.provider->stopEnumSessions() : -1;
}

int net_JoinSession(const NetAPISession* session, const char* password)
{
    return SLOT(joinSession) ? Net.provider->joinSession(session, password) : -1;
}

int net_HostSession(const char* name, const char* password, int32_t maxPlayers, uint32_t user1, uint32_t user2,
    uint32_t user3, uint32_t user4)
{
    return SLOT(hostSession) ? Net.provider->hostSession(name, password, maxPlayers, user1, user2, user3, user4) : -1;
}

void net_CloseSession()
{
    if (SLOT(closeSession)) Net.provider->closeSession();
}

int net_CreatePlayer(const char* name, int32_t local, const void* data, int32_t length)
{
    return SLOT(createPlayer) ? Net.provider->createPlayer(name, local, data, length) : -1;
}

int net_DropPlayer(uint32_t id)
{
    return SLOT(dropPlayer) ? Net.provider->dropPlayer(id) : -1;
}

int net_DestroyPlayer()
{
    return SLOT(destroyPlayer) ? Net.provider->destroyPlayer() : -1;
}

static void CountBytes(int32_t length)
{
    // Zero and negative lengths must not lower the total.
    if (length > 0) Net.counters.bytes += length;
}

void* net_Receive()
{
    void* m = SLOT(receive) ? Net.provider->receive() : nullptr;
    // The length comes from Net.lastReceived, so a provider must store it there before returning a
    // message.
    if (m) CountBytes(Net.lastReceived.length);
    return m;
}

// Counts the bytes handed over; the provider's result is not passed on, so a caller cannot learn
// from here whether the send worked.
void net_Send(const void* data, int32_t length)
{
    if (SLOT(send)) {
        Net.provider->send(data, length);
        CountBytes(length);
    }
}

void net_SendToPlayer(const void* data, int32_t length, uint32_t id)
{
    if (SLOT(sendToPlayer)) {
        Net.provider->sendToPlayer(data, length, id);
        CountBytes(length);
    }
}

void net_SendToPlayerGuaranteed(const void* data, int32_t length, uint32_t id)
{
    if (SLOT(sendToPlayerGuaranteed)) {
        Net.provider->sendToPlayerGuaranteed(data, length, id);
        CountBytes(length);
    }
}

const char* net_GetPlayerName(uint32_t id)
{
    return SLOT(playerName) ? Net.provider->playerName(id) : nullptr;
}

int net_GetServerPlayer(int32_t seconds)
{
    // Without a provider the answer is 0, the same value the internet provider gives when the id
    // was found.
    return SLOT(getServerPlayer) ? Net.provider->getServerPlayer(seconds) : 0;
}

void net_CancelJoin()
{
    if (SLOT(cancelJoin)) Net.provider->cancelJoin();
}

void net_SetPorts(uint16_t remote, uint16_t local)
{
    if (SLOT(setPorts)) Net.provider->setPorts(remote, local);
}

void net_SetServerBinding(int32_t flag)
{
    if (SLOT(setServerBinding)) Net.provider->setServerBinding(flag);
}

void net_GetBoundPort(uint16_t* port)
{
    if (SLOT(getBoundPort)) Net.provider->getBoundPort(port);
}

void net_SetCompression(int32_t flag)
{
    if (SLOT(setCompression)) Net.provider->setCompression(flag);
}

int net_SendDatagram(const void* data, int32_t length, uint32_t address, uint16_t port)
{
    return SLOT(sendDatagram) ? Net.provider->sendDatagram(data, length, address, port) : 0;
}

int net_CountGameOver()
{
    return SLOT(countGameOver) ? Net.provider->countGameOver() : 0;
}

// When the provider has no such slot, both outputs are zeroed and 0 is returned; either pointer
// may be null in that case.
int net_GetPlayerAddress(uint32_t id, uint32_t* address, uint16_t* port)
{
    if (SLOT(playerAddressPort)) return Net.provider->playerAddressPort(id, address, port);
    if (address) *address = 0;
    if (port) *port = 0;
    return 0;
}

void net_ServiceTick()
{
    if (SLOT(serviceTick)) Net.provider->serviceTick();
}

void net_AnnounceServerPlayer(uint32_t id)
{
    if (!Net.initialised) return;
    // Eight bytes: the announce tag at offset 0 and the server player's id at offset 4.
    // Net.serverPlayer must be known by then, or the message carries the 0 left by ClearState.
    uint8_t m[8];
    le_PutU32(m, NET_SERVER_ANNOUNCE);
    le_PutU32(m + 4, Net.serverPlayer);
    net_SendToPlayerGuaranteed(m, sizeof m, id);
}

void net_FormatUnknownCounters(char* buffer, int size)
{
    if (!buffer || size <= 0) return;
    // The counters are atomic and are loaded one after the other, so the pair need not come from
    // the same instant. The casts match the %ld format.
    str_Format(buffer, (size_t)size, "S: %ld    C:%ld", (long)Net.counters.unknownServer.load(),
        (long)Net.counters.unknownClient.load());
}

// ---- the online gate ------------------------------------------------------------

const char* net_DevGateHost()
{
    // An environment variable that is set but empty counts as not set. The returned text may
    // belong to the environment, so net_UseDevGate copies it.
    const char* env = getenv(NET_DEV_GATE_ENV);
    return env && env[0] ? env : NET_DEV_GATE_DEFAULT;
}

void net_UseDevGate()
{
    str_Copy(GateAddress.host, sizeof GateAddress.host, net_DevGateHost());
    GateAddress.port = NET_GATE_PORT;
    // A developer build talking to the wrong gate is hard to spot: leave a trace.
    char line[128];
    str_Format(line, sizeof line, "Developer override: online gate is %s:%u\n", GateAddress.host,
        (unsigned)GateAddress.port);
    OutputDebugStringA(line);
    sys_ErrLogF("Developer override: online gate is %s:%u", GateAddress.host, (unsigned)GateAddress.port);
}


void net_TakeByteCount(int32_t* out)
{
    // Exchange reads and zeroes in one step, so bytes added by another thread meanwhile go to the
    // next reading. The total is emptied even when out is null.
    const int64_t n = Net.counters.bytes.exchange(0);
    // The 64-bit total is capped, not wrapped: 3000000000 bytes are reported as 2147483647 and the
    // excess is dropped.
    if (out) *out = n > INT32_MAX ? INT32_MAX : (int32_t)n;
}
