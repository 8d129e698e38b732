// Crash reports: see sysdump.h. Everything from sys_ExceptionFromSignal to the
// last byte of the report runs inside the signal handler: no allocation, no
// stdio, no locks; text is put together in a fixed buffer and written with
// write(2).
#include "core/sysdump.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

namespace
{
// A symbol further below an address than this is not taken as its function.
constexpr uintptr_t kNearestSymbol = 0x4000;
// Length of each of the two code listings, the one that ends just before RIP and the one that
// starts at it. As a multiple of 16 it lets a full listing end with a newline.
constexpr int kCodeBytes = 128;

// Name of the report opened last, empty when the last attempt opened none. It is static so that
// the pointer from sys_DumpWrittenName outlives the dump, and its size also limits the names
// OpenNew can build.
char s_written[256];

// Text waiting to be written. total + used is the length of the report so far, which Put holds
// against kSysDumpMaxBytes.
struct Out
{
    int fd;
    size_t used;
    size_t total; // bytes handed to the file so far
    char buf[4096];
};

// write may take only part of the buffer, so the loop goes on from where it stopped and repeats a
// call that a signal interrupted. On another error the rest is dropped, and the buffer is emptied
// either way so that Put can go on.
void Flush(Out* o)
{
    size_t at = 0;
    while (at < o->used) {
        const ssize_t n = write(o->fd, o->buf + at, o->used - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += (size_t)n;
    }
    o->total += o->used;
    o->used = 0;
}

// Text beyond the size limit is dropped silently, so callers need no check of their own. A full
// buffer is flushed before the next character is stored, which keeps used within buf.
void Put(Out* o, const char* s)
{
    for (; *s; s++) {
        if (o->total + o->used >= kSysDumpMaxBytes) return; // the report's fixed size
        if (o->used == sizeof o->buf) Flush(o);
        o->buf[o->used++] = *s;
    }
}

// Fills the digits from the right, four bits at a time. digits may be at most 16, the room in t,
// and higher bits are cut off: 0x1234 with 2 digits gives "34".
void PutHex(Out* o, uint64_t v, int digits)
{
    char t[17];
    for (int i = digits - 1; i >= 0; i--, v >>= 4)
        t[i] = "0123456789abcdef"[v & 15];
    t[digits] = 0;
    Put(o, t);
}

// The fewest hexadecimal digits that hold v.
void PutHexShort(Out* o, uint64_t v)
{
    // 0x1a3 shifted by 4 and by 8 is not 0 and by 12 is 0, so it takes 3 digits; 0 takes one. The
    // test against 16 comes first because a shift by 64 bits is undefined.
    int digits = 1;
    while (digits < 16 && (v >> (4 * digits)) != 0)
        digits++;
    PutHex(o, v, digits);
}

// Builds the number backwards from the end of t; 20 digits hold the largest 64-bit value. The do
// loop runs at least once, so 0 prints as "0".
void PutDec(Out* o, uint64_t v)
{
    char t[21];
    int i = 20;
    t[i] = 0;
    do {
        t[--i] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    Put(o, t + i);
}

void PutReg(Out* o, const char* name, uint64_t v, const char* after)
{
    Put(o, name);
    PutHex(o, v, 16);
    Put(o, after);
}

// "$addr : $symbol name (object) (distance bytes [$distance])" or "$addr :".
void PutResolved(Out* o, uintptr_t addr)
{
    PutHex(o, addr, 16);
    Put(o, " :");
    CrashSymbol sym;
    // The difference is unsigned, so a symbol above addr would wrap to a huge distance and be
    // refused too. Address 0x401234 with a symbol at 0x401200 ends in "(52 bytes [$34])".
    if (crashinfo_FindSymbol(addr, &sym) == 0 && addr - sym.address < kNearestSymbol) {
        const uintptr_t d = addr - sym.address;
        Put(o, " $");
        PutHex(o, sym.address, 16);
        Put(o, " ");
        Put(o, sym.name);
        Put(o, " (");
        Put(o, sym.object);
        Put(o, ") (");
        PutDec(o, d);
        Put(o, " bytes [$");
        PutHexShort(o, d);
        Put(o, "])");
    }
    Put(o, "\n");
}

// 128 code bytes from `from`, 16 a line; an unreadable byte ends them.
void PutCode(Out* o, uintptr_t from)
{
    for (int i = 0; i < kCodeBytes; i++) {
        uint8_t b;
        // Reading one byte at a time still lists the bytes that lie before an unreadable page.
        if (crashinfo_ReadMemory(from + (uintptr_t)i, &b, 1) != 0) {
            Put(o, "<IP ERROR>");
            return;
        }
        PutHex(o, b, 2);
        Put(o, (i + 1) % 16 == 0 ? "\n" : " ");
    }
}

// Number of words from RSP up to the top of the stack, with a ceiling: 0x100 bytes are 32 words.
// When the top is not above RSP, as when it is 0, the distance means nothing; the ceiling is used
// and the readers stop at the first unreadable word.
int32_t StackWords(const SysException* e)
{
    const uintptr_t sp = (uintptr_t)e->regs.rsp;
    if (e->stackTop > sp && (e->stackTop - sp) / sizeof(uintptr_t) < (uintptr_t)kSysDumpMaxStackWords)
        return (int32_t)((e->stackTop - sp) / sizeof(uintptr_t));
    return kSysDumpMaxStackWords;
}

// Opens a report that does not exist yet: the name, or the name with 1 to 99
// before its extension. The name opened goes to s_written.
int OpenNew(const char* name)
{
    const char* dot = strrchr(name, '.');
    const size_t stem = dot ? (size_t)(dot - name) : strlen(name);
    const char* ext = dot ? dot : "";
    // Leaves room for two digits and the terminator, so the copies below cannot run past
    // candidate.
    if (stem + strlen(ext) + 3 >= sizeof s_written) return -1;
    for (int i = 0; i < 100; i++) {
        char candidate[sizeof s_written];
        memcpy(candidate, name, stem);
        size_t at = stem;
        // For "crash.txt" the names tried are crash.txt, crash1.txt to crash9.txt, then
        // crash10.txt to crash99.txt.
        if (i >= 10) candidate[at++] = (char)('0' + i / 10);
        if (i > 0) candidate[at++] = (char)('0' + i % 10);
        memcpy(candidate + at, ext, strlen(ext) + 1);
        // O_EXCL makes the check and the creation one step, so an earlier report is never
        // overwritten.
        const int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            memcpy(s_written, candidate, sizeof candidate);
            return fd;
        }
        // Only a name already taken is worth another number; a missing directory or a refused
        // permission would fail the same way again.
        if (errno != EEXIST) return -1;
    }
    return -1;
}
} // namespace

// Each phrase is made to stand before " exception at" in the report. For a code without one, such
// as the 0xE0000000 + signal codes of sys_ExceptionFromSignal, the nullptr makes sys_DumpException
// print the number instead.
const char* sys_ExceptionKindText(uint32_t code)
{
    switch (code) {
    case 0x80000002: return "a datatype misalignment";
    case 0x80000003: return "a breakpoint";
    case 0x80000004: return "a single step";
    case 0xC0000005: return "an access violation";
    case 0xC0000006: return "an in page error";
    case 0xC000001D: return "an illegal instruction";
    case 0xC0000025: return "a noncontinuable";
    case 0xC0000026: return "an invalid dispostion";
    case 0xC000008C: return "an array bounds exceeded";
    case 0xC000008D: return "a denormal float operand";
    case 0xC000008E: return "a floating-point divide by zero";
    case 0xC000008F: return "a floating-point inexact result";
    case 0xC0000090: return "a floating-point invalid operation";
    case 0xC0000091: return "a floating-point overflow";
    case 0xC0000092: return "a floating-point stack check";
    case 0xC0000093: return "a floating-point underflow";
    case 0xC0000094: return "an integer divide by zero";
    case 0xC0000095: return "an integer overflow";
    case 0xC0000096: return "a priv instruction";
    case 0xC00000FD: return "a stack overflow";
    default: return nullptr;
    }
}

// Turns a POSIX signal into a record with Windows-style exception codes. Without info the code
// counts as SI_USER but sent stays 0, since there is no sender to name.
void sys_ExceptionFromSignal(int sig, const siginfo_t* info, const void* ucontext, uintptr_t stackTop,
    SysException* out)
{
    memset(out, 0, sizeof *out);
    crashinfo_Registers(ucontext, &out->regs);
    out->address = (uintptr_t)out->regs.rip;
    out->stackTop = stackTop;
    const int code = info ? info->si_code : SI_USER;
    const uintptr_t addr = info ? (uintptr_t)info->si_addr : 0;
    // SI_USER, SI_QUEUE, SI_TKILL and the like are at or below 0: the
    // signal came from a process, and si_addr then shares its place with
    // the sender's process id.
    if (info && code <= 0) {
        out->sent = 1;
        out->senderPid = (int32_t)info->si_pid;
        out->senderUid = (int32_t)info->si_uid;
    }
    switch (sig) {
    case SIGSEGV:
        out->code = SYSX_ACCESS_VIOLATION;
        // Bit 1 of the x86 page-fault error code is set for a write: 6 is a write from user mode,
        // 4 a read.
        out->writeAttempt = (out->regs.err & 2) ? 1 : 0;
        out->faultAddress = out->sent ? 0 : addr;
        // A fault just below the stack pointer is the stack running out.
        if (code > 0 && addr < out->regs.rsp && out->regs.rsp - addr <= 64 * 1024) out->code = SYSX_STACK_OVERFLOW;
        break;
    case SIGBUS: out->code = code == BUS_ADRALN ? SYSX_MISALIGNMENT : SYSX_IN_PAGE_ERROR; break;
    case SIGILL: out->code = code == ILL_PRVOPC ? SYSX_PRIV_INSTRUCTION : SYSX_ILLEGAL_INSTRUCTION; break;
    case SIGTRAP: out->code = SYSX_BREAKPOINT; break;
    case SIGABRT: out->code = SYSX_ABORT; break;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: out->code = SYSX_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: out->code = SYSX_INT_OVERFLOW; break;
        case FPE_FLTDIV: out->code = SYSX_FLT_DIVIDE_BY_ZERO; break;
        case FPE_FLTOVF: out->code = SYSX_FLT_OVERFLOW; break;
        case FPE_FLTUND: out->code = SYSX_FLT_UNDERFLOW; break;
        case FPE_FLTRES: out->code = SYSX_FLT_INEXACT; break;
        case FPE_FLTINV: out->code = SYSX_FLT_INVALID; break;
        // Keeps the signal number readable in the low bits: SIGFPE is 8 on Linux, so the report
        // shows "e0000008h".
        default: out->code = 0xE0000000u | (uint32_t)sig; break;
        }
        break;
    default: out->code = 0xE0000000u | (uint32_t)sig; break;
    }
}

const char* sys_DumpWrittenName()
{
    return s_written;
}

// This is no walk of call frames: each stack word is looked up as if it were a code address.
// Return addresses get a name, plain data mostly just its value, and stale addresses from finished
// calls can show up as well.
static void Trace(Out* o, uintptr_t stack, int32_t count, uintptr_t faultAddress)
{
    Put(o, "RIP = $");
    PutResolved(o, faultAddress);
    Put(o, "\nStack:\n");
    for (int32_t i = 0; i < count; i++) {
        uintptr_t w;
        if (crashinfo_ReadMemory(stack + (uintptr_t)i * sizeof w, &w, sizeof w) != 0) {
            Put(o, "\nTRACE STACK ERROR\n");
            break;
        }
        Put(o, "$");
        PutResolved(o, w);
    }
}

// The fresh Out starts its count at 0, so the size limit applies to this trace alone. fd stays
// open and belongs to the caller.
void sys_DumpStackTrace(int fd, uintptr_t stack, int32_t count, uintptr_t faultAddress)
{
    Out o = {};
    o.fd = fd;
    Trace(&o, stack, count, faultAddress);
    Flush(&o);
}

int sys_DumpException(const SysException* e, const char* fileName)
{
    // Cleared first, so that a failed attempt does not leave the name of an earlier report behind.
    s_written[0] = 0;
    const int fd = OpenNew(fileName ? fileName : "SYSDUMP.TXT");
    if (fd < 0) {
        MessageBoxA(SysSettings.mainWindow, "System Dump file could not be opened.", "SysMgr sys_DumpException", MB_OK);
        return -1;
    }
    Out o = {};
    o.fd = fd;
    // localtime_r may take a lock: the handler keeps to the UTC date.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t days = now.tv_sec / 86400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    // An era is 400 years or 146097 days, and doe is the day within it. The divisions take out the
    // leap days before dividing by 365. Day 0 (1970-01-01) gives z = 719468, era 4, doe 135080 and
    // yoe 369.
    const int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years start on 1 March here, which puts the leap day last; mp counts months from March = 0.
    // The example goes on with doy 306 and mp 10.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year begun the March before, hence the added 1: 369 +
    // 1600 + 1 = 1970.
    const int64_t year = yoe + era * 400 + (month <= 2);

    Put(&o, "Context dump of ");
    Put(&o, SysSettings.titleText ? SysSettings.titleText : "");
    Put(&o, " (");
    Put(&o, SysSettings.versionText ? SysSettings.versionText : "");
    Put(&o, ") on ");
    PutDec(&o, (uint64_t)month);
    Put(&o, "/");
    PutDec(&o, (uint64_t)day);
    Put(&o, "/");
    PutDec(&o, (uint64_t)year);
    Put(&o, " \nSymbols of ");
    Put(&o, crashinfo_ProgramName());
    Put(&o, " and its libraries \n\nThis program has caused ");
    if (const char* kind = sys_ExceptionKindText(e->code)) {
        Put(&o, kind);
    } else {
        Put(&o, "an unknown exception: (");
        PutHex(&o, e->code, 8);
        Put(&o, "h)");
    }
    Put(&o, " exception at ");
    PutHex(&o, e->address, 16);
    Put(&o, "h\n");
    // Tested before the code, because a SIGSEGV sent by a process also carries the access
    // violation code but has no fault address to report.
    if (e->sent) {
        Put(&o, "The signal was sent by process ");
        PutDec(&o, (uint64_t)(uint32_t)e->senderPid);
        Put(&o, " (user ");
        // The step through uint32_t stops sign extension: a user id stored as -2 prints as
        // 4294967294.
        PutDec(&o, (uint64_t)(uint32_t)e->senderUid);
        Put(&o, "); it was not raised by a fault of this program\n\n");
    } else if (e->code == SYSX_ACCESS_VIOLATION) {
        Put(&o, "Attempting to ");
        Put(&o, e->writeAttempt ? "write" : "read");
        Put(&o, " from ");
        PutHex(&o, e->faultAddress, 16);
        Put(&o, "h\n\n");
    } else {
        Put(&o, "\n");
    }
    const CrashRegisters& r = e->regs;
    PutReg(&o, "RAX: ", r.rax, "h\t");
    PutReg(&o, "RBX:", r.rbx, "h\n");
    PutReg(&o, "RCX: ", r.rcx, "h\t");
    PutReg(&o, "RDX:", r.rdx, "h\n");
    PutReg(&o, "RSI: ", r.rsi, "h\t");
    PutReg(&o, "RDI:", r.rdi, "h\n");
    PutReg(&o, "R8:  ", r.r8, "h\t");
    PutReg(&o, "R9: ", r.r9, "h\n");
    PutReg(&o, "R10: ", r.r10, "h\t");
    PutReg(&o, "R11:", r.r11, "h\n");
    PutReg(&o, "R12: ", r.r12, "h\t");
    PutReg(&o, "R13:", r.r13, "h\n");
    PutReg(&o, "R14: ", r.r14, "h\t");
    PutReg(&o, "R15:", r.r15, "h\n\n");
    PutReg(&o, "RBP: ", r.rbp, "h\t");
    PutReg(&o, "RSP:", r.rsp, "h\n");
    PutReg(&o, "RIP: ", r.rip, "h\t");
    PutReg(&o, "EFlags:", r.eflags, "h\n");
    PutReg(&o, "SegCS: ", r.cs, "h\n");
    PutReg(&o, "SegSs: ", r.ss, "h\n\n");
    Put(&o, "Message = \"---\"\n\n");

    Put(&o, "Code bytes before RIP:\n");
    PutCode(&o, e->address - kCodeBytes);
    Put(&o, "\nCode bytes at RIP:\n");
    PutCode(&o, e->address);

    Put(&o, "\n\nStack:");
    // The raw dump and the trace below share this count, so both cover the same words.
    const int32_t words = StackWords(e);
    for (int32_t i = 0; i < words; i++) {
        uintptr_t w;
        if (crashinfo_ReadMemory((uintptr_t)r.rsp + (uintptr_t)i * sizeof w, &w, sizeof w) != 0) {
            Put(&o, "\nSTACK ERROR\n");
            break;
        }
        // Breaks the line before every eighth word, the first included, which also ends the
        // "Stack:" heading.
        if (i % 8 == 0) Put(&o, "\n");
        PutHex(&o, w, 16);
        Put(&o, " ");
    }
    Put(&o, "\n\n");
    // The optional trace comes last, so when the size limit is reached it is cut before the
    // registers and the raw stack are.
    if (SysSwitches.stackTrace) {
        Trace(&o, (uintptr_t)r.rsp, words, e->address);
        Put(&o, "\n\n");
    }
    // The tail of the report is still in the buffer and would be lost if the file were closed
    // first.
    Flush(&o);
    close(fd);
    return 0;
}
