#include "mp/msgtable.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/channel.h"

const int32_t MsgTableContext = 1;

void msg_EmptyHandler(void*, const uint8_t*, int32_t) { }

int32_t msg_BuildHandlerIndex(const MessageHandlerEntry*** index, int32_t* count, const MessageHandlerEntry* table)
{
    if (!table || !table[0].context) {
        free((void*)*index);
        *index = nullptr;
        *count = 0;
        return 0;
    }
    int32_t n = 0;
    for (const MessageHandlerEntry* row = table; row->context; row++)
        if ((int32_t)(row->id & 0xFF) + 1 > n)
            n = (int32_t)(row->id & 0xFF) + 1;
    const MessageHandlerEntry** array = *index;
    if (!array || n != *count) {
        array = (const MessageHandlerEntry**)malloc(sizeof(*array) * (size_t)n);
        if (!array)
            return -1;
    }
    memset((void*)array, 0, sizeof(*array) * (size_t)n);
    // Ids travel in one byte: a row above 255 could never be reached and is
    // kept out rather than let it grow the index.
    for (const MessageHandlerEntry* row = table; row->context; row++)
        if (row->id <= 0xFF)
            array[row->id] = row;
    if (array != *index)
        free((void*)*index);
    *index = array;
    *count = n;
    return 0;
}

// The head of the message at p, with left > 0 bytes from p to the end of the
// data: 0 with its head and payload sizes, or -1 when its head or payload
// runs past the end. A walk's next message lies at p + head + size, so the
// length byte is read on its own: with the form's branch foreseen, each step
// waits on one byte load and an add.
static inline int32_t HeadAt(const uint8_t* p, ptrdiff_t left, ptrdiff_t* head, ptrdiff_t* size)
{
    if (left < 2)
        return -1;
    const uint8_t form = p[0] & MSGF_LENMASK;
    if (form == MSGF_LEN8) {
        if (left < 3)
            return -1;
        *head = 3;
        *size = p[2];
    } else if (form == MSGF_LEN16) {
        if (left < 4)
            return -1; // its u16 length alone needs the four bytes
        *head = 4;
        *size = le_U16(p + 2);
    } else {
        *head = 2;
        *size = 0;
    }
    return left - *head < *size ? -1 : 0;
}

int32_t msg_ReadHeader(const uint8_t* data, int32_t length, int32_t pos, MessageHeader* h)
{
    if (!data || pos < 0 || pos >= length)
        return -1;
    ptrdiff_t head, size;
    if (HeadAt(data + pos, length - pos, &head, &size) != 0)
        return -1;
    h->flags = data[pos];
    h->id = data[pos + 1];
    h->payload = pos + (int32_t)head;
    h->size = (int32_t)size;
    return 0;
}

// A message of a run into its note: the payload's offset, its size, and
// the flags and id as the two low bytes of `head` (its first four bytes).
static inline void NoteInRun(MessageSpan* note, int32_t payload, uint16_t size, uint32_t head)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Flags and id lie side by side in the note as in the message: one
    // two-byte store rather than two of a byte, the second taken from the
    // word's second byte, which the processor reads the slow way.
    static_assert(offsetof(MessageSpan, id) == offsetof(MessageSpan, flags) + 1, "flags, then the id");
    note->payload = (uint16_t)payload;
    note->size = size;
    const uint16_t flagsAndId = (uint16_t)head;
    memcpy(&note->flags, &flagsAndId, sizeof flagsAndId);
#else
    *note = MessageSpan {(uint16_t)payload, size, (uint8_t)head, (uint8_t)(head >> 8)};
#endif
}

int32_t msg_MeasureSpans(const uint8_t* data, int32_t length, MessageSpan* spans, int32_t capacity, int32_t* count)
{
    int32_t n = 0, pos = 0;
    // Offsets past a u16 are not noted: the count then says that not every
    // message was, and the caller walks the data itself.
    const bool noting = length <= 0xFFFF;
    const int32_t room = capacity;
    if (!noting)
        capacity = 0;
    if (data && length > 0) {
        const uint8_t* p = data;
        const uint8_t* end = data + length;
        ptrdiff_t head, size;
        while (p < end && HeadAt(p, end - p, &head, &size) == 0) {
            if (n < capacity)
                spans[n] = MessageSpan {(uint16_t)(p - data + head), (uint16_t)size, p[0], p[1]};
            n++;
            p += head + size;
            if (head != 3)
                continue;
            // A run of messages with a one-byte length equal to this one's
            // (as a frame's positions of every player are): each lies a
            // stride further, so the walk does not wait on their lengths,
            // only checks them.
            const int32_t stride = 3 + (int32_t)size, last = length - stride;
            int32_t at = (int32_t)(p - data);
            if (size > 0) {
                // A message of the run is at least 4 bytes long, so its
                // flags, id and length byte are read in one load (the
                // fourth byte, its payload's first, is not looked at).
                const uint32_t run = MSGF_LEN8 | (uint32_t)size << 16;
                // As many as could lie in the rest of the data, and as
                // many of those as the notes have room for.
                const int32_t fit = at <= last ? (last - at) / stride + 1 : 0;
                const int32_t room = capacity - n;
                const int32_t toNote = fit < room ? fit : (room > 0 ? room : 0);
                int32_t k = 0;
                for (; k < toNote; k++, at += stride) {
                    const uint32_t w = le_U32(data + at);
                    if ((w & 0x00FF00C0u) != run)
                        break;
                    NoteInRun(&spans[n + k], at + 3, (uint16_t)size, w);
                }
                n += k;
                if (k == toNote)
                    for (; at <= last && (le_U32(data + at) & 0x00FF00C0u) == run; at += stride)
                        n++;
            } else {
                while (at <= last && (data[at] & MSGF_LENMASK) == MSGF_LEN8 && data[at + 2] == size) {
                    if (n < capacity)
                        spans[n] = MessageSpan {(uint16_t)(at + 3), (uint16_t)size, data[at], data[at + 1]};
                    n++;
                    at += stride;
                }
            }
            p = data + at;
        }
        pos = (int32_t)(p - data);
    }
    if (count)
        *count = noting || n == 0 ? n : (n > room ? n : room + 1);
    return pos;
}

int32_t msg_MeasureMessages(const uint8_t* data, int32_t length)
{
    return msg_MeasureSpans(data, length, nullptr, 0, nullptr);
}

// What a dispatch pass takes: the early pass only the unreliable messages,
// the pass after it only the others, a plain pass everything.
struct PassTakes
{
    bool unreliable, others;
};
static inline PassTakes Takes(uint32_t pass)
{
    if (pass & MSG_PASS_EARLY)
        return {true, false};
    if (pass & MSG_PASS_SKIP_EARLY)
        return {false, true};
    return {true, true};
}

// One message of the walk: its reliable flag asks for an acknowledgement,
// and its handler runs when the pass takes it. A null index has count 0.
static inline void DispatchOne(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, uint8_t flags, uint8_t id, int32_t at, int32_t size,
    PassTakes takes)
{
    if ((flags & MSGF_RELIABLE) && channel)
        channel->ackWanted = 1;
    if (!((flags & MSGF_UNRELIABLE) ? takes.unreliable : takes.others))
        return;
    const uint8_t* payload = size ? data + at : nullptr;
    const MessageHandlerEntry* row = id < count ? index[id] : nullptr;
    if (row && row->handler)
        row->handler(user, payload, size);
    else if (defaultHandler)
        defaultHandler(user, payload, size);
}

void msg_DispatchSpans(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, const MessageSpan* spans, int32_t n, uint32_t pass)
{
    const PassTakes takes = Takes(pass);
    if (!index)
        count = 0;
    if (!takes.unreliable || !takes.others) {
        for (int32_t i = 0; i < n; i++) {
            const MessageSpan m = spans[i];
            DispatchOne(channel, index, count, defaultHandler, user, data, m.flags, m.id, m.payload, m.size, takes);
        }
        return;
    }
    // A plain pass takes every message: DispatchOne without the pass's test,
    // with the acknowledgement flag stored through a pointer that is never
    // null, and with the handler looked up once for a run of messages of
    // one id (a frame's positions of every player, say): reading the index
    // and the row again after each handler returned cost as much as the
    // rest of the step.
    uint8_t noChannel = 0;
    uint8_t* const ackWanted = channel ? &channel->ackWanted : &noChannel;
    uint32_t lastId = 256;
    MsgHandlerFn handler = nullptr;
    for (const MessageSpan *m = spans, *end = spans + (n > 0 ? n : 0); m != end; m++) {
        const MessageSpan s = *m;
        if (s.flags & MSGF_RELIABLE)
            *ackWanted = 1;
        if (s.id != lastId) {
            lastId = s.id;
            const MessageHandlerEntry* row = s.id < count ? index[s.id] : nullptr;
            handler = row && row->handler ? row->handler : defaultHandler;
        }
        if (handler)
            handler(user, s.size ? data + s.payload : nullptr, s.size);
    }
}

int32_t msg_DispatchMessages(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, int32_t length, uint32_t pass)
{
    if (!data || length <= 0)
        return 0;
    const PassTakes takes = Takes(pass);
    if (!index)
        count = 0;
    int32_t pos = 0;
    while (pos < length) {
        ptrdiff_t head, size;
        if (HeadAt(data + pos, length - pos, &head, &size) != 0)
            return -1;
        const int32_t at = pos + (int32_t)head;
        DispatchOne(channel, index, count, defaultHandler, user, data, data[pos], data[pos + 1], at, (int32_t)size, takes);
        pos = at + (int32_t)size;
    }
    return pos;
}

int32_t msg_ConnectionClass(int32_t connectionType)
{
    switch (connectionType) {
    case 0:
        return 1;
    case 1:
    case 4:
    case 5:
    case 6:
        return 12;
    case 2:
        if (!LocalServer)
            return 6;
        if (NetLanMode == 1)
            return 12;
        if (NetLanMode == 2)
            return 6;
        return 3;
    case 3:
        return 6;
    default:
        return 1;
    }
}

#define LINK_ROW(name, id, kbits, per) { name, id, 99999.0f, kbits, 99999.0f, per }
const LinkSpeedRow LinkSpeeds[20] = {
    LINK_ROW("MODEM", 0, 33, 0.1f),
    LINK_ROW("60K_ISDN", 1, 60, 1.0f / 9.0f),
    LINK_ROW("64K_ISDN", 2, 64, 1.0f / 9.0f),
    LINK_ROW("80K_ISDN", 3, 80, 1.0f / 9.0f),
    LINK_ROW("100K_ISDN", 4, 100, 1.0f / 9.0f),
    LINK_ROW("128K_CABLEMODEM_DSL", 5, 128, 1.0f / 9.0f),
    LINK_ROW("144K_CABLEMODEM_DSL", 6, 144, 1.0f / 9.0f),
    LINK_ROW("192K_CABLEMODEM_DSL", 7, 192, 1.0f / 9.0f),
    LINK_ROW("256K_CABLEMODEM_DSL", 8, 256, 1.0f / 9.0f),
    LINK_ROW("350K_CABLEMODEM_DSL", 9, 350, 1.0f / 9.0f),
    LINK_ROW("384K_CABLEMODEM_DSL", 10, 384, 1.0f / 9.0f),
    LINK_ROW("512K_CABLEMODEM_DSL", 11, 512, 1.0f / 9.0f),
    LINK_ROW("640K_CABLEMODEM_DSL", 12, 640, 1.0f / 9.0f),
    LINK_ROW("768K_CABLEMODEM_DSL", 13, 768, 1.0f / 9.0f),
    LINK_ROW("1MB_DSL", 14, 1000, 1.0f / 9.0f),
    LINK_ROW("1_1MB_DSL", 15, 1100, 1.0f / 9.0f),
    LINK_ROW("1_25MB_DSL", 16, 1250, 1.0f / 9.0f),
    LINK_ROW("1_544MB_T1", 17, 1544, 1.0f / 9.0f),
    LINK_ROW("44_736MB_T3", 18, 44736, 1.0f / 9.0f),
    { nullptr, -1, 0.0f, 0, 0.0f, 0.0f },
};
#undef LINK_ROW

int32_t msg_HostPlayerLimit(int32_t linkSpeedId, int32_t mode, int32_t countHost)
{
    float b = (mode == 1 || mode == -1) ? 0.5f : 1.0f;
    const LinkSpeedRow* row = nullptr;
    for (const LinkSpeedRow* r = LinkSpeeds; r->id != -1; r++)
        if (r->id == linkSpeedId) {
            row = r;
            break;
        }
    if (!row)
        return countHost ? 2 : 1;
    float f = row->playersPerKbit;
    int32_t a = (int32_t)(row->capA * f * b);
    int32_t k = (int32_t)((float)row->kbits * f * b * 0.5f);
    int32_t c = (int32_t)(row->capB * f * b * (1.0f / 3.0f));
    int32_t n = a < k ? a : k;
    if (c < n)
        n = c;
    if (n < 1)
        n = 1;
    if (countHost)
        n++;
    return n > 16 ? 16 : n;
}
