// The Windows 16-bit-compatible file calls the file manager is written
// against, over POSIX. Data names files the Windows way: any letter case, `\`
// or `/` between folders, relative to the working folder. Every component of
// a name is looked up case-insensitively (an exact match wins) in an index of
// its folder that is built once, when the folder is first used, and rebuilt
// when a lookup misses or a file is created or deleted there.
//
// Only regular files open: a FIFO, a device or a socket under a data name is
// refused at once (the open never waits), as if the name were missing.
//
// Names never leave the data folders: an absolute name, a drive letter or a
// ".." component is refused, except that an absolute name inside a folder
// registered with plat_AddDataFolder (tools, start-up's install folder) is
// accepted. Creating a file writes it under the name as given (only the
// folders leading to it are matched case-insensitively).
#pragma once
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdio>

#include "platform/win32/win32.h"

typedef int32_t HFILE;
#define HFILE_ERROR ((HFILE)-1)

// _lopen modes: access in the low bits, sharing (accepted, not enforced).
enum : int {
    OF_READ = 0x0,
    OF_WRITE = 0x1,
    OF_READWRITE = 0x2,
    OF_SHARE_COMPAT = 0x0,
    OF_SHARE_EXCLUSIVE = 0x10,
    OF_SHARE_DENY_WRITE = 0x20,
    OF_SHARE_DENY_READ = 0x30,
    OF_SHARE_DENY_NONE = 0x40,
};

HFILE _lopen(const char* path, int mode);
// Creates or truncates; attribute 0 is a normal file (others are ignored).
HFILE _lcreat(const char* path, int attribute);
// Bytes read or written; (UINT)HFILE_ERROR on failure.
UINT _lread(HFILE file, void* buffer, UINT count);
UINT _lwrite(HFILE file, const char* buffer, UINT count);
long _hwrite(HFILE file, const char* buffer, long count);
// origin 0 start, 1 current, 2 end; the new position or HFILE_ERROR.
LONG _llseek(HFILE file, LONG offset, int origin);
// Reads count bytes at offset without moving the file's position (one call
// into the system where _llseek and _lread take two): the bytes read, fewer
// at the end of the file, or (UINT)HFILE_ERROR.
UINT plat_ReadAt(HFILE file, void* buffer, UINT count, uint32_t offset);
HFILE _lclose(HFILE file);

// A read-only view of a whole open file, shared with the file: bytes written
// to it show through, and bytes it loses when it is cut short are gone from
// the view too (touching a page past the new end is a bus error, hence the
// guarded copy below).
struct PlatFileView
{
    const uint8_t* bytes;  // NULL: no view
    size_t size;  // the file's size when it was mapped
    HFILE file;
};
// Maps the file whole. 0; -1 with the view cleared for an empty file or when
// the system will not map it. Unmap before the file is closed.
int plat_MapFile(HFILE file, PlatFileView* view);
// Releases the view and clears it; a cleared view is ignored.
void plat_UnmapFile(PlatFileView* view);
// What a guarded copy runs: size bytes from src into dst.
typedef void (*PlatCopyFn)(void* dst, const void* src, size_t size, void* context);
// Copies size bytes at offset of the viewed file into dst by running copy
// (NULL: memcpy) over the view. 0; -1 when the bytes lie outside the view, or
// when the file no longer holds them all: it was cut short under the view,
// so the copy stopped at a page past its new end (dst is then partly
// written) or read the zeros that follow the end within its last page.
// A bus error anywhere else still goes where it went before. The guard is
// the calling thread's, one copy at a time (a copy never copies from a view
// itself), and its handler is installed with the first view: whatever takes
// SIGBUS over after that must hand faults back to the handler it replaced.
int plat_CopyFromView(const PlatFileView* view, uint64_t offset, void* dst, size_t size, PlatCopyFn copy,
                      void* context);
BOOL DeleteFileA(const char* path);
// The working folder into buffer: its length, or the size needed (terminator
// included) when it does not fit, or 0 on error.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);

// ---- folder listings ----
enum : DWORD {
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
};
enum { MAX_PATH = 260 };

struct FILETIME
{
    DWORD dwLowDateTime;  // 100 ns units since 1 January 1601
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;  // FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL
    FILETIME ftCreationTime;  // the last status change: POSIX keeps no birth time
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];  // the name as it is on the disk, no folder
    char cAlternateFileName[14];  // always empty: there are no short names
};

// The entries of one folder whose names match a mask, the pattern's last
// component ("*" any run of characters, "?" any one, letters in any case;
// the whole name must match, so "*.nsi" never takes "a.nsix"). The folder
// before it is a data name ("" the working folder). Regular files and
// folders are listed, "." and ".." and anything else (pipes, devices) are
// not. The folder is read once, at this call, and listed in the order an
// NTFS folder lists them: names compared with their letters in upper case,
// then byte by byte. INVALID_HANDLE_VALUE when nothing matches or the folder
// cannot be read; else the first entry is in *data.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next entry of the listing: TRUE, or FALSE after the last.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// A buffered stream on a data name (mode as fopen's; "w"/"a" create under the
// name as given; "x" beside "w" refuses a name that exists). NULL when the
// name is refused or cannot be opened.
FILE* plat_FOpen(const char* name, const char* mode);

// Bytes in the file under a stream at this moment (-1 on error). Readers that
// run to the end of a file take it right after the open and read no further,
// so a file that keeps growing cannot keep them reading.
int64_t plat_StreamSize(FILE* f);

// The real path of a data name in out (cap bytes). forCreate: the last
// component is kept as given unless that exact name exists. 0 on success,
// -1 when the name is refused, not found or does not fit.
int plat_ResolvePath(const char* name, char* out, size_t cap, int forCreate);

// Accepts absolute names inside this folder from now on. 0, or -1 for a
// folder that does not exist.
int plat_AddDataFolder(const char* path);
// Tells the folder indexes that a file was made under this system path.
void plat_NoteCreated(const char* path);
// Forgets every folder index (they are rebuilt on next use).
void plat_ForgetFileIndex();
// Folder indexes built since start (tests check that lookups reuse them).
int plat_FileIndexBuilds();

// Writes a whole file for the player under a data name (resolved as the
// other calls resolve it) through plat_WritePathReplacing below. 0; -1 when
// anything failed or the name is refused (plat_LastWriteError says why; the
// old file is untouched, no temporary file is left).
int plat_WriteFileReplacing(const char* name, const void* data, size_t size);
// Renames a data name to another in the same folder, replacing that one.
// 0 or -1.
int plat_RenameFile(const char* from, const char* to);

// ---- the writer of files for the player --------------------------------------
// Every file the game or a tool writes for the player goes through here,
// under a system path (not a data name). What stands under the path decides:
//   - nothing or a regular file: the data goes to a temporary file in the same
//     folder, is flushed to the disk and renamed over the name, and the folder
//     is flushed too: a crash or a full disk mid-write leaves the old file or
//     the new one whole;
//   - a symbolic link: followed; the file it leads to is replaced in its own
//     folder and the link stays;
//   - a character device or a FIFO: written where it is, never renamed over;
//     a FIFO that no program reads is refused (the write would wait forever);
//   - a folder, a block device, a socket: refused.
// Temporary files are "<name>.<pid>-<n>.kvqtmp"; those of a killed process
// are removed by the next write into their folder and by
// plat_SweepWriteLeftovers.
enum
{
    PLAT_WRITE_ERROR = 512,
};
struct PlatReplace
{
    int fd;  // -1 when nothing is open
    int inPlace;  // 1: a device or a FIFO written where it is
    int failed;  // a write failed: Finish throws the file away
    int32_t step;  // for the step hook
    char target[PATH_MAX];  // the file replaced, or the device written
    char temp[PATH_MAX];  // the temporary file ("" in place)
    char error[PLAT_WRITE_ERROR];  // why it failed, naming the path
};
// Starts a write: 0, or -1 with w->error (nothing is left open).
int plat_ReplaceBegin(PlatReplace* w, const char* path);
// Appends bytes (in pieces of 4,096 for the step hook). 0, or -1 with
// w->error; the write is then failed and Finish throws it away.
int plat_ReplaceWrite(PlatReplace* w, const void* data, size_t size);
// Ends a write: keep 1 puts the new file in place (flushed, renamed), keep 0
// throws it away. 0 when the new file is in place (or the device written),
// else -1 with w->error; no temporary file is left either way.
int plat_ReplaceFinish(PlatReplace* w, int keep);
// A whole file in one call: 0, or -1 with the reason in error (cap bytes,
// may be NULL).
int plat_WritePathReplacing(const char* path, const void* data, size_t size, char* error, size_t errorCap);
// The reason of this thread's last failed write ("" before any).
const char* plat_LastWriteError();
// Removes the temporary files of writers that were killed (their process
// is gone) from a folder. The number removed.
int plat_SweepWriteLeftovers(const char* folder);
// Tests only: called between the steps of a write: 1 the temporary file
// exists (or the device is open), 2 onwards after each 4,096-byte piece
// written, then one step after the flush and one after the rename. NULL for
// none.
typedef void (*PlatWriteStepHook)(int32_t step);
void plat_SetWriteStepHook(PlatWriteStepHook hook);
