// The mission hooks that mission start, the world tick, the server and the
// client call.
#pragma once

// Mission start: the follow camera is reset and tracks the local player's
// body in the mode the player chose, 1.0 away and without orbit offsets
// (only the reset without a player object).
void mission_ResetCamera();

// The local player's gauges as the HUD shows them: smoothed hit points and
// mana, which follow the body's own values over a few ticks.
struct MissionGauges_t
{
    float hitPoints;
    float mana;
};
extern MissionGauges_t MissionGauges;
// Once a world tick: each gauge moves an eighth of the way to the body's
// value, displayed = (current + displayed x 7) x 0.125 (no body: toward 0).
void mission_Tick();
