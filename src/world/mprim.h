// Mission object primitives that act on the world's records, the lift class
// ("ele0") and the squib charge's stepping.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

// ---- the lift ("ele0"): a platform that rises while someone stands on it ----
enum
{
    LIFT_DOWN = 0,
    LIFT_STOPPED = 1,
    LIFT_UP = 2,
    LIFT_STEP = 1024, // 1/64 unit a tick
    LIFT_TOP = 0x80000, // 8.0 above its start
};
// Init: stopped at its start.
void lift_Init(Dcb* lift);
// Any event: think again in 62 ticks on the server, 15 elsewhere.
void lift_Event(Dcb* lift, int32_t event, int32_t argument);
// Every tick: moves by the direction state (first class word b), keeps the
// height offset (first class word a), then decides the next state: up while a
// person stands on it (kept in its support word) until 8.0, else down to its
// start. A stop plays its interrupt sound.
void lift_Move(Dcb* lift);

// ---- AI settings from mission actions ----
// A mission action record as events and the script give it.
struct MissionActionRecord
{
    int32_t kind;
    int32_t setting;
    int32_t value;
    int32_t second;
    int32_t third;
};
// Applies one AI setting (1..46) to an object with AI data; other settings,
// objects without AI data and null arguments do nothing. Setting 34 with a
// third argument of 0 keeps the control rate it had.
void dcb_AiSetting(const MissionActionRecord* action, Dcb* object);
// A mission action record read from `size` bytes (five little-endian int32).
// 0, or -1 when the bytes are too few.
int mprim_ReadAction(const uint8_t* data, size_t size, MissionActionRecord* out);
void mprim_WriteAction(const MissionActionRecord* action, uint8_t out[20]);

// The control rate of AI vehicle setting 34 for a third argument (16.16
// seconds): truncate(65536 / (third / 65536) x 0.016), 1 when that is 0; a
// third argument of 0 keeps the old rate.
int32_t mprim_ControlRate(int32_t third, int32_t oldRate);

// ---- squib charges ----
// The steps of a charge over a distance d with a step length (16.16): d /
// step, at least 1; a step length of 0 or less takes one step.
int32_t squib_StepCount(int64_t distance, int32_t step);
