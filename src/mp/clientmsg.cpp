/*
 * Keeps a fixed log of sent messages and holds the plain values that describe the client's state.
 * client_NoteSent fills the log, client_SentMessage reads it and client_ClearSent empties it.
 */
#include "mp/clientmsg.h"

#include <cstring>

#include "core/netgame.h"

int32_t ClientStartDelay;
int32_t ClientSpawnPointCount;
uint8_t ClientSpawnPointOwnSide[CLIENT_SPAWN_POINTS];
uint16_t ClientSpawnPointIndex[CLIENT_SPAWN_POINTS];
int32_t ClientDebugOn;
int32_t ServerSecondSwitch;
int32_t ServerGameType = 2;

static ClientSentMessage s_sent[CLIENT_SENT_LOG];
static int32_t s_sentCount;

void client_NoteSent(int32_t id, int32_t delivery, int32_t retry, const void* data, int32_t length)
{
    if (length < 0 || (length > 0 && !data))
        return;
    if (length > CLIENT_MESSAGE_MAX)
        length = CLIENT_MESSAGE_MAX;
    // A full log drops its oldest entry: the 17th message shifts entries 1 to 15 down and lands in
    // entry 15.
    if (s_sentCount == CLIENT_SENT_LOG) {
        memmove(s_sent, s_sent + 1, sizeof s_sent - sizeof s_sent[0]);
        s_sentCount--;
    }
    ClientSentMessage* m = &s_sent[s_sentCount++];
    m->id = id;
    m->delivery = delivery;
    m->retry = retry;
    m->length = length;
    if (length)
        memcpy(m->data, data, (size_t)length);
}

int32_t client_SentCount()
{
    return s_sentCount;
}

const ClientSentMessage* client_SentMessage(int32_t i)
{
    // The pointer goes into the log itself, so once the log is full the next note puts another
    // message under it.
    return i >= 0 && i < s_sentCount ? &s_sent[i] : nullptr;
}

void client_ClearSent()
{
    s_sentCount = 0;
}

int32_t client_GetStartDelay()
{
    return ClientStartDelay;
}

int client_HasLocalClient()
{
    return !LocalServer || ServerHasPlayer;
}
