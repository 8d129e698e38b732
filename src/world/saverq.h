// Single-player save and load requests with their overlay messages, and the
// saved-game file they write and read: a header (mission, description, save
// counts) and one record per object of the people, moving and static pools
// (its index, type, place, hit points, state flags and five links as 1-based
// object indices). Least form of the saved game until the full one is
// built: the objects' places, health and links are what it keeps.
//
// File layout, little-endian:
//   0  "KVQS"          4  u16 version (2)   6  u16 record count (at most 2656)
//   8  mission[32]     40 description[64]   104 u8 saves left  105 u8 saves allowed
//   106 u16 0          108 u32 game time (world updates played, 62 a second)
//   112 records of 46 bytes:
//     u16 index (0..2655)  i32 type index  i32 x, y, z  u32 yaw, pitch, roll
//     i16 hit points  u32 flags  u16 links[5] (1-based object index, 0 none)
// The file is exactly 112 + 46 x count bytes. Version 1 files (no game time:
// records from byte 108) are still read, with game time 0.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

// Saves allowed in the mission and saves left: the mission header's count,
// 1..9, set by mission start.
extern uint8_t SavesAllowed;
extern uint8_t SavesLeft;

enum
{
    SAVEFILE_HEADER = 112,
    SAVEFILE_HEADER_V1 = 108,
    SAVEFILE_RECORD = 46,
    SAVEFILE_MAX_RECORDS = 2656, // people, moving and static pools
    SAVEFILE_LINKS = 5,
    SAVEFILE_MISSION = 32,
    SAVEFILE_DESCRIPTION = 64,
    SAVE_PATH = 32, // a kept load path: 31 characters
    SAVE_MESSAGE_TIME = 930,
    LOAD_MESSAGE_TIME = 310,
};

struct SaveRecord
{
    uint16_t index;
    int32_t type_index;
    int32_t x, y, z;
    uint32_t yaw, pitch, roll;
    int16_t hit_points;
    uint32_t flags;
    uint16_t links[SAVEFILE_LINKS];
};

struct SaveFileView
{
    int32_t version;
    int32_t count;
    char mission[SAVEFILE_MISSION];
    char description[SAVEFILE_DESCRIPTION];
    int32_t savesLeft, savesAllowed;
    uint32_t gameTime; // world updates played when saved (0 in version 1)
    const uint8_t* records; // count records of SAVEFILE_RECORD bytes
};

// The game time of the running mission: world updates played since its start
// (neither paused nor in a cinematic), 62 a second; a loaded save carries its
// own on. Mission start sets it to 0.
uint32_t save_GameTime();
void save_SetGameTime(uint32_t gameTime);

// Reads a save file's bytes. 0, or -1 for a wrong magic or version, a count
// above SAVEFILE_MAX_RECORDS, a size other than the header and count records,
// or a record whose index or links lie outside the pools.
int savefile_Parse(const uint8_t* data, size_t size, SaveFileView* out);
// Record n (0..count-1) of a parsed file; -1 out of range.
int savefile_Record(const SaveFileView* view, int32_t n, SaveRecord* out);
// The bytes of a save of the current world (the caller frees them with
// free()); null when no memory is left.
uint8_t* savefile_Build(const char* mission, const char* description, size_t* size);
// Puts a parsed save into the world: every record whose object still has the
// saved type takes its place, health, state flags and links. The records
// applied, or -1 when the file belongs to another mission.
int32_t savefile_Apply(const SaveFileView* view, const char* mission);

// A link as a save record keeps it: the 1-based object index, 0 for none or a
// pointer outside the pools; and back (null for 0 or an index past the pools).
uint16_t save_ObjectToIndex(const Dcb* object);
Dcb* save_IndexToObject(int32_t index);

// The file name of a save slot of a mission: "0" + the mission name up to its
// first "." + the slot number + ".bmx" (slot 3 of "starter.bms":
// "0starter3.bmx").
void save_SlotFileName(const char* mission, int32_t slot, char* out, size_t cap);

// A save into a slot (-1: the next one, saves allowed - saves left + 1) with a
// description. Refused in a network game or while the local player's body is
// dead; 1 when saved (a message shows the saves left), else 0 (a message
// shows why).
int save_RequestSave(int32_t slot, const char* description);
// Single player: asks for a load of the file (31 characters kept) when it
// exists; the mission then restarts in place (MissionEndCode 4) with the load
// pending.
void save_RequestLoadFile(const char* path);
// The same for a slot of the running mission.
void save_ApplyPending(int32_t slot);
// Performs the pending load; 1 when loaded. The load result says what
// happened for save_ReportResult.
int save_LoadPending();
// Shows the failure of the last load (when it failed) and forgets it.
void save_ReportResult();
// The overlay text colour of the next save or load message.
uint32_t save_MessageColour();
// Formats a message text of the string table with one number: the first
// "%d", "%i" or "%u" takes the number and "%%" becomes "%"; anything else is
// copied as it stands (the text is never used as a format).
void save_FormatCount(char* out, size_t cap, const char* text, int32_t number);
