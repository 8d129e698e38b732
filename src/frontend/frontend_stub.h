// The profile services of mission start and end. Least form until the
// front end's profile handling is built: each call is written to the
// service log.
#pragma once
#include <cstdint>

void profile_ApplyToSession();
void profile_CopyWeaponList();
void profile_AddGameStats();
// Forgets the value the profile records for a won mission.
void profile_ClearWonMission();
