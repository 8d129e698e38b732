// The weather: the mission's wind (a compass direction, a speed and the drift
// per tick that rounds and particles add to their motion) and its
// precipitation, a pool of rain or snow drops kept falling around the view.
// Nothing draws the drops yet; their positions are ready for a renderer.
#pragma once
#include <cstdint>

#include "core/math.h"

struct WeatherWindState
{
    int32_t compass; // degrees, where the wind comes from
    BinAngle angle; // (90 - compass) degrees as a mathematical angle
    int32_t speed;
    int32_t speedPerTick; // 16.16, about speed x 280.07
    int32_t driftX, driftY; // 16.16 a tick
    int32_t halfDrift[3]; // (0, driftX / 2, driftY / 2), read by particles
};
extern WeatherWindState WeatherWind;

// The wind the mission file gives (compass degrees and speed); the mission
// reader fills it.
struct MissionWind_t
{
    int32_t direction;
    int32_t speed;
};
extern MissionWind_t MissionWind;

enum
{
    WEATHER_NONE = 0,
    WEATHER_RAIN = 1,
    WEATHER_SNOW = 2,
    WEATHER_DROPS = 1024,
};

struct WeatherDrop
{
    int32_t x, y, z; // 16.16
    int32_t reserved;
    int32_t active;
};
extern int32_t WeatherKind;
extern WeatherDrop WeatherDrops[WEATHER_DROPS];

// A mission's own wind: it drifts toward where it blows to, opposite its
// compass direction.
void weather_SetWind(int32_t compass, int32_t speed);
// A wind drawn from generator A (compass 0..359, speed 0..31) that drifts
// along its compass direction.
void weather_RandomWind();
// 0 none, 1 rain, 2 snow.
void weather_SetKind(int32_t kind);
// Once per game update, around the view position (16.16).
void weather_Tick(int32_t x, int32_t y, int32_t z);
// Mission end: no drops and no wind.
void weather_Clear();
