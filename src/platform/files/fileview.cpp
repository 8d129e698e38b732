// Read-only views of whole files, and copies out of them that survive the
// file being cut short under the view.
//
// A page of a shared file mapping that lies wholly past the file's end
// raises SIGBUS when touched. A copy out of a view therefore runs under a
// guard of its thread's own (a jump buffer and the pages it reads): one
// process-wide SIGBUS handler, installed with the first view, jumps back out
// of a fault inside the guarded pages, and hands any other bus error to
// whatever handled it before (the sanitizers' report, the fuzzer's, or the
// default: the process stops as it would have without us).
#include "platform/files/files.h"

#include <signal.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

struct CopyGuard
{
    sigjmp_buf jump;
    uintptr_t first, end;  // the guarded pages
    volatile sig_atomic_t armed;
};

}  // namespace

// Plain data, no constructor: a handler can read it without the thread-local
// set-up code a constructed object would run.
static thread_local CopyGuard t_guard;
static struct sigaction s_previousBus;
static uintptr_t s_pageSize;

static void OnBusError(int sig, siginfo_t* info, void* context)
{
    CopyGuard* g = &t_guard;
    uintptr_t at = (uintptr_t)info->si_addr;
    if (g->armed && info->si_code > 0 && at >= g->first && at < g->end) {
        g->armed = 0;
        siglongjmp(g->jump, 1);
    }
    const struct sigaction& prev = s_previousBus;
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, context);
        return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    bool sent = info->si_code <= 0;  // by kill() or the like, not a fault
    if (sent && prev.sa_handler == SIG_IGN)
        return;
    // The default course: a fault happens again as this returns and stops the
    // process; a sent signal is sent again.
    signal(SIGBUS, SIG_DFL);
    if (sent)
        raise(sig);
}

static bool InstallBusHandler()
{
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return false;
    s_pageSize = (uintptr_t)page;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnBusError;
    // Not deferred and nothing masked: the jump out of the handler leaves
    // the thread's signal mask as it was, so sigsetjmp need not save it
    // (saving costs a call into the system on every copy).
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &s_previousBus) == 0;
}

int plat_MapFile(HFILE file, PlatFileView* view)
{
    if (!view)
        return -1;
    *view = PlatFileView { nullptr, 0, HFILE_ERROR };
    static const bool s_guarded = InstallBusHandler();
    struct stat st;
    if (!s_guarded || file < 0 || fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return -1;
    void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, file, 0);
    if (p == MAP_FAILED)
        return -1;
    *view = PlatFileView { (const uint8_t*)p, (size_t)st.st_size, file };
    return 0;
}

void plat_UnmapFile(PlatFileView* view)
{
    if (!view || !view->bytes)
        return;
    munmap((void*)view->bytes, view->size);
    *view = PlatFileView { nullptr, 0, HFILE_ERROR };
}

int plat_CopyFromView(const PlatFileView* view, uint64_t offset, void* dst, size_t size, PlatCopyFn copy,
                      void* context)
{
    if (!view || !view->bytes || offset > view->size || size > view->size - offset || (!dst && size))
        return -1;
    if (size == 0)
        return 0;
    const uint8_t* src = view->bytes + offset;
    CopyGuard* g = &t_guard;
    g->first = (uintptr_t)src & ~(s_pageSize - 1);
    g->end = ((uintptr_t)src + size + s_pageSize - 1) & ~(s_pageSize - 1);
    if (sigsetjmp(g->jump, 0) != 0)
        return -1;  // a page past the file's end: the handler disarmed the guard
    // The fences keep every read of the view between arming and disarming.
    g->armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (copy)
        copy(dst, src, size, context);
    else
        memcpy(dst, src, size);
    // A cut inside the page that holds the last byte copied faults nowhere:
    // the page reads as zeros from the cut on. So a last byte other than zero,
    // read after the copy, shows that the file still reached it throughout;
    // only a zero one costs asking the system for the file's size (a call
    // into the system costs as much as copying tens of kilobytes).
    const bool lastSet = *(const volatile uint8_t*)(src + size - 1) != 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g->armed = 0;
    struct stat st;
    if (!lastSet && (fstat(view->file, &st) != 0 || (uint64_t)st.st_size < offset + size))
        return -1;
    return 0;
}
