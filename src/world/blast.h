// How people react to blasts: the push, lift or shake of a blast and the note
// of who caused it. Least form until the reactions are built: each call is
// written to the service log.
#pragma once
#include <cstdint>

struct AmmoDef;
struct Dcb;

// A blast at (x, y) (16.16) reaches the object: stagger part, reaction kind
// (1 throw, 2 shove, 3 shake, 4 lift), and who caused it.
void move_BlastPush(Dcb* object, int32_t stagger, int32_t kind, int32_t x, int32_t y, Dcb* attacker);
// The victim notes a blast of this ammunition by the attacker.
void move_NoteAttacker(Dcb* victim, const AmmoDef* ammo, Dcb* attacker);
