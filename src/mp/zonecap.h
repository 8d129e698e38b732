// Zones a team takes over by standing at them (spawn points: objects whose
// item definition has the SpawnPoint attribute). The server gathers which
// teams touch which zones, counts a take-over down once a second, hands the
// zone to the taking team when it completes and tells the clients; each
// client follows the nearest zone being taken and feeds the HUD's take-over
// bar with it.
//
// Messages (little-endian):
//   SC_ZONE_PROGRESS (80), 6 bytes: {u16 zone index, u8 owner team,
//       u8 taking team, u8 count, u8 needed} (count and needed in seconds);
//   SC_OBJECT_OWNER (77), 3 bytes: {u16 object index, u8 team};
//   SC_OWNER_ENTRY (78), 5 bytes: {u16 position, u16 object index, u8 team},
//       the owner list's entry at that position, for a player who joins
//       after zones changed hands; he asks for it with
//   CS_OWNER_ENTRY_REQUEST (41), 2 bytes: {u16 position}, from 0 up until a
//       position past the list goes unanswered.
// Writers return the length, or -1 when the buffer is too small; readers
// return 0, or -1 for a short payload; the handlers also drop an index that
// names no object in use.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    ZONE_PROGRESS_BYTES = 6,
    OBJECT_OWNER_BYTES = 3,
    OWNER_ENTRY_BYTES = 5,
    OWNER_LIST_MAX = 256, // objects whose owner changed this mission
    ZONE_TOUCH_STEP = 64, // the arrays' growth steps
    ZONE_CAPTURE_STEP = 8,
    ZONE_FRAMES_PER_COUNT = 62, // one count is a second of 62 frames
    ZONE_TRACK_RANGE = 20 << 16, // a client follows zones this near (16.16)
    // A person touches a zone standing this near to it (16.16): across and
    // up or down.
    ZONE_TOUCH_REACH = 5 << 16,
    ZONE_TOUCH_HEIGHT = 4 << 16,
    ZONE_DEFAULT_TIME = 10, // seconds of standing a take-over needs
};

struct ZoneTouch
{
    Dcb* zone;
    int32_t team;
    Dcb* person;
};

struct ZoneCapture
{
    Dcb* zone;
    int32_t team; // the taking team
    int32_t count, needed; // seconds
    Dcb* person;
};

struct ZoneCaptureTracker
{
    ZoneTouch* touches;
    int32_t touchCapacity, touchCount, touchStep;
    ZoneCapture* captures;
    int32_t captureCapacity, captureCount, captureStep;
};
extern ZoneCaptureTracker ZoneTracker;
// Seconds a take-over needs (the host's setting); 0 hands a zone over at once.
extern int32_t ZoneCaptureTime;

// Server start and shutdown (and mission teardown): both arrays empty.
void zone_TrackerInit();
void zone_TrackerFree();
// Only where the server runs: the touch of the same zone and team when one
// is kept, else a new one; null when the array cannot grow.
ZoneTouch* zone_AddTouch(Dcb* zone, int32_t team, Dcb* person);
// The server's touches of this second: every live in-game player's body
// standing at a zone.
void zone_FindTouches();
// The server's once-a-second pass over the captures and touches.
void zone_Update();
// The zone's owner becomes `team` (nothing when unchanged); in a network
// game every in-game slot is told (SC_OBJECT_OWNER) and the object joins
// the owner list late joiners read.
void server_SetObjectTeam(Dcb* object, int32_t team);
// The owner list (emptied with the tracker's arrays).
extern Dcb* ServerOwnerList[OWNER_LIST_MAX];
extern int32_t ServerOwnerCount;
// CS_OWNER_ENTRY_REQUEST: the entry at the asked position to the asker
// while he is in the game; nothing past the list.
void server_OnOwnerEntryRequest(void* user, const uint8_t* p, int32_t n);

// ---- the wire ----
struct ZoneProgressMsg
{
    uint16_t zone;
    uint8_t owner, team, count, needed;
};
int32_t zone_WriteProgress(const ZoneProgressMsg* m, uint8_t* out, int32_t cap);
int32_t zone_ReadProgress(const uint8_t* p, int32_t n, ZoneProgressMsg* m);
struct ObjectOwnerMsg
{
    uint16_t object;
    uint8_t team;
};
int32_t zone_WriteOwner(const ObjectOwnerMsg* m, uint8_t* out, int32_t cap);
int32_t zone_ReadOwner(const uint8_t* p, int32_t n, ObjectOwnerMsg* m);
struct OwnerEntryMsg
{
    uint16_t position, object;
    uint8_t team;
};
int32_t zone_WriteOwnerEntry(const OwnerEntryMsg* m, uint8_t* out, int32_t cap);
int32_t zone_ReadOwnerEntry(const uint8_t* p, int32_t n, OwnerEntryMsg* m);

// ---- the client ----
// The zone the client follows (frames: counts x 62).
struct ClientZoneTrack
{
    Dcb* zone; // null: none
    int32_t team, owner;
    int32_t shown, target, end;
};
extern ClientZoneTrack ClientZone;
void zone_ClientReset();
void client_OnZoneProgress(void* user, const uint8_t* p, int32_t n);
void client_OnObjectOwner(void* user, const uint8_t* p, int32_t n);
// SC_OWNER_ENTRY: the object's team (not on the host), then the next
// position asked for.
void client_OnOwnerEntry(void* user, const uint8_t* p, int32_t n);
// After the spawn: the owner list from its start (a joined client only).
void zone_AskOwnerList();
// Every client frame: the shown progress moves a frame toward its target;
// once it has reached an end the tracking ends. The HUD's take-over bar is
// set from what is left.
void zone_ClientFrame();
// Zone owner changes this client has seen (a test's and the log's count).
extern int32_t ClientZoneOwnerChanges;
