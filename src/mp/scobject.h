// The server's messages that keep the clients' objects in step after the
// world transfer: the local player's spawn, object removal, deaths and
// destruction, the list of objects that died during the transfer, freed
// people, one object rebuilt whole on request, and a person's team. Each has
// a writer and a bounded reader; readers return 0, or -1 for a short or
// malformed payload, and the client's handlers drop what does not read or
// names an object outside its pool.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;

enum
{
    SPAWN_RESERVES = 30,
    SPAWN_MARKERS_MAX = 128,
    OBJECT_LIST_MAX = 320, // u16 indices a 640-byte payload can hold
    FULL_PERSONS_END = 256, // object indices 0-255 are people
    FULL_MOVING_END = 1456, // 256-1455 moving objects
    FLAG_STATE_BYTES = 19,
};

// SC_SPAWN_LOCAL (10).
struct SpawnLocalMsg
{
    uint32_t tick;
    int32_t x, y, z;
    int16_t yaw, pitch, roll;
    uint32_t reserves[SPAWN_RESERVES];
    int16_t count;
    int16_t marker[SPAWN_MARKERS_MAX]; // within the markers pool
    int16_t name[SPAWN_MARKERS_MAX]; // waypoint-name number
};
// At most 128 markers are written (the count says how many went).
int32_t scobj_WriteSpawnLocal(const SpawnLocalMsg* m, uint8_t* buf, int32_t cap);
// -1 for a count below 0 or above 128, or pairs past the end.
int32_t scobj_ReadSpawnLocal(const uint8_t* p, int32_t n, SpawnLocalMsg* out);

// SC_SPAWN_PERSON (16): 28 bytes.
struct SpawnPersonMsg
{
    uint16_t person, argument;
    int32_t x, y, z;
    uint32_t yaw, pitch, roll;
};
int32_t scobj_WriteSpawnPerson(const SpawnPersonMsg* m, uint8_t* buf, int32_t cap);
int32_t scobj_ReadSpawnPerson(const uint8_t* p, int32_t n, SpawnPersonMsg* out);

// SC_CREATE_OBJECT (30): a weapon or object a player dropped, created by the
// server: {u16 index, u16 item id, text name (always empty), u32 flags, u32
// x, y, z, i16 yaw, i16 pitch, u8 team, u16 owner link (index + 1), u16
// second link, then the six device values as i16 2, u8 1, i16 4, u8 3, i16 6,
// u8 5, and i16 the creating weapon's id}.
struct CreateObjectMsg
{
    uint16_t index, itemId;
    char name[16];
    uint32_t flags;
    int32_t x, y, z;
    int16_t yaw, pitch;
    uint8_t team;
    uint16_t ownerLink, secondLink;
    int16_t device[6];
    int16_t weaponId;
};
int32_t scobj_WriteCreateObject(const CreateObjectMsg* m, uint8_t* buf, int32_t cap);
int32_t scobj_ReadCreateObject(const uint8_t* p, int32_t n, CreateObjectMsg* out);
// The server made a dropped weapon or object: SC_CREATE_OBJECT (reliable) to
// the in-game players but the host's own. Nothing off the server.
void server_SendCreateObject(const Dcb* object);
// Client (not on host): a moving object (index 256..1455) is made anew at the
// index; another index is dropped.
void scobj_OnCreateObject(void* user, const uint8_t* p, int32_t n);

// SC_PERSON_PAIR (50) {u32 person, u32 object}: the server gave a player's
// body a weapon object it took. Client (not on host): when the person is our
// own body and the object a weapon lying in the world, it joins our weapons
// (the pick-up of the player's own hands); anything else is dropped.
void scobj_OnPersonPair(void* user, const uint8_t* p, int32_t n);
// SC_PERSON_EVENT {u32 person index}: the event step of a living player's
// body (nothing while the game is paused, for a short message, an index
// outside the people pool, another person or a dead body). No server of
// ours sends it.
void scobj_OnPersonEvent(void* user, const uint8_t* p, int32_t n);

// SC_OBJECT_FULL (19).
struct ObjectFullMsg
{
    uint16_t index, itemId;
    uint8_t kind, team;
    uint16_t flags;
    uint32_t playerId;
    char name[16];
    uint16_t riderLink, secondLink, mountedLink;
    int32_t x, y, z;
    int16_t yaw, pitch;
    uint8_t byte364, characterClass;
    uint8_t appearance[6];
    uint8_t ownerSlot, variantA, variantB;
};
int32_t scobj_WriteObjectFull(const ObjectFullMsg* m, uint8_t* buf, int32_t cap);
int32_t scobj_ReadObjectFull(const uint8_t* p, int32_t n, ObjectFullMsg* out);

// SC_FLAG_STATE (43): 19 bytes.
struct FlagStateMsg
{
    uint16_t index;
    uint8_t flags; // the flag object's flags, low byte
    int32_t x, y, z;
    uint16_t carrierLink, secondLink; // index + 1, 0 none
};
int32_t scobj_WriteFlagState(const FlagStateMsg* m, uint8_t* buf, int32_t cap);
int32_t scobj_ReadFlagState(const uint8_t* p, int32_t n, FlagStateMsg* out);

// A list of u16 object indices to the end of the payload (SC_DEAD_OBJECTS
// after its first word, SC_REMOVE_PEOPLE): the count read, at most max.
int32_t scobj_ReadIndexList(const uint8_t* p, int32_t n, uint16_t* out, int32_t max);

// ---- the client's handlers ----
void scobj_OnSpawnLocal(void* user, const uint8_t* p, int32_t n);
// SC_SPAWN_PERSON: a dead person comes back where the server put him; our
// own body also becomes ClientLocalObject, and the server hears CS_SPAWNED.
void scobj_OnSpawnPerson(void* user, const uint8_t* p, int32_t n);
void scobj_OnRemoveObject(void* user, const uint8_t* p, int32_t n);
void scobj_OnObjectDeath(void* user, const uint8_t* p, int32_t n);
void scobj_OnObjectDestroy(void* user, const uint8_t* p, int32_t n);
void scobj_OnDeadObjects(void* user, const uint8_t* p, int32_t n);
void scobj_OnRemovePeople(void* user, const uint8_t* p, int32_t n);
void scobj_OnObjectFull(void* user, const uint8_t* p, int32_t n);
void scobj_OnObjectTeam(void* user, const uint8_t* p, int32_t n);
// SC_OBJECT_PART_STATE {u16 index, i16 state, u8 part}: one door of an
// object takes the server's state (2 open, 0 closed, 1 and 3 on the way);
// parts outside the object's doors are dropped.
void scobj_OnObjectPartState(void* user, const uint8_t* p, int32_t n);
// SC_FLAG_STATE: a flag's place and carrier as the server has them (the
// host's own world already is); objects that are no flag are dropped.
void scobj_OnFlagState(void* user, const uint8_t* p, int32_t n);
// SC_PERSON_MARK {u16 person, i16 code}: the person's stance bits in its
// control word (170 crouched, 171 prone, 173 standing).
void scobj_OnPersonMark(void* user, const uint8_t* p, int32_t n);
// The flag's carrier the score panel names in game types 8 and 9 (null:
// nobody carries it).
extern Dcb* ClientFlagCarrier;
// This machine's player body: the host's set-up player, elsewhere the
// player body the server gave our slot (owner slot = our player number).
// Null when there is none yet.
Dcb* scobj_OwnBody();
// The local player's death tick (SC_OBJECT_DEATH of its body).
extern uint32_t ClientDeathTick;

// ---- the server's side ----
// CS_OBJECT_REQUEST {u16 index}: SC_OBJECT_FULL of a person or moving object
// to the asking slot; other indices are ignored.
void server_OnObjectRequest(void* user, const uint8_t* p, int32_t n);
// CS_DEAD_OBJECTS_REQUEST {u32 from, u32 to, u16 start}: SC_DEAD_OBJECTS
// with the next start and up to 32 dead objects from the start on; nothing
// once the start lies past the static objects, which ends the exchange.
void server_OnDeadObjectsRequest(void* user, const uint8_t* p, int32_t n);
// The SC_DEAD_OBJECTS payload from that start: its length (0 for a start
// past the statics).
int32_t server_BuildDeadObjects(int32_t start, uint8_t* buf, int32_t cap);
// CS_FREE_PEOPLE_REQUEST: SC_REMOVE_PEOPLE with every free person place
// below the people count.
void server_OnFreePeopleRequest(void* user, const uint8_t* p, int32_t n);
int32_t server_BuildFreePeople(uint8_t* buf, int32_t cap);
// Fills the message of a person (0-255) or moving object (256-1455); kind 0
// when the place is empty. -1 for an index outside those ranges.
int32_t server_BuildObjectFull(int32_t index, const PlayerSlot* asking, ObjectFullMsg* out);
// SC_OBJECT_FULL of one person or moving object to every in-game player but
// the host's own: how a re-placed person (org_ResetMotion's announcement,
// server_AnnounceReset, 1) and a team-change volume that a person of another
// side touched (server_TeamChangeTouch: the object takes the toucher's side)
// reach the clients at once.
void server_SendObjectFullAll(const Dcb* object);
