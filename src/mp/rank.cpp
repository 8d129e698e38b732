/*
 * Keeps a fixed-capacity array of keyed entries and sorts it in place. A caller clears the list,
 * adds its candidates and sorts once, then reads entries from the front; adding and clearing never
 * allocate, so one list can serve many passes.
 */
#include "mp/rank.h"

#include <cstdlib>

RankedList* rank_New(int32_t capacity)
{
    if (capacity < 0) capacity = 0;
    // Refuses a capacity whose byte size would wrap and yield a block too small for its entries.
    if ((size_t)capacity > (SIZE_MAX - sizeof(RankedList)) / sizeof(RankEntry)) return nullptr;
    RankedList* list = (RankedList*)calloc(1, sizeof(RankedList) + sizeof(RankEntry) * (size_t)capacity);
    if (!list) return nullptr;
    list->capacity = capacity;
    list->entries = (RankEntry*)(list + 1);
    return list;
}

void rank_Free(RankedList** list)
{
    if (!list) return;
    free(*list);
    *list = nullptr;
}

RankEntry* rank_Add(RankedList* list, int32_t key, void* value, int32_t a, int32_t b)
{
    if (!list || list->count >= list->capacity) return nullptr;
    RankEntry* e = &list->entries[list->count++];
    e->key = key;
    e->value = value;
    e->a = a;
    e->b = b;
    return e;
}

// Only the count drops; old entries stay in memory until they are overwritten.
void rank_Clear(RankedList* list)
{
    if (list) list->count = 0;
}

// For n = 100 the ninth is 11 and the gap grows 1, 4, 13; dividing by 3 then gives 4, 1 and
// finally 0, which ends the sort.
int32_t rank_FirstGap(int32_t n)
{
    int32_t ninth = n / 9;
    if (ninth < 1) return 1;
    int32_t h = 1;
    while (h <= ninth)
        h = 3 * h + 1;
    return h;
}

// An entry moves in front of every earlier one (at the stride) that `before`
// says it belongs in front of.
static void ShellSort(RankedList* list, bool (*before)(int32_t key, int32_t earlier))
{
    if (!list) return;
    int32_t n = list->count;
    RankEntry* e = list->entries;
    for (int32_t gap = rank_FirstGap(n); gap >= 1; gap /= 3) {
        for (int32_t i = gap; i < n; i++) {
            RankEntry moving = e[i];
            int32_t j = i;
            for (; j >= gap && before(moving.key, e[j - gap].key); j -= gap)
                e[j] = e[j - gap];
            e[j] = moving;
        }
    }
}

// An equal key also moves in front, unlike in the descending order, where equal keys do not pass
// each other at the stride.
static bool AscendingBefore(int32_t key, int32_t earlier)
{
    return earlier >= key;
}

static bool DescendingBefore(int32_t key, int32_t earlier)
{
    return earlier < key;
}

void rank_SortAscending(RankedList* list)
{
    ShellSort(list, AscendingBefore);
}

void rank_SortDescending(RankedList* list)
{
    ShellSort(list, DescendingBefore);
}
