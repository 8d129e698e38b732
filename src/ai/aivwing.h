// The AI helicopter flying as a wingman: the mission's one wingman record,
// the state that keeps station on the one it follows, and the wingman
// orders (messages 13 to 19). A helicopter whose definition starts in
// HELO_WINGMAN is the wingman: it escorts the first other AI helicopter of
// its team that is no wingman (its leader) when there is one, else it
// follows the player.
//
// Units: positions 16.16 world units, angles BinAngle, speeds 16.16 units an
// update.
#pragma once
#include <cstdint>

#include "core/math.h"

struct AiMessage;
struct AiVehicleBrain;
struct Dcb;

// Order kinds
enum : int32_t
{
    AIWING_FOLLOW = 0, // follow the player, engage anything
    AIWING_FOLLOW_HOLD_FIRE = 1,
    AIWING_ATTACK = 2, // the ordered target
    AIWING_ESCORT = 3, // the followed object; engage only what aims at it
    AIWING_HOLD = 4, // the hold placement
    AIWING_FAR = 0x1900000, // 400.0: beyond it the wingman flies at combat speed
    AIWING_NEAR = 0xC80000, // 200.0: within it he slows and keeps above
    AIWING_ABOVE = 0x190000, // 25.0
};

struct AiWingmanRecord
{
    int32_t kind;
    Orient start;
    Orient hold;
    Dcb* followed;
};

// The mission's record: owner null when there is no wingman.
extern AiWingmanRecord AiWingman;
extern Dcb* AiWingmanOwner;

// Mission start: no wingman.
void aiveh_ResetWingman();
// The class init of a helicopter whose definition starts in HELO_WINGMAN:
// the record is made for it (one a mission; a second wingman gets none).
void aiveh_MakeWingman(Dcb* object, AiVehicleBrain* brain);
void aiveh_HeloWingmanEnter(Dcb* object);
void aiveh_HeloWingmanUpdate(Dcb* object);
// Orders 13..19 for the brain holding the record; 1 when handled.
int aiveh_WingmanOrder(Dcb* object, const AiMessage* message);
