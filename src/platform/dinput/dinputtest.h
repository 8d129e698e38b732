// Test controls of our DirectInput: a haptic backend that gives every device
// force feedback and records the effect calls instead of sending them to
// SDL. Game code never includes this header.
#pragma once
#include <cstdint>

#include "platform/dinput/dinput.h"

enum DinputTestOp
{
    DITEST_AUTOCENTER = 1,
    DITEST_CREATE = 2,
    DITEST_SET = 3,
    DITEST_START = 4,
    DITEST_RELEASE = 5,
};

struct DinputTestCall
{
    int32_t op;
    DWORD kind; // the effect's kind (DIEFT_*)
    DWORD flags; // DIEP_* of a parameter call, DIES_* of a start
    DWORD duration, iterations;
    LONG x, y; // direction
    LONG magnitude; // constant magnitude, or the periodic one
    DWORD attackLevel, fadeTime; // 0 without an envelope
};

enum
{
    DITEST_MAX_CALLS = 4096
};

// 1: the recording backend (also when KVQ_HAPTIC=test in the environment); 0: SDL.
void dinputtest_SetHapticRecording(int on);
// Forgets the recorded calls.
void dinputtest_ClearCalls();
int32_t dinputtest_CallCount();
const DinputTestCall* dinputtest_Call(int32_t i);
