/*
 * Sends and receives checksummed UDP datagrams through one socket whose state sits in a single
 * static record. socket_Open binds the socket and sizes a frame buffer, and both must be in place
 * before data can move. A send builds header and payload in that buffer under a lock and passes it
 * to Winsock; a receive fills the same buffer, and socket_Unframe checks the payload and restores
 * it in the caller's memory. Compression is optional and sits on top of the framing. socket_Close
 * also unloads the plug-in, so a reopened socket needs compress_Load again.
 */
#include "net/socket.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/bytes.h"
#include "core/crc.h"
#include "core/errlog.h"
#include "core/str.h"
#include "net/net.h"
#include "net/netmem.h"
#include "platform/win32/win32.h"
#include "platform/winsock/winsock.h"

// open and frame are separate conditions: sends and receives test both, because the socket counts
// as open before its buffer exists. plugin, compression and work are set together by compress_Load
// and cleared together by compress_Unload.
struct SocketState
{
    WSOCKET socket;
    int32_t open;
    uint16_t port;
    // Kept after opening so that socket_Rebind can follow the same port rules and ask for the same
    // receive buffer.
    int32_t mode;
    uint16_t remotePort;
    uint8_t* frame;
    int32_t frameSize;
    // compression plug-in
    const CompressPlugin* plugin;
    int32_t compression;
    uint8_t* work;
};

static SocketState s_sock = { WSOCK_INVALID, 0, 0, 0, 0, nullptr, 0, nullptr, 0, nullptr };
// The connect and enumeration threads use the socket beside the main thread:
// the frame buffer is shared, so one datagram is framed or read at a time.
static std::mutex s_frameLock;
// Only the pointer is kept, so the plug-in record must outlive its use here. compress_Unload
// leaves it registered, and a later compress_Load can pick it up again.
static const CompressPlugin* s_builtin;
static char s_builtinName[64];

// ---- framing -----------------------------------------------------------------

// Swaps the low bit of each of the first 32 bytes with the matching bit of word.
static void SwapHiddenBits(uint8_t* p, uint32_t* word)
{
    // The swap is its own inverse: Frame puts the CRC in and takes the payload's bits out, and
    // ReadAt repeats it to get both back. p must have 32 bytes, hence the callers' test against
    // SOCKET_HIDDEN_CRC_MIN.
    uint32_t w = *word, out = 0;
    for (int i = 0; i < 32; i++) {
        out |= (uint32_t)(p[i] & 1u) << i;
        // With p[0] = 0x41 and bit 0 of w clear, the byte becomes 0x40 and bit 0 of out keeps the
        // displaced 1.
        p[i] = (uint8_t)((p[i] & ~1u) | ((w >> i) & 1u));
    }
    *word = out;
}

static int Frame(const void* payload, int n, int header, int flags, uint8_t* out, int capacity)
{
    // Subtracting the header from capacity avoids an overflow that adding it to a huge n could
    // cause. Empty and null payloads get the same negative result as oversized ones.
    if (n <= 0 || !payload || n > capacity - header) return -SOCKET_TOO_LARGE;
    uint8_t* body = out + header;
    memcpy(body, payload, (size_t)n);
    // The CRC must be taken before the swap, since it covers the original bytes. After the swap,
    // word holds the payload's displaced low bits, and those go into the header instead of the
    // CRC.
    uint32_t word = crc_Compute(body, (size_t)n);
    if (n >= SOCKET_HIDDEN_CRC_MIN) SwapHiddenBits(body, &word);
    if (header == SOCKET_SHORT_HEADER) {
        le_PutU32(out, word);
    } else {
        // The zero word tells socket_Unframe to try the long form, so the CRC or displaced bits
        // move to offset 4.
        le_PutU32(out, 0);
        le_PutU32(out + 4, word);
        out[8] = (uint8_t)flags;
        // The header states its own length, and the reader uses this byte as the payload's offset.
        out[9] = SOCKET_LONG_HEADER;
        out[10] = out[11] = 0;
    }
    return n + header;
}

int socket_FrameShort(const void* payload, int n, uint8_t* out, int capacity)
{
    return Frame(payload, n, SOCKET_SHORT_HEADER, 0, out, capacity);
}

int socket_FrameLong(const void* payload, int n, int flags, uint8_t* out, int capacity)
{
    return Frame(payload, n, SOCKET_LONG_HEADER, flags, out, capacity);
}

// One reading: the payload at offset h with its CRC in word; the bytes are
// copied to dest first and restored there.
static int ReadAt(const uint8_t* datagram, int size, int h, uint32_t word, uint8_t* dest, int capacity, int* length)
{
    int n = size - h;
    // For the long form h is a byte from the datagram, up to 255, so it can point past the end of
    // a short one.
    if (n <= 0) return SOCKET_CRC_MISMATCH;
    if (n > capacity) return SOCKET_TOO_LARGE;
    // Undoing the swap in dest keeps the datagram intact for a second reading at another offset.
    // The price is that dest may be overwritten even when the check fails.
    memcpy(dest, datagram + h, (size_t)n);
    if (n >= SOCKET_HIDDEN_CRC_MIN) SwapHiddenBits(dest, &word);
    if (crc_Compute(dest, (size_t)n) != word) return SOCKET_CRC_MISMATCH;
    *length = n;
    return 0;
}

int socket_Unframe(const uint8_t* datagram, int size, uint8_t* dest, int capacity, int* length, int* flags)
{
    *length = 0;
    *flags = 0;
    if (!datagram || size < SOCKET_SHORT_HEADER || !dest || capacity <= 0) return SOCKET_CRC_MISMATCH;
    uint32_t first = le_U32(datagram);
    if (first != 0) return ReadAt(datagram, size, SOCKET_SHORT_HEADER, first, dest, capacity, length);
    // A zero first word marks the long form, unless it is a short datagram
    // whose hidden bits happen to be all zero: try the long form first. Its
    // header must be whole and come before the payload.
    int r = SOCKET_CRC_MISMATCH;
    // The size test comes first because the header bytes up to offset 9 are read here and in the
    // next call. A stated length above 12 is accepted and skips the additional header bytes.
    if (size >= SOCKET_LONG_HEADER && datagram[9] >= SOCKET_LONG_HEADER) {
        r = ReadAt(datagram, size, datagram[9], le_U32(datagram + 4), dest, capacity, length);
        if (r == 0) {
            *flags = datagram[8];
            return 0;
        }
    }
    int r2 = ReadAt(datagram, size, SOCKET_SHORT_HEADER, 0, dest, capacity, length);
    if (r2 == 0) return 0;
    // If either reading failed for lack of room, that is reported instead of a checksum error,
    // because a larger dest might have let it pass.
    return r == SOCKET_TOO_LARGE || r2 == SOCKET_TOO_LARGE ? SOCKET_TOO_LARGE : SOCKET_CRC_MISMATCH;
}

// ---- compression plug-in ---------------------------------------------------

void compress_SetBuiltin(const char* name, const CompressPlugin* plugin)
{
    s_builtin = plugin;
    str_Copy(s_builtinName, sizeof s_builtinName, plugin && name ? name : "");
}

int compress_Load(const char* name)
{
    // Unloading first frees the previous work buffer and means that a failed load leaves
    // compression off.
    compress_Unload();
    // A missing built-in gives 104 when a name was asked for and 103 when none was. With a null
    // name, whichever plug-in is registered is accepted.
    if (!s_builtin) return name ? SOCKET_PLUGIN_LOAD_FAILED : SOCKET_NO_PLUGIN_FOUND;
    if (name && str_ICmp(name, s_builtinName) != 0) return SOCKET_PLUGIN_LOAD_FAILED;
    if (!s_builtin->init_compression || !s_builtin->compress_buffer || !s_builtin->expand_buffer)
        return SOCKET_PLUGIN_ENTRY_MISSING;
    s_sock.work = (uint8_t*)netmem_Alloc(SOCKET_BUFFER_SIZE, 0, "compression work buffer");
    if (!s_sock.work) return SOCKET_PLUGIN_LOAD_FAILED;
    s_builtin->init_compression();
    s_sock.plugin = s_builtin;
    s_sock.compression = 1;
    return 0;
}

void compress_Unload()
{
    s_sock.plugin = nullptr;
    s_sock.compression = 0;
    netmem_Free(s_sock.work);
    s_sock.work = nullptr;
}

int compress_Enabled()
{
    return s_sock.compression;
}

// ---- the socket -------------------------------------------------------------

static int ClientPort()
{
    DWORD t1 = timeGetTime(), t2 = timeGetTime(), t3 = timeGetTime();
    // The clock alone gives the same port on every try within a millisecond.
    uint32_t mix;
    wsock_RandomBytes(&mix, sizeof mix);
    // Keeps 15 bits and sets the top one, so the port falls in 32768 to 65535: a mix of 0x1234
    // gives 0x9234, which is 37428.
    return (int)((((t3 + t1 * t2) ^ mix) & 0x7FFF) | 0x8000);
}

// Writes the socket and port to s_sock only on success; on failure the new socket is closed and
// the record is left as it was. The port comes back as the one actually bound.
static int Bind(int mode, uint16_t* port)
{
    WSOCKET s = wsock_UdpSocket();
    if (s == WSOCK_INVALID) return SOCKET_BIND_FAILED;
    // Without this, a receive with nothing waiting would block while holding the frame lock and
    // stop the sends too.
    if (wsock_SetNonBlocking(s) != 0) {
        wsock_Close(s);
        return SOCKET_BIND_FAILED;
    }
    uint16_t want = *port;
    int ok = 0;
    if (mode == SOCKET_BIND_SERVER) {
        for (int i = 0; i < SOCKET_SERVER_PORT_TRIES && !ok; i++) {
            // The cast wraps at 65536: from 60000 the tries run 60000, 64096, 2656 and so on.
            // Sixteen steps of 4096 go once round the port range without repeating.
            uint16_t p = (uint16_t)(want + i * SOCKET_PORT_STEP);
            // Only a port in use is worth stepping past; another error ends the search.
            if (wsock_Bind(s, WSOCK_ADDR_ANY, p) == 0) ok = 1;
            else if (wsock_GetLastError() != WSAEADDRINUSE) break;
        }
    } else if (want) {
        ok = wsock_Bind(s, WSOCK_ADDR_ANY, want) == 0;
    } else {
        for (int i = 0; i < SOCKET_CLIENT_PORT_TRIES && !ok; i++)
            ok = wsock_Bind(s, WSOCK_ADDR_ANY, (uint16_t)ClientPort()) == 0;
    }
    if (!ok) {
        wsock_Close(s);
        return SOCKET_BIND_FAILED;
    }
    *port = wsock_BoundPort(s);
    s_sock.socket = s;
    s_sock.port = *port;
    return 0;
}

int socket_Open(int mode, uint16_t* port, uint16_t remotePort)
{
    if (s_sock.open) socket_Close();
    int r = wsock_Startup();
    if (r) return r;
    // Working on a copy leaves the caller's port untouched when binding fails.
    uint16_t p = port ? *port : 0;
    r = Bind(mode, &p);
    if (r) {
        wsock_Cleanup();
        return r;
    }
    // Must be set before socket_CommonInit, because socket_Close releases the socket and Winsock
    // only when open is set.
    s_sock.open = 1;
    s_sock.mode = mode;
    s_sock.remotePort = remotePort;
    if (port) *port = p;
    r = socket_CommonInit();
    if (r) socket_Close();
    return r;
}

// The receive buffer for the binding: a server's is large (when the system
// grants less it says so in the log), a client's the usual 64 KB.
static int SetReceiveBuffer(WSOCKET s, int mode)
{
    int want = mode == SOCKET_BIND_SERVER ? SOCKET_SERVER_RECEIVE_BUFFER : SOCKET_BUFFER_SIZE;
    if (wsock_SetBufferSize(s, 0, want) != 0) return wsock_GetLastError();
    int got = wsock_GetBufferSize(s, 0);
    if (mode == SOCKET_BIND_SERVER && got >= 0 && got < want) {
        // Shared by later calls, including those from socket_Rebind, so the message is logged at
        // most once per run.
        static std::atomic<int32_t> said { 0 };
        if (!said.exchange(1))
            sys_ErrLogF("Network: the system grants a receive buffer of %d bytes (asked for %d)", got, want);
    }
    return 0;
}

int socket_CommonInit()
{
    WSOCKET s = s_sock.socket;
    if (wsock_SetBufferSize(s, 1, SOCKET_BUFFER_SIZE) != 0 || wsock_EnableBroadcast(s) != 0)
        return wsock_GetLastError();
    if (s_sock.port) {
        int r = SetReceiveBuffer(s, s_sock.mode);
        if (r) return r;
    }
    int sendSize = wsock_GetBufferSize(s, 1), recvSize = wsock_GetBufferSize(s, 0);
    if (sendSize < 0 || recvSize < 0) return wsock_GetLastError();
    // A UDP datagram never exceeds 64 KB, whatever the system reports.
    int size = sendSize > recvSize ? sendSize : recvSize;
    if (size > SOCKET_BUFFER_SIZE) size = SOCKET_BUFFER_SIZE;
    // The payload room ends up between 8192 and 65536 bytes, and the 12 bytes added below let a
    // payload of that size carry the long header.
    if (size < SOCKET_BUFFER_SIZE / 8) size = SOCKET_BUFFER_SIZE / 8;
    netmem_Free(s_sock.frame);
    s_sock.frameSize = size + SOCKET_LONG_HEADER;
    s_sock.frame = (uint8_t*)netmem_Alloc(s_sock.frameSize, 0, "local_buffer (socket_CommonInit)");
    if (!s_sock.frame) {
        s_sock.frameSize = 0;
        return SOCKET_CRC_MISMATCH; // 10014 doubles as "no buffer"
    }
    return 0;
}

void socket_Close()
{
    // Waits for a send or receive in progress, so its buffer is not freed under it. The mutex is
    // not recursive, so code that holds it must not call this.
    std::lock_guard<std::mutex> guard(s_frameLock);
    if (s_sock.open) {
        wsock_Close(s_sock.socket);
        wsock_Cleanup();
    }
    s_sock.socket = WSOCK_INVALID;
    s_sock.open = 0;
    s_sock.port = 0;
    netmem_Free(s_sock.frame);
    s_sock.frame = nullptr;
    s_sock.frameSize = 0;
    compress_Unload();
}

int socket_Rebind()
{
    if (!s_sock.open || !s_sock.port) return 0;
    std::lock_guard<std::mutex> guard(s_frameLock);
    // The old socket has to go first, or its hold on the port would get in the way of binding the
    // same number again.
    wsock_Close(s_sock.socket);
    s_sock.socket = WSOCK_INVALID;
    uint16_t p = s_sock.port;
    // A server can come back on another port if its old one was taken meanwhile; Bind records the
    // new number in s_sock.port.
    int r = Bind(s_sock.mode, &p);
    if (r) {
        // The frame buffer stays allocated here and is released by the next socket_Close or
        // socket_CommonInit.
        s_sock.open = 0;
        wsock_Cleanup();
        return r;
    }
    WSOCKET s = s_sock.socket;
    // Options belong to the socket handle, not the port, so the new socket needs them set again.
    // The existing frame buffer is kept.
    wsock_SetBufferSize(s, 1, SOCKET_BUFFER_SIZE);
    SetReceiveBuffer(s, s_sock.mode);
    wsock_EnableBroadcast(s);
    return 0;
}

int socket_IsOpen()
{
    return s_sock.open;
}

uint16_t socket_BoundPort()
{
    return s_sock.port;
}

void socket_SetRemotePort(uint16_t port)
{
    s_sock.remotePort = port;
}

uint16_t socket_RemotePort()
{
    return s_sock.remotePort;
}

static int SendFramed(const void* payload, int n, uint32_t address, uint16_t port, int longForm, int flags)
{
    // An empty payload counts as success and sends nothing, even when the socket is closed.
    if (n == 0) return 0;
    if (n < 0 || !payload) return WSAEFAULT;
    // Held until the system has taken the datagram, since framing and sending use the same buffer.
    std::lock_guard<std::mutex> guard(s_frameLock);
    if (!s_sock.open || !s_sock.frame) return WSANOTINITIALISED;
    if (n > s_sock.frameSize - SOCKET_SHORT_HEADER) return SOCKET_TOO_LARGE;
    int size = longForm ? socket_FrameLong(payload, n, flags, s_sock.frame, s_sock.frameSize)
                        : socket_FrameShort(payload, n, s_sock.frame, s_sock.frameSize);
    if (size < 0) return SOCKET_TOO_LARGE;
    if (wsock_SendTo(s_sock.socket, s_sock.frame, size, address, port) < 0) return wsock_GetLastError();
    return 0;
}

int socket_SendShort(const void* payload, int n, uint32_t address)
{
    return SendFramed(payload, n, address, s_sock.remotePort, 0, 0);
}

int socket_SendLong(const void* payload, int n, uint32_t address, int compressed)
{
    // Nothing is compressed here: the argument only marks a payload the caller has already
    // compressed.
    return SendFramed(payload, n, address, s_sock.remotePort, 1, compressed ? SOCKET_FLAG_COMPRESSED : 0);
}

int socket_SendTo(const void* payload, int n, uint32_t address, uint16_t port)
{
    return SendFramed(payload, n, address, port, 0, 0);
}

int socket_SendCompressedTo(const void* payload, int n, uint32_t address, uint16_t port)
{
    if (!s_sock.compression || !s_sock.plugin || !s_sock.work) return SOCKET_NO_PLUGIN;
    if (n <= 0 || !payload) return n == 0 ? 0 : WSAEFAULT;
    static std::mutex s_workLock;
    std::lock_guard<std::mutex> guard(s_workLock);
    int bits = s_sock.plugin->compress_buffer(payload, n, s_sock.work, SOCKET_BUFFER_SIZE);
    // Rounds bits up to whole bytes, so 17 bits take 3. A failed compression becomes -1 and falls
    // through to the plain send. For a 100-byte payload, 91 compressed bytes go out compressed
    // (103 against 104), while 92 do not.
    int bytes = bits > 0 ? (bits + 7) / 8 : -1;
    // Only worth the long header when it saves more than the 8 extra bytes.
    if (bytes > 0 && bytes <= SOCKET_BUFFER_SIZE && bytes + SOCKET_LONG_HEADER < n + SOCKET_SHORT_HEADER)
        return SendFramed(s_sock.work, bytes, address, port, 1, SOCKET_FLAG_COMPRESSED);
    return SendFramed(payload, n, address, port, 0, 0);
}

int socket_SendCompressed(const void* payload, int n, uint32_t address)
{
    return socket_SendCompressedTo(payload, n, address, s_sock.remotePort);
}

int socket_Receive(void* dest, int capacity, uint32_t* address, uint16_t* port, int* length)
{
    *length = 0;
    std::lock_guard<std::mutex> guard(s_frameLock);
    if (!s_sock.open || !s_sock.frame) return WSANOTINITIALISED;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    int size = wsock_RecvFrom(s_sock.socket, s_sock.frame, s_sock.frameSize, &from, &fromPort);
    if (size < 0) {
        int e = wsock_GetLastError();
        // No datagram waiting is the normal end of a polling loop, so it is neither counted nor
        // reported as an error; the length of 0 tells the caller.
        if (e == WSAEWOULDBLOCK) return 0;
        Net.counters.receiveErrors++;
        if (e == WSAEMSGSIZE) Net.counters.tooLarge++;
        return e;
    }
    // Counted before the checks, so it includes datagrams that are then rejected; receiveOk counts
    // those delivered.
    Net.counters.received++;
    int n = 0, flags = 0;
    int r = socket_Unframe(s_sock.frame, size, (uint8_t*)dest, capacity, &n, &flags);
    if (r == SOCKET_TOO_LARGE) {
        Net.counters.tooLarge++;
        return r;
    }
    if (r) {
        Net.counters.crcFailures++;
        return r;
    }
    if (flags & SOCKET_FLAG_COMPRESSED) {
        if (!s_sock.compression || !s_sock.plugin || !s_sock.work) {
            Net.counters.compressedNoPlugin++;
            return SOCKET_NO_PLUGIN;
        }
        // dest holds the compressed bytes at this point, so they are expanded into the work buffer
        // and copied back once the size is known to fit.
        int expanded = s_sock.plugin->expand_buffer(dest, n, s_sock.work, SOCKET_BUFFER_SIZE);
        if (expanded < 0 || expanded > SOCKET_BUFFER_SIZE || expanded > capacity) {
            Net.counters.tooLarge++;
            return SOCKET_TOO_LARGE;
        }
        memcpy(dest, s_sock.work, (size_t)expanded);
        n = expanded;
    }
    // Written only on success, so after an error or an empty poll the caller's address and port
    // keep their old values.
    if (address) *address = from;
    if (port) *port = fromPort;
    *length = n;
    Net.counters.receiveOk++;
    return 0;
}

uint32_t socket_ResolveAddress(const char* name, int allowLookup)
{
    if (!name || !name[0]) return 0;
    uint32_t a = 0;
    if (wsock_ParseDotted(name, &a)) return a;
    // A host lookup can take a long time, so callers that cannot wait pass allowLookup as 0.
    // Failure gives 0, the same as an empty name.
    if (allowLookup && wsock_LookupHost(name, &a) == 0) return a;
    return 0;
}

void socket_AddressText(uint32_t address, char* buffer, size_t size, int byName)
{
    if (!buffer || !size) return;
    if (byName) {
        // A failed name lookup leaves an empty text and does not fall back to the dotted form.
        if (wsock_ReverseLookup(address, buffer, size) != 0) buffer[0] = 0;
        return;
    }
    wsock_FormatDotted(address, buffer, size);
}

uint32_t socket_RandomToken()
{
    uint32_t t = 0;
    // Zero is drawn again, not replaced by a fixed value, which would make that value more likely
    // than the others.
    while (t == 0)
        wsock_RandomBytes(&t, sizeof t);
    return t;
}
