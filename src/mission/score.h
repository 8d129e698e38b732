// Score rules ("score.ini"). Least form until the missions are built: the
// rules are not read yet.
#pragma once

// Program start: loads the rules, replacing loaded ones; -1 on failure
// (start-up goes on). Until scoring exists nothing is loaded: -1.
int score_LoadRules();
// Program end.
void score_FreeRules();
