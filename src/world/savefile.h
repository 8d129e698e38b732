// The saved-game file: a 1064-byte header with a directory of sections, then
// the sections. Every subsystem whose state a save keeps owns one section
// and hands this module its hooks (savefile_SetSection); the file module
// only lays the sections out, bounds them against the file and calls the
// hooks in a fixed order.
//
// Header, little-endian:
//   0 u32 header size (1064)    4 u32 magic 0x42313037 ("701B")
//   8 mission file name[24]     32 description[24] (23 characters and a zero)
//   56 u32 mission file checksum                60..75 win reached, lose
//   raised, win directive and lose directive masks   76 EventAlternateFlag
//   80 u32 game ticks of the mission   84 id of the weapon the player holds
//   88..215 0xFF, or the slot stamp (below) followed by 0xFF   216..807 directory: 37 entries of 16 bytes
//   {offset, count, element size, 0}; an entry not written is all 0   808..1063 0xFF
//
// A section's bytes are count x size from its offset; the local player's
// section is followed by the player body's object record, which its count
// does not cover.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    SAVE_HEADER_SIZE = 1064,
    SAVE_MAGIC = 0x42313037, // "701B"
    SAVE_NAME = 24,
    SAVE_DIR_AT = 216,
    SAVE_DIR_ENTRY = 16,
    SAVE_DIR_ENTRIES = 37,
    SAVE_OBJECT_RECORD = 1460,
    // Largest section a reader takes: the biggest any subsystem writes (the
    // door table, 38,400 bytes; the objects, 3,552 records) with room.
    SAVE_SECTION_MAX = 8 * 1024 * 1024,
    SAVE_FILE_MAX = 32 * 1024 * 1024, // a whole file the reader takes
    SAVE_REASON = 160,
};

// Directory entries by their offset in the header.
enum SaveSectionId : int32_t
{
    SAVESEC_DITEMS = 216,
    SAVESEC_MITEMS = 232,
    SAVESEC_OITEMS = 248, // the player's body excepted
    SAVESEC_PLAYER = 264, // followed by the body's object record
    SAVESEC_MARKERS = 280, // markers with an attached effect
    SAVESEC_AMMO = 296,
    SAVESEC_CHARGES = 312,
    SAVESEC_FACT_GSG = 328, // the twelve spot/engage/hit fact tables, 16 apart
    SAVESEC_FACT_UHU = 504,
    SAVESEC_EVENTS = 520,
    SAVESEC_TRIGGERS = 536,
    SAVESEC_ACTIONS = 552,
    SAVESEC_GROUP_PATH = 568,
    SAVESEC_UNIT_PATH = 584,
    SAVESEC_DOORS = 600,
    SAVESEC_GENERATORS = 616, // the random generators' states
    SAVESEC_STATS = 632,
    SAVESEC_SCRIPT = 648,
    SAVESEC_MUSIC = 664,
    SAVESEC_TRANSPORTS = 680,
    SAVESEC_AIFLAGS = 696,
    SAVESEC_HUD = 712,
    SAVESEC_ENV = 728,
    SAVESEC_BRAINS = 744,
    SAVESEC_TEAMS = 760,
    SAVESEC_SLOTS = 776,
    SAVESEC_LIGHTS = 792,
};

struct SaveHeader
{
    uint32_t headerSize;
    uint32_t magic;
    char mission[SAVE_NAME];
    char description[SAVE_NAME];
    uint32_t missionCrc;
    uint32_t winReached, loseRaised, winDirectives, loseDirectives;
    int32_t alternateFlag;
    uint32_t ticks;
    int32_t heldWeapon;
};

struct SaveDirEntry
{
    uint32_t offset, count, size, reserved;
};

struct SaveView
{
    SaveHeader header;
    SaveDirEntry dir[SAVE_DIR_ENTRIES];
    const uint8_t* data;
    size_t size;
};

// The hooks of one section. The writer zeroes count x size bytes (and the
// trailer, savefile_Trailer) and has `write` fill them; the reader first calls `check` on
// every section of the file (nothing of the mission changes yet), and only
// when all pass calls `read` on each. A section the file leaves out (count
// 0) or has no hook for is not read.
struct SaveSection
{
    int32_t entry; // SaveSectionId
    const char* name; // for messages and savetool
    // The shape the writer gives it: elements and element size.
    void (*shape)(int32_t* count, int32_t* size);
    void (*write)(uint8_t* out, int32_t count, int32_t size);
    // 0, or -1 with a reason: a count, size or index the running mission
    // cannot take. `bytes` holds count x size bytes and the trailer.
    int (*check)(const uint8_t* bytes, int32_t count, int32_t size, char* why, size_t whyCap);
    void (*read)(const uint8_t* bytes, int32_t count, int32_t size);
};

// Installs (or with null hooks removes) the section of an entry. The
// sections are written and read in the order of the saved game, whatever
// the order they are installed in.
void savefile_SetSection(const SaveSection* section);
const SaveSection* savefile_Section(int32_t entry);
// The directory slot of an entry offset, -1 when it is none.
int32_t savefile_EntrySlot(int32_t entry);
// The name of an entry ("" when unused).
const char* savefile_EntryName(int32_t entry);

// n little-endian words to and from a record.
void savefile_PutWords(uint8_t* out, const int32_t* words, int32_t n);
void savefile_GetWords(const uint8_t* in, int32_t* words, int32_t n);

// Header from and to its 1064 bytes (reserved areas 0xFF, directory 0).
void savefile_PutHeader(uint8_t* out, const SaveHeader* header);
// The header's fields alone, from the file's first bytes (size at least the
// header, or the file's whole size when shorter): its size, magic and names
// bounded. 0, or -1 with a reason. The directory is not looked at.
int savefile_ParseHeader(const uint8_t* data, size_t size, SaveHeader* out, char* why, size_t whyCap);

// The slot stamp: what the save's two companion files beside it (its
// picture and its object list) held when the save was put in place, so that
// a slot whose files come from two saves is told apart. 28 bytes at header
// offset 88, where saves without it hold 0xFF:
//   88 u32 tag "SLOT"   then for the picture and for the object list: u32 1
//   when the save has that file (0 none), u32 its size, u32 its CRC-32.
enum
{
    SAVE_STAMP_AT = 88,
    SAVE_STAMP_SIZE = 28,
    SAVE_STAMP_TAG = 0x544F4C53, // "SLOT"
    SAVE_COMPANIONS = 2, // 0 the picture, 1 the object list
};
struct SaveStamp
{
    uint32_t present[SAVE_COMPANIONS];
    uint32_t size[SAVE_COMPANIONS];
    uint32_t crc[SAVE_COMPANIONS];
};
void savefile_PutStamp(uint8_t* header, const SaveStamp* stamp);
// 0 with the stamp; -1 for a save without one (its area all 0xFF, as saves
// made before the stamp have it, or anything else that is no stamp).
int savefile_GetStamp(const uint8_t* header, SaveStamp* out);
// Reads the header and directory of a file and bounds every entry against
// it: the header size and magic, names ending inside their fields, each
// listed entry's offset past the header, count x size (+ trailer) inside the
// file. 0, or -1 with a reason. Not the sections' content: that is
// savefile_Check.
int savefile_Parse(const uint8_t* data, size_t size, SaveView* out, char* why, size_t whyCap);
// A section's bytes in a parsed file, null when left out (count 0).
const uint8_t* savefile_Bytes(const SaveView* view, int32_t entry, int32_t* count, int32_t* size);
// Every installed section's check on a parsed file: 0, or -1 with a reason.
int savefile_Check(const SaveView* view, char* why, size_t whyCap);
// Every installed section's read, in the saved game's order.
void savefile_Apply(const SaveView* view);

// The whole file from the installed sections; the caller frees it with
// free(). Null when out of memory.
uint8_t* savefile_Build(const SaveHeader* header, size_t* size);
