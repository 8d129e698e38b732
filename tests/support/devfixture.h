// What the tests of thrown, placed and fired devices share: a clean world
// (worldfixture.h) with the game's own item definitions and ammunition rows
// from data/defs, dry flat ground at height 0 (a flat terrain over x >= 0,
// y <= 0, height 0 elsewhere too), the water far below, and an empty round
// ring.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// 0, or -1 when the world or a definition file cannot be had.
int devtest_Start();
void devtest_End();
// The item index of the definition with that short id (a failure when none).
int32_t devtest_Item(int32_t shortId);
// The AmmoDef index of that row (a failure when none).
int32_t devtest_Ammo(const char* name);
// A round of the named ammunition launched from `at` by `shooter`.
Dcb* devtest_Launch(const char* ammo, const Orient& at, Dcb* shooter);
// An object in a pool slot: in use with the definition of that short id.
Dcb* devtest_Put(Dcb* pool, int32_t slot, int32_t* used, int32_t shortId);
// Units to 16.16.
constexpr int32_t U(double units)
{
    return (int32_t)(units * 65536.0);
}
