// Crash-report support: see crashinfo.h.
#include "platform/debug/crashinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Entry
{
    uintptr_t address;
    uint32_t order; // read order: the first of equal addresses wins
    uint32_t name;  // offsets into the text block
    uint32_t object;
};

// The table the handler searches: built whole, then published by pointer, so
// a crash while a second load runs still sees a complete table.
struct Table
{
    Entry* entries;
    size_t count;
    char* text;
};

Table* s_table;
char s_program[256];

struct Builder
{
    std::vector<Entry> entries;
    std::vector<char> text;
};

uint32_t AddText(Builder* b, const char* s, size_t n)
{
    const uint32_t at = (uint32_t)b->text.size();
    b->text.insert(b->text.end(), s, s + n);
    b->text.push_back(0);
    return at;
}

// "ns::f(int, char const*)" -> "ns::f": the parameter list is the last
// top-level parenthesis group (an operator() or a lambda's keeps its own).
size_t NameLength(const char* s)
{
    size_t n = strlen(s);
    if (n == 0 || s[n - 1] != ')') return n;
    int depth = 0;
    for (size_t i = n; i-- > 0;) {
        if (s[i] == ')') depth++;
        else if (s[i] == '(' && --depth == 0) return i;
    }
    return n;
}

int OnModule(Dwfl_Module* mod, void**, const char* name, Dwarf_Addr, void* arg)
{
    Builder* b = (Builder*)arg;
    const char* slash = name ? strrchr(name, '/') : nullptr;
    const char* base = slash ? slash + 1 : (name ? name : "?");
    const uint32_t object = AddText(b, base, strlen(base));
    const int n = dwfl_module_getsymtab(mod);
    for (int i = 1; i < n; i++) {
        GElf_Sym sym;
        GElf_Addr addr = 0;
        const char* symName = dwfl_module_getsym_info(mod, i, &sym, &addr, nullptr, nullptr, nullptr);
        if (!symName || !*symName || GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || addr == 0)
            continue;
        int status = -1;
        char* plain = symName[0] == '_' && symName[1] == 'Z' ? abi::__cxa_demangle(symName, nullptr, nullptr, &status)
                                                             : nullptr;
        const char* shown = status == 0 && plain ? plain : symName;
        Entry e;
        e.address = (uintptr_t)addr;
        e.order = (uint32_t)b->entries.size();
        e.name = AddText(b, shown, NameLength(shown));
        e.object = object;
        b->entries.push_back(e);
        free(plain);
    }
    return DWARF_CB_OK;
}

int NoDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

void FreeTable(Table* t)
{
    if (!t) return;
    free(t->entries);
    free(t->text);
    free(t);
}
} // namespace

static void ReadProgramName()
{
    char exe[sizeof s_program] = {};
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len > 0) {
        const char* slash = strrchr(exe, '/');
        const char* base = slash ? slash + 1 : exe;
        memmove(s_program, base, strlen(base) + 1);
    }
}

// The background reading's thread, joined before the table is freed.
static pthread_t s_loader;
static bool s_loaderRunning;
static int s_loading; // 1 while the thread reads (atomic: the handler looks)

// The reading starts once the first picture is shown (crashinfo_SymbolsGo),
// a crash asks for it, or this many milliseconds have passed (a program that
// never presents): beside start-up its mappings of every module's file held
// up the main thread's own page faults and loads, about 15 ms of the first
// picture.
static const int32_t kHoldMs = 2000;
static int s_go; // 1 once the reading may start (atomic: the handler sets it)

static void* LoadInBackground(void*)
{
    pthread_setname_np(pthread_self(), "kvq symbols");
    const struct timespec step = { 0, 5 * 1000 * 1000 };
    for (int32_t waited = 0; waited < kHoldMs && !__atomic_load_n(&s_go, __ATOMIC_ACQUIRE); waited += 5)
        nanosleep(&step, nullptr);
    crashinfo_LoadSymbols();
    __atomic_store_n(&s_loading, 0, __ATOMIC_RELEASE);
    return nullptr;
}

void crashinfo_SymbolsGo()
{
    __atomic_store_n(&s_go, 1, __ATOMIC_RELEASE);
}

void crashinfo_AwaitSymbols(int32_t ms)
{
    crashinfo_SymbolsGo();
    const struct timespec step = { 0, 10 * 1000 * 1000 };
    for (int32_t waited = 0; waited < ms && __atomic_load_n(&s_loading, __ATOMIC_ACQUIRE); waited += 10)
        nanosleep(&step, nullptr);
}

void crashinfo_StartLoadingSymbols()
{
    ReadProgramName();
    if (s_loaderRunning) return;
    // Its signals go to the other threads: a quit request is the game's to take.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    __atomic_store_n(&s_loading, 1, __ATOMIC_RELEASE);
    s_loaderRunning = pthread_create(&s_loader, nullptr, LoadInBackground, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!s_loaderRunning) __atomic_store_n(&s_loading, 0, __ATOMIC_RELEASE);
    if (!s_loaderRunning) crashinfo_LoadSymbols();
}

void crashinfo_WaitForSymbols()
{
    if (!s_loaderRunning) return;
    crashinfo_SymbolsGo();
    pthread_join(s_loader, nullptr);
    s_loaderRunning = false;
}

int32_t crashinfo_LoadSymbols()
{
    ReadProgramName();
    // No separate debugging files are looked for: the modules' own symbol
    // tables are enough for names, and the standard search would load the
    // debuginfod client (a dlopen, here on the main thread while the display's
    // thread may be loading the driver).
    static const Dwfl_Callbacks callbacks = { dwfl_linux_proc_find_elf, NoDebugInfo, nullptr, nullptr };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) return -1;
    dwfl_report_begin(dwfl);
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return -1;
    }
    Builder b;
    dwfl_getmodules(dwfl, OnModule, &b, 0);
    dwfl_end(dwfl);
    std::sort(b.entries.begin(), b.entries.end(), [](const Entry& x, const Entry& y) {
        return x.address != y.address ? x.address < y.address : x.order < y.order;
    });
    Table* t = (Table*)calloc(1, sizeof(Table));
    if (!t) return -1;
    t->count = b.entries.size();
    t->entries = (Entry*)malloc(std::max<size_t>(1, t->count) * sizeof(Entry));
    t->text = (char*)malloc(std::max<size_t>(1, b.text.size()));
    if (!t->entries || !t->text) {
        FreeTable(t);
        return -1;
    }
    if (t->count) memcpy(t->entries, b.entries.data(), t->count * sizeof(Entry));
    if (!b.text.empty()) memcpy(t->text, b.text.data(), b.text.size());
    Table* old = __atomic_exchange_n(&s_table, t, __ATOMIC_ACQ_REL);
    FreeTable(old);
    return (int32_t)t->count;
}

void crashinfo_FreeSymbols()
{
    crashinfo_WaitForSymbols();
    FreeTable(__atomic_exchange_n(&s_table, (Table*)nullptr, __ATOMIC_ACQ_REL));
}

uintptr_t crashinfo_StackTop()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* base = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? (uintptr_t)base + size : 0;
}

const char* crashinfo_ProgramName()
{
    return s_program;
}

int crashinfo_FindSymbol(uintptr_t addr, CrashSymbol* out)
{
    const Table* t = __atomic_load_n(&s_table, __ATOMIC_ACQUIRE);
    if (!t || t->count == 0 || addr < t->entries[0].address) return -1;
    // The last entry at or below addr, then back to the first of its address.
    size_t lo = 0, hi = t->count;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (t->entries[mid].address <= addr) lo = mid;
        else hi = mid;
    }
    while (lo > 0 && t->entries[lo - 1].address == t->entries[lo].address)
        lo--;
    out->address = t->entries[lo].address;
    out->name = t->text + t->entries[lo].name;
    out->object = t->text + t->entries[lo].object;
    return 0;
}

int crashinfo_FindSymbolByName(const char* name, CrashSymbol* out, uintptr_t* next)
{
    const Table* t = __atomic_load_n(&s_table, __ATOMIC_ACQUIRE);
    if (!t || !name || !name[0]) return -1;
    for (size_t i = 0; i < t->count; i++) {
        if (strcmp(t->text + t->entries[i].name, name) != 0) continue;
        out->address = t->entries[i].address;
        out->name = t->text + t->entries[i].name;
        out->object = t->text + t->entries[i].object;
        *next = 0;
        for (size_t j = i + 1; j < t->count; j++)
            if (t->entries[j].address > out->address) {
                *next = t->entries[j].address;
                break;
            }
        return 0;
    }
    return -1;
}

int crashinfo_ReadMemory(uintptr_t addr, void* out, size_t n)
{
    if (n == 0) return 0;
    struct iovec local = { out, n };
    struct iovec remote = { (void*)addr, n };
    // The kernel copies for us and answers EFAULT instead of faulting.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)n ? 0 : -1;
}

void crashinfo_Registers(const void* ucontext, CrashRegisters* out)
{
    memset(out, 0, sizeof *out);
#if defined(__x86_64__)
    if (!ucontext) return;
    const greg_t* g = ((const ucontext_t*)ucontext)->uc_mcontext.gregs;
    out->rax = (uint64_t)g[REG_RAX];
    out->rbx = (uint64_t)g[REG_RBX];
    out->rcx = (uint64_t)g[REG_RCX];
    out->rdx = (uint64_t)g[REG_RDX];
    out->rsi = (uint64_t)g[REG_RSI];
    out->rdi = (uint64_t)g[REG_RDI];
    out->rbp = (uint64_t)g[REG_RBP];
    out->rsp = (uint64_t)g[REG_RSP];
    out->r8 = (uint64_t)g[REG_R8];
    out->r9 = (uint64_t)g[REG_R9];
    out->r10 = (uint64_t)g[REG_R10];
    out->r11 = (uint64_t)g[REG_R11];
    out->r12 = (uint64_t)g[REG_R12];
    out->r13 = (uint64_t)g[REG_R13];
    out->r14 = (uint64_t)g[REG_R14];
    out->r15 = (uint64_t)g[REG_R15];
    out->rip = (uint64_t)g[REG_RIP];
    out->eflags = (uint64_t)g[REG_EFL];
    const uint64_t csgsfs = (uint64_t)g[REG_CSGSFS];
    out->cs = csgsfs & 0xFFFF;
    out->ss = (csgsfs >> 48) & 0xFFFF;
    out->err = (uint64_t)g[REG_ERR];
#else
    (void)ucontext;
#endif
}
