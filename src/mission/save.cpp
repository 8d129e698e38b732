#include "mission/save.h"

#include <cstdlib>
#include <cstring>

#include "core/crc.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/fileext.h"
#include "core/mem.h"
#include "core/str.h"
#include "platform/files/files.h"
#include "world/objutil.h"
#include "world/savefile.h"
#include "world/saverq.h"

int16_t SaveSlotSelected;
int32_t SaveLoadPending;
int32_t SaveDisabled;

static_assert(
    sizeof(SaveSlotHeader::mission) == SAVE_NAME && sizeof(SaveSlotHeader::description) == SAVE_NAME);

namespace {

SaveSlotStepHook s_stepHook;

void Step(int32_t step)
{
    if (s_stepHook) s_stepHook(step);
}

const char* const kCompanion[SAVE_COMPANIONS] = { "picture", "object list" };

bool Exists(const char* name)
{
    return save_ExistsInFolder(name) != 0;
}

// A whole file of the folder; null when missing, empty or larger than a save
// ever writes.
uint8_t* ReadWhole(const char* name, int32_t* size)
{
    *size = 0;
    const int old = file_SetDirectoryMode(1);
    uint8_t* data = nullptr;
    const int32_t whole = file_ExistsOnDisk(name) ? file_FileSizeEx(name) : -1;
    if (whole > 0 && whole <= SAVE_FILE_MAX) data = (uint8_t*)file_LoadFileSizedEx(name, size);
    file_SetDirectoryMode(old);
    if (data && *size <= 0) {
        mem_Free(data);
        data = nullptr;
    }
    return data;
}

bool ReadHeader(const char* path, uint8_t* header, SaveHeader* out, char* why = nullptr, size_t whyCap = 0)
{
    const int old = file_SetDirectoryMode(1);
    const int32_t n = file_ExistsOnDisk(path) ? file_RawLoadBlockEx(path, header, 0, SAVE_HEADER_SIZE) : -1;
    file_SetDirectoryMode(old);
    if (n < 0) {
        if (why && whyCap) str_Copy(why, whyCap, "the file cannot be read");
        return false;
    }
    return savefile_ParseHeader(header, (size_t)n, out, why, whyCap) == 0;
}

// The companion as the stamp names it: present with that size and CRC, or
// absent when the save has none.
bool Matches(const char* name, const SaveStamp& st, int32_t which)
{
    if (!st.present[which]) return !Exists(name);
    int32_t size = 0;
    uint8_t* data = ReadWhole(name, &size);
    const bool same
        = data && (uint32_t)size == st.size[which] && crc_Compute(data, (size_t)size) == st.crc[which];
    if (data) mem_Free(data);
    return same;
}

bool Remove(const char* name)
{
    return Exists(name) && DeleteFileA(name);
}

// Puts a pending companion's bytes over the slot's own through the writer of
// files for the player, then drops the pending file: stopped anywhere, the
// pending file is still there to finish from.
bool Finish(const char* pending, const char* final)
{
    int32_t size = 0;
    uint8_t* data = ReadWhole(pending, &size);
    const bool ok = data && plat_WriteFileReplacing(final, data, (size_t)size) == 0;
    if (data) mem_Free(data);
    if (ok) DeleteFileA(pending);
    return ok;
}

} // namespace

int save_ExistsInFolder(const char* name)
{
    // Saved games and their files live in the folder, whatever the archives hold.
    const int old = file_SetDirectoryMode(1);
    const int exists = file_ExistsOnDisk(name);
    file_SetDirectoryMode(old);
    return exists != 0;
}

void save_SetSlotStepHook(SaveSlotStepHook hook)
{
    s_stepHook = hook;
}

void save_CompanionName(const char* path, int32_t which, int pending, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    // The object list keeps the name it always had: its writer's cut one.
    char name[64];
    if (which == 1)
        world_NfoFileName(path, name, sizeof name);
    else {
        str_Copy(name, sizeof name, path ? path : "");
        file_SetExtension(name, sizeof name, "pcx");
    }
    if (pending) {
        char* dot = strrchr(name, '.');
        char ext[8];
        str_Copy(ext, sizeof ext, dot ? dot : "");
        if (dot) *dot = 0;
        str_Append(name, sizeof name, "~");
        str_Append(name, sizeof name, ext);
    }
    str_Copy(out, cap, name);
}

int save_CommitSlot(const char* path, uint8_t* bytes, size_t size)
{
    if (!path || !path[0] || !bytes || size < SAVE_HEADER_SIZE) return -1;
    char pending[SAVE_COMPANIONS][64], final[SAVE_COMPANIONS][64];
    SaveStamp st = {};
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++) {
        save_CompanionName(path, i, 1, pending[i], sizeof pending[i]);
        save_CompanionName(path, i, 0, final[i], sizeof final[i]);
        int32_t n = 0;
        uint8_t* data = ReadWhole(pending[i], &n);
        if (!data) continue;
        st.present[i] = 1;
        st.size[i] = (uint32_t)n;
        st.crc[i] = crc_Compute(data, (size_t)n);
        mem_Free(data);
    }
    savefile_PutStamp(bytes, &st);
    Step(1);
    if (plat_WriteFileReplacing(path, bytes, size) != 0) {
        for (int32_t i = 0; i < SAVE_COMPANIONS; i++)
            Remove(pending[i]);
        return -1;
    }
    Step(2);
    // The save stands from here; a stop below is finished by the next reader.
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++) {
        if (st.present[i])
            Finish(pending[i], final[i]);
        else
            Remove(final[i]);
        Step(3 + i);
    }
    return 0;
}

int save_SettleSlot(const char* path)
{
    if (!path || !path[0]) return -1;
    uint8_t header[SAVE_HEADER_SIZE];
    SaveHeader h;
    const bool exists = Exists(path);
    const bool readable = exists && ReadHeader(path, header, &h);
    SaveStamp st;
    const bool stamped = readable && savefile_GetStamp(header, &st) == 0;
    int changed = 0;
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++) {
        char pending[64], final[64];
        save_CompanionName(path, i, 1, pending, sizeof pending);
        save_CompanionName(path, i, 0, final, sizeof final);
        if (!stamped) {
            // A pending file beside a save that does not name it (or beside
            // none) is of a save that was stopped before it was put in place.
            // Without a save, files under the slot's own names are left
            // alone: they need not be a save's at all, and the next save in
            // the slot replaces or removes them.
            if (Remove(pending)) changed++;
            continue;
        }
        if (Matches(final, st, i)) {
            if (Remove(pending)) changed++;
            continue;
        }
        if (st.present[i] && Exists(pending) && Matches(pending, st, i) && Finish(pending, final)) {
            changed++;
            sys_ErrLogF("Saved game \"%s\": its %s was put in place (the save had been stopped before)", path,
                kCompanion[i]);
            continue;
        }
        if (Remove(final)) {
            changed++;
            sys_ErrLogF("Saved game \"%s\": its %s was of another save and was removed", path, kCompanion[i]);
        }
        if (Remove(pending)) changed++;
        if (st.present[i]) sys_ErrLogF("Saved game \"%s\": its %s is lost", path, kCompanion[i]);
    }
    return readable ? changed : -1;
}

int save_ReadSlotHeader(const char* path, SaveSlotHeader* out)
{
    if (!out) return -1;
    memset(out, 0, sizeof *out);
    if (!path || !path[0] || !Exists(path)) return -1;
    save_SettleSlot(path);
    uint8_t header[SAVE_HEADER_SIZE];
    SaveHeader h;
    char why[SAVE_REASON] = "";
    if (!ReadHeader(path, header, &h, why, sizeof why)) {
        sys_ErrLogF("Saved game \"%s\" not listed: %s", path, why);
        return -1;
    }
    str_Copy(out->mission, sizeof out->mission, h.mission);
    str_Copy(out->description, sizeof out->description, h.description);
    // The description is the file's text: shown, never obeyed.
    for (char* p = out->description; *p; p++)
        if ((uint8_t)*p < 0x20 || (uint8_t)*p == 0x7F) *p = '?';
    out->ticks = h.ticks;
    return 0;
}

int save_CountSlots(const char* mission)
{
    if (!mission || !mission[0]) return 0;
    int count = 0;
    for (int32_t slot = 0; slot <= 9; slot++) {
        char path[64];
        save_SlotFileName(mission, slot, path, sizeof path);
        uint8_t header[SAVE_HEADER_SIZE];
        SaveHeader h;
        count += Exists(path) && ReadHeader(path, header, &h);
    }
    return count;
}

int save_DeleteSlot(const char* path)
{
    if (!path || !path[0]) return 0;
    // The saved game first: stopped after it, what is left is no save.
    const int deleted = Remove(path) ? 1 : 0;
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++)
        for (int pending = 0; pending <= 1; pending++) {
            char name[64];
            save_CompanionName(path, i, pending, name, sizeof name);
            Remove(name);
        }
    return deleted;
}

int save_DeleteSlots(const char* mission)
{
    if (!mission || !mission[0]) return 0;
    int deleted = 0;
    for (int32_t slot = 0; slot <= 9; slot++) {
        char path[64];
        save_SlotFileName(mission, slot, path, sizeof path);
        deleted += save_DeleteSlot(path);
    }
    return deleted;
}
