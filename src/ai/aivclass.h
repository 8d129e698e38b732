// The object classes of the AI ground vehicles, boats and trains ("cveh",
// "cbot", "ctrn") and of the AI helicopters and planes ("CHel", "cpln"): the init that gives a placed object its brain from its
// ".aip" definition and the event handler that runs the brain's thinks.
#pragma once
#include <cstdint>

struct Dcb;
struct Orient;

void aiveh_GroundInit(Dcb* object);
// Events 0 (think), 1 (hit) and 4 (destroyed, from the server); others
// are ignored.
void aiveh_GroundEvent(Dcb* object, int32_t event, int32_t argument);
// The same for aircraft: their speeds from the helicopter fields, a height
// jitter of their own, and the HELO states where the ground uses GROUND ones.
void aiveh_AirInit(Dcb* object);
void aiveh_AirEvent(Dcb* object, int32_t event, int32_t argument);
// The brain's target and its placement, when it has one.
void aiveh_TargetQuery(Dcb* object, int32_t unused, Orient* place, Dcb** target);
