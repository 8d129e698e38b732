#include "mp/channel.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "platform/win32/win32.h"

// The pending messages and the held packets are doubly linked lists with
// first, last and count (the free nodes are linked forward only).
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
    // The arena is left as it is: only pending messages' bytes are ever read.
    memset(c, 0, offsetof(MessageChannel, arena));
    if (!c->arena)
        c->arena = (uint8_t*)VirtualAlloc(nullptr, CHANNEL_ARENA, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    for (int32_t i = 0; i < CHANNEL_NODES; i++) {
        c->nodes[i].owner = c;
        c->nodes[i].next = i + 1 < CHANNEL_NODES ? &c->nodes[i + 1] : nullptr;
    }
    c->free = MessageList {&c->nodes[0], &c->nodes[CHANNEL_NODES - 1], CHANNEL_NODES};
    c->arenaTidyAt = CHANNEL_ARENA_TIDY;
    c->deadline = timeGetTime() + CHANNEL_SILENCE_MS;
    c->classValue = classValue;
    if (!c->arena) {
        sys_ErrLogF("Channel: no memory for its %d-byte arena; it carries nothing", (int)CHANNEL_ARENA);
        c->blocked = 1;
    }
}

void channel_Release(MessageChannel* c)
{
    if (c->arena) VirtualFree(c->arena, 0, MEM_RELEASE);
    c->arena = nullptr;
}

// Moves the pending messages to the start of the arena, in the list's order,
// which is also the order of their bytes: a message is only ever packed at
// the end, after every pending one. Each moves down or stays, never over one
// not moved yet.
static void CloseArenaGaps(MessageChannel* c)
{
    uint32_t used = 0;
    for (QueuedMessage* n = c->pending.first; n; n = n->next) {
        const int32_t head = n->head;
        const uint32_t size = (uint32_t)(head + n->length);
        uint8_t* to = c->arena + used;
        if (n->payload - head != to)
            memmove(to, n->payload - head, size);
        n->payload = to + head;
        used += size;
    }
    c->arenaUsed = used;
    const uint32_t tidyAt = used > (uint32_t)CHANNEL_ARENA_TIDY / 2 ? 2 * used : (uint32_t)CHANNEL_ARENA_TIDY;
    c->arenaTidyAt = tidyAt < (uint32_t)CHANNEL_ARENA_LAST ? tidyAt : (uint32_t)CHANNEL_ARENA_LAST;
}

static int32_t Refuse(MessageChannel* c, int32_t budget)
{
    if (budget == -1)
        c->blocked = 1;
    return -1;
}

int32_t channel_QueueSlow(MessageChannel* c, uint8_t id, uint32_t flags, int32_t budget, int32_t length)
{
    if (length < 0 || length > MSG_PAYLOAD_MAX)
        return Refuse(c, budget);
    if (c->pending.count == 0) {
        c->arenaUsed = 0;
        c->arenaTidyAt = CHANNEL_ARENA_TIDY;
    } else if (c->arenaUsed > c->arenaTidyAt) {
        CloseArenaGaps(c);
    }
    // The arena's size leaves room here (see CHANNEL_ARENA); were it ever
    // short, the message is refused as by a full pool.
    if (c->arenaUsed > CHANNEL_ARENA_LAST)
        return Refuse(c, budget);
    QueuedMessage* node = channel_TakeFree(c);
    if (!node) {
        for (QueuedMessage* n = c->pending.first; n; n = n->next)
            if (n->budget != -1 && (!node || n->budget < node->budget))
                node = n;
        if (!node)
            return Refuse(c, budget);
        ListUnlink(&c->pending, node);
    }
    const int32_t size = msg_HeadSize(length) + length;
    memcpy(c->arena + c->arenaUsed, c->staging, (size_t)size);
    channel_Append(c, node, id, flags, budget, size - length, length);
    return 0;
}

// A pending node of c back to the free list (linked forward only). Freed
// nodes are taken again first: a channel that keeps a few dozen messages in
// flight works in the same few dozen nodes and stays in the cache.
static inline void Release(MessageChannel* c, QueuedMessage* node)
{
    ListUnlink(&c->pending, node);
    node->next = c->free.first;
    if (!c->free.first)
        c->free.last = node;
    c->free.first = node;
    c->free.count++;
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

// The countdown of one budget: the budget after `step` frames, and whether it
// ran out (it is then 0).
static inline int16_t CountedBudget(int16_t budget, int32_t step, bool* spent)
{
    *spent = step >= budget;
    return *spent ? (int16_t)0 : (int16_t)(budget - step);
}

int32_t channel_CountDown(QueuedMessage* node, int32_t step)
{
    if (node->sequence == 0 || node->budget < 0)
        return 0;
    bool spent;
    node->budget = CountedBudget(node->budget, step, &spent);
    return spent ? 1 : 0;
}

// Queued messages into a packet body. They wait packed in the arena, so a
// message is a copy of its bytes, and messages that lie back to back there
// (as the unsent ones mostly do) go in one copy.
struct BodyWriter
{
    uint8_t* body;
    int32_t room;
    int32_t used; // the run not copied yet included
    int32_t runAt; // where the run goes in the body
    const uint8_t* run; // its first byte in the arena
};

static inline void FlushRun(BodyWriter* w)
{
    if (w->used > w->runAt)
        memcpy(w->body + w->runAt, w->run, (size_t)(w->used - w->runAt));
    w->runAt = w->used;
}

// Adds the node's packed bytes: 0, or -1 (nothing added) when they do not fit.
static inline int32_t AddPacked(BodyWriter* w, const QueuedMessage* n)
{
    const int32_t head = n->head;
    const int32_t size = head + n->length;
    if (w->room - w->used < size)
        return -1;
    const uint8_t* packed = n->payload - head;
    if (packed != w->run + (w->used - w->runAt)) {
        FlushRun(w);
        w->run = packed;
    }
    w->used += size;
    return 0;
}

// Starts fetching a channel's pending nodes into the cache before a walk
// waits on them one link after another. A server walks each of its 50
// channels after it queued to all of them, when their nodes have left the
// nearest cache, and the list's links go back and forth through the array,
// so the processor does not foresee them. A freed node is taken again
// first and an unused one in the array's order, so a channel that keeps
// a few dozen messages in flight keeps them among the array's first few
// dozen nodes: as many as are pending (and a few more) are fetched from the
// start. A channel that once held more may keep them further on; for it the
// fetches are only wasted, and none are made for long lists.
static inline void PrefetchPending(const MessageChannel* c)
{
    if (!c->pending.first || c->pending.count > 120)
        return;
    const char* nodes = (const char*)c->nodes;
    const size_t bytes = (size_t)(c->pending.count + 8) * sizeof(QueuedMessage);
    for (size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(nodes + at);
}

// One walk of the pending list for a send, a countdown or both: with `w`,
// the unsent nodes go into the body in order, marked with `sequence`, until
// one does not fit (its payload and 10 bytes more); then, with Counting,
// each node, just sent or not, is counted down by `step` as channel_CountDown
// does, and with Release the ones whose budget ran out are freed.
//
// A run of nodes freed one after another goes onto the free list whole, in
// the order it had, with one store at each of its ends: within it the nodes
// are linked already, and a freed node's prev and budget are not stored (a
// free node's prev, sequence and budget mean nothing); the lists' counts
// change once, by all the nodes freed. What the walk keeps is held in as
// few values as do: to the compiler any store to a node (which lives inside
// the channel) might change the lists' heads, so they are not read back,
// and values that do not fit the registers would go to the stack and back
// at every node.
template <bool Counting, bool Release>
static void WalkPending(MessageChannel* c, BodyWriter* w, uint32_t sequence, int32_t step)
{
    // A node goes in while its payload and 10 bytes more fit (its head, at
    // most 4 bytes, then fits as well); after one that does not, or without
    // a body, nothing does.
    // Byte counts are pointer-wide: they are added to the run's pointers.
    ptrdiff_t limit = w ? w->room - 10 : INT32_MIN;
    // The body holds `used` bytes, the last of them the run [run, runEnd) of
    // the arena, not copied yet.
    ptrdiff_t used = 0;
    const uint8_t *run = nullptr, *runEnd = nullptr;
    QueuedMessage* first = c->pending.first; // the pending list's first node, after the walk
    QueuedMessage* freeFirst = c->free.first;
    QueuedMessage* kept = nullptr; // the last node left pending so far
    QueuedMessage *spentFirst = nullptr, *spentLast = nullptr; // the nodes freed since it
    int32_t freed = 0;
    PrefetchPending(c);
    for (QueuedMessage* n = first; n;) {
        QueuedMessage* const next = n->next;
        uint32_t sent = n->sequence;
        if (sent == 0) {
            const ptrdiff_t length = n->length;
            if (used + length > limit) {
                if (!Counting)
                    break;
                limit = INT32_MIN;
            } else {
                const ptrdiff_t head = n->head;
                const uint8_t* packed = n->payload - head;
                if (packed != runEnd) {
                    if (runEnd != run)
                        memcpy(w->body + (used - (runEnd - run)), run, (size_t)(runEnd - run));
                    run = runEnd = packed;
                }
                used += head + length;
                runEnd += head + length;
                sent = sequence;
                // Not stored on a node freed just below (one whose budget
                // runs out now): a free node's sequence means nothing.
                if (!(Counting && Release && sent != 0 && n->budget >= 0 && step >= n->budget))
                    n->sequence = sent;
            }
        }
        if (Counting && sent != 0 && n->budget >= 0) {
            bool spent;
            const int16_t budget = CountedBudget(n->budget, step, &spent);
            if (Release && spent) {
                n->inUse = 0;
                if (!spentFirst)
                    spentFirst = n;
                spentLast = n;
                freed++;
                n = next;
                continue;
            }
            n->budget = budget;
        }
        if (spentFirst) {
            // The run between kept and n onto the free list.
            if (kept)
                kept->next = n;
            else
                first = n;
            n->prev = kept;
            spentLast->next = freeFirst;
            if (!freeFirst)
                c->free.last = spentLast;
            freeFirst = spentFirst;
            spentFirst = nullptr;
        }
        kept = n;
        n = next;
    }
    if (spentFirst) {
        // The run at the end of the list.
        if (kept)
            kept->next = nullptr;
        else
            first = nullptr;
        c->pending.last = kept;
        spentLast->next = freeFirst;
        if (!freeFirst)
            c->free.last = spentLast;
        freeFirst = spentFirst;
    }
    c->pending.first = first;
    c->pending.count -= freed;
    c->free.first = freeFirst;
    c->free.count += freed;
    if (w) {
        if (runEnd != run)
            memcpy(w->body + (used - (runEnd - run)), run, (size_t)(runEnd - run));
        w->used = w->runAt = (int32_t)used;
        w->run = runEnd;
    }
}

void channel_CountDownAll(MessageChannel* c, int32_t step, int32_t release)
{
    if (release)
        WalkPending<true, true>(c, nullptr, 0, step);
    else
        WalkPending<true, false>(c, nullptr, 0, step);
}

int32_t channel_WriteUnsent(MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room)
{
    BodyWriter w = {body, room, 0, 0, nullptr};
    WalkPending<false, false>(c, &w, sequence, 0);
    return w.used;
}

int32_t channel_WriteUnsentCountingDown(
    MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room, int32_t step, int32_t release)
{
    BodyWriter w = {body, room, 0, 0, nullptr};
    if (release)
        WalkPending<true, true>(c, &w, sequence, step);
    else
        WalkPending<true, false>(c, &w, sequence, step);
    return w.used;
}

int32_t channel_WriteSent(MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room)
{
    BodyWriter w = {body, room, 0, 0, nullptr};
    for (const QueuedMessage* n = c->pending.first; n; n = n->next)
        if (n->sequence == sequence && AddPacked(&w, n) != 0)
            break;
    FlushRun(&w);
    return w.used;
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
