// The multiplayer screens' settings logic: the connection type, the game
// types and their mission bits, the host option steps and tabs, the search
// port and the host mission list. The screens themselves come with the menu
// callbacks; these are the rules they follow.
#pragma once
#include <cstdint>

enum
{
    MP_GAME_TYPES = 10,
    MP_DEFAULT_PORT = 17479,
    MP_FRIENDLY_KILLS_MAX = 50, // -1 is unlimited
    MP_TABS = 4,
};

// Enables the game types that the settings allow (start-up).
void mp_EnableGameTypes();

// The screens use the online service (1) and the local network (2) only: 0
// or less becomes 2, anything above 2 becomes 1.
int32_t mp_NormaliseService(int32_t service);
// Opening the multiplayer screens: GameSettings.mp_service normalised.
void mp_InitScreen();
// The game type after a step of +1 or -1 from type: 2 and 4 are skipped,
// past 8 wraps to 0 and below 0 to 8.
int32_t mp_StepGameType(int32_t type, int32_t step);
// The mission-header game-type bits a type lists (type 9 either of two);
// 0 for a type without missions.
uint32_t mp_GameTypeBits(int32_t type);
// The list text's key of a game type ("UNKNOWN_GAME_TYPE_MP" for others).
const char* mp_GameTypeKey(int32_t type);
// A game type as a mission source names it: its list text's key in lower
// case without "_MP" ("team_deathmatch"). Only the types that own one
// mission bit have a word (flagmatch lists the missions of two other types);
// false, with *out empty, for the others.
bool mp_GameTypeWord(int32_t type, char* out, int32_t cap);
// The mission bit of a game type's word (any case); 0 for no such word.
uint32_t mp_GameTypeBitOfWord(const char* word);
// Friendly kills allowed after a step: below -1 wraps to 50, above 50 to -1.
int32_t mp_StepFriendlyKills(int32_t kills, int32_t step);
// The option's text: "INFINITE" for -1 (friendly kills) or a time limit of 0,
// else the number.
void mp_FriendlyKillsText(int32_t kills, char* out, int32_t cap);
// The host option tab after a step: tab 2 is skipped for game type 0, tab 4
// on the local network (service 2); past 4 wraps to 1, below 1 to 4.
int32_t mp_StepTab(int32_t tab, int32_t step, int32_t gameType, int32_t service);
// The maximum players after a step (limit 16 on the online service, else
// 50; a value above the limit is first cut to limit + 1; 0 or less wraps to
// the limit, above it to 1).
int32_t mp_StepMaxPlayers(int32_t players, int32_t step, int32_t service);
// The port a LAN search and an internet address use: mp_gameport, or the
// protocol's default port when it is 0.
int32_t mp_SearchPort();
// The host mission list for a game type: the archives' and then the disk
// folder's ".bms" missions whose game-type mask shares a bit with the
// type's bits, in the shared mission list (at most 128). The count.
int32_t mp_BuildHostList(int32_t gameType);

// The host screen's state: the option tab (1..4) and the first visible row
// of the host mission list.
struct MpScreenState
{
    int32_t tab;
    int32_t firstRow;
};
extern MpScreenState MpScreen;

// The host option stepper (hostgame_inc_time 2, hostgame_inc_ff 4 ..
// hostgame_clayff 11, hostgame_ff_kills 9, hostgame_inc_lives 8,
// hostgame_respawn 16) applied to GameSettings: the option's value after
// step. Toggles flip their mpattrib bit whatever the step.
void mp_StepHostOption(int32_t option, int32_t step);
