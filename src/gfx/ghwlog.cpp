// The log "ghw.txt" with its header of system facts, and the processor clock.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KVQ_HAVE_TSC 1
#endif

#include "core/str.h"
#include "core/sysinfo.h"
#include "gfx/ghw.h"
#include "platform/sysinfo/sysinfo.h"

static const char kDashes[] = "----------------------------------------------------------------\n";
static int s_logStarted;
static uint64_t s_cpuHz;

void ghw_LogRestart()
{
    s_logStarted = 0;
}

#ifdef KVQ_HAVE_TSC
using CpuClock = std::chrono::steady_clock;
// Both clocks read as the program loads: the measurement's interval runs
// from here to the first question, across the start-up's own work.
struct ClockMark
{
    uint64_t tsc;
    CpuClock::time_point at;
};
static const ClockMark s_loadMark = { __rdtsc(), CpuClock::now() };
#endif

// The clock is the time-stamp counter's rate against the steady clock across
// the time since the program was loaded (at least 20 ms: a first question
// sooner than that sleeps the rest). No busy wait, no raised priority, and
// how long the interval really took does not matter because both clocks see
// the same one.
uint64_t ghw_MeasureCpuSpeed()
{
    if (s_cpuHz)
        return s_cpuHz;
#ifdef KVQ_HAVE_TSC
    const ClockMark c0 = s_loadMark;
    const auto least = std::chrono::milliseconds(20);
    const auto waited = CpuClock::now() - c0.at;
    if (waited < least)
        std::this_thread::sleep_for(least - waited);
    uint64_t t1 = __rdtsc();
    CpuClock::time_point c1 = CpuClock::now();
    double seconds = std::chrono::duration<double>(c1 - c0.at).count();
    if (seconds > 0 && t1 > c0.tsc) {
        uint64_t mhz = (uint64_t)((double)(t1 - c0.tsc) / seconds * 1e-6 + 1.0);
        s_cpuHz = mhz * 1000000u;
    }
#endif
    return s_cpuHz;
}

// ---- the log ---------------------------------------------------------------------------
static const char* OsName(int type)
{
    static const char* const names[] = {"OS_Other\n", "Windows95\n", "Windows98\n", "WindowsNT\n",
                                        "Windows2000\n", "WindowsXP\n"};
    return (type >= 0 && type <= 5) ? names[type] : names[0];
}

static void WriteHeader(FILE* f)
{
    char line[512];
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    fputs(kDashes, f);
    str_Format(line, sizeof(line), "GHW.TXT - LOG FILE - %i/%i/%i, %i:%02i:%02i\n", t.tm_mon + 1, t.tm_mday,
               t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    fputs(line, f);
    fputs(kDashes, f);
    fputs("RIra2 Release Version\n", f);
    fputs(kDashes, f);
    fputs("OS:        ", f);
    fputs(OsName(Ghw.m_OsType), f);
    SystemInfo cpu;
    sys_GetSystemInfo(&cpu);
    str_Format(line, sizeof(line), "CPU class: %s ~%iMhz (%i)  with:%s%s%s\n", cpu.vendor,
               (int)(ghw_MeasureCpuSpeed() / 1000000u), (int)cpu.processorCount, cpu.mmx ? " MMX" : " -",
               cpu.amd3dNow ? " 3DNOW" : " -", cpu.simd ? " SIMD" : " -");
    fputs(line, f);
    str_Format(line, sizeof(line), "           %i/%i/%i/%i\n", (int)cpu.processorType, (int)cpu.family,
               (int)cpu.model, (int)cpu.stepping);
    fputs(line, f);
    if (cpu.cacheInfoValid)
        str_Format(line, sizeof(line), "           L1 chip cache: %iK/%iK (code/data)\n           L2 chip cache: %iK\n",
                   (int)cpu.l1CodeCache, (int)cpu.l1DataCache, (int)cpu.l2Cache);
    else
        str_Copy(line, sizeof(line), "           chip cache: unknown\n");
    fputs(line, f);
    // Real sizes here, not the 32-bit figures of the system record.
    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    str_Format(line, sizeof(line), "Memory:    Physical:  %4iMb  (%iMb available)\n", (int)(ms.dwTotalPhys >> 20),
               (int)(ms.dwAvailPhys >> 20));
    fputs(line, f);
    str_Format(line, sizeof(line), "           Page File: %4iMb  (%iMb available)\n", (int)(ms.dwTotalPageFile >> 20),
               (int)(ms.dwAvailPageFile >> 20));
    fputs(line, f);
    fputs(kDashes, f);
}

void ghw_Log(const char* text)
{
    if (!text)
        return;
    int first = !s_logStarted;
    s_logStarted = 1;
    FILE* f = fopen("ghw.txt", first ? "w+" : "a");
    if (!f)
        return;
    if (first)
        WriteHeader(f);
    if (strcmp(text, "<GUID>") == 0) {
        const GUID& g = Ghw.m_DeviceIdentifier;
        fprintf(f, "GUID:       %08X-%04X-%04X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    } else if (strcmp(text, "<BREAK>") == 0) {
        fputs(kDashes, f);
    } else {
        fputs(text, f);
    }
    fclose(f);
}

void ghw_LogFormat(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof(text), fmt, ap);
    va_end(ap);
    ghw_Log(text);
}
