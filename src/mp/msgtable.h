// Message tables and dispatch: each direction binds its one-byte message ids
// to handlers in a static table; the side that registers a table gets an index
// by id, and the dispatcher walks the messages of one received packet and
// calls their handlers in the pass the packet intake asks for.
//
// Every message in a packet comes from a peer we do not control, so the walk
// checks each header and payload against the end of the data before a
// handler sees a byte of it.
#pragma once
#include <cstddef>
#include <cstdint>

struct MessageChannel;

// handler (user, payload, length): user is the sending PlayerSlot on the
// server and null on the client; payload points into the packet and holds
// exactly `length` bytes (length 0: no payload, the pointer may be null).
typedef void (*MsgHandlerFn)(void* user, const uint8_t* payload, int32_t length);

// One row of a handler table. A row whose context is null ends the table.
struct MessageHandlerEntry
{
    uint32_t id; // 0..255
    const void* context; // the same pointer in every row; never read by the dispatcher
    MsgHandlerFn handler;
    uint32_t flags; // always 0
};

// The non-null context every table row carries.
extern const int32_t MsgTableContext;

// Handler for ids that are accepted and ignored; the packet intake also
// passes it as the default handler, so unknown ids are skipped silently.
void msg_EmptyHandler(void* user, const uint8_t* payload, int32_t length);

// Rebuilds the index of a table: count = highest id + 1, index[id] = row.
// Keeps the array when the count is unchanged. A null table (or one whose
// first row ends it) frees the index: index null, count 0. Returns 0, or -1
// when the array cannot be had (index and count stay as they were).
int32_t msg_BuildHandlerIndex(const MessageHandlerEntry*** index, int32_t* count, const MessageHandlerEntry* table);

// Message flag bits (the first byte of every message).
enum : uint8_t {
    MSGF_LEN8 = 0x80, // a one-byte length follows the id
    MSGF_LEN16 = 0x40, // a u16 length follows the id
    MSGF_LENMASK = 0xC0,
    MSGF_RELIABLE = 0x10, // sent until acknowledged: the receiver answers soon
    MSGF_UNRELIABLE = 0x08, // sent once; may be handled ahead of order
};

// Dispatch passes.
enum : uint32_t {
    MSG_PASS_EARLY = 0x100, // only MSGF_UNRELIABLE messages are handled
    MSG_PASS_SKIP_EARLY = 0x200, // MSGF_UNRELIABLE messages were handled already
};

// The head of one message inside a packet, as read.
struct MessageHeader
{
    uint8_t flags, id;
    int32_t payload; // offset of the payload in the data
    int32_t size; // payload length
};
// Reads the message at data[pos]: 0, or -1 when its header or payload runs
// past `length`.
int32_t msg_ReadHeader(const uint8_t* data, int32_t length, int32_t pos, MessageHeader* h);

// Length of the longest run of whole messages at the start of the data: a
// message whose header or payload runs past the end ends the run. The packet
// intake dispatches only this run.
int32_t msg_MeasureMessages(const uint8_t* data, int32_t length);

// A whole message of a measured run: where its payload lies in the data.
struct MessageSpan
{
    uint16_t payload, size; // a packet is at most 8,192 bytes
    uint8_t flags, id;
};
// msg_MeasureMessages that also notes the run's messages, in order, in
// spans[0..capacity); *count is the number of messages in the run, which
// may be above capacity (the ones past it are not noted). Longer data than
// 65,535 bytes is measured with nothing noted, and *count is then above
// capacity whenever it holds a message.
int32_t msg_MeasureSpans(const uint8_t* data, int32_t length, MessageSpan* spans, int32_t capacity, int32_t* count);
// msg_DispatchMessages over a run msg_MeasureSpans noted in full: the same
// flags set and handlers called, without reading the headers again. The
// index is not to change while it dispatches (no handler rebuilds the
// table it runs from): in a plain pass a run of messages of one id goes to
// the handler the run's first message found.
void msg_DispatchSpans(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, const MessageSpan* spans, int32_t n, uint32_t pass);

// Walks the messages of one packet (the bytes after its header): sets the
// channel's acknowledgement-wanted flag for every reliable message, and calls
// the handler of each message the pass takes (the default handler, when
// given, for ids without a row). Returns the bytes walked; -1 when a message
// ran past the end (it and the rest were not dispatched).
int32_t msg_DispatchMessages(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, int32_t length, uint32_t pass);

// Link step of a session's connection type (0..6; see the table in the .cpp):
// the frames between two packets to a peer and the unit retry budgets count.
int32_t msg_ConnectionClass(int32_t connectionType);

// Upstream link speeds a host may name.
struct LinkSpeedRow
{
    const char* name;
    int32_t id; // -1 ends the table
    float capA;
    int32_t kbits;
    float capB;
    float playersPerKbit;
};
extern const LinkSpeedRow LinkSpeeds[20];

// Highest number of players a host on that link may accept, 1..16 (mode 1 or
// -1 halves the budget; countHost adds the host's own player).
int32_t msg_HostPlayerLimit(int32_t linkSpeedId, int32_t mode, int32_t countHost);
