// Mounting: a person takes a vehicle's driving position ("control"), an
// emplaced gun ("UseGun") or a passenger seat ("sit") at a named point of the
// object's model, and leaves it again. Every game runs through the server:
// the single-player game and the host perform a request at once and announce
// it; a network client only asks and then performs what the server
// announces. The links are the objects' own fields (mounted_on, link) and the
// person's seat fields.
#pragma once
#include <cstdint>

struct Dcb;

// The kind of a mount point, from its name (compared exactly).
enum : int32_t
{
    MOUNT_SEAT = 0, // "sit"
    MOUNT_CONTROL = 1, // "control"
    MOUNT_GUN = 2, // "UseGun"
};

enum : int32_t
{
    MOUNT_REACH = 0x50000, // 5.0: a point farther than this is not offered
    MOUNT_SIGHT_RAISE = 0x3000, // 0.1875: the line of sight goes to the point raised by this
    MOUNT_STAND_STANCE = 173, // the stand request sent before a crouched or prone player mans a gun
    MOUNT_REQUEST_BYTES = 6,
    MOUNT_LINK_BYTES = 8,
    MOUNT_QUERY_BYTES = 2,
    MOUNT_SWEEP_NONE = 0xFFFF,
};

// Messages 38, 39, 71 and 72.
struct MountRequest
{
    uint16_t person; // index over all pools
    uint16_t object;
    uint8_t point; // 1-based model point, 0 in leave messages
    uint8_t kind;
};

// Message 82: what the server knows of one object's links (index + 1, 0 none).
struct MountLinkState
{
    uint16_t object;
    uint16_t mountedOn;
    uint16_t carrier;
    uint16_t rider;
};

// The wire forms, little-endian. Writers: the bytes written, or -1 when the
// room is short. Readers: 0, or -1 when the body is not exactly that long.
int32_t mount_WriteRequest(const MountRequest* m, uint8_t* out, int32_t room);
int32_t mount_ReadRequest(const uint8_t* body, int32_t length, MountRequest* out);
int32_t mount_WriteLinkState(const MountLinkState* m, uint8_t* out, int32_t room);
int32_t mount_ReadLinkState(const uint8_t* body, int32_t length, MountLinkState* out);

// The kind a point name stands for, -1 for a name that is no mount point.
int32_t mount_KindOfPoint(const char* name);

// The person's "use" action: leave what it rides, or take the nearest point.
// Only while its current weapon slot is idle, empty-idle or empty.
void mount_Use(Dcb* person);
// The nearest mount point in reach of the person: 1 with the object, kind,
// 1-based point and distance (16.16) in the outputs (any may be null), else 0.
int32_t mount_FindNearest(Dcb* person, Dcb** object, int32_t* kind, int32_t* point, int32_t* distance);
// Asks for the mount (the server performs it at once and announces it).
void mount_Request(Dcb* person, Dcb* object, int32_t kind, int32_t point);
// The local player asks the server to take its body off the object.
void mount_RequestLeave(Dcb* person, Dcb* object, int32_t kind);
// Takes the person off the object on this machine and, on the server, tells
// the clients (an object leaving the world, item classes, the game code).
void mount_Leave(Dcb* person, Dcb* object, int32_t kind);

// The take and leave operations of a kind, on this machine only: 1 when done.
// A leave clears only links that name the person.
int32_t mount_Take(Dcb* person, Dcb* object, int32_t kind, int32_t point, int32_t forced);
int32_t mount_Drop(Dcb* person, Dcb* object, int32_t kind);

// Message handlers. The server's get the sending PlayerSlot as user.
void mount_ServerRequest(void* user, const uint8_t* payload, int32_t length); // 38
void mount_ServerLeave(void* user, const uint8_t* payload, int32_t length); // 39
void mount_ServerLinkQuery(void* user, const uint8_t* payload, int32_t length); // 42
void mount_OnMounted(void* user, const uint8_t* payload, int32_t length); // 71
void mount_OnLeft(void* user, const uint8_t* payload, int32_t length); // 72
void mount_OnLinkState(void* user, const uint8_t* payload, int32_t length); // 82

// The joining client's sweep over the mountable objects: asks about the
// first gun or driveable object (and its rider) and moves on one object per
// answer. The cursor is MOUNT_SWEEP_NONE when no sweep runs.
void mount_StartSweep();
int32_t mount_SweepCursor();
// Mission start and end: no sweep.
void mount_Reset();
