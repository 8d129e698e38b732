#include "mission/score.h"

#include "core/svclog.h"

int score_LoadRules()
{
    return -1;
}

void score_FreeRules() { }

int32_t MissionScorePoints;

void score_AddObjectivePoints(int32_t objective, int32_t points)
{
    svclog_Add("score_AddObjectivePoints %d %d", objective, points);
    MissionScorePoints += points;
}
