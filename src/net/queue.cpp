/*
 * Keeps messages in a fixed ring of entries, each owning a heap copy of its bytes. queue_Put
 * copies in at the write index; queue_Get copies out at the read index and frees the copy, so
 * messages leave in arrival order. A spin lock guards both, but queue_Init resets it without
 * taking it and so must finish before another thread uses the queue.
 */
#include "net/queue.h"

#include <cstring>

#include "net/netmem.h"
#include "platform/win32/win32.h"

static void Lock(MessageQueue* q)
{
    // Not recursive: a holder that locks again spins forever.
    while (q->busy.test_and_set(std::memory_order_acquire))
        Sleep(0);
}

static void Unlock(MessageQueue* q)
{
    q->busy.clear(std::memory_order_release);
}

int queue_Init(MessageQueue* q)
{
    q->busy.clear();
    // Zeroed because queue_Put and queue_Destroy free the data pointer even of slots never filled.
    q->block = (MessageQueueEntry*)netmem_Alloc(QUEUE_ENTRIES * (int32_t)sizeof(MessageQueueEntry), NETMEM_ZERO,
        "que->QueBuffer");
    q->read = q->write = q->count = 0;
    return q->block ? 0 : -1;
}

void queue_Destroy(MessageQueue* q)
{
    Lock(q);
    if (q->block) {
        for (int32_t i = 0; i < QUEUE_ENTRIES; i++)
            netmem_Free(q->block[i].data);
        netmem_Free(q->block);
    }
    q->block = nullptr;
    q->read = q->write = q->count = 0;
    Unlock(q);
}

int32_t queue_Put(MessageQueue* q, const void* data, int32_t length, uint32_t sender, uint32_t value, int lowPriority)
{
    Lock(q);
    int32_t r;
    if (length <= 0 || !data) {
        r = 1;
    } else if (lowPriority && q->count >= QUEUE_LOW_LIMIT) {
        // Dropped, yet answers 1 as a stored message can; 0 means a full or missing ring or a
        // failed allocation.
        r = 1;
    } else if (q->count >= QUEUE_LIMIT || !q->block || q->write < 0 || q->write >= QUEUE_ENTRIES) {
        r = 0;
    } else {
        MessageQueueEntry* e = &q->block[q->write];
        netmem_Free(e->data);
        e->data = (uint8_t*)netmem_Alloc(length, 0, "entry->buffer");
        if (!e->data) {
            e->length = 0;
            r = 0;
        } else {
            memcpy(e->data, data, (size_t)length);
            e->length = length;
            e->sender = sender;
            e->value = value;
            q->write = (q->write + 1) % QUEUE_ENTRIES;
            r = ++q->count;
        }
    }
    Unlock(q);
    return r;
}

int queue_Get(MessageQueue* q, void* dest, int32_t capacity, int32_t* length, uint32_t* sender, uint32_t* value)
{
    Lock(q);
    // Equal indices mean empty, so the ring must never fill every slot.
    if (!q->block || q->read == q->write) {
        Unlock(q);
        return 0;
    }
    MessageQueueEntry* e = &q->block[q->read];
    int r = 1;
    // An oversized message is still consumed: the caller gets -1 and its outputs stay untouched.
    if (e->length > capacity || !dest) {
        r = -1;
    } else {
        memcpy(dest, e->data, (size_t)e->length);
        if (length) *length = e->length;
        if (sender) *sender = e->sender;
        if (value) *value = e->value;
    }
    netmem_Free(e->data);
    // Cleared so that the slot's next free does not release the same block twice.
    e->data = nullptr;
    e->length = 0;
    q->read = (q->read + 1) % QUEUE_ENTRIES;
    q->count--;
    Unlock(q);
    return r;
}

int32_t queue_Count(MessageQueue* q)
{
    Lock(q);
    int32_t n = q->count;
    Unlock(q);
    return n;
}
