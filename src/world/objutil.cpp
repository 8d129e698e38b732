/*
 * Answers questions about objects by walking the fixed pools, and turns the people, moving and
 * static pools into a text list that can be read back. world_BuildSpawnPoints scans two pools and
 * leaves a pointer list for the two spawn accessors, so it has to run before them. For the list,
 * world_DumpObjects makes a file name and hands it to world_WriteObjectList, which formats the
 * whole text in memory before writing it. nfo_Parse matches the same header strings and item
 * prefixes, so writer and reader have to change together.
 */
#include "world/objutil.h"

#include <cstdlib>
#include <cstring>

#include "core/str.h"
#include "platform/files/files.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/spawnarea.h"
#include "world/tick.h"

namespace {

struct PoolSpan
{
    Dcb* base;
    int32_t capacity;
};

} // namespace

Dcb* dcb_FindById(int32_t id)
{
    // OItems stands for all five pools here: the others are walked without a test of their own.
    if (id == 0 || !OItems) return nullptr;
    const PoolSpan pools[] = { { OItems, DCB_OITEMS }, { MItems, DCB_MITEMS }, { DItems, DCB_DITEMS },
        { MarkerItems, DCB_MARKERS }, { ExtraItems, DCB_EXTRA } };
    for (const PoolSpan& p : pools)
        for (int32_t i = 0; i < p.capacity; i++)
            if (p.base[i].def && p.base[i].mission_id == id) return &p.base[i];
    return nullptr;
}

int dcb_IsPoolObject(const void* pointer)
{
    if (!OItems || !pointer) return 0;
    const uint8_t* p = (const uint8_t*)pointer;
    const uint8_t* first = (const uint8_t*)OItems;
    // One range covers three pools, which relies on them lying back to back from OItems, with the
    // markers starting at DCB_FIRST_MARKER.
    const uint8_t* end = (const uint8_t*)(OItems + DCB_FIRST_MARKER);
    if (p < first || p >= end) return 0;
    // A pointer into the middle of a record leaves a remainder and is refused.
    return (size_t)(p - first) % sizeof(Dcb) == 0;
}

int world_BelowWaterLine(int32_t height)
{
    // 0x8000 is 0.5 in 16.16. With water at 10.0 a height of 9.5 counts as below and 9.6 does not;
    // 64 bits keep the subtraction from wrapping.
    return (int64_t)height <= (int64_t)dev_WaterLevel() - 0x8000;
}

int32_t dcb_GetCentre(FixedVec* out, Dcb* o)
{
    // The model only decides between the two results; the point itself comes from the object's own
    // centre field.
    const ModelHeader* m = o->model ? o->model : (o->flags & DCB_NOT_ALIVE) ? o->husk_model : nullptr;
    if (!m) {
        *out = { o->place.x, o->place.y, o->place.z };
        return 2;
    }
    // The transform is built before it is used, so this call writes to the object.
    move_BuildTransform(o);
    math_TransformPoint(&o->transform, &o->centre, out);
    return 1;
}

ModelHeader* dcb_CurrentModel(const Dcb* o)
{
    if (!o) return nullptr;
    const Dcb* local = LocalPlayer.object;
    // This test comes before the husk test, so the other side goes on seeing the enemy model after
    // destruction.
    if (local && local->side != o->side && o->def && o->def->model_enemy) return o->def->model_enemy;
    if ((o->flags & DCB_HUSK) && o->husk_model) return o->husk_model;
    return o->model;
}

int32_t dcb_PickDeathAnim(const Dcb*, int32_t part, int32_t quadrant, int32_t cause)
{
    // The body-part classes of parts 1..31.
    static const uint8_t kClass[31] = { 1, 1, 1, 1, 3, 4, 9, 10, 5, 6, 11, 12, 2, 2, 8, 7, 13, 14, 7, 7, 7, 8,
        8, 8, 7, 7, 8, 8, 1, 1, 1 };
    if (part < 0 || part > 31) part = 0;
    if (quadrant < 0 || quadrant > 3) quadrant = 0;
    switch (cause) {
    case 1:
        // Each body-part class owns four states, one per quadrant: part 5 has class 3, so quadrant
        // 2 gives 178 + 2 + 12 = 192. Class 14 ends at 237, just below the explosion states, so a
        // new class would collide with them.
        return part == 0 ? 178 + quadrant : 178 + quadrant + 4 * kClass[part - 1];
    case 2:
        return 238 + quadrant;
    case 3:
        return 242;
    case 4:
        return 243;
    case 5:
        return 244;
    default:
        return 178;
    }
}

void dcb_ResetForSpawn(Dcb* person, int32_t value)
{
    if (!person) return;
    person->class_words_b[1] = value;
    person->class_words_b[0] = 0;
    person->class_words_b[2] = 0;
    // The whole capacity is searched, not just the used count, and nothing is searched before the
    // pool exists.
    for (int32_t i = 0; OItems && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        if (o == person || !o->type_index || !o->ai_data || o->ai_data->target != person) continue;
        o->ai_data->target = nullptr;
        o->ai_data->options &= ~0x40u;
    }
    world_RebuildNearLists();
}

// ---- spawn points ----

static Dcb* s_spawn[WORLD_SPAWN_POINTS];
static int32_t s_spawnCount;

void world_BuildSpawnPoints()
{
    s_spawnCount = 0;
    // The box starts inside out at 16384.0 either way, so the first point within that range sets
    // all four sides. With no spawn points the inverted box is passed on beside a count of 0.
    int32_t box[4] = { 1 << 30, 1 << 30, -(1 << 30), -(1 << 30) };
    const struct
    {
        Dcb* pool;
        int32_t used;
    } pools[] = { { DItems, DItemCount }, { MItems, MItemCount } };
    for (const auto& p : pools) {
        const int32_t used = p.used < 0 ? 0 : p.used > DCB_MITEMS ? DCB_MITEMS : p.used;
        for (int32_t i = 0; p.pool && i < used && s_spawnCount < WORLD_SPAWN_POINTS; i++) {
            Dcb* o = &p.pool[i];
            if (!o->def || !(o->def->attrib & ITEMA_SPAWN_POINT)) continue;
            // The list keeps pointers into the pools, so it describes the slots as they stood at
            // this call.
            s_spawn[s_spawnCount++] = o;
            if (o->place.x < box[0]) box[0] = o->place.x;
            if (o->place.y < box[1]) box[1] = o->place.y;
            if (o->place.x > box[2]) box[2] = o->place.x;
            if (o->place.y > box[3]) box[3] = o->place.y;
        }
    }
    // The death overlay reads the list's size and box from here.
    SpawnArea.count = s_spawnCount;
    memcpy(SpawnArea.bounds, box, sizeof box);
}

int32_t world_SpawnPointCount()
{
    return s_spawnCount;
}

Dcb* world_SpawnPoint(int32_t index)
{
    return index >= 0 && index < s_spawnCount ? s_spawn[index] : nullptr;
}

// ---- the mission's point total ----

int32_t world_MissionScoreOf(
    const int32_t counters[MISSION_RESULT_COUNTERS], int32_t savesLeft, int32_t savesAllowed)
{
    // Summing in double keeps twelve large counters from overflowing. Counters adding up to 1000
    // with 2 of 3 saves left give 250 * 2 / 3, truncated to 166.
    double total = 0;
    for (int32_t i = 0; i < MISSION_RESULT_COUNTERS; i++)
        total += counters[i];
    total *= 0.25;
    if (total < 0) total = 0;
    if (savesAllowed < 1) savesAllowed = 1;
    if (savesAllowed > 9) savesAllowed = 9;
    total = total * savesLeft / savesAllowed;
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined.
    if (total > INT32_MAX) return INT32_MAX;
    // A negative savesLeft ends here as 0.
    if (total < 0) return 0;
    return (int32_t)total;
}

// ---- the object list ----

namespace {

const char* const kHeaders[3] = {
    "Number of OITEMS (people and players):\t",
    "Number of MITEMS (vehicles and moving things):\t",
    "Number of DITEMS (static things):\t",
};
// A free slot's line ends in a real line break.
const char kFreeLine[] = "Item CRASH PREVENTION\n";
// The parser cuts lines at the line break, so it needs this form without one.
const char kFreeHead[] = "Item CRASH PREVENTION";

// A NUL-padded tag field as text.
void Tag(char* out, size_t cap, const char* field, size_t width)
{
    str_CopyN(out, cap, field, width);
}

// Text under construction: len stays below cap and leaves room for the terminator.
struct Out
{
    char* p;
    size_t cap, len;
    bool full;
};

void Put(Out* o, const char* s)
{
    const size_t n = strlen(s);
    // A piece goes in whole or not at all, and the first that does not fit blocks all later ones,
    // so the text has no gaps. With cap 10 and len 4, five characters fit and six do not.
    if (o->full || o->len + n >= o->cap) {
        o->full = true;
        return;
    }
    memcpy(o->p + o->len, s, n + 1);
    o->len += n;
}

} // namespace

void world_NfoFileName(const char* name, char* out, size_t cap)
{
    char base[16];
    str_CopyN(base, sizeof base, name ? name : "", 15);
    // Cutting at the first dot turns "a.b.c" into "a.nfo".
    if (char* dot = strchr(base, '.')) *dot = 0;
    str_Copy(out, cap, base);
    str_Append(out, cap, ".nfo");
}

int32_t world_FormatObjects(char* out, size_t cap)
{
    if (!out || cap == 0) return -1;
    out[0] = 0;
    Out o = { out, cap, 0, false };
    const struct
    {
        Dcb* pool;
        int32_t used, capacity;
    } pools[] = { { OItems, OItemCount, DCB_OITEMS }, { MItems, MItemCount, DCB_MITEMS },
        { DItems, DItemCount, DCB_DITEMS } };
    char line[128], tag[8], name[32];
    for (int k = 0; k < 3; k++) {
        int32_t used = pools[k].pool ? pools[k].used : 0;
        if (used < 0) used = 0;
        // The clamped count is both printed and used for the loop, so header and item lines agree,
        // as nfo_Parse demands.
        if (used > pools[k].capacity) used = pools[k].capacity;
        str_Format(line, sizeof line, "\n%s%d\n\n", kHeaders[k], (int)used);
        Put(&o, line);
        for (int32_t i = 0; i < used; i++) {
            const Dcb& d = pools[k].pool[i];
            if (d.ai_data && d.def) {
                Tag(tag, sizeof tag, d.def->ai_function, sizeof d.def->ai_function);
                Tag(name, sizeof name, d.ai_data->ai_name, sizeof d.ai_data->ai_name);
                // An AI record without a name is listed as the old kind.
                if (name[0])
                    str_Format(line, sizeof line, "Item AI (new):\t%s\t%s\n", tag, name);
                else
                    str_Format(line, sizeof line, "Item AI (old):\t%s\n", tag);
            } else if (d.def) {
                Tag(tag, sizeof tag, d.def->ai_function, sizeof d.def->ai_function);
                Tag(name, sizeof name, d.def->name, sizeof d.def->name);
                str_Format(line, sizeof line, "Item Static:\t%10s %s\n", tag, name);
            } else {
                str_Copy(line, sizeof line, kFreeLine);
            }
            Put(&o, line);
        }
    }
    Put(&o, "\n\n");
    return o.full ? -1 : (int32_t)o.len;
}

int world_DumpObjects(const char* name)
{
    char file[32];
    world_NfoFileName(name, file, sizeof file);
    return world_WriteObjectList(file);
}

int world_WriteObjectList(const char* file)
{
    // Three full pools of the longest lines fit.
    const size_t cap = (size_t)(DCB_OITEMS + DCB_MITEMS + DCB_DITEMS) * 96 + 1024;
    char* text = (char*)malloc(cap);
    if (!text) return 0;
    const int32_t len = world_FormatObjects(text, cap);
    // Text that did not fit gives -1 and stops before the write, so a shortened list does not
    // replace an existing file.
    const int ok = len >= 0 && plat_WriteFileReplacing(file, text, (size_t)len) == 0;
    free(text);
    return ok;
}

namespace {

bool StartsWith(const char* line, size_t n, const char* head)
{
    const size_t h = strlen(head);
    return n >= h && memcmp(line, head, h) == 0;
}

// A decimal count of 1..5 digits that ends the line; -1 otherwise.
int32_t CountAt(const char* p, size_t n)
{
    // Five digits reach at most 99999, so v cannot overflow.
    if (n == 0 || n > 5) return -1;
    int32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace

// Goes line by line with section as its state: -1 before the first header, then 0 to 2. A
// section's line count is compared when the next header arrives, and the last one after the loop.
int nfo_Parse(const char* text, size_t size, NfoSummary* out)
{
    NfoSummary s = {};
    int section = -1;
    size_t pos = 0;
    while (text && pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n')
            end++;
        const char* line = text + pos;
        const size_t n = end - pos;
        pos = end + 1;
        if (n == 0) continue;
        int header = -1;
        for (int k = 0; k < 3; k++)
            if (StartsWith(line, n, kHeaders[k])) header = k;
        if (header >= 0) {
            // Only the next header in order is accepted, which refuses skipped and repeated ones
            // alike.
            if (header != section + 1) return -1;
            if (section >= 0 && s.lines[section] != s.used[section]) return -1;
            const size_t h = strlen(kHeaders[header]);
            const int32_t count = CountAt(line + h, n - h);
            if (count < 0 || count > DCB_MITEMS) return -1;
            s.used[header] = count;
            section = header;
            continue;
        }
        if (StartsWith(line, n, "Item AI (new):\t"))
            s.aiNew++;
        else if (StartsWith(line, n, "Item AI (old):\t"))
            s.aiOld++;
        else if (StartsWith(line, n, "Item Static:\t"))
            s.statics++;
        else if (StartsWith(line, n, kFreeHead))
            s.free++;
        else {
            // An unknown line is counted but neither fails the parse nor adds to its section.
            s.badLines++;
            continue;
        }
        if (section < 0) return -1;
        s.lines[section]++;
    }
    // Null or empty text also fails here, since section is still -1.
    if (section != 2 || s.lines[2] != s.used[2]) return -1;
    if (out) *out = s;
    return 0;
}
