// The mission's events, fact tables and script state in a saved game: each
// table its own section, records as in memory; a file's tables must match
// the running mission's in size (a save of another mission is refused).
#include "mission/eventsave.h"

#include <cstring>

#include "core/bytes.h"
#include "core/str.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "world/dcb.h"
#include "world/savefile.h"
#include "world/saveobj.h"

namespace {

// A flat view of one table inside FactBits: the words are borrowed, not owned, and count is in
// words, not rows.
struct FactTable
{
    int32_t entry;
    uint32_t* words;
    int32_t count;
};

// Serves only the fact entries installed at the end of this file. Another entry would give an
// index outside the two arrays, as nothing checks it here.
FactTable Fact(int32_t entry)
{
    FactBits_t& f = FactBits;
    uint32_t* const tables[12] = { &f.groupSpotsGroup[0][0], &f.groupEngagesGroup[0][0], &f.groupHitsGroup[0][0],
        &f.groupSpotsUnit[0][0], &f.groupEngagesUnit[0][0], &f.groupHitsUnit[0][0], &f.unitSpotsGroup[0][0],
        &f.unitEngagesGroup[0][0], &f.unitHitsGroup[0][0], &f.unitSpotsUnit[0][0], &f.unitEngagesUnit[0][0],
        &f.unitHitsUnit[0][0] };
    // Word counts in the same order as the pointers above. They must follow the dimensions in
    // FactBits_t, because reading and writing run over exactly this many words.
    const int32_t counts[12] = { 128, 128, 128, 256, 256, 256, 256, 256, 256, 512, 512, 512 };
    if (entry == SAVESEC_GROUP_PATH) return { entry, &f.groupPath[0][0], FACT_GROUPS * FACT_PATH_GROUPS };
    if (entry == SAVESEC_UNIT_PATH) return { entry, &f.unitPath[0][0], FACT_UNITS * FACT_PATH_GROUPS };
    // The twelve entries lie 16 apart in the order of the arrays. An entry 48 above the first
    // gives 3, which is groupSpotsUnit with its 256 words.
    const int32_t k = (entry - SAVESEC_FACT_GSG) / 16;
    return { entry, tables[k], counts[k] };
}

// The entry is a template parameter because the section callbacks are not told which section they
// serve. Each instance is a plain function bound to its own table.
template <int32_t Entry> void FactShape(int32_t* count, int32_t* size)
{
    *count = Fact(Entry).count;
    *size = 4;
}

// Words are put in little-endian order one by one, so the bytes in the file do not depend on the
// machine's own order.
template <int32_t Entry> void FactWrite(uint8_t* out, int32_t count, int32_t)
{
    const FactTable t = Fact(Entry);
    for (int32_t i = 0; i < count; i++)
        le_PutU32(out + 4 * i, t.words[i]);
}

// FactRead takes its count on faith, so a section has to pass this test before it is read. On
// refusal the reason goes into why.
template <int32_t Entry> int FactCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count == Fact(Entry).count && size == 4) return 0;
    str_Format(why, cap, "%d words of %d bytes", (int)count, (int)size);
    return -1;
}

// Words are assigned, not merged: a fact set in the running mission but not in the save is gone
// after this.
template <int32_t Entry> void FactRead(const uint8_t* in, int32_t count, int32_t)
{
    const FactTable t = Fact(Entry);
    for (int32_t i = 0; i < count; i++)
        t.words[i] = le_U32(in + 4 * i);
}

template <int32_t Entry> SaveSection FactSection()
{
    return SaveSection { Entry, nullptr, FactShape<Entry>, FactWrite<Entry>, FactCheck<Entry>, FactRead<Entry> };
}

// ---- events, triggers, actions: the running mission's tables ----
struct Table
{
    void* records;
    int32_t count, size;
};

// Looked up afresh at each call, because the pointers and counts belong to whichever mission is
// loaded. Any entry other than events and triggers means the actions.
Table TableOf(int32_t entry)
{
    if (entry == SAVESEC_EVENTS) return { EventTable, EventCount, EVENT_RECORD_BYTES };
    if (entry == SAVESEC_TRIGGERS) return { EventTriggers, EventTriggerCount, EVENT_TRIGGER_BYTES };
    return { EventActions, EventActionCount, EVENT_ACTION_BYTES };
}

template <int32_t Entry> void TableShape(int32_t* count, int32_t* size)
{
    const Table t = TableOf(Entry);
    *count = t.records ? t.count : 0;
    *size = t.size;
}

template <int32_t Entry> void TableWrite(uint8_t* out, int32_t count, int32_t size)
{
    memcpy(out, TableOf(Entry).records, (size_t)count * (size_t)size);
}

template <int32_t Entry> int TableCheck(const uint8_t* in, int32_t count, int32_t size, char* why, size_t cap)
{
    const Table t = TableOf(Entry);
    if (!t.records || count != t.count || size != t.size) {
        str_Format(why, cap, "%d records of %d bytes where the mission has %d", (int)count, (int)size, (int)t.count);
        return -1;
    }
    // Triggers and actions need only the right count and record size. Events are looked at one by
    // one below.
    if (Entry != SAVESEC_EVENTS) return 0;
    // An event's run stays the running mission's: its counts must be too.
    for (int32_t i = 0; i < count; i++) {
        MissionEvent e;
        // The record is copied out rather than read through a cast pointer, since the file's bytes
        // need not be aligned for a MissionEvent.
        memcpy(&e, in + (size_t)i * EVENT_RECORD_BYTES, sizeof e);
        // Indexing EventTable with the file's count is in range only because the count was found
        // equal to the mission's above.
        if (e.triggerCount != EventTable[i].triggerCount || e.actionCount != EventTable[i].actionCount) {
            str_Format(why, cap, "event %d has another run of triggers and actions", (int)i);
            return -1;
        }
    }
    return 0;
}

template <int32_t Entry> void TableRead(const uint8_t* in, int32_t count, int32_t size)
{
    const Table t = TableOf(Entry);
    if (Entry != SAVESEC_EVENTS) {
        memcpy(t.records, in, (size_t)count * (size_t)size);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        MissionEvent e;
        memcpy(&e, in + (size_t)i * EVENT_RECORD_BYTES, sizeof e);
        // Where an event's triggers and actions start is taken from the running mission, and
        // everything else from the file. Both fields must be replaced before the record is stored,
        // or the running values would be lost.
        e.firstTrigger = EventTable[i].firstTrigger;
        e.firstAction = EventTable[i].firstAction;
        EventTable[i] = e;
    }
}

template <int32_t Entry> SaveSection TableSection()
{
    return SaveSection { Entry, nullptr, TableShape<Entry>, TableWrite<Entry>, TableCheck<Entry>,
        TableRead<Entry> };
}

// ---- the script ----
void ScriptShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = WAC_STATE_BYTES;
}

void ScriptWrite(uint8_t* out, int32_t, int32_t)
{
    wac_SaveState(out);
}

// The script state is one block whose layout belongs to the wac code, so only its size can be
// compared here.
int ScriptCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count == 1 && size == WAC_STATE_BYTES) return 0;
    str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
    return -1;
}

void ScriptRead(const uint8_t* in, int32_t, int32_t)
{
    wac_RestoreState(in);
}

// Markers: an attached effect is started again from the marker's key.
int MarkerClass(Dcb* o, uint8_t* p, int32_t direction)
{
    // Direction 1 writes the object's bytes and anything else reads them. Only a 0 or 1 is stored
    // for the effect, as a pointer would mean nothing in a later run.
    if (direction == 1) {
        le_PutU32(p + 1292, o->effect ? 1 : 0);
        return 0;
    }
    // The test for an effect already present keeps a marker from being given a second one.
    if (le_U32(p + 1292) == 1 && !o->effect) event_AttachMarkerEffects(o->class_words_b[0]);
    return 0;
}

} // namespace

void eventsave_InstallSections()
{
    // The twelve plain numbers are the pair tables' entries, 16 apart, and Fact turns them into
    // indexes. A new fact table needs a line here as well as its place in Fact.
    const SaveSection sections[] = {
        FactSection<328>(),
        FactSection<344>(),
        FactSection<360>(),
        FactSection<376>(),
        FactSection<392>(),
        FactSection<408>(),
        FactSection<424>(),
        FactSection<440>(),
        FactSection<456>(),
        FactSection<472>(),
        FactSection<488>(),
        FactSection<504>(),
        FactSection<SAVESEC_GROUP_PATH>(),
        FactSection<SAVESEC_UNIT_PATH>(),
        TableSection<SAVESEC_EVENTS>(),
        TableSection<SAVESEC_TRIGGERS>(),
        TableSection<SAVESEC_ACTIONS>(),
        { SAVESEC_SCRIPT, nullptr, ScriptShape, ScriptWrite, ScriptCheck, ScriptRead },
    };
    for (const SaveSection& s : sections)
        savefile_SetSection(&s);
    saveobj_SetClassHook("MARKER", MarkerClass);
}

// The mirror of eventsave_TakeHeader: a field added to one must be added to the other, or it is
// lost over a save and load.
void eventsave_PutHeader(SaveHeader* h)
{
    h->winReached = EventState.winReached;
    h->loseRaised = EventState.loseRaised;
    h->winDirectives = EventState.winDirectives;
    h->loseDirectives = EventState.loseDirectives;
    h->alternateFlag = EventAlternateFlag;
}

void eventsave_TakeHeader(const SaveHeader* h)
{
    EventState.winReached = h->winReached;
    EventState.loseRaised = h->loseRaised;
    EventState.winDirectives = h->winDirectives;
    EventState.loseDirectives = h->loseDirectives;
    EventAlternateFlag = h->alternateFlag;
}
