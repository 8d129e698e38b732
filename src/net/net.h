// The network API: the game reaches the network only through these net_
// functions, which call the current provider's table of entry points (the
// internet provider over our own UDP protocol, or the DirectPlay provider,
// which this platform does not have and which therefore fails to start).
// Also the online gate's address and the application's identity.
#pragma once
#include <atomic>
#include <cstdint>

// A 16-byte identifier laid out as a Windows GUID.
struct NetGuid
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(NetGuid) == 16, "an identifier is 16 bytes");

// The application's identifier {B064D646-81F9-4C5F-92DD-DEA2246F1464}. Start-up
// stores it, but every provider selection clears it again, so sessions travel
// with the all-zero identifier and meet peers that use it.
extern const NetGuid NetApplicationGuid;

typedef int (*NetPumpFn)();
typedef void (*NetNoticeFn)();
typedef void (*NetQuietFn)(int32_t seconds);

enum : int32_t
{
    NET_PROVIDER_NONE = 0,
    NET_PROVIDER_DIRECTPLAY = 1,
    NET_PROVIDER_INTERNET = 2,
};

enum : int32_t
{
    NET_CONNECTION_NONE = 0,
    NET_CONNECTION_IPX = 1,
    NET_CONNECTION_TCPIP = 2,
    NET_CONNECTION_MODEM = 3,
    NET_CONNECTION_SERIAL = 4,
};

struct NetAPISession;
struct NetState;

// The provider's 35 entry points, in slot order.
struct NetProvider
{
    int (*init)(const NetProvider* previous);                              // 0
    void (*shutdown)();                                                    // 1
    int (*initConnection)(const char* host);                               // 2
    int (*initConnectionWith)(const char* phone);                          // 3
    int (*initSerialConnection)(const void* portSettings);                 // 4
    int (*initIpxConnection)();                                            // 5
    void (*resetConnection)();                                             // 6
    int (*enumSessions)();                                                 // 7
    int (*stopEnumSessions)();                                             // 8
    int (*joinSession)(const NetAPISession* session, const char* password); // 9
    int (*hostSession)(const char* name, const char* password, int32_t maxPlayers, uint32_t user1,
        uint32_t user2, uint32_t user3, uint32_t user4);                  // 10
    void (*closeSession)();                                                // 11
    int (*createPlayer)(const char* name, int32_t local, const void* data, int32_t length); // 12
    int (*destroyPlayer)();                                                // 13
    int (*countMessages)();                                                // 14
    void* (*receive)();                                                    // 15
    int (*send)(const void* data, int32_t length);                         // 16
    int (*sendGuaranteed)(const void* data, int32_t length);               // 17
    int (*sendToPlayer)(const void* data, int32_t length, uint32_t id);    // 18
    int (*sendToPlayerGuaranteed)(const void* data, int32_t length, uint32_t id); // 19
    int (*sendToAll)(const void* data, int32_t length);                    // 20
    const char* (*playerName)(uint32_t id);                                // 21
    int (*setPlayerName)(const char* name);                                // 22
    int (*getServerPlayer)(int32_t seconds);                               // 23
    void (*cancelJoin)();                                                  // 24
    int (*setPorts)(uint16_t remote, uint16_t local);                      // 25
    int (*setServerBinding)(int32_t flag);                                 // 26
    int (*getBoundPort)(uint16_t* port);                                   // 27
    int (*setCompression)(int32_t flag);                                   // 28
    int (*playerAddress)(uint32_t id, uint32_t* address);                  // 29
    int (*sendDatagram)(const void* data, int32_t length, uint32_t address, uint16_t port); // 30
    int (*countGameOver)();                                                // 31
    int (*playerAddressPort)(uint32_t id, uint32_t* address, uint16_t* port); // 32
    void (*serviceTick)();                                                 // 33
    int (*dropPlayer)(uint32_t id);                                        // 34
};

// One enumerated session; the name is stored behind the record.
struct NetAPISession
{
    NetState* owner;
    NetAPISession* prev;
    NetAPISession* next;
    int32_t index;
    char* name;
    uint8_t instance[16];
    uint8_t application[16];
    int32_t passwordRequired;
    int32_t currentPlayers;
    int32_t maxPlayers;
    uint32_t user[4];
    uint32_t zero[2];
};

// The last message net_Receive returned, or the player a callback is about.
struct NetLastReceived
{
    uint32_t sender;
    int32_t playerCounter;
    void* data;
    int32_t length;
    const void* connectData;
    int32_t connectLength;
};

// Counters of the receive side; written by the network threads as well.
struct NetCounters
{
    std::atomic<int32_t> unknownClient;
    std::atomic<int32_t> unknownServer;
    std::atomic<int32_t> playersCreated;
    std::atomic<int32_t> received;
    std::atomic<int32_t> receiveErrors;
    std::atomic<int32_t> refusedSender;
    std::atomic<int32_t> tooLarge;
    std::atomic<int32_t> crcFailures;
    std::atomic<int32_t> compressedNoPlugin;
    std::atomic<int32_t> receiveOk;
    std::atomic<int32_t> malformed; // messages dropped for a bad length or field
    std::atomic<int64_t> bytes; // sent and received by the game, since the last net_TakeByteCount
};

struct NetState
{
    int32_t initialised;
    int32_t connection;
    int32_t unused;
    NetGuid application;
    NetPumpFn idle;
    NetNoticeFn playerAdded;
    NetNoticeFn playerRemoved;
    NetNoticeFn sessionLost;
    NetNoticeFn serverGone;
    NetQuietFn quietNotice;
    NetAPISession* first;
    NetAPISession* last;
    int32_t sessionCount;
    int32_t sessionsChanged;
    NetCounters counters;
    int32_t listing;
    uint32_t listingNumber;
    int32_t directConnect;
    uint32_t directValue;
    uint32_t directAddress1;
    uint16_t directPort1;
    uint32_t directAddress2;
    uint16_t directPort2;
    const NetProvider* previousProvider;
    // Not cleared by a selection.
    const NetProvider* provider;
    NetLastReceived lastReceived;
    uint32_t ownPlayer;
    uint32_t serverPlayer;
};
extern NetState Net;

// ---- selection and state ------------------------------------------------------
// 1 DirectPlay, 2 internet, anything else none. 0 on success, 1 when the
// provider failed to start (then no provider is current).
int net_SelectProvider(int32_t kind);
void net_Shutdown();
int32_t net_IsInitialised();
void net_SetApplicationGuid(const NetGuid* guid);
// Program start: the application's identifier and the idle callback (the
// message pump the library runs while it waits).
void net_SetCallbacks(const NetGuid* application, NetPumpFn pump);
// The identifier stored (NULL when it is all zero) and the idle callback.
const NetGuid* net_ApplicationGuid();
NetPumpFn net_PumpFunction();
void net_SetNotices(NetNoticeFn playerAdded, NetNoticeFn playerRemoved, NetNoticeFn sessionLost,
    NetNoticeFn serverGone, NetQuietFn quiet);
// The direct-connect record of the browser hand-off (flag 0 clears it).
void net_SetDirectConnect(int32_t flag, uint32_t value, uint32_t address1, uint16_t port1, uint32_t address2,
    uint16_t port2);
void net_SetListing(int32_t listing, uint32_t number);

// ---- sessions (guarded: the enumeration thread adds them) ---------------------
void net_FreeSessions();
NetAPISession* net_AddSession(const char* name, const uint8_t instance[16], const uint8_t application[16],
    int32_t passwordRequired, int32_t currentPlayers, int32_t maxPlayers, const uint32_t user[4]);
void net_RemoveSession(NetAPISession* session);
NetAPISession* net_FindSession(const uint8_t instance[16]);
// Copies the index-th session (0-based) out; 0, or -1 when there is none.
int net_CopySession(int32_t index, NetAPISession* out, char* name, int nameCap);
int32_t net_SessionCount();
// Reads and clears the list-changed flag.
int32_t net_TakeSessionsChanged();

// ---- wrappers over the provider ----------------------------------------------
int net_InitConnection(const char* host);
int net_InitConnectionWith(const char* phone);
int net_InitSerialConnection(const void* portSettings);
int net_InitIpxConnection();
void net_ResetConnection();
int net_EnumSessions();
int net_StopEnumSessions();
// 0 joined, 1 in progress (call again), -2 wrong password, -3 no new players,
// -1 other failures.
int net_JoinSession(const NetAPISession* session, const char* password);
int net_HostSession(const char* name, const char* password, int32_t maxPlayers, uint32_t user1, uint32_t user2,
    uint32_t user3, uint32_t user4);
void net_CloseSession();
// 0 = created.
int net_CreatePlayer(const char* name, int32_t local, const void* data, int32_t length);
int net_DestroyPlayer();
// The next game message (sender and length in Net.lastReceived), or NULL.
void* net_Receive();
void net_Send(const void* data, int32_t length);
void net_SendToPlayer(const void* data, int32_t length, uint32_t id);
void net_SendToPlayerGuaranteed(const void* data, int32_t length, uint32_t id);
const char* net_GetPlayerName(uint32_t id);
int net_GetServerPlayer(int32_t seconds);
void net_CancelJoin();
void net_SetPorts(uint16_t remote, uint16_t local);
void net_SetServerBinding(int32_t flag);
void net_GetBoundPort(uint16_t* port);
void net_SetCompression(int32_t flag);
int net_SendDatagram(const void* data, int32_t length, uint32_t address, uint16_t port);
int net_CountGameOver();
int net_GetPlayerAddress(uint32_t id, uint32_t* address, uint16_t* port);
void net_ServiceTick();
// On the server: ends a remote player's connection. The client is told its
// session is over, nothing more of it is taken and the player goes (with the
// removed-player notice). 0 done, else there is no such remote player.
int net_DropPlayer(uint32_t id);

// The 8-byte server announcement {16385, server player id} to one player.
enum : uint32_t { NET_SERVER_ANNOUNCE = 16385 };
void net_AnnounceServerPlayer(uint32_t id);
// The unknown-message counters as the debug line shows them ("S: %ld    C:%ld").
void net_FormatUnknownCounters(char* buffer, int size);

// The providers' tables.
const NetProvider* inet_Provider();
const NetProvider* dplay_Provider();

// ---- the online gate -----------------------------------------------------------
// Host text (at most 63 characters) and UDP port.
enum { NET_GATE_HOST_MAX = 63, NET_GATE_PORT = 7597 };
struct GateAddress_t
{
    char host[NET_GATE_HOST_MAX + 1];
    uint16_t port;
};
extern GateAddress_t GateAddress;

// The developer gate, taken when the developer override file is present.
// The address is a setting: the environment variable KVQ_DEV_GATE when set
// and not empty, else NET_DEV_GATE_DEFAULT. The port is always 7597.
#define NET_DEV_GATE_ENV "KVQ_DEV_GATE"
#define NET_DEV_GATE_DEFAULT "127.0.0.1"
const char* net_DevGateHost();
// Points the gate at the developer address (at most 63 characters of it) and
// port 7597, and says so in the debugger output and the error log.
void net_UseDevGate();

// The bytes the game sent and received through the library since the last
// take: into *out (capped at the largest int32), and the count starts again.
void net_TakeByteCount(int32_t* out);
