#include "mission/score.h"

int score_LoadRules()
{
    return -1;
}

void score_FreeRules() { }
