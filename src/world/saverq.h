// Single-player save and load requests with their overlay messages, and the
// saved game's writer and reader (the file's layout: world/savefile.h). A
// save is written whole to a temporary file and renamed over the slot's
// file; a load reads the whole file, bounds every section and checks each
// against the running mission before anything of the mission changes, so a
// refused file leaves the mission as it was.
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
    SAVE_PATH = 32, // a kept load path: 31 characters
    SAVE_MESSAGE_TIME = 930,
    LOAD_MESSAGE_TIME = 310,
};

// Results of writing a save.
enum
{
    SAVE_OK = 0,
    SAVE_NO_SAVES_LEFT = 1,
    SAVE_NO_MISSION = 2,
    SAVE_NO_FILE = 3,
    SAVE_NO_WRITE = 4,
};

// The game time of the running mission: world updates played since its start
// (neither paused nor in a cinematic), 62 a second; a loaded save carries its
// own on. Mission start sets it to 0.
uint32_t save_GameTime();
void save_SetGameTime(uint32_t gameTime);

// Writes the running mission into a file (SAVE_*): no saves left, no
// mission, no memory, or a failed write (the old file then stands). A
// written save takes one of the saves left.
int save_WriteFile(const char* path, const char* description);
// Reads a save into the running mission: 1 when brought back; 0 when the
// file is missing, damaged, of another mission or version, with the reason
// in why (the mission is then as it was).
int save_ReadFile(const char* path, char* why, size_t whyCap);
// The same from bytes in memory.
int save_ReadBytes(const uint8_t* data, size_t size, char* why, size_t whyCap);
// The reason the last load was refused ("" after a good one).
const char* save_LastLoadError();

// A link as a save record keeps it: the 1-based object index, 0 for none or
// a pointer outside the pools; and back (null for 0 or an index past the
// pools).
uint32_t save_ObjectToIndex(const Dcb* object);
Dcb* save_IndexToObject(int32_t index);

// The file name of a save slot of a mission: "0" + the mission name up to its
// first "." + the slot number + ".bmx" (slot 3 of "starter.bms":
// "0starter3.bmx"). The picture beside it ends in ".pcx".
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
// Single player, from the menus: the mission about to start loads the file
// (checked then, against that mission). Nothing of a mission that runs now
// (the menus' background mission) is looked at.
void save_QueueLoadFile(const char* path);
// The same for a slot (1..10, the keys "1" .. "9" and the one after) of
// the running mission: 1 when the mission now ends to load it, 0 when the
// slot has no file, the file was refused (a message says why) or the game is
// a network game.
int save_ApplyPending(int32_t slot);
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
