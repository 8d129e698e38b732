/*
 * Decodes small TGA images into 32-bit pixels and keeps a doubly linked list whose two end nodes
 * live inside the list record. A load by path reads the whole file into a block, passes it to the
 * in-memory loader and frees it; that loader checks the header, stores the sizes and, unless only
 * the header is wanted, decodes the pixels and flips the rows. An image must be initialised before
 * its first load, because loading frees the old pixel pointer, and a list before its first insert,
 * which links through the tail.
 */
#include "terrain/particles/tgaimage.h"

#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

void part_TgaInit(TgaImage* image)
{
    std::memset(image, 0, sizeof *image);
}

void part_TgaFree(TgaImage* image)
{
    std::free(image->pixels);
    // Zeroing the record also drops the freed pointer, so freeing the same image twice does no
    // harm.
    part_TgaInit(image);
}

static uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// B, G, R from p, alpha 255.
static uint32_t Bgr(const uint8_t* p) { return 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]; }

static uint32_t Bgra(const uint8_t* p)
{
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// Decodes the pixel data at [at, end) into out (n pixels, zeroed).
static void Decode(const uint8_t* hdr, const uint8_t* at, const uint8_t* end, uint32_t* out, size_t n)
{
    const int type = hdr[2];
    const int depth = hdr[16];
    const size_t mapLength = Le16(hdr + 5);
    const int mapBits = hdr[7];
    if (type == 1 && mapBits == 24) {
        // A colour map cut short decodes nothing, and the whole image stays 0.
        if ((size_t)(end - at) < mapLength * 3) return;
        const uint8_t* map = at;
        at += mapLength * 3;
        // An index past the map leaves its pixel 0 but still uses up its place, so later pixels do
        // not shift.
        for (size_t i = 0; i < n && at < end; i++, at++)
            if (*at < mapLength) out[i] = Bgr(map + *at * 3);
    } else if (type == 2 && (depth == 24 || depth == 32)) {
        const size_t bpp = (size_t)depth / 8;
        for (size_t i = 0; i < n && (size_t)(end - at) >= bpp; i++, at += bpp)
            out[i] = bpp == 3 ? Bgr(at) : Bgra(at);
    } else if (type == 3 && depth == 8) {
        for (size_t i = 0; i < n && at < end; i++, at++)
            out[i] = 0xFF000000u | (uint32_t)*at * 0x010101u;
    } else if (type == 10 && (depth == 24 || depth == 32)) {
        const size_t bpp = (size_t)depth / 8;
        size_t i = 0;
        while (i < n && at < end) {
            const uint8_t packet = *at++;
            // The low seven bits hold the length minus one: 0x82 repeats one pixel 3 times, 0x02
            // is followed by 3 separate pixels.
            size_t run = (size_t)(packet & 0x7F) + 1;
            if (packet & 0x80) {
                if ((size_t)(end - at) < bpp) break;
                const uint32_t px = bpp == 3 ? Bgr(at) : Bgra(at);
                at += bpp;
                for (; run && i < n; run--)
                    out[i++] = px; // a run past the last pixel stops there
            } else {
                for (; run && i < n && (size_t)(end - at) >= bpp; run--, at += bpp)
                    out[i++] = bpp == 3 ? Bgr(at) : Bgra(at);
                // A run left over while pixels are still wanted means the data ended inside the
                // packet; going on would read the remaining bytes as a new packet.
                if (run && i < n) break;
            }
        }
    }
    // type 10 at other depths, type 11 and anything else: the pixels stay 0.
}

int part_TgaLoadMem(TgaImage* image, const uint8_t* data, size_t size, const char* path, int headerOnly)
{
    // 18 bytes is the fixed TGA header. A refusal here or at the size check leaves the image as it
    // was.
    if (!data || size < 18) return 0;
    const int32_t w = Le16(data + 12), h = Le16(data + 14);
    if (w <= 0 || h <= 0 || w > PART_TGA_MAX_SIDE || h > PART_TGA_MAX_SIDE) return 0;
    std::free(image->pixels);
    image->pixels = nullptr;
    image->width = w;
    image->height = h;
    str_Copy(image->path, sizeof image->path, path ? path : "");
    if (headerOnly) {
        image->state = 1;
        return 1;
    }
    const size_t n = (size_t)w * (size_t)h;
    uint32_t* px = (uint32_t*)std::calloc(n, sizeof(uint32_t));
    if (!px) return 0;
    // Byte 0 is the length of the ID field after the header: 10 puts the colour map or pixels at
    // offset 28. With nothing beyond that, the load still succeeds with zero pixels.
    const size_t skip = 18 + (size_t)data[0];
    if (skip < size) Decode(data, data + skip, data + size, px, n);
    // The stored image is always the file's rows in reverse order.
    for (int32_t y = 0; y < h / 2; y++) {
        // With 5 rows this swaps 0 with 4 and 1 with 3; the middle row stays.
        uint32_t* a = px + (size_t)y * (size_t)w;
        uint32_t* b = px + (size_t)(h - 1 - y) * (size_t)w;
        for (int32_t x = 0; x < w; x++) {
            const uint32_t t = a[x];
            a[x] = b[x];
            b[x] = t;
        }
    }
    image->pixels = px;
    image->state = 2;
    return 1;
}

int part_TgaLoad(TgaImage* image, const char* path, int headerOnly)
{
    if (!path || !path[0]) return 0;
    int32_t size = 0;
    void* block = file_LoadFileSizedEx(path, &size);
    if (!block) {
        // A folder path that is not on disk: the bare name may be in an archive.
        const char* bare = path;
        for (const char* p = path; *p; p++)
            if (*p == '\\' || *p == '/') bare = p + 1;
        if (bare != path && *bare) block = file_LoadFileSizedEx(bare, &size);
    }
    if (!block) return 0;
    // A negative size becomes 0, which the loader refuses. The path kept is the one asked for,
    // even when the bare name was found.
    const int ok = part_TgaLoadMem(image, (const uint8_t*)block, size > 0 ? (size_t)size : 0, path, headerOnly);
    mem_Free(block);
    return ok;
}

uint32_t* part_TgaLock(TgaImage* image)
{
    image->locked = 1;
    return image->pixels;
}

void part_TgaUnlock(TgaImage* image) { image->locked = 0; }

int part_TgaInfo(const TgaImage* image, TgaInfo* out)
{
    out->state = image->state;
    out->width = image->width;
    out->height = image->height;
    // Points into the image, so it is valid only as long as the image is.
    out->path = image->path;
    return image->state != 0;
}

void part_ListInit(IntrusiveList* list)
{
    // These links point into the record itself, so an initialised list must not be copied or
    // moved.
    list->head = { 1, nullptr, &list->tail, nullptr, list };
    list->tail = { 1, nullptr, nullptr, &list->head, list };
    list->cursor = &list->head;
    list->count = 0;
}

void part_ListClear(IntrusiveList* list)
{
    ListNode* n = list->head.next;
    while (n && n != &list->tail) {
        ListNode* next = n->next;
        std::free(n);
        n = next;
    }
    list->head.next = &list->tail;
    list->tail.prev = &list->head;
    list->cursor = nullptr;
    list->count = 0;
}

ListNode* part_ListInsert(IntrusiveList* list, void* element, ListNode* before)
{
    // A head, a node of another list or an empty list all turn the insert into an append.
    if (!before || list->count == 0 || before->owner != list || before == &list->head) before = &list->tail;
    ListNode* n = (ListNode*)std::malloc(sizeof(ListNode));
    if (!n) return nullptr;
    *n = { 0, element, before, before->prev, list };
    before->prev->next = n;
    before->prev = n;
    list->count++;
    if (!list->cursor) list->cursor = n;
    return n;
}

ListNode* part_ListAppend(IntrusiveList* list, void* element) { return part_ListInsert(list, element, nullptr); }

void* part_ListRemove(IntrusiveList* list, ListNode* node)
{
    // Refusing the end nodes guarantees that both neighbours exist below.
    if (!node || node->kind != 0 || node->owner != list) return nullptr;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (list->cursor == node) list->cursor = nullptr;
    void* e = node->data;
    std::free(node);
    list->count--;
    return e;
}

int32_t part_ListCount(const IntrusiveList* list) { return list->count; }

ListNode* part_ListAt(const IntrusiveList* list, int32_t index)
{
    if (index < 0 || index >= list->count) return nullptr;
    ListNode* n = list->head.next;
    while (index-- > 0)
        n = n->next;
    return n;
}

ListNode* part_ListFind(const IntrusiveList* list, const void* element)
{
    for (ListNode* n = list->head.next; n && n->kind == 0; n = n->next)
        if (n->data == element) return n;
    return nullptr;
}

ListNode* part_ListFirst(const IntrusiveList* list) { return list->count ? list->head.next : nullptr; }

ListNode* part_ListNext(const ListNode* node)
{
    return node && node->next && node->next->kind == 0 ? node->next : nullptr;
}
