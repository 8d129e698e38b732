// Message rings between the network library's receive and send passes and the
// game: 4,096 entries of {a heap copy of the message, length, sender, value},
// guarded by a busy lock taken with an atomic test-and-set.
#pragma once
#include <atomic>
#include <cstdint>

enum : int32_t
{
    QUEUE_ENTRIES = 4096,
    QUEUE_ENTRY_BYTES = 16,
    QUEUE_LIMIT = 4086,     // entries held at most
    QUEUE_LOW_LIMIT = 2048, // low-priority puts are refused from here on
};

struct MessageQueueEntry
{
    uint8_t* data;
    int32_t length;
    uint32_t sender;
    uint32_t value;
};

struct MessageQueue
{
    MessageQueueEntry* block;
    int32_t read;
    int32_t write;
    int32_t count;
    std::atomic_flag busy;
};

// 0, or -1 when the block cannot be allocated.
int queue_Init(MessageQueue* q);
// Waits for the lock, frees every entry and the block, clears the record.
void queue_Destroy(MessageQueue* q);
// The new count; 1 for an empty message or a refused low-priority one; 0 when
// the queue is full, not allocated, or the copy cannot be made.
int32_t queue_Put(MessageQueue* q, const void* data, int32_t length, uint32_t sender, uint32_t value, int lowPriority);
// 1 with the oldest entry copied to dest and freed; 0 when empty; -1 when
// the entry does not fit capacity (it is dropped).
int queue_Get(MessageQueue* q, void* dest, int32_t capacity, int32_t* length, uint32_t* sender, uint32_t* value);
int32_t queue_Count(MessageQueue* q);
