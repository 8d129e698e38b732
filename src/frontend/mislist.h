// The single-player mission list: the campaign list file "MisList.txt" and
// the list of missions the single-player screens offer, with each campaign
// mission's lock state for the current pilot.
//
// "MisList.txt" is a keyed definition file (a 4-byte head, then the text
// scrambled with MISLIST_KEY, lines ended by CR LF). Its text is a sequence
// of blocks:
//     BEGIN MISSION
//     FILENAME c1m1.bms
//     CAMPAIGN 1
//     MISSION 1
//     FLAGS CHECKPOINT PLAY_BINK
//     PARAM1 intro.bik
//     END
// Tokens are separated by blanks, tabs and commas; "//" and ";" start a
// comment; keywords are compared without regard to case. Lines outside a
// block and unknown keywords are ignored; a block counts only at its END,
// and at most 128 blocks are kept.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;
struct PilotProfile;

#define MISLIST_FILE "MisList.txt"
// The movie played when the last campaign is won (with the credits option on).
#define MISLIST_ENDING_MOVIE "kvlroo.BIK"
// The key the list file is scrambled with; mislisttool writes with it.
constexpr uint32_t MISLIST_KEY = 0xB4E1C27Du;

enum
{
    MISLIST_MAX = 128, // records of the file, and entries of the mission list
    MISLIST_FILE_NAME = 32, // a record's mission file, 31 characters
    MISLIST_MOVIE = 256, // a record's movie name, 255 characters
    MISSION_ENTRY_NAME = 260, // a listed mission's file name, 259 characters
    MISSION_ENTRY_TITLE = 64,
    MISSION_ENTRY_INLINE = 256, // the header's briefing, 255 characters
    MISSION_ENTRY_BRIEFING = 2048,
    MISSION_ENTRY_PICTURE = 16, // the briefing picture's file name, 15 characters (a menu image's)
    MISSION_ENTRY_LOADOUT = 600, // a weapon-name list
    MISSION_ENTRY_WEAPONS = 60,
    MISSION_TEXT_MAX = 8192, // a mission's string table larger than this is not read
};

// Entry and record flags.
enum : uint32_t
{
    MIS_INSTANT_ACTION = 0x1,
    MIS_CAMPAIGN = 0x2,
    MIS_FINAL_MIS = 0x4,
    MIS_FINAL_CAMP = 0x8, // always with MIS_FINAL_MIS
    MIS_ALWAYS_AVAILABLE = 0x10,
    MIS_CHECKPOINT = 0x20,
    MIS_PLAY_BINK = 0x40,
    MIS_LOCKED = 0x80000000u, // listed, not selectable
};

// The game-type bits of network missions: a folder mission with any of them
// is not a single-player mission.
constexpr uint32_t MISLIST_MP_MASK = 0xFE800000u;

struct MisListEntry
{
    char fileName[MISLIST_FILE_NAME];
    int32_t campaign;
    int32_t mission;
    uint32_t flags;
    char movie[MISLIST_MOVIE];
};

struct MisListFile
{
    int32_t count;
    MisListEntry records[MISLIST_MAX];
};

// The records of the last read of "MisList.txt" (missionlist_Build reads it).
extern MisListFile MisList;

// ---- the file ----
// Parses list text in memory (the block needs size + 1 bytes; with a non-zero
// key the body after the 4-byte head is unscrambled in place first) into out.
// The number of records.
int32_t mislist_ParseText(char* text, size_t size, uint32_t key, MisListFile* out);
// Reads a list file through the file manager (archives, then the disk) into
// out. The number of records; 0 when the file is missing or holds none.
int32_t mislist_Read(const char* name, MisListFile* out);
// The plain text of a list (CR LF line ends), as mislist_ParseText reads it
// back. 0, or -1 without memory.
int mislist_Format(const MisListFile* list, ByteBuffer* out);
// The file as the game reads it: the plain text keyed with MISLIST_KEY.
int mislist_FormatKeyed(const MisListFile* list, ByteBuffer* out);
// The flag bit of a FLAGS word (any case), 0 for a word the file does not know.
uint32_t mislist_FlagOfWord(const char* word);

// ---- the mission list ----
struct MissionListEntry
{
    char fileName[MISSION_ENTRY_NAME];
    int32_t campaign, mission; // 0 for folder missions
    uint32_t flags;
    char movie[MISLIST_MOVIE];
    char textFile[MISSION_ENTRY_NAME];
    char title[MISSION_ENTRY_TITLE];
    char inlineBriefing[MISSION_ENTRY_INLINE];
    char briefing[MISSION_ENTRY_BRIEFING];
    char picture[MISSION_ENTRY_PICTURE]; // the text's PICTURE, "" for none
    uint16_t loadoutBytes; // the header's 16-bit value: the default load-out's size
    uint8_t headerBytes[2]; // the second is the single-player character class
    char defaultLoadout[MISSION_ENTRY_LOADOUT]; // weapon-name list, empty when none
    uint8_t allowed[MISSION_ENTRY_WEAPONS]; // the mission's allowed-weapon list as stored
    int32_t allowedBytes;
    int32_t fromDisk;
};

struct MissionList_t
{
    int32_t count;
    MissionListEntry entries[MISLIST_MAX];
    int32_t firstCampaignRow, firstInstantRow, firstPlainRow;
    int32_t selected; // -1 none
    int32_t confirmed; // the selection came from a click
    int32_t saveSlots; // saves of the selected mission
    int32_t loadSlot; // -1 none
    int32_t movieShown;
};
extern MissionList_t MissionList;

// Builds the list for the current pilot (CurrentProfile; none: a fresh
// pilot): the folder's "*.bms" missions whose game-type mask shares no bit
// with mask, then the records of "MisList.txt" whose mission file is in a
// registered archive, each with its lock state. The number of entries.
int32_t missionlist_Build(uint32_t mask);
// The lock state of record index of list for a pilot (null: a fresh one):
// the record's flags with MIS_INSTANT_ACTION alone (instant action only),
// or MIS_CAMPAIGN with MIS_LOCKED when it may not be played yet.
uint32_t missionlist_StateOf(const MisListFile* list, int32_t index, const PilotProfile* pilot);
// 1 when the pilot has a mission record of that campaign and mission whose
// plays exceed its failures.
int missionlist_Won(const PilotProfile* pilot, int32_t campaign, int32_t mission);
// 1 when every campaign of list is completed by the pilot (or the pilot's
// name is the unlock text; its all-missions-unlocked field is then set).
int missionlist_AllComplete(const MisListFile* list, PilotProfile* pilot);
// Appends a mission file (from the disk folder or the archives) with its
// header values, title and briefing; null when the list is full or the file
// is not a mission. The entry's flags are 0.
MissionListEntry* missionlist_AddMission(const char* fileName, int32_t fromDisk);
// The entry of that file name (any case), -1 when none.
int32_t missionlist_Find(const char* fileName);
// Makes entry index the selected mission: the running game's mission name
// and disk flag, the pilot's current campaign, the default load-out into the
// pilot's list 0 when the mission has one, and its save count. 0, or -1 for
// an entry that is missing, nameless or locked.
int missionlist_Select(int32_t index);
// A mission chosen by its file name before the menus exist (the setting
// KVQ_MISSION): builds the list for the current pilot and selects the
// mission when the list has it. 1 selected, 0 when the list does not have it
// (it starts as a mission of its own), -1 when it is listed but locked for
// this pilot (it must not start; the error log says so).
int missionlist_ChooseByName(const char* fileName);
// Tells the player on "Startup" that the mission (by file name) is locked
// for this pilot: its title (or the file name) and the way to open it.
void missionlist_ShowLocked(const char* fileName);
// The selected entry, null when none.
const MissionListEntry* missionlist_Selected();
// The n-th entry (0..) whose flags share a bit with kind, -1 when none.
int32_t missionlist_NthOfKind(uint32_t kind, int32_t n);
int32_t missionlist_CountOfKind(uint32_t kind);
// Forgets the list, the selection and the briefings.
void missionlist_Clear();

// A mission text's PICTURE value as the briefing picture's file name: a
// plain name of letters, digits, "_" and "-" with one point and the
// extension ".tga" or ".pcx", at most 15 characters (a menu image's file).
// Anything else (a path, a long name, another kind of file) is refused: 0
// with the name, -1 with "" in out.
int32_t mislist_PictureName(const char* text, char* out, size_t cap);

// A save's game time (62 units a second) as hours, minutes and seconds.
void missionlist_SplitGameTime(int32_t units, int32_t* hours, int32_t* minutes, int32_t* seconds);

// The text of a menu key: section "Menu" of the game's text table, or the
// missing form "??KEY??" (the front end's own string table is not loaded by
// the program yet).
void mislist_MenuText(char* out, size_t cap, const char* key);

// A save slot's label: the menu text "LOADSLOT_LABEL" with the slot number
// and the saved game time as hours, minutes and seconds put in for its
// number fields ("%d", "%02d"; the text is never used as a format), and of
// that only what follows its first "- ".
void missionlist_SlotLabel(int32_t slot, int32_t gameTime, char* out, size_t cap);

// Menu callbacks of the single-player screens (button, parameter; 0 is a
// refresh). Rows take their offset from the button's PARAM1. The list's own
// part of "initSP", "SetMission_camp" and "SetMission_ia": the screen's
// callbacks (newgame.h) run them and then show what they chose.
int32_t mislist_OnInitSP(void* button, int32_t parameter);
int32_t mislist_OnUninit(void* button, int32_t parameter); // uninitnewgame
int32_t mislist_OnCampaignRow(void* button, int32_t parameter);
int32_t mislist_OnInstantRow(void* button, int32_t parameter);
int32_t mislist_OnUseDefaultLoadout(void* button, int32_t parameter); // mis_UseDefaultLoadout
