// What mission start hands the local player's body: the profile's and the
// mission header's values. The player module reads them at mission start,
// the world's drawing reads the mission flags every frame.
#pragma once
#include <cstdint>

struct PlayerStartInfo
{
    int32_t characterType; // 5..8
    int32_t faceNumber;
    const char* name;
    const char* weaponNames; // the profile's weapon-name list
    int32_t weaponNamesBytes;
    float radarStart; // the mission header's start radar value
    uint32_t missionFlags; // 0x400000 night vision at start
};
extern PlayerStartInfo PlayerStart;
