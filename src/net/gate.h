// The online gate's client: a request with its own UDP socket and a worker
// thread that sends the scrambled request text again and again until a reply
// arrives or the time runs out, and a reader of typed values in the reply.
//
// Reply text: lines ended by LF, CR or both; "//" starts a comment line; a
// value line is "VAR <key> <value>" (words split at white space, double
// quotes group words and are dropped, "VAR" and the key compare without
// regard to case). Request and reply travel as short-form datagram payloads
// (the long form is accepted); both are scrambled with gate_Scramble.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t GATE_REPLY_CAPACITY = 65535; // bytes of a reply's payload
constexpr int32_t GATE_REQUEST_MAX = 511; // characters of request text sent
constexpr int32_t GATE_LINE_MAX = 1023; // characters of a reply line; longer lines are dropped
constexpr int GATE_TYPE_TEXT = 0;
constexpr int GATE_TYPE_INT = 1;
constexpr int GATE_TYPE_IPV4 = 2;

// The key text of the gate's scrambling (seven characters); both ends use it.
#define GATE_SCRAMBLE_KEY "zq4Gat7"

struct GateRequest;

// Scrambles or unscrambles n bytes in place (the transformation is its own
// inverse). Length-preserving.
void gate_Scramble(uint8_t* bytes, int n);

// Opens the request's socket (local port 0: the system picks) and links the
// record. Null when a text is missing or the socket cannot be made.
GateRequest* gate_CreateRequest(const char* host, uint16_t port, const char* request, int32_t retryMs,
    int32_t timeoutMs, uint16_t localPort);
// 0, or -1 without a record or when the thread cannot start.
int gate_StartRequest(GateRequest* r);
void gate_StopRequest(GateRequest* r);
// -1 without a record or after the time-out; 1 while the thread runs; 0 after
// it ended.
int gate_GetStatus(const GateRequest* r);
// A fresh copy of the reply (zero-terminated) and its length including the
// terminator, or null when none arrived. Free with gate_FreeReply.
char* gate_CopyReply(GateRequest* r, int32_t* length);
void gate_FreeReply(char* copy);
void gate_DestroyRequest(GateRequest* r);
// Datagrams sent by the request so far.
int32_t gate_SendCount(const GateRequest* r);
// Replies dropped (bad framing or too long) by any request since start.
int32_t gate_DroppedReplies();

// Reads the first value line with key from reply (zero-terminated). Type 0
// copies the value text (size > 0, cut at size - 1); type 1 an int32_t in one
// of the number forms (out unchanged when it has none); type 2 a dotted IPv4
// address as a u32 in network byte order (first number in the lowest byte; 0
// when malformed). 0 found, -1 not found or bad arguments.
int gate_GetReplyValue(const char* reply, const char* key, int type, void* out, int size);
// The number forms: 'c', $hex, 0xhex, hexh, 0oct, octo, %bin, binb, dec, decd.
// 1 with the value, 0 when the word has none of them.
int gate_ParseNumber(const char* word, int32_t* value);
