// PFF archives (see pff.h). Everything in the header and the directory is
// checked against the file before it is trusted: a header other than 20
// bytes, a record size above 36, a directory or an entry that runs past the
// end of the file makes pff_Open refuse the archive.
#include "core/pff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"
#include "platform/files/files.h"

static void FreeArchive(PffArchive* a)
{
    if (a->entries)
        mem_SysFree(a->entries);
    mem_SysFree(a);
}

// Reads and checks the directory; false leaves a->entries for FreeArchive
// and the reason in why.
static bool ReadDirectory(PffArchive* a, int64_t fileSize, char* why, size_t whyCap)
{
    uint32_t count = a->header[2], recordSize = a->header[3], dirOffset = a->header[4];
    if (recordSize == 0 || recordSize > PFF_RECORD_MAX) {
        str_Format(why, whyCap, "its directory records are %u bytes (1 to %d expected)", recordSize, PFF_RECORD_MAX);
        return false;
    }
    if ((int64_t)dirOffset + (int64_t)count * recordSize > fileSize) {
        str_Format(why, whyCap, "its directory of %u entries at offset %u runs past the end of the file", count,
                   dirOffset);
        return false;
    }
    if (count == 0)
        return true;
    if (count > (uint32_t)(INT32_MAX / sizeof(PffEntry))) {
        str_Format(why, whyCap, "its directory of %u entries is too large", count);
        return false;
    }
    a->entries = (PffEntry*)mem_SysAlloc((int32_t)(count * sizeof(PffEntry)), "PFF ENTRIES");
    if (!a->entries) {
        str_Format(why, whyCap, "its directory of %u entries needs %u bytes, more than the system heap has free",
                   count, (unsigned)(count * sizeof(PffEntry)));
        return false;
    }
    if (_llseek(a->handle, (LONG)dirOffset, 0) != (LONG)dirOffset) {
        str_Copy(why, whyCap, "its directory cannot be read");
        return false;
    }

    uint8_t chunk[64 * PFF_RECORD_MAX];
    const uint32_t perChunk = sizeof chunk / recordSize;
    for (uint32_t i = 0; i < count;) {
        uint32_t n = std::min(perChunk, count - i);
        UINT want = n * recordSize;
        if (_lread(a->handle, chunk, want) != want) {
            str_Copy(why, whyCap, "its directory cannot be read");
            return false;
        }
        for (uint32_t k = 0; k < n; k++, i++) {
            uint8_t slot[PFF_RECORD_MAX] = {};
            memcpy(slot, chunk + k * recordSize, recordSize);
            PffEntry* e = &a->entries[i];
            e->flags = le_U32(slot);
            e->dataOffset = le_U32(slot + 4);
            e->dataSize = le_U32(slot + 8);
            e->reserved = le_U32(slot + 12);
            memcpy(e->name, slot + 16, PFF_NAME_FIELD);
            e->name[PFF_NAME_FIELD - 1] = 0;
            str_Upper(e->name);
            if ((int64_t)e->dataOffset + e->dataSize > fileSize) {
                str_Format(why, whyCap, "its entry \"%s\" runs past the end of the file", e->name);
                return false;
            }
        }
    }
    // Stable, so of two entries with one name the first in the file answers.
    std::stable_sort(a->entries, a->entries + count,
                     [](const PffEntry& x, const PffEntry& y) { return pff_CompareEntries(&x, &y) < 0; });
    return true;
}

PffArchive* pff_Open(const char* path)
{
    // A name with no file is the caller's matter (start-up looks in two
    // places); past that, a refusal says why, since the caller's message
    // cannot tell a broken or oversized archive from a missing one.
    if (!path || !file_ExistsOnDisk(path))
        return nullptr;
    PffArchive* a = (PffArchive*)mem_SysAlloc(sizeof(PffArchive), "PFF STRUCT");
    if (!a) {
        sys_WarnF("%s: no room in the system heap to open the archive", path);
        return nullptr;
    }
    memset(a, 0, sizeof *a);
    str_Copy(a->path, sizeof a->path, path);
    a->handle = file_Open(path);
    if (a->handle < 0) {
        FreeArchive(a);
        return nullptr;
    }
    char why[160] = "its header is not that of an archive";
    uint8_t head[PFF_HEADER_LENGTH];
    LONG fileSize = _llseek(a->handle, 0, 2);
    bool ok = fileSize >= PFF_HEADER_LENGTH && _llseek(a->handle, 0, 0) == 0 &&
              _lread(a->handle, head, sizeof head) == sizeof head;
    if (ok) {
        ByteReader r = br_Make(head, sizeof head);
        for (uint32_t& w : a->header)
            w = br_U32(&r);
        ok = a->header[0] == PFF_HEADER_LENGTH && ReadDirectory(a, fileSize, why, sizeof why);
    }
    if (!ok) {
        sys_WarnF("%s is not opened: %s", path, why);
        if (file_GetCurrentHandle() == a->handle)
            file_SetCurrentHandle(-1);
        _lclose(a->handle);
        FreeArchive(a);
        return nullptr;
    }
    a->open = 1;
    a->notFound = 1;
    plat_MapFile(a->handle, &a->view);
    return a;
}

void pff_Close(PffArchive* a)
{
    if (!a)
        return;
    // A closed archive must not stay reachable through the file manager.
    for (int i = 0; i < FILE_ARCHIVE_SLOTS; i++)
        if (file_GetArchiveSlot(i) == a)
            file_SetArchiveSlot(i, nullptr);
    if (file_GetCurrentHandle() == a->handle)
        file_SetCurrentHandle(-1);
    plat_UnmapFile(&a->view);
    _lclose(a->handle);
    FreeArchive(a);
}

uint32_t pff_EntryCount(const PffArchive* a)
{
    return (a && a->entries) ? a->header[2] : 0;
}

int pff_CompareEntries(const PffEntry* a, const PffEntry* b)
{
    return strcmp(a->name, b->name);
}

int pff_CompareName(const char* name, const PffEntry* entry)
{
    return strcmp(name, entry->name);
}

// Binary search for a lookup name (upper-cased, trailing blanks removed).
static PffEntry* Find(const char* name, PffArchive* a)
{
    if (!a)
        return nullptr;
    a->notFound = 1;
    if (!name || !a->entries)
        return nullptr;
    size_t len = strnlen(name, PFF_LOOKUP_MAX + 1);
    if (len > PFF_LOOKUP_MAX)
        return nullptr;
    char key[PFF_LOOKUP_MAX + 1];
    memcpy(key, name, len);
    key[len] = 0;
    while (len > 0 && key[len - 1] == ' ')
        key[--len] = 0;
    str_Upper(key);
    size_t lo = 0, hi = a->header[2];
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (pff_CompareName(key, &a->entries[mid]) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= a->header[2] || pff_CompareName(key, &a->entries[lo]) != 0)
        return nullptr;
    a->notFound = 0;
    return &a->entries[lo];
}

int pff_FindEntry(const char* name, PffArchive* a)
{
    return Find(name, a) != nullptr;
}

// A found entry becomes current: logged, the archive's file the file
// manager's current file, positioned at the entry's first byte. Whole loads
// read at the entry's offset and need no seek (seek false): every later read
// within the entry seeks for itself.
static PffEntry* Select(const char* name, PffArchive* a, bool seek = true)
{
    PffEntry* e = Find(name, a);
    if (!e)
        return nullptr;
    a->current = e;
    a->position = 0;
    file_LogLoad(name, 1);
    file_SetCurrentHandle(a->handle);
    if (seek)
        _llseek(a->handle, (LONG)e->dataOffset, 0);
    return e;
}

// The key turns 7 bits a byte, so after 32 bytes (224 bits, 7 whole turns)
// it is back where it started: scrambling XORs the bytes with a 32-byte pad,
// sixteen or eight bytes at a time.
static void MakePad(uint32_t key, uint8_t pad[32])
{
    for (int i = 0; i < 32; i++) {
        key = (key << 7) | (key >> 25);
        pad[i] = (uint8_t)key;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whole 32-byte pads with AVX2, where the processor has it; the bytes done.
__attribute__((target("avx2"))) static size_t XorPadWide(uint8_t* dst, const uint8_t* src, size_t size,
                                                         const uint8_t pad[32])
{
    const __m256i p = _mm256_loadu_si256((const __m256i*)pad);
    size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        const __m256i* s = (const __m256i*)(src + i);
        __m256i* d = (__m256i*)(dst + i);
        __m256i v0 = _mm256_xor_si256(_mm256_loadu_si256(s), p);
        __m256i v1 = _mm256_xor_si256(_mm256_loadu_si256(s + 1), p);
        __m256i v2 = _mm256_xor_si256(_mm256_loadu_si256(s + 2), p);
        __m256i v3 = _mm256_xor_si256(_mm256_loadu_si256(s + 3), p);
        _mm256_storeu_si256(d, v0);
        _mm256_storeu_si256(d + 1, v1);
        _mm256_storeu_si256(d + 2, v2);
        _mm256_storeu_si256(d + 3, v3);
    }
    return i;
}

static const bool g_hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// dst = src XOR the pad, from the pad's first byte (dst may be src).
static void XorPad(uint8_t* dst, const uint8_t* src, size_t size, const uint8_t pad[32])
{
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_hasAvx2)
        i = XorPadWide(dst, src, size, pad);
#endif
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128((const __m128i*)pad);
    const __m128i hi = _mm_loadu_si128((const __m128i*)(pad + 16));
    for (; i + 64 <= size; i += 64) {
        const __m128i* s = (const __m128i*)(src + i);
        __m128i* d = (__m128i*)(dst + i);
        __m128i v0 = _mm_xor_si128(_mm_loadu_si128(s), lo);
        __m128i v1 = _mm_xor_si128(_mm_loadu_si128(s + 1), hi);
        __m128i v2 = _mm_xor_si128(_mm_loadu_si128(s + 2), lo);
        __m128i v3 = _mm_xor_si128(_mm_loadu_si128(s + 3), hi);
        _mm_storeu_si128(d, v0);
        _mm_storeu_si128(d + 1, v1);
        _mm_storeu_si128(d + 2, v2);
        _mm_storeu_si128(d + 3, v3);
    }
#endif
    uint64_t words[4];
    memcpy(words, pad, sizeof words);
    for (; i + 32 <= size; i += 32) {
        for (int w = 0; w < 4; w++) {
            uint64_t v;
            memcpy(&v, src + i + 8 * w, 8);
            v ^= words[w];
            memcpy(dst + i + 8 * w, &v, 8);
        }
    }
    for (; i < size; i++)
        dst[i] = src[i] ^ pad[i % 32];
}

// Reads n bytes at pos within entry e (already bounded by the caller).
static bool ReadAt(PffArchive* a, const PffEntry* e, uint32_t pos, void* buffer, uint32_t n)
{
    LONG at = (LONG)(e->dataOffset + pos);
    if (_llseek(a->handle, at, 0) != at)
        return false;
    return n == 0 || _lread(a->handle, buffer, n) == n;
}

static void XorCopy(void* dst, const void* src, size_t size, void* pad)
{
    XorPad((uint8_t*)dst, (const uint8_t*)src, size, (const uint8_t*)pad);
}

// Reads entry e whole into buffer. From the archive's view, plain bytes are
// copied and scrambled ones restored as they are copied, one pass over the
// bytes. Without a view (or past its end, should the file have grown since)
// plain bytes are read in one call into the system; scrambled bytes a slice
// at a time, each restored while it is still in the core's cache: a slice
// small enough to stay in a level-2 cache, large enough that the calls into
// the system (each costs what copying tens of kilobytes does) stay few.
// Slices are whole 32-byte pads, so each starts the key afresh.
static bool ReadWhole(PffArchive* a, const PffEntry* e, void* buffer)
{
    if (e->dataSize == 0)
        return true;
    const bool scrambled = e->flags & PFF_FLAG_SCRAMBLED;
    uint8_t pad[32];
    if (scrambled)
        MakePad(PFF_SCRAMBLE_KEY, pad);
    bool ok;
    if (a->view.bytes && (uint64_t)e->dataOffset + e->dataSize <= a->view.size) {
        ok = plat_CopyFromView(&a->view, e->dataOffset, buffer, e->dataSize, scrambled ? XorCopy : nullptr, pad) == 0;
    } else if (!scrambled) {
        ok = plat_ReadAt(a->handle, buffer, e->dataSize, e->dataOffset) == e->dataSize;
    } else {
        constexpr uint32_t kSlice = 512 * 1024;
        static_assert(kSlice % 32 == 0, "whole pads per slice");
        uint8_t* p = (uint8_t*)buffer;
        ok = true;
        for (uint32_t at = 0; ok && at < e->dataSize;) {
            uint32_t n = std::min(kSlice, e->dataSize - at);
            ok = plat_ReadAt(a->handle, p + at, n, e->dataOffset + at) == n;
            if (ok)
                XorPad(p + at, p + at, n, pad);
            at += n;
        }
    }
    // The directory was checked against the file at open: an entry that
    // cannot be read whole now means the file was cut short since.
    if (!ok)
        sys_WarnF("%s: entry \"%s\" cannot be read: the archive file was cut short since it was opened, or "
                  "cannot be read", a->path, e->name);
    return ok;
}

int pff_OpenEntry(const char* name, PffArchive* a)
{
    return Select(name, a) ? 1 : 0;
}

int32_t pff_Read(void* buffer, int32_t count, PffArchive* a)
{
    if (!a || !a->current || count <= 0 || !buffer)
        return 0;
    const PffEntry* e = a->current;
    if (a->position < 0 || (uint32_t)a->position >= e->dataSize)
        return 0;
    uint32_t n = std::min((uint32_t)count, e->dataSize - (uint32_t)a->position);
    if (!ReadAt(a, e, (uint32_t)a->position, buffer, n))
        return 0;
    a->position += (int32_t)n;
    return (int32_t)n;
}

int32_t pff_Seek(int32_t offset, int origin, PffArchive* a)
{
    if (!a || !a->current || origin < 0 || origin > 2)
        return -1;
    const PffEntry* e = a->current;
    int64_t base = origin == 0 ? 0 : origin == 1 ? a->position : (int64_t)e->dataSize;
    int64_t pos = std::clamp<int64_t>(base + offset, 0, INT32_MAX - (int64_t)e->dataOffset);
    a->position = (int32_t)pos;
    a->notFound = 0;
    _llseek(a->handle, (LONG)(e->dataOffset + pos), 0);
    return a->position;
}

void* pff_LoadEntry(const char* name, PffArchive* a)
{
    PffEntry* e = Select(name, a, false);
    if (!e)
        return nullptr;
    a->lastLoadedSize = (int32_t)e->dataSize;
    void* block = mem_AllocTagged((int32_t)e->dataSize, 4, 0, "PFF LOADED FILE");
    if (!block)
        return nullptr;
    if (!ReadWhole(a, e, block)) {
        mem_Free(block);
        return nullptr;
    }
    return block;
}

int32_t pff_LoadEntryInto(const char* name, void* buffer, PffArchive* a)
{
    PffEntry* e = Select(name, a, false);
    if (!e)
        return -1;
    if (!buffer)
        return (int32_t)e->dataSize;
    if (!ReadWhole(a, e, buffer))
        return -1;
    a->position = (int32_t)e->dataSize;
    return (int32_t)e->dataSize;
}

int32_t pff_LoadEntryRange(const char* name, void* buffer, int32_t offset, int32_t count, PffArchive* a)
{
    if (offset < 0 || count < 0 || (!buffer && count))
        return -1;
    PffEntry* e = Select(name, a);
    if (!e)
        return -1;
    uint32_t n = (uint32_t)offset >= e->dataSize ? 0 : std::min((uint32_t)count, e->dataSize - (uint32_t)offset);
    if (!ReadAt(a, e, (uint32_t)offset, buffer, n))
        return -1;
    a->position = offset + (int32_t)n;
    return (int32_t)n;
}

int32_t pff_PeekEntrySize(const char* name, PffArchive* a)
{
    PffEntry* e = Find(name, a);
    return e ? (int32_t)e->dataSize : -1;
}

int32_t pff_EntrySize(const char* name, PffArchive* a)
{
    PffEntry* e = Select(name, a);
    return e ? (int32_t)e->dataSize : -1;
}

void pff_Scramble(void* data, size_t size, uint32_t key)
{
    uint8_t pad[32];
    MakePad(key, pad);
    XorPad((uint8_t*)data, (const uint8_t*)data, size, pad);
}

// ---- writer ----

// Checks the record size and the names; 0, or -1 with the reason for the
// first entry in order that breaks a rule.
static int CheckSources(const PffSourceEntry* entries, int count, int recordSize, char* err, size_t errCap)
{
    if (err && errCap)
        err[0] = 0;
    if (recordSize < 16 || recordSize > PFF_RECORD_MAX || count < 0 || (count && !entries)) {
        str_Format(err, errCap, "record size must be 16 to %d", PFF_RECORD_MAX);
        return -1;
    }
    int nameMax = std::min(PFF_NAME_FIELD - 1, recordSize - 17);
    // The first entry whose name (case ignored) an earlier one already has:
    // among the names sorted, the second of each run of equals.
    std::vector<int> order((size_t)count);
    for (int i = 0; i < count; i++)
        order[(size_t)i] = i;
    auto nameOf = [&](int i) { return entries[i].name ? entries[i].name : ""; };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return str_ICmp(nameOf(x), nameOf(y)) < 0; });
    int firstRepeat = count;
    for (size_t k = 1; k < order.size(); k++)
        if (str_ICmp(nameOf(order[k - 1]), nameOf(order[k])) == 0)
            firstRepeat = std::min(firstRepeat, order[k]);
    for (int i = 0; i < count; i++) {
        const char* n = entries[i].name;
        size_t len = n ? strlen(n) : 0;
        if (len == 0 || (int)len > nameMax || n[len - 1] == ' ') {
            str_Format(err, errCap, "entry name \"%s\" must be 1 to %d characters without trailing blanks",
                       n ? n : "", nameMax);
            return -1;
        }
        if (i == firstRepeat) {
            str_Format(err, errCap, "two entries are named \"%s\"", n);
            return -1;
        }
    }
    return 0;
}

// The archive's size, or -1 past what its 32-bit offsets can hold.
static int64_t ArchiveSize(const PffSourceEntry* entries, int count, int recordSize)
{
    int64_t total = PFF_HEADER_LENGTH + (int64_t)count * recordSize;
    for (int i = 0; i < count; i++)
        total += entries[i].size;
    return total > UINT32_MAX ? -1 : total;
}

// Writes checked sources through the sink.
static int WriteSources(const PffSourceEntry* entries, int count, int recordSize, PffSink sink)
{
    int64_t total = ArchiveSize(entries, count, recordSize);
    if (total < 0 || !sink.put)
        return -1;
    uint32_t dirOffset = (uint32_t)(total - (int64_t)count * recordSize);
    uint8_t head[PFF_HEADER_LENGTH];
    le_PutU32(head, PFF_HEADER_LENGTH);
    le_PutU32(head + 4, 0);
    le_PutU32(head + 8, (uint32_t)count);
    le_PutU32(head + 12, (uint32_t)recordSize);
    le_PutU32(head + 16, dirOffset);
    if (sink.put(sink.context, head, sizeof head) != 0)
        return -1;
    // Scrambled data goes out through a scratch block; its size is a
    // multiple of the 32-byte pad, so each block starts the key afresh.
    constexpr uint32_t kBlock = 65536;
    static_assert(kBlock % 32 == 0, "whole pads per block");
    std::vector<uint8_t> scratch;
    for (int i = 0; i < count; i++) {
        const uint8_t* data = (const uint8_t*)entries[i].data;
        uint32_t size = entries[i].size;
        if (size && !data && !entries[i].read)
            return -1;
        const bool scrambled = entries[i].flags & PFF_FLAG_SCRAMBLED;
        if (data && !scrambled) {
            if (size && sink.put(sink.context, data, size) != 0)
                return -1;
            continue;
        }
        scratch.resize(kBlock);
        for (uint32_t at = 0; at < size;) {
            uint32_t n = std::min(kBlock, size - at);
            if (!data) {
                if (entries[i].read(entries[i].context, at, scratch.data(), n) != 0)
                    return -1;
                if (scrambled)
                    pff_Scramble(scratch.data(), n, PFF_SCRAMBLE_KEY);
            } else {
                // Scrambled while copied: one pass over the block.
                uint8_t pad[32];
                MakePad(PFF_SCRAMBLE_KEY, pad);
                XorPad(scratch.data(), data + at, n, pad);
            }
            if (sink.put(sink.context, scratch.data(), n) != 0)
                return -1;
            at += n;
        }
    }
    uint32_t dataOffset = PFF_HEADER_LENGTH;
    for (int i = 0; i < count; i++) {
        uint8_t rec[PFF_RECORD_MAX] = {};
        le_PutU32(rec, entries[i].flags);
        le_PutU32(rec + 4, dataOffset);
        le_PutU32(rec + 8, entries[i].size);
        char name[PFF_NAME_FIELD];
        str_Copy(name, sizeof name, entries[i].name);
        str_Upper(name);
        memcpy(rec + 16, name, strlen(name));
        if (sink.put(sink.context, rec, (size_t)recordSize) != 0)
            return -1;
        dataOffset += entries[i].size;
    }
    return 0;
}

static int PutInBuffer(void* context, const void* bytes, size_t count)
{
    return count > INT32_MAX || bytebuf_Write((ByteBuffer*)context, bytes, (int32_t)count) < 0 ? -1 : 0;
}

int pff_BuildArchive(const PffSourceEntry* entries, int count, int recordSize, ByteBuffer* out, char* err,
                     size_t errCap)
{
    if (CheckSources(entries, count, recordSize, err, errCap) != 0)
        return -1;
    bytebuf_Setup(out, 65536, "pff archive");
    // The whole archive's size is known: its memory is held at once.
    int64_t total = ArchiveSize(entries, count, recordSize);
    if (total < 0 || total > INT32_MAX || bytebuf_Reserve(out, (int32_t)total) < 0)
        return -1;
    return WriteSources(entries, count, recordSize, PffSink { PutInBuffer, out });
}

int pff_WriteArchive(const PffSourceEntry* entries, int count, int recordSize, PffSink sink, char* err,
                     size_t errCap)
{
    if (CheckSources(entries, count, recordSize, err, errCap) != 0)
        return -1;
    return WriteSources(entries, count, recordSize, sink);
}
