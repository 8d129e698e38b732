// What a crash report needs of the machine: the program's function symbols,
// read once while the program is healthy (through libdw), and, from inside
// the signal handler, memory read without faulting again, the registers of
// the faulting thread and the nearest symbol below an address. Everything
// called from the handler is async-signal-safe: no allocation, no locks.
#pragma once

#include <cstddef>
#include <cstdint>

// The registers of the faulting thread, as the x86-64 context holds them
// (zero on other processors).
struct CrashRegisters
{
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint64_t cs, ss;
    uint64_t err; // the page-fault error word: bit 1 set for a write
};

struct CrashSymbol
{
    uintptr_t address;
    const char* name;   // demangled, without the parameter list
    const char* object; // the file the function is in, without its folder
};

// Reads the function symbols of every module the process has loaded now.
// The number of symbols kept, -1 when libdw could not report the process.
// A second call reads them again (a module loaded since is then included).
int32_t crashinfo_LoadSymbols();
// The same on a thread of its own (about half a second of libdw's reading
// that start-up does not wait for): a report written before it is done has
// no names in its trace. The program's name is read at once. The thread
// reads once crashinfo_SymbolsGo is called, a crash waits for it, or after
// two seconds.
void crashinfo_StartLoadingSymbols();
// The first picture is up: the background reading may start. Handler-safe.
void crashinfo_SymbolsGo();
// In a handler: waits (sleeping, at most ms milliseconds) while the
// background reading runs, so that a crash soon after start-up still gets
// its names. Handler-safe; returns at once when no reading runs.
void crashinfo_AwaitSymbols(int32_t ms);
// Waits until the background reading is done (nothing when none runs).
void crashinfo_WaitForSymbols();
// Waits for a background reading, then frees the table.
void crashinfo_FreeSymbols();
// The symbol at or nearest below addr (the first read of two at the same
// address); 0 found, -1 none below it or no table. Handler-safe.
int crashinfo_FindSymbol(uintptr_t addr, CrashSymbol* out);
// The first symbol read of that name (exact match) and the address of the
// next symbol above it (0 when it is the last); 0 found, -1 none or no table.
int crashinfo_FindSymbolByName(const char* name, CrashSymbol* out, uintptr_t* next);
// Copies n bytes from the process's own memory at addr; 0 copied, -1 when
// any of it is unreadable. Handler-safe.
int crashinfo_ReadMemory(uintptr_t addr, void* out, size_t n);
// The registers from the context a SA_SIGINFO handler receives. Handler-safe.
void crashinfo_Registers(const void* ucontext, CrashRegisters* out);
// The highest address of the calling thread's stack (0 when unknown).
uintptr_t crashinfo_StackTop();
// The program file's name without its folder ("kvq"), read once by
// crashinfo_LoadSymbols; "" before.
const char* crashinfo_ProgramName();
