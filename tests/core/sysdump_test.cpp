// Crash reports: the kind texts, the trace's naming of stack words, and a
// real fault in a child process whose report names the faulting function.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/sys.h"
#include "core/sysdump.h"
#include "platform/debug/crashinfo.h"

namespace {

std::string ReadText(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Hex16(uintptr_t v)
{
    char t[32];
    snprintf(t, sizeof t, "%016lx", (unsigned long)v);
    return t;
}

// A function longer than 0x13000 bytes with no other function inside it.
extern "C" __attribute__((noinline, used)) void SysDumpTestBigFunction()
{
    asm volatile(".fill 0x13000, 1, 0x90");
}

extern "C" __attribute__((noinline, used)) void SysDumpTestWriteToNull(volatile int* p)
{
    *p = 1;
}

TEST(SysDump, KindTexts)
{
    EXPECT_STREQ(sys_ExceptionKindText(0xC0000005), "an access violation");
    EXPECT_STREQ(sys_ExceptionKindText(0xC0000094), "an integer divide by zero");
    EXPECT_STREQ(sys_ExceptionKindText(0xC00000FD), "a stack overflow");
    EXPECT_STREQ(sys_ExceptionKindText(0x80000003), "a breakpoint");
    EXPECT_EQ(sys_ExceptionKindText(0xE06D7363), nullptr);
    EXPECT_EQ(sys_ExceptionKindText(SYSX_ABORT), nullptr);
}

// Words 0x100 bytes into a function are named with their distance; words
// 0x12345 bytes in are past the nearest-symbol limit and stay bare; an
// unreadable word ends the list.
TEST(SysDump, TraceNamesStackWordsNearAFunction)
{
    ASSERT_GT(crashinfo_LoadSymbols(), 0);
    const uintptr_t fn = (uintptr_t)&SysDumpTestBigFunction;
    const long page = sysconf(_SC_PAGESIZE);
    char* mem = (char*)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(munmap(mem + page, page), 0);
    uintptr_t* words = (uintptr_t*)(mem + page) - 2;
    words[0] = fn + 0x100;
    words[1] = fn + 0x12345;

    const int fd = open("trace.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    sys_DumpStackTrace(fd, (uintptr_t)words, 3, fn + 0x10);
    close(fd);
    munmap(mem, page);
    crashinfo_FreeSymbols();

    const std::string text = ReadText("trace.txt");
    const std::string obj = " (core_sysdump_test) ";
    EXPECT_NE(text.find("RIP = $" + Hex16(fn + 0x10) + " : $" + Hex16(fn) + " SysDumpTestBigFunction" + obj
                  + "(16 bytes [$10])\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\nStack:\n$" + Hex16(fn + 0x100) + " : $" + Hex16(fn) + " SysDumpTestBigFunction" + obj
                  + "(256 bytes [$100])\n$" + Hex16(fn + 0x12345) + " :\n\nTRACE STACK ERROR\n"),
        std::string::npos)
        << text;
}

// Its own frame on every build: gcc's optimised builds would otherwise
// inline it into the death test's statement or clone it per value of its
// argument (a "[clone]" name), and end it in a jump to the faulting function
// that leaves no return address into it on the stack.
#if defined(__clang__)
#define KEEP_FRAME __attribute__((noinline))
#else
#define KEEP_FRAME __attribute__((noipa))
#endif
int* volatile NoAddress = nullptr; // a null the compiler cannot see through

KEEP_FRAME void CrashInFunction(int stackTrace)
{
    SysSwitches.stackTrace = stackTrace;
    SysSettings.titleText = "Korax Corps, ";
    SysSettings.versionText = "V1.2.0.4";
    sys_SetDumpFileName("SYSDUMP.TXT");
    sys_EnableDump(1);
    sys_InstallCrashGuard();
    SysDumpTestWriteToNull(NoAddress);
    // Code after the call: the call stays a call, not a tail jump.
    asm volatile("" ::: "memory");
}

TEST(SysDumpDeathTest, AFaultWritesAReportNamingTheFaultingFunction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int trace : { 1, 0 }) {
        std::filesystem::remove("SYSDUMP.TXT");
        EXPECT_EXIT(CrashInFunction(trace), testing::KilledBySignal(SIGSEGV), "");
        const std::string text = ReadText("SYSDUMP.TXT");
        EXPECT_EQ(text.rfind("Context dump of Korax Corps,  (V1.2.0.4) on ", 0), 0u) << text;
        EXPECT_NE(text.find("This program has caused an access violation exception at "), std::string::npos) << text;
        EXPECT_NE(text.find("Attempting to write from 0000000000000000h\n\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Code bytes at RIP:\n"), std::string::npos);
        EXPECT_NE(text.find("\n\nStack:\n"), std::string::npos);
        if (trace) {
            EXPECT_NE(text.find(" SysDumpTestWriteToNull (core_sysdump_test) ("), std::string::npos) << text;
            // The caller's return address is among the stack words.
            EXPECT_NE(text.find("::CrashInFunction (core_sysdump_test) ("), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("RIP = $"), std::string::npos) << "no trace when stack tracing is off";
        }
        EXPECT_LE(text.size(), kSysDumpMaxBytes);
    }
}

// A SIGSEGV another process sends (kill: SI_USER; tgkill: SI_TKILL) is
// no fault: the report says it was sent and by whom, and names no address
// (si_addr then holds the sender's process id).
[[noreturn]] void SentSegv(int queued)
{
    sys_SetDumpFileName("SYSDUMP.TXT");
    sys_EnableDump(1);
    SysSwitches.stackTrace = 0;
    sys_InstallCrashGuard();
    const pid_t self = getpid();
    if (fork() == 0) {
        if (queued)
            syscall(SYS_tgkill, self, self, SIGSEGV); // SI_TKILL
        else
            kill(self, SIGSEGV); // SI_USER
        _exit(0);
    }
    for (;;)
        pause();
}

void ExpectSenderNamed(int queued)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove("SYSDUMP.TXT");
    EXPECT_EXIT(SentSegv(queued), testing::KilledBySignal(SIGSEGV), "");
    const std::string text = ReadText("SYSDUMP.TXT");
    const std::string line = "The signal was sent by process ";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    int pid = 0;
    unsigned uid = 0;
    EXPECT_EQ(sscanf(text.c_str() + at + line.size(), "%d (user %u)", &pid, &uid), 2) << text;
    EXPECT_GT(pid, 0);
    EXPECT_EQ(uid, (unsigned)getuid());
    EXPECT_EQ(text.find("Attempting to "), std::string::npos) << "a sent signal touched no address\n" << text;
}

TEST(SysDumpDeathTest, ASegvSentWithKillNamesItsSenderAndNoAddress)
{
    ExpectSenderNamed(0);
}

TEST(SysDumpDeathTest, ASegvSentWithTgkillNamesItsSenderAndNoAddress)
{
    ExpectSenderNamed(1);
}

} // namespace
