// What the game server tells its players outside the world transfer: server
// texts, canned event messages, end orders, the game-over record, and the
// regular per-player status, score list, team roster and ping exchange.
// Each sender builds the message with the wire writers of cltext.h and
// clstatus.h and goes through the send filter.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;
struct GameOverMsg;

// SC_TEXT {kind, text} (80 tries) to the slots the filter bits choose
// (SEND_TARGET with a slot index, SEND_IN_GAME, SEND_TEAM ...). Kinds: 0 and
// 7 game message, 1 chat, 2 team chat, 3 third chat colour, 8 second message
// colour, 9 server note. 0, or -1 when nothing could be queued.
int32_t server_SendText(uint16_t bits, int32_t target, uint8_t kind, const char* text);
// The same to every slot in the game.
int32_t server_SendTextAll(uint8_t kind, const char* text);

// SC_EVENT_MESSAGE (reliable): canned message `kind` with the sender and the
// target people (null for none) and two values, to the slots the filter bits
// choose.
int32_t server_SendEventMessage(uint16_t bits, int32_t target, uint8_t kind, const Dcb* sender,
    const Dcb* victim, int16_t valueA, int16_t valueB);
// The same to every slot in the game (the kill lines, flag and zone events).
int32_t server_SendEventAll(
    uint8_t kind, const Dcb* sender, const Dcb* victim, int16_t valueA, int16_t valueB);
// The person byte of a canned message: the person's network index, or 255
// for none (or one the byte cannot hold).
uint8_t server_EventPerson(const Dcb* person);

// SC_END_ORDER {code} (reliable) to one slot: 2 the client's command 46, 3-6
// the end codes 7, 9, 10, 11, anything else leaves the game.
int32_t server_SendEndOrder(PlayerSlot* slot, uint8_t code);
// SC_GAME_OVER (reliable) to one slot.
int32_t server_SendGameOver(PlayerSlot* slot, const GameOverMsg* m);

// The point the server reports to every player for the map and AI code
// (16.16).
extern int32_t ServerReferencePoint[3];
// SC_PLAYER_STATUS (27 bytes, once) to one in-game slot, from its body and
// its slot's waits. -1 when the slot is not in the game; 0 without sending
// when the player was sent the same status fewer than RELAY_FULL_FRAMES
// server frames ago.
int32_t server_SendPlayerStatus(PlayerSlot* slot);
// The game sends it through msg_SendPlayerStatus, which sets the reference
// point and the slot's state origin with it.
// What the player (number; -1 every player) was last sent as his status is
// forgotten: the next status goes out whatever it holds.
void server_ForgetStatus(int32_t playerNumber);

// The remaining time limit the status carries, in frames; -1 for none.
extern int32_t ServerTimeLimitFrames;

// SC_SCORE_LIST (once) to every slot in the game: every in-game slot with a
// body by rank value, then the team rows (none when teamCount is 0).
struct ScoreListMsg;
int32_t server_SendScoreList(const ScoreListMsg* m);
// SC_TEAM_ROSTER to the asker: the in-game players with a body on the asker's
// team (every team for an observer, team 0).
int32_t server_SendTeamRoster(PlayerSlot* asker);
// CS_ROSTER_REQUEST: the asker's roster.
void server_OnRosterRequest(void* user, const uint8_t* p, int32_t n);
// SC_MATCH_INFO with the match information built from the host's settings,
// to one slot's client, or (to null) to every client in the game: the
// mission's start and each player's entry send it, and a client asks for it
// after its spawn. Neither the host's own slot nor a robot gets one. The
// number of clients it went to (0 without match information).
int32_t server_SendMatchInfo(PlayerSlot* to);
// CS_MATCH_INFO_REQUEST: the asker's SC_MATCH_INFO.
void server_OnMatchInfoRequest(void* user, const uint8_t* p, int32_t n);
// CS_PING {u32 tick, u8 flag}: a client's own ping (flag set) is echoed as
// SC_PING {tick, 0}; an answer to ours (flag 0) gives the slot's ping, and
// more than PING_STRIKES in a row outside the host's limits end the
// player's game (SC_END_ORDER 4 too low, 5 too high).
void server_OnPing(void* user, const uint8_t* p, int32_t n);
enum { PING_STRIKES = 20 };
// CS_LOAD_GAME_REQUEST: SC_LOAD_GAME to the asking slot.
void server_OnLoadGameRequest(void* user, const uint8_t* p, int32_t n);
// The score-list pass: every in-game slot with a body (the host's own only
// when it plays), at most 64, best first by the rank value the score rules
// give (ServerSlotScore; 0 without it), then the team rows of the game type.
void server_ScoreListPass();
// The list that pass sends, built into out.
void server_BuildScoreList(ScoreListMsg* out);
// The rank value and second score value of a slot; set by the score rules.
extern int32_t (*ServerSlotScore)(const PlayerSlot* slot, int32_t* second);
// Builds the roster an asker gets (the sender's body; tests read it).
int32_t server_BuildTeamRoster(const PlayerSlot* asker, uint8_t* out, int32_t cap);
