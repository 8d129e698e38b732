// Our thin stand-in for the Winsock 1.1 calls the network library makes: IPv4
// UDP sockets over BSD sockets. Results follow Winsock: calls return 0 (or a
// byte count) on success and -1 (WSOCK_ERROR) on failure, with the reason as a
// Winsock error number from wsock_GetLastError. Addresses and ports are passed
// in host byte order; the layer turns them into network order.
//
// Tests and fuzz targets reach below the socket through hooks: a receive hook
// is asked for a datagram before the real socket, and a send hook sees every
// datagram instead of the network.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int32_t WSOCKET;
enum : int32_t
{
    WSOCK_INVALID = -1,
    WSOCK_ERROR = -1,
};

// Winsock error numbers the library reports or tests for.
enum : int32_t
{
    WSAEINTR = 10004,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
};

enum : uint32_t
{
    WSOCK_ADDR_ANY = 0,
    WSOCK_ADDR_BROADCAST = 0xFFFFFFFFu,
    WSOCK_ADDR_LOOPBACK = 0x7F000001u,
};

// Start and stop, counted like WSAStartup/WSACleanup. 0 or an error number.
int wsock_Startup();
int wsock_Cleanup();

// A UDP socket, or WSOCK_INVALID.
WSOCKET wsock_UdpSocket();
int wsock_Close(WSOCKET s);
int wsock_SetNonBlocking(WSOCKET s);
// Binds address:port (port 0: the system picks).
int wsock_Bind(WSOCKET s, uint32_t address, uint16_t port);
// The port the socket is bound to, 0 when not bound or unknown.
uint16_t wsock_BoundPort(WSOCKET s);
int wsock_EnableBroadcast(WSOCKET s);
// SO_SNDBUF (send 1) or SO_RCVBUF (send 0): set, and read back the size in
// effect (the size, or -1).
int wsock_SetBufferSize(WSOCKET s, int send, int bytes);
int wsock_GetBufferSize(WSOCKET s, int send);
// One datagram: the bytes sent, or -1.
int wsock_SendTo(WSOCKET s, const void* data, int size, uint32_t address, uint16_t port);
// One datagram into the buffer: its size, or -1 (WSAEWOULDBLOCK when nothing
// waits, WSAEMSGSIZE when it did not fit and was cut, as Winsock does).
int wsock_RecvFrom(WSOCKET s, void* buffer, int capacity, uint32_t* address, uint16_t* port);
int wsock_GetLastError();

// inet_addr: a dotted IPv4 address; 1 with the value, 0 when the text is not
// one. "255.255.255.255" gives the broadcast address.
int wsock_ParseDotted(const char* text, uint32_t* address);
// The dotted form into buffer (at least 16 bytes for a whole address).
void wsock_FormatDotted(uint32_t address, char* buffer, size_t size);
// gethostbyname: the first IPv4 address of a host name, 0 or an error number.
int wsock_LookupHost(const char* name, uint32_t* address);
// gethostbyaddr: the host name, 0 or an error number (buffer then empty).
int wsock_ReverseLookup(uint32_t address, char* buffer, size_t size);

// Bytes from the system's random source (tokens the network has to guess).
void wsock_RandomBytes(void* out, size_t size);
// The processor's time-stamp counter (a clock where the machine has none).
uint64_t wsock_TimeStamp();

// ---- test seams --------------------------------------------------------------
// A receive hook fills buffer (capacity bytes) with a datagram and its sender
// and returns its full size, or -1 when it has none, in which case the real
// socket is read. A size larger than the capacity is reported as WSAEMSGSIZE.
typedef int (*WsockReceiveHook)(WSOCKET s, void* buffer, int capacity, uint32_t* address, uint16_t* port);
// A send hook takes the datagram instead of the network and returns the
// bytes "sent", or -1 for a failed send (WSAENETUNREACH).
typedef int (*WsockSendHook)(WSOCKET s, const void* data, int size, uint32_t address, uint16_t port);
void wsock_SetTestHooks(WsockReceiveHook receive, WsockSendHook send);
// Sockets open now (created and not closed), and the start count.
int wsock_TestOpenSockets();
int wsock_TestStartCount();
