// Score rules ("score.ini"). Least form until the missions are built: the
// rules are not read yet.
#pragma once

// Program start: loads the rules, replacing loaded ones; -1 on failure
// (start-up goes on). Until scoring exists nothing is loaded: -1.
int score_LoadRules();
// Program end.
void score_FreeRules();

#include <cstdint>
// On the host outside multiplayer, counts an objective and adds its points to
// the mission score (times 3/4 on easy, 3/2 on hard). Least form until
// scoring is built: the points are summed as given and the call is logged.
void score_AddObjectivePoints(int32_t objective, int32_t points);
extern int32_t MissionScorePoints;
