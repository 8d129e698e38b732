// The game-type rules of the server: who holds a hill or a flag, the end
// rules of every game type, game over and the mission's end after it, and
// the flag events the world code reports. Also the per-player and per-team
// game records the spawn, death and relay code share.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "mission/score.h"
#include "mp/server.h"

struct Dcb;

// What the rules keep for one player slot (by player number) beside the
// slot record itself.
struct RulesSlot
{
    uint32_t zoneBits; // 1 4095, 2 4091, 4 4093, 8 4097, 16 4096 near; hill bits by team
    int32_t hillCounter, hillCycle, zoneSeconds;
    int32_t flagSeconds; // seconds the body has carried a flag
    ScoreStats stats;
    int32_t underWater; // frames the body has been below the water line
    uint8_t deathTold; // the body's death has been announced
    uint8_t revived; // the next respawn is a revive
    uint8_t hasDeathPlace;
    FixedVec deathPlace;
    int32_t reviver; // net index of the medic, -1 none
    // The relays.
    int32_t relayCursor;
    int32_t relayPriority;
    int32_t nearCursor;
    int32_t markerCursor;
    int32_t markerPhase;
    uint32_t roundSeq; // round-log sequence numbers below this were relayed to the slot
};
extern RulesSlot RulesSlots[PLAYER_SLOTS];

// One team's record (0..69).
struct ServerTeamRecord
{
    ScoreStats own; // teams 3 and up (1 and 2 are the score system's records)
    int32_t zoneSum, onHill, holdSeconds;
};
extern ServerTeamRecord ServerTeams[SERVER_TEAMS];

// The game-wide values of the rules.
struct RulesState_t
{
    int32_t gamesPlayed;
    int32_t wins[5]; // teams 1..4
    int32_t flags4091, flags4093; // counted at mission start
    int32_t targets[3]; // goal objects of sides 1 and 2
    int32_t gameClock; // server frames left, -1 unlimited
    int32_t flagCursor;
    uint8_t missionRunning;
};
extern RulesState_t RulesState;

enum
{
    GAME_OVER_DELAY = 2790,
    FLAG_HOLD_LIMIT = 600
};

// The carrier lets go of what it carries, which stays where he stands and
// shows again; the dropped object (null when none).
Dcb* rules_DropCarried(Dcb* carrier);
// The score counters of a team: 1 and 2 are the score system's team records.
ScoreStats* rules_TeamStats(int32_t team);
ScoreStats* rules_SlotStats(const PlayerSlot* slot);
RulesSlot* rules_Slot(const PlayerSlot* slot);
// A team game type (not DM, KOTH or FM).
int32_t rules_IsTeamGame(int32_t gameType);
// Raises score event `event` for the actor's body with the other object;
// the team of a body on team 3 or 4 is scored in its own record.
void rules_ScoreEvent(Dcb* actor, int32_t event, Dcb* other);
// Mission start while hosting: records cleared, flags and targets counted,
// the game clock set from the time limit (minutes; 0 unlimited), a stored
// score limit of 0 taken as 65000.
void rules_MissionStart();
// A slot that enters the game starts its own record afresh.
void rules_ResetSlot(const PlayerSlot* slot);
// The score limit in force (max_kills, 0 read as 65000).
int32_t rules_ScoreLimit();

// A player's rank value in the score list (the score system's rank of his
// counters with his seconds in the zone) and, in second, his counter 27
// (the points of his score events, low 16 bits). 0 for a slot without a
// record.
int32_t rules_SlotScore(const PlayerSlot* slot, int32_t* second);
// A team's score-list row: A its rank value (with its hold seconds), B its
// points, C by game type: TKOTH its members on the hill, SD and AD the
// targets of side 1 (team 1) or 2 (team 2), CTF the flags 4091 (team 1) or
// 4093 (team 2); else 0.
void rules_TeamRow(int32_t team, int16_t* a, int16_t* b, uint8_t* c);
// Once a second (networked games).
void server_UpdateZones();
void server_UpdateTeamZones();
void server_CountHillMembers();
void server_ApplyRules();
// Every server frame: the game clock.
void rules_Frame();
// Once a second: the flag holding limit and the flag state round robin.
void server_FlagHoldingLimit();
void server_FlagStateRoundRobin();
// Game over with the winner (0 draw or individual game, 1..4 a team; in
// single player 1 won, 2 lost).
void server_GameOver(int32_t winner);
// A player's SC_GAME_OVER record: the winner, the two teams' rank values,
// the player's team and names, his rank value, counters 1..28 of his
// statistics block and shots per kill x 65536 (-1 without a kill).
struct GameOverMsg;
void rules_FillGameOver(const PlayerSlot* slot, int32_t winner, GameOverMsg* out);
// Game over with no winner; win tallies and the games count start again.
void server_EndGameNow();

// Flag events of the world code (touch rules): a flag item brought to a
// base, a flag returned home by its own side from (x, y, z), a flag picked
// up, a flag touched.
void server_FlagCaptured(Dcb* carrier, Dcb* flag);
void server_FlagReturned(Dcb* toucher, Dcb* flag, int32_t x, int32_t y, int32_t z);
void server_FlagTaken(Dcb* person, Dcb* flag);
// A kill's sniper bonus to the killer's own client: event messages 46 (with
// his person) and 47, each carrying the bonus.
void server_SendSniperNotice(int32_t playerNumber, int32_t bonus);
void server_FlagTouched(Dcb* person, Dcb* flag, int32_t value, Dcb* other);
