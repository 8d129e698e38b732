// The messages waiting on a channel, for tests that check what a handler
// sent: a server slot's (by index) or the client's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mp/channel.h"
#include "mp/client.h"
#include "mp/server.h"

struct Sent
{
    uint8_t id;
    std::string payload;
};

inline std::vector<Sent> QueuedOn(const MessageChannel& channel)
{
    std::vector<Sent> out;
    for (QueuedMessage* m = channel.pending.first; m; m = m->next)
        out.push_back({ m->id, std::string((const char*)m->payload, m->length) });
    return out;
}

inline std::vector<Sent> Queued(int32_t slot)
{
    return QueuedOn(PlayerSlots[slot].channel);
}
