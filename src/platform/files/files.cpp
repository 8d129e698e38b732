// Windows-style file access over POSIX (see files.h). The folder indexes are
// the reason this is fast enough for the loaders: a name is matched against
// an in-memory table of its folder, not by scanning the folder on every open.
// A miss re-reads the folder only when its modification time changed, so
// asking again and again for an optional file that is not there costs one
// stat, not one directory scan. File times come from a coarse clock (one
// tick) and some file systems round them further, so a folder changed in the
// same tick as its scan began may show the same time after a later change:
// such an index is read again on a miss. Every scan is judged anew against
// the clock read as it began, so once a scan starts after the folder's time
// the index is trusted again.
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>


namespace {

// A name of a folder, and whether its listing called it a regular file.
struct DirEntry
{
    std::string name;
    bool regular;
};

// The names of a folder that are one in any case: the first in byte order,
// and whether there are others.
struct FoldedEntry
{
    DirEntry first;
    bool several;
};

struct DirIndex
{
    std::unordered_map<std::string, bool> exact;  // real name -> listed as a regular file
    std::unordered_map<std::string, FoldedEntry> folded;  // lower-case name -> its spellings
    struct timespec mtime;
    bool racy;  // a later change could still show the folder's time
};

}  // namespace

static std::mutex s_lock;
static std::unordered_map<std::string, DirIndex> s_index;  // key: absolute folder path
static std::vector<std::vector<std::string>> s_dataFolders;  // absolute, as components
static int s_builds;
// Names already resolved to a real path through the indexes, keyed by the
// name (after the working folder for a relative one). What an index lookup
// found, the same lookup finds again until an index or the data folders
// change; every such change empties this table.
static std::unordered_map<std::string, DirEntry> s_resolved;  // the real path as the name
// The same for the folder part of names (up to the last separator), to the
// folder's real path: a lookup of a name in a folder the loaders have used
// looks up its last component only. Emptied with s_resolved.
static std::unordered_map<std::string, std::string> s_resolvedFolders;
static const size_t kResolvedMax = 4096;  // entries before the table starts afresh

static void ForgetResolved()
{
    s_resolved.clear();
    s_resolvedFolders.clear();
}

static std::string FoldCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return r;
}

static std::vector<std::string> SplitPath(const char* name)
{
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (!cur.empty() && cur != ".")
                parts.push_back(cur);
            cur.clear();
            if (*p == 0)
                break;
        } else {
            cur.push_back(*p);
        }
    }
    return parts;
}

static bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a change made after a scan that began at `scan` is sure to give
// the folder a time other than `mtime`. File systems stamp changes from the
// coarse clock, rounded down to their own step, which the time itself hints
// at: whole seconds (up to two, as on FAT), milliseconds, microseconds or
// nanoseconds.
static bool TimeSettled(const struct timespec& mtime, const struct timespec& scan)
{
    int64_t step = mtime.tv_nsec % 1000 != 0      ? 1
                   : mtime.tv_nsec % 1000000 != 0 ? 1000
                   : mtime.tv_nsec != 0           ? 10000000
                                                  : 2000000000;
    int64_t m = (int64_t)mtime.tv_sec * 1000000000 + mtime.tv_nsec;
    int64_t s = (int64_t)scan.tv_sec * 1000000000 + scan.tv_nsec;
    return s >= m + step;
}

static DirIndex* BuildIndex(const std::string& dir)
{
    ForgetResolved();
    struct stat st;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    DIR* d = opendir(dir.c_str());
    if (!d || fstat(dirfd(d), &st) != 0) {
        if (d)
            closedir(d);
        s_index.erase(dir);
        return nullptr;
    }
    std::vector<DirEntry> names;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(DirEntry{e->d_name, e->d_type == DT_REG});
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    DirIndex idx;
    idx.mtime = st.st_mtim;
    idx.racy = !TimeSettled(st.st_mtim, now);
    for (const DirEntry& n : names) {
        idx.exact.emplace(n.name, n.regular);
        auto f = idx.folded.emplace(FoldCase(n.name), FoldedEntry{n, false});  // keeps the first in byte order
        if (!f.second)
            f.first->second.several = true;
    }
    s_builds++;
    return &(s_index[dir] = std::move(idx));
}

// The name itself when the folder holds it, else the first in byte order of
// its spellings in other cases. A name with one spelling is answered by one
// look in the folded table.
static bool Lookup(DirIndex* idx, const std::string& comp, DirEntry* real)
{
    auto f = idx->folded.find(FoldCase(comp));
    if (f == idx->folded.end())
        return false;
    if (f->second.several) {
        auto e = idx->exact.find(comp);
        if (e != idx->exact.end()) {
            *real = DirEntry{comp, e->second};
            return true;
        }
    }
    *real = f->second.first;
    return true;
}

// Real name of comp inside dir. A miss re-reads the folder when it changed
// since its index was built (or always, when force is set).
static bool MatchComponent(const std::string& dir, const std::string& comp, DirEntry* real, bool force)
{
    auto it = s_index.find(dir);
    DirIndex* idx = it == s_index.end() ? BuildIndex(dir) : &it->second;
    if (!idx)
        return false;
    if (!force && Lookup(idx, comp, real))
        return true;
    struct stat st;
    if (!force && (stat(dir.c_str(), &st) != 0 || (SameTime(st.st_mtim, idx->mtime) && !idx->racy)))
        return false;
    idx = BuildIndex(dir);
    return idx && Lookup(idx, comp, real);
}

static bool StartsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix)
{
    if (prefix.size() > parts.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (parts[i] != prefix[i])
            return false;
    return true;
}

static std::string JoinAbsolute(const std::vector<std::string>& parts, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; i++)
        s += "/" + parts[i];
    return s.empty() ? "/" : s;
}

// The real path of a data name, walked component by component through the
// indexes, and whether its folder's listing called it a regular file; false
// when refused or not found.
static bool ResolveWalk(const char* name, bool forCreate, bool force, DirEntry* out)
{
    if (!name || !name[0])
        return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        return false;
    bool absolute = name[0] == '/' || name[0] == '\\';
    std::vector<std::string> parts = SplitPath(name);
    for (const std::string& p : parts)
        if (p == "..")
            return false;
    std::string path;
    size_t first = 0;
    if (absolute) {
        bool inside = false;
        for (const auto& folder : s_dataFolders)
            if (StartsWith(parts, folder)) {
                path = JoinAbsolute(folder, folder.size());
                first = folder.size();
                inside = true;
                break;
            }
        if (!inside)
            return false;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        path = cwd;
    }
    if (first >= parts.size())
        return false;  // names a folder, not a file
    DirEntry real;
    for (size_t i = first; i < parts.size(); i++) {
        if (forCreate && i + 1 == parts.size())
            real = DirEntry{parts[i], false};
        else if (!MatchComponent(path, parts[i], &real, force))
            return false;
        if (path.size() > 1)
            path += "/";
        path += real.name;
    }
    *out = DirEntry{std::move(path), real.regular};
    return true;
}

// The real path of a data name (and whether its folder's listing called it a
// regular file); false when refused or not found. A plain lookup (not for
// creating, not forced) of a name in a folder the indexes answered before
// is answered from s_resolvedFolders and that folder's index; other plain
// lookups they answered before, from s_resolved. Both tables stay small
// and so quick to reach: one entry a folder, and the few names without one.
static bool ResolveEntry(const char* name, bool forCreate, bool force, DirEntry* out)
{
    if (forCreate || force || !name || !name[0])
        return ResolveWalk(name, forCreate, force, out);
    // "A" and the name, or "R", the working folder, a NUL and the name: no
    // name (which holds no NUL) can stand for another.
    std::string key(1, 'A');
    if (name[0] != '/' && name[0] != '\\') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        key[0] = 'R';
        key.append(cwd, strlen(cwd) + 1);
    }
    const size_t prefix = key.size();
    key.append(name);
    // The folder part, when the name ends in a plain component after a
    // separator (not "." or "..", which the walk reads otherwise).
    const size_t cut = key.find_last_of("/\\");
    const bool plainLast = cut != std::string::npos && cut > prefix && cut + 1 < key.size() &&
                           key.compare(cut + 1, std::string::npos, ".") != 0 &&
                           key.compare(cut + 1, std::string::npos, "..") != 0;
    if (plainLast) {
        const std::string last = key.substr(cut + 1);
        key.resize(cut);
        auto folder = s_resolvedFolders.find(key);
        if (folder != s_resolvedFolders.end()) {
            // A copy: the match may read the folder's index again, emptying the tables.
            std::string path = folder->second;
            DirEntry real;
            if (!MatchComponent(path, last, &real, false))
                return false;
            if (path.size() > 1)
                path += "/";
            *out = DirEntry{path + real.name, real.regular};
            return true;
        }
        if (!ResolveWalk(name, false, false, out))
            return false;
        // The walk may have read an index again, emptying the tables: the
        // path it found is still what the indexes say now.
        if (s_resolvedFolders.size() >= kResolvedMax)
            ForgetResolved();
        size_t slash = out->name.rfind('/');
        s_resolvedFolders.emplace(std::move(key), slash ? out->name.substr(0, slash) : std::string("/"));
        return true;
    }
    auto hit = s_resolved.find(key);
    if (hit != s_resolved.end()) {
        *out = hit->second;
        return true;
    }
    if (!ResolveWalk(name, false, false, out))
        return false;
    if (s_resolved.size() >= kResolvedMax)
        ForgetResolved();
    s_resolved.emplace(std::move(key), *out);
    return true;
}

static bool ResolveLocked(const char* name, bool forCreate, bool force, std::string* out)
{
    DirEntry e;
    if (!ResolveEntry(name, forCreate, force, &e))
        return false;
    *out = std::move(e.name);
    return true;
}

// Drops the indexes of every folder on the way to a name, so the next lookup
// reads them again (a file vanished behind an index's back).
static void ForgetFoldersOf(const std::string& path)
{
    ForgetResolved();
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1))
        s_index.erase(path.substr(0, slash));
}

static void NoteCreated(const std::string& path)
{
    ForgetResolved();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return;
    auto it = s_index.find(slash ? path.substr(0, slash) : std::string("/"));
    if (it == s_index.end())
        return;
    // Not known from a listing to be a regular file: it may be a link.
    std::string n = path.substr(slash + 1);
    if (!it->second.exact.emplace(n, false).second)
        return;
    auto f = it->second.folded.find(FoldCase(n));
    if (f == it->second.folded.end())
        it->second.folded.emplace(FoldCase(n), FoldedEntry{DirEntry{n, false}, false});
    else
        f->second = FoldedEntry{n < f->second.first.name ? DirEntry{n, false} : f->second.first, true};
}

// open(2) that never waits: a FIFO, a device or a socket under a data name
// would block the open (taken under the index lock) or feed a reader
// forever, so only regular files are kept. The descriptor keeps O_NONBLOCK:
// on a regular file it changes nothing (reads and writes of regular files
// never return EAGAIN), and clearing it would cost two more calls into the
// system on every open.
//
// A name its folder's listing called a regular file is opened without
// following a link and kept without asking again (a call into the system
// saved on every load): only a link can lead outside the folder to a device,
// and one put in its place since the listing fails the open (ELOOP) and is
// opened and checked as any other. What an outside program may have put in
// its place since without a link (a FIFO or a folder) opens without waiting
// and its reads fail at once.
static int OpenRegular(const DirEntry& path, int flags)
{
    const int common = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (path.regular) {
        int fd = open(path.name.c_str(), common | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != ELOOP)
            return fd;
    }
    int fd = open(path.name.c_str(), common, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Opens a data name with open(2) flags; a stale index gets one second chance.
static int OpenName(const char* name, int flags, bool forCreate)
{
    std::lock_guard<std::mutex> guard(s_lock);
    DirEntry path;
    if (!ResolveEntry(name, forCreate, false, &path))
        return -1;
    int fd = OpenRegular(path, flags);
    if (fd < 0 && errno == ENOENT) {
        ForgetFoldersOf(path.name);
        if (!ResolveEntry(name, forCreate, true, &path))
            return -1;
        fd = OpenRegular(path, flags);
    }
    if (fd >= 0 && (flags & O_CREAT))
        NoteCreated(path.name);
    return fd;
}

HFILE _lopen(const char* path, int mode)
{
    int access = mode & 3;
    int flags = access == OF_WRITE ? O_WRONLY : access == OF_READWRITE ? O_RDWR : O_RDONLY;
    return OpenName(path, flags, false);
}

HFILE _lcreat(const char* path, int attribute)
{
    return OpenName(path, O_RDWR | O_CREAT | O_TRUNC, true);
}

// read() at the file's position, or pread() at offset + the bytes done when
// offset is not negative.
static UINT ReadAll(HFILE file, void* buffer, UINT count, int64_t offset)
{
    if (file < 0 || (!buffer && count))
        return (UINT)HFILE_ERROR;
    size_t done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? read(file, (char*)buffer + done, count - done)
                               : pread(file, (char*)buffer + done, count - done, (off_t)(offset + (int64_t)done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? (UINT)done : (UINT)HFILE_ERROR;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (UINT)done;
}

UINT _lread(HFILE file, void* buffer, UINT count)
{
    return ReadAll(file, buffer, count, -1);
}

UINT plat_ReadAt(HFILE file, void* buffer, UINT count, uint32_t offset)
{
    return ReadAll(file, buffer, count, offset);
}

static long WriteAll(HFILE file, const char* buffer, size_t count)
{
    if (file < 0 || (!buffer && count))
        return HFILE_ERROR;
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(file, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done ? (long)done : HFILE_ERROR;
        done += (size_t)n;
    }
    return (long)done;
}

UINT _lwrite(HFILE file, const char* buffer, UINT count)
{
    return (UINT)WriteAll(file, buffer, count);
}

long _hwrite(HFILE file, const char* buffer, long count)
{
    return count < 0 ? HFILE_ERROR : WriteAll(file, buffer, (size_t)count);
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (file < 0 || whence < 0)
        return HFILE_ERROR;
    off_t pos = lseek(file, offset, whence);
    if (pos < 0 || pos > INT32_MAX)
        return HFILE_ERROR;
    return (LONG)pos;
}

HFILE _lclose(HFILE file)
{
    if (file < 0)
        return HFILE_ERROR;
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

BOOL DeleteFileA(const char* path)
{
    std::lock_guard<std::mutex> guard(s_lock);
    std::string real;
    if (!ResolveLocked(path, false, false, &real))
        return FALSE;
    int r = unlink(real.c_str());
    ForgetFoldersOf(real);
    return r == 0 ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return 0;
    size_t len = strlen(cwd);
    if (!buffer || len + 1 > size)
        return (DWORD)(len + 1);
    memcpy(buffer, cwd, len + 1);
    return (DWORD)len;
}

FILE* plat_FOpen(const char* name, const char* mode)
{
    if (!mode)
        return nullptr;
    bool create = strchr(mode, 'w') || strchr(mode, 'a');
    int flags = strchr(mode, '+') ? O_RDWR : create ? O_WRONLY : O_RDONLY;
    if (create)
        flags |= O_CREAT | (strchr(mode, 'a') ? O_APPEND : O_TRUNC);
    // "x": create only, never open an existing file (C11's exclusive mode).
    if (create && strchr(mode, 'x'))
        flags |= O_EXCL;
    int fd = OpenName(name, flags, create);
    if (fd < 0)
        return nullptr;
    char fdMode[8];
    size_t n = 0;
    for (const char* m = mode; *m && n + 1 < sizeof fdMode; m++)
        if (*m != 'x')
            fdMode[n++] = *m;
    fdMode[n] = 0;
    FILE* f = fdopen(fd, fdMode);
    if (!f)
        close(fd);
    return f;
}

int plat_ResolvePath(const char* name, char* out, size_t cap, int forCreate)
{
    std::lock_guard<std::mutex> guard(s_lock);
    std::string path;
    if (!ResolveLocked(name, forCreate != 0, false, &path))
        return -1;
    if (cap == 0 || path.size() >= cap)
        return -1;
    memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int plat_AddDataFolder(const char* path)
{
    if (!path || !path[0])
        return -1;
    std::string full = path;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return -1;
        full = std::string(cwd) + "/" + path;
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    std::vector<std::string> parts = SplitPath(full.c_str());
    for (const std::string& p : parts)
        if (p == "..")
            return -1;
    std::lock_guard<std::mutex> guard(s_lock);
    for (const auto& f : s_dataFolders)
        if (f == parts)
            return 0;
    s_dataFolders.push_back(parts);
    ForgetResolved();
    return 0;
}

void plat_ForgetFileIndex()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_index.clear();
    ForgetResolved();
}

int64_t plat_StreamSize(FILE* f)
{
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0)
        return -1;
    return (int64_t)st.st_size;
}

int plat_FileIndexBuilds()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_builds;
}

void plat_NoteCreated(const char* path)
{
    std::lock_guard<std::mutex> guard(s_lock);
    NoteCreated(path);
}

int plat_RenameFile(const char* from, const char* to)
{
    if (!from || !to)
        return -1;
    std::lock_guard<std::mutex> guard(s_lock);
    std::string a, b;
    if (!ResolveLocked(from, false, false, &a) || !ResolveLocked(to, true, false, &b))
        return -1;
    if (rename(a.c_str(), b.c_str()) != 0)
        return -1;
    ForgetFoldersOf(a);
    ForgetFoldersOf(b);
    return 0;
}

// ---- folder listings ----

namespace {

struct FindList
{
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next;
};

}  // namespace

static char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
}

// Whole-name match of a mask with "*" and "?", letters in any case. A "*"
// that failed is only ever retried one character further on, so the work is
// bounded by the product of the two lengths.
static bool MaskMatches(const char* mask, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask && (*mask == '?' || UpperAscii(*mask) == UpperAscii(*name))) {
            mask++;
            name++;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*')
        mask++;
    return *mask == 0;
}

static FILETIME ToFileTime(const struct timespec& t)
{
    // 100 ns units from 1601 to 1970, when POSIX times begin.
    const int64_t kEpochGap = 116444736000000000;
    int64_t v = (int64_t)t.tv_sec * 10000000 + t.tv_nsec / 100 + kEpochGap;
    if (v < 0)
        v = 0;
    return FILETIME{(DWORD)(uint64_t)v, (DWORD)((uint64_t)v >> 32)};
}

static bool ListedBefore(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    for (size_t i = 0;; i++) {
        unsigned char x = (unsigned char)UpperAscii(a.cFileName[i]);
        unsigned char y = (unsigned char)UpperAscii(b.cFileName[i]);
        if (x != y)
            return x < y;
        if (!x)
            return strcmp(a.cFileName, b.cFileName) < 0;
    }
}

// The real path of the folder part of a pattern ("" the working folder).
static bool ResolveFolder(const std::string& folder, std::string* out)
{
    if (folder.empty()) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        *out = cwd;
        return true;
    }
    std::lock_guard<std::mutex> guard(s_lock);
    return ResolveLocked(folder.c_str(), false, false, out);
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data)
        return INVALID_HANDLE_VALUE;
    const char* slash = nullptr;
    for (const char* p = pattern; *p; p++)
        if (*p == '/' || *p == '\\')
            slash = p;
    std::string folder = slash ? std::string(pattern, (size_t)(slash - pattern)) : std::string();
    const char* mask = slash ? slash + 1 : pattern;
    std::string path;
    if (!mask[0] || !ResolveFolder(folder, &path))
        return INVALID_HANDLE_VALUE;
    DIR* d = opendir(path.c_str());
    if (!d)
        return INVALID_HANDLE_VALUE;
    FindList* list = new FindList{};
    while (struct dirent* e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || len >= MAX_PATH ||
            !MaskMatches(mask, e->d_name))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        WIN32_FIND_DATAA entry = {};
        entry.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        entry.ftCreationTime = ToFileTime(st.st_ctim);
        entry.ftLastAccessTime = ToFileTime(st.st_atim);
        entry.ftLastWriteTime = ToFileTime(st.st_mtim);
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
        entry.nFileSizeHigh = (DWORD)(size >> 32);
        entry.nFileSizeLow = (DWORD)size;
        memcpy(entry.cFileName, e->d_name, len + 1);
        list->entries.push_back(entry);
    }
    closedir(d);
    if (list->entries.empty()) {
        delete list;
        return INVALID_HANDLE_VALUE;
    }
    std::sort(list->entries.begin(), list->entries.end(), ListedBefore);
    *data = list->entries[0];
    list->next = 1;
    return list;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    FindList* list = (FindList*)find;
    if (!list || find == INVALID_HANDLE_VALUE || !data || list->next >= list->entries.size())
        return FALSE;
    *data = list->entries[list->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    if (!find || find == INVALID_HANDLE_VALUE)
        return FALSE;
    delete (FindList*)find;
    return TRUE;
}
