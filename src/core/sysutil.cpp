#include "core/sysutil.h"

#include <cstring>

#include "core/str.h"

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int sys_HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

uint32_t sys_ParseHex(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (isBlank(*p))
        p++;
    if (!p[0] || !p[1])
        return 0;  // a single digit is not accepted
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    const char* start = p;
    while (*p && !isBlank(*p))
        p++;
    if (p == start)
        return 0;
    // From the last digit backwards with weights 1, 16, 256 ...; the weight
    // wraps to 0 after eight digits, so only the low 32 bits count.
    uint32_t value = 0, weight = 1;
    for (const char* d = p; d-- > start;) {
        int v = sys_HexDigit(*d);
        if (v < 0)
            return 0;
        value += (uint32_t)v * weight;
        weight <<= 4;
    }
    return value;
}

// ---- sort ----------------------------------------------------------------------

enum { SORT_MAX_SIZE = 64 };

struct SortJob
{
    uint8_t* elements;
    uint8_t* companion;
    size_t elementSize;
    size_t companionSize;
    SysCompare compare;
    void* user;
};

static void swapBytes(uint8_t* a, uint8_t* b, size_t size)
{
    uint8_t buf[SORT_MAX_SIZE];
    memcpy(buf, a, size);
    memcpy(a, b, size);
    memcpy(b, buf, size);
}

static void swapAt(const SortJob* job, int32_t i, int32_t j)
{
    swapBytes(job->elements + (size_t)i * job->elementSize, job->elements + (size_t)j * job->elementSize,
              job->elementSize);
    if (job->companion)
        swapBytes(job->companion + (size_t)i * job->companionSize, job->companion + (size_t)j * job->companionSize,
                  job->companionSize);
}

static int compareAt(const SortJob* job, int32_t i, int32_t j)
{
    return job->compare(job->elements + (size_t)i * job->elementSize, job->elements + (size_t)j * job->elementSize,
                        job->user);
}

// Moves the range's first element, the pivot, to its final place by swaps
// from alternate ends and returns that place.
static int32_t partition(const SortJob* job, int32_t lo, int32_t hi)
{
    int32_t p = lo, i = lo, j = hi;
    for (;;) {
        while (j > p && compareAt(job, p, j) < 0)
            j--;
        if (j == p)
            return p;
        swapAt(job, p, j);  // the pivot now sits on the right
        p = j;
        i++;
        while (i < p && compareAt(job, p, i) > 0)
            i++;
        if (i == p)
            return p;
        swapAt(job, i, p);  // back on the left
        p = i;
        j--;
    }
}

static void sortRange(const SortJob* job, int32_t lo, int32_t hi)
{
    // The smaller side is sorted by recursion and the larger by the loop, so
    // the depth stays logarithmic even on reversed input. The two sides do
    // not overlap, so the order of work does not change the result.
    while (lo < hi) {
        int32_t p = partition(job, lo, hi);
        if (p - lo < hi - p) {
            sortRange(job, lo, p - 1);
            lo = p + 1;
        } else {
            sortRange(job, p + 1, hi);
            hi = p - 1;
        }
    }
}

int sys_SortArray(void* elements, void* companion, int32_t count, int32_t elementSize, int32_t companionSize,
                  SysCompare compare, void* user)
{
    if (elementSize < 0 || elementSize > SORT_MAX_SIZE || companionSize < 0 || companionSize > SORT_MAX_SIZE ||
        !compare)
        return 0;
    if (!elements || count < 2 || elementSize == 0)
        return 1;
    SortJob job = {(uint8_t*)elements, (uint8_t*)companion, (size_t)elementSize, (size_t)companionSize, compare, user};
    sortRange(&job, 0, count - 1);
    return 1;
}

const char* sys_FormatGuid(const void* guid)
{
    static char text[40];
    text[0] = 0;
    if (!guid)
        return text;
    const uint8_t* g = (const uint8_t*)guid;
    uint32_t d1;
    uint16_t d2, d3;
    memcpy(&d1, g, 4);
    memcpy(&d2, g + 4, 2);
    memcpy(&d3, g + 6, 2);
    str_Format(text, sizeof text, "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", d1, d2, d3, g[8], g[9], g[10],
               g[11], g[12], g[13], g[14], g[15]);
    return text;
}

int sys_DisplayDeviceDiffers(const char* storedName, const char* storedGuid, const char* currentName,
                             const char* currentGuid)
{
    // The settings keep a 32-character name field: 31 characters and the end.
    if (str_NICmp(storedName, currentName, 31) != 0)
        return 1;
    return str_ICmp(storedGuid, currentGuid) != 0 ? 1 : 0;
}
