#include "world/saverq.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mission/save.h"
#include "platform/files/files.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "terrain/snap.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/tick.h"

uint8_t SavesAllowed;
uint8_t SavesLeft;

namespace {

const uint8_t kMagic[4] = { 'K', 'V', 'Q', 'S' };
const int32_t kVersion = 2;
// The object flags a save keeps: alive or not, and the husk shown.
const uint32_t kSavedFlags = DCB_NOT_ALIVE | DCB_HUSK;

enum
{
    LOAD_OK = 0,
    LOAD_FAILED = 1,
    LOAD_NOT_FOUND = 2,
};

// Results of writing a save.
enum
{
    SAVE_OK = 0,
    SAVE_NO_SAVES_LEFT = 1,
    SAVE_NO_MISSION = 2,
    SAVE_NO_FILE = 3,
    SAVE_NO_WRITE = 4,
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

Dcb* (*const kLinks[SAVEFILE_LINKS])(Dcb*) = {
    [](Dcb* o) -> Dcb* { return o->carried; },
    [](Dcb* o) -> Dcb* { return o->mounted_on; },
    [](Dcb* o) -> Dcb* { return o->link; },
    [](Dcb* o) -> Dcb* { return o->support; },
    [](Dcb* o) -> Dcb* { return o->damage_source; },
};

void SetLink(Dcb* o, int k, Dcb* to)
{
    switch (k) {
    case 0:
        o->carried = to;
        break;
    case 1:
        o->mounted_on = to;
        break;
    case 2:
        o->link = to;
        break;
    case 3:
        o->support = to;
        break;
    default:
        o->damage_source = to;
        break;
    }
}

void PutRecord(uint8_t* p, Dcb* o, uint16_t index)
{
    le_PutU16(p, index);
    le_PutU32(p + 2, (uint32_t)o->type_index);
    le_PutU32(p + 6, (uint32_t)o->place.x);
    le_PutU32(p + 10, (uint32_t)o->place.y);
    le_PutU32(p + 14, (uint32_t)o->place.z);
    le_PutU32(p + 18, (uint32_t)o->place.yaw);
    le_PutU32(p + 22, (uint32_t)o->place.pitch);
    le_PutU32(p + 26, (uint32_t)o->place.roll);
    le_PutU16(p + 30, (uint16_t)o->hit_points);
    le_PutU32(p + 32, o->flags);
    for (int k = 0; k < SAVEFILE_LINKS; k++)
        le_PutU16(p + 36 + 2 * k, save_ObjectToIndex(kLinks[k](o)));
}

void FixedText(uint8_t* p, size_t width, const char* text)
{
    memset(p, 0, width);
    const size_t n = text ? strnlen(text, width - 1) : 0;
    if (n) memcpy(p, text, n);
}

bool ExistsOnDisk(const char* path)
{
    // Saved games are always files of the folder, whatever the archives hold.
    const int old = file_SetDirectoryMode(1);
    const int exists = file_ExistsOnDisk(path);
    file_SetDirectoryMode(old);
    return exists != 0;
}

int WriteSave(const char* path, const char* description)
{
    if (SavesLeft == 0) return SAVE_NO_SAVES_LEFT;
    if (!MissionFileName[0]) return SAVE_NO_MISSION;
    size_t size = 0;
    uint8_t* bytes = savefile_Build(MissionFileName, description, &size);
    if (!bytes) return SAVE_NO_FILE;
    const int r = plat_WriteFileReplacing(path, bytes, size);
    free(bytes);
    if (r != 0) return SAVE_NO_WRITE;
    SavesLeft--;
    // The object list beside it, for looking into what was saved.
    world_DumpObjects(path);
    // And the slot's picture; the save stands whether or not it was written.
    snap_WritePcx(path);
    return SAVE_OK;
}

} // namespace

uint16_t save_ObjectToIndex(const Dcb* object)
{
    const int32_t i = dcb_NetIndex(object);
    return i < 0 ? 0 : (uint16_t)(i + 1);
}

Dcb* save_IndexToObject(int32_t index)
{
    return index <= 0 || index > DCB_TOTAL ? nullptr : dcb_ByNetIndex(index - 1);
}

int savefile_Parse(const uint8_t* data, size_t size, SaveFileView* out)
{
    if (!data || size < SAVEFILE_HEADER_V1 || memcmp(data, kMagic, 4) != 0) return -1;
    ByteReader r = br_Make(data + 4, size - 4);
    SaveFileView v = {};
    v.version = br_U16(&r);
    v.count = br_U16(&r);
    if ((v.version != 1 && v.version != kVersion) || v.count > SAVEFILE_MAX_RECORDS) return -1;
    if (!br_Text(&r, v.mission, sizeof v.mission, SAVEFILE_MISSION)) return -1;
    if (!br_Text(&r, v.description, sizeof v.description, SAVEFILE_DESCRIPTION)) return -1;
    v.savesLeft = br_U8(&r);
    v.savesAllowed = br_U8(&r);
    br_U16(&r);
    const size_t header = v.version == 1 ? SAVEFILE_HEADER_V1 : SAVEFILE_HEADER;
    if (v.version != 1) v.gameTime = br_U32(&r);
    if (r.bad || size != header + (size_t)v.count * SAVEFILE_RECORD) return -1;
    v.records = data + header;
    for (int32_t n = 0; n < v.count; n++) {
        const uint8_t* p = v.records + (size_t)n * SAVEFILE_RECORD;
        if (le_U16(p) >= SAVEFILE_MAX_RECORDS) return -1;
        for (int k = 0; k < SAVEFILE_LINKS; k++)
            if (le_U16(p + 36 + 2 * k) > DCB_TOTAL) return -1;
    }
    if (out) *out = v;
    return 0;
}

int savefile_Record(const SaveFileView* v, int32_t n, SaveRecord* out)
{
    if (!v || !v->records || n < 0 || n >= v->count || n >= SAVEFILE_MAX_RECORDS) return -1;
    const uint8_t* p = v->records + (size_t)n * SAVEFILE_RECORD;
    SaveRecord s = {};
    s.index = le_U16(p);
    s.type_index = le_I32(p + 2);
    s.x = le_I32(p + 6);
    s.y = le_I32(p + 10);
    s.z = le_I32(p + 14);
    s.yaw = le_U32(p + 18);
    s.pitch = le_U32(p + 22);
    s.roll = le_U32(p + 26);
    s.hit_points = le_I16(p + 30);
    s.flags = le_U32(p + 32);
    for (int k = 0; k < SAVEFILE_LINKS; k++)
        s.links[k] = le_U16(p + 36 + 2 * k);
    *out = s;
    return 0;
}

uint8_t* savefile_Build(const char* mission, const char* description, size_t* size)
{
    int32_t count = 0;
    for (int32_t i = 0; OItems && i < SAVEFILE_MAX_RECORDS; i++)
        if (OItems[i].type_index) count++;
    const size_t bytes = SAVEFILE_HEADER + (size_t)count * SAVEFILE_RECORD;
    uint8_t* p = (uint8_t*)calloc(1, bytes);
    if (!p) return nullptr;
    memcpy(p, kMagic, 4);
    le_PutU16(p + 4, (uint16_t)kVersion);
    le_PutU16(p + 6, (uint16_t)count);
    FixedText(p + 8, SAVEFILE_MISSION, mission);
    FixedText(p + 40, SAVEFILE_DESCRIPTION, description);
    p[104] = SavesLeft;
    p[105] = SavesAllowed;
    le_PutU32(p + 108, save_GameTime());
    uint8_t* rec = p + SAVEFILE_HEADER;
    for (int32_t i = 0; OItems && i < SAVEFILE_MAX_RECORDS; i++) {
        if (!OItems[i].type_index) continue;
        PutRecord(rec, &OItems[i], (uint16_t)i);
        rec += SAVEFILE_RECORD;
    }
    if (size) *size = bytes;
    return p;
}

int32_t savefile_Apply(const SaveFileView* v, const char* mission)
{
    if (!v || !OItems || str_ICmp(v->mission, mission ? mission : "") != 0) return -1;
    int32_t applied = 0;
    for (int32_t n = 0; n < v->count; n++) {
        SaveRecord s;
        if (savefile_Record(v, n, &s) != 0) break;
        Dcb* o = dcb_ByNetIndex(s.index);
        if (!o || o->type_index == 0 || o->type_index != s.type_index) {
            sys_ErrLogF("save: object %d is no longer of type %d", (int)s.index, (int)s.type_index);
            continue;
        }
        o->place = { s.x, s.y, s.z, (BinAngle)s.yaw, (BinAngle)s.pitch, (BinAngle)s.roll };
        o->prev_place = o->place;
        o->velocity = { 0, 0, 0 };
        o->hit_points = s.hit_points;
        o->flags = (o->flags & ~kSavedFlags) | (s.flags & kSavedFlags);
        for (int k = 0; k < SAVEFILE_LINKS; k++)
            SetLink(o, k, save_IndexToObject(s.links[k]));
        move_BuildTransform(o);
        dcb_MarkDirty(o);
        applied++;
    }
    return applied;
}

void save_SlotFileName(const char* mission, int32_t slot, char* out, size_t cap)
{
    char base[SAVEFILE_MISSION];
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
    const int r = WriteSave(path, description);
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
    MissionEndCode = 4;
    SaveLoadPending = 1;
    str_Copy(s_save.loadPath, sizeof s_save.loadPath, path);
}

void save_ApplyPending(int32_t slot)
{
    char path[64];
    save_SlotFileName(MissionFileName, slot, path, sizeof path);
    save_RequestLoadFile(path);
}

int save_LoadPending()
{
    if (NetGame) return 0;
    if (!ExistsOnDisk(s_save.loadPath)) {
        s_save.loadResult = LOAD_NOT_FOUND;
        return 0;
    }
    const int old = file_SetDirectoryMode(1);
    int32_t size = 0;
    uint8_t* data = (uint8_t*)file_LoadFileSizedEx(s_save.loadPath, &size);
    file_SetDirectoryMode(old);
    SaveFileView v;
    int32_t applied = -1;
    if (data && size > 0 && savefile_Parse(data, (size_t)size, &v) == 0) {
        applied = savefile_Apply(&v, MissionFileName);
        if (applied >= 0) {
            SavesLeft = (uint8_t)(v.savesLeft > SavesAllowed ? SavesAllowed : v.savesLeft);
            save_SetGameTime(v.gameTime);
        }
    }
    if (data) mem_Free(data);
    if (applied < 0) {
        sys_ErrLogF("save: \"%s\" could not be loaded", s_save.loadPath);
        Message("ZEDEDUV_LOADGAMEFAIL", SAVE_MESSAGE_TIME);
        s_save.loadResult = LOAD_FAILED;
        return 0;
    }
    world_RebuildNearLists();
    Message("ZEDEDUV_LOADGAME", LOAD_MESSAGE_TIME);
    s_save.loadResult = LOAD_OK;
    return 1;
}

void save_ReportResult()
{
    if (s_save.loadResult == LOAD_FAILED) Message("ZEDEDUV_LOADGAMEFAIL", SAVE_MESSAGE_TIME);
    if (s_save.loadResult == LOAD_NOT_FOUND) Message("ZEDEDUV_SAVEGAME_FNF", SAVE_MESSAGE_TIME);
    s_save.loadResult = LOAD_OK;
}
