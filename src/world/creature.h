// Event handlers of the things that watch, move about or take hits like
// living things: searchlights that sweep and track intruders ("slgt"),
// people ("org0", "org1") and player bodies ("plyr"). They decide; their
// movers (world/move.h) turn and move them.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    SEARCH_HALF_WIDTH = 0x20000000, // 45 degrees either side of the sweep centre
    SEARCH_FIELD = 0x10000000, // 22.5 degrees: the widest a person may be off
    SEARCH_RANGE = 1000 * 65536, // people this far or farther are not seen
    SEARCH_TRACK_TICKS = 8,
    PERSON_SECONDARY_DEATH = 242, // the death animation of a round with a secondary effect
    PERSON_NO_DISMEMBER = 0x800000, // item attribute NoDismember
};

// The searchlight's scan: the person most worth spotting and its score
// (16.16), or null when nobody qualifies.
Dcb* obj_SearchlightScan(Dcb* light, int32_t* score);
void obj_SearchlightEvent(Dcb* light, int32_t event, int32_t argument);
void obj_PersonEvent(Dcb* person, int32_t event, int32_t argument);
void obj_PlayerBodyEvent(Dcb* body, int32_t event, int32_t argument);

// The bits a hit on body part k (1..31) breaks off a person.
uint32_t obj_PersonHitMask(int32_t part);
// The think timer becomes n and the AI timers advance by n.
void ai_AdvanceTimers(Dcb* object, int32_t n);
