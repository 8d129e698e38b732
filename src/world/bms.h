// The mission file ".bms": a fixed header, the placement rows of every object
// in pool order, the paths, teams, areas, the events section and the boxes.
// The game reads it and never writes it; the writer here makes test fixtures
// and the starter missions.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;
struct Dcb;
struct MissionArea;

enum
{
    BMS_HEADER_BYTES = 616,
    BMS_ROW_BYTES = 176,
    BMS_PATHS = 128,
    BMS_PATH_BYTES = 136,
    BMS_PATH_MARKERS = 32,
    BMS_TEAM_ROWS = 64,
    BMS_TEAM_BYTES = 32,
    BMS_DISCARD_ROWS = 32,
    BMS_DISCARD_BYTES = 20,
    BMS_AREA_BYTES = 32,
    BMS_AREAS = 128,
    BMS_BOX_BYTES = 36,
    BMS_BOXES = 128,
    BMS_VERSION = 17,
    BMS_THINK_STEP = 11,
    ITEM_PLAYER_START = 5305,
    ITEM_WAYPOINT = 6005,
    ITEM_PATH_POINT = 6006,
    ITEM_KEYED_MARKER_ID = 6088,
};

// Placement flags of a row.
enum : uint32_t
{
    BMS_MIN_PLAYERS = 0x10,
    BMS_MAX_PLAYERS = 0x20,
    BMS_SINGLE_ONLY = 0x40,
    BMS_NET_ONLY = 0x80,
    BMS_AI_TARGET_START = 0x20000,
    BMS_INDESTRUCTIBLE = 0x200000,
    BMS_WAYPOINT_FLAG = 0x400000,
};

// Mission header flags that mission start reads.
enum : uint32_t
{
    MISSION_WATER_HEIGHT = 0x1, // the terrain value at 152 is the water height
    MISSION_FOG_LEVEL = 0x2, // the header's fog level replaces the environment's
    MISSION_FOG_COLOUR = 0x4, // the header's fog colour replaces the environment's
    MISSION_PRECIPITATION = 0x8, // the header's precipitation applies
    MISSION_NIGHT_LIGHTS = 0x100000, // vehicles carry night lights
};

// Header offsets other code reads from the header copy.
enum
{
    MHDR_NAME = 4,
    MHDR_TERRAIN = 68,
    MHDR_DIALOG = 84,
    MHDR_LOADOUT = 116,
    MHDR_COLOR_SCHEME = 132,
    MHDR_FLAGS = 136,
    MHDR_FIRE_MISSIONS = 148,
    MHDR_ITEMS = 164,
    MHDR_DECORATIONS = 168,
    MHDR_MARKERS = 172,
    MHDR_ORGANICS = 176,
    MHDR_TILESTRIP = 220, // 31 bytes: the terrain's tile-strip override name
    MHDR_ENVIRONMENT = 280, // 275 bytes: the environment file's name
    MHDR_SAVES = 555,
    MHDR_AREA_COUNT = 576,
    MHDR_BLOCK1 = 578,
    MHDR_BLOCK2 = 582,
};

// The header fields a mission source gives and the tools show; the rest of
// the 616 bytes travel as they are.
struct MissionHeader
{
    int8_t version;
    char name[64];
    char terrain[16];
    char dialog[32];
    char loadout[16];
    int32_t color_scheme;
    uint32_t flags;
    int32_t fire_missions;
    int32_t terrain_value;
    int32_t fog_level;
    uint32_t fog_color;
    int32_t counts[4]; // items, decorations, markers, organics
    int32_t script_bound;
    int32_t precipitation;
    char tileStrip[32]; // empty: the terrain's own
    char environment[276];
    uint8_t saves;
    int16_t area_count;
    int16_t block1;
    int16_t block2;
};

// 616 header bytes into fields; 0 for "BMS" with a version of 17 or more,
// -1 otherwise.
int mission_ParseHeader(const uint8_t* bytes, MissionHeader* out);
// Fields into 616 bytes (bytes not named by a field stay as they are).
void mission_FormatHeader(const MissionHeader* h, uint8_t* bytes);

// One placement row, by the names of its fields.
struct MissionPlacement
{
    int32_t item_id;
    int32_t name_number;
    int32_t mission_id;
    uint32_t flags;
    int32_t x, y, z;
    int32_t radius;
    int16_t skill_cut[2];
    int32_t ai_ratio[2];
    int32_t ai_distance2, ai_distance3;
    int16_t heading, pitch, ai_facing;
    int16_t ai_time[4];
    uint8_t alert_level;
    uint8_t side;
    int8_t max_players, min_players;
    int8_t ai_byte[2];
    int8_t team;
    int8_t path_group;
    int8_t path_start; // keyed markers: the key
    int8_t turn_angle;
    int8_t unit;
    uint32_t ai_time5;
    int32_t waypoint_number;
    uint32_t waypoint_value;
    char ai_name[8];
    char key_text[31];
    uint8_t group;
    uint8_t placement_byte;
    int16_t waypoint_link;
    int32_t ai_distance1;
    int32_t marker_number;
    uint8_t placement_byte2;
};
void mission_ReadPlacement(const uint8_t* row, MissionPlacement* out);
void mission_WritePlacement(const MissionPlacement* p, uint8_t* row);

struct MissionPath
{
    uint32_t flags; // 0x1: a path of one marker
    int32_t count; // 0..32
    int32_t markers[BMS_PATH_MARKERS]; // indices into the markers pool; -1 past its end
};

struct MissionBox
{
    int32_t min[3], max[3];
    int32_t type; // 1..6
    uint8_t value[8]; // int16 (1, 2), int32 (4, 5, 6) or a mission name (3)
};

struct MissionTeamRow
{
    uint32_t word;
    int32_t words[2];
};

// Everything a mission file holds, for the writer.
struct MissionFileData
{
    uint8_t header[BMS_HEADER_BYTES]; // counts, area count and block lengths are set by the writer
    const uint8_t* block1;
    int16_t block1Length;
    const uint8_t* block2;
    int16_t block2Length;
    const MissionPlacement* rows[4]; // items, decorations, markers, organics
    int32_t rowCounts[4];
    const MissionPath* paths; // 128 or null (all empty)
    const MissionTeamRow* teams; // 64 or null
    const MissionArea* areas;
    int32_t areaCount;
    const uint8_t* events; // an events section as event_WriteSection makes it; null: an empty one
    size_t eventsSize;
    const MissionBox* boxes;
    int32_t boxCount;
};
// Appends a whole mission file; -1 on a bad argument.
int mission_WriteBms(ByteBuffer* out, const MissionFileData* data);

// ---- the game's reader ----
// The header copy: 616 bytes of the loaded mission (bytes at offsets other
// modules read, such as the win and lose message numbers).
const uint8_t* mission_HeaderBytes();
// The mission's header copy from header bytes read before the objects (the
// terrain's load needs its names).
void mission_SetHeaderBytes(const uint8_t* bytes);
void mission_ClearHeader();
void mission_SetName(const char* name);
const char* mission_Name();
// Paths and boxes of the loaded mission.
const MissionPath* mission_Path(int32_t group); // null outside 0..127
int32_t mission_BoxCount();
const MissionBox* mission_Box(int32_t index);
// The last box of that type holding the point (strictly inside), or null.
const MissionBox* mission_BoxAt(int32_t type, int32_t x, int32_t y, int32_t z);
// Adds one 36-byte box record as the mission reader takes it (a zone that
// code or a test places); -1 when the table is full.
int mission_AddBox(const uint8_t* record);
void mission_ClearTables();
void mission_ResetThinkPhase();
// The character class the player chose; the player start becomes item
// 4999 + class.
void mission_SetPlayerClass(int32_t charClass);
int32_t mission_PlayerClass();

// Sets the checksum (CRC-32 of the whole file, 0xCCCCCCCC when it cannot be
// loaded) and reads the header: 1 when "BMS" with version 17 or more, else 0
// and why in the error log.
int mission_CheckFile(const char* path, int32_t fromDisk);
uint32_t world_GetBmsCrc();
// Clears the world, reads the file and places every object. 1, or 0 when the
// file cannot be opened, its header is wrong or its contents are cut short or
// malformed (the world is then cleared again). Each refusal, and what a
// file that is read passes over (bytes after its last section, areas or
// boxes past the tables, rows naming items the game does not know), is
// said in the error log with the file's name.
int world_ReadBms(const char* path, int32_t fromDisk);
// The header alone through the archives (Disk: from a disk file): 1 when the
// magic is "BMS" and the version exactly 17, else the buffer is zeroed and 0.
int world_ReadBmsHeader(const char* path, uint8_t* header);
int world_ReadBmsHeaderDisk(const char* path, uint8_t* header);
// The same and the two header blocks (each into a buffer of its capacity;
// a block longer than its buffer fails the call).
int world_ReadBmsHeaderBlocks(
    const char* path, uint8_t* header, uint8_t* block1, size_t cap1, uint8_t* block2, size_t cap2);
int world_ReadBmsHeaderBlocksDisk(
    const char* path, uint8_t* header, uint8_t* block1, size_t cap1, uint8_t* block2, size_t cap2);
// One row into a slot (zeroed first); the slot stays free when the row is
// skipped. Returns 1 when placed.
int dcb_FromPlacement(Dcb* slot, const MissionPlacement* row);
// Mission start after the models are loaded: model set-up and init handlers.
void world_BindItemDefs();

// Counts above their pools' limits show this box (reading goes on).
extern const char* const BmsTooManyFormats[4];
