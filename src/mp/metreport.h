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

// A report as the status server reads it (its text values cut to 63
// characters, its numbers -1 when the line is missing).
struct MetReport
{
    int32_t player; // 1 a player's block, 0 the server's
    char label[64], lobby[64], gameType[8], pcc[64], gcc[64], pv[64], gv[64], pid[64];
    int32_t running, loading, waiting, playing, stats, completes, cycles, maxPlayers, mostPlayers;
};
// Unscrambles a copy of the datagram (at most MET_REPORT_MAX bytes) and
// reads its block: 0, or -1 when it is not a report (no "METPROTOCOL 1",
// no BLOCK, no ENDBLOCK, a line or value past its bounds, a number that is
// not one).
int32_t met_ReadReport(const void* data, int32_t n, MetReport* out);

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
