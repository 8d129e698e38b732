// The player helicopter's part of a mission start (its item types enabled,
// "h7ctrl.cfg" read, the helicopter records emptied), its model-kind hooks
// and the "pilot" control type's entry points. The helicopter itself is
// weapons/hlbn.h.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

// Short ids of the helicopter's item types.
enum
{
    HELI_FIRST_TYPE = 4500,
    HELI_LAST_TYPE = 4504,
    HELI_EXTRA_TYPE_A = 4402,
    HELI_EXTRA_TYPE_B = 4403,
    // The stores drawn on the hardpoints.
    HELI_STORE_HELLFIRE = 4500,
    HELI_STORE_ROCKETS = 4501,
    HELI_STORE_STINGERS = 4503,
};

void heli_PrepareMission();

// The helicopter's model-kind hooks ("hlbn", and "aihl" for the AI-flown
// copy of its model): the generic draw with the rotor, gear and bay
// registers set from the helicopter's state, the parts that state hides
// (hlbn_HiddenParts) left out and the loaded stores hung on their hardpoints
// (the model's points named like the load-out positions, "BAY_L1" ...
// "EFAM_R4"), each showing the rounds it still holds; the local player's
// helicopter seen from its seat draws its cockpit model (the item's
// "virtualdisplay") while the gun display is on.
void hlbn_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void hlbn_SetRenderRegisters(Dcb* object);
NodePlacement* hlbn_NodeMatrices(ModelHeader* model, Dcb* object);
void aihl_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void aihl_SetRenderRegisters(Dcb* object);

struct Dcb;
struct Orient;
// The "pilot" control type's command handler and camera (hlbn_Command,
// hlbn_Camera).
int heli_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
int heli_Camera(Dcb* body, Orient* out);
