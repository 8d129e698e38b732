// Thrown and placed devices: hand grenades, rocks, satchel charges and
// claymores. They fly as rounds (weapons/round.h) moved by these functions;
// a satchel or claymore that comes to rest is planted: the server copies it
// into MITEMS and tells the clients where with the planting message.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct MissionArea;

enum
{
    PLANT_MSG_SIZE = 32,
    DEV_REST_SPEED = 2048, // slower than this counts as resting
    DEV_MAX_CHARGES = 8, // planted charges an owner may keep
};

// The planting message (server to clients), 32 bytes little-endian; object
// indices travel plus 1 so that 0 can mean none.
struct PlantMessage
{
    uint16_t itemType; // item type index of the planted charge
    uint16_t owner; // owner's object index + 1
    uint16_t friendlyType; // the AmmoDef's friendly item type
    uint16_t foeType; // the AmmoDef's foe item type
    uint16_t slot; // planted item's object index + 1
    uint16_t support; // support's object index + 1, or 0
    int32_t x, y, z;
    int16_t yaw, pitch, roll; // high 16 bits of the angles
};

// Writes the 32 bytes (the last two zero).
void dev_WritePlant(const PlantMessage* m, uint8_t out[PLANT_MSG_SIZE]);
// Reads the fields: 0, or -1 when fewer than 32 bytes are given.
int32_t dev_ReadPlant(const uint8_t* body, int32_t length, PlantMessage* m);
// Checks a read message: the slot must be a MITEMS index, the item types
// below itemTypes (0 allowed for the friendly and foe types), the owner and
// support 0 or an object index, the support not the slot itself. 0 when it
// may be applied, else -1 with the reason in *why (when given).
int32_t dev_CheckPlant(const PlantMessage* m, int32_t itemTypes, const char** why);
// The client's handler: a malformed or out-of-range message is logged and
// dropped (-1); otherwise the planted item is made (0).
int32_t dev_OnPlantMessage(const uint8_t* body, int32_t length);

// Class handlers.
void dev_SpinInit(Dcb* o); // nade, schl
void dev_ClaymoreInit(Dcb* o); // clym
void dev_MoveGrenade(Dcb* o); // nade
void dev_MoveRock(Dcb* o); // rock
void dev_MoveSatchel(Dcb* o); // schl
void dev_MoveClaymore(Dcb* o); // clym
void dev_SatchelEvent(Dcb* o, int32_t event, int32_t argument);
void dev_ClaymoreEvent(Dcb* o, int32_t event, int32_t argument);
// The class hook of save row EXPLOSV (a planted charge): after loading, the
// plant word is set again and the charge moves as planting left it, with
// the object it lies on or not at all. Nothing before saving. Returns 0.
int dev_ExplosvSaveClass(Dcb* o, uint8_t* record, int32_t direction);

// A support contact pushes the device down a slope steeper than 60 degrees
// (and a satchel turns flat on the surface). 1 when pushed, else 0.
int32_t dev_SlopePush(Dcb* o);
// The push itself for a surface normal (16.16 unit vector).
int32_t dev_SlopePushNormal(Dcb* o, const FixedVec* normal);
// The support test dev_SlopePush uses: the segment from a to b against the
// support alone; 1 with the hit distance and the surface normal there.
extern int32_t (*DevSupportHit)(Dcb* support, const FixedVec* a, const FixedVec* b, int32_t* distance,
    FixedVec* normal);

// Server: every satchel and claymore charge the owner planted is removed.
void objclass_RemoveOwnedCharges(Dcb* owner);
// Every satchel the owner planted gets hit points -1 (its next think sets it off).
void dev_DetonateSatchels(Dcb* owner);
// 1 when a planted satchel lies in the area, else 0.
int32_t dev_SatchelInArea(const MissionArea* area);
// 1 when the object is a planted satchel or claymore charge.
int32_t dev_IsCharge(const Dcb* o);

// atan2(y, x) as a BinAngle (0 for the zero vector).
BinAngle dev_Angle(double y, double x);

// The water level and terrain height the devices fall against (16.16).
int32_t dev_WaterLevel();
int32_t dev_TerrainHeight(int32_t x, int32_t y);
