#include "mp/msgtable.h"

#include <cstdlib>
#include <cstring>

#include "mp/channel.h"
#include "core/netgame.h"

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

int32_t msg_ReadHeader(const uint8_t* data, int32_t length, int32_t pos, MessageHeader* h)
{
    if (!data || pos < 0 || length - pos < 2)
        return -1;
    h->flags = data[pos];
    h->id = data[pos + 1];
    int32_t p = pos + 2;
    int32_t size = 0;
    uint8_t form = h->flags & MSGF_LENMASK;
    if (form == MSGF_LEN8) {
        if (length - p < 1)
            return -1;
        size = data[p];
        p += 1;
    } else if (form == MSGF_LEN16) {
        if (length - p < 2)
            return -1;
        size = data[p] | (data[p + 1] << 8);
        p += 2;
    }
    if (length - p < size)
        return -1;
    h->payload = p;
    h->size = size;
    return 0;
}

int32_t msg_MeasureMessages(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    int32_t pos = 0;
    MessageHeader h;
    while (pos < length && msg_ReadHeader(data, length, pos, &h) == 0)
        pos = h.payload + h.size;
    return pos;
}

int32_t msg_DispatchMessages(MessageChannel* channel, const MessageHandlerEntry* const* index, int32_t count,
    MsgHandlerFn defaultHandler, void* user, const uint8_t* data, int32_t length, uint32_t pass)
{
    if (!data || length <= 0)
        return 0;
    int32_t pos = 0;
    while (pos < length) {
        MessageHeader h;
        if (msg_ReadHeader(data, length, pos, &h) != 0)
            return -1;
        if ((h.flags & MSGF_RELIABLE) && channel)
            channel->ackWanted = 1;
        bool run;
        if (pass & MSG_PASS_EARLY)
            run = (h.flags & MSGF_UNRELIABLE) != 0;
        else if (pass & MSG_PASS_SKIP_EARLY)
            run = (h.flags & MSGF_UNRELIABLE) == 0;
        else
            run = true;
        if (run) {
            const uint8_t* payload = h.size ? data + h.payload : nullptr;
            const MessageHandlerEntry* row = index && h.id < count ? index[h.id] : nullptr;
            if (row && row->handler)
                row->handler(user, payload, h.size);
            else if (defaultHandler)
                defaultHandler(user, payload, h.size);
        }
        pos = h.payload + h.size;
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
