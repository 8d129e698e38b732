// The decision block of computer-driven people: orders, paths, guns,
// targets, aim wobble and lead. The person tick runs it every 16th update
// on the server for a live person with an animation controller. Least form
// until it is built: no decision is taken.
#pragma once
#include <cstdint>

struct Dcb;

// One decision; ends with org_RequestAnimation and may set the fire request.
void org_Decide(Dcb* person);
// The movement mode of the last decision (the mission script reads it).
uint8_t org_GetEngagementMode(Dcb* person);
