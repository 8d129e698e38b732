// What the game asks of the machine: processor identification (CPUID), the
// processor count, memory and page file, and the system version, under the
// Windows names the game calls. On Linux the counts come from sysconf, memory
// from /proc/meminfo (the page file is physical memory plus swap, as the
// Windows commit limit is), the version from uname.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

struct SYSTEM_INFO
{
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// Byte counts at their full width; callers that keep 32-bit fields clamp.
struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent of physical memory in use
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
};

enum : DWORD { VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2 };

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

void GetSystemInfo(SYSTEM_INFO* info);
void GlobalMemoryStatus(MEMORYSTATUS* status);
BOOL GetVersionExA(OSVERSIONINFOA* info);

// CPUID: regs = EAX, EBX, ECX, EDX of the leaf (ECX sub-leaf 0). All zero on
// processors without the instruction.
void plat_Cpuid(uint32_t leaf, uint32_t regs[4]);

// ---- test hooks ----
// Replaces the processor's answers (NULL restores the real instruction).
typedef void (*PlatCpuidHook)(uint32_t leaf, uint32_t regs[4]);
void plat_SetCpuidHook(PlatCpuidHook hook);
// Reads memory figures from another file in the /proc/meminfo format (the
// path is copied; NULL, or a path longer than 511 characters, restores
// /proc/meminfo).
void plat_SetMemInfoPath(const char* path);
