// Named shared memory over POSIX shared memory objects: the block "Name" is
// "/Name" (a '/' inside the name becomes '_'). A block is created at the
// size asked and never shrinks. As on Windows, a name goes with the last
// handle to it: a process that created a block removes its name when it
// closes its last handle to it, or when it exits still holding one (other
// processes' views stay valid; only new opens fail). A process killed
// outright leaves the name behind, and the next creator reuses it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/win32/win32.h"

struct SharedMapping
{
    int fd;
    size_t size;
    char path[256];
};

namespace {

struct View
{
    void* at;
    size_t bytes;
};

constexpr int kViews = 16;
View s_views[kViews];
std::mutex s_lock;
// Per object name: this process's open handles, and whether it created the
// object (then it removes the name). Guarded by s_lock.
struct Holder
{
    int handles;
    bool created;
};
std::map<std::string, Holder>* s_holders;

// At exit: the names this process made and still holds.
void RemoveHeldNames()
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_holders) return;
    for (const auto& h : *s_holders)
        if (h.second.created) shm_unlink(h.first.c_str());
    s_holders->clear();
}

void NoteHandle(const char* path, bool created)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_holders) {
        s_holders = new std::map<std::string, Holder>();
        atexit(RemoveHeldNames);
    }
    Holder& h = (*s_holders)[path];
    h.handles++;
    h.created = h.created || created;
}

// false when the name is empty or too long for a shared memory object.
bool ObjectName(const char* name, char* out, size_t cap)
{
    const size_t n = name ? strlen(name) : 0;
    if (n == 0 || n + 2 > cap) return false;
    out[0] = '/';
    for (size_t i = 0; i < n; i++)
        out[i + 1] = name[i] == '/' ? '_' : name[i];
    out[n + 1] = 0;
    return true;
}

HANDLE Wrap(int fd, const char* path, bool created)
{
    struct stat st;
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    SharedMapping* m = new (std::nothrow) SharedMapping { fd, (size_t)st.st_size, {} };
    if (!m) {
        close(fd);
        return nullptr;
    }
    memcpy(m->path, path, strlen(path) + 1);
    NoteHandle(path, created);
    return m;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const char* name)
{
    char path[256];
    if (file != INVALID_HANDLE_VALUE || sizeHigh != 0 || sizeLow == 0 || !ObjectName(name, path, sizeof path))
        return nullptr;
    const bool write = protect == PAGE_READWRITE;
    const int fd = shm_open(path, (write ? O_RDWR : O_RDONLY) | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || (write && (size_t)st.st_size < sizeLow && ftruncate(fd, sizeLow) != 0)) {
        close(fd);
        return nullptr;
    }
    return Wrap(fd, path, true);
}

HANDLE OpenFileMappingA(DWORD access, BOOL, const char* name)
{
    char path[256];
    if (!ObjectName(name, path, sizeof path)) return nullptr;
    return Wrap(shm_open(path, (access & FILE_MAP_WRITE) ? O_RDWR : O_RDONLY, 0), path, false);
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    SharedMapping* m = (SharedMapping*)mapping;
    if (!m || offsetHigh != 0 || offsetLow != 0 || m->size == 0) return nullptr;
    if (bytes == 0) bytes = m->size;
    if (bytes > m->size) return nullptr;
    const int prot = (access & FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE : PROT_READ;
    void* at = mmap(nullptr, bytes, prot, MAP_SHARED, m->fd, 0);
    if (at == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    for (View& v : s_views)
        if (!v.at) {
            v = { at, bytes };
            return at;
        }
    munmap(at, bytes);
    return nullptr;
}

BOOL UnmapViewOfFile(const void* view)
{
    std::lock_guard<std::mutex> hold(s_lock);
    for (View& v : s_views)
        if (v.at && v.at == view) {
            munmap(v.at, v.bytes);
            v = {};
            return TRUE;
        }
    return FALSE;
}

BOOL CloseHandle(HANDLE handle)
{
    SharedMapping* m = (SharedMapping*)handle;
    if (!m || handle == INVALID_HANDLE_VALUE) return FALSE;
    close(m->fd);
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_holders) {
            auto h = s_holders->find(m->path);
            if (h != s_holders->end() && --h->second.handles <= 0) {
                if (h->second.created) shm_unlink(m->path);
                s_holders->erase(h);
            }
        }
    }
    delete m;
    return TRUE;
}
