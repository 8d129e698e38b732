#include "world/saverq.h"

#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mission/eventsave.h"
#include "mission/save.h"
#include "platform/files/files.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/playersave.h"
#include "terrain/snap.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/objutil.h"
#include "world/savefile.h"
#include "world/saveobj.h"
#include "world/tick.h"

uint8_t SavesAllowed;
uint8_t SavesLeft;

namespace {

enum
{
    LOAD_OK = 0,
    LOAD_FAILED = 1,
    LOAD_NOT_FOUND = 2,
};

struct SaveState
{
    int32_t loadResult;
    char loadPath[SAVE_PATH];
    uint32_t colour = 0xFFFFFF;
};
SaveState s_save;
// The world tick count at which the mission's game time was 0.
uint32_t s_timeBase;

void Message(const char* key, int32_t time, int32_t number = 0)
{
    char text[256];
    save_FormatCount(text, sizeof text, text_GameString("Overlays", key), number);
    console_AddMessage(text, (int32_t)s_save.colour, time);
    // Consecutive messages alternate colour.
    s_save.colour ^= 0x3F3F3F;
}

bool ExistsOnDisk(const char* path)
{
    return save_ExistsInFolder(path) != 0;
}

// The whole file in memory, read from the folder (never the archives); its
// slot is settled first (mission/save.h).
uint8_t* LoadWhole(const char* path, size_t* size)
{
    save_SettleSlot(path);
    const int old = file_SetDirectoryMode(1);
    int32_t n = 0;
    // No save the game writes comes near this: a bigger file is not read.
    const int32_t whole = file_FileSizeEx(path);
    uint8_t* data = whole > 0 && whole <= SAVE_FILE_MAX ? (uint8_t*)file_LoadFileSizedEx(path, &n) : nullptr;
    file_SetDirectoryMode(old);
    *size = data && n > 0 ? (size_t)n : 0;
    return data;
}

// The header and every section checked against the running mission.
int CheckView(const uint8_t* data, size_t size, SaveView* v, char* why, size_t cap)
{
    if (savefile_Parse(data, size, v, why, cap) != 0) return -1;
    if (str_ICmp(v->header.mission, MissionFileName) != 0) {
        str_Format(why, cap, "it was saved in mission \"%s\"", v->header.mission);
        return -1;
    }
    if (v->header.missionCrc != world_GetBmsCrc()) {
        str_Format(why, cap, "it was saved in another version of mission \"%s\"", v->header.mission);
        return -1;
    }
    return savefile_Check(v, why, cap);
}

char s_loadError[SAVE_REASON];

void ShowReason()
{
    char text[256];
    str_Format(text, sizeof text, "Saved game not loaded: %s", s_loadError);
    console_AddMessage(text, (int32_t)s_save.colour, SAVE_MESSAGE_TIME);
}

void Refused(const char* path, const char* why)
{
    str_Copy(s_loadError, sizeof s_loadError, why);
    sys_ErrLogF("Saved game \"%s\" not loaded: %s", path ? path : "", why);
    ShowReason();
}

} // namespace

int save_WriteFile(const char* path, const char* description)
{
    if (SavesLeft == 0) return SAVE_NO_SAVES_LEFT;
    if (!MissionFileName[0]) return SAVE_NO_MISSION;
    SaveHeader h = {};
    str_Copy(h.mission, sizeof h.mission, MissionFileName);
    str_Copy(h.description, sizeof h.description,
        description && description[0] ? description : text_GameString("Overlays", "ZEDEDUV_SLOT"));
    h.missionCrc = world_GetBmsCrc();
    eventsave_PutHeader(&h);
    h.ticks = save_GameTime();
    h.heldWeapon = playersave_HeldWeapon();
    // The file records the count after this save.
    SavesLeft--;
    size_t size = 0;
    uint8_t* bytes = savefile_Build(&h, &size);
    if (!bytes) {
        SavesLeft++;
        return SAVE_NO_FILE;
    }
    // A save stopped earlier in this slot is finished or cleared first, so
    // that no pending file of it is taken for this one's.
    save_SettleSlot(path);
    // The object list and the slot's picture, whole under their pending
    // names; the save stands whether or not they were written.
    char pending[64];
    save_CompanionName(path, 1, 1, pending, sizeof pending);
    world_WriteObjectList(pending);
    save_CompanionName(path, 0, 1, pending, sizeof pending);
    snap_WritePcx(pending);
    const int r = save_CommitSlot(path, bytes, size);
    free(bytes);
    if (r != 0) {
        SavesLeft++;
        return SAVE_NO_WRITE;
    }
    return SAVE_OK;
}

int save_ReadBytes(const uint8_t* data, size_t size, char* why, size_t cap)
{
    SaveView v;
    char reason[SAVE_REASON] = "";
    if (CheckView(data, size, &v, reason, sizeof reason) != 0) {
        if (why && cap) str_Copy(why, cap, reason);
        return 0;
    }
    eventsave_TakeHeader(&v.header);
    savefile_Apply(&v);
    gun_RemountAfterLoad();
    save_SetGameTime(v.header.ticks);
    world_RebuildNearLists();
    if (why && cap) why[0] = 0;
    return 1;
}

int save_ReadFile(const char* path, char* why, size_t cap)
{
    size_t size = 0;
    uint8_t* data = path ? LoadWhole(path, &size) : nullptr;
    if (!data) {
        if (why && cap) str_Copy(why, cap, "the file cannot be read");
        return 0;
    }
    const int ok = save_ReadBytes(data, size, why, cap);
    mem_Free(data);
    return ok;
}

const char* save_LastLoadError()
{
    return s_loadError;
}

uint32_t save_ObjectToIndex(const Dcb* object)
{
    return saveobj_Index(object);
}

Dcb* save_IndexToObject(int32_t index)
{
    return index <= 0 ? nullptr : saveobj_Object((uint32_t)index);
}

void save_SlotFileName(const char* mission, int32_t slot, char* out, size_t cap)
{
    char base[64];
    str_Copy(base, sizeof base, mission ? mission : "");
    if (char* dot = strchr(base, '.')) *dot = 0;
    str_Format(out, cap, "0%s%d.bmx", base, (int)slot);
}

void save_FormatCount(char* out, size_t cap, const char* text, int32_t number)
{
    if (!out || cap == 0) return;
    out[0] = 0;
    if (!text) return;
    bool used = false;
    size_t n = 0;
    for (const char* p = text; *p && n + 1 < cap; p++) {
        if (p[0] == '%' && p[1] == '%') {
            out[n++] = '%';
            p++;
            continue;
        }
        if (!used && p[0] == '%' && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u')) {
            char num[16];
            str_Format(num, sizeof num, "%d", (int)number);
            out[n] = 0;
            str_Append(out, cap, num);
            n = strlen(out);
            used = true;
            p++;
            continue;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

uint32_t save_GameTime()
{
    return WorldTick.tickCount - s_timeBase;
}

void save_SetGameTime(uint32_t gameTime)
{
    s_timeBase = WorldTick.tickCount - gameTime;
}

uint32_t save_MessageColour()
{
    return s_save.colour;
}

int save_RequestSave(int32_t slot, const char* description)
{
    svclog_Add("save_RequestSave %d %s", (int)slot, description ? description : "");
    if (slot == -1) slot = (int32_t)SavesAllowed - (int32_t)SavesLeft + 1;
    const Dcb* body = LocalPlayer.object;
    if (NetGame || !body || (body->flags & DCB_NOT_ALIVE)) return 0;
    char path[64];
    save_SlotFileName(MissionFileName, slot, path, sizeof path);
    const int r = save_WriteFile(path, description);
    static const char* const kReasons[]
        = { nullptr, "STROVR_NO_SAVES_LEFT", "STROVR_NO_MIS", "STROVR_NO_FILE", "STROVR_NO_WRITE" };
    if (r == SAVE_OK) {
        Message("ZEDEDUV_SAVEGAME", SAVE_MESSAGE_TIME, SavesLeft);
        return 1;
    }
    if (r > 0 && r < 5) Message(kReasons[r], SAVE_MESSAGE_TIME);
    Message("ZEDEDUV_SAVEGAMEFAIL", SAVE_MESSAGE_TIME);
    return 0;
}

void save_RequestLoadFile(const char* path)
{
    if (NetGame || !path || !path[0] || !ExistsOnDisk(path)) return;
    // Within a running mission the file is checked before the mission ends
    // for it: a refused one leaves the mission running as it was.
    if (MissionFileName[0] && OItems && LocalPlayer.body) {
        size_t size = 0;
        uint8_t* data = LoadWhole(path, &size);
        SaveView v;
        char why[SAVE_REASON] = "the file cannot be read";
        const int ok = data && CheckView(data, size, &v, why, sizeof why) == 0;
        if (data) mem_Free(data);
        if (!ok) {
            Refused(path, why);
            Message("ZEDEDUV_LOADGAMEFAIL", SAVE_MESSAGE_TIME);
            return;
        }
    }
    MissionEndCode = 4;
    save_QueueLoadFile(path);
}

void save_QueueLoadFile(const char* path)
{
    if (NetGame || !path || !path[0] || !ExistsOnDisk(path)) return;
    SaveLoadPending = 1;
    str_Copy(s_save.loadPath, sizeof s_save.loadPath, path);
}

int save_ApplyPending(int32_t slot)
{
    if (NetGame || slot < 0 || slot > 10) return 0;
    char path[64];
    save_SlotFileName(MissionFileName, slot, path, sizeof path);
    // A key of a slot without a save would otherwise do nothing at all.
    if (!ExistsOnDisk(path)) {
        Message("ZEDEDUV_SAVEGAME_FNF", SAVE_MESSAGE_TIME);
        return 0;
    }
    save_RequestLoadFile(path);
    return SaveLoadPending && MissionEndCode == 4 && strcmp(s_save.loadPath, path) == 0;
}

int save_LoadPending()
{
    if (NetGame) return 0;
    if (!ExistsOnDisk(s_save.loadPath)) {
        s_save.loadResult = LOAD_NOT_FOUND;
        return 0;
    }
    char why[SAVE_REASON];
    if (!save_ReadFile(s_save.loadPath, why, sizeof why)) {
        Refused(s_save.loadPath, why);
        Message("ZEDEDUV_LOADGAMEFAIL", SAVE_MESSAGE_TIME);
        s_save.loadResult = LOAD_FAILED;
        return 0;
    }
    s_loadError[0] = 0;
    Message("ZEDEDUV_LOADGAME", LOAD_MESSAGE_TIME);
    s_save.loadResult = LOAD_OK;
    return 1;
}

void save_ReportResult()
{
    // A failed load restarts the mission once more: that start shows it
    // (this one's messages are about to be cleared).
    if (MissionEndCode == 4) return;
    // The mission started again without the load: its messages were
    // cleared, so the reason is shown once more.
    if (s_save.loadResult == LOAD_FAILED) {
        if (s_loadError[0]) ShowReason();
        Message("ZEDEDUV_LOADGAMEFAIL", SAVE_MESSAGE_TIME);
    }
    if (s_save.loadResult == LOAD_NOT_FOUND) Message("ZEDEDUV_SAVEGAME_FNF", SAVE_MESSAGE_TIME);
    s_save.loadResult = LOAD_OK;
}
