// The library's one UDP socket and the framing of every datagram: a CRC-32
// that travels in a 4-byte header (payloads under 32 bytes) or hidden in the
// low bits of the payload's first 32 bytes, a long form with a flags byte for
// compressed payloads, and an optional compression plug-in.
#pragma once
#include <cstddef>
#include <cstdint>

// Error codes of this layer (other values are Winsock error numbers).
enum : int
{
    SOCKET_OK = 0,
    SOCKET_BIND_FAILED = 1,
    SOCKET_NO_PLUGIN_FOUND = 103,
    SOCKET_PLUGIN_LOAD_FAILED = 104,
    SOCKET_PLUGIN_ENTRY_MISSING = 105,
    SOCKET_NO_PLUGIN = 106,
    SOCKET_CRC_MISMATCH = 10014,
    SOCKET_TOO_LARGE = 10040,
};

enum : int
{
    SOCKET_BIND_CLIENT = 1,
    SOCKET_BIND_SERVER = 2,
    SOCKET_PORT_STEP = 4096,
    SOCKET_SERVER_PORT_TRIES = 16,
    SOCKET_CLIENT_PORT_TRIES = 32,
    SOCKET_BUFFER_SIZE = 65536,
    // A server's receive buffer: a few thousand datagrams, so a burst or a
    // flood waits in the kernel for the next pass instead of being dropped
    // with the players' data. The system may grant less (net.core.rmem_max).
    SOCKET_SERVER_RECEIVE_BUFFER = 4 << 20,
    SOCKET_SHORT_HEADER = 4,
    SOCKET_LONG_HEADER = 12,
    SOCKET_HIDDEN_CRC_MIN = 32, // payloads this long carry their CRC in their low bits
    SOCKET_FLAG_COMPRESSED = 1,
};

enum : uint32_t { SOCKET_BROADCAST = 0xFFFFFFFFu }; // the broadcast marker address

// ---- framing (no socket needed) ----------------------------------------------
// Frames n payload bytes (n >= 1) into out: the short form (4-byte header) or
// the long form (12-byte header with the flags byte). The framed size, or
// -SOCKET_TOO_LARGE when out cannot hold it.
int socket_FrameShort(const void* payload, int n, uint8_t* out, int capacity);
int socket_FrameLong(const void* payload, int n, int flags, uint8_t* out, int capacity);
// Reads a framed datagram (size bytes; the bytes are not changed) into dest:
// 0 with the payload length and flags (the long form's flags byte, else 0),
// SOCKET_CRC_MISMATCH for a datagram that passes neither reading, or
// SOCKET_TOO_LARGE when the payload does not fit capacity.
int socket_Unframe(const uint8_t* datagram, int size, uint8_t* dest, int capacity, int* length, int* flags);

// ---- compression plug-in ---------------------------------------------------
// The plug-in's three entry points. compress_buffer returns the compressed
// size in bits, expand_buffer the restored size in bytes (negative: failed).
struct CompressPlugin
{
    int (*init_compression)();
    int (*compress_buffer)(const void* in, int size, void* out, int capacity);
    int (*expand_buffer)(const void* in, int size, void* out, int capacity);
};
// Plug-ins are not loaded from files on this platform: one may be built in
// (tests build one in); a name then has to match the built-in's name.
void compress_SetBuiltin(const char* name, const CompressPlugin* plugin);
// 0 when a plug-in is ready, else 103 (none found), 104 (could not be loaded)
// or 105 (an entry point is missing).
int compress_Load(const char* name);
void compress_Unload();
int compress_Enabled();

// ---- the socket -------------------------------------------------------------
// Opens the socket: binding mode (client or server), port in/out, remote port
// (the destination port of every send). 0, 1 or a Winsock error.
int socket_Open(int mode, uint16_t* port, uint16_t remotePort);
int socket_CommonInit();
void socket_Close();
int socket_Rebind();
int socket_IsOpen();
uint16_t socket_BoundPort();
void socket_SetRemotePort(uint16_t port);
uint16_t socket_RemotePort();

int socket_SendShort(const void* payload, int n, uint32_t address);
int socket_SendLong(const void* payload, int n, uint32_t address, int compressed);
int socket_SendTo(const void* payload, int n, uint32_t address, uint16_t port);
int socket_SendCompressed(const void* payload, int n, uint32_t address);
int socket_SendCompressedTo(const void* payload, int n, uint32_t address, uint16_t port);
// One datagram: 0 with length 0 when none waits, 0 with the payload, or an
// error code with length 0.
int socket_Receive(void* dest, int capacity, uint32_t* address, uint16_t* port, int* length);

// "255.255.255.255" is the broadcast marker (all ones); a dotted address its
// value; otherwise, with lookup allowed, the host's first address; else 0.
uint32_t socket_ResolveAddress(const char* name, int allowLookup);
void socket_AddressText(uint32_t address, char* buffer, size_t size, int byName);
// A session token a peer cannot guess (never 0).
uint32_t socket_RandomToken();
