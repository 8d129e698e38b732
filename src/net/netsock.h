// NetSock: the library's own session protocol over the UDP socket. A host
// opens a session; clients find it by enumeration, connect with the
// application's identifier, a token and an optional password, create a
// player, exchange game data and leave. Both sides time out silent peers.
// The connect and enumeration threads run the client side of joining and
// searching; everything else runs on the main thread.
#pragma once
#include <cstdint>

#include "net/netmsg.h"

// Results (0 is success).
enum : int
{
    NETSOCK_NOT_INITIALISED = 1,
    NETSOCK_BAD_ARGUMENT = 2,
    NETSOCK_NO_TABLES = 3,
    NETSOCK_NO_SESSION = 4,
    NETSOCK_JOIN_NO_PLAYERS = 5,
    NETSOCK_SESSION_OPEN = 6,
    NETSOCK_ENUM_RUNNING = 7,
    NETSOCK_ENUM_NOT_RUNNING = 8,
    NETSOCK_JOIN_PENDING = 9,
    NETSOCK_NOT_LISTED = 10,
    NETSOCK_NO_PLAYER = 11,
    NETSOCK_NO_MESSAGE = 12,
    NETSOCK_NEEDS_SERVER = 13,
    NETSOCK_NEEDS_CLIENT = 14,
    NETSOCK_JOIN_PASSWORD = 15,
    NETSOCK_BUSY = 16,
    NETSOCK_THREAD_FAILED = 17,
    NETSOCK_NO_SOCKET_OPENED = 256,
    NETSOCK_NO_SOCKET = 512,
    NETSOCK_JOIN_REFUSED = 768,
    NETSOCK_BAD_DESC_SIZE = 4096,
};

enum : int32_t
{
    NETSOCK_ROLE_NONE = 0,
    NETSOCK_ROLE_SERVER = 1,
    NETSOCK_ROLE_CLIENT = 2,
    NETSOCK_DEFAULT_PORT = 3874,
    NETSOCK_DEFAULT_TIMEOUT = 120, // seconds
    NETSOCK_MAX_PLAYERS = 256,
    NETSOCK_SESSIONS = 32,
    NETSOCK_BUFFER = 65536,
    NETSOCK_PLAYER_BASE = 0x10000,
    NETSOCK_QUIET_FIRST = 30, // seconds until the first quiet notice, then every 15
    NETSOCK_QUIET_EVERY = 15,
    NETSOCK_CREATE_RESEND = 1001, // wait passes between add-player requests
    NETSOCK_CREATE_TRIES = 8,     // requests before a creation gives up
    NETSOCK_REMOVE_PASSES = 75,   // wait passes before a remove or disconnect gives up
    NETSOCK_CLOSE_RESEND = 25,
    NETSOCK_WAIT_PASS_MS = 4,
    NETSOCK_RECEIVE_BATCH = 256, // datagrams a pass of the connect and search threads takes at most
    // The main thread's pass empties the socket, within a time budget and a
    // count (the count bounds it where the clock stands still).
    NETSOCK_RECEIVE_BUDGET_MS = 4,
    NETSOCK_RECEIVE_MAX = 16384,
    // Answers to senders without a connection (searches and refusals): a
    // burst and a steady rate per second, per address and overall.
    NETSOCK_ANSWER_BURST = 8,
    NETSOCK_ANSWER_RATE = 4,
    NETSOCK_ANSWER_ALL_BURST = 64,
    NETSOCK_ANSWER_ALL_RATE = 32,
    NETSOCK_ANSWER_ADDRESSES = 256, // addresses the limit remembers
    // A client's datagrams, whatever its game does: a burst (a resend request
    // names up to 32 packets) and a steady rate per second.
    NETSOCK_CLIENT_BURST = 40,
    NETSOCK_CLIENT_RATE = 150,
    // Connections that have not created their player yet (half-open): dropped
    // after this long, at most this many an address, and never displaced by
    // a newer request while younger than the grace.
    NETSOCK_HALF_OPEN_MS = 5000,
    NETSOCK_HALF_OPEN_PER_ADDRESS = 4,
    NETSOCK_HALF_OPEN_GRACE_MS = 500,
};

// An enumeration callback: a known session's description and the caller's value.
typedef void (*NetSockEnumFn)(const NetSockDesc* desc, void* user);
// The idle callback run in the library's wait loops.
typedef int (*NetSockIdleFn)();

int netsock_Init();
void netsock_Shutdown();
int netsock_OpenSocket(const char* host);
int netsock_CloseSocket();
int netsock_SetPorts(uint16_t local, uint16_t remote);
int netsock_SetServerBinding(int32_t flag);
int netsock_GetBoundPort(uint16_t* port);
int netsock_SetCompression(int32_t flag);
void netsock_SetIdle(NetSockIdleFn idle);

int netsock_HostSession(const NetSockDesc* desc);
// Call again while it returns NETSOCK_JOIN_PENDING.
int netsock_JoinSession(const NetSockDesc* desc);
void netsock_CancelJoin();
int netsock_CloseSession();

int netsock_StartEnumeration(const NetSockDesc* filter, NetSockEnumFn callback, void* user);
int netsock_StopEnumeration();

int netsock_CreatePlayer(uint32_t* id, const NetSockPlayerRec* rec, const void* data, int32_t length, int32_t local);
int netsock_DestroyPlayer(uint32_t id);
// The server's end of a remote player: its connection is closed and the
// client told so (a disconnect answer, which ends its session); the player
// goes with the removed-player notice.
int netsock_DropPlayer(uint32_t id);
// The player's record and connect data (valid until the player goes).
int netsock_GetPlayer(uint32_t id, NetSockPlayerRec* rec, const void** data, int32_t* length);
int netsock_GetServerPlayer(uint32_t* id);
int netsock_GetPlayerAddress(uint32_t id, uint32_t* address, uint16_t* port);

int netsock_SendToServer(const void* data, int32_t n);
int netsock_SendToPlayer(const void* data, int32_t n, uint32_t id);
// The next message: game data with its sender, or a library notice (sender 0:
// 0x1050-0x1053 as whole messages).
int netsock_Receive(void* buffer, int32_t capacity, int32_t* length, uint32_t* sender);
int netsock_SendRaw(const void* data, int32_t n, uint32_t address, uint16_t port);
int netsock_CountGameOver();
// On the server, empties the socket into the queues and runs the aging.
void netsock_ServerTick();

// The online service's reserved endpoint (a block of 256 addresses and a
// source port) whose connect requests may take entry 1 of a full table. A
// setting; port 0 (the default) privileges no one.
void netsock_SetReservedEndpoint(uint32_t addressBlock, uint16_t port);

// What tests and tools look at.
struct NetSockStats
{
    int32_t initialised;
    int32_t socketOpen;
    int32_t role;
    int32_t sessionOpen;
    int32_t connections; // in use, the server's own entry not counted
    int32_t players;     // in use
    int32_t queued;      // entries in all four queues
    int32_t timeout;
    int32_t quietSeconds;
    int32_t serverGone;
    int32_t joinRunning;
    int32_t enumRunning;
    uint32_t currentPlayers;
    int32_t answersLimited; // answers to senders without a connection held back by the rate limit
};
void netsock_GetStats(NetSockStats* out);
