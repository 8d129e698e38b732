// A saved game loaded as a player loads it, for the runs that compare a
// game played on from its save with one loaded from it in a fresh game.
#pragma once
#include <cstdint>

// The update count a save file carries on from (its generator section), -1
// while the file cannot be read.
int32_t loadwalk_SaveBase(const char* path);

// The fresh game's walk: the mission the game starts by itself is left once
// it has settled, then Single Player, Load Game, the first slot and Accept
// load the save into the next mission; back on the menus after that one the
// front end is asked to quit on the third frame. Called every frame; true
// while the loaded mission runs (the caller's frame goes on from there).
struct LoadWalk
{
    int32_t missions, inMission, step, wait, rest, frames, fallback, quitFrom, menuFrames;
};
bool loadwalk_Frame(LoadWalk* walk, int32_t lastFrame);
