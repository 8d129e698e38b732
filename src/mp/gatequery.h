// The online gate from the game's side: the host's query for its listing
// server and lobby, the listing a hosted game posts, and the list of hosted
// games a player's machine asks the gate for.
//
// The gate's address is a setting: KVQ_GATE="host" or "host:port" (port
// 7597 when not given); without it the gate address of the network library
// (the developer gate); with neither there is no gate and nothing is asked.
//
// Session-list exchange (ours, the gate's side is tools/gatefake): the
// request text is the query's text followed by ":LIST"; the reply holds
// "VAR SESSIONS n" (0..GATELIST_MAX) and per session i the keys S<i>NAME,
// S<i>ADDRESS (dotted), S<i>PORT, S<i>PLAYERS, S<i>MAX and S<i>TYPE, and
// S<i>KEY (a signed 32-bit number) when the game's listing gave the key a
// joining player scrambles his online identity with. A list without S<i>KEY
// still reads: its games carry no key.
#pragma once
#include <cstddef>
#include <cstdint>

#define GATE_SETTING "KVQ_GATE"
#define GATE_REQUEST_TEXT "lro:tob8rakev"
#define GATE_LIST_SUFFIX ":LIST"

enum : int32_t
{
    GATE_RETRY_MS = 2000,
    GATE_TIMEOUT_MS = 20000,
    // The player's list says the gate cannot be reached after this long.
    GATELIST_TIMEOUT_MS = 4000,
    GATELIST_RETRY_MS = 500,
    GATELIST_MAX = 32,
    GATE_TEXT = 32,
};

// What the last query left (cleared at the start of every query).
struct OnlineResults_t
{
    uint32_t postAddress; // network byte order
    int32_t postPort;
    char publicLobby[GATE_TEXT], privateLobby[GATE_TEXT], lobby[GATE_TEXT];
    char statusHost[GATE_TEXT];
    int32_t statusPort;
    char statusLabel[GATE_TEXT];
    uint32_t statusAddress; // host byte order, 0: status reports are off
};
extern OnlineResults_t OnlineResults;

// The configured gate: 1 with host and port, 0 when there is none.
int gate_ConfiguredAddress(char* host, int hostCap, uint16_t* port);

// Asks the gate (blocking, at most the time-out). 0 when the listing server
// and a lobby came, -1 otherwise (the reason in the error log, "zqgate: ").
int GateQuery();
// Reads a reply into OnlineResults (what GateQuery does with one): 0 or -1.
// A status server named by host name is looked up only with allowLookup.
int gate_ReadResults(const char* reply, int allowLookup);

// The listing's abbreviation of game types 0..9 ("DM" .. "FM"), "?" for
// another.
const char* gate_GameTypeAbbrev(int32_t type);

// One hosted game of the gate's list.
struct GateSession
{
    char name[GATE_TEXT];
    char type[8];
    uint32_t address; // host byte order
    uint16_t port;
    int32_t players, maxPlayers;
    int32_t keyed; // 1: identityKey is the listing's session key
    uint32_t identityKey;
};

// Reads a session-list reply: the sessions kept (at most cap); entries with
// a missing or out-of-range value are left out with a log line.
int32_t gatelist_Parse(const char* reply, GateSession* out, int32_t cap);
// Writes a session-list reply (the gate's side): its length, or -1 when it
// does not fit cap (with the terminator).
int32_t gatelist_Write(const GateSession* sessions, int32_t count, char* out, int32_t cap);

// The player's list request, one at a time: start it (0, -1 without a gate
// or socket), then poll each frame: 1 while waiting, 0 with the count of
// sessions in *count, -1 when the gate did not answer within
// GATELIST_TIMEOUT_MS, GATELIST_UNREADABLE when an answer came that holds no
// session list.
enum { GATELIST_UNREADABLE = -2 };
int gatelist_Start();
int gatelist_Poll(GateSession* out, int32_t cap, int32_t* count);
void gatelist_Cancel();

// The game's code text ("CC.BIN" of the asset drive), kept by start-up for
// the listing and the status reports.
enum { GAME_CODE_TEXT = 32 };
extern char GameCodeText[GAME_CODE_TEXT];
// The listing's version number: fixed per release, read back by nothing.
enum { LISTING_VERSION = 1204 };
// The longest listing: every item and 64 players' names.
enum { LISTING_MAX = 4096 };
// A listing value: empty becomes "---"; blanks, '?', '@' and '=' (and tabs
// and line ends) become '+', which keeps the line's words apart.
void listing_CleanValue(char* out, size_t cap, const char* text);

// The listing a hosted game posts to the listing server ("<lobby> ServerName
// = ..."); the closing form ends with " Port = -1 DELETE". Its length.
int32_t gatelist_BuildListing(int32_t closing, char* out, int32_t cap);
// Reads a listing (the gate's side) into a session (address and port are
// the sender's, filled by the caller): 1 a listing, 2 a closing form, 0
// malformed.
int gatelist_ReadListing(const char* text, GateSession* out);
// Posts the listing when a query gave a listing server (once; the closing
// form four times). 1 sent, 0 not.
int gatelist_SendListing(int32_t closing);
