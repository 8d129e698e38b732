// The AI helicopter's evasion state and its table of manoeuvres. An attacked
// helicopter (message 1, an alarm, or a neighbour's alert) breaks away, runs
// or hovers facing its threat by where the threat is, then fights (combat)
// or, when it never fights, goes back to its default state (its route).
//
// Units: heights 16.16 world units, angles BinAngle, times updates.
#pragma once
#include <cstdint>

struct Dcb;

// Manoeuvre codes of the side record's first word (the attack runs of
// aivcombat.h share the table).
enum : int32_t
{
    AIEVADE_BREAK = 0, // a quarter turn away, low, 248 ticks
    AIEVADE_BREAK_TURN = 1, // a quarter turn away, then back to face the threat: 372
    AIEVADE_RUN = 2, // about a half turn away, low, 434 ticks
    AIEVADE_HOVER = 3, // stop low and face the threat
    AIEVADE_CLIMB = 4, // up to the combat altitude
};

void aiveh_HeloEvadeEnter(Dcb* object);
void aiveh_HeloEvadeUpdate(Dcb* object);
void aiveh_HeloEvadeExit(Dcb* object);
// Runs the manoeuvre of the side record's code; its result (0: over).
int32_t aiveh_RunManeuver(Dcb* object);
