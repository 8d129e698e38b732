// Event tables: loading, the area fix-ups, clearing and the section writer.
#include "mission/event.h"

#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/str.h"
#include "world/area.h"

// An event refers to its triggers and actions by a first index and a count into the two other
// tables.
MissionEvent* EventTable;
EventTrigger* EventTriggers;
EventAction* EventActions;
int32_t EventCount, EventTriggerCount, EventActionCount;
EventMissionState EventState;
// Flips at the end of each successful load, so the first one takes it from 1 to 0 and the second
// back to 1.
int32_t EventAlternateFlag = 1;
int32_t MissionVars[MISSION_VARS];

static char s_loadError[96];

const char* event_LastLoadError()
{
    return s_loadError;
}

// Runs before each load and on each refusal, so a failed load leaves null tables with zero counts,
// which loops over EventCount then skip.
void event_Clear()
{
    mem_Free(EventTable);
    mem_Free(EventTriggers);
    mem_Free(EventActions);
    EventTable = nullptr;
    EventTriggers = nullptr;
    EventActions = nullptr;
    EventCount = EventTriggerCount = EventActionCount = 0;
    event_ClearFacts();
    memset(&EventState, 0, sizeof EventState);
    world_ResetOutOfBounds();
}

// Either pointer may be null when the caller wants one mask only.
void event_GetObjectiveMasks(uint32_t* winReached, uint32_t* loseRaised)
{
    if (winReached) *winReached = EventState.winReached;
    if (loseRaised) *loseRaised = EventState.loseRaised;
}

void event_GetDirectiveMasks(uint32_t* winDirectives, uint32_t* loseDirectives)
{
    if (winDirectives) *winDirectives = EventState.winDirectives;
    if (loseDirectives) *loseDirectives = EventState.loseDirectives;
}

// ---- fix-ups ----

// A row that is a real box: both horizontal ranges have extent.
static const MissionArea* RealBox(int32_t id)
{
    // Null for an id without an area and for a flat box, such as one whose x runs from 5 to 5.
    const MissionArea* a = world_Area(world_FindArea(id));
    return a && a->xMin != a->xMax && a->yMin != a->yMax ? a : nullptr;
}

// Calls fn once for every trigger (or action) record that some event's run
// holds. Events may share runs, and each record must be bound once: a second
// visit would look the area up again by the row index it already holds and
// bind it to whatever area has that id.
template <typename Fn> static void EachRunRecordOnce(bool triggers, Fn fn)
{
    // One mark for each record of the table. The indexes need no check, because the loader has
    // refused events whose runs leave their table. Records that no event holds are not visited.
    std::vector<bool> done((size_t)(triggers ? EventTriggerCount : EventActionCount), false);
    for (int32_t e = 0; e < EventCount; e++) {
        const MissionEvent& ev = EventTable[e];
        uint32_t first = triggers ? ev.firstTrigger : ev.firstAction;
        int32_t count = triggers ? ev.triggerCount : ev.actionCount;
        for (int32_t i = 0; i < count; i++) {
            uint32_t at = first + (uint32_t)i;
            if (!done[at]) {
                done[at] = true;
                fn(at);
            }
        }
    }
}

// Swaps the area id in a trigger for the area's row index, so the areas have to be loaded first
// and this must run once per load. Which argument holds the id depends on type and subType.
void event_FixTriggerAreas()
{
    EachRunRecordOnce(true, [](uint32_t at) {
        EventTrigger& t = EventTriggers[at];
        int32_t* arg = nullptr;
        if ((t.type == 1 || t.type == 2) && t.subType == 10)
            arg = &t.arg2;
        else if (t.type == 7 && t.subType == 37)
            arg = &t.arg1;
        if (!arg) return;
        if (RealBox(*arg)) {
            *arg = world_FindArea(*arg);
        } else {
            // Without a real box there is no row to point at, so the trigger is retyped instead of
            // keeping an id that would be read as an index.
            t.type = 0;
            t.subType = 0;
        }
    });
}

// For types 12 and 13 the box's bounds are copied in, not an index. arg1 is the id on entry and
// xMin afterwards, so a second run would take a coordinate for an id. arg2 stays as loaded.
void event_FixActionAreas()
{
    EachRunRecordOnce(false, [](uint32_t at) {
        EventAction& a = EventActions[at];
        if (a.type != 12 && a.type != 13) return;
        const MissionArea* box = RealBox(a.arg1);
        if (!box) {
            a.type = 0;
            return;
        }
        a.arg1 = box->xMin;
        a.arg3 = box->xMax;
        a.arg4 = box->yMin;
        a.arg5 = box->yMax;
    });
}

// Looks only at actions that some event holds, so an unused one of type 39 does not count.
int event_UsesTransportHelicopters()
{
    int uses = 0;
    EachRunRecordOnce(false, [&](uint32_t at) {
        const EventAction& a = EventActions[at];
        if (a.type == 39 && (a.kind == 1 || a.kind == 2)) uses = 1;
    });
    return uses;
}

// ---- loading ----

static int Refuse(int32_t type, const char* why)
{
    // Clears first, then notes the reason both for event_LastLoadError and in the load error list.
    // The -1 lets a loader fail in one return statement.
    event_Clear();
    str_Copy(s_loadError, sizeof s_loadError, why);
    sys_AddLoadError(type, "Events", why);
    return -1;
}

// Bytes of the records after the counts; -1 for counts the loader refuses.
static int64_t RecordBytes(int32_t e, int32_t t, int32_t a)
{
    if (e < 0 || t < 0 || a < 0 || e > EVENT_MAX_RECORDS || t > EVENT_MAX_RECORDS || a > EVENT_MAX_RECORDS)
        return -1;
    // Worked out in 64 bits so that the products and their sum cannot wrap.
    return (int64_t)e * EVENT_RECORD_BYTES + (int64_t)t * EVENT_TRIGGER_BYTES
        + (int64_t)a * EVENT_ACTION_BYTES;
}

// A run of count records from first lies inside a table of size records. An
// empty run is never followed, whatever its index.
static bool RunInside(uint32_t first, int8_t count, int32_t size)
{
    // count is a signed byte, so a file byte above 127 arrives negative and is refused. The sum
    // below needs 64 bits: first 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass.
    if (count < 0) return false;
    return count == 0 || (uint64_t)first + (uint64_t)count <= (uint64_t)size;
}

int event_LoadBytes(const uint8_t* data, size_t size, size_t* used)
{
    return event_LoadBytesEx(data, size, used, 1);
}

// Checks the counts against the bytes left before allocating, reads the three tables in file
// order, then binds the areas. With bindAreas 0 the area ids stay as the file has them. *used is
// written only on success.
int event_LoadBytesEx(const uint8_t* data, size_t size, size_t* used, int bindAreas)
{
    event_Clear();
    s_loadError[0] = 0;
    ByteReader r = br_Make(data, size);
    int32_t e = br_I32(&r), t = br_I32(&r), a = br_I32(&r);
    if (r.bad) return Refuse(LOADERR_FILE, "events section: counts cut short");
    int64_t bytes = RecordBytes(e, t, a);
    if (bytes < 0) return Refuse(LOADERR_FILE, "events section: count out of range");
    if ((int64_t)br_Left(&r) < bytes) return Refuse(LOADERR_FILE, "events section: records run past the end");

    // Sized by the file's record sizes, so no struct may be larger in memory than its record.
    EventTable = (MissionEvent*)mem_AllocTagged(e * EVENT_RECORD_BYTES, 16, 0, "Events");
    EventTriggers = (EventTrigger*)mem_AllocTagged(t * EVENT_TRIGGER_BYTES, 16, 0, "Triggers");
    EventActions = (EventAction*)mem_AllocTagged(a * EVENT_ACTION_BYTES, 16, 0, "Actions");
    if (!EventTable || !EventTriggers || !EventActions)
        return Refuse(LOADERR_MEMORY, "events section: no memory for the tables");
    // Set only once all three tables exist, so no count is above zero while its table is null.
    EventCount = e;
    EventTriggerCount = t;
    EventActionCount = a;

    for (int32_t i = 0; i < e; i++) {
        MissionEvent& ev = EventTable[i];
        ev.flags = br_U8(&r);
        br_Bytes(&r, ev.reserved1, sizeof ev.reserved1);
        ev.firstTrigger = br_U32(&r);
        ev.firstAction = br_U32(&r);
        ev.repeatCountdown = br_I16(&r);
        ev.repeatInterval = br_I16(&r);
        ev.delayCountdown = br_I16(&r);
        ev.delay = br_I16(&r);
        ev.fired = br_U8(&r);
        ev.triggerCount = (int8_t)br_U8(&r);
        ev.actionCount = (int8_t)br_U8(&r);
        ev.reserved2 = br_U8(&r);
        // The trigger and action records are still unread, but their counts from the head are
        // enough. Later loops index through these runs without a check.
        if (!RunInside(ev.firstTrigger, ev.triggerCount, t)
            || !RunInside(ev.firstAction, ev.actionCount, a)) {
            char why[96];
            str_Format(why, sizeof why, "events section: event %d names records outside its tables", (int)i);
            return Refuse(LOADERR_FILE, why);
        }
    }
    for (int32_t i = 0; i < t; i++) {
        EventTrigger& tr = EventTriggers[i];
        tr.flags = br_U8(&r);
        br_Bytes(&r, tr.reserved1, sizeof tr.reserved1);
        tr.type = br_I32(&r);
        tr.subType = br_I32(&r);
        tr.arg1 = br_I32(&r);
        tr.arg2 = br_I32(&r);
        tr.arg3 = br_I32(&r);
        br_Bytes(&r, tr.reserved2, sizeof tr.reserved2);
    }
    for (int32_t i = 0; i < a; i++) {
        EventAction& ac = EventActions[i];
        ac.reserved = br_I32(&r);
        ac.type = br_I32(&r);
        ac.kind = br_I32(&r);
        ac.arg1 = br_I32(&r);
        ac.arg2 = br_I32(&r);
        ac.arg3 = br_I32(&r);
        ac.arg4 = br_I32(&r);
        ac.arg5 = br_I32(&r);
    }
    if (r.bad) // cannot happen after the size check; kept as the reader's contract
        return Refuse(LOADERR_FILE, "events section: records run past the end");

    // Binding comes last because it walks the events to find the trigger and action records.
    if (bindAreas) {
        event_FixTriggerAreas();
        event_FixActionAreas();
    }
    EventState.squadCommandsDisabled = 0;
    EventState.quarter = 0;
    EventAlternateFlag ^= 1;
    // The head plus all records, which is where the data after this section starts.
    if (used) *used = EVENT_SECTION_HEAD + (size_t)bytes;
    return 0;
}

static int32_t ReadCurrent(int32_t fromDisk, void* buffer, int32_t count)
{
    return fromDisk ? file_Read(buffer, count) : file_ReadEx(buffer, count);
}

// Reads the counts to learn the size, then joins head and records in one block so that
// event_LoadBytes does the detailed checks. The area fix-ups therefore run as well.
int event_Load(int32_t fromDisk)
{
    uint8_t head[EVENT_SECTION_HEAD];
    if (ReadCurrent(fromDisk, head, EVENT_SECTION_HEAD) != EVENT_SECTION_HEAD) {
        event_Clear();
        return Refuse(LOADERR_FILE, "events section: counts cut short");
    }
    int64_t bytes = RecordBytes(le_I32(head), le_I32(head + 4), le_I32(head + 8));
    if (bytes < 0) return Refuse(LOADERR_FILE, "events section: count out of range");
    int32_t total = EVENT_SECTION_HEAD + (int32_t)bytes;
    uint8_t* block = (uint8_t*)mem_AllocTagged(total, 16, 0, "Events load");
    if (!block) return Refuse(LOADERR_MEMORY, "events section: no memory to read it");
    memcpy(block, head, EVENT_SECTION_HEAD);
    int32_t got = bytes ? ReadCurrent(fromDisk, block + EVENT_SECTION_HEAD, (int32_t)bytes) : 0;
    int result = got == (int32_t)bytes ? event_LoadBytes(block, (size_t)total, nullptr)
                                       : Refuse(LOADERR_FILE, "events section: records run past the end");
    // The tables are copies, so the block goes on success and failure alike.
    mem_Free(block);
    return result;
}

// ---- writing ----

int event_WriteSection(ByteBuffer* out, const MissionEvent* events, int32_t eventCount,
    const EventTrigger* triggers, int32_t triggerCount, const EventAction* actions, int32_t actionCount)
{
    // The fields go out in the order event_LoadBytesEx reads them, so a change to one needs the
    // same change in the other. Runs are not checked. Tables with bound areas hold row indexes and
    // bounds in place of ids, so records to be written back should come from a load with bindAreas
    // 0.
    if (!out || eventCount < 0 || triggerCount < 0 || actionCount < 0 || (eventCount && !events)
        || (triggerCount && !triggers) || (actionCount && !actions))
        return -1;
    bytebuf_WriteU32(out, (uint32_t)eventCount);
    bytebuf_WriteU32(out, (uint32_t)triggerCount);
    bytebuf_WriteU32(out, (uint32_t)actionCount);
    for (int32_t i = 0; i < eventCount; i++) {
        const MissionEvent& ev = events[i];
        bytebuf_WriteU8(out, ev.flags);
        bytebuf_Write(out, ev.reserved1, sizeof ev.reserved1);
        bytebuf_WriteU32(out, ev.firstTrigger);
        bytebuf_WriteU32(out, ev.firstAction);
        bytebuf_WriteU16(out, (uint16_t)ev.repeatCountdown);
        bytebuf_WriteU16(out, (uint16_t)ev.repeatInterval);
        bytebuf_WriteU16(out, (uint16_t)ev.delayCountdown);
        bytebuf_WriteU16(out, (uint16_t)ev.delay);
        bytebuf_WriteU8(out, ev.fired);
        bytebuf_WriteU8(out, (uint8_t)ev.triggerCount);
        bytebuf_WriteU8(out, (uint8_t)ev.actionCount);
        bytebuf_WriteU8(out, ev.reserved2);
    }
    for (int32_t i = 0; i < triggerCount; i++) {
        const EventTrigger& t = triggers[i];
        bytebuf_WriteU8(out, t.flags);
        bytebuf_Write(out, t.reserved1, sizeof t.reserved1);
        bytebuf_WriteU32(out, (uint32_t)t.type);
        bytebuf_WriteU32(out, (uint32_t)t.subType);
        bytebuf_WriteU32(out, (uint32_t)t.arg1);
        bytebuf_WriteU32(out, (uint32_t)t.arg2);
        bytebuf_WriteU32(out, (uint32_t)t.arg3);
        bytebuf_Write(out, t.reserved2, sizeof t.reserved2);
    }
    for (int32_t i = 0; i < actionCount; i++) {
        const EventAction& a = actions[i];
        const int32_t words[8] = { a.reserved, a.type, a.kind, a.arg1, a.arg2, a.arg3, a.arg4, a.arg5 };
        for (int32_t w : words)
            bytebuf_WriteU32(out, (uint32_t)w);
    }
    return 0;
}
