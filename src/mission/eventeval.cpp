// Event evaluation: the host steps a quarter of the event table every 16th
// server tick, so each event is stepped once every 64 game ticks, and the
// mission start and end passes step the events marked for them.
#include "ai/transport.h"
#include "core/netgame.h"
#include "hud/hud.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mp/server.h"
#include "soldiers/waypoint.h"
#include "weapons/farp.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/world.h"

uint32_t PlayerActionFlags;
// The evaluation's copy of PlayerActionFlags, without the bits its tests consumed.
static uint32_t s_workingFlags;

enum
{
    // Game ticks between two steps of an event: four quarters, one every 16 ticks. It has to
    // change together with the number of quarters or the tick spacing, or delays will run at the
    // wrong speed.
    STEP_TICKS = 64
};

// The consumed command bits are stored before the actions run; done afterwards, the store would
// undo an action 28 of kind 38 that clears PlayerActionFlags. Actions run in table order and see
// each other's effects.
static void Fire(MissionEvent* event)
{
    PlayerActionFlags = s_workingFlags;
    for (int32_t i = 0; i < event->actionCount; i++)
        event_RunAction(&EventActions[event->firstAction + (uint32_t)i]);
    event_CompleteWaypoints(event);
}

// Only records of the loaded table have runs the loader checked.
static bool InTable(const MissionEvent* event)
{
    return event && EventTable && event >= EventTable && event < EventTable + EventCount;
}

void event_Step(MissionEvent* event)
{
    if (!InTable(event)) return;
    // An event either waits on its triggers or counts down, never both in one step. Triggers are
    // not tested while either countdown is running.
    if (event->delayCountdown == 0 && event->repeatCountdown == 0) {
        // A fired event that doesn't repeat stops here at each later step until action 34 clears
        // its mark.
        if (event->fired || !event_TestTriggers(event)) return;
        // Marked before Fire, so an action 34 that names its own event can arm it again without
        // the mark being written over afterwards.
        event->fired = 1;
        if (event->delay != 0)
            event->delayCountdown = event->delay;
        else
            Fire(event);
        // Delay and repeat interval both start when the triggers hold, not one after the other.
        // With delay 200 and interval 100 the event is armed again on the second step but fires on
        // the fourth, and its triggers are tested again only on the fifth. An interval of 0 arms
        // it at once.
        if (!(event->flags & EVENT_REPEAT)) return;
        if (event->repeatInterval != 0)
            event->repeatCountdown = event->repeatInterval;
        else
            event->fired = 0;
        return;
    }
    if (event->delayCountdown != 0) {
        // Countdowns end on a step, so times round up to multiples of 64: a delay of 100 goes to
        // 36, then to -28, and fires on the second step. Anything from 1 to 64 ends on the next
        // one.
        int16_t left = (int16_t)(event->delayCountdown - STEP_TICKS);
        if (left > 0) {
            event->delayCountdown = left;
        } else {
            event->delayCountdown = 0;
            Fire(event);
        }
    }
    // Handled after the delay, so when both end in the same step the actions run first and the
    // event is armed afterwards.
    if (event->repeatCountdown != 0) {
        int16_t left = (int16_t)(event->repeatCountdown - STEP_TICKS);
        if (left > 0) {
            event->repeatCountdown = left;
        } else {
            event->repeatCountdown = 0;
            event->fired = 0;
        }
    }
}

void event_Tick()
{
    // Quarter 0 comes round once per full pass over the table, so the out-of-bounds update runs at
    // a quarter of the tick rate.
    if (EventState.quarter == 0) world_UpdateOutOfBounds();
    // The team triggers read the live counts: in the running game people die
    // between passes, so the counts follow the object pools.
    if (OItems) world_CountTeamAlive();
    // Rounded up so that four quarters always cover the table. Ten events give 17 >> 2 = 4, so the
    // quarters step 0..3, 4..7, 8..9 and nothing; the loop's second bound stops at the last event.
    int32_t size = (EventCount + 7) >> 2;
    int32_t first = EventState.quarter * size;
    // Events marked for a start or end pass are left out entirely, so this loop advances neither
    // their triggers nor their countdowns.
    for (int32_t i = first; i < first + size && i < EventCount; i++)
        if (!(EventTable[i].flags & (EVENT_START_PASS | EVENT_END_PASS))) event_Step(&EventTable[i]);
    EventState.quarter = (EventState.quarter + 1) & 3;
}

// Steps each marked event once in table order, so a later event sees what earlier ones changed.
// One that carries both flags takes part in both passes.
static void RunPass(uint8_t flag)
{
    for (int32_t i = 0; i < EventCount; i++)
        if (EventTable[i].flags & flag) event_Step(&EventTable[i]);
}

void event_RunStartPass()
{
    RunPass(EVENT_START_PASS);
}

void event_RunEndPass()
{
    RunPass(EVENT_END_PASS);
}

int event_TestTriggers(const MissionEvent* event)
{
    // Each test starts from a fresh copy, which discards bits consumed by an earlier event whose
    // triggers did not hold. Those bits stay available to this event.
    s_workingFlags = PlayerActionFlags;
    if (!InTable(event)) return 0;
    int32_t n = event->triggerCount;
    // An event without triggers is always ready and fires the first time it is stepped.
    if (n <= 0) return 1;
    const EventTrigger* t = &EventTriggers[event->firstTrigger];
    int32_t n4 = 0;
    for (int32_t i = 0; i < n; i++)
        if (t[i].subType == 4) n4++;
    // The quorum needs the header switch and at least five triggers of subType 4, the subtype that
    // groups and units use for having no one alive.
    bool quorum = world_HeaderByte(MHDR_QUORUM) != 0 && n4 > 4;

    // Results combine strictly left to right without precedence, so "A or B and C" means (A or B)
    // and C. Negation is applied to each result before it is combined.
    int r = event_TestTrigger(&t[0]) ^ (t[0].flags & TRIG_NEGATE ? 1 : 0);
    int32_t c = 0, k = 0;
    if (quorum && r) {
        c = 1;
        k = t[0].subType == 4 ? 1 : 0;
    }
    for (int32_t i = 1; i < n; i++) {
        // Every trigger is tested even when r can no longer change, because a test may consume a
        // command bit and the quorum needs the full counts.
        int d = event_TestTrigger(&t[i]) ^ (t[i].flags & TRIG_NEGATE ? 1 : 0);
        if (quorum && d) {
            c++;
            if (t[i].subType == 4) k++;
        }
        // The operator sits on the trigger before; the last one's is never read.
        if (t[i - 1].flags & TRIG_OR)
            r = r | d;
        else if (t[i - 1].flags & TRIG_XOR)
            r = r ^ d;
        else
            r = r & d;
    }
    // The quorum can only rescue a combination that failed; it never turns a true result false.
    if (!quorum || r) return r;
    // The share is compared in extended precision with 0.72 as a float
    // (0.72000002861...), so 18 of 25 falls short and 19 of 25 is enough.
    if ((long double)k / (long double)n4 < (long double)0.72f) return 0;
    // c - k is the number of other triggers that hold and n - n4 how many there are, so all of
    // them must hold. With 7 triggers, 5 of subType 4, the event passes on 4 of those 5 (0.8) plus
    // both others; 3 of 5 (0.6) is too few.
    return c - k >= n - n4 ? 1 : 0;
}

// A consumed bit: set in PlayerActionFlags; it leaves the working copy.
static int Consume(int32_t bit)
{
    uint32_t mask = 1u << (bit & 31);
    // Tests the stored flags and not the working copy, so two triggers of one event can both use
    // the same bit. The bit is really spent only when Fire stores the copy.
    if (!(PlayerActionFlags & mask)) return 0;
    s_workingFlags &= ~mask;
    return 1;
}

// Team 0 counts as no team, and the upper bound keeps the index inside TeamRecords.
static bool TeamOk(int32_t team)
{
    return team > 0 && team < WORLD_TEAMS;
}

static int GroupTest(const EventTrigger* t)
{
    int32_t a1 = t->arg1, a2 = t->arg2;
    // A bad team number leaves this null and makes the tests on the team record false, even the
    // one for no members alive. A negated trigger on such a team is therefore true.
    const TeamRecord* team = TeamOk(a1) ? &TeamRecords[a1] : nullptr;
    switch (t->subType) {
    case 1:
        return event_GroupGroupFact(FACT_SPOTS, a1, a2);
    case 2:
        return event_GroupGroupFact(FACT_ENGAGES, a1, a2);
    case 13:
        return event_GroupGroupFact(FACT_HITS, a1, a2);
    case 15:
        return event_GroupUnitFact(FACT_ENGAGES, a1, a2);
    case 16:
        return event_GroupUnitFact(FACT_SPOTS, a1, a2);
    case 17:
        return event_GroupUnitFact(FACT_HITS, a1, a2);
    case 7:
        return event_GroupClassFact(a1, a2, t->arg3);
    case 3:
        return team && team->state == 2;
    case 14:
        return team && team->state == 1;
    case 4:
        return team && team->membersAlive <= 0;
    case 5:
        return team && team->membersAlive > 0;
    case 6:
        // Compares losses since the start: with 10 at the start and 7 alive, 3 are lost, so the
        // trigger holds for an arg2 of up to 3.
        return team && team->membersAtStart - team->membersAlive >= a2;
    case 9:
        return team && team->membersAlive == team->membersAtStart;
    case 12:
        return team && team->membersAlive >= a2;
    case 10:
        return world_TeamInArea(a1, a2);
    case 11:
        return world_TeamCarriesTeam(a1, a2);
    }
    return 0;
}

// Uses GroupTest's subtype numbers with an id in arg1, so a new subtype should keep the same
// meaning in both. Subtypes 1, 2 and 13 look at facts about a group, 15 to 17 at facts about
// another unit.
static int UnitTest(const EventTrigger* t)
{
    int32_t a1 = t->arg1, a2 = t->arg2;
    switch (t->subType) {
    case 1:
        return event_UnitGroupFact(FACT_SPOTS, a1, a2);
    case 2:
        return event_UnitGroupFact(FACT_ENGAGES, a1, a2);
    case 13:
        return event_UnitGroupFact(FACT_HITS, a1, a2);
    case 15:
        return event_UnitUnitFact(FACT_ENGAGES, a1, a2);
    case 16:
        return event_UnitUnitFact(FACT_SPOTS, a1, a2);
    case 17:
        return event_UnitUnitFact(FACT_HITS, a1, a2);
    case 7:
        return event_UnitClassFact(a1, a2, t->arg3);
    case 3:
        return dcb_AlertLevelIsById(a1, 2);
    case 14:
        return dcb_AlertLevelIsById(a1, 1);
    case 4:
        // Id 0 names no one and must not pass for a dead unit.
        return a1 != 0 && !dcb_IsAliveById(a1);
    case 5:
        return dcb_IsAliveById(a1);
    case 6:
        return dcb_LostHitPointsById(a1, a2);
    case 9:
        return dcb_IsUndamagedById(a1);
    case 10:
        return dcb_InAreaById(a1, a2);
    case 11:
        return dcb_CarriesTeamById(a1, a2);
    case 12:
        return dcb_HasHitPointsById(a1, a2);
    }
    return 0;
}

static int PlayerTest(const EventTrigger* t)
{
    int32_t a1 = t->arg1;
    switch (t->subType) {
    case 18: {
        const Dcb* p = world_PlayerObject();
        return p && p->ai_data && (p->ai_data->options & 512) != 0;
    }
    case 19:
        return Consume(26);
    case 20:
        return Consume(27);
    case 21:
        return Consume(28);
    case 22:
        return Consume(10);
    case 23:
        return Consume(11);
    case 24:
        return Consume(12);
    case 25:
        return Consume(13);
    case 26:
        return (HudViewState & 1) == 0;
    case 27:
        return (HudViewState & 1) != 0;
    case 28:
        return Consume(29);
    case 29:
        return Consume(14);
    case 30:
        return Consume(15);
    case 31:
        return FarpServiceFlag != 0;
    case 32:
        return Consume(a1);
    case 33:
        // Offsets the argument past the lower bits: an arg1 of 1 tests bit 16, where subtype 32
        // would test bit 1.
        return Consume(a1 + 15);
    case 34:
        return !dlg_IsActive(a1);
    case 35:
        return dlg_WasPlayed(a1);
    case 36:
        return world_OutOfBoundsCount() >= a1;
    case 37:
        return dev_SatchelInArea(world_Area(a1));
    }
    return 0;
}

// Returns the plain result; event_TestTriggers applies TRIG_NEGATE. Disabled and unknown types
// give 0, which a negated trigger turns into true.
int event_TestTrigger(const EventTrigger* t)
{
    if (!t) return 0;
    switch (t->type) {
    case 1:
        return GroupTest(t);
    case 2:
        return UnitTest(t);
    case 3:
        // An index outside the table names no event.
        if ((uint32_t)t->arg1 >= (uint32_t)EventCount) return 0;
        return EventTable[t->arg1].fired && EventTable[t->arg1].delayCountdown == 0;
    case 4: {
        if ((uint32_t)t->arg1 >= MISSION_VARS) return 0;
        int32_t v = MissionVars[t->arg1], a2 = t->arg2;
        switch (t->subType) {
        case 1:
            return v == a2;
        case 2:
            return v < a2;
        case 3:
            return v > a2;
        case 4:
            return v <= a2;
        case 5:
            return v >= a2;
        }
        return 0;
    }
    case 5:
        return EventAlternateFlag == 1;
    case 6:
        if (t->subType == 1) return !NetGame && !(GameOptionFlags & 32);
        if (t->subType == 2 || t->subType == 3) return transport_AnyActive();
        return 0;
    case 7:
        return PlayerTest(t);
    }
    return 0;
}

void event_CompleteWaypoints(const MissionEvent* event)
{
    if (!InTable(event)) return;
    // The subtraction counts whole records, so the fourth event yields 3. It is only defined for
    // pointers into the table, which the InTable test ensures.
    player_CompleteWaypoints((int32_t)(event - EventTable));
}
