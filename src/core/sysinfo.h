// The system information record behind the "/sys" box and the start-up memory
// check, the available-memory watermarks, and the millisecond tick.
#pragma once
#include <cstdint>

struct SystemInfo
{
    char vendor[13];  // CPUID vendor text, "GenuineIntel", "AuthenticAMD", ...
    int32_t processorType;  // CPUID leaf 1 EAX bits 12-13
    int32_t family;  // bits 8-11
    int32_t model;  // bits 4-7
    int32_t stepping;  // bits 0-3
    int32_t mmx;
    int32_t amd3dNow;
    int32_t simd;
    int32_t serialNumber;  // processor serial-number feature
    int32_t cacheInfoValid;  // 1 when the three cache sizes were determined
    int32_t l1DataCache;  // KB
    int32_t l1CodeCache;  // KB
    int32_t l2Cache;  // KB
    int32_t processorCount;
    // Bytes, capped at 0x7FFFFFFF as a 32-bit program was always told.
    int32_t totalPhys;
    int32_t availPhys;
    int32_t totalPageFile;  // physical memory plus swap
    int32_t availPageFile;  // available memory plus free swap
    int32_t platformId;  // 2: NT family
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t buildNumber;
    char servicePack[128];
};

// Start-up warns when the available page file, its low 20 bits cleared, is
// below this (140 MB).
enum : uint32_t { SYS_LOW_PAGEFILE = 0x8C00000 };

// Clears the record and fills it from the processor and the system.
void sys_GetSystemInfo(SystemInfo* info);

// Highest and lowest available physical memory and page file seen by the
// samples. The highs start at 0, the lows at 0x80000000.
struct MemWatermarks_t
{
    uint32_t physHigh;
    uint32_t physLow;
    uint32_t pageHigh;
    uint32_t pageLow;
};
extern MemWatermarks_t MemWatermarks;
enum : uint32_t { MEM_WATERMARK_LOW_START = 0x80000000u };

void mem_SampleWatermark();
// Highest minus lowest available page file seen.
uint32_t mem_WatermarkRange();

// Milliseconds, as GetTickCount.
uint32_t sys_GetTickCount();
