// The five pilots ("players" on the screens) and the file "kvqplr.sav" that
// holds them: a 16-byte head, five 25,948-byte records and the trailer
// "fsasyaOF". The current pilot (player_index of GameSettings) is reached
// through CurrentProfile; the input code reads the current pilot's options
// through ProfileSettings, which profile_Load fills from it.
//
// The file lives beside "kvq.cfg" (the working folder or KVQ_HOME) and is
// written to a temporary file, flushed and renamed over the old one. A file
// of another kind or version is kept aside as "kvqplr.sav.bad" and the
// pilots keep their defaults, with a line in the error log.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/keys.h"

struct ByteBuffer;

enum
{
    PROFILE_PILOTS = 5,
    PROFILE_NAME = 16,
    PROFILE_MACROS = 10,
    PROFILE_MACRO_TEXT = 41, // what ProfileSettings keeps of a macro (40 bytes in the file)
    PROFILE_MACRO_BYTES = 40,
    PROFILE_CAMPAIGNS = 32,
    PROFILE_MISSIONS = 128,
    PROFILE_MISSION_BYTES = 64,
    PROFILE_CAREER = 29,
    PROFILE_LOADOUTS = 5,
    PROFILE_LIST_BYTES = 600,
    PROFILE_RECORD_BYTES = 25948,
    PROFILE_HEADER_BYTES = 16,
    PROFILE_TRAILER_BYTES = 8,
    PROFILE_FILE_BYTES = PROFILE_HEADER_BYTES + PROFILE_PILOTS * PROFILE_RECORD_BYTES + PROFILE_TRAILER_BYTES,
    PROFILE_WEAPONS = 60, // entries of an expanded weapon list
    PROFILE_WEAPON_NAME = 32,
};

constexpr uint32_t PROFILE_MAGIC = 0x43425046u; // "FPBC"
constexpr uint32_t PROFILE_VERSION = 0x33333130u; // "0133"
extern const char ProfileTrailer[PROFILE_TRAILER_BYTES + 1]; // "fsasyaOF"

struct MissionRecord
{
    uint8_t bytes[PROFILE_MISSION_BYTES]; // kept as stored; the career screens read it
};

struct PilotProfile
{
    uint32_t recordVersion; // "0133"
    char name[PROFILE_NAME];
    int32_t characterType; // 5..8
    uint8_t reserved24[24];
    int32_t currentCampaign;
    int32_t campaignValue[PROFILE_CAMPAIGNS];
    uint8_t campaignBest[PROFILE_CAMPAIGNS]; // highest mission won per campaign
    MissionRecord missions[PROFILE_MISSIONS];
    char macros[PROFILE_MACROS][PROFILE_MACRO_BYTES];
    int32_t face; // 0..3
    uint8_t reserved8808[8];
    int32_t mpCareer[PROFILE_CAREER];
    uint8_t reserved8932[36];
    int32_t mpGamesWon, mpGamesLost;
    int32_t spCareer[PROFILE_CAREER];
    uint8_t reserved9092[32];
    int32_t spMissionsWon;
    uint8_t reserved9128[8];
    int32_t spNoCharAbilities, spNoWeaponRecoil, spNoScopeDrift, spNoCrossHairSpread, spWind, spMapIcons,
        spNoDroppedWeapons, spDifficulty;
    uint8_t reserved9168[28];
    int32_t playIntro; // -1: at the next start, then 0 for every pilot
    int32_t playCredits;
    int32_t mouseOn, mouseSensitivity, invertMouse;
    int32_t joystickOn, invertJoystick, throttleOn, forceFeedback, reverseRudder, reverseThrottle, rudderOn;
    int32_t keptValue; // carried from game to game
    int32_t reserved9248, reserved9252;
    int32_t heliControlA, heliControlB;
    int32_t scopeSensitivity; // 0..255
    int32_t viewSet, targetingSet, flightControlSet, targetFriendlies, targetDevice, flightDevice;
    int32_t mixFanTail, hatSwitch, slipControl, limitCyclic, autoReload, rotorDamage;
    char loadouts[PROFILE_LOADOUTS][PROFILE_LIST_BYTES]; // weapon-name lists
    uint8_t reserved12316[1320];
    int32_t allMissionsUnlocked;
    int32_t autoCryOff;
    uint8_t reserved13644[140];
    int32_t bindingCount;
    KeyBinding bindings[KEY_BINDINGS];
};

struct ProfileFileHeader
{
    uint32_t magic;
    uint32_t version;
    uint32_t flags; // bit 0: the player screen was accepted once
    uint8_t marker; // byte 15, kept from the file read
};

extern PilotProfile Pilots[PROFILE_PILOTS];
extern PilotProfile* CurrentProfile;
// Bit 0 of the head's flags, remembered from the file and written back.
extern int32_t ProfileConfirmed;
extern uint8_t ProfileMarker;
// Joystick features that pick some defaults and what the controls options
// offer (the input layer sets them).
extern int32_t ProfileJoystickPresent, ProfileJoystickThrottle, ProfileJoystickRudder, ProfileJoystickForceFeedback;

// One expanded weapon-list entry.
struct WeaponListEntry
{
    uint8_t present;
    char name[PROFILE_WEAPON_NAME];
    uint8_t spare[7];
};

void profile_InitPilot(PilotProfile* p);
// All five pilots at their defaults, with their default names.
void profile_InitPilots();
// Loads "kvqplr.sav" and selects the current pilot; the current pilot.
PilotProfile* profile_Load();
// Writes "kvqplr.sav" safely. 0 or -1 (the old file is then untouched).
int profile_Save();
// The file's bytes, as profile_Save writes them.
int profile_Format(ByteBuffer* out);
// Reads a profile file of any name over the pilots (the pilots start from
// their defaults). 0 read, 1 no file, -1 refused (another kind or version),
// 2 read but shorter than a whole file (what is missing keeps its defaults).
int profile_LoadFrom(const char* name);
// The built-in load-out list (0..4) as a weapon-name list.
const char* profile_DefaultLoadout(int32_t list);
// Expands a weapon-name list of up to listBytes bytes into out (60 entries).
// A null list leaves out cleared. The number of entries filled.
int32_t profile_ExpandWeaponList(WeaponListEntry* out, const char* list, size_t listBytes);
// Copies the inputs of each stored binding into the current binding with the
// same command id and name; the others are dropped. count is bounded to
// 0..190.
void profile_MergeBindings(KeyBinding* current, const KeyBinding* stored, int32_t count);
// Copies the current pilot's options into ProfileSettings.
void profile_ApplyCurrent();

// The current pilot's settings that the player's input reads, the face table
// and the in-game menu's open state.
struct ProfileSettings_t
{
    char playerName[PROFILE_NAME]; // at most 15 characters
    int32_t faceNumber;
    int32_t gender; // of the face: 0 male, 1 female
    int32_t missionResult;
    int32_t mpWind; // "mp_wind"
    int32_t mouseEnabled;
    int32_t mouseInvert;
    int32_t mouseSensitivity; // 1..511
    int32_t joystickEnabled;
    int32_t joyInvert[4]; // index 1..3 used
    int32_t throttleAxis;
    int32_t rudderAxis;
    int32_t hatSwitch;
    int32_t verbose; // verbose game messages
    int32_t saveScores; // the score file is written after a game
    char macros[PROFILE_MACROS][PROFILE_MACRO_TEXT]; // section "Macros", F1..F10
};
extern ProfileSettings_t ProfileSettings;
// Back to the defaults: mouse on with sensitivity 128, joystick off.
void profile_ResetSettings();

// The face table's gender column (0 male, 1 female) of a face number; 0 for
// a number the table does not hold.
int32_t profile_FaceGender(int32_t faceNumber);

enum
{
    VIEW_LEVEL_MAX = 10
};
// The view levels of the profile.
struct ViewSettings_t
{
    int32_t level; // 0..10
    int32_t flag;
    int32_t zoomedLevel; // 0..10
};
// Start from the profile's settings.
extern ViewSettings_t ViewSettings;

// Copies GameSettings and the current pilot into the running game's
// settings (RunSettings, frontend/gamestart.h) before a game starts.
void profile_ApplyToSession();
// Copies a weapon-name list: nothing with a null list or a size of 0 or less;
// else byte by byte, at most size bytes, up to and with the zero that follows
// another zero (a list that begins with a zero copies that one zero). The
// source position of the last zero copied, or size when the size ran out
// (the copy then has no end).
int32_t profile_CopyWeaponList(char* destination, const char* source, int32_t size);
// The profile's part in mission end: a network game adds the game-over
// record's counters to the multiplayer career; a single-player mission that
// ended with a result is recorded for its campaign mission with the run's
// tally (profile_RecordMission) and adds the tally to the single-player
// career. The profile file is then written.
void profile_AddGameStats();
// Records a played campaign mission in the pilot's mission records: plays + 1,
// failures + 1 unless won; a win also raises the campaign's highest won
// mission and the missions won. A new mission takes the first free record.
// With the run's tally counters (mp/sptally.h, 33) a run that scores more
// than the record's best (or a record without one) becomes its best run,
// won or lost. 0, or -1 for numbers outside 1..255 or when all records are
// taken.
int profile_RecordMission(
    PilotProfile* pilot, int32_t campaign, int32_t mission, int won, const int32_t* counters = nullptr);
// A run's best-run fields into a mission record (offsets 4..25): the score
// and the counters' kill sums, each cut to its field's width.
void profile_WriteBestRun(MissionRecord* record, const int32_t* counters);
