// Crash reports: the plain-text report the crash guard writes when the game
// faults ("SYSDUMP.TXT" by default): what happened and where, the registers,
// the code bytes round the faulting instruction, the raw stack and the stack
// words that point into functions, by name. Written from the signal handler
// with async-signal-safe calls only, to at most kSysDumpMaxBytes, and never
// over an earlier report: when the name is taken the report goes to the
// first free "SYSDUMP1.TXT", "SYSDUMP2.TXT", ...
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/debug/crashinfo.h"

constexpr size_t kSysDumpMaxBytes = 256 * 1024;
constexpr int32_t kSysDumpMaxStackWords = 1024;

// The kind codes the report names (the processor's exception codes).
enum : uint32_t {
    SYSX_MISALIGNMENT = 0x80000002,
    SYSX_BREAKPOINT = 0x80000003,
    SYSX_ACCESS_VIOLATION = 0xC0000005,
    SYSX_IN_PAGE_ERROR = 0xC0000006,
    SYSX_ILLEGAL_INSTRUCTION = 0xC000001D,
    SYSX_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    SYSX_FLT_INEXACT = 0xC000008F,
    SYSX_FLT_INVALID = 0xC0000090,
    SYSX_FLT_OVERFLOW = 0xC0000091,
    SYSX_FLT_UNDERFLOW = 0xC0000093,
    SYSX_INT_DIVIDE_BY_ZERO = 0xC0000094,
    SYSX_INT_OVERFLOW = 0xC0000095,
    SYSX_PRIV_INSTRUCTION = 0xC0000096,
    SYSX_STACK_OVERFLOW = 0xC00000FD,
    SYSX_ABORT = 0x40000015, // abort(): not in the table, reported as unknown
};

struct SysException
{
    uint32_t code;
    uintptr_t address;      // the faulting instruction
    int32_t writeAttempt;   // access violation: 1 writing, 0 reading
    uintptr_t faultAddress; // access violation: the address touched
    CrashRegisters regs;
    uintptr_t stackTop;     // the raw stack runs from regs.rsp up to here (0: a fixed number of words)
    // Sent by a process (kill, tgkill, sigqueue) rather than raised by a
    // fault: there is then no address touched, and the sender is named.
    int32_t sent;
    int32_t senderPid, senderUid;
};

// The exception as a SA_SIGINFO handler receives it. Handler-safe.
void sys_ExceptionFromSignal(int sig, const siginfo_t* info, const void* ucontext, uintptr_t stackTop,
    SysException* out);
// The kind text of a code ("an access violation"); NULL for a code not in the
// table, which the report writes as "an unknown exception: (%08xh)".
const char* sys_ExceptionKindText(uint32_t code);
// Writes the report (NULL: "SYSDUMP.TXT"). 0 written, -1 not (a message box
// says the file could not be opened). Handler-safe but for that box.
int sys_DumpException(const SysException* e, const char* fileName);
// The name the last report went to, "" before one was written.
const char* sys_DumpWrittenName();
// Appends the resolved trace of `count` stack words from `stack` and the
// faulting address to an open report. Handler-safe.
void sys_DumpStackTrace(int fd, uintptr_t stack, int32_t count, uintptr_t faultAddress);
