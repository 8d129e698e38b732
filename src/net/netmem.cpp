/*
 * Wraps malloc so that live blocks sit in one doubly linked list with running totals, all guarded
 * by s_lock. The pointer handed out lies just behind a NetBlock header, and netmem_Free steps back
 * over that header to unlink the block. NetFile::Load takes its buffers from here, so they stay
 * counted until the caller frees them.
 */
#include "net/netmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

// Head of every block: the list links, the tag (a copy kept behind the data)
// and the size.
struct NetBlock
{
    NetBlock* prev;
    NetBlock* next;
    const char* tag;
    int64_t size;
};

static std::mutex s_lock;
static NetBlock* s_first;
static int32_t s_count;
static int64_t s_bytes;

void* netmem_Alloc(int32_t size, uint32_t flags, const char* tag)
{
    if (size <= 0) size = 1;
    if (!tag) tag = "";
    size_t tagLen = strlen(tag);
    if (tagLen > 255) tagLen = 255;
    // One allocation holds header, data and tag: size 10 with tag "abc" needs sizeof(NetBlock) +
    // 10 + 4 bytes.
    NetBlock* b = (NetBlock*)malloc(sizeof(NetBlock) + (size_t)size + tagLen + 1);
    if (!b) return nullptr;
    uint8_t* data = (uint8_t*)(b + 1);
    char* tagCopy = (char*)data + size;
    memcpy(tagCopy, tag, tagLen);
    tagCopy[tagLen] = 0;
    if (flags & NETMEM_ZERO) memset(data, 0, (size_t)size);
    b->tag = tagCopy;
    b->size = size;
    std::lock_guard<std::mutex> guard(s_lock);
    b->prev = nullptr;
    b->next = s_first;
    if (s_first) s_first->prev = b;
    s_first = b;
    s_count++;
    s_bytes += size;
    return data;
}

// The caller must hold s_lock. Only the requested size is subtracted, matching what netmem_Alloc
// added.
static void Unlink(NetBlock* b)
{
    if (b->prev) b->prev->next = b->next;
    else s_first = b->next;
    if (b->next) b->next->prev = b->prev;
    s_count--;
    s_bytes -= b->size;
}

void netmem_Free(void* data)
{
    if (!data) return;
    NetBlock* b = (NetBlock*)data - 1;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        Unlink(b);
    }
    free(b);
}

int32_t netmem_Count()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_count;
}

int64_t netmem_Bytes()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_bytes;
}

// Stored tags are cut to 255 characters, so a longer one never matches; a null tag counts nothing.
int32_t netmem_CountTagged(const char* tag)
{
    std::lock_guard<std::mutex> guard(s_lock);
    int32_t n = 0;
    for (NetBlock* b = s_first; b; b = b->next)
        if (tag && strcmp(b->tag, tag) == 0) n++;
    return n;
}

// Pointers still held by callers dangle afterwards and must not reach netmem_Free.
void netmem_FreeAll()
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Unlink moves s_first on, which ends the loop.
    while (s_first) {
        NetBlock* b = s_first;
        Unlink(b);
        free(b);
    }
}

void* NetFile::Load(const char* path, int32_t* size)
{
    if (size) *size = 0;
    if (!path || !netfile_Exists(path)) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    void* result = nullptr;
    long end = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (end > 0 && end <= NETFILE_MAX_SIZE && fseek(f, 0, SEEK_SET) == 0) {
        // The extra byte takes the terminating zero, which *size does not count.
        uint8_t* data = (uint8_t*)netmem_Alloc((int32_t)end + 1, 0, "file buffer (NetFile::Load)");
        if (data && fread(data, 1, (size_t)end, f) == (size_t)end) {
            data[end] = 0;
            result = data;
            if (size) *size = (int32_t)end;
        } else {
            netmem_Free(data);
        }
    }
    fclose(f);
    return result;
}

int netfile_Exists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}
