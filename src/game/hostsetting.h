// The dedicated server's start: the game hosts a network game with no
// player of its own when the setting KVQ_HOST names a mission file, the way
// KVQ_MISSION starts a single-player game. The host's other settings come
// from "kvq.cfg", and the settings below, when given, replace them for the
// run (and are kept in "kvq.cfg" like any host setting):
//
//     KVQ_HOST=mp_tdm.bms       the mission to host (a dedicated server);
//                               several, separated by commas, are played
//                               in turn (the server's mission cycle)
//     KVQ_GAMETYPE=TDM          the game type: 0..9 or DM, TDM, COOP, TKOTH,
//                               KOTH, SD, AD, CTF, FB, FM
//     KVQ_MAXPLAYERS=9          players besides the host (1..50)
//     KVQ_MAXKILLS=10           the score limit (0: none)
//     KVQ_PORT=17479            the server's UDP port (1..65535)
//     KVQ_ROBOTS=8              robots in the empty slots (0..50)
//     KVQ_SERVER_LOG=FILE       the server's log ("kvqserver.log")
//     KVQ_REPLAY=1              after a game: 1 the same mission again, 2
//                               the next of the list (the default with
//                               several), 0 the server ends
//     KVQ_ADMIN_PASSWORD=PW     players who send "ADMIN PW <command>" from
//                               their console run the server's commands
//                               (none without it); the operator types them
//                               on the server's standard input (HELP)
//     KVQ_GAMES=0               the server ends after this many games (0:
//                               it goes on until it is stopped)
//     KVQ_GATE=127.0.0.1:7597   the online gate (host, or host:port, port
//                               7597 when not given): the server asks it
//                               where to post its listing and posts it;
//                               on a player's machine Multiplayer's online
//                               service lists the gate's games
//
// A player's machine joins a game the same way, without the menus:
//
//     KVQ_JOIN=127.0.0.1:17479  the server's address and UDP port; the game
//                               asks it for its game and joins it through
//                               "PreMenu" as the multiplayer screen's Join
//                               does (the join password from "kvq.cfg")
//     KVQ_CLIENT_PORT=17480     this machine's UDP port (default 17479)
#pragma once
#include <cstdint>

#define HOST_SETTING "KVQ_HOST"
#define JOIN_SETTING "KVQ_JOIN"

// 1 after setting up a dedicated network game of the mission KVQ_HOST names
// (its log opened), 0 when the setting is absent or one of the settings
// above is malformed (said on standard error and in the error log).
int game_ChooseHostFromSetting();
// A game type from its number or its abbreviation (case ignored); -1 when
// it is neither.
int32_t game_ParseGameType(const char* text);

// 1 after the server KVQ_JOIN names has answered with its game and this
// machine is set up to join it (the front end's join then runs), 0 when the
// setting is absent, malformed, or no game answered within 30 seconds
// (said on standard error and in the error log).
int game_ChooseJoinFromSetting();
// Splits "HOST:PORT" (a host of up to 63 characters, a port 1..65535):
// 0, or -1 when the text is not of that form.
int32_t game_ParseJoinAddress(const char* text, char* host, int32_t hostCap, uint16_t* port);
