// Round hits: the latest hit, which the struck objects' event handlers read
// while they handle it. Least form until the hit code is built: the record
// is only cleared.
#pragma once
#include <cstdint>

struct Dcb;

struct RoundHit
{
    int32_t position[3];
    int32_t orient[3];
    int32_t motion[6];
    int32_t damage;
    int32_t part;
    Dcb* round;
    Dcb* shooter;
    Dcb* victim;
    int16_t weaponStat;
};

RoundHit* round_GetLastHit();
// Clears the record and fills it from a round: position, orientation,
// motion, the round, its shooter and its weapon stat.
void round_FillHitRecord(const Dcb* round, RoundHit* record);
