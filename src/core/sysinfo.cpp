/*
 * Fills one record from CPUID, the Win32 processor and memory queries and the Windows version, and
 * tracks the extremes of available memory. The vendor text picks the path: Intel and AMD
 * processors get signature bits, then cache sizes from leaves of their own, while other vendors
 * keep the zeros of the initial clear. The watermarks are global state that each sample updates
 * and the range function reads.
 */
#include "core/sysinfo.h"

#include <cstring>

#include "core/str.h"
#include "platform/sysinfo/sysinfo.h"
#include "platform/win32/win32.h"

MemWatermarks_t MemWatermarks = {0, MEM_WATERMARK_LOW_START, 0, MEM_WATERMARK_LOW_START};

// The record keeps 32-bit fields: larger figures are capped where a 32-bit
// program has always seen them end, instead of wrapping negative.
static int32_t cap31(size_t bytes) { return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)bytes; }

// Indexes into the four words plat_Cpuid fills; the register reads below depend on this order.
enum { REG_EAX, REG_EBX, REG_ECX, REG_EDX };

// Splits the leaf 1 answer: an EAX of 0x673 gives type 0, family 6, model 7, stepping 3. Extended
// family and model bits are not added in, so family stays within 0 to 15.
static void readSignature(SystemInfo* info)
{
    uint32_t r[4];
    plat_Cpuid(1, r);
    info->processorType = (int32_t)((r[REG_EAX] >> 12) & 3);
    info->family = (int32_t)((r[REG_EAX] >> 8) & 15);
    info->model = (int32_t)((r[REG_EAX] >> 4) & 15);
    info->stepping = (int32_t)(r[REG_EAX] & 15);
    info->mmx = (int32_t)((r[REG_EDX] >> 23) & 1);
    info->simd = (int32_t)((r[REG_EDX] >> 25) & 1);
    info->serialNumber = (int32_t)((r[REG_EDX] >> 18) & 1);
}

// One byte of a leaf 2 answer.
static void intelDescriptor(SystemInfo* info, uint8_t d)
{
    switch (d) {
    case 0x06: info->l1CodeCache = 8; break;
    case 0x08: info->l1CodeCache = 16; break;
    case 0x0A: info->l1DataCache = 8; break;
    case 0x0C: info->l1DataCache = 16; break;
    case 0x40: info->l2Cache = 0; break;
    case 0x41: info->l2Cache = 128; break;
    case 0x42: info->l2Cache = 256; break;
    case 0x43: info->l2Cache = 512; break;
    case 0x44: info->l2Cache = 1024; break;
    case 0x45: info->l2Cache = 2048; break;
    default: break;
    }
}

static void intelCaches(SystemInfo* info)
{
    uint32_t r[4];
    plat_Cpuid(2, r);
    // The low byte of the first answer's EAX says how often to ask (at most 255).
    unsigned times = r[REG_EAX] & 0xFF;
    for (unsigned n = 0; n < times; n++) {
        // r already holds the first answer, so only further rounds ask again.
        if (n > 0)
            plat_Cpuid(2, r);
        for (int reg = 0; reg < 4; reg++) {
            if (r[reg] & 0x80000000u)
                continue;  // no descriptors in this register
            // The low byte of EAX is the repeat count, not a descriptor, so that register starts
            // at byte 1.
            for (int b = reg == REG_EAX ? 1 : 0; b < 4; b++)
                intelDescriptor(info, (uint8_t)(r[reg] >> (8 * b)));
        }
    }
}

static void amdFeatures(SystemInfo* info)
{
    uint32_t r[4];
    plat_Cpuid(0x80000000u, r);
    uint32_t maxExtended = r[REG_EAX];
    // Extended leaves above the highest one answer with unrelated data on some
    // processors, so each is asked only when it exists.
    if (maxExtended >= 0x80000001u) {
        plat_Cpuid(0x80000001u, r);
        info->amd3dNow = (int32_t)((r[REG_EDX] >> 31) & 1);
    }
    info->cacheInfoValid = 1;
    if (maxExtended >= 0x80000005u) {
        plat_Cpuid(0x80000005u, r);
        // The KB figure is the top byte: 0x40020140 in ECX gives 64.
        info->l1DataCache = (int32_t)(r[REG_ECX] >> 24);
        info->l1CodeCache = (int32_t)(r[REG_EDX] >> 24);
    }
    if (maxExtended >= 0x80000006u) {
        plat_Cpuid(0x80000006u, r);
        info->l2Cache = (int32_t)(r[REG_ECX] >> 16);
    }
}

void sys_GetSystemInfo(SystemInfo* info)
{
    memset(info, 0, sizeof *info);
    uint32_t r[4];
    plat_Cpuid(0, r);
    uint32_t maxStandard = r[REG_EAX];
    // The vendor text is EBX, EDX, ECX in that order.
    memcpy(info->vendor + 0, &r[REG_EBX], 4);
    memcpy(info->vendor + 4, &r[REG_EDX], 4);
    memcpy(info->vendor + 8, &r[REG_ECX], 4);
    info->vendor[12] = 0;

    if (strcmp(info->vendor, "GenuineIntel") == 0) {
        readSignature(info);
        info->amd3dNow = 0;
        // Leaf 2 is asked only when it exists; otherwise cacheInfoValid stays 0.
        if (maxStandard > 1) {
            info->cacheInfoValid = 1;
            intelCaches(info);
        }
    } else if (strcmp(info->vendor, "AuthenticAMD") == 0) {
        readSignature(info);
        amdFeatures(info);
    }

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    info->processorCount = (int32_t)si.dwNumberOfProcessors;

    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    info->totalPhys = cap31(ms.dwTotalPhys);
    info->availPhys = cap31(ms.dwAvailPhys);
    info->totalPageFile = cap31(ms.dwTotalPageFile);
    info->availPageFile = cap31(ms.dwAvailPageFile);

    OSVERSIONINFOA vi;
    memset(&vi, 0, sizeof vi);
    // GetVersionExA needs the structure size set beforehand; if it fails, the version fields stay
    // 0.
    vi.dwOSVersionInfoSize = sizeof vi;
    if (GetVersionExA(&vi)) {
        info->platformId = (int32_t)vi.dwPlatformId;
        info->majorVersion = (int32_t)vi.dwMajorVersion;
        info->minorVersion = (int32_t)vi.dwMinorVersion;
        info->buildNumber = (int32_t)vi.dwBuildNumber;
        str_Copy(info->servicePack, sizeof info->servicePack, vi.szCSDVersion);
    }
}

void mem_SampleWatermark()
{
    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    uint32_t phys = (uint32_t)cap31(ms.dwAvailPhys);
    uint32_t page = (uint32_t)cap31(ms.dwAvailPageFile);
    MemWatermarks_t* w = &MemWatermarks;
    // High and low are tested independently because the first sample must set both. Capped figures
    // are at most 0x7FFFFFFF, so they fall below the starting low.
    if (phys > w->physHigh)
        w->physHigh = phys;
    if (phys < w->physLow)
        w->physLow = phys;
    if (page > w->pageHigh)
        w->pageHigh = page;
    if (page < w->pageLow)
        w->pageLow = page;
}

// Meaningful once a sample was taken; before that 0 - 0x80000000 wraps to 0x80000000.
uint32_t mem_WatermarkRange() { return MemWatermarks.pageHigh - MemWatermarks.pageLow; }

// Wraps to 0 after about 49.7 days, so compare ticks by unsigned subtraction.
uint32_t sys_GetTickCount() { return GetTickCount(); }
