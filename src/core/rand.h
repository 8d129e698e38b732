// Pseudo-random numbers and the wave table.
//
// Four independent generators A to D with one shared step keep separate
// concerns (game logic, object behaviour, effects) on separate streams; every
// mission start seeds A, B and D with fixed values so all machines of a game
// draw the same sequences. C has no seed: it runs on from 0 for the life of
// the program, and the fired-round messages carry and restore its state.
//
// The library generator is the game's rand()/srand(): the Windows run-time
// linear congruential generator, reproduced exactly because every machine of
// a network game must draw the same numbers. Never use the C library's rand().
#pragma once
#include <cstdint>

// Generator states, 0 at program start.
extern uint32_t RandomStateA, RandomStateB, RandomStateC, RandomStateD;
// Library generator state, 1 at program start.
extern uint32_t LibRandomState;

// Each steps its generator and returns the low 16 bits of the new state.
int32_t math_Random();
int32_t math_Random2();
int32_t math_Random3();
int32_t math_Random4();
void math_SeedRandom(uint32_t seed);
void math_SeedRandom2(uint32_t seed);
void math_SeedRandom4(uint32_t seed);

// The game's rand(): 0..32767. math_LibSeed is its srand().
int32_t math_LibRand();
void math_LibSeed(uint32_t seed);

// Waveforms sampled by math_WaveSample; 6 has no samples (a fresh random value
// each call), 0 and 11..15 give 0.
enum {
    WAVE_SQUARE = 1,
    WAVE_SINE = 2,
    WAVE_TRIANGLE = 3,
    WAVE_RAMP_UP = 4,
    WAVE_RAMP_DOWN = 5,
    WAVE_RANDOM = 6,
    WAVE_NOISE = 7,
    WAVE_HALF_SINE = 8,
    WAVE_SHORT_PULSE = 9,
    WAVE_MODULATED = 10,
    WAVE_COUNT = 11,
};

// 256 byte samples of one period for each waveform id (rows 0 and 6 unused).
struct WaveTable_t
{
    uint8_t samples[WAVE_COUNT][256];
};

// Built before the main entry runs (it draws 256 values from the library
// generator, which therefore starts main already stepped) and read-only after.
extern WaveTable_t WaveTable;

void math_WaveTableBuild(WaveTable_t* table);
void math_WaveTableInit();
// phase: 8.8 fixed point, one period per 65536, wrapping. Result 0..65535.
int32_t math_WaveSample(int32_t id, int32_t phase);
