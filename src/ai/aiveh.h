// AI vehicles and aircraft. Least form until the AI vehicles are built: the
// crash of a destroyed aircraft falls as a wreck.
#pragma once

struct Dcb;

// Per-tick move of a destroyed aircraft (unit type 3) until it rests.
void aiveh_CrashMove(Dcb* object);
