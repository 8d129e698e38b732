// A fresh particle system for tests that spawn effects: one small particle
// stream "pd_stock" and no effects until a test names them, so that a name
// the test never defined stays unknown; the spawn record is emptied.
#pragma once
#include <cstdint>

void partfixture_Reset();
// Defines an effect of that name made of "pd_stock" (unless one exists) and
// gives its stock handle.
uint16_t partfixture_Add(const char* name);
// Spawn requests of the effect of that name (by name or by its stock handle)
// recorded from entry `from` of the spawn record on.
int32_t partfixture_CountSpawns(const char* name, int32_t from);
