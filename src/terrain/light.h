// Dynamic lights and light-group switches as the weapons code, mission events,
// mission start and the frame ask for them. Least form until the lights are
// built: the four light-group switches are kept, every switch and every
// per-frame step is logged, and every other request is recorded instead of
// lit, so callers can be checked.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    LIGHT_GROUPS = 4
};
extern int32_t LightSwitches[LIGHT_GROUPS];
// Group 0..3 on (non-zero) or off; other groups are ignored.
void light_SetSwitch(int32_t group, int32_t on);

enum
{
    LIGHT_RECORD = 64,
    LIGHT_REQ_ADD = 1, // light_Add
    LIGHT_REQ_OBJECT = 2, // light_PlaceObjectLight
    LIGHT_REQ_FLAGS = 3, // light_SetFlags
};

struct LightRequest
{
    int32_t kind; // LIGHT_REQ_*
    FixedVec position;
    int32_t radius; // 16.16
    uint32_t colour; // 0xRRGGBB; object light: its value; flags: the set bits
    int32_t type;
    int32_t countdown; // frames
    const Dcb* object; // object light
};

// Adds a light; its handle (index | 0x8000), 0 when the table is full.
int32_t light_Add(const FixedVec* position, int32_t radius, uint32_t colour, int32_t type, int32_t countdown);
void light_SetFlags(int32_t handle, uint32_t set, uint32_t clear);
// Gives the object one dynamic light at the position.
void light_PlaceObjectLight(const Dcb* object, const FixedVec* position, int32_t value);
// Dynamic lights at the light points of an object's model.
void light_AddModelLights(Dcb* object);

// The frame's start and end of the light table, the upload of the lights the
// renderer chose and their switching off after a view.
void light_BeginFrame();
void light_EndFrame();
void light_UploadAll();
void light_DisableAll();
// The dynamic lights' ambient colour (0x00RRGGBB) the environment gives each
// tick; least form: kept in LightAmbient.
void light_SetAmbient(uint32_t colour);
extern uint32_t LightAmbient;

int32_t light_RequestCount();
const LightRequest* light_RequestAt(int32_t i);
void light_ClearRequests();

// The light table's mission life cycle and the per-update fades.
void light_ResetTable();
void light_ClearTable();
void light_ReleaseTable();
void light_TickFades();
