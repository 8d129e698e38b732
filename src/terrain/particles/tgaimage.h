// The particle system's small TGA image (header only, or the pixels as
// 32-bit B, G, R, A rows) for the texture pages, and the doubly linked list
// with an embedded head and tail that holds the particle manager's records.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    PART_TGA_PATH = 256,
    PART_TGA_MAX_SIDE = 4096, // larger images are refused: pages are 512 wide
};

struct TgaImage
{
    uint32_t* pixels; // width x height, bytes B G R A, rows in the file's order reversed
    uint32_t locked;
    int32_t state; // 0 empty, 1 header read, 2 pixels loaded
    int32_t width, height;
    char path[PART_TGA_PATH];
};

struct TgaInfo
{
    int32_t state, width, height;
    const char* path;
};

void part_TgaInit(TgaImage* image);
void part_TgaFree(TgaImage* image);
// 1 on success, 0 when the file cannot be found or its header is short or
// its sides are 0 or too large. A file on disk is tried first, then the name
// after the last "\" or "/" (which also finds archive entries).
int part_TgaLoad(TgaImage* image, const char* path, int headerOnly);
// The same over bytes in memory; every read is bounded by size (a short
// file leaves the missing pixels 0).
int part_TgaLoadMem(TgaImage* image, const uint8_t* data, size_t size, const char* path, int headerOnly);
uint32_t* part_TgaLock(TgaImage* image);
void part_TgaUnlock(TgaImage* image);
int part_TgaInfo(const TgaImage* image, TgaInfo* out);

// A list node; the list record is itself the head and embeds the tail.
struct ListNode
{
    int32_t kind; // 1 head or tail, 0 element
    void* data;
    ListNode* next;
    ListNode* prev;
    struct IntrusiveList* owner;
};

struct IntrusiveList
{
    ListNode head;
    ListNode tail;
    ListNode* cursor; // the list's own head after init; cleared when its node goes
    int32_t count;
};

void part_ListInit(IntrusiveList* list);
// Frees every element node; the elements themselves are not freed.
void part_ListClear(IntrusiveList* list);
// Inserts before the given node (before the tail when none is given or the
// list is empty); the new node, or null when no memory.
ListNode* part_ListInsert(IntrusiveList* list, void* element, ListNode* before);
ListNode* part_ListAppend(IntrusiveList* list, void* element);
// Unlinks and frees the node; its element.
void* part_ListRemove(IntrusiveList* list, ListNode* node);
int32_t part_ListCount(const IntrusiveList* list);
ListNode* part_ListAt(const IntrusiveList* list, int32_t index);
ListNode* part_ListFind(const IntrusiveList* list, const void* element);
// The first element node, or null; the node after it, or null at the tail.
ListNode* part_ListFirst(const IntrusiveList* list);
ListNode* part_ListNext(const ListNode* node);
