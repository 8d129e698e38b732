// Decals as the weapons code and the frame ask for them. Least form until
// decals are built: the frame start is written to the service log and every
// impact mark is recorded instead of drawn, so callers can be checked.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    DECAL_RECORD = 64, // marks kept in the record (oldest dropped first)
};

struct DecalRequest
{
    const Dcb* owner;
    const Dcb* target;
    FixedVec position; // 16.16
    int32_t scarType;
};

void decal_BeginFrame();
// The decal pools' device buffers: made at mission start and after a device
// reset, let go before a reset; least form: logged.
void scar_CreatePools();
void scar_ReleasePools();
// The visible simple decals of the view (the world render); least form: logged.
void scar_DrawDecals();
// Removes every decal on the object (a destroyed object loses its scars);
// least form: logged.
void scar_RemoveObjectDecals(const Dcb* object);
// Draws the clipped decals the object carries; least form: no object keeps
// decals yet, so there is nothing to draw.
void scar_DrawObjectDecals(const Dcb* object);
// Marks an impact on the target with a scar.
void decal_MarkImpact(const Dcb* owner, const Dcb* target, int32_t x, int32_t y, int32_t z, int32_t scarType);
// Cracks the polygons of a building's named part ("GLASS1".."GLASS4") within
// radius (16.16) of the impact point; least form: logged.
void decal_MarkNamedPart(const Dcb* building, const FixedVec* impact, int32_t radius, const char* part);

int32_t decal_RequestCount();
const DecalRequest* decal_RequestAt(int32_t i);
void decal_ClearRequests();
