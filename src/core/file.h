// File manager: one current file at a time, read by name from the registered
// PFF archives or from the disk in a fixed lookup order, written on disk
// through the same current handle, with an optional load log "_filelog.txt".
#pragma once
#include <cstdint>

struct PffArchive;

enum { FILE_ARCHIVE_SLOTS = 16 };

struct FileMgrState
{
    int32_t handle;  // disk file, or the archive's file when the current file is an entry
    int32_t folderMode;  // non-zero: the disk is searched before the archives
    int32_t lastError;  // 1 after an open or existence test failed
    PffArchive* slots[FILE_ARCHIVE_SLOTS];
    int32_t inArchive;  // 1 when the current file is an archive entry
    int32_t slotIndex;
    PffArchive** slot;  // the slot of that archive
    int32_t usedSlots;
};

void file_Reset();
void file_SetLogging(int on);
int file_SetDirectoryMode(int mode);
void file_SetArchiveSlot(int slot, PffArchive* archive);
PffArchive* file_GetArchiveSlot(int slot);

// Makes a file for writing with file_Write; file_Close puts it in place
// whole (see plat_ReplaceBegin) and sets lastError when it could not.
int32_t file_Create(const char* name);
// Ends the file file_Create made: keep 1 puts it in place (0, or -1 when it
// could not be), keep 0 throws it away and leaves the old file (-1).
int file_CloseCreated(int keep);
int file_ExistsOnDisk(const char* name);
int32_t file_Open(const char* name);
int32_t file_Read(void* buffer, int32_t count);
int32_t file_Write(const void* buffer, int32_t count);
int32_t file_Seek(int32_t offset, int origin);
void file_Close();

int file_Exists(const char* name);
int32_t file_OpenEx(const char* name);
int32_t file_ReadEx(void* buffer, int32_t count);
int32_t file_SeekEx(int32_t offset, int origin);
int file_CloseIfDisk();
int32_t file_FileSizeEx(const char* name);
void* file_LoadFileEx(const char* name);
// file_LoadFileEx that also gives the block's size (readers that check what
// they load need it).
void* file_LoadFileSizedEx(const char* name, int32_t* size);
int32_t file_RawLoaderEx(const char* name, void* buffer);
// file_RawLoaderEx into a buffer of capacity bytes: a file or entry larger
// than that is not read, and its size comes back (so the caller, whose size
// no longer matches, stops). Callers that sized the buffer with an earlier
// call use this one: a disk file may grow in between.
int32_t file_RawLoaderBoundedEx(const char* name, void* buffer, int32_t capacity);
int32_t file_RawLoadBlockEx(const char* name, void* buffer, int32_t offset, int32_t count);
void file_LogLoad(const char* name, int fromArchive);

// The archives read through the file manager's one current handle.
int32_t file_GetCurrentHandle();
void file_SetCurrentHandle(int32_t handle);
// The record itself, for tests and the archive module.
const FileMgrState* file_State();
