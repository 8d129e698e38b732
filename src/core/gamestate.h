// The "Game Loop" state's globals that start-up touches. Least form until
// missions run: only the mission end code exists.
#pragma once
#include <cstdint>

// Non-zero ends the running mission: 8 restarts it, 4 rebuilds a round in
// place, 2 (the window was closed) and any other value leave to "Post Menu".
extern int32_t MissionEndCode;
