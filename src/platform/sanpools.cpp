// Sanitizer builds only: the zero-filled data of every loaded program and
// library (the floors' fixed pools, some 16 MB, most of it never touched by a
// given program) is advised for huge pages at load. The leak check reads all
// of it at exit; an untouched 4 KB page costs a fault each, while a huge page
// range maps the shared zero huge page in one. Other builds compile nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVQ_ASAN_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVQ_ASAN_BUILD 1
#endif

#if defined(KVQ_ASAN_BUILD) && defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace
{

const uintptr_t kHugePage = uintptr_t(2) << 20;

int AdviseZeroFill(struct dl_phdr_info* info, size_t, void*)
{
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W) || ph.p_memsz <= ph.p_filesz) continue;
        uintptr_t begin = info->dlpi_addr + ph.p_vaddr + ph.p_filesz;
        uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
        begin = (begin + page - 1) & ~(page - 1);
        end &= ~(page - 1);
        // Only a range that holds a whole aligned huge page gains anything.
        if (end <= begin || end - begin < kHugePage) continue;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only: a refusal changes nothing
    }
    return 0;
}

__attribute__((constructor)) void AdviseLoadedZeroFill()
{
    dl_iterate_phdr(AdviseZeroFill, nullptr);
}

} // namespace
#endif
