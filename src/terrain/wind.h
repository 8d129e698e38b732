// The wind as mission start and teardown set it. Least form until the wind
// is built: each call is written to the service log.
#pragma once
#include <cstdint>

// The wind the mission file gives (direction as a binary angle, strength);
// the mission reader fills it.
struct MissionWind_t
{
    int32_t direction;
    int32_t strength;
};
extern MissionWind_t MissionWind;
void wind_Set(int32_t direction, int32_t strength);
void wind_Randomize();
void wind_Stop();
