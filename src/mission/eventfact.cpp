// Fact bits: what has happened so far in the mission, set by the game as it
// happens and read by the group and unit triggers.
#include <cstring>

#include "mission/event.h"

// The tables are rows of 32-bit words with one bit per fact. The setters below only add bits, so a
// fact holds until one of the clear functions wipes it, or a saved game's words replace it.
FactBits_t FactBits;

void event_ClearFacts()
{
    memset(&FactBits, 0, sizeof FactBits);
}

// Unsigned comparisons: negative numbers are out of range too.
static bool Group(int32_t g)
{
    return (uint32_t)g < FACT_GROUPS;
}

static bool Unit(int32_t u)
{
    return (uint32_t)u < FACT_UNITS;
}

static bool PathGroup(int32_t p)
{
    return (uint32_t)p < FACT_PATH_GROUPS;
}

static bool Waypoint(int32_t w)
{
    return (uint32_t)w < FACT_WAYPOINTS;
}

// The upper part of the number picks the word and the low five bits pick the bit inside it: bit 37
// is bit 5 of word 1. There is no range check here, so callers must have checked both the row and
// the bit.
static void SetBit(uint32_t* row, int32_t bit)
{
    row[bit >> 5] |= 1u << (bit & 31);
}

// Shifting the word down before masking gives exactly 0 or 1, whatever the bit's place, so results
// can be compared or returned as they are.
static int GetBit(const uint32_t* row, int32_t bit)
{
    return (row[bit >> 5] >> (bit & 31)) & 1;
}

// Each group has one word per path group, and each waypoint is a bit in that word. A number out of
// range is dropped without any sign to the caller.
void event_SetGroupClassFact(int32_t group, int32_t pathGroup, int32_t waypoint)
{
    if (Group(group) && PathGroup(pathGroup) && Waypoint(waypoint))
        FactBits.groupPath[group][pathGroup] |= 1u << waypoint;
}

void event_SetUnitClassFact(int32_t unit, int32_t pathGroup, int32_t waypoint)
{
    if (Unit(unit) && PathGroup(pathGroup) && Waypoint(waypoint))
        FactBits.unitPath[unit][pathGroup] |= 1u << waypoint;
}

int event_GroupClassFact(int32_t group, int32_t pathGroup, int32_t waypoint)
{
    // Out of range reads as "has not happened", so a caller cannot tell a bad number from a fact
    // that is not set.
    if (!Group(group) || !PathGroup(pathGroup) || !Waypoint(waypoint)) return 0;
    return (FactBits.groupPath[group][pathGroup] >> waypoint) & 1;
}

int event_UnitClassFact(int32_t unit, int32_t pathGroup, int32_t waypoint)
{
    if (!Unit(unit) || !PathGroup(pathGroup) || !Waypoint(waypoint)) return 0;
    return (FactBits.unitPath[unit][pathGroup] >> waypoint) & 1;
}

// The row tables of one kind (spots, engages, hits), NULL for another kind.
static uint32_t (*GroupGroup(int32_t kind))[2]
{
    switch (kind) {
    case FACT_SPOTS:
        return FactBits.groupSpotsGroup;
    case FACT_ENGAGES:
        return FactBits.groupEngagesGroup;
    case FACT_HITS:
        return FactBits.groupHitsGroup;
    }
    return nullptr;
}

static uint32_t (*UnitGroup(int32_t kind))[2]
{
    switch (kind) {
    case FACT_SPOTS:
        return FactBits.unitSpotsGroup;
    case FACT_ENGAGES:
        return FactBits.unitEngagesGroup;
    case FACT_HITS:
        return FactBits.unitHitsGroup;
    }
    return nullptr;
}

// Rows here are picked by unit although the group is the one acting. The bits are groups, so a row
// needs two words (64 bits), not the four of the unit to unit tables.
static uint32_t (*GroupUnit(int32_t kind))[2]
{
    switch (kind) {
    case FACT_SPOTS:
        return FactBits.groupSpotsUnit;
    case FACT_ENGAGES:
        return FactBits.groupEngagesUnit;
    case FACT_HITS:
        return FactBits.groupHitsUnit;
    }
    return nullptr;
}

// Both sides are units, so the row is four words wide: 128 bits, one for each other unit.
static uint32_t (*UnitUnit(int32_t kind))[4]
{
    switch (kind) {
    case FACT_SPOTS:
        return FactBits.unitSpotsUnit;
    case FACT_ENGAGES:
        return FactBits.unitEngagesUnit;
    case FACT_HITS:
        return FactBits.unitHitsUnit;
    }
    return nullptr;
}

// Facts have a direction: only the row of the acting group gets a bit, so group 3 spotting group 5
// says nothing of 5 spotting 3. The kind must be one of the three FACT_ kinds, since the row
// pointer is used without a null test.
static void SetGroupGroup(int32_t kind, int32_t group, int32_t other)
{
    if (Group(group) && Group(other)) SetBit(GroupGroup(kind)[group], other);
}

static void SetUnitGroup(int32_t kind, int32_t unit, int32_t group)
{
    if (Unit(unit) && Group(group)) SetBit(UnitGroup(kind)[unit], group);
}

// The row is the unit's; the bit is the group's.
static void SetGroupUnit(int32_t kind, int32_t group, int32_t unit)
{
    if (Group(group) && Unit(unit)) SetBit(GroupUnit(kind)[unit], group);
}

static void SetUnitUnit(int32_t kind, int32_t unit, int32_t other)
{
    if (Unit(unit) && Unit(other)) SetBit(UnitUnit(kind)[unit], other);
}

void event_SetGroupSpottedGroup(int32_t g, int32_t o)
{
    SetGroupGroup(FACT_SPOTS, g, o);
}
void event_SetGroupEngagedGroup(int32_t g, int32_t o)
{
    SetGroupGroup(FACT_ENGAGES, g, o);
}
void event_SetGroupHitGroup(int32_t g, int32_t o)
{
    SetGroupGroup(FACT_HITS, g, o);
}
void event_SetUnitSpottedGroup(int32_t u, int32_t g)
{
    SetUnitGroup(FACT_SPOTS, u, g);
}
void event_SetUnitEngagedGroup(int32_t u, int32_t g)
{
    SetUnitGroup(FACT_ENGAGES, u, g);
}
void event_SetUnitHitGroup(int32_t u, int32_t g)
{
    SetUnitGroup(FACT_HITS, u, g);
}
void event_SetGroupSpottedUnit(int32_t g, int32_t u)
{
    SetGroupUnit(FACT_SPOTS, g, u);
}
void event_SetGroupEngagedUnit(int32_t g, int32_t u)
{
    SetGroupUnit(FACT_ENGAGES, g, u);
}
void event_SetGroupHitUnit(int32_t g, int32_t u)
{
    SetGroupUnit(FACT_HITS, g, u);
}
void event_SetUnitSpottedUnit(int32_t u, int32_t o)
{
    SetUnitUnit(FACT_SPOTS, u, o);
}
void event_SetUnitEngagedUnit(int32_t u, int32_t o)
{
    SetUnitUnit(FACT_ENGAGES, u, o);
}
void event_SetUnitHitUnit(int32_t u, int32_t o)
{
    SetUnitUnit(FACT_HITS, u, o);
}

int event_GroupGroupFact(int32_t kind, int32_t group, int32_t other)
{
    // The kind comes from the caller here, so the table is tested for null before a row of it is
    // touched. An unknown kind reads as 0.
    uint32_t(*t)[2] = GroupGroup(kind);
    return t && Group(group) && Group(other) ? GetBit(t[group], other) : 0;
}

int event_UnitGroupFact(int32_t kind, int32_t unit, int32_t group)
{
    uint32_t(*t)[2] = UnitGroup(kind);
    return t && Unit(unit) && Group(group) ? GetBit(t[unit], group) : 0;
}

int event_GroupUnitFact(int32_t kind, int32_t group, int32_t unit)
{
    uint32_t(*t)[2] = GroupUnit(kind);
    // The indexes are swapped just as in SetGroupUnit, and the two must stay alike. Group 40 and
    // unit 7 use row 7, word 1, bit 8.
    return t && Group(group) && Unit(unit) ? GetBit(t[unit], group) : 0;
}

int event_UnitUnitFact(int32_t kind, int32_t unit, int32_t other)
{
    uint32_t(*t)[4] = UnitUnit(kind);
    return t && Unit(unit) && Unit(other) ? GetBit(t[unit], other) : 0;
}

void event_ClearGroupPathFacts(int32_t group)
{
    // The size is that of the group's whole row, so the waypoints of every path group go at once.
    // Its spotted, engaged and hit facts stay.
    if (Group(group)) memset(FactBits.groupPath[group], 0, sizeof FactBits.groupPath[group]);
}

void event_ClearUnitPathFacts(int32_t unit)
{
    if (Unit(unit)) memset(FactBits.unitPath[unit], 0, sizeof FactBits.unitPath[unit]);
}
