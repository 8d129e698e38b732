// The ranked list: a small sorted list with which the server and the client
// pick the best few of many. One block holds the head and the entries.
#pragma once
#include <cstdint>

struct RankEntry
{
    int32_t key;
    void* value;
    int32_t a, b;
};

struct RankedList
{
    int32_t capacity;
    RankEntry* entries; // directly behind the head, in the same block
    int32_t count;
};

// A list for capacity entries (a negative request gives 0); null without memory.
RankedList* rank_New(int32_t capacity);
// Frees the list and clears the pointer.
void rank_Free(RankedList** list);
// The new entry, or null when the list is full.
RankEntry* rank_Add(RankedList* list, int32_t key, void* value, int32_t a, int32_t b);
void rank_Clear(RankedList* list);
// Shell sorts with Knuth's gaps; equal keys keep no particular order.
void rank_SortAscending(RankedList* list);
void rank_SortDescending(RankedList* list);
// The first gap of a sort of n entries: the first of 1, 4, 13, 40, ... that
// exceeds n / 9 when n / 9 is at least 1, else 1.
int32_t rank_FirstGap(int32_t n);
