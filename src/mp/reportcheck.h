// The server's checks on what its clients report: the punt (reason, record,
// table) and the kick that follows it, the per-frame watch over report
// deadlines and challenges, the movement checks (speed, prolonged flight,
// the position history of the position reports, the per-packet check), the
// validation of a reported round, the environment and model-list checks, the
// per-second behaviour checks and the identity of a joining player.
//
// Positions are 16.16 world units (65,536 = 1.0). The game frame the checks
// count in is the server's frame counter (ServerState.frame).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct PlayerSlot;
struct WeaponType;

// ---- punts -----------------------------------------------------------------------

enum : int32_t
{
    PUNT_NULL = 0,
    PUNT_PLAYER_KILLING = 6,
    PUNT_DEAD_TOO_LONG = 7,
    PUNT_COLOR_MAP = 8,
    PUNT_HEIGHT_MAP = 9,
    PUNT_TILESTRIP = 10,
    PUNT_DETAIL_MAP = 11,
    PUNT_HEIGHT_SCALE = 12,
    PUNT_WATER = 13,
    PUNT_SKY = 14,
    PUNT_FOG = 15,
    PUNT_ATTRIB_NOT_RECEIVED = 16,
    PUNT_MOVE_Z = 18,
    PUNT_MOVE_XY = 19,
    PUNT_WEAPON_CRC = 21,
    PUNT_PROLONGED_FLIGHT = 22,
    PUNT_TIMESTAMP_NOT_RECEIVED = 24,
    PUNT_FIRE_RATE = 29,
    PUNT_GAME_FRAME = 30,
    PUNT_MOLE = 31,
    PUNT_SKIN = 32,
    PUNT_CPT = 33,
    PUNT_SKIN_RESPONSE = 34,
    PUNT_REASONS = 35,
};
// The punt log's text of a reason code; "" for a code without one.
const char* server_PuntReasonText(int32_t reason);

enum
{
    PUNT_TABLE = 256,
    PUNT_RECORDS = PUNT_TABLE,
    PUNT_NAME = 16,
    PUNT_FILE = 16,
    PUNT_MISSION = 32
};
struct PuntRecord
{
    int8_t reason; // 0: the record is empty
    uint32_t time; // seconds since 1 January 1970
    char name[PUNT_NAME];
    uint32_t address; // IPv4, first octet in the lowest byte
    uint32_t value1, value2;
    char file[PUNT_FILE]; // "Elev" (reason 9), "Detail" (reason 10)
    char mission[PUNT_MISSION];
};
extern PuntRecord PuntTable[PUNT_TABLE];
// Punts recorded since the server started, also those that found the table full.
extern int32_t PuntsRecorded;
int32_t server_PuntCount();

// Server start: the table is emptied.
void server_ClearPunts();
// Records a punt of the player. Nothing for a number outside the table, a
// slot not in use, or the host's own slot. It does not remove the player.
void server_Punt(int32_t playerNumber, int32_t reason, uint32_t value1, uint32_t value2);
// The kick: SC_END_ORDER {1} to the slot, the console line, and (not for a
// robot) the punted flag. Only while hosting, for a slot in use that is not
// the host's own. The kick names the reason of the slot's last punt (see
// server_KickReasonText).
void server_PuntNotice(int32_t playerNumber);
// The operator's kick (console, command): server_PuntNotice naming no punt.
enum { KICK_BY_OPERATOR = -1 };
void server_OperatorKick(int32_t playerNumber);
// Why the slot was kicked, for the server's log: the text of the punt that
// came with the kick, or "operator" for the operator's.
const char* server_KickReasonText(const PlayerSlot* slot);
// 1 once the slot has been kicked (until the slot is freed).
int32_t server_IsPunted(const PlayerSlot* slot);
// The "!Punt CRC" command: the eight punt counters as a game message.
void server_PrintPuntCounters();

// ---- per-slot report state -------------------------------------------------------

enum
{
    POSITION_HISTORY = 64
};
struct PositionEntry
{
    int32_t x, y, z;
    uint32_t stamp;
};
struct ReportSlot
{
    uint8_t punted;
    int8_t kickReason; // the last punt's reason, KICK_BY_OPERATOR for the operator's kick
    int32_t attribCountdown, attribOutstanding;
    uint32_t attribNonce;
    uint8_t attribNonceSet;
    int32_t timeProbes;
    uint32_t timeProbeFirst, timeProbeLast; // ms
    uint16_t gcrcNonce;
    uint8_t gcrcNonceSet;
    uint16_t acrcValue;
    // The speed check's last record.
    Orient checked;
    uint32_t checkedFrame;
    int32_t speedViolations;
    // 0 settled; set by a spawn, cleared by the next movement check; 2 (a
    // respawn) stays until the spawned message.
    int32_t respawn;
    // Prolonged flight: frames airborne and the height at take-off and now.
    int32_t airborneFrames;
    int32_t zTakeOff, zNow;
    // The position history of the position reports.
    PositionEntry history[POSITION_HISTORY];
    int32_t next;
    uint8_t valid, firstPass, mounted, riding;
    uint8_t steps, climbs;
    uint32_t lastStamp;
    uint32_t lastReportFrame;
    uint32_t environmentSerial;
    uint32_t lastListFrame;
    int32_t modelIndex;
    int32_t markerCountdown, markerPhase;
    // Score counters the per-second check reads: suicides and team kills.
    int32_t suicides, teamKills;
};
extern ReportSlot ReportSlots[]; // PLAYER_SLOTS records, by player number
// The record of a slot, null for a pointer outside the player slots.
ReportSlot* server_ReportSlot(const PlayerSlot* slot);
// A slot taken or freed: its record starts afresh.
void server_ResetReportSlot(PlayerSlot* slot);

// ---- the per-frame watch ----------------------------------------------------------

// Once per server frame, every slot in use and not punted.
void server_CheckReports();
// SC_TIME_PROBE {i32 probe count} to the slot.
void server_SendTimeProbe(PlayerSlot* slot);
// Every 311 server frames: GCRC and ACRC requests on alternate calls.
void server_SendCrcChallenges();
// Once a second: the team-kill and suicide limits, and the DEAD check.
void server_PerSecondChecks();

// ---- movement ---------------------------------------------------------------------

// From the join step at the slot's pace, for a slot in the game.
void server_CheckMovement(PlayerSlot* slot);
struct PositionReport
{
    int32_t x, y, z;
    uint32_t stamp;
};
void server_CheckPositionReport(PlayerSlot* slot, const PositionReport* report);
// CS_POSITION_REPORT {u32 stamp, i32 x, i32 y, i32 z} and CS_POSITION_STEP
// {i16 dx, i16 dy, i16 dz}; short payloads are dropped.
void server_OnPositionReport(PlayerSlot* slot, const uint8_t* p, int32_t n);
void server_OnPositionStep(PlayerSlot* slot, const uint8_t* p, int32_t n);
// CS_SPAWNED: the history restarts at the body's position.
void server_OnSpawned(PlayerSlot* slot);
// After each in-order packet of the slot.
void server_CheckPacketMove(PlayerSlot* slot);
// The history keeps its newest entry at place 0 and starts a first pass.
void server_ResetHistory(PlayerSlot* slot);

// The structure-contact test of a body at a point (the world's; none by default).
typedef int32_t (*BodyOnStructureFn)(const Dcb* body, int32_t x, int32_t y, int32_t z);
extern BodyOnStructureFn ReportBodyOnStructure;

// ---- environment and model list ----------------------------------------------------

enum
{
    ENV_REPORT_VALUES = 19
};
// The 19 values both sides fill alike (index 0 is value 1): water height,
// field of view, sun slope, water colour, fog type, fog colour, sky-fog
// colour, the two sky maps, fog distance, fog limit, sky height and speed,
// the colour-map checksum, the height-map checksum, then the terrain's
// detail, tile-strip, height-scale and stream values.
void server_EnvironmentValues(uint32_t out[ENV_REPORT_VALUES]);
// CS_ENVIRONMENT_REPORT {u32 serial, u32 hide flag, 19 u32}.
void server_OnEnvironmentReport(PlayerSlot* slot, const uint8_t* p, int32_t n);
// The model checksums both sides compare (the model cache's by default).
typedef void (*ModelChecksumsFn)(const uint32_t** checksums, int32_t* count);
extern ModelChecksumsFn ServerModelChecksums;
// CS_LIST_CHECK {u32 start, up to 50 u32}.
void server_OnListCheck(PlayerSlot* slot, const uint8_t* p, int32_t n);

// ---- rounds -----------------------------------------------------------------------

// Fire flags of a round report.
enum : uint8_t
{
    FIRE_DIRECT = 1, // the id is an ammunition (AmmoDef) index
    FIRE_WEAPON = 2, // the id is a weapon id; its round type is fired
};
// A fired round as the server checks it: from a client's CS_ROUND_FIRED
// (network set) or from the host's own fire report.
struct FiredRound
{
    PlayerSlot* slot; // the sender's slot; null: none (a shooter without a player)
    int32_t network; // 1: a remote client's report
    Dcb* shooter;
    uint8_t fireFlags; // FIRE_*
    int32_t id; // weapon id or ammunition index
    int32_t launch[6]; // x, y, z (16.16), yaw, pitch, roll (BinAngle) as the client sent them
    int32_t muzzle[6]; // the same, restored on the server's copy of the shooter from the differences
    uint16_t roundTag; // the id of the round the client created
    uint16_t weaponState; // the shooter's creating-weapon id
    uint32_t shotStamp; // the client's sync counter
    uint32_t shotValue; // the round generator's state the round is created with
    uint8_t aimByte; // bit 7 zoom view, bits 0-6 aim steadiness
    uint8_t launchByteB;
    Dcb* target;
};
// Results of the round validation.
enum : int32_t
{
    FIRE_OK = 0,
    FIRE_RISING = -2,
    FIRE_NO_ROUND = -3, // no weapon or ammunition of that id
    FIRE_LOCAL_NO_SLOT = -5,
    FIRE_NO_SLOT_REMOTE = -7,
    FIRE_NO_BODY = -8,
    FIRE_NOT_OWNER = -9, // the shooter is not the sender's body
    FIRE_UNMOUNTED = -12,
    FIRE_NO_ABILITY = -14,
    FIRE_NO_AMMO = -15,
    FIRE_GUN_JAMMED = -16,
    FIRE_OUT_OF_RANGE = -17,
    FIRE_UNMOUNTED_DEAD = -18,
};
// Validates a reported round and, when it passes, creates it on the server
// and relays SC_ROUND_FIRED to the in-game players other than the sender and
// the host's own slot. FIRE_OK or a negative result above. Direct rounds of
// a player meet the same body, ammunition and range checks as a weapon's.
int32_t server_ValidateRound(FiredRound* round);
// Where an accepted round goes: created with its ammunition index and relayed.
typedef void (*ServerLogRoundFn)(
    const FiredRound* round, int32_t ammo, int32_t weaponValue, const FixedVec* motion);
extern ServerLogRoundFn ServerLogRound;
// Whether the body's weapon of that type can fire (with its gun state): the
// server's copy of the player's weapon slots is asked; -1 when the server
// keeps no weapon slots for the body.
int32_t server_BodyCanFire(const Dcb* body, const WeaponType* type, int32_t* gunState);

// ---- identity ---------------------------------------------------------------------

// Finds the value of a key in connect data (pairs of NUL-terminated texts,
// keys compared without letter case) and copies it (at most cap - 1
// characters). 0, or -1 when missing or when the data ends inside a pair.
int32_t server_FindConnectValue(const uint8_t* data, int32_t length, const char* key, char* out, int32_t cap);
// The "PCC" and "PV" texts of a joining player's connect data into his slot
// (printable, no quotes, cut to their fields; empty when missing).
void server_ReadJoinTexts(PlayerSlot* slot, const uint8_t* data, int32_t length);
// Sets the slot's identity text and status (0 known, 1 missing or invalid,
// 2 banned) from the "PUBPCID" value of the connect data.
void server_CheckIdentity(PlayerSlot* slot, const uint8_t* data, int32_t length);
// 1 when joining players' identities are read and checked: a network game
// hosted here that requires the online login, either over the online service
// or listed with the online gate (whose listing gives players the key).
int server_IdentityRequired();
// The ban check of identities; none by default.
typedef int32_t (*IdentityBannedFn)(const char* identity);
extern IdentityBannedFn ServerIdentityBanned;
