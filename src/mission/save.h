// A mission's save slots as files, and the save-game values of mission start
// and teardown.
//
// A slot is three files: the saved game (".bmx"), its picture (".pcx") and
// its object list (".nfo"). A kill can stop a save between any two of them,
// so they are put in place in a fixed order: the picture and the list are
// written whole under pending names ("~" before the extension), the saved
// game then records their sizes and CRCs in its slot stamp and is put in
// place (the save counts from here), and the pending files are renamed over
// the slot's last. Whoever reads a slot settles it first: a pending file the
// stamp names finishes its rename, any other pending file and any picture or
// list the stamp does not name are removed, with a line in the error log. A
// slot is then wholly the old save or wholly the new one.
#pragma once
#include <cstddef>
#include <cstdint>

// The saved game chosen to start from: slot 1.. while one is chosen, -1
// once mission start has taken its mission name.
extern int16_t SaveSlotSelected;
// A save-game load waits for the next mission start.
extern int32_t SaveLoadPending;
// Set by the mission while it forbids saving.
extern int32_t SaveDisabled;

// What a slot's header says, read without the rest of the file.
struct SaveSlotHeader
{
    char mission[24];
    // The player's text with control characters shown as '?'.
    char description[24];
    uint32_t ticks; // game time of the save, 62 a second
};
// Settles the slot and reads its header: 0, or -1 when the file is missing
// or no saved game (out is then empty; a file that is there but no saved
// game is named in the error log with the reason).
int save_ReadSlotHeader(const char* path, SaveSlotHeader* out);

// The names of a slot's picture (which 0) and object list (which 1), final
// and pending, from the saved game's name.
void save_CompanionName(const char* path, int32_t which, int pending, char* out, size_t cap);
// Puts a saved game in place with its pending companions (each written whole
// before, or absent when the save has none): stamp, commit, renames. 0; -1
// when the saved game could not be written (the old slot then stands whole
// and the pending files are removed).
int save_CommitSlot(const char* path, uint8_t* bytes, size_t size);
// Settles a slot as its readers do (above). The number of files renamed or
// removed; -1 when the slot has no readable saved game (nothing is touched
// but pending files).
int save_SettleSlot(const char* path);

// The slots 0..9 of a mission whose file is a saved game (its header reads).
int save_CountSlots(const char* mission);

// 1 when the file is in the folder (saved games are never read from the
// archives), else 0.
int save_ExistsInFolder(const char* name);

// Deletes a slot's saved game with its picture, object list and pending
// files: 1 when the saved game was there and is gone, else 0.
int save_DeleteSlot(const char* path);
// Deletes every save of a mission: slots 0..9, each saved game with its
// picture, object list and pending files. The number of saved games deleted.
int save_DeleteSlots(const char* mission);

// Tests only: called between the steps of a commit (1 the stamp is read, 2
// the saved game is in place, 3 and 4 after each companion). NULL for none.
typedef void (*SaveSlotStepHook)(int32_t step);
void save_SetSlotStepHook(SaveSlotStepHook hook);
