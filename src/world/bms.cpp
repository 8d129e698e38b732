/*
 * Reads a binary mission file into the world and writes one from data in memory. world_ReadBms
 * goes through the sections in file order: header, two blocks, placement rows for four pools,
 * paths, teams, areas, events and boxes. dcb_FromPlacement turns a placement row into an object,
 * and AddPartObjects then adds the parts those objects carry. world_BindItemDefs works on the
 * filled pools afterwards, setting up models and running the init handlers. A section that cannot
 * be read ends in Fail, which clears the world again.
 */
#include "world/bms.h"

#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/crc.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/str.h"
#include "mission/event.h"
#include "mp/gamelimits.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "render/models/gpm.h"
#include "render/shadow.h"
#include "world/area.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/world.h"

static MissionPath s_paths[BMS_PATHS];
static MissionBox s_boxes[BMS_BOXES];
static int32_t s_boxCount;
static int32_t s_thinkPhase;
static int32_t s_playerClass;
// What world_GetBmsCrc gives when no file has been loaded. mission_CheckFile puts it back at its
// start, so a failed load does not leave the CRC of an earlier mission.
static uint32_t s_crc = 0xCCCCCCCCu;

const char* const BmsTooManyFormats[4] = {
    "Too many items %i (max is %i)",
    "Too many decorations %i (max is %i)",
    "Too many markers %i (max is %i)",
    "Too many organics %i (max is %i)",
};
// Indexed by section number in the order items, decorations, markers, organics. BmsTooManyFormats,
// the header's counts and the pools in world_ReadBms use the same order, so all of them must
// change together.
static const int32_t PoolLimits[4] = { DCB_MITEMS, DCB_DITEMS, DCB_MARKERS, DCB_OITEMS };

// ---- header ----

static void GetText(char* dst, size_t cap, const uint8_t* src, size_t n)
{
    // A file field may fill all n bytes without a closing zero, so the length is bounded by n
    // first and by cap - 1 after that. A full 16-byte field going into a 16-byte buffer keeps 15
    // characters. cap must be at least 1.
    size_t len = strnlen((const char*)src, n);
    if (len >= cap) len = cap - 1;
    memcpy(dst, src, len);
    dst[len] = 0;
}

static void PutText(uint8_t* dst, size_t n, const char* src)
{
    memset(dst, 0, n);
    // With n - 1 the last byte stays zero however long src is: a 16-byte field takes 15
    // characters.
    size_t len = strnlen(src, n - 1);
    memcpy(dst, src, len);
}

int mission_ParseHeader(const uint8_t* b, MissionHeader* h)
{
    memset(h, 0, sizeof *h);
    // Read as a signed byte, so a stored 200 becomes -56 and fails the version test at the end.
    h->version = (int8_t)b[3];
    GetText(h->name, sizeof h->name, b + MHDR_NAME, 64);
    GetText(h->terrain, sizeof h->terrain, b + MHDR_TERRAIN, 16);
    GetText(h->dialog, sizeof h->dialog, b + MHDR_DIALOG, 32);
    GetText(h->loadout, sizeof h->loadout, b + MHDR_LOADOUT, 16);
    h->color_scheme = le_I32(b + 132);
    h->flags = le_U32(b + 136);
    h->fire_missions = le_I32(b + 148);
    h->terrain_value = le_I32(b + 152);
    h->fog_level = le_I32(b + 156);
    h->fog_color = le_U32(b + 160);
    for (int i = 0; i < 4; i++)
        h->counts[i] = le_I32(b + MHDR_ITEMS + 4 * i);
    h->script_bound = le_I32(b + 180);
    h->precipitation = le_I32(b + 184);
    GetText(h->tileStrip, sizeof h->tileStrip, b + MHDR_TILESTRIP, 31);
    GetText(h->environment, sizeof h->environment, b + MHDR_ENVIRONMENT, 275);
    h->saves = b[MHDR_SAVES];
    h->area_count = le_I16(b + MHDR_AREA_COUNT);
    h->block1 = le_I16(b + MHDR_BLOCK1);
    h->block2 = le_I16(b + MHDR_BLOCK2);
    // The fields are filled in even when the result is -1, so callers have to check it before they
    // use h. Versions above BMS_VERSION pass here; HeaderOnly accepts that one version alone.
    return memcmp(b, "BMS", 3) == 0 && h->version >= BMS_VERSION ? 0 : -1;
}

void mission_FormatHeader(const MissionHeader* h, uint8_t* b)
{
    // The buffer is not cleared first: bytes that belong to none of these fields keep what the
    // caller had in them.
    memcpy(b, "BMS", 3);
    b[3] = (uint8_t)h->version;
    PutText(b + MHDR_NAME, 64, h->name);
    PutText(b + MHDR_TERRAIN, 16, h->terrain);
    PutText(b + MHDR_DIALOG, 32, h->dialog);
    PutText(b + MHDR_LOADOUT, 16, h->loadout);
    le_PutU32(b + 132, (uint32_t)h->color_scheme);
    le_PutU32(b + 136, h->flags);
    le_PutU32(b + 148, (uint32_t)h->fire_missions);
    le_PutU32(b + 152, (uint32_t)h->terrain_value);
    le_PutU32(b + 156, (uint32_t)h->fog_level);
    le_PutU32(b + 160, h->fog_color);
    for (int i = 0; i < 4; i++)
        le_PutU32(b + MHDR_ITEMS + 4 * i, (uint32_t)h->counts[i]);
    le_PutU32(b + 180, (uint32_t)h->script_bound);
    le_PutU32(b + 184, (uint32_t)h->precipitation);
    PutText(b + MHDR_TILESTRIP, 31, h->tileStrip);
    PutText(b + MHDR_ENVIRONMENT, 275, h->environment);
    b[MHDR_SAVES] = h->saves;
    le_PutU16(b + MHDR_AREA_COUNT, (uint16_t)h->area_count);
    le_PutU16(b + MHDR_BLOCK1, (uint16_t)h->block1);
    le_PutU16(b + MHDR_BLOCK2, (uint16_t)h->block2);
}

// ---- rows ----

void mission_ReadPlacement(const uint8_t* r, MissionPlacement* p)
{
    // The offsets are those of the file row, not of the struct. Bytes outside the fields, such as
    // 77 to 83 or 148, are not kept, so a row that is read and written again has zeros there.
    memset(p, 0, sizeof *p);
    p->item_id = le_I32(r + 0);
    p->name_number = le_I32(r + 4);
    p->mission_id = le_I32(r + 8);
    p->flags = le_U32(r + 12);
    p->x = le_I32(r + 16);
    p->y = le_I32(r + 20);
    p->z = le_I32(r + 24);
    p->radius = le_I32(r + 28);
    p->skill_cut[0] = le_I16(r + 32);
    p->skill_cut[1] = le_I16(r + 34);
    p->ai_ratio[0] = le_I32(r + 36);
    p->ai_ratio[1] = le_I32(r + 40);
    p->ai_distance2 = le_I32(r + 44);
    p->ai_distance3 = le_I32(r + 48);
    p->heading = le_I16(r + 52);
    p->pitch = le_I16(r + 54);
    p->ai_facing = le_I16(r + 56);
    for (int i = 0; i < 4; i++)
        p->ai_time[i] = le_I16(r + 58 + 2 * i);
    p->alert_level = r[66];
    p->side = r[67];
    p->max_players = (int8_t)r[68];
    p->min_players = (int8_t)r[69];
    p->ai_byte[0] = (int8_t)r[70];
    p->ai_byte[1] = (int8_t)r[71];
    p->team = (int8_t)r[72];
    p->path_group = (int8_t)r[73];
    p->path_start = (int8_t)r[74];
    p->turn_angle = (int8_t)r[75];
    p->unit = (int8_t)r[76];
    p->ai_time5 = le_U32(r + 84);
    p->waypoint_number = le_I32(r + 88);
    p->waypoint_value = le_U32(r + 97);
    // Copied as 8 raw bytes: a name of 8 characters has no zero behind it.
    memcpy(p->ai_name, r + 109, 8);
    GetText(p->key_text, sizeof p->key_text, r + 117, 31);
    p->group = r[149];
    p->placement_byte = r[150];
    p->waypoint_link = le_I16(r + 152);
    p->ai_distance1 = le_I32(r + 156);
    p->marker_number = le_I32(r + 160);
    p->placement_byte2 = r[168];
}

void mission_WritePlacement(const MissionPlacement* p, uint8_t* r)
{
    // The offsets mirror mission_ReadPlacement and must change with it. mission_WriteBms uses one
    // buffer for all its rows, and the clearing keeps bytes of the previous row out of the gaps.
    memset(r, 0, BMS_ROW_BYTES);
    le_PutU32(r + 0, (uint32_t)p->item_id);
    le_PutU32(r + 4, (uint32_t)p->name_number);
    le_PutU32(r + 8, (uint32_t)p->mission_id);
    le_PutU32(r + 12, p->flags);
    le_PutU32(r + 16, (uint32_t)p->x);
    le_PutU32(r + 20, (uint32_t)p->y);
    le_PutU32(r + 24, (uint32_t)p->z);
    le_PutU32(r + 28, (uint32_t)p->radius);
    le_PutU16(r + 32, (uint16_t)p->skill_cut[0]);
    le_PutU16(r + 34, (uint16_t)p->skill_cut[1]);
    le_PutU32(r + 36, (uint32_t)p->ai_ratio[0]);
    le_PutU32(r + 40, (uint32_t)p->ai_ratio[1]);
    le_PutU32(r + 44, (uint32_t)p->ai_distance2);
    le_PutU32(r + 48, (uint32_t)p->ai_distance3);
    le_PutU16(r + 52, (uint16_t)p->heading);
    le_PutU16(r + 54, (uint16_t)p->pitch);
    le_PutU16(r + 56, (uint16_t)p->ai_facing);
    for (int i = 0; i < 4; i++)
        le_PutU16(r + 58 + 2 * i, (uint16_t)p->ai_time[i]);
    r[66] = p->alert_level;
    r[67] = p->side;
    r[68] = (uint8_t)p->max_players;
    r[69] = (uint8_t)p->min_players;
    r[70] = (uint8_t)p->ai_byte[0];
    r[71] = (uint8_t)p->ai_byte[1];
    r[72] = (uint8_t)p->team;
    r[73] = (uint8_t)p->path_group;
    r[74] = (uint8_t)p->path_start;
    r[75] = (uint8_t)p->turn_angle;
    r[76] = (uint8_t)p->unit;
    le_PutU32(r + 84, p->ai_time5);
    le_PutU32(r + 88, (uint32_t)p->waypoint_number);
    le_PutU32(r + 97, p->waypoint_value);
    memcpy(r + 109, p->ai_name, 8);
    PutText(r + 117, 31, p->key_text);
    r[149] = p->group;
    r[150] = p->placement_byte;
    le_PutU16(r + 152, (uint16_t)p->waypoint_link);
    le_PutU32(r + 156, (uint32_t)p->ai_distance1);
    le_PutU32(r + 160, (uint32_t)p->marker_number);
    r[168] = p->placement_byte2;
}

static void ReadPath(const uint8_t* b, MissionPath* p)
{
    p->flags = le_U32(b);
    int32_t count = le_I32(b + 4);
    // Holds the count to 0..BMS_PATH_MARKERS, so a walk over the markers stays inside the array;
    // -3 becomes 0. The loop below converts every marker place, also those past the count.
    p->count = count < 0 ? 0 : count > BMS_PATH_MARKERS ? BMS_PATH_MARKERS : count;
    // A marker index outside the markers pool names no marker.
    for (int i = 0; i < BMS_PATH_MARKERS; i++) {
        int32_t m = le_I32(b + 8 + 4 * i);
        p->markers[i] = m >= 0 && m < DCB_MARKERS ? m : -1;
    }
    // A path of one marker gets this bit whatever the file says. The test uses the count after it
    // has been held in range.
    if (p->count == 1) p->flags |= 1;
}

static void ReadBox(const uint8_t* b, MissionBox* box)
{
    for (int i = 0; i < 3; i++) {
        // The file may give the two corners in either order: 500 and 200 become min 200 and max
        // 500. Left unsorted, such a box would contain no point in mission_BoxAt.
        int32_t lo = le_I32(b + 4 * i), hi = le_I32(b + 12 + 4 * i);
        box->min[i] = lo < hi ? lo : hi;
        box->max[i] = lo < hi ? hi : lo;
    }
    box->type = le_I32(b + 24);
    memcpy(box->value, b + 28, 8);
}

static void ReadArea(const uint8_t* b, MissionArea* a)
{
    memset(a, 0, sizeof *a);
    a->id = le_I32(b);
    a->xMin = le_I32(b + 4);
    a->xMax = le_I32(b + 8);
    a->yMin = le_I32(b + 12);
    a->yMax = le_I32(b + 16);
    a->zMin = le_I32(b + 20);
    a->zMax = le_I32(b + 24);
    // The file holds a 32-bit word here, of which the low byte is kept. AREA_BOUNDARY and
    // AREA_Z_VALID both lie in that byte.
    a->flags = (uint8_t)le_U32(b + 28);
}

// ---- writer ----

int mission_WriteBms(ByteBuffer* out, const MissionFileData* d)
{
    // These tests come before the first write, so a refusal leaves out untouched. The area limit
    // comes from the header's signed 16-bit count: 40000 areas would be read back as -25536.
    if (!out || !d || d->areaCount < 0 || d->areaCount > 32767 || d->boxCount < 0 || d->block1Length < 0
        || d->block2Length < 0 || (d->block1Length && !d->block1) || (d->block2Length && !d->block2))
        return -1;
    for (int s = 0; s < 4; s++)
        if (d->rowCounts[s] < 0 || (d->rowCounts[s] && !d->rows[s])) return -1;
    uint8_t header[BMS_HEADER_BYTES];
    memcpy(header, d->header, sizeof header);
    // The row counts come from the data, whatever d->header says. Only the local copy is changed.
    for (int s = 0; s < 4; s++)
        le_PutU32(header + MHDR_ITEMS + 4 * s, (uint32_t)d->rowCounts[s]);
    le_PutU16(header + MHDR_AREA_COUNT, (uint16_t)d->areaCount);
    le_PutU16(header + MHDR_BLOCK1, (uint16_t)d->block1Length);
    le_PutU16(header + MHDR_BLOCK2, (uint16_t)d->block2Length);
    bytebuf_Write(out, header, sizeof header);
    if (d->block1Length) bytebuf_Write(out, d->block1, d->block1Length);
    if (d->block2Length) bytebuf_Write(out, d->block2, d->block2Length);
    uint8_t row[BMS_ROW_BYTES];
    for (int s = 0; s < 4; s++)
        for (int32_t i = 0; i < d->rowCounts[s]; i++) {
            mission_WritePlacement(&d->rows[s][i], row);
            bytebuf_Write(out, row, sizeof row);
        }
    for (int g = 0; g < BMS_PATHS; g++) {
        // The path section has a fixed size, so without paths its rows are still written, as
        // zeros. The same goes for the teams below.
        const MissionPath* p = d->paths ? &d->paths[g] : nullptr;
        bytebuf_WriteU32(out, p ? p->flags : 0);
        bytebuf_WriteU32(out, p ? (uint32_t)p->count : 0);
        for (int i = 0; i < BMS_PATH_MARKERS; i++)
            bytebuf_WriteU32(out, p ? (uint32_t)p->markers[i] : 0);
    }
    for (int t = 0; t < BMS_TEAM_ROWS; t++) {
        uint8_t team[BMS_TEAM_BYTES] = {};
        if (d->teams) {
            le_PutU32(team, d->teams[t].word);
            le_PutU32(team + 8, (uint32_t)d->teams[t].words[0]);
            le_PutU32(team + 12, (uint32_t)d->teams[t].words[1]);
        }
        bytebuf_Write(out, team, sizeof team);
    }
    // world_ReadBms skips this block by its size alone, so it has to be there in full length
    // although it carries nothing.
    uint8_t discard[BMS_DISCARD_ROWS * BMS_DISCARD_BYTES] = {};
    bytebuf_Write(out, discard, sizeof discard);
    for (int32_t i = 0; i < d->areaCount; i++) {
        const MissionArea& a = d->areas[i];
        const int32_t words[7] = { a.id, a.xMin, a.xMax, a.yMin, a.yMax, a.zMin, a.zMax };
        for (int32_t w : words)
            bytebuf_WriteU32(out, (uint32_t)w);
        bytebuf_WriteU32(out, a.flags);
    }
    if (d->events && d->eventsSize) {
        bytebuf_Write(out, d->events, (int32_t)d->eventsSize);
    } else {
        // The box count is looked for right behind the events, so twelve zero bytes hold the
        // section's place when there are none.
        uint8_t none[12] = {};
        bytebuf_Write(out, none, sizeof none);
    }
    bytebuf_WriteU32(out, (uint32_t)d->boxCount);
    for (int32_t i = 0; i < d->boxCount; i++) {
        const MissionBox& b = d->boxes[i];
        for (int k = 0; k < 3; k++)
            bytebuf_WriteU32(out, (uint32_t)b.min[k]);
        for (int k = 0; k < 3; k++)
            bytebuf_WriteU32(out, (uint32_t)b.max[k]);
        bytebuf_WriteU32(out, (uint32_t)b.type);
        bytebuf_Write(out, b.value, sizeof b.value);
    }
    return 0;
}

// ---- state ----

const uint8_t* mission_HeaderBytes()
{
    return MissionHeaderBytes;
}

void mission_SetHeaderBytes(const uint8_t* bytes)
{
    memcpy(MissionHeaderBytes, bytes, BMS_HEADER_BYTES);
}

void mission_ClearHeader()
{
    memset(MissionHeaderBytes, 0, sizeof MissionHeaderBytes);
}

void mission_SetName(const char* name)
{
    PutText(MissionHeaderBytes + MHDR_NAME, 64, name ? name : "");
}

const char* mission_Name()
{
    // Points into the shared header bytes: the text changes with the next mission_SetName or
    // header load, so copy it to keep it.
    return (const char*)MissionHeaderBytes + MHDR_NAME;
}

const MissionPath* mission_Path(int32_t group)
{
    return group >= 0 && group < BMS_PATHS ? &s_paths[group] : nullptr;
}

int32_t mission_BoxCount()
{
    return s_boxCount;
}

const MissionBox* mission_Box(int32_t index)
{
    return index >= 0 && index < s_boxCount ? &s_boxes[index] : nullptr;
}

const MissionBox* mission_BoxAt(int32_t type, int32_t x, int32_t y, int32_t z)
{
    const MissionBox* found = nullptr;
    const int32_t p[3] = { x, y, z };
    for (int32_t i = 0; i < s_boxCount; i++) {
        const MissionBox& b = s_boxes[i];
        if (b.type != type) continue;
        bool inside = true;
        // Both edges are exclusive: with min 0 and max 65536, points at 0 and at 65536 are
        // outside. world_PointInArea counts its edges as inside.
        for (int k = 0; k < 3; k++)
            inside = inside && b.min[k] < p[k] && p[k] < b.max[k];
        // The search goes on after a hit, so where boxes of one type overlap, the last in the
        // table wins.
        if (inside) found = &b;
    }
    return found;
}

int mission_AddBox(const uint8_t* record)
{
    if (!record || s_boxCount >= BMS_BOXES) return -1;
    // The record must hold 36 bytes: six corner values, the type and eight value bytes.
    ReadBox(record, &s_boxes[s_boxCount++]);
    return 0;
}

void mission_ClearTables()
{
    memset(s_paths, 0, sizeof s_paths);
    memset(s_boxes, 0, sizeof s_boxes);
    s_boxCount = 0;
}

void mission_ResetThinkPhase()
{
    // dcb_FromPlacement carries the phase on from object to object. Placing the same rows after a
    // reset gives the same think timers again.
    s_thinkPhase = 0;
}

void mission_SetPlayerClass(int32_t charClass)
{
    s_playerClass = charClass;
}

int32_t mission_PlayerClass()
{
    return s_playerClass;
}

uint32_t world_GetBmsCrc()
{
    return s_crc;
}

// ---- reading through the file manager ----

static int32_t Open(const char* path, int32_t fromDisk)
{
    // Opening, reading and seeking each have two forms while file_Close serves both, so fromDisk
    // must keep its value from the open to the close.
    return fromDisk ? file_Open(path) : file_OpenEx(path);
}

static bool ReadExact(int32_t fromDisk, void* buffer, int32_t count)
{
    if (count == 0) return true;
    return (fromDisk ? file_Read(buffer, count) : file_ReadEx(buffer, count)) == count;
}

static bool Skip(int32_t fromDisk, int32_t count)
{
    uint8_t chunk[512];
    while (count > 0) {
        // 1300 bytes go in steps of 512, 512 and 276. A count of 0 or less reads nothing and
        // succeeds, which is why world_ReadBms refuses negative lengths beforehand.
        int32_t n = count < (int32_t)sizeof chunk ? count : (int32_t)sizeof chunk;
        if (!ReadExact(fromDisk, chunk, n)) return false;
        count -= n;
    }
    return true;
}

static int32_t FileSize(const char* path, int32_t fromDisk)
{
    if (!fromDisk) return file_FileSizeEx(path);
    if (file_Open(path) < 0) return -1;
    int32_t end = file_Seek(0, 2);
    file_Close();
    return end;
}

static uint8_t* LoadWhole(const char* path, int32_t fromDisk, int32_t* size)
{
    *size = 0;
    if (!fromDisk) return (uint8_t*)file_LoadFileSizedEx(path, size);
    if (file_Open(path) < 0) return nullptr;
    int32_t end = file_Seek(0, 2);
    uint8_t* block = nullptr;
    // Measuring left the position at the end, so it has to go back to 0 before the read. An empty
    // file gives no block. The size goes out only together with a block, which the caller releases
    // with mem_Free.
    if (end > 0 && file_Seek(0, 0) == 0) {
        block = (uint8_t*)mem_AllocTagged(end, 4, 0, "Mission CRC");
        if (block && file_Read(block, end) != end) block = (uint8_t*)mem_Free(block);
    }
    file_Close();
    if (block) *size = end;
    return block;
}

int mission_CheckFile(const char* path, int32_t fromDisk)
{
    s_crc = 0xCCCCCCCCu;
    int32_t size = 0;
    uint8_t* whole = LoadWhole(path, fromDisk, &size);
    if (whole) {
        s_crc = crc_Compute(whole, (size_t)size);
        mem_Free(whole);
    } else if (FileSize(path, fromDisk) > 0) {
        // A file with bytes that could not be loaded: the heap tells why.
        mem_DumpMainHeap("_crcfail.txt");
    }
    // The CRC step does not decide the result. The file is opened afresh, and the answer depends
    // on its header alone.
    if (Open(path, fromDisk) < 0) {
        sys_ErrLogF("Mission file %s: cannot be opened", path);
        return 0;
    }
    uint8_t header[BMS_HEADER_BYTES];
    bool read = ReadExact(fromDisk, header, sizeof header);
    file_Close();
    MissionHeader h;
    if (!read || mission_ParseHeader(header, &h) != 0) {
        sys_ErrLogF("Mission file %s: %s: refused", path,
            !read ? "shorter than its 616-byte header" : "no mission header (\"BMS\" and a version of 17 or more)");
        return 0;
    }
    // A count above its pool's limit is announced but does not refuse the file; world_ReadBms
    // reads over the rows that do not fit.
    for (int s = 0; s < 4; s++)
        if (h.counts[s] > PoolLimits[s] || h.counts[s] < 0) {
            char text[96];
            str_Format(text, sizeof text, BmsTooManyFormats[s], h.counts[s], PoolLimits[s]);
            sys_ErrorBox("Error", text);
        }
    return 1;
}

// ---- placement ----

static bool RowPassesFilters(const MissionPlacement* r, const ItemDef* def)
{
    // A minimum also demands a network game: outside one the row is dropped, and with a minimum of
    // 8 a player limit of 4 drops it too. The maximum below has an effect only in a network game.
    if ((r->flags & BMS_MIN_PLAYERS) && (!NetGame || NetPlayerLimit < r->min_players)) return false;
    if ((r->flags & BMS_MAX_PLAYERS) && NetGame && NetPlayerLimit > r->max_players) return false;
    if ((r->flags & BMS_SINGLE_ONLY) && NetGame) return false;
    if ((r->flags & BMS_NET_ONLY) && !NetGame) return false;
    // For a four-team item this answer is final and the side test below is not reached.
    if (def && (def->attrib & ITEMA_4TEAM))
        return NetGame && (NetGameType == 1 || NetGameType == 3 || NetGameType == 8) && NetTeamCount == 4;
    if (NetTeamCount != 4 && (r->side == 3 || r->side == 4)) return false;
    return true;
}

// Maps placement flags to AI options. The bits are numbered differently on the two sides, so the
// flags cannot be copied over as they are: flags 0x5 give options 0x1 and 0x8, together 0x9. A
// flag without a row here sets no option.
static const struct
{
    uint32_t from, to;
} AiOptionMap[] = {
    { 0x1, 0x1 },
    { 0x2, 0x2 },
    { 0x4, 0x8 },
    { 0x8, 0x4 },
    { 0x100, 0x10 },
    { 0x200, 0x20 },
    { 0x400, 0x100 },
    { 0x800, 0x200 },
    { 0x1000, 0x400 },
    { 0x2000, 0x800 },
    { 0x8000, 0x8000 },
    { 0x10000, 0x10000 },
    { 0x4000, 0x40000 },
    { 0x40000, 0x80000 },
    { 0x80000, 0x100000 },
    { 0x100000, 0x200000 },
};

static int32_t Skill(int16_t cut)
{
    // A cut of 30 leaves 70 and a cut of 120 is held at 0. Nothing limits the top: a cut of -20
    // gives 120.
    int32_t v = 100 - cut;
    return v < 0 ? 0 : v;
}

static void FillAiData(Dcb* o, const MissionPlacement* r)
{
    // The object's place must be set before this call, as the home position and yaw are taken from
    // it. If no AI block is to be had, the object is still placed, without these values.
    ItemAiData* ai = dcb_AllocAiData(o);
    if (!ai) return;
    ai->order_pending = 0;
    memset(ai->ai_name, 0, sizeof ai->ai_name);
    memcpy(ai->ai_name, r->ai_name, 8);
    for (const auto& m : AiOptionMap)
        if (r->flags & m.from) ai->options |= m.to;
    if (r->flags & BMS_AI_TARGET_START) {
        o->class_block.class_word[0] = 0x14000000;
        o->class_words_b[0] = 0x10000;
    }
    ai->home = FixedVec { o->place.x, o->place.y, o->place.z };
    ai->home_yaw = o->place.yaw;
    ai->alert_level = r->alert_level;
    ai->ai_byte[0] = r->ai_byte[0];
    ai->ai_byte[1] = r->ai_byte[1];
    ai->skill[0] = Skill(r->skill_cut[0]);
    ai->skill[1] = Skill(r->skill_cut[1]);
    // Hundredths to 16.16: 50 becomes 32768. The product is made in 64 bits, as a large file value
    // times 65536 would not fit 32.
    for (int i = 0; i < 2; i++)
        ai->ratio[i] = (int32_t)((int64_t)r->ai_ratio[i] * 65536 / 100);
    // Under this header flag a first ratio above 19660 loses 9830: 50 falls from 32768 to 22938,
    // while 30 gives exactly 19660 and stays.
    if ((le_U32(MissionHeaderBytes + MHDR_FLAGS) & 0x100000) && ai->ratio[0] > 19660) ai->ratio[0] -= 9830;
    int32_t third = r->ai_distance3;
    // A first or second distance of 0 takes the third one: 0, 200 and 150 give 150, 200 and 150,
    // each times 65536. The unsigned product wraps on a huge value, where a signed one would be
    // undefined.
    ai->distance[0] = (int32_t)((uint32_t)(r->ai_distance1 ? r->ai_distance1 : third) * 65536u);
    ai->distance[1] = (int32_t)((uint32_t)(r->ai_distance2 ? r->ai_distance2 : third) * 65536u);
    ai->distance[2] = (int32_t)((uint32_t)third * 65536u);
    // Degrees to parts of a turn, with 65536 to the circle for the facing (90 gives 16384) and 256
    // for the turn angle (45 gives 32).
    ai->facing = r->ai_facing * 65536 / 360;
    ai->turn_angle = r->turn_angle * 256 / 360;
    for (int i = 0; i < 4; i++)
        ai->time[i] = r->ai_time[i] * 62;
    ai->time[4] = (int32_t)(r->ai_time5 * 62u);
    // Group 0 stands for no path here, so a placement row cannot send its object along the first
    // path.
    if (r->path_group != 0) {
        ai->order_pending = 1;
        ai->path_group = r->path_group;
        ai->path_start = r->path_start;
    }
}

static int32_t MarkerRadius(int32_t radius)
{
    // Whole units to 16.16: 5 gives 327680, and 0 counts as 1.0. A radius set here is kept later,
    // as SetupModel takes the model's radius only where it finds 0.
    return radius ? (int32_t)((uint32_t)radius * 65536u) : 0x10000;
}

int dcb_FromPlacement(Dcb* o, const MissionPlacement* row)
{
    // The object is cleared before any test. A refused row therefore leaves an empty slot with
    // type_index 0, which AddPartObjects and SetupPool pass over.
    memset(o, 0, sizeof *o);
    MissionPlacement r = *row;
    if (r.item_id == ITEM_PLAYER_START) {
        if (NetGame || (GameOptionFlags & 0x20)) return 0;
        // The chosen class picks the item, class 1 giving item 5000 and class 3 item 5002. The id
        // is changed in the copy, so the caller's row still names the player start.
        r.item_id = 4999 + s_playerClass;
        o->char_class = s_playerClass;
    }
    int32_t index = item_IndexById(r.item_id);
    ItemDef* def = index > 0 && index < ItemDefCount ? &ItemDefs[index] : nullptr;
    // This comes before world_TakeGroup and the step of the think phase, so a refused row claims
    // no group and does not shift the timers of later objects.
    if (!RowPassesFilters(&r, def)) return 0;

    o->place.x = r.x;
    o->place.y = r.y;
    o->place.z = r.z;
    // Degrees to binary angles in 64 bits: a heading near the ends of its
    // range times 65536 does not fit an int.
    o->place.yaw = (uint32_t)((int64_t)(90 - (int64_t)r.heading) * 65536 / 360) * 65536u;
    // A full turn spans 32 bits, so a pitch of 90 gives 0x40000000. The yaw above has the same
    // scale but counts backwards from 90: heading 0 gives 0x40000000, heading 90 gives 0 and
    // heading 180 gives 0xC0000000.
    o->place.pitch = (uint32_t)((int64_t)r.pitch * 65536 / 360) * 65536u;
    o->prev_place = o->place;
    o->side = (int8_t)r.side;
    o->team = r.team;
    o->mission_id = r.mission_id;
    o->group = r.group;
    world_TakeGroup(r.group);
    o->unit = r.unit;
    o->placement_byte2 = r.placement_byte2;
    // For an unknown item the slot is still filled in, but with type 0 and no definition, and the
    // function returns 0.
    o->type_index = def ? index : 0;
    o->def = def;
    world_BuildingsChanged();
    o->first_door = -1;
    o->owner_slot = 255;
    // This word is shared: for waypoints and path points the branches below overwrite it with the
    // waypoint number, even when that is 0.
    if (r.marker_number != 0) o->class_words_b[1] = r.marker_number;
    if (def) {
        o->event_handler = def->event_handler;
        o->move_fn = def->move_fn;
        o->move_word = def->move_param;
    }
    o->placement_byte = r.placement_byte;
    // Each placed object starts BMS_THINK_STEP further on than the one before, modulo 60, so
    // thinking is spread over the ticks.
    o->think_timer = s_thinkPhase % 60;
    s_thinkPhase += BMS_THINK_STEP;
    if (r.flags & BMS_INDESTRUCTIBLE) o->flags = DCB_INDESTRUCTIBLE;
    if (def && (def->attrib & ITEMA_AIDATA)) FillAiData(o, &r);

    if (r.item_id == ITEM_WAYPOINT) {
        o->timer = r.ai_time[0] * 62;
        o->waypoint_word = r.waypoint_value;
        o->radius = MarkerRadius(r.radius);
        o->class_words_b[1] = r.waypoint_number;
        o->waypoint_link = r.waypoint_link;
        o->waypoint_flag = (r.flags & BMS_WAYPOINT_FLAG) ? 1 : 0;
        o->waypoint_byte = 0;
    } else if (r.item_id == ITEM_KEYED_MARKER_ID) {
        str_Copy(o->class_block.key_text, sizeof o->class_block.key_text, r.key_text);
        o->class_words_b[0] = r.path_start;
    } else if (r.item_id == ITEM_PATH_POINT) {
        o->radius = MarkerRadius(r.radius);
        o->class_words_b[1] = r.waypoint_number;
    }

    if (def && (def->kind == ITEM_BUILDING || def->kind == ITEM_DECORATION) && (def->attrib & ITEMA_DOOR))
        door_CreateParts(o);
    return o->type_index != 0;
}

static void AddPartObjects(Dcb* pool, int32_t used)
{
    // used is the count from before the call. Parts added to MItems while MItems itself is scanned
    // lie beyond it and so get no parts of their own.
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &pool[i];
        if (!o->type_index || !o->def) continue;
        for (int k = 0; k < ITEM_ADDEWEAPS; k++) {
            if (!o->def->addeweap_points[k][0]) continue;
            if (MItemCount >= DCB_MITEMS) return; // a full pool takes no more parts
            // An owner and its parts share one group. An owner without a group must get it here,
            // before the row takes it over.
            if (!o->group) {
                o->group = (uint8_t)world_NewGroup();
            }
            MissionPlacement row = {};
            row.item_id = o->def->addeweap_ids[k];
            row.team = (int8_t)o->team;
            row.side = (uint8_t)o->side;
            row.group = o->group;
            row.x = o->place.x;
            row.y = o->place.y;
            row.z = o->place.z;
            row.heading = 0;
            // The slot is taken before the row is tried, so a refused part leaves an empty slot
            // inside the count. The row's flags are 0, which leaves only the four-team and side
            // tests to refuse it.
            Dcb* part = &MItems[MItemCount++];
            dcb_FromPlacement(part, &row);
            // These fields have to be set after dcb_FromPlacement, which clears the whole object
            // first.
            part->flags = o->flags;
            part->support = o;
            part->attach_slot = (uint8_t)k;
        }
    }
}

// The file world_ReadBms reads, for what it says of it.
static const char* s_reading = "";

static int Fail(const char* why)
{
    // The way out for a refusal once the file is open: it closes the file, reports the reason and
    // clears the world, so no half-read mission stays behind. The 0 lets world_ReadBms return the
    // call's result directly.
    file_Close();
    sys_AddLoadError(LOADERR_FILE, "mission", why);
    sys_ErrLogF("Mission file %s: %s: refused", s_reading, why);
    world_Clear();
    return 0;
}

// The file's position and size through the reader that opened it.
static int32_t Position(int32_t fromDisk, int origin)
{
    return fromDisk ? file_Seek(0, origin) : file_SeekEx(0, origin);
}

int world_ReadBms(const char* path, int32_t fromDisk)
{
    world_Clear();
    s_reading = path ? path : "";
    if (Open(path, fromDisk) < 0) {
        sys_ErrLogF("Mission file %s: cannot be opened", s_reading);
        return 0;
    }
    uint8_t header[BMS_HEADER_BYTES];
    MissionHeader h;
    if (!ReadExact(fromDisk, header, sizeof header)) return Fail("shorter than its 616-byte header");
    if (mission_ParseHeader(header, &h) != 0) return Fail("no mission header (\"BMS\" and a version of 17 or more)");
    // The shared header is replaced only by an accepted one, and before the rows are placed,
    // because FillAiData looks up a mission flag in it.
    memcpy(MissionHeaderBytes, header, sizeof header);
    for (int s = 0; s < 4; s++)
        if (h.counts[s] > PoolLimits[s]) {
            char text[96];
            str_Format(text, sizeof text, BmsTooManyFormats[s], h.counts[s], PoolLimits[s]);
            sys_ErrorBox("Error", text);
        }
    // A negative count would run no row loop and then be stored as the pool's used count.
    for (int s = 0; s < 4; s++)
        if (h.counts[s] < 0) return Fail("a row count is negative");
    if (h.block1 < 0 || h.block2 < 0 || h.area_count < 0) return Fail("a header length is negative");
    if (!Skip(fromDisk, h.block1) || !Skip(fromDisk, h.block2)) return Fail("header blocks cut short");

    Dcb* pools[4] = { MItems, DItems, MarkerItems, OItems };
    int32_t* used[4] = { &MItemCount, &DItemCount, &MarkerCount, &OItemCount };
    uint8_t row[BMS_ROW_BYTES];
    int32_t unknownRows = 0, firstUnknown = 0;
    for (int s = 0; s < 4; s++) {
        for (int32_t i = 0; i < h.counts[s]; i++) {
            if (!ReadExact(fromDisk, row, sizeof row)) return Fail("placement rows cut short");
            // Rows past a pool's end are read over and not placed.
            if (i >= PoolLimits[s] || !pools[s]) continue;
            MissionPlacement p;
            mission_ReadPlacement(row, &p);
            // The increment stands last, so it counts each unknown row while only the first one
            // sets firstUnknown. With no more than one item definition nothing is counted, as
            // every id would look unknown.
            if (ItemDefCount > 1 && p.item_id != ITEM_PLAYER_START && item_IndexById(p.item_id) <= 0
                && unknownRows++ == 0)
                firstUnknown = p.item_id;
            // The slot number equals the row number, whatever the result. A refused row leaves a
            // gap instead of moving later rows down, so marker indices in the paths still meet
            // their markers.
            dcb_FromPlacement(&pools[s][i], &p);
        }
        *used[s] = pools[s] ? (h.counts[s] < PoolLimits[s] ? h.counts[s] : PoolLimits[s]) : 0;
    }
    gpm_SetColorScheme(h.color_scheme);

    uint8_t pathRow[BMS_PATH_BYTES];
    for (int g = 0; g < BMS_PATHS; g++) {
        if (!ReadExact(fromDisk, pathRow, sizeof pathRow)) return Fail("paths cut short");
        ReadPath(pathRow, &s_paths[g]);
    }
    uint8_t team[BMS_TEAM_BYTES];
    for (int t = 0; t < BMS_TEAM_ROWS; t++) {
        if (!ReadExact(fromDisk, team, sizeof team)) return Fail("teams cut short");
        TeamRecords[t].fileWord = le_U32(team);
        TeamRecords[t].fileWords[0] = le_I32(team + 8);
        TeamRecords[t].fileWords[1] = le_I32(team + 12);
        TeamRecords[t].state = 0;
    }
    if (!Skip(fromDisk, BMS_DISCARD_ROWS * BMS_DISCARD_BYTES)) return Fail("team rows cut short");
    if (h.area_count > BMS_AREAS)
        sys_ErrLogF("Mission file %s: %d areas: the first %d are kept", s_reading, (int)h.area_count, BMS_AREAS);
    MissionArea areas[BMS_AREAS];
    int32_t kept = 0;
    uint8_t area[BMS_AREA_BYTES];
    for (int32_t i = 0; i < h.area_count; i++) {
        if (!ReadExact(fromDisk, area, sizeof area)) return Fail("areas cut short");
        // Rows past BMS_AREAS are read all the same; otherwise event_Load would start in the
        // middle of the areas.
        if (kept < BMS_AREAS) ReadArea(area, &areas[kept++]);
    }
    world_SetAreas(areas, kept);
    // event_Load reads on from the current position of the open file and has to end exactly behind
    // its section, where the box count stands.
    if (event_Load(fromDisk) != 0) return Fail("events section refused");
    uint8_t word[4];
    if (!ReadExact(fromDisk, word, 4)) return Fail("box count missing");
    uint32_t boxes = le_U32(word);
    uint8_t box[BMS_BOX_BYTES];
    for (uint32_t i = 0; i < boxes && i < BMS_BOXES; i++) {
        if (!ReadExact(fromDisk, box, sizeof box)) return Fail("boxes cut short");
        // Only i is held below BMS_BOXES, so s_boxCount must be 0 when this section starts;
        // mission_ClearTables sets it so.
        ReadBox(box, &s_boxes[s_boxCount++]);
    }
    if (boxes > BMS_BOXES)
        sys_ErrLogF("Mission file %s: %u boxes: the first %d are kept", s_reading, (unsigned)boxes, BMS_BOXES);
    // The boxes end the file: bytes after them are a file damaged or
    // written by something else, and the mission may not be what it says.
    const int32_t at = Position(fromDisk, 1), end = Position(fromDisk, 2);
    // When boxes were left unread, bytes behind the last one are expected, so the check is made
    // only if all were read. The position had to be taken before the seek to the end.
    if (boxes <= BMS_BOXES && at >= 0 && end > at)
        sys_ErrLogF("Mission file %s: %d bytes after its last section are passed over", s_reading, (int)(end - at));
    file_Close();
    if (unknownRows > 0)
        sys_ErrLogF("Mission file %s: %d placement rows name no item the game knows (the first item %d): not placed",
            s_reading, (int)unknownRows, (int)firstUnknown);

    // Parts go in once the whole file has been accepted. Those of decorations land in MItems too,
    // behind the parts of the items.
    int32_t items = MItemCount;
    AddPartObjects(MItems, items);
    AddPartObjects(DItems, DItemCount);
    return 1;
}

static int HeaderOnly(const char* path, int32_t fromDisk, uint8_t* header, uint8_t* b1, size_t cap1,
    uint8_t* b2, size_t cap2, bool blocks)
{
    // The file manager's directory mode is 0 only for the length of this call. A return added
    // between here and the restoring line would leave it changed.
    int old = fromDisk ? 0 : file_SetDirectoryMode(0);
    int ok = 0;
    if (Open(path, fromDisk) >= 0) {
        MissionHeader h;
        const char* why = nullptr;
        // The order of the tests matters: the block lengths are known only after the header is
        // parsed, and they are held against cap1 and cap2 before anything is read into b1 or b2. A
        // block of length 0 needs no buffer.
        if (!ReadExact(fromDisk, header, BMS_HEADER_BYTES))
            why = "shorter than its 616-byte header";
        else if (mission_ParseHeader(header, &h) != 0 || h.version != BMS_VERSION)
            why = "no mission header (\"BMS\" and version 17)";
        else if (blocks
            && !(h.block1 >= 0 && h.block2 >= 0 && (size_t)h.block1 <= cap1 && (size_t)h.block2 <= cap2
                && (h.block1 == 0 || (b1 && ReadExact(fromDisk, b1, h.block1)))
                && (h.block2 == 0 || (b2 && ReadExact(fromDisk, b2, h.block2)))))
            why = "its header's blocks are cut short or too long";
        ok = why == nullptr;
        file_Close();
        // A file that is there but no mission would drop out of the lists
        // without a word.
        if (why) sys_ErrLogF("Mission file %s: %s: its header is not used", path, why);
    }
    if (!fromDisk) file_SetDirectoryMode(old);
    // After a failure of any kind, a failed open included, the caller finds zeros in the header
    // rather than part of one.
    if (!ok) memset(header, 0, BMS_HEADER_BYTES);
    return ok;
}

int world_ReadBmsHeader(const char* path, uint8_t* header)
{
    return HeaderOnly(path, 0, header, nullptr, 0, nullptr, 0, false);
}

int world_ReadBmsHeaderDisk(const char* path, uint8_t* header)
{
    return HeaderOnly(path, 1, header, nullptr, 0, nullptr, 0, false);
}

int world_ReadBmsHeaderBlocks(
    const char* path, uint8_t* header, uint8_t* b1, size_t cap1, uint8_t* b2, size_t cap2)
{
    return HeaderOnly(path, 0, header, b1, cap1, b2, cap2, true);
}

int world_ReadBmsHeaderBlocksDisk(
    const char* path, uint8_t* header, uint8_t* b1, size_t cap1, uint8_t* b2, size_t cap2)
{
    return HeaderOnly(path, 1, header, b1, cap1, b2, cap2, true);
}

// Model set-up until object creation is built: models, the radius of the
// model, hit points and the flags that follow from them.
static void SetupModel(Dcb* o)
{
    ItemDef* def = o->def;
    dcb_EnableItemType(o->type_index);
    o->model = def->model_normal;
    o->husk_model = def->model_husk;
    o->final_husk_model = def->model_husk_final;
    // Collision and support tests reach an object only within its radius.
    if (o->radius == 0 && o->model) o->radius = o->model->radius;
    o->hit_points = def->hp;
    o->mana = def->mana;
    o->heat_signature = def->heat_signature;
    o->radar_signature = def->radar_signature;
    o->destroy_timer = def->destroy_timing[0];
    if (def->attrib & ITEMA_NO_TARGET) o->flags |= DCB_NO_TARGET;
    // An item defined without hit points starts out as a husk that is not alive and cannot be
    // destroyed.
    if (def->hp == 0) {
        o->flags |= DCB_NOT_ALIVE | DCB_HUSK | DCB_INDESTRUCTIBLE;
        o->attach_slot = 255;
    }
    // Objects, buildings and decorations are static even when they have a move function; other
    // kinds only when they have none or the empty one.
    if (!o->move_fn || o->move_fn == move_Empty || def->kind == ITEM_OBJECT || def->kind == ITEM_BUILDING
        || def->kind == ITEM_DECORATION)
        o->flags |= DCB_STATIC;
    move_BuildTransform(o);
    shadow_SetupObject(o);
}

static void SetupPool(Dcb* pool, int32_t used, bool model, bool init)
{
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &pool[i];
        if (!o->type_index || !o->def) continue;
        if (model) SetupModel(o);
        if (init && o->def->init_handler) o->def->init_handler(o);
    }
}

void world_BindItemDefs()
{
    // Done before the test for the pools, so the definitions lose their old shadow models even
    // when there is nothing to set up.
    for (int32_t i = 0; i < ItemDefCount; i++)
        ItemDefs[i].shadow_model = nullptr;
    if (!OItems) return;
    // Decorations and items take two rounds: all of them get their models first, so an init
    // handler that looks at another object of these pools finds it set up. Markers and organics
    // get both steps in one round, after that.
    SetupPool(DItems, DItemCount, true, false);
    SetupPool(MItems, MItemCount, true, false);
    SetupPool(DItems, DItemCount, false, true);
    SetupPool(MItems, MItemCount, false, true);
    SetupPool(MarkerItems, MarkerCount, true, true);
    // The near lists are rebuilt by the world tick's first pass.
    SetupPool(OItems, OItemCount, true, true);
}
