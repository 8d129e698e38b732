// VirtualAlloc / VirtualFree over mmap, mprotect and munmap.
//
// A reservation is an anonymous PROT_NONE mapping; committing makes pages
// read/write, decommitting drops their contents and makes them inaccessible
// again. Nothing here is ever executable: PAGE_EXECUTE_READWRITE is accepted
// (the heaps ask for it) and mapped read/write.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/win32/win32.h"

struct VmReservation
{
    uintptr_t base;
    size_t size;  // page multiple
};

// Reservations made here, so commits stay inside them and MEM_RELEASE knows
// the size to unmap. The game makes a handful; the table is fixed, with room
// for every heap the allocator can have live (MEM_MAX_HEAPS) and more.
enum { MAX_RESERVATIONS = 4096 };
static VmReservation g_reservations[MAX_RESERVATIONS];
static std::mutex g_lock;

static size_t pageSize()
{
    static const size_t size = (size_t)sysconf(_SC_PAGESIZE);
    return size;
}

// Rounds [address, address + size) out to whole pages. 0 when the range wraps.
static int pageRange(uintptr_t address, size_t size, uintptr_t* first, size_t* bytes)
{
    size_t page = pageSize();
    uintptr_t start = address & ~(uintptr_t)(page - 1);
    if (size > UINTPTR_MAX - address || address + size > UINTPTR_MAX - (page - 1))
        return 0;
    uintptr_t end = (address + size + page - 1) & ~(uintptr_t)(page - 1);
    *first = start;
    *bytes = end - start;
    return 1;
}

static int protection(DWORD protect, int* prot)
{
    switch (protect) {
    case PAGE_NOACCESS:
        *prot = PROT_NONE;
        return 1;
    case PAGE_READONLY:
        *prot = PROT_READ;
        return 1;
    case PAGE_READWRITE:
    case PAGE_EXECUTE_READWRITE:  // never executable
        *prot = PROT_READ | PROT_WRITE;
        return 1;
    default:
        return 0;
    }
}

// The reservation holding the whole range, or NULL. Caller holds g_lock.
static VmReservation* findReservation(uintptr_t first, size_t bytes)
{
    for (VmReservation& r : g_reservations)
        if (r.size && first >= r.base && bytes <= r.size && first - r.base <= r.size - bytes)
            return &r;
    return nullptr;
}

static VmReservation* freeSlot()
{
    for (VmReservation& r : g_reservations)
        if (!r.size)
            return &r;
    return nullptr;
}

void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect)
{
    int prot;
    uintptr_t first;
    size_t bytes;
    if (size == 0 || !protection(protect, &prot) || !(type & (MEM_RESERVE | MEM_COMMIT))
        || (type & ~(DWORD)(MEM_RESERVE | MEM_COMMIT)) || !pageRange((uintptr_t)address, size, &first, &bytes))
        return nullptr;

    std::lock_guard<std::mutex> hold(g_lock);
    if (address && !(type & MEM_RESERVE)) {
        // Commit inside an existing reservation.
        if (!findReservation(first, bytes) || mprotect((void*)first, bytes, prot) != 0)
            return nullptr;
        return (void*)first;
    }

    VmReservation* slot = freeSlot();
    if (!slot)
        return nullptr;
    int mapProt = (type & MEM_COMMIT) ? prot : PROT_NONE;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (address)
        flags |= MAP_FIXED_NOREPLACE;  // a reservation at an address either lands there or fails
    void* p = mmap(address ? (void*)first : nullptr, bytes, mapProt, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (address && (uintptr_t)p != first) {
        munmap(p, bytes);  // old kernels treat the flag as a hint
        return nullptr;
    }
    slot->base = (uintptr_t)p;
    slot->size = bytes;
    return p;
}

BOOL VirtualFree(void* address, size_t size, DWORD type)
{
    if (!address)
        return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    if (type == MEM_RELEASE) {
        // Whole reservations only, named by their base, with size 0.
        if (size != 0)
            return FALSE;
        for (VmReservation& r : g_reservations) {
            if (r.size && r.base == (uintptr_t)address) {
                munmap(address, r.size);
                r = VmReservation {};
                return TRUE;
            }
        }
        return FALSE;
    }
    if (type == MEM_DECOMMIT) {
        uintptr_t first;
        size_t bytes;
        if (size == 0) {
            // Size 0 decommits the whole reservation starting at address.
            VmReservation* r = findReservation((uintptr_t)address, 1);
            if (!r || r->base != (uintptr_t)address)
                return FALSE;
            first = r->base;
            bytes = r->size;
        } else if (!pageRange((uintptr_t)address, size, &first, &bytes) || !findReservation(first, bytes)) {
            return FALSE;
        }
        madvise((void*)first, bytes, MADV_DONTNEED);
        return mprotect((void*)first, bytes, PROT_NONE) == 0 ? TRUE : FALSE;
    }
    return FALSE;
}

void plat_PreferLargePages(void* address, size_t size)
{
    uintptr_t first;
    size_t bytes;
    if (!address || size == 0 || !pageRange((uintptr_t)address, size, &first, &bytes))
        return;
#if defined(MADV_HUGEPAGE)
    madvise((void*)first, bytes, MADV_HUGEPAGE);
#endif
}

// ---- the C heap on large pages -------------------------------------------------------
// Every fresh 4 KiB page costs a fault on its first touch, and under a
// hypervisor a fault is dear (tens of microseconds): start-up would pay more
// for the faults of the memory it fills than for the filling. Textures,
// surfaces and the driver's own blocks come from the C heap, many of them
// above malloc's mapping threshold, each mapped and faulted page by page. So
// blocks up to 32 MiB stay in the main heap, which grows `step` bytes at a
// time; its new part is backed by 2 MiB pages (one fault each), and freed
// memory stays with the heap for the next block. The driver's threads share
// the main heap too: each would otherwise map and fault an arena of its own.
void plat_UseLargePageHeap(size_t step)
{
    static int done = 0;
    if (done || step == 0 || step > (size_t)INT32_MAX / 2)
        return;
    done = 1;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, (int)step);
    mallopt(M_TRIM_THRESHOLD, (int)(step * 2));
    mallopt(M_ARENA_MAX, 1);
    // The program break before and after one growth: the grown part is
    // advised. Through a volatile pointer, as a block nobody reads may not be
    // made at all.
    const uintptr_t before = (uintptr_t)sbrk(0);
    void* volatile grow = malloc(1 << 20);
    const uintptr_t after = (uintptr_t)sbrk(0);
    free(grow);
    const uintptr_t large = (uintptr_t)2 << 20;
    const uintptr_t first = (before + large - 1) & ~(large - 1);
    if (before == (uintptr_t)-1 || after == (uintptr_t)-1 || after <= first)
        return;
#if defined(MADV_HUGEPAGE)
    madvise((void*)first, after - first, MADV_HUGEPAGE);
#endif
}
