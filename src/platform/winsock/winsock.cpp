// Winsock over BSD sockets: the only file that sees the socket headers.
#include "platform/winsock/winsock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

static std::atomic<int> s_starts { 0 };
static std::atomic<int> s_openSockets { 0 };
static std::atomic<WsockReceiveHook> s_receiveHook { nullptr };
static std::atomic<WsockSendHook> s_sendHook { nullptr };
// One value per thread, so a failure on one thread cannot replace the reason another is about to
// read. A call that succeeds leaves it as it was, so it means something only straight after a
// failed call.
static thread_local int t_lastError;

// Stores the reason and returns WSOCK_ERROR in one expression, so a caller can write return
// Fail(code). Functions with another failure value, such as wsock_UdpSocket, call it for the store
// alone.
static int Fail(int code)
{
    t_lastError = code;
    return WSOCK_ERROR;
}

// errno as the Winsock number a Windows program would have seen.
static int FromErrno(int e)
{
    switch (e) {
    case EINTR: return WSAEINTR;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // On Linux both names share one value, and a repeated case label would not compile, hence the
    // guard.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EBADF: case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    // For UDP, Linux reports a port-unreachable answer to an earlier datagram as ECONNREFUSED,
    // where Winsock says WSAECONNRESET. Both errno values therefore end in the same number.
    case ECONNREFUSED: case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Has to run straight after the failed system call, since a further library call in between may
// overwrite errno.
static int FailErrno()
{
    return Fail(FromErrno(errno));
}

// Cuts text that is too long and always ends it with a zero: with cap 4, "abcdef" becomes "abc".
// The terminator is written even for cap 0, so callers must rule out an empty buffer first.
static void CopyText(char* dst, size_t cap, const char* src)
{
    size_t i = 0;
    for (; i + 1 < cap && src[i]; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

// Turns a host order address and port into the network order the socket calls expect. 0x7F000001
// is stored as the bytes 7F 00 00 01, which is 127.0.0.1.
static sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

int wsock_Startup()
{
    s_starts.fetch_add(1);
    return 0;
}

int wsock_Cleanup()
{
    int n = s_starts.load();
    // A failed exchange reloads n, so the loop tries again with the current count and stops once
    // it reads zero. Two threads cleaning up after a single start cannot take the count to -1: one
    // succeeds and the other gets WSANOTINITIALISED.
    while (n > 0 && !s_starts.compare_exchange_weak(n, n - 1)) {
    }
    if (n <= 0) return Fail(WSANOTINITIALISED);
    return 0;
}

WSOCKET wsock_UdpSocket()
{
    if (s_starts.load() <= 0) {
        Fail(WSANOTINITIALISED);
        return WSOCK_INVALID;
    }
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        FailErrno();
        return WSOCK_INVALID;
    }
    // Counted only once the socket exists, and wsock_Close subtracts only after close succeeds, so
    // failed calls leave the count unchanged.
    s_openSockets.fetch_add(1);
    return s;
}

int wsock_Close(WSOCKET s)
{
    if (s < 0) return Fail(WSAENOTSOCK);
    if (close(s) != 0) return FailErrno();
    s_openSockets.fetch_sub(1);
    return 0;
}

int wsock_SetNonBlocking(WSOCKET s)
{
    // The present flags are read first and written back with O_NONBLOCK added, because F_SETFL
    // replaces the whole set of status flags.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return FailErrno();
    return 0;
}

int wsock_Bind(WSOCKET s, uint32_t address, uint16_t port)
{
    sockaddr_in a = MakeAddress(address, port);
    if (bind(s, (const sockaddr*)&a, sizeof a) != 0) return FailErrno();
    return 0;
}

uint16_t wsock_BoundPort(WSOCKET s)
{
    sockaddr_in a;
    socklen_t len = sizeof a;
    // An IPv4 socket not yet bound reports port 0, so the caller sees the same 0 for that case and
    // for a failed query.
    if (getsockname(s, (sockaddr*)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohs(a.sin_port);
}

int wsock_EnableBroadcast(WSOCKET s)
{
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return FailErrno();
    return 0;
}

int wsock_SetBufferSize(WSOCKET s, int send, int bytes)
{
    if (setsockopt(s, SOL_SOCKET, send ? SO_SNDBUF : SO_RCVBUF, &bytes, sizeof bytes) != 0) return FailErrno();
    return 0;
}

int wsock_GetBufferSize(WSOCKET s, int send)
{
    int bytes = 0;
    socklen_t len = sizeof bytes;
    // A request for 65536 bytes is reported by Linux as 131072 and halved back to 65536. A value
    // of 1 would halve to 0, so it is returned as it is.
    if (getsockopt(s, SOL_SOCKET, send ? SO_SNDBUF : SO_RCVBUF, &bytes, &len) != 0) return FailErrno();
    // Linux reports twice what was asked (its own bookkeeping on top); a
    // Windows program sees the size it set.
    return bytes / 2 > 0 ? bytes / 2 : bytes;
}

int wsock_SendTo(WSOCKET s, const void* data, int size, uint32_t address, uint16_t port)
{
    // A null pointer is accepted with size 0, because an empty datagram is valid in UDP.
    if (size < 0 || (!data && size)) return Fail(WSAEFAULT);
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot become a null call.
    if (WsockSendHook hook = s_sendHook.load()) {
        int r = hook(s, data, size, address, port);
        return r < 0 ? Fail(WSAENETUNREACH) : r;
    }
    sockaddr_in a = MakeAddress(address, port);
    ssize_t n = sendto(s, data, (size_t)size, MSG_NOSIGNAL, (const sockaddr*)&a, sizeof a);
    if (n < 0) return FailErrno();
    return (int)n;
}

int wsock_RecvFrom(WSOCKET s, void* buffer, int capacity, uint32_t* address, uint16_t* port)
{
    if (capacity < 0 || (!buffer && capacity)) return Fail(WSAEFAULT);
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    int size = -1;
    if (WsockReceiveHook hook = s_receiveHook.load()) size = hook(s, buffer, capacity, &fromAddress, &fromPort);
    // A negative size means that no hook is set or that it had nothing to give; both fall through
    // to the real socket. A hook's empty datagram, size 0, counts as received. MSG_DONTWAIT keeps
    // the read from blocking even on a socket left in blocking mode, so an empty queue ends in
    // WSAEWOULDBLOCK.
    if (size < 0) {
        sockaddr_in a;
        socklen_t len = sizeof a;
        memset(&a, 0, sizeof a);
        // MSG_TRUNC reports the datagram's real size, so a cut one is told
        // apart the way Winsock tells it (WSAEMSGSIZE).
        ssize_t n = recvfrom(s, buffer, (size_t)capacity, MSG_TRUNC | MSG_DONTWAIT, (sockaddr*)&a, &len);
        if (n < 0) return FailErrno();
        size = (int)n;
        fromAddress = ntohl(a.sin_addr.s_addr);
        fromPort = ntohs(a.sin_port);
    }
    // The sender is handed out before the size check, so the caller learns who sent a datagram
    // that did not fit. With capacity 512 and a datagram of 600 bytes, the call returns -1 with
    // WSAEMSGSIZE and the address filled in.
    if (address) *address = fromAddress;
    if (port) *port = fromPort;
    if (size > capacity) return Fail(WSAEMSGSIZE);
    return size;
}

int wsock_GetLastError()
{
    return t_lastError;
}

int wsock_ParseDotted(const char* text, uint32_t* address)
{
    in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1) return 0;
    if (address) *address = ntohl(a.s_addr);
    return 1;
}

void wsock_FormatDotted(uint32_t address, char* buffer, size_t size)
{
    if (!buffer || !size) return;
    char text[16];
    size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned v = (address >> shift) & 255;
        if (v >= 100) text[n++] = (char)('0' + v / 100);
        // The tens digit depends on v, not on a hundreds digit having been written, so 105 gives
        // 1, 0, 5 and keeps its inner zero, while 7 gives a single digit.
        if (v >= 10) text[n++] = (char)('0' + v / 10 % 10);
        text[n++] = (char)('0' + v % 10);
        if (shift) text[n++] = '.';
    }
    text[n] = 0;
    CopyText(buffer, size, text);
}

// Failures return the error number itself, not WSOCK_ERROR, and store it for wsock_GetLastError
// too. The lookup may block while the resolver waits for an answer.
int wsock_LookupHost(const char* name, uint32_t* address)
{
    if (!name || !name[0]) {
        t_lastError = WSAEINVAL;
        return WSAEINVAL;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    // Restricting the results to IPv4 is what makes the cast of ai_addr to sockaddr_in below
    // valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        t_lastError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    const sockaddr_in* a = (const sockaddr_in*)found->ai_addr;
    if (address) *address = ntohl(a->sin_addr.s_addr);
    freeaddrinfo(found);
    return 0;
}

int wsock_ReverseLookup(uint32_t address, char* buffer, size_t size)
{
    if (!buffer || !size) return WSAEFAULT;
    buffer[0] = 0;
    sockaddr_in a = MakeAddress(address, 0);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise getnameinfo would succeed with
    // the dotted number as the host.
    if (getnameinfo((const sockaddr*)&a, sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        t_lastError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    CopyText(buffer, size, host);
    return 0;
}

void wsock_RandomBytes(void* out, size_t size)
{
    uint8_t* p = (uint8_t*)out;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so p and size
    // always describe the part still to fill.
    while (size) {
        ssize_t n = getrandom(p, size, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        p += n;
        size -= (size_t)n;
    }
    // No random source at all: the clock is a poor seed, but still not a
    // constant a peer can know.
    for (size_t i = 0; i < size; i++)
        p[i] = (uint8_t)(wsock_TimeStamp() >> ((i & 7) * 8));
}

uint64_t wsock_TimeStamp()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
#endif
}

// Null removes a hook. The two stores are separate, so a thread sending or receiving meanwhile may
// see one new hook and one old.
void wsock_SetTestHooks(WsockReceiveHook receive, WsockSendHook send)
{
    s_receiveHook.store(receive);
    s_sendHook.store(send);
}

int wsock_TestOpenSockets()
{
    return s_openSockets.load();
}

int wsock_TestStartCount()
{
    return s_starts.load();
}
