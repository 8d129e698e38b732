// The online gate's client: see gate.h.
#include "net/gate.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/str.h"
#include "net/socket.h"
#include "platform/winsock/winsock.h"

// One request with its socket and worker thread. The worker fills the reply without the lock and
// then publishes its length under it, so others may read the reply only once running is 0.
struct GateRequest
{
    GateRequest* next;
    GateRequest* previous;
    char host[64];
    uint16_t port;
    char request[GATE_REQUEST_MAX + 1];
    int32_t retryMs, timeoutMs;
    WSOCKET socket;
    std::mutex lock; // guards running, status and replyLength
    std::thread thread;
    int32_t running;
    // Atomic because the worker polls it without taking the lock.
    std::atomic<int32_t> stop;
    // 1 while no result is in, 0 once a reply has arrived, -1 after the timeout.
    int32_t status;
    int32_t replyLength; // with the terminator; 0 while none
    std::atomic<int32_t> sends;
    char reply[GATE_REPLY_CAPACITY + 1];
};

// Guards s_first and the next and previous links of every request, not their other fields.
static std::mutex s_listLock;
static GateRequest* s_first;
static std::atomic<int32_t> s_dropped;

// ---- scrambling -------------------------------------------------------------------------------

void gate_Scramble(uint8_t* bytes, int n)
{
    // A keystream from a 16-bit generator seeded by the key text, mixed with
    // the key's characters in turn; XOR makes the step its own inverse.
    static const char key[] = GATE_SCRAMBLE_KEY;
    uint32_t x = 0x5A17;
    // Seven key characters are read here and again through i % 7 below; a key of another length
    // needs both places changed.
    for (int i = 0; i < 7; i++)
        x = (x * 31 + (uint8_t)key[i]) & 0xFFFF;
    // The generator restarts with each call, so a message must be passed whole: its second half
    // scrambled alone would get the wrong keystream.
    for (int i = 0; bytes && i < n; i++) {
        x = (x * 25173 + 13849) & 0xFFFF;
        bytes[i] ^= (uint8_t)((x >> 8) ^ (uint8_t)key[i % 7]);
    }
}

// ---- the request ------------------------------------------------------------------------------

static int64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so retries and timeouts keep
    // their length.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static void RequestThread(GateRequest* r)
{
    {
        std::lock_guard<std::mutex> g(r->lock);
        r->status = 1;
        r->replyLength = 0;
    }
    uint32_t address = 0;
    // The lookup can block, which is why it runs in the worker. A name that does not resolve
    // leaves address 0: nothing is sent and the request ends by its timeout.
    if (!wsock_ParseDotted(r->host, &address) && wsock_LookupHost(r->host, &address) != 0) address = 0;
    // Taken after the lookup, so time spent resolving the name does not count toward the timeout.
    const int64_t start = NowMs();
    int64_t lastSend = 0;
    bool sent = false;
    static thread_local uint8_t datagram[GATE_REPLY_CAPACITY + SOCKET_LONG_HEADER + 1];
    while (!r->stop.load()) {
        const int64_t now = NowMs();
        if (now - start > r->timeoutMs) {
            std::lock_guard<std::mutex> g(r->lock);
            r->status = -1;
            break;
        }
        if (!sent || now - lastSend > r->retryMs) {
            uint8_t text[GATE_REQUEST_MAX + 1];
            // The terminator is scrambled and sent along with the text.
            const int n = (int)strlen(r->request) + 1;
            // Scrambling works in place, so a copy is used and the plain request stays ready for
            // the next retry.
            memcpy(text, r->request, (size_t)n);
            gate_Scramble(text, n);
            uint8_t framed[GATE_REQUEST_MAX + 1 + SOCKET_LONG_HEADER];
            const int size = socket_FrameShort(text, n, framed, (int)sizeof framed);
            if (address && size > 0) wsock_SendTo(r->socket, framed, size, address, r->port);
            r->sends++;
            sent = true;
            lastSend = now;
        }
        uint32_t from = 0;
        uint16_t fromPort = 0;
        const int got = wsock_RecvFrom(r->socket, datagram, (int)sizeof datagram, &from, &fromPort);
        if (got > 0) {
            int length = 0, flags = 0;
            // A datagram cut by the buffer, one that fails its CRC, or a
            // compressed one (the gate never compresses) is dropped.
            if (got >= (int)sizeof datagram
                || socket_Unframe(datagram, got, (uint8_t*)r->reply, GATE_REPLY_CAPACITY, &length, &flags) != 0
                || flags != 0) {
                s_dropped++;
            } else {
                gate_Scramble((uint8_t*)r->reply, length);
                r->reply[length] = 0;
                // This lock is released as the break leaves the block, so the one taken after the
                // loop cannot deadlock with it.
                std::lock_guard<std::mutex> g(r->lock);
                r->status = 0;
                r->replyLength = length + 1;
                break;
            }
        } else if (got < 0 && wsock_GetLastError() == WSAEMSGSIZE) {
            s_dropped++;
        }
        // The socket does not block, so this pause keeps the loop from spinning; a stop is noticed
        // after about 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> g(r->lock);
    // Cleared last, as it tells gate_CopyReply that the reply will not be written any more.
    r->running = 0;
}

GateRequest* gate_CreateRequest(const char* host, uint16_t port, const char* request, int32_t retryMs,
    int32_t timeoutMs, uint16_t localPort)
{
    if (!host || !host[0] || !request || strlen(host) >= 64) return nullptr;
    // Each successful startup is matched by one cleanup, on the failure paths here or in
    // gate_DestroyRequest.
    if (wsock_Startup() != 0) return nullptr;
    WSOCKET s = wsock_UdpSocket();
    if (s == WSOCK_INVALID || wsock_SetNonBlocking(s) != 0 || wsock_Bind(s, WSOCK_ADDR_ANY, localPort) != 0) {
        if (s != WSOCK_INVALID) wsock_Close(s);
        wsock_Cleanup();
        return nullptr;
    }
    wsock_SetBufferSize(s, 1, SOCKET_BUFFER_SIZE);
    wsock_SetBufferSize(s, 0, SOCKET_BUFFER_SIZE);
    // The empty parentheses zero the whole record, so the counters, the flags and the reply start
    // clean.
    GateRequest* r = new (std::nothrow) GateRequest();
    if (!r) {
        wsock_Close(s);
        wsock_Cleanup();
        return nullptr;
    }
    str_Copy(r->host, sizeof r->host, host);
    str_Copy(r->request, sizeof r->request, request);
    r->port = port;
    r->retryMs = retryMs;
    r->timeoutMs = timeoutMs;
    r->socket = s;
    r->status = 1;
    std::lock_guard<std::mutex> g(s_listLock);
    r->next = s_first;
    if (s_first) s_first->previous = r;
    s_first = r;
    return r;
}

int gate_StartRequest(GateRequest* r)
{
    if (!r) return -1;
    {
        std::lock_guard<std::mutex> g(r->lock);
        // A start while the request is running changes nothing and counts as success.
        if (r->running) return 0;
    }
    // A worker that has finished is still joinable, and assigning over a joinable std::thread
    // would end the program.
    if (r->thread.joinable()) r->thread.join();
    r->stop = 0;
    {
        std::lock_guard<std::mutex> g(r->lock);
        // Set before the thread exists, so gate_GetStatus reports 1 right after the start.
        r->running = 1;
        r->status = 1;
    }
    try {
        r->thread = std::thread(RequestThread, r);
    } catch (...) {
        // No thread could be made, so running is taken back; otherwise the request would look busy
        // for good.
        std::lock_guard<std::mutex> g(r->lock);
        r->running = 0;
        return -1;
    }
    return 0;
}

// Returns only when the worker has ended, which can take as long as a host lookup. The request can
// be started again afterwards.
void gate_StopRequest(GateRequest* r)
{
    if (!r) return;
    r->stop = 1;
    if (r->thread.joinable()) r->thread.join();
}

int gate_GetStatus(const GateRequest* r)
{
    if (!r) return -1;
    GateRequest* w = const_cast<GateRequest*>(r);
    std::lock_guard<std::mutex> g(w->lock);
    // 0 means only that no worker is running and no timeout was recorded. It is also the answer
    // for a request never started or stopped early, so whether a reply came is for gate_CopyReply
    // to tell.
    if (w->status < 0) return -1;
    return w->running ? 1 : 0;
}

// The caller owns the copy and hands it to gate_FreeReply. The length includes the terminator: a
// reply of 20 characters gives 21.
char* gate_CopyReply(GateRequest* r, int32_t* length)
{
    if (length) *length = 0;
    if (!r) return nullptr;
    int32_t n;
    {
        std::lock_guard<std::mutex> g(r->lock);
        if (r->running) return nullptr;
        n = r->replyLength;
    }
    if (n <= 0 || n > GATE_REPLY_CAPACITY + 1) return nullptr;
    char* copy = (char*)malloc((size_t)n);
    if (!copy) return nullptr;
    memcpy(copy, r->reply, (size_t)n);
    copy[n - 1] = 0;
    if (length) *length = n;
    return copy;
}

void gate_FreeReply(char* copy)
{
    free(copy);
}

void gate_DestroyRequest(GateRequest* r)
{
    if (!r) return;
    // The worker must have ended before its socket is closed and the record deleted, since it uses
    // both.
    gate_StopRequest(r);
    wsock_Close(r->socket);
    {
        std::lock_guard<std::mutex> g(s_listLock);
        if (r->previous) r->previous->next = r->next;
        else s_first = r->next;
        if (r->next) r->next->previous = r->previous;
    }
    delete r;
    wsock_Cleanup();
}

int32_t gate_SendCount(const GateRequest* r)
{
    // The count runs on over restarts, as nothing sets it back to 0.
    return r ? r->sends.load() : 0;
}

int32_t gate_DroppedReplies()
{
    return s_dropped.load();
}

// ---- reading the reply ------------------------------------------------------------------------

static int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base in use, so a character that is no digit always ends the number.
    return 99;
}

// Digits of base from p; the end of them and the value. 0 when there is no
// digit or the value passes 32 bits.
static int Digits(const char* p, int base, const char** end, uint32_t* value)
{
    // 64 bits leave room for one digit beyond the 32-bit limit, so the test below sees the
    // overflow before anything wraps.
    uint64_t v = 0;
    const char* q = p;
    while (*q && DigitValue(*q) < base) {
        v = v * (uint64_t)base + (uint64_t)DigitValue(*q);
        if (v > 0xFFFFFFFFull) return 0;
        q++;
    }
    *end = q;
    *value = (uint32_t)v;
    return q != p;
}

// The word after the digits holds nothing, or only the form's suffix.
static bool Ends(const char* end, char suffix)
{
    if (!*end) return true;
    // Taking 32 from a lower-case ASCII letter gives its capital, so h and H both pass.
    return suffix && (end[0] == suffix || end[0] == suffix - 32) && !end[1];
}

static int Form(const char* p, int base, char suffix, bool suffixNeeded, int32_t* value)
{
    const char* end;
    uint32_t v;
    if (!Digits(p, base, &end, &v)) return 0;
    // The value is stored only when the whole word fits, so a failed form leaves it alone for the
    // next try. 4294967295 passes and is stored as -1.
    if (suffixNeeded ? !(*end && Ends(end, suffix)) : !Ends(end, suffix)) return 0;
    *value = (int32_t)v;
    return 1;
}

int gate_ParseNumber(const char* w, int32_t* value)
{
    if (!w || !value || !w[0]) return 0;
    if (w[0] == '\'' && w[1] && w[2] == '\'' && !w[3]) {
        *value = (uint8_t)w[1];
        return 1;
    }
    // A prefix is final: a word starting with $, 0x or % that fails its form is not tried as
    // anything else.
    if (w[0] == '$') return Form(w + 1, 16, 0, false, value);
    if (w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) return Form(w + 2, 16, 0, false, value);
    if (w[0] == '%') return Form(w + 1, 2, 0, false, value);
    // The suffix forms need this order. 017h is hexadecimal 23, as it is tried before the leading
    // zero makes it octal. 101b is all hexadecimal digits but lacks the h, so it falls through to
    // binary 5.
    if (Form(w, 16, 'h', true, value)) return 1;
    // 010 gives 8 here, while 08 has no octal digit after the zero and ends up as decimal 8.
    if (w[0] == '0' && w[1] && Form(w + 1, 8, 0, false, value)) return 1;
    if (Form(w, 8, 'o', true, value)) return 1;
    if (Form(w, 2, 'b', true, value)) return 1;
    return Form(w, 10, 'd', false, value);
}

// Splits a line into at most three words (quotes group and are dropped).
static int SplitWords(const char* line, char words[3][GATE_LINE_MAX + 1])
{
    int count = 0;
    const char* p = line;
    while (count < 3) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        int n = 0;
        bool quoted = false;
        // Blanks inside quotes belong to the word, so "My Server" is one word. An unclosed quote
        // runs to the end of the line, and a word never outgrows a line's buffer.
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                quoted = !quoted;
            else
                words[count][n++] = *p;
            p++;
        }
        words[count][n] = 0;
        count++;
    }
    return count;
}

static uint32_t DottedNetworkOrder(const char* text)
{
    uint32_t parts[4];
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        const char* end;
        // Limits each part to 255 and three digits, so 0010 is refused. A malformed address gives
        // 0, the same value as 0.0.0.0.
        if (!Digits(p, 10, &end, &parts[i]) || parts[i] > 255 || end - p > 3) return 0;
        p = end;
        if (i < 3) {
            if (*p != '.') return 0;
            p++;
        }
    }
    if (*p) return 0;
    return parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24;
}

int gate_GetReplyValue(const char* reply, const char* key, int type, void* out, int size)
{
    if (!reply || !key || !out || type < GATE_TYPE_TEXT || type > GATE_TYPE_IPV4) return -1;
    // The size matters for text only; the other two types write four bytes to out.
    if (type == GATE_TYPE_TEXT && size <= 0) return -1;
    static thread_local char line[GATE_LINE_MAX + 1];
    static thread_local char words[3][GATE_LINE_MAX + 1];
    const char* p = reply;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\n' && *end != '\r') end++;
        const size_t n = (size_t)(end - p);
        const char* next = end;
        while (*next == '\n' || *next == '\r') next++;
        // A line past the buffer is dropped whole: cut, it could read as a
        // different value.
        if (n > 0 && n <= GATE_LINE_MAX) {
            memcpy(line, p, n);
            line[n] = 0;
            // Lines starting with two slashes are skipped, and words after the third are ignored.
            // The first line whose key matches, in either case, decides the result.
            if (!(line[0] == '/' && line[1] == '/') && SplitWords(line, words) == 3
                && str_ICmp(words[0], "VAR") == 0 && str_ICmp(words[1], key) == 0) {
                if (type == GATE_TYPE_TEXT) {
                    str_Copy((char*)out, (size_t)size, words[2]);
                } else if (type == GATE_TYPE_INT) {
                    int32_t v;
                    // A word that is no number leaves out unchanged although the key counts as
                    // found, so the caller should set a default beforehand.
                    if (gate_ParseNumber(words[2], &v)) memcpy(out, &v, sizeof v);
                } else {
                    const uint32_t a = DottedNetworkOrder(words[2]);
                    memcpy(out, &a, sizeof a);
                }
                return 0;
            }
        }
        p = next;
    }
    return -1;
}
