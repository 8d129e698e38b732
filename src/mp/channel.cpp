#include "mp/channel.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

// Both lists of this module (message nodes, held packets) are doubly linked
// with first, last and count.
template <class List, class Node>
static void ListAppend(List* list, Node* node)
{
    node->next = nullptr;
    node->prev = list->last;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    list->count++;
}

template <class List, class Node> static void ListPrepend(List* list, Node* node)
{
    node->prev = nullptr;
    node->next = list->first;
    if (list->first)
        list->first->prev = node;
    else
        list->last = node;
    list->first = node;
    list->count++;
}

template <class List, class Node>
static void ListUnlink(List* list, Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    node->prev = node->next = nullptr;
    list->count--;
}

void channel_Init(MessageChannel* c, uint32_t classValue)
{
    memset(c, 0, sizeof *c);
    for (int32_t i = 0; i < CHANNEL_NODES; i++) {
        c->nodes[i].owner = c;
        ListAppend(&c->free, &c->nodes[i]);
    }
    c->deadline = timeGetTime() + CHANNEL_SILENCE_MS;
    c->classValue = classValue;
}

int32_t channel_Queue(MessageChannel* c, uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length)
{
    if (c->blocked)
        return 0;
    if (!payload || length < 0)
        length = 0;
    // The class decides first: a reliable message must arrive whatever budget
    // its caller passed, so its refusal blocks the channel like a budget of -1.
    uint32_t flags = delivery;
    if (delivery & MSGD_UNRELIABLE) {
        budget = 0;
        flags &= ~(MSGD_RESEND | MSGD_RELIABLE);
    } else if ((delivery & MSGD_RELIABLE) || budget == -1) {
        budget = -1;
        flags |= MSGD_RESEND | MSGD_RELIABLE;
    }
    if (budget < -1)
        budget = 0;
    if (budget > INT16_MAX)
        budget = INT16_MAX;
    if (length > MSG_PAYLOAD_MAX) {
        if (budget == -1)
            c->blocked = 1;
        return -1;
    }
    QueuedMessage* node = c->free.first;
    if (node) {
        // The head of the free list: no node before it to relink.
        QueuedMessage* next = node->next;
        c->free.first = next;
        if (next)
            next->prev = nullptr;
        else
            c->free.last = nullptr;
        c->free.count--;
    } else {
        QueuedMessage* victim = nullptr;
        for (QueuedMessage* n = c->pending.first; n; n = n->next)
            if (n->budget != -1 && (!victim || n->budget < victim->budget))
                victim = n;
        if (!victim) {
            if (budget == -1)
                c->blocked = 1;
            return -1;
        }
        node = victim;
        ListUnlink(&c->pending, node);
    }
    node->id = id;
    node->length = (uint16_t)length;
    node->budget = (int16_t)budget;
    node->delivery = flags;
    node->sequence = 0;
    node->spare = 0;
    msg_CopyBytes(node->payload, payload, (size_t)length);
    ListAppend(&c->pending, node);
    node->inUse = 1;
    c->queued = 1;
    return 0;
}

// A pending node of c back to the free list. Freed nodes are taken again
// first: a channel that keeps a few dozen messages in flight works in a few
// dozen of its 1,024 nodes (each over 640 bytes) and stays in the cache.
static inline void Release(MessageChannel* c, QueuedMessage* node)
{
    ListUnlink(&c->pending, node);
    ListPrepend(&c->free, node);
    node->inUse = 0;
}

void channel_Acknowledge(MessageChannel* c, uint32_t ack)
{
    QueuedMessage* n = c->pending.first;
    while (n) {
        QueuedMessage* next = n->next;
        if (n->sequence != 0 && n->sequence <= ack)
            Release(c, n);
        n = next;
    }
}

void channel_ReleaseNode(QueuedMessage* node)
{
    if (!node || !node->inUse || !node->owner)
        return;
    Release(node->owner, node);
}

int32_t channel_CountDown(QueuedMessage* node, int32_t step)
{
    if (node->sequence == 0 || node->budget < 0)
        return 0;
    if (step >= node->budget) {
        node->budget = 0;
        return 1;
    }
    node->budget = (int16_t)(node->budget - step);
    return 0;
}

void channel_CountDownAll(MessageChannel* c, int32_t step, int32_t release)
{
    // Release() node by node, with the lists' ends and counts held here and
    // stored once: to the compiler any store to a node (which lives inside
    // the channel) might change them, so it would read them again each time.
    MessageList pending = c->pending, free = c->free;
    QueuedMessage* kept = nullptr; // the last node left pending so far
    for (QueuedMessage* n = pending.first; n;) {
        QueuedMessage* next = n->next;
        if (!channel_CountDown(n, step) || !release) {
            kept = n;
            n = next;
            continue;
        }
        if (kept)
            kept->next = next;
        else
            pending.first = next;
        if (next)
            next->prev = kept;
        else
            pending.last = kept;
        pending.count--;
        n->prev = nullptr;
        n->next = free.first;
        if (free.first)
            free.first->prev = n;
        else
            free.last = n;
        free.first = n;
        free.count++;
        n->inUse = 0;
        n = next;
    }
    c->pending = pending;
    c->free = free;
}

int32_t hold_Add(HoldList* list, uint32_t sequence, const uint8_t* packet, int32_t length)
{
    if (!packet || length < 8 || length > PACKET_MAX)
        return -1;
    HeldPacket* node = (HeldPacket*)malloc(sizeof *node);
    uint8_t* data = (uint8_t*)malloc((size_t)length);
    if (!node || !data) {
        free(node);
        free(data);
        return -1;
    }
    memcpy(data, packet, (size_t)length);
    node->sequence = sequence;
    node->length = length;
    node->data = data;
    ListAppend(list, node);
    return 0;
}

HeldPacket* hold_Find(HoldList* list, uint32_t sequence)
{
    for (HeldPacket* n = list->first; n; n = n->next)
        if (n->sequence == sequence)
            return n;
    return nullptr;
}

void hold_Remove(HoldList* list, HeldPacket* node)
{
    if (!node)
        return;
    ListUnlink(list, node);
    free(node->data);
    free(node);
}

void hold_Clear(HoldList* list)
{
    while (list->first)
        hold_Remove(list, list->first);
    list->count = 0;
    list->gapSeen = 0;
}

int32_t msg_BuildResendList(uint32_t* out, int32_t capacity, const MessageChannel* c, const HoldList* hold, int32_t timeOut)
{
    if (capacity > RESEND_LIST_MAX)
        capacity = RESEND_LIST_MAX;
    if (!out || capacity < 2)
        return 0;
    int32_t n = 0;
    out[n++] = c->lastInOrder + 1;
    if (timeOut)
        out[n++] = 0;
    if (hold && hold->first) {
        uint32_t m = 0;
        for (const HeldPacket* h = hold->first; h; h = h->next)
            if (h->sequence > m)
                m = h->sequence;
        for (uint32_t s = c->lastInOrder + 2; s < m && n < capacity; s++) {
            bool held = false;
            for (const HeldPacket* h = hold->first; h && !held; h = h->next)
                held = h->sequence == s;
            if (!held)
                out[n++] = s;
        }
    }
    return n;
}
