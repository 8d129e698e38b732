// The dedicated server's start: the game hosts a network game with no
// player of its own when the setting KVQ_HOST names a mission file, the way
// KVQ_MISSION starts a single-player game. The host's other settings come
// from "kvq.cfg", and the settings below, when given, replace them for the
// run (and are kept in "kvq.cfg" like any host setting):
//
//     KVQ_HOST=mp_tdm.bms       the mission to host (a dedicated server)
//     KVQ_GAMETYPE=TDM          the game type: 0..9 or DM, TDM, COOP, TKOTH,
//                               KOTH, SD, AD, CTF, FB, FM
//     KVQ_MAXPLAYERS=9          players besides the host (1..50)
//     KVQ_MAXKILLS=10           the score limit (0: none)
//     KVQ_PORT=17479            the server's UDP port (1..65535)
//     KVQ_ROBOTS=8              robots in the empty slots (0..50)
//     KVQ_SERVER_LOG=FILE       the server's log ("kvqserver.log")
#pragma once
#include <cstdint>

#define HOST_SETTING "KVQ_HOST"

// 1 after setting up a dedicated network game of the mission KVQ_HOST names
// (its log opened), 0 when the setting is absent or one of the settings
// above is malformed (said on standard error and in the error log).
int game_ChooseHostFromSetting();
// A game type from its number or its abbreviation (case ignored); -1 when
// it is neither.
int32_t game_ParseGameType(const char* text);
