// File manager (see file.h). The handle -1 means "no current file": POSIX
// handles start at 0, so a cleared record must not look like an open file.
#include "core/file.h"

#include <climits>
#include <cstring>

#include "core/mem.h"
#include "core/pff.h"
#include "platform/files/files.h"

static FileMgrState s_state = {-1, 0, 0, {}, 0, 0, nullptr, 0};
static int32_t s_logOn;
static int32_t s_logStarted;  // once per process: the first logged load deletes the old log
static const char s_logName[] = "_filelog.txt";

enum { FOUND_NONE, FOUND_DISK, FOUND_ARCHIVE };

void file_Reset()
{
    memset(&s_state, 0, sizeof s_state);
    s_state.handle = -1;
}

void file_SetLogging(int on)
{
    s_logOn = on;
}

int file_SetDirectoryMode(int mode)
{
    int old = s_state.folderMode;
    s_state.folderMode = mode;
    return old;
}

void file_SetArchiveSlot(int slot, PffArchive* archive)
{
    if (slot < 0 || slot >= FILE_ARCHIVE_SLOTS)
        return;
    s_state.slots[slot] = archive;
    int used = 0;
    for (PffArchive* a : s_state.slots)
        used += a != nullptr;
    s_state.usedSlots = used;
}

PffArchive* file_GetArchiveSlot(int slot)
{
    return (slot >= 0 && slot < FILE_ARCHIVE_SLOTS) ? s_state.slots[slot] : nullptr;
}

int32_t file_GetCurrentHandle()
{
    return s_state.handle;
}

void file_SetCurrentHandle(int32_t handle)
{
    s_state.handle = handle;
}

const FileMgrState* file_State()
{
    return &s_state;
}

static void BecomeDiskFile(int32_t handle)
{
    s_state.handle = handle;
    s_state.inArchive = 0;
    s_state.slotIndex = 0;
    s_state.slot = nullptr;
}

// A file made by file_Create is written for the player: through the
// platform's writer (a temporary file renamed over the name at file_Close, a
// device written in place), never truncated and rewritten where it stands.
static PlatReplace s_created;
static int32_t s_creating;  // 1 from file_Create until its file_Close

static bool WritingCreated()
{
    return s_creating && s_state.handle == s_created.fd && !s_state.inArchive;
}

int32_t file_Create(const char* name)
{
    if (s_creating) {
        // A create never closed: its temporary file goes.
        plat_ReplaceFinish(&s_created, 0);
        s_creating = 0;
    }
    char real[PATH_MAX];
    if (!name || plat_ResolvePath(name, real, sizeof real, 1) != 0 || plat_ReplaceBegin(&s_created, real) != 0) {
        s_state.lastError = 1;
        return -1;
    }
    s_creating = 1;
    s_state.lastError = 0;
    BecomeDiskFile(s_created.fd);
    return s_created.fd;
}

int file_ExistsOnDisk(const char* name)
{
    HFILE h = _lopen(name, OF_READ);
    if (h == HFILE_ERROR)
        return 0;
    _lclose(h);
    return 1;
}

int32_t file_Open(const char* name)
{
    HFILE h = _lopen(name, OF_READ);
    if (h == HFILE_ERROR) {
        s_state.lastError = 1;
        return -1;
    }
    s_state.lastError = 0;
    file_LogLoad(name, 0);
    BecomeDiskFile(h);
    return h;
}

int32_t file_Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    UINT n = _lread(s_state.handle, buffer, (UINT)count);
    return n == (UINT)HFILE_ERROR ? -1 : (int32_t)n;
}

int32_t file_Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (WritingCreated())
        return plat_ReplaceWrite(&s_created, buffer, (size_t)count) == 0 ? count : -1;
    UINT n = _lwrite(s_state.handle, (const char*)buffer, (UINT)count);
    return n == (UINT)HFILE_ERROR ? -1 : (int32_t)n;
}

int32_t file_Seek(int32_t offset, int origin)
{
    return _llseek(s_state.handle, offset, origin);
}

void file_Close()
{
    // An entry's handle is its archive's own file, which stays open until
    // pff_Close: closing it here would let the next open reuse the number
    // under the archive.
    if (WritingCreated()) {
        file_CloseCreated(1);
        return;
    }
    if (s_state.handle >= 0 && !s_state.inArchive)
        _lclose(s_state.handle);
    BecomeDiskFile(-1);
}

int file_CloseCreated(int keep)
{
    if (!WritingCreated()) {
        file_Close();
        return -1;
    }
    s_creating = 0;
    int r = plat_ReplaceFinish(&s_created, keep);
    if (r == 0)
        plat_NoteCreated(s_created.target);
    else if (keep)
        s_state.lastError = 1;
    BecomeDiskFile(-1);
    return keep ? r : -1;
}

// Lookup order: archives only when they are registered and folder mode is
// off; otherwise the disk first and then the archives. A disk hit leaves its
// handle open in *disk for the caller.
static int Locate(const char* name, int32_t* disk, int* slot)
{
    *disk = -1;
    *slot = -1;
    if (!name)
        return FOUND_NONE;
    if (!s_state.folderMode && s_state.usedSlots > 0)
        goto archives;
    *disk = _lopen(name, OF_READ);
    if (*disk != HFILE_ERROR) {
        s_state.lastError = 0;
        return FOUND_DISK;
    }
archives:
    for (int i = 0; i < FILE_ARCHIVE_SLOTS; i++)
        if (s_state.slots[i] && pff_FindEntry(name, s_state.slots[i])) {
            *slot = i;
            s_state.lastError = 0;
            return FOUND_ARCHIVE;
        }
    s_state.lastError = 1;
    return FOUND_NONE;
}

// Size of an open disk file, left positioned at its end.
static int32_t DiskSize(int32_t h)
{
    return _llseek(h, 0, 2);
}

int file_Exists(const char* name)
{
    int32_t h;
    int slot;
    int where = Locate(name, &h, &slot);
    if (where == FOUND_DISK)
        _lclose(h);
    return where != FOUND_NONE;
}

int32_t file_OpenEx(const char* name)
{
    int32_t h;
    int slot;
    switch (Locate(name, &h, &slot)) {
    case FOUND_DISK:
        file_LogLoad(name, 0);
        BecomeDiskFile(h);
        return h;
    case FOUND_ARCHIVE:
        if (!pff_OpenEntry(name, s_state.slots[slot]))
            return -1;
        s_state.inArchive = 1;
        s_state.slotIndex = slot;
        s_state.slot = &s_state.slots[slot];
        return 1;
    }
    return -1;
}

static PffArchive* CurrentArchive()
{
    return (s_state.inArchive && s_state.slot) ? *s_state.slot : nullptr;
}

int32_t file_ReadEx(void* buffer, int32_t count)
{
    if (s_state.inArchive) {
        PffArchive* a = CurrentArchive();
        return a ? pff_Read(buffer, count, a) : 0;
    }
    return file_Read(buffer, count);
}

int32_t file_SeekEx(int32_t offset, int origin)
{
    if (s_state.inArchive) {
        PffArchive* a = CurrentArchive();
        return a ? pff_Seek(offset, origin, a) : -1;
    }
    return _llseek(s_state.handle, offset, origin);
}

int file_CloseIfDisk()
{
    if (s_state.inArchive)
        return 0;
    int r = s_state.handle >= 0 ? _lclose(s_state.handle) : 0;
    s_state.handle = -1;
    return r;
}

// A lookup for a whole-file operation: a disk hit is logged as a load and
// its handle is left open in *disk; an archive hit gives its archive.
static int LocateLoad(const char* name, int32_t* disk, PffArchive** archive)
{
    int slot;
    int where = Locate(name, disk, &slot);
    *archive = where == FOUND_ARCHIVE ? s_state.slots[slot] : nullptr;
    if (where == FOUND_DISK)
        file_LogLoad(name, 0);
    return where;
}

// Reads count bytes from offset of an open disk file and closes it. A read
// at the offset, not a seek and a read: one call into the system fewer for
// every file loaded whole.
static int32_t ReadDiskAndClose(int32_t h, int32_t offset, void* buffer, int32_t count)
{
    int32_t r = -1;
    if (offset >= 0) {
        UINT n = count > 0 ? plat_ReadAt(h, buffer, (UINT)count, (uint32_t)offset) : 0;
        r = n == (UINT)HFILE_ERROR ? -1 : (int32_t)n;
    }
    _lclose(h);
    return r;
}

int32_t file_FileSizeEx(const char* name)
{
    int32_t h;
    PffArchive* a;
    switch (LocateLoad(name, &h, &a)) {
    case FOUND_DISK: {
        int32_t size = DiskSize(h);
        _lclose(h);
        return size;
    }
    case FOUND_ARCHIVE:
        return pff_EntrySize(name, a);
    }
    return -1;
}

void* file_LoadFileEx(const char* name)
{
    int32_t size;
    return file_LoadFileSizedEx(name, &size);
}

void* file_LoadFileSizedEx(const char* name, int32_t* sizeOut)
{
    *sizeOut = 0;
    int32_t h;
    PffArchive* a;
    void* block = nullptr;
    switch (LocateLoad(name, &h, &a)) {
    case FOUND_DISK: {
        int32_t size = DiskSize(h);
        if (size >= 0)
            block = mem_AllocTagged(size, 4, 0, "LOADED FILE");
        if (!block) {
            _lclose(h);
            return nullptr;
        }
        if (ReadDiskAndClose(h, 0, block, size) != size) {
            // The file shrank under us: a half-filled block is no file.
            mem_Free(block);
            return nullptr;
        }
        *sizeOut = size;
        return block;
    }
    case FOUND_ARCHIVE:
        block = pff_LoadEntry(name, a);
        if (block)
            *sizeOut = a->lastLoadedSize;
        return block;
    }
    return nullptr;
}

int32_t file_RawLoaderEx(const char* name, void* buffer)
{
    return file_RawLoaderBoundedEx(name, buffer, INT32_MAX);
}

int32_t file_RawLoaderBoundedEx(const char* name, void* buffer, int32_t capacity)
{
    int32_t h;
    PffArchive* a;
    switch (LocateLoad(name, &h, &a)) {
    case FOUND_DISK: {
        // The size is taken again here, at this open: a file that grew since
        // the caller asked for its size is not read into the smaller buffer.
        int32_t size = DiskSize(h);
        if (size < 0 || !buffer || size > capacity) {
            _lclose(h);
            return size;
        }
        return ReadDiskAndClose(h, 0, buffer, size);
    }
    case FOUND_ARCHIVE: {
        int32_t size = pff_PeekEntrySize(name, a);
        if (size < 0 || !buffer || size > capacity)
            return size;
        return pff_LoadEntryInto(name, buffer, a);
    }
    }
    return -1;
}

int32_t file_RawLoadBlockEx(const char* name, void* buffer, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0 || (!buffer && count))
        return -1;
    int32_t h;
    PffArchive* a;
    switch (LocateLoad(name, &h, &a)) {
    case FOUND_DISK:
        return ReadDiskAndClose(h, offset, buffer, count);
    case FOUND_ARCHIVE:
        return pff_LoadEntryRange(name, buffer, offset, count, a);
    }
    return -1;
}

void file_LogLoad(const char* name, int fromArchive)
{
    if (!s_logOn)
        return;
    if (!s_logStarted) {
        s_logStarted = 1;
        DeleteFileA(s_logName);
    }
    HFILE h = _lopen(s_logName, OF_WRITE | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR)
        h = _lcreat(s_logName, 0);
    if (h == HFILE_ERROR)
        return;
    if (_llseek(h, 0, 2) == HFILE_ERROR) {
        _lclose(h);
        return;
    }
    // Written in pieces, so a name of any length makes one whole line.
    const char* prefix = fromArchive ? "PFF LOADED FILE: " : "LOADED FILE: ";
    if (!name)
        name = "";
    _lwrite(h, prefix, (UINT)strlen(prefix));
    _lwrite(h, name, (UINT)strlen(name));
    _lwrite(h, "\n", 1);
    _lclose(h);
}
