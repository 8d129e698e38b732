// The status reports a hosted internet game sends the online service's
// status server: one block when a player leaves and one for the server when
// the hosted game ends, each with the seconds spent loading, waiting,
// playing and on the statistics page (the slots' activity timers; the
// server's is the host's own slot's). The text is scrambled in place with
// met_ScrambleText (weapons/met.h) under MET_STATUS_KEY and sent as one
// datagram to the status server the gate named (OnlineResults).
//
// Block (lines end CR LF; tab-indented inside):
//   METPROTOCOL 1 / BLOCK "PLAYER" or "SERVER" / LABEL / LOBBY / GAMETYPE /
//   RUNNING / LOADINGMISSION / WAITINGTOBEGIN / PLAYING / GAMEOVERSTATS /
//   NUMMISSIONCOMPLETES / NUMCYCLES / [PCC] / GCC / [PV] / GV / [PID] /
//   [MAXPLAYERS / MOSTPLAYERS] / ENDBLOCK
// (the bracketed lines only in the player's, resp. the server's block).
#pragma once
#include <cstdint>

struct PlayerSlot;

enum
{
    MET_REPORT_MAX = 16 * 1024,
};

// The report's game type: "DM" .. "FB" for 0..8, "NA" for any other.
const char* met_GameTypeName(int32_t type);
// The block of a player (slot) or of the server (null) into out: its length
// (no terminator counted), or -1 when it does not fit cap.
int32_t met_BuildReport(const PlayerSlot* slot, char* out, int32_t cap);
// Server start: the server's timer cleared and started now, the most
// players seen = the human players in the table.
void met_StartServerRecord();
// A player leaves: his block is sent (not for the host's own slot or a
// robot). 1 sent, 0 not (not hosting a network game, or no status server
// came with the gate's answer).
int met_SendPlayerReport(const PlayerSlot* slot);
// The hosted game ends: the server's timer stops, its block is sent, the
// record starts again. 1 sent, 0 not.
int met_CloseServerRecord();
