// Movement of the AI ground vehicles ("cveh"), trains ("ctrn") and boats
// ("cbot", and the rotor boat "cbbt" and level boat "cjbt" twins), once a
// world tick on the machine that runs the game. See aivmove.cpp.
#pragma once
#include <cstdint>

struct Dcb;

void aiveh_GroundMove(Dcb* object);
void aiveh_TrainMove(Dcb* object);
void aiveh_BoatMove(Dcb* object);
void aiveh_RotorBoatMove(Dcb* object);
void aiveh_LevelBoatMove(Dcb* object);
// A ground vehicle's wheel angle (BinAngle) and steering word, which its
// drawing reads.
int32_t& aiveh_WheelAngle(Dcb* object);
int32_t& aiveh_SteeringWord(Dcb* object);
