// Files written for the player (settings, pilots, recordings' rebuilds, the
// tools' outputs): the one writer every one of them goes through (see
// files.h). What stands under the name decides how it is written:
//   - nothing, or a regular file: a temporary file beside it, flushed to the
//     disk and renamed over the name, so a kill or a full disk leaves the old
//     file or the new one, never half of one;
//   - a symbolic link: followed, and the file it leads to is replaced in its
//     own folder (the link stays a link);
//   - a character device or a FIFO (/dev/null, a pipe a program reads):
//     written where it is; renaming over it would put a regular file in the
//     place of the device for every other program on the machine;
//   - anything else (a folder, a block device, a socket): refused.
// A temporary file is named "<name>.<pid>-<n>.kvqtmp": a write killed half
// way leaves one, and the next writer into that folder (and the game at
// start) removes those whose process is gone.
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kTempEnd[] = ".kvqtmp";
const int kMaxLinks = 40;  // as the system's own limit on links in a path
const size_t kBaseKept = 180;  // of the name in a temporary name: room for the rest within 255

PlatWriteStepHook s_writeHook;
std::atomic<uint32_t> s_tempCount;
thread_local char t_lastError[PLAT_WRITE_ERROR];

}  // namespace

void plat_SetWriteStepHook(PlatWriteStepHook hook)
{
    s_writeHook = hook;
}

static void WriteStep(PlatReplace* w)
{
    ++w->step;
    if (s_writeHook)
        s_writeHook(w->step);
}

static int Fail(PlatReplace* w, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(w->error, sizeof w->error, fmt, ap);
    va_end(ap);
    memcpy(t_lastError, w->error, sizeof t_lastError);
    return -1;
}

static std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

static void SyncFolder(const std::string& dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static bool CopyPath(char* out, size_t cap, const std::string& s)
{
    if (s.size() >= cap)
        return false;
    memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// The pid in a temporary name "<name>.<pid>-<n>.kvqtmp", or 0 when the name
// is not one of ours.
static long TempOwner(const char* name)
{
    size_t len = strlen(name), end = sizeof kTempEnd - 1;
    if (len <= end || strcmp(name + len - end, kTempEnd) != 0)
        return 0;
    std::string s(name, len - end);
    size_t dash = s.rfind('-'), dot = s.rfind('.', dash == std::string::npos ? 0 : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot + 1 >= dash || dash + 1 >= s.size())
        return 0;
    for (size_t i = dot + 1; i < s.size(); i++)
        if (i != dash && (s[i] < '0' || s[i] > '9'))
            return 0;
    long pid = strtol(s.c_str() + dot + 1, nullptr, 10);
    return pid > 0 ? pid : 0;
}

int plat_SweepWriteLeftovers(const char* folder)
{
    DIR* d = opendir(folder && folder[0] ? folder : ".");
    if (!d)
        return 0;
    int removed = 0;
    const long self = (long)getpid();
    while (struct dirent* e = readdir(d)) {
        const long pid = TempOwner(e->d_name);
        // A live writer's file is its own business; ours are ours.
        if (!pid || pid == self || kill((pid_t)pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && unlinkat(dirfd(d), e->d_name, 0) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

// The regular file (or the name to create) that path leads to, its links
// followed: 0; -1 with w->error for a loop, a link that cannot be read or a
// name too long.
static int FollowLinks(PlatReplace* w, const char* path, std::string* out)
{
    std::string cur = path;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = cur;
            return 0;
        }
        if (hops == kMaxLinks)
            return Fail(w, "%s: too many symbolic links", path);
        char link[PATH_MAX];
        ssize_t n = readlink(cur.c_str(), link, sizeof link - 1);
        if (n < 0)
            return Fail(w, "%s: cannot read the symbolic link %s (%s)", path, cur.c_str(), strerror(errno));
        link[n] = 0;
        cur = link[0] == '/' ? std::string(link) : FolderOf(cur) + "/" + link;
    }
}

int plat_ReplaceBegin(PlatReplace* w, const char* path)
{
    memset(w, 0, sizeof *w);
    w->fd = -1;
    if (!path || !path[0])
        return Fail(w, "no file name");
    struct stat st;
    if (stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // A FIFO nobody reads would hold the open forever: refused instead.
        int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENXIO)
            return Fail(w, "%s: a FIFO that no program reads; nothing written", path);
        if (fd < 0)
            return Fail(w, "%s: cannot open the device (%s)", path, strerror(errno));
        int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) || flags < 0
            || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            close(fd);
            return Fail(w, "%s: changed while it was opened; nothing written", path);
        }
        w->fd = fd;
        w->inPlace = 1;
        if (!CopyPath(w->target, sizeof w->target, path)) {
            close(fd);
            w->fd = -1;
            return Fail(w, "%s: the name is too long", path);
        }
        WriteStep(w);
        return 0;
    }
    std::string target;
    if (FollowLinks(w, path, &target) != 0)
        return -1;
    if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(w, "%s: %s; only a regular file is replaced", path,
            S_ISDIR(st.st_mode) ? "is a folder" : S_ISBLK(st.st_mode) ? "is a block device" : "is not a regular file");
    const std::string dir = FolderOf(target);
    plat_SweepWriteLeftovers(dir.c_str());
    std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    if (base.size() > kBaseKept)
        base.resize(kBaseKept);
    const long pid = (long)getpid();
    // O_EXCL: two writers of one name never share a temporary file. A name of
    // ours still there is a leftover of an earlier process with our pid.
    int fd = -1;
    std::string temp;
    for (int tries = 0; fd < 0 && tries < 16; tries++) {
        temp = dir + "/" + base + "." + std::to_string(pid) + "-" + std::to_string(s_tempCount++) + kTempEnd;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Fail(w, "%s: cannot make a file in %s (%s)", path, dir.c_str(), strerror(errno));
    w->fd = fd;
    if (!CopyPath(w->target, sizeof w->target, target) || !CopyPath(w->temp, sizeof w->temp, temp)) {
        close(fd);
        unlink(temp.c_str());
        w->fd = -1;
        return Fail(w, "%s: the name is too long", path);
    }
    WriteStep(w);
    return 0;
}

// write(2) into a FIFO whose reader may go away: the write fails with EPIPE
// instead of the signal ending the whole program (a pending SIGPIPE of the
// program's own is left as it was).
static ssize_t WriteNoPipeSignal(int fd, const void* data, size_t size)
{
    sigset_t pipeSet, old, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const bool hadOne = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    ssize_t n = write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE && !hadOne) {
        const struct timespec now = { 0, 0 };
        sigtimedwait(&pipeSet, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

int plat_ReplaceWrite(PlatReplace* w, const void* data, size_t size)
{
    if (w->fd < 0 || w->failed || (!data && size)) {
        w->failed = 1;
        return -1;
    }
    for (size_t done = 0; done < size;) {
        size_t piece = size - done < 4096 ? size - done : 4096;
        for (size_t put = 0; put < piece;) {
            const char* from = (const char*)data + done + put;
            ssize_t n = w->inPlace ? WriteNoPipeSignal(w->fd, from, piece - put) : write(w->fd, from, piece - put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                w->failed = 1;
                return Fail(w, "%s: write failed (%s)", w->target, n < 0 ? strerror(errno) : "nothing taken");
            }
            put += (size_t)n;
        }
        done += piece;
        WriteStep(w);
    }
    return 0;
}

int plat_ReplaceFinish(PlatReplace* w, int keep)
{
    if (w->fd < 0)
        return -1;
    bool ok = keep && !w->failed;
    if (w->inPlace) {
        ok = close(w->fd) == 0 && ok;
        w->fd = -1;
        if (!ok)
            return w->error[0] ? -1 : Fail(w, "%s: not written whole", w->target);
        WriteStep(w);
        return 0;
    }
    if (ok && fsync(w->fd) != 0)
        ok = Fail(w, "%s: cannot flush to the disk (%s)", w->target, strerror(errno)) == 0;
    if (close(w->fd) != 0 && ok)
        ok = Fail(w, "%s: cannot close (%s)", w->target, strerror(errno)) == 0;
    w->fd = -1;
    if (ok)
        WriteStep(w);
    // The name may have become something else while the file was written.
    struct stat st;
    if (ok && lstat(w->target, &st) == 0 && !S_ISREG(st.st_mode))
        ok = Fail(w, "%s: is no longer a regular file; nothing written", w->target) == 0;
    if (ok && rename(w->temp, w->target) != 0)
        ok = Fail(w, "%s: cannot put the new file in place (%s)", w->target, strerror(errno)) == 0;
    if (!ok) {
        unlink(w->temp);
        if (!w->error[0])
            Fail(w, "%s: not written", w->target);
        return -1;
    }
    SyncFolder(FolderOf(w->target));
    WriteStep(w);
    return 0;
}

int plat_WritePathReplacing(const char* path, const void* data, size_t size, char* error, size_t errorCap)
{
    PlatReplace w;
    int r = plat_ReplaceBegin(&w, path);
    if (r == 0) {
        plat_ReplaceWrite(&w, data, size);
        r = plat_ReplaceFinish(&w, 1);
    }
    if (error && errorCap) {
        size_t n = strnlen(w.error, errorCap - 1);
        memcpy(error, w.error, n);
        error[n] = 0;
    }
    return r;
}

int plat_WriteFileReplacing(const char* name, const void* data, size_t size)
{
    char real[PATH_MAX];
    if (!name || plat_ResolvePath(name, real, sizeof real, 1) != 0) {
        snprintf(t_lastError, sizeof t_lastError, "%s: the name is refused", name ? name : "(none)");
        return -1;
    }
    if (plat_WritePathReplacing(real, data, size, nullptr, 0) != 0)
        return -1;
    plat_NoteCreated(real);
    return 0;
}

const char* plat_LastWriteError()
{
    return t_lastError;
}
