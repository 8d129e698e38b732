/*
 * Answers Windows-style questions about the processor, memory and system version from CPUID,
 * sysconf, a /proc/meminfo style file and uname. The query functions clear the caller's output
 * before filling it, so a field with no Linux source reads as 0. Memory figures pass from text in
 * kB through a parser into saturating byte counts, with sysconf as the fallback when the file
 * yields no total. The test hook and the file path are plain statics without a lock, so they have
 * to be set before other threads start asking.
 */
#include "platform/sysinfo/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

static PlatCpuidHook s_cpuidHook;
static char s_memInfoPath[512] = "/proc/meminfo";

void plat_SetCpuidHook(PlatCpuidHook hook) { s_cpuidHook = hook; }

void plat_SetMemInfoPath(const char* path)
{
    if (!path || strlen(path) >= sizeof s_memInfoPath)
        path = "/proc/meminfo";
    memcpy(s_memInfoPath, path, strlen(path) + 1);
}

void plat_Cpuid(uint32_t leaf, uint32_t regs[4])
{
    // Cleared before the hook runs, so a hook may set just the registers it cares about.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (s_cpuidHook) {
        s_cpuidHook(leaf, regs);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Runs the instruction without comparing the leaf with the processor's highest one; a caller
    // has to ask leaf 0 for that limit first.
    __cpuid_count(leaf, 0, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
#endif
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    memset(info, 0, sizeof *info);
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    long page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, hence the fallbacks to one processor and a 4096 byte page.
    info->dwNumberOfProcessors = cpus > 0 ? (DWORD)cpus : 1;
    info->dwPageSize = page > 0 ? (DWORD)page : 4096;
    info->dwAllocationGranularity = 65536;
    // One bit per processor: 8 processors give (1 << 8) - 1 = 0xFF. Shifting by the full width of
    // the type is undefined, so 64 or more on a 64-bit build take the all-ones branch.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 8 * sizeof(DWORD_PTR)
                                      ? ~(DWORD_PTR)0
                                      : (((DWORD_PTR)1 << info->dwNumberOfProcessors) - 1);
#if defined(__x86_64__)
    info->wProcessorArchitecture = 9;  // AMD64
    info->dwProcessorType = 8664;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = 12;  // ARM64
#endif
}

// The figures of /proc/meminfo the memory status needs, in kB.
struct MemInfo
{
    unsigned long long memTotal, memAvailable, memFree, buffers, cached, swapTotal, swapFree;
    bool haveTotal, haveAvailable;
};

// False means the file could not be opened or had no usable MemTotal line; the caller must not use
// the figures then.
static bool readMemInfo(const char* path, MemInfo* mi)
{
    memset(mi, 0, sizeof *mi);
    FILE* f = fopen(path, "r");
    if (!f)
        return false;
    char buf[16384];
    // A single read, one byte short of the buffer to leave room for the terminator. Text past
    // 16383 bytes is not seen.
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;

    static const struct {
        const char* key;
        size_t offset;
    } keys[] = {
        {"MemTotal:", offsetof(MemInfo, memTotal)},   {"MemAvailable:", offsetof(MemInfo, memAvailable)},
        {"MemFree:", offsetof(MemInfo, memFree)},     {"Buffers:", offsetof(MemInfo, buffers)},
        {"Cached:", offsetof(MemInfo, cached)},       {"SwapTotal:", offsetof(MemInfo, swapTotal)},
        {"SwapFree:", offsetof(MemInfo, swapFree)},
    };
    for (char* line = buf; line && *line;) {
        char* next = strchr(line, '\n');
        if (next)
            *next++ = 0;
        for (const auto& k : keys) {
            size_t len = strlen(k.key);
            // Compared from the start of the line with the colon included, so "SwapCached:" is not
            // taken for "Cached:".
            if (strncmp(line, k.key, len) != 0)
                continue;
            char* end = nullptr;
            // strtoull skips the padding blanks and stops before " kB".
            unsigned long long v = strtoull(line + len, &end, 10);
            if (end == line + len)
                break;  // no number: ignore the line
            *(unsigned long long*)((char*)mi + k.offset) = v;
            if (k.offset == offsetof(MemInfo, memTotal))
                mi->haveTotal = true;
            if (k.offset == offsetof(MemInfo, memAvailable))
                mi->haveAvailable = true;
            break;
        }
        line = next;
    }
    if (!mi->haveTotal)
        return false;
    // An estimate: 1000 kB free, 200 buffers and 3000 cached count as 4200 kB available.
    if (!mi->haveAvailable)  // kernels before 3.14
        mi->memAvailable = mi->memFree + mi->buffers + mi->cached;
    return true;
}

static size_t kbToBytes(unsigned long long kb)
{
    // Tested by division, since the product itself could wrap before a check saw it.
    if (kb > (unsigned long long)SIZE_MAX / 1024)
        return SIZE_MAX;
    return (size_t)(kb * 1024);
}

static size_t addSat(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    MemInfo mi;
    if (readMemInfo(s_memInfoPath, &mi)) {
        status->dwTotalPhys = kbToBytes(mi.memTotal);
        status->dwAvailPhys = kbToBytes(mi.memAvailable);
        status->dwTotalPageFile = addSat(status->dwTotalPhys, kbToBytes(mi.swapTotal));
        status->dwAvailPageFile = addSat(status->dwAvailPhys, kbToBytes(mi.swapFree));
    } else {
        // No swap figure comes from here, so the page file equals physical memory. If sysconf
        // fails too, the byte counts stay 0.
        long page = sysconf(_SC_PAGESIZE), total = sysconf(_SC_PHYS_PAGES), avail = sysconf(_SC_AVPHYS_PAGES);
        if (page > 0 && total > 0 && avail >= 0) {
            status->dwTotalPhys = (size_t)total * (size_t)page;
            status->dwAvailPhys = (size_t)avail * (size_t)page;
        }
        status->dwTotalPageFile = status->dwTotalPhys;
        status->dwAvailPageFile = status->dwAvailPhys;
    }
    // The counts are unsigned: without this clamp the subtraction below could wrap and give an
    // absurd load.
    if (status->dwAvailPhys > status->dwTotalPhys)
        status->dwAvailPhys = status->dwTotalPhys;
    // Skipped for a zero total to avoid dividing by it. With 8000 bytes in all and 6000 available
    // the load is 25; fractions are cut off.
    if (status->dwTotalPhys)
        status->dwMemoryLoad =
            (DWORD)((double)(status->dwTotalPhys - status->dwAvailPhys) * 100.0 / (double)status->dwTotalPhys);
    // The address space of a 64-bit process is not a figure anything here
    // asks for; the virtual fields stay 0.
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info)
        return FALSE;
    // This also wipes the size the caller stored; it is not checked.
    memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = sizeof *info;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    struct utsname u;
    if (uname(&u) != 0)
        return TRUE;
    // "6.1.0-18-amd64": major, minor and the third number as the build.
    DWORD numbers[3] = {0, 0, 0};
    const char* p = u.release;
    // "6.1.0-18-amd64" gives 6, 1, 0 and stops at the dash. A shorter "6.8" leaves the build
    // number 0.
    for (int i = 0; i < 3 && *p; i++) {
        DWORD v = 0;
        while (*p >= '0' && *p <= '9') {
            // Further digits are consumed but dropped, so the value stays at or below 999999999
            // and fits a DWORD.
            if (v < 100000000)
                v = v * 10 + (DWORD)(*p - '0');
            p++;
        }
        numbers[i] = v;
        if (*p != '.')
            break;
        p++;
    }
    info->dwMajorVersion = numbers[0];
    info->dwMinorVersion = numbers[1];
    info->dwBuildNumber = numbers[2];
    // "Linux 6.1.0-18-amd64", cut to the field.
    const char* pieces[3] = {u.sysname, " ", u.release};
    size_t len = 0, cap = sizeof info->szCSDVersion;
    for (const char* part : pieces)
        for (const char* c = part; *c && len + 1 < cap; c++)
            info->szCSDVersion[len++] = *c;
    info->szCSDVersion[len] = 0;
    return TRUE;
}
