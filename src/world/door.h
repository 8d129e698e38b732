// Door parts: one record per door of every door object in the mission. The
// door class opens and closes them; the world tick moves their progress.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    DOOR_PARTS = 38400,
    DOOR_CLOSED = 0,
    DOOR_OPENING = 1,
    DOOR_OPEN = 2,
    DOOR_CLOSING = 3,
};

struct DoorPart
{
    int32_t state; // DOOR_*
    int32_t progress; // 16.16, 0 closed .. 1.0 open
    int32_t rate; // 16.16 per tick
    uint32_t max_angle; // BinAngle of the pose hook
    Dcb* object;
    int32_t part; // door number, 1-based
};

extern DoorPart DoorParts[DOOR_PARTS];
extern int32_t DoorPartCount;

// The next free record's index, or -1 once all are handed out.
int32_t door_AllocRecord();
// One closed record per door of the object's definition (the count in the
// low byte of its first class value), the first one's index in first_door;
// the number made (fewer once all records are handed out).
int32_t door_CreateParts(Dcb* object);
// The record at an index, null outside the handed-out ones.
DoorPart* door_Part(int32_t index);
void door_ClearParts();
// One tick of one record: opening and closing, with the state broadcast on
// the server at each change.
void door_UpdateParts(DoorPart* part);
// Every handed-out record.
void door_UpdateAllParts();
