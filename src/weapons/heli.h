// The player helicopter's part of a mission start. Least form until the
// helicopter is built: its item types are enabled, and the loading of its
// flight values ("h7ctrl.cfg") and the FARP data is logged (core/svclog.h).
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
};

void heli_PrepareMission();

// The helicopter's model-kind hooks ("hlbn", and "aihl" for the AI-flown
// copy of its model). Least form until the helicopter's drawing is built:
// the generic draw and placement, no registers set.
void hlbn_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void hlbn_SetRenderRegisters(Dcb* object);
NodePlacement* hlbn_NodeMatrices(ModelHeader* model, Dcb* object);
void aihl_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void aihl_SetRenderRegisters(Dcb* object);

struct Dcb;
struct Orient;
// The "pilot" control type's command handler and camera. Least form until
// the helicopter flies: the command is logged and not taken, and the default
// camera applies.
int heli_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
int heli_Camera(Dcb* body, Orient* out);
